/*
 * Backs up, restores, exports and imports settings.ini. Every replacement goes through
 * CopyThroughTemp, and only after the source passes PassesSettingsTest. The backup rotates a
 * differing settings.ini.bak to settings.ini.bak.1 before overwriting it, so two generations
 * survive. ConfigExchange links the store, the view's dialogs and boxes, and the file operations.
 * Export saves first and then copies. Import checks the chosen file in a fixed order, backs up the
 * current file, copies to SettingsWritePath() and only then marks the store.
 */
#include "core/ConfigExchange.h"

#include <wx/defs.h>
#include <wx/fileconf.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/LogFile.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/TrFormat.h"
#include "core/Translation.h"

namespace {

// Reads both files whole, in binary, and compares the bytes; a file that cannot be opened reads as
// empty.
bool SameContent(const wxString& a, const wxString& b) {
    auto read = [](const wxString& path) {
        std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    return read(a) == read(b);
}

// The keys one per line, at most a dozen and then how many more.
wxString KeyList(const std::vector<wxString>& keys) {
    // With 15 keys the list shows the first 12, one per line, then "(+3)".
    constexpr size_t kShown = 12;
    wxString list;
    for (size_t i = 0; i < keys.size() && i < kShown; ++i)
        list += "\n" + keys[i];
    if (keys.size() > kShown)
        list += wxString::Format("\n(+%zu)", keys.size() - kShown);
    return list;
}

}  // namespace

bool IsSettingsFile(const wxString& path) {
    return PassesSettingsTest(ReadSettingsFile(path));
}

// Rotation happens only when the backup differs; rotating an identical backup would overwrite
// settings.ini.bak.1 with a duplicate and lose the older generation. A failed rotation returns
// before settings.ini.bak is touched.
bool BackUpSettingsFile(SettingsFileOps& files) {
    if (files.Exists(kSettingsBackupFile) && !SameContent(kSettingsFile, kSettingsBackupFile) &&
        !CopyThroughTemp(files, kSettingsBackupFile, kSettingsPreviousBackupFile)) {
        return false;
    }
    return CopyThroughTemp(files, kSettingsFile, kSettingsBackupFile);
}

StartBackup BackupSettingsAtStart(SettingsFileOps& files) {
    if (!files.Exists(kSettingsFile))
        return StartBackup::NoFile;
    // A file holding fewer keys than a good backup counts as damaged: it never replaces it.
    const SettingsFileRead current = ReadSettingsAtStart();
    // Damage is checked before the settings test, so a damaged file reports Damaged even when its
    // steps per mm would pass.
    if (current.Damaged())
        return StartBackup::Damaged;
    if (!PassesSettingsTest(current)) {
        LogTagged("CONFIG",
                  "settings.ini sin pasos por mm de X e Y: NO se actualiza settings.ini.bak");
        return StartBackup::Kept;
    }
    // Already identical: nothing is copied and settings.ini.bak.1 is left alone, yet the result is
    // still BackedUp.
    if (files.Exists(kSettingsBackupFile) && SameContent(kSettingsFile, kSettingsBackupFile))
        return StartBackup::BackedUp;
    return BackUpSettingsFile(files) ? StartBackup::BackedUp : StartBackup::Kept;
}

bool RestoreSettingsBackup(SettingsFileOps& files) {
    // The backup is tested before anything is moved, so a bad backup leaves settings.ini
    // untouched.
    if (!PassesSettingsTest(ReadSettingsFile(kSettingsBackupFile)))
        return false;
    // Keeping the current file aside must succeed first; if it fails, the backup never overwrites
    // it.
    if (files.Exists(kSettingsFile) &&
        !CopyThroughTemp(files, kSettingsFile, kDamagedSettingsFile)) {
        return false;
    }
    return CopyThroughTemp(files, kSettingsBackupFile, SettingsWritePath());
}

ConfigExchange::ConfigExchange(SettingsStore& store, IConfigExchangeView& view,
                               SettingsFileOps& files)
    : store_(store), view_(view), files_(files) {}

void ConfigExchange::Show(const char* messageKey, MessageKind kind) {
    ShowText(Tr(messageKey), kind);
}

void ConfigExchange::ShowText(const wxString& text, MessageKind kind) {
    view_.ShowMessage(text, Tr("caption.config_backup"), kind);
}

void ConfigExchange::ExportConfig() {
    // The file then holds the current values; when the save is refused or fails, the export
    // still copies the file as it is on disk.
    store_.SaveSettings();
    if (!files_.Exists(kSettingsFile)) {
        Show("message.config_export_failed", MessageKind::Error);
        return;
    }
    wxString path;
    if (!view_.ChooseFile({Tr("dialog.export_config"), kExportDefaultFile, kConfigFileFilter, true},
                          path)) {
        return;
    }
    if (CopyThroughTemp(files_, kSettingsFile, path)) {
        Show("message.config_exported", MessageKind::Information);
    } else {
        Show("message.config_export_failed", MessageKind::Error);
    }
}

void ConfigExchange::ImportConfig(bool jobRunningOrPaused) {
    if (jobRunningOrPaused) {
        Show("message.config_import_busy", MessageKind::Warning);
        return;
    }
    wxString path;
    if (!view_.ChooseFile({Tr("dialog.import_config"), wxString(), kConfigFileFilter, false},
                          path)) {
        return;
    }
    // The file must be read whole and hold every key a save writes: a cut or partial export
    // would leave the missing settings at their start values after the restart.
    const SettingsFileRead chosen = ReadSettingsFile(path);
    // Checked before damage and missing keys, so a file holding none of the saved keys gets the
    // plain invalid message rather than a list of every key.
    const int held = SavedKeysHeld(*chosen.config);
    if (held == 0) {
        Show("message.config_import_invalid", MessageKind::Error);
        return;
    }
    if (chosen.Damaged()) {
        ShowText(TrFormat("message.config_import_damaged", SettingsFileProblem(chosen)),
                 MessageKind::Error);
        return;
    }
    const std::vector<wxString> missing = MissingSavedKeys(*chosen.config);
    if (!missing.empty()) {
        ShowText(TrFormat("message.config_import_incomplete", int(missing.size()),
                          KeyList(missing)),
                 MessageKind::Error);
        return;
    }
    if (!PassesSettingsTest(chosen)) {
        Show("message.config_import_invalid", MessageKind::Error);
        return;
    }
    if (files_.Exists(kSettingsFile))
        BackUpSettingsFile(files_);
    // The store is marked only after the copy succeeded; a failed copy leaves later saves free to
    // write settings.ini.
    if (!CopyThroughTemp(files_, path, SettingsWritePath())) {
        Show("message.config_import_failed", MessageKind::Error);
        return;
    }
    store_.MarkConfigImported();
    Show("message.config_imported_restart", MessageKind::Information);
}
