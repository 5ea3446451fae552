/*
 * Tests the settings import, export and start-up backup against a real temporary folder. A
 * SettingsStore, a ConfigExchange and BackupSettingsAtStart do their file work through a SpyFiles,
 * which records each copy, sync and rename as text and can be told to fail one kind of operation.
 * A FakeExchangeView stands in for the file dialog and the message box, answering with a preset
 * path or cancelling. Each test checks what the operator is told, what ends up on disk and which
 * files exist afterwards, so that no temporary copy or stray file is left behind.
 */
#include <gtest/gtest.h>

#include <wx/defs.h>

#include <filesystem>

#include "SettingsTestFakes.h"
#include "core/ConfigExchange.h"
#include "core/SettingsStore.h"

namespace {

// Stands in for the file dialog and message box, recording every request so a test can check how
// many were made and with what.
class FakeExchangeView : public IConfigExchangeView {
  public:
    // Records the dialog even when it cancels; the path is written only when a file was chosen.
    bool ChooseFile(const ConfigFileDialog& dialog, wxString& path) override {
        dialogs.push_back(dialog);
        if (chosen.empty())
            return false;
        path = chosen;
        return true;
    }
    // Every message must carry the backup caption, so a message under another caption fails the
    // test right here.
    void ShowMessage(const wxString& text, const wxString& caption, MessageKind kind) override {
        messages.push_back(text);
        EXPECT_EQ(Tr("caption.config_backup"), caption);
        kinds.push_back(kind);
    }

    // Copied into the path on every call, so a single value answers each dialog the same way.
    wxString chosen;  // empty: the operator cancels
    std::vector<ConfigFileDialog> dialogs;
    std::vector<wxString> messages;
    std::vector<MessageKind> kinds;
};

// The backup holds different step values (1) from the settings (80), so a test can tell by content
// which file ended up where.
const char* const kComplete = "[Motion]\nXStepsPerMm=80\nYStepsPerMm=80\n[UI]\nLogsTab=1\n";
const char* const kOldBackup = "[Motion]\nXStepsPerMm=1\nYStepsPerMm=1\n";

// Members are built in declaration order and take references, so files, store and view must stay
// declared before exchange.
class SettingsExchange : public SettingsFolder {
  protected:
    // Sorted, so a comparison of two listings does not depend on the order the directory is
    // walked.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // A full path inside the temporary folder, as a real dialog would return it.
    std::string Chosen(const char* name) const { return (dir.Path() / name).string(); }

    SpyFiles files;
    SettingsStore store{config, files};
    FakeExchangeView view;
    ConfigExchange exchange{store, view, files};
};

// The start-up backup never lets a damaged file replace the backup, nor one that holds fewer of
// the keys a save writes than a backup that is a settings file (a cut file, which a save would
// fill up again): such a file counts as damaged and the window asks. The backup it replaces
// moves to settings.ini.bak.1.
TEST_F(SettingsExchange, StartUpBackupKeepsTheFullerCopy) {
    // The fixture read once, used both as a good settings file and as a full backup to compare
    // against.
    const std::string full = dir.Read(SettingsFixture("full.ini"));
    const std::string cut = "[Motion]\nXStepsPerMm=80\nYStepsPerMm=80\n";
    struct Case {
        const char* name;
        std::string settings;  // "-": no settings.ini
        std::string backup;    // "-": no settings.ini.bak
        StartBackup result;
        bool replaced;         // settings.ini.bak now holds settings.ini, the old one is .bak.1
    } cases[] = {
        {"complete over older", kComplete, kOldBackup, StartBackup::BackedUp, true},
        {"complete, no backup yet", kComplete, "-", StartBackup::BackedUp, true},
        {"same as the backup", full, full, StartBackup::BackedUp, false},
        {"no Y steps", "[Motion]\nXStepsPerMm=80\n", kOldBackup, StartBackup::Damaged, false},
        {"X steps 0", "[Motion]\nXStepsPerMm=0\nYStepsPerMm=80\n", kOldBackup,
         StartBackup::Kept, false},
        {"X steps not a number", "[Motion]\nXStepsPerMm=abc\nYStepsPerMm=80\n", kOldBackup,
         StartBackup::Kept, false},
        {"address only (first start)", "[Connectivity]\nIP=127.0.0.1\nPort=2055\n", "-",
         StartBackup::Kept, false},
        {"address only, a full backup", "[Connectivity]\nIP=127.0.0.1\nPort=2055\n", full,
         StartBackup::Damaged, false},
        {"empty", "", kOldBackup, StartBackup::Damaged, false},
        {"cut short, fuller backup", cut, full, StartBackup::Damaged, false},
        {"cut inside a number", cut.substr(0, cut.size() - 2), "-", StartBackup::Damaged, false},
        {"cut inside a line", cut + "ZSteps", full, StartBackup::Damaged, false},
        {"cut short, backup not a settings file", cut, "[UI]\nLogsTab=1\n",
         StartBackup::BackedUp, true},
        {"damaged line", "[Motion]\nXStepsPerMm=80\nYStepsPerMm=80\nno equals sign\n", full,
         StartBackup::Damaged, false},
        {"cut UTF-16", std::string("\xFF\xFE[\0M", 5), full, StartBackup::Damaged, false},
        {"no settings.ini", "-", kOldBackup, StartBackup::NoFile, false},
    };
    // Each row starts from only the files it names, so one row's rotation into .bak.1 cannot leak
    // into the next.
    for (const auto& c : cases) {
        for (const char* name : {"settings.ini", "settings.ini.bak", "settings.ini.bak.1"})
            std::filesystem::remove(dir.Path() / name);
        if (c.settings != "-")
            dir.Write("settings.ini", c.settings);
        if (c.backup != "-")
            dir.Write("settings.ini.bak", c.backup);
        // No row may log a warning: the result is reported through the returned value only.
        WarningCatcher warnings;
        EXPECT_EQ(c.result, BackupSettingsAtStart(files)) << c.name;
        EXPECT_TRUE(warnings.warnings.empty()) << c.name;
        if (c.settings != "-") {
            // Whatever the result, settings.ini itself is never touched.
            EXPECT_EQ(c.settings, File()) << c.name;
        }
        // For "complete over older" the backup must now be kComplete; for "no Y steps" it stays
        // kOldBackup; for "no settings.ini" it stays kOldBackup as well.
        const std::string wantBackup = c.replaced ? c.settings : c.backup;
        if (wantBackup == "-") {
            EXPECT_FALSE(Exists("settings.ini.bak")) << c.name;
        } else {
            EXPECT_EQ(wantBackup, dir.Read("settings.ini.bak")) << c.name;
        }
        // A rotation needs an old backup to move: "complete, no backup yet" replaces but leaves no
        // .bak.1. The ASSERT ends the test at the first mismatch, before .bak.1 is read.
        const bool rotated = c.replaced && c.backup != "-";
        ASSERT_EQ(rotated, Exists("settings.ini.bak.1")) << c.name;
        if (rotated) {
            EXPECT_EQ(c.backup, dir.Read("settings.ini.bak.1")) << c.name;
        }
    }
    // Checked once, after every row has run.
    EXPECT_FALSE(Exists("settings.ini.bak.tmp"));
    EXPECT_FALSE(Exists("settings.ini.bak.1.tmp"));
}

// A successful import: the chosen file replaces settings.ini, the old one becomes the backup, and
// one restart notice follows.
TEST_F(SettingsExchange, ImportReplacesTheFileThroughATemporaryCopy) {
    dir.Write("settings.ini", kComplete);
    UseFixture("full.ini", "chosen.ini");
    view.chosen = Chosen("chosen.ini");
    exchange.ImportConfig(false);

    EXPECT_EQ(dir.Read("chosen.ini"), dir.Read("settings.ini"));
    EXPECT_EQ(kComplete, dir.Read("settings.ini.bak"));
    EXPECT_TRUE(store.ConfigImported());
    // Exactly one message, so no extra warning came with the success.
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_EQ("message.config_imported_restart", view.messages[0]);
    EXPECT_EQ(MessageKind::Information, view.kinds[0]);
    // One open dialog (not a save dialog) with an .ini filter and no file name offered.
    ASSERT_EQ(1u, view.dialogs.size());
    EXPECT_FALSE(view.dialogs[0].save);
    EXPECT_EQ("dialog.import_config", view.dialogs[0].message);
    EXPECT_EQ("Config (*.ini)|*.ini|Todos (*.*)|*.*", view.dialogs[0].filter);
    EXPECT_TRUE(view.dialogs[0].defaultFile.empty());

    // The backup is copied to a temporary file, synced and renamed before the chosen file goes the
    // same way, so settings.ini is replaced only by a rename of a synced copy.
    const std::string chosen = view.chosen.ToStdString();
    const std::vector<std::string> want = {
        "copy settings.ini>settings.ini.bak.tmp",
        "sync settings.ini.bak.tmp",
        "rename settings.ini.bak.tmp>settings.ini.bak",
        "copy " + chosen + ">settings.ini.tmp",
        "sync settings.ini.tmp",
        "rename settings.ini.tmp>settings.ini",
    };
    EXPECT_EQ(want, files.ops);
    // Only three files remain: neither temporary copy is left.
    EXPECT_EQ((std::vector<std::string>{"chosen.ini", "settings.ini", "settings.ini.bak"}),
              Files());
}

// An import used to be undone by the next save before the restart (a connect always saves):
// the running values were written over the imported file.
TEST_F(SettingsExchange, NoSaveOverwritesAnImportedFile) {
    // Here settings.ini does not exist before the import.
    UseFixture("full.ini", "chosen.ini");
    view.chosen = Chosen("chosen.ini");
    exchange.ImportConfig(false);
    ASSERT_TRUE(store.ConfigImported());
    const std::string imported = dir.Read("settings.ini");

    // A value changed after the import, which a save would otherwise write.
    store.Values().junctionDeviationMm = 0.5;
    // Once an import is done the store refuses to save.
    EXPECT_FALSE(store.SaveSettings());
    // The export's own save is refused the same way, so the imported file stays as it came.
    exchange.ExportConfig();  // saves first, then exports what is on disk
    EXPECT_EQ(imported, dir.Read("settings.ini"));
}

// Each refusal leaves settings.ini, the file list and the import flag unchanged, and names its
// reason in at most one message.
TEST_F(SettingsExchange, ImportRefusals) {
    dir.Write("settings.ini", kComplete);
    dir.Write("settings.ini.bak", kOldBackup);
    UseFixture("not-settings.txt", "list.txt");
    UseFixture("incomplete.ini", "incomplete.ini");
    UseFixture("full.ini", "full.ini");
    const std::string full = dir.Read("full.ini");
    // The file ends 14 bytes into "YStepsPerMm=81.5", that is after "YStepsPerMm=81": a cut inside
    // a number, reported as damaged.
    dir.Write("cut.ini", full.substr(0, full.find("YStepsPerMm=81.5") + 14));
    // The file ends at a line boundary before [Jogging]: every line reads, but keys are missing,
    // reported as incomplete.
    dir.Write("partial.ini", full.substr(0, full.find("[Jogging]")));
    struct Case {
        const char* name;
        bool busy;
        const char* chosen;     // null: cancelled
        const char* failingOp;  // null: none
        const char* message;    // null: none
        MessageKind kind;
    } cases[] = {
        {"running or paused", true, "full.ini", nullptr, "message.config_import_busy",
         MessageKind::Warning},
        {"cancelled", false, nullptr, nullptr, nullptr, {}},
        {"a text file", false, "list.txt", nullptr, "message.config_import_invalid",
         MessageKind::Error},
        {"no Y steps", false, "incomplete.ini", nullptr, "message.config_import_incomplete",
         MessageKind::Error},
        {"an export cut inside a number", false, "cut.ini", nullptr,
         "message.config_import_damaged", MessageKind::Error},
        {"an export cut at a line end", false, "partial.ini", nullptr,
         "message.config_import_incomplete", MessageKind::Error},
        {"missing file", false, "gone.ini", nullptr, "message.config_import_invalid",
         MessageKind::Error},
        {"copy fails", false, "full.ini", "copy", "message.config_import_failed",
         MessageKind::Error},
        {"rename fails", false, "full.ini", "rename", "message.config_import_failed",
         MessageKind::Error},
    };
    // The listing all rows are compared against: settings.ini, its backup and the four files
    // written above.
    const std::vector<std::string> before = Files();
    for (const auto& c : cases) {
        // Each row gets its own view, spy and store so no recorded call or flag carries over.
        FakeExchangeView v;
        v.chosen = c.chosen ? wxString(Chosen(c.chosen)) : wxString();
        SpyFiles f;
        if (c.failingOp)
            f.failing = {c.failingOp};
        SettingsStore s(config, f);
        ConfigExchange(s, v, f).ImportConfig(c.busy);

        EXPECT_EQ(kComplete, dir.Read("settings.ini")) << c.name;
        EXPECT_FALSE(s.ConfigImported()) << c.name;
        EXPECT_EQ(before, Files()) << c.name << ": no file added or removed";
        // A busy machine is refused before any dialog opens.
        if (c.busy) {
            EXPECT_TRUE(v.dialogs.empty()) << c.name;
        }
        // The cancelled row expects no message at all.
        ASSERT_EQ(c.message ? 1u : 0u, v.messages.size()) << c.name;
        if (c.message) {
            EXPECT_EQ(c.message, v.messages[0]) << c.name;
            EXPECT_EQ(c.kind, v.kinds[0]) << c.name;
        }
        // Only rows without a failing operation are held to an untouched backup; the backup is
        // written back after every row so each row starts alike.
        if (!c.failingOp) {
            EXPECT_EQ(kOldBackup, dir.Read("settings.ini.bak")) << c.name;
        }
        dir.Write("settings.ini.bak", kOldBackup);
    }
}

// The export saves first, so the exported file holds the unsaved value 33 as well as keys the
// fixture brought along.
TEST_F(SettingsExchange, ExportWritesTheSettingsJustSaved) {
    UseFixture("full.ini");
    store.LoadSettings();
    store.Values().safeZMm = 33;
    view.chosen = Chosen("export.ini");
    exchange.ExportConfig();

    const std::string exported = dir.Read("export.ini");
    EXPECT_EQ(dir.Read("settings.ini"), exported);
    for (const char* line :
         {"SafeZMm=33", "LogsTab=1", "MacroEditor=1", "ResetPort=/dev/ttyUSB0"}) {
        EXPECT_NE(std::string::npos, exported.find(line)) << line;
    }
    ASSERT_EQ(1u, view.dialogs.size());
    EXPECT_TRUE(view.dialogs[0].save);
    // A save dialog that offers a default name.
    EXPECT_EQ("Quilm_config.ini", view.dialogs[0].defaultFile);
    EXPECT_EQ("dialog.export_config", view.dialogs[0].message);
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_EQ("message.config_exported", view.messages[0]);
    EXPECT_EQ(MessageKind::Information, view.kinds[0]);
    // The temporary copy used for the export is gone.
    EXPECT_FALSE(Exists("export.ini.tmp"));
}

// probeAccepted false makes the fake settings view refuse the save; the export then copies the
// file as it is on disk, or fails when there is none.
TEST_F(SettingsExchange, ExportFailures) {
    struct Case {
        const char* name;
        const char* settings;  // null: no settings.ini
        bool probeAccepted;
        bool chosen;
        const char* failingOp;
        const char* message;   // null: none
        const char* exported;  // what export.ini holds afterwards; null: no file
    } cases[] = {
        {"no file and save refused", nullptr, false, true, nullptr, "message.config_export_failed",
         nullptr},
        {"save refused: the file as on disk", kComplete, false, true, nullptr,
         "message.config_exported", kComplete},
        {"cancelled", kComplete, true, false, nullptr, nullptr, nullptr},
        {"copy fails", kComplete, true, true, "copy", "message.config_export_failed", nullptr},
    };
    for (const auto& c : cases) {
        // Each row starts without settings.ini or export.ini, so an earlier row's export cannot
        // pass for this one's.
        std::filesystem::remove(dir.Path() / "settings.ini");
        std::filesystem::remove(dir.Path() / "export.ini");
        if (c.settings)
            dir.Write("settings.ini", c.settings);
        FakeExchangeView v;
        if (c.chosen)
            v.chosen = Chosen("export.ini");
        SpyFiles f;
        if (c.failingOp)
            f.failing = {c.failingOp};
        SettingsStore s(config, f);
        FakeSettingsView settingsView;
        settingsView.probeAccepted = c.probeAccepted;
        // Without a view attached the store would not ask about the save at all.
        s.SetView(&settingsView);
        ConfigExchange(s, v, f).ExportConfig();

        ASSERT_EQ(c.message ? 1u : 0u, v.messages.size()) << c.name;
        if (c.message) {
            EXPECT_EQ(c.message, v.messages[0]) << c.name;
        }
        // An export that fails or is cancelled leaves no export.ini.
        EXPECT_EQ(c.exported != nullptr, Exists("export.ini")) << c.name;
        if (c.exported) {
            EXPECT_EQ(c.exported, dir.Read("export.ini")) << c.name;
        }
        EXPECT_FALSE(Exists("export.ini.tmp")) << c.name;
    }
}

// The refusal of a cut or partial export names what the file lacks, in the operator's language.
TEST_F(SettingsExchange, AnImportRefusalNamesWhatTheFileLacks) {
    // English texts, so the message holds real words and counts rather than bare keys; they are
    // cleared at the end so later tests see keys again.
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    const std::string full = dir.Read(SettingsFixture("full.ini"));
    struct Case {
        const char* name;
        std::string file;
        std::vector<const char*> named;
    } cases[] = {
        {"cut inside a number", full.substr(0, full.find("YStepsPerMm=81.5") + 14),
         {"damaged", "last line, 9, has no line end"}},
        {"cut at a line end", full.substr(0, full.find("[Jogging]")),
         {"lacks 27 of the settings", "/Jogging/KeyXPlus", "/Jogging/KeyGoToZero", "(+15)"}},
        {"one key lost", full.substr(0, full.find("SafeZMm=")) + full.substr(full.find("FutureOption")),
         {"lacks 1 of the settings", "/Motion/SafeZMm"}},
    };
    for (const auto& c : cases) {
        dir.Write("chosen.ini", c.file);
        FakeExchangeView v;
        v.chosen = Chosen("chosen.ini");
        // Uses the fixture's spy and config; only the view and store are fresh per row.
        SettingsStore s(config, files);
        ConfigExchange(s, v, files).ImportConfig(false);
        EXPECT_FALSE(s.ConfigImported()) << c.name;
        ASSERT_EQ(1u, v.messages.size()) << c.name;
        for (const char* part : c.named)
            EXPECT_NE(wxString::npos, v.messages[0].find(part)) << c.name << ": " << v.messages[0];
        // The folder never had a settings.ini here, and a refused import creates none.
        EXPECT_FALSE(Exists("settings.ini")) << c.name;
    }
    TranslationTable.clear();
}

}  // namespace
