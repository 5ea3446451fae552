// Damaged, cut, oversized and out-of-range settings files, and saves on a full or read-only
// disk. In every case the file that was there before (settings.ini and settings.ini.bak) must
// come out intact.

#include <gtest/gtest.h>

#include <wx/arrstr.h>
#include <wx/fileconf.h>

#include <filesystem>

#include "SettingsTestFakes.h"
#include "common/SmallDisk.h"
#include "core/ConfigExchange.h"
#include "core/SettingsStore.h"

namespace {

using SettingsFileCases = SettingsFolder;

std::string Oversized() {
    std::string text = "[Motion]\nXStepsPerMm=80\nYStepsPerMm=80\n[Pad]\n";
    while (text.size() <= kMaxSettingsFileBytes)
        text += "Key" + std::to_string(text.size()) + "=padding padding padding\n";
    return text;
}

// A file that cannot be read as a settings file is held: no save and no switch writes over it,
// settings.ini.bak stays, until the operator lets the save go ahead.
TEST_F(SettingsFileCases, ADamagedFileIsHeldUntilTheOperatorAgrees) {
    const std::string backup = dir.Read(SettingsFixture("full.ini"));
    struct Case {
        const char* name;
        std::string content;
        SettingsFileState state;
        size_t badLine;
        float xSteps;  // after the load: what a bad-line file's good lines still give
    } cases[] = {
        {"line without =", "[Motion]\nXStepsPerMm=123\ncut here\nYStepsPerMm=80\n",
         SettingsFileState::BadLine, 3, 123},
        {"group not closed", "[Motion]\nXStepsPerMm=123\n[Probe\nYStepsPerMm=80\n",
         SettingsFileState::BadLine, 3, 123},
        {"key with a slash", "[Motion]\nXStepsPerMm=123\n/=\nYStepsPerMm=80\n",
         SettingsFileState::BadLine, 3, 123},
        // The parser splits lines at a lone CR and at CR LF too; so does the damage check.
        {"CR only, a line without =", "[Motion]\rXStepsPerMm=123\rcut here\rYStepsPerMm=80\r",
         SettingsFileState::BadLine, 3, 123},
        {"CR LF, a line without =",
         "[Motion]\r\nXStepsPerMm=123\r\ncut here\r\nYStepsPerMm=80\r\n",
         SettingsFileState::BadLine, 3, 123},
        // Found by the settings-file fuzz target: a key with a "/" after a lone CR.
        {"CR, then a key with a slash", "\xF8=/\x02\r\xAF/e=\xD2", SettingsFileState::BadLine, 2,
         -1},
        {"cut UTF-16", std::string("\xFF\xFE[\0M", 5), SettingsFileState::NotText, 0, -1},
        {"NUL byte", std::string("[Motion]\nXStepsPerMm=1\0\n", 24), SettingsFileState::NotText,
         0, -1},
        {"above 1 MiB", Oversized(), SettingsFileState::TooLarge, 0, -1},
    };
    for (const auto& c : cases) {
        dir.Write("settings.ini", c.content);
        dir.Write("settings.ini.bak", backup);
        MachineConfig machine = DefaultMachineConfig();
        const float startXSteps = machine.xStepsPerMm;
        SettingsStore store(machine);
        store.LoadSettings();

        const SettingsFileRead read = ReadSettingsFile();
        EXPECT_EQ(c.state, read.state) << c.name;
        EXPECT_EQ(c.badLine, read.badLine) << c.name;
        EXPECT_FALSE(SettingsFileProblem(read).empty()) << c.name;
        EXPECT_EQ(c.xSteps < 0 ? startXSteps : c.xSteps, machine.xStepsPerMm) << c.name;
        EXPECT_TRUE(store.HoldsDamagedFile()) << c.name;
        EXPECT_EQ(StartBackup::Damaged, BackupSettingsAtStart()) << c.name;

        WarningCatcher warnings;
        EXPECT_FALSE(store.SaveSettings()) << c.name;
        EXPECT_FALSE(WriteSettingsSwitch("/UI/LogsTab", true)) << c.name;
        EXPECT_TRUE(warnings.warnings.empty()) << c.name;  // the window asked at start
        EXPECT_EQ(c.content, File()) << c.name;
        EXPECT_EQ(backup, dir.Read("settings.ini.bak")) << c.name;
        EXPECT_FALSE(Exists("settings.ini.tmp")) << c.name;

        store.KeepDamagedFile(false);  // the operator's word
        EXPECT_TRUE(store.SaveSettings()) << c.name;
        EXPECT_EQ(SettingsFileState::Ok, ReadSettingsFile().state) << c.name;
        EXPECT_EQ(backup, dir.Read("settings.ini.bak")) << c.name;
    }
}

std::string Utf16WithMark(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Each row a settings.ini as a start finds it (with the full backup of an earlier start beside
// it) and what that start must do with it: how it reads, whether the file is held against saves
// (the window then asks), what a value reads as, and what a save after the start writes.
TEST_F(SettingsFileCases, EachFileAtStart) {
    const std::string full = dir.Read(SettingsFixture("full.ini"));
    const size_t yLine = full.find("YStepsPerMm=81.5");
    const MachineConfig start = DefaultMachineConfig();
    struct Case {
        const char* name;
        std::string content;
        SettingsFileState state;
        float ySteps;          // after the load
        bool saveReadsWhole;   // KeepDamagedFile(false), then a save: the file reads Ok after
    } cases[] = {
        // "YStepsPerMm=81.5" cut to "81": the cut number is not read, the start value stays.
        {"cut inside a number", full.substr(0, yLine + 14), SettingsFileState::CutShort,
         start.yStepsPerMm, true},
        {"cut right after the =", full.substr(0, yLine + 12), SettingsFileState::CutShort,
         start.yStepsPerMm, true},
        // Cut at the line end after the Y steps: every line reads, but the file holds fewer of
        // the saved keys than the backup; a save would fill it up with start values.
        {"cut at a line end", full.substr(0, full.find('\n', yLine) + 1),
         SettingsFileState::FewerKeys, 81.5f, true},
        {"CR only, a bad line", "[Motion]\rXStepsPerMm=80\rYStepsPerMm=81.5\rcut\r",
         SettingsFileState::BadLine, 81.5f, true},
        // A UTF-16 file reads whole; the save writes it in UTF-8 (below).
        {"UTF-16 with its mark", Utf16WithMark(full), SettingsFileState::Ok, 81.5f, true},
        {"CR LF line ends", [&] {
             std::string crlf;
             for (const char c : full)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }(), SettingsFileState::Ok, 81.5f, true},
        {"a text value without its line end", full + "[Extra]\nNote=no line end",
         SettingsFileState::Ok, 81.5f, true},
    };
    for (const auto& c : cases) {
        for (const char* name : {"settings.ini", "settings.ini.bak", "settings.ini.bak.1"})
            std::filesystem::remove(dir.Path() / name);
        dir.Write("settings.ini", c.content);
        dir.Write("settings.ini.bak", full);
        MachineConfig machine = DefaultMachineConfig();
        SettingsStore store(machine);
        WarningCatcher warnings;
        store.LoadSettings();
        EXPECT_EQ(c.state, ReadSettingsAtStart().state) << c.name;
        EXPECT_EQ(c.state, store.StartFileState()) << c.name;
        const bool damaged = c.state != SettingsFileState::Ok;
        EXPECT_EQ(damaged, store.HoldsDamagedFile()) << c.name;
        EXPECT_EQ(damaged, !SettingsFileProblem(ReadSettingsAtStart()).empty()) << c.name;
        EXPECT_EQ(c.ySteps, machine.yStepsPerMm) << c.name;
        EXPECT_EQ(damaged ? StartBackup::Damaged : StartBackup::BackedUp,
                  BackupSettingsAtStart()) << c.name;
        if (damaged) {
            EXPECT_EQ(full, dir.Read("settings.ini.bak")) << c.name;
            EXPECT_FALSE(store.SaveSettings()) << c.name;  // held until the operator says
            EXPECT_EQ(c.content, File()) << c.name;
            store.KeepDamagedFile(false);
        }
        EXPECT_TRUE(store.SaveSettings()) << c.name;
        const SettingsFileRead saved = ReadSettingsFile();
        EXPECT_EQ(SettingsFileState::Ok, saved.state) << c.name;
        EXPECT_TRUE(saved.utf8) << c.name << ": a save writes UTF-8";
        EXPECT_EQ(wxString::npos, wxString::FromUTF8(File()).find("\r")) << c.name;
        // A damaged file never became the backup; a good one did, the full one moved on.
        EXPECT_EQ(damaged ? full : c.content, dir.Read("settings.ini.bak")) << c.name;
        EXPECT_EQ(!damaged, Exists("settings.ini.bak.1")) << c.name;
        EXPECT_FALSE(Exists("settings.ini.tmp")) << c.name;
        // The next start reads what the save wrote.
        MachineConfig again = DefaultMachineConfig();
        SettingsStore next(again);
        next.LoadSettings();
        EXPECT_FALSE(next.HoldsDamagedFile()) << c.name;
        EXPECT_EQ(c.ySteps, again.yStepsPerMm) << c.name;
    }
}

// A cut file and the good backup of an earlier start: however many ordinary starts follow (the
// question answered No each time, as an unattended start does), the good backup, its previous
// copy and the cut file stay exactly as they are. Before, the save at close filled the cut file
// up with start values and the next starts made it the backup and then the previous backup.
TEST_F(SettingsFileCases, ThreeStartsInARowKeepTheGoodBackup) {
    const std::string full = dir.Read(SettingsFixture("full.ini"));
    const std::string older = full + "[Older]\nCopy=1\n";
    for (const std::string& cut :
         {full.substr(0, full.find("[Probe]")), full.substr(0, full.find("YStepsPerMm=81.5") + 14)}) {
        dir.Write("settings.ini", cut);
        dir.Write("settings.ini.bak", full);
        dir.Write("settings.ini.bak.1", older);
        for (int start = 1; start <= 3; ++start) {
            MachineConfig machine = DefaultMachineConfig();
            SettingsStore store(machine);
            store.LoadSettings();
            EXPECT_TRUE(store.HoldsDamagedFile()) << "start " << start;
            EXPECT_EQ(StartBackup::Damaged, BackupSettingsAtStart()) << "start " << start;
            EXPECT_FALSE(WriteSettingsSwitch("/UI/LogsTab", false)) << "start " << start;
            EXPECT_FALSE(store.SaveSettings()) << "start " << start;  // the close
        }
        EXPECT_EQ(cut, File());
        EXPECT_EQ(full, dir.Read("settings.ini.bak"));
        EXPECT_EQ(older, dir.Read("settings.ini.bak.1"));
    }
}

// The operator takes the backup the start offers: it replaces settings.ini (the cut file is kept
// as settings.ini.damaged) and the next start is an ordinary one that reads the backup's values.
TEST_F(SettingsFileCases, TakingTheBackupRestoresItAndKeepsTheDamagedFile) {
    const std::string full = dir.Read(SettingsFixture("full.ini"));
    const std::string cut = full.substr(0, full.find("YStepsPerMm=81.5") + 14);
    dir.Write("settings.ini", cut);
    dir.Write("settings.ini.bak", full);
    ASSERT_TRUE(RestoreSettingsBackup());
    EXPECT_EQ(full, File());
    EXPECT_EQ(cut, dir.Read("settings.ini.damaged"));
    EXPECT_FALSE(Exists("settings.ini.tmp"));
    SettingsStore store(config);
    store.LoadSettings();
    EXPECT_FALSE(store.HoldsDamagedFile());
    EXPECT_EQ(81.5f, config.yStepsPerMm);
    EXPECT_EQ(StartBackup::BackedUp, BackupSettingsAtStart());

    // A backup that is no settings file is not offered, and nothing is replaced.
    dir.Write("settings.ini", cut);
    dir.Write("settings.ini.bak", "[UI]\nLogsTab=1\n");
    EXPECT_FALSE(RestoreSettingsBackup());
    EXPECT_EQ(cut, File());
}

// Numbers that parse but mean nothing (a negative speed, zero acceleration, 1e308) are refused
// like unreadable ones: the value held before stays, the log and one notice give the reason.
TEST_F(SettingsFileCases, OutOfRangeNumbersAreRefusedAndNamed) {
    struct Case {
        const char* key;
        const char* text;
        bool refused;
    } cases[] = {
        {"/Motion/XStepsPerMm", "-80", true},
        {"/Motion/YStepsPerMm", "0", true},
        {"/Motion/ZStepsPerMm", "0.001", false},
        {"/Motion/XMaxSpeedMmMin", "-6000", true},
        {"/Motion/YMaxSpeedMmMin", "1e30", true},
        {"/Motion/XMaxAccelMmS2", "0", true},
        {"/Motion/ZMaxAccelMmS2", "500", false},
        {"/Motion/AStepsPerDeg", "5e6", true},
        {"/Motion/JunctionDeviationMm", "1e308", true},
        {"/Motion/JunctionDeviationMm", "0", false},  // corrected to 0.08, as always
        {"/Motion/JerkMaxMmS3", "1e-320", true},
        {"/Motion/SafeZMm", "50000", true},
        {"/Probe/ToolOffsetXmm", "-1e9", true},
        {"/Spindle/MaxRpm", "3e9", true},
        // Texts that are no usable number at all are named as well (they were dropped silently).
        {"/Motion/XStepsPerMm", "nan", true},
        {"/Motion/YMaxSpeedMmMin", "inf", true},
        {"/Motion/ZMaxAccelMmS2", "-inf", true},
        {"/Motion/XStepsPerMm", "1e308", true},  // beyond a float
        {"/Motion/YStepsPerMm", "1e39", true},   // beyond a float
        {"/Motion/AMaxAccelDegS2", "1e39", true},
        {"/Motion/XMaxSpeedMmMin", "12,5", true},
        {"/Probe/ToolOffsetYmm", "nan", true},
        {"/Safety/LimitDebounceMs", "abc", true},
        {"/Spindle/DwellMs", "99999999999", true},  // beyond an int
        {"/Jogging/KeyXPlus", "Right", true},
        {"/Connectivity/Port", "70000", true},
    };
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    for (const auto& c : cases) {
        const std::string path = c.key;
        const std::string group = path.substr(1, path.find('/', 1) - 1);
        const std::string key = path.substr(path.find('/', 1) + 1);
        dir.Write("settings.ini", "[" + group + "]\n" + key + "=" + c.text + "\n");

        MachineConfig machine = DefaultMachineConfig();
        SettingsStore fresh(machine);
        SettingsStore store(machine);
        WarningCatcher warnings;
        store.LoadSettings();
        const std::string label = path + "=" + c.text;
        ASSERT_EQ(c.refused ? 1u : 0u, warnings.warnings.size()) << label;
        if (c.refused) {
            EXPECT_NE(wxString::npos, warnings.warnings[0].find(path + " = " + c.text)) << label;
            // Nothing of the refused value reached the machine or the values.
            const MachineConfig start = DefaultMachineConfig();
            EXPECT_EQ(AxisLimitsFromConfig(start), store.AxisLimits()) << label;
            EXPECT_EQ(start.aStepsPerDeg, machine.aStepsPerDeg) << label;
            EXPECT_EQ(fresh.Values(), store.Values()) << label;
        }
    }
}

TEST_F(SettingsFileCases, ASaveOnAFullDiskKeepsTheFileAndLeavesNoTemporaryFile) {
    SmallDisk disk(64);
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const std::string before = dir.Read(SettingsFixture("full.ini"));
    std::ofstream(disk.Path() / "settings.ini", std::ios::binary) << before;
    SettingsStore store(config);
    store.LoadSettings();
    disk.Fill();

    WarningCatcher warnings;
    store.Values().safeZMm = 12.5;
    EXPECT_FALSE(store.SaveSettings());
    EXPECT_TRUE(store.LastSaveFailed());
    ASSERT_EQ(1u, warnings.warnings.size());
    EXPECT_EQ("log.ini_write_failed", warnings.warnings[0]);
    EXPECT_EQ(before, dir.Read(disk.Path() / "settings.ini"));
    EXPECT_FALSE(std::filesystem::exists(disk.Path() / "settings.ini.tmp"));
    // The start-up backup fails the same way: nothing half-written.
    EXPECT_EQ(StartBackup::Kept, BackupSettingsAtStart());
    EXPECT_FALSE(std::filesystem::exists(disk.Path() / "settings.ini.bak"));
    EXPECT_FALSE(std::filesystem::exists(disk.Path() / "settings.ini.bak.tmp"));

    disk.Free();
    EXPECT_TRUE(store.SaveSettings());
    EXPECT_FALSE(store.LastSaveFailed());
}

TEST_F(SettingsFileCases, ASaveInAReadOnlyFolderKeepsTheFile) {
    SmallDisk disk(64);
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const std::string before = dir.Read(SettingsFixture("full.ini"));
    std::ofstream(disk.Path() / "settings.ini", std::ios::binary) << before;
    ASSERT_TRUE(disk.SetReadOnly(true));
    SettingsStore store(config);
    store.LoadSettings();

    WarningCatcher warnings;
    EXPECT_FALSE(store.SaveSettings());
    EXPECT_FALSE(WriteSettingsSwitch("/UI/LogsTab", true));
    EXPECT_EQ(1u, warnings.warnings.size());
    EXPECT_EQ(before, dir.Read(disk.Path() / "settings.ini"));
    EXPECT_EQ(StartBackup::Kept, BackupSettingsAtStart());
    ASSERT_TRUE(disk.SetReadOnly(false));
    EXPECT_FALSE(std::filesystem::exists(disk.Path() / "settings.ini.tmp"));
    EXPECT_FALSE(std::filesystem::exists(disk.Path() / "settings.ini.bak"));
}

// The start asks for settings.ini several times (language, settings, backup, the switches):
// the file is parsed once, and again only after it changed.
TEST_F(SettingsFileCases, TheFileIsParsedOncePerVersion) {
    dir.Write("settings.ini", "[General]\nLanguage=fr\n");
    const SettingsFileRead first = ReadSettingsFile();
    EXPECT_EQ(first.config, ReadSettingsFile().config);
    EXPECT_TRUE(WriteSettingsSwitch("/UI/LogsTab", true));
    const SettingsFileRead second = ReadSettingsFile();
    EXPECT_NE(first.config, second.config);
    EXPECT_TRUE(ReadSettingsSwitch("/UI/LogsTab"));
    EXPECT_EQ("fr", second.config->Read("/General/Language", ""));
}

// One file with seven values that are no usable numbers: one notice names all seven, and none
// of them reaches the machine.
TEST_F(SettingsFileCases, EveryRefusedValueOfAFileIsNamedInOneNotice) {
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    dir.Write("settings.ini", "[Motion]\nXStepsPerMm=nan\nYStepsPerMm=inf\nZStepsPerMm=1e308\n"
                              "XMaxSpeedMmMin=1e39\nYMaxSpeedMmMin=-inf\nXMaxAccelMmS2=1e39\n"
                              "AStepsPerDeg=NaN\nZMaxAccelMmS2=500\n");
    MachineConfig machine = DefaultMachineConfig();
    SettingsStore store(machine);
    WarningCatcher warnings;
    store.LoadSettings();
    ASSERT_EQ(1u, warnings.warnings.size());
    for (const char* named :
         {"/Motion/XStepsPerMm = nan", "/Motion/YStepsPerMm = inf", "/Motion/ZStepsPerMm = 1e308",
          "/Motion/XMaxSpeedMmMin = 1e39", "/Motion/YMaxSpeedMmMin = -inf",
          "/Motion/XMaxAccelMmS2 = 1e39", "/Motion/AStepsPerDeg = NaN"}) {
        EXPECT_NE(wxString::npos, warnings.warnings[0].find(named)) << named;
    }
    EXPECT_EQ(wxString::npos, warnings.warnings[0].find("ZMaxAccelMmS2"));
    MachineConfig start = DefaultMachineConfig();
    start.zMaxAccelMmS2 = 500;
    EXPECT_EQ(AxisLimitsFromConfig(start), store.AxisLimits());
    EXPECT_EQ(start.aStepsPerDeg, machine.aStepsPerDeg);
    TranslationTable.clear();
}

// A key given twice: the last line is used (as the parser always did), the notice says so, and
// the next save keeps that one line only. Before, the save wrote the new value into the first
// line and the stale second line won again at the next start.
TEST_F(SettingsFileCases, AKeyGivenTwiceIsNamedAndSavedOnce) {
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    dir.Write("settings.ini", "[Motion]\nXStepsPerMm=80\nYStepsPerMm=81\nSafeZMm=30\n"
                              "xstepspermm=90\n");
    SettingsStore store(config);
    WarningCatcher warnings;
    store.LoadSettings();
    EXPECT_EQ(SettingsFileState::Ok, store.StartFileState()) << ReadSettingsFile().badLine;
    EXPECT_EQ(90.0f, config.xStepsPerMm);
    ASSERT_EQ(1u, warnings.warnings.size());
    EXPECT_NE(wxString::npos, warnings.warnings[0].find("/Motion/XStepsPerMm is given on lines "
                                                        "2 and 5; the last one is used"))
        << warnings.warnings[0];
    EXPECT_FALSE(store.HoldsDamagedFile());

    config.xStepsPerMm = 100;
    ASSERT_TRUE(store.SaveSettings());
    const std::string saved = File();
    size_t lines = 0;
    for (const wxString& line : wxSplit(wxString::FromUTF8(saved), '\n'))
        lines += line.Lower().StartsWith("xstepspermm=") ? 1 : 0;
    EXPECT_EQ(1u, lines) << saved;
    EXPECT_TRUE(ReadSettingsFile().duplicates.empty());
    MachineConfig again = DefaultMachineConfig();
    SettingsStore next(again);
    next.LoadSettings();
    EXPECT_EQ(100.0f, again.xStepsPerMm);
    EXPECT_EQ(30.0, next.Values().safeZMm);
    TranslationTable.clear();
}

// A symlinked settings.ini is followed: the save and a switch write the target through a
// temporary file in the target's folder, and the link stays a link. Before, the first save
// replaced the link with a regular file and the target kept the old settings.
TEST_F(SettingsFileCases, ASymlinkedFileIsWrittenThroughItsTarget) {
    const std::string full = dir.Read(SettingsFixture("full.ini"));
    dir.Write("shared/machine.ini", full);
    std::filesystem::create_symlink("shared/machine.ini", dir.Path() / "settings.ini");
    SettingsStore store(config);
    store.LoadSettings();
    EXPECT_EQ(81.5f, config.yStepsPerMm);
    EXPECT_EQ(StartBackup::BackedUp, BackupSettingsAtStart());
    EXPECT_EQ(full, dir.Read("settings.ini.bak"));

    config.yStepsPerMm = 99;
    ASSERT_TRUE(store.SaveSettings());
    ASSERT_TRUE(WriteSettingsSwitch("/UI/MacroEditor", false));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "settings.ini"));
    const std::string target = dir.Read("shared/machine.ini");
    EXPECT_NE(std::string::npos, target.find("YStepsPerMm=99")) << target;
    EXPECT_NE(std::string::npos, target.find("MacroEditor=0")) << target;
    EXPECT_FALSE(Exists("settings.ini.tmp"));
    EXPECT_FALSE(Exists("shared/machine.ini.tmp"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "shared"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"machine.ini"}, names);

    // The backup taken at the operator's word goes through the link as well.
    dir.Write("settings.ini.bak", full);
    ASSERT_TRUE(RestoreSettingsBackup());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "settings.ini"));
    EXPECT_EQ(full, dir.Read("shared/machine.ini"));
}

}  // namespace
