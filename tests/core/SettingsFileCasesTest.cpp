// Damaged, cut, oversized and out-of-range settings files, and saves on a full or read-only
// disk. In every case the file that was there before (settings.ini and settings.ini.bak) must
// come out intact.

#include <gtest/gtest.h>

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

// A file cut short that still holds the X and Y steps used to replace the full backup at start;
// the save at exit then wrote start values for the lost keys, and both copies were damaged.
TEST_F(SettingsFileCases, ACutFileNeverReplacesTheFullBackup) {
    const std::string full = dir.Read(SettingsFixture("full.ini"));
    const std::string cut = full.substr(0, full.find("[Probe]"));
    ASSERT_LT(cut.size(), full.size());
    dir.Write("settings.ini", cut);
    dir.Write("settings.ini.bak", full);

    SettingsStore store(config);
    store.LoadSettings();
    EXPECT_FALSE(store.HoldsDamagedFile());  // a partial file is a normal file
    WarningCatcher warnings;
    EXPECT_EQ(StartBackup::Kept, BackupSettingsAtStart());
    EXPECT_TRUE(store.SaveSettings());
    EXPECT_TRUE(warnings.warnings.empty());
    EXPECT_EQ(full, dir.Read("settings.ini.bak"));
    // The next start: the saved file holds every key again and becomes the backup; the full
    // copy moves to settings.ini.bak.1.
    EXPECT_EQ(StartBackup::BackedUp, BackupSettingsAtStart());
    EXPECT_EQ(File(), dir.Read("settings.ini.bak"));
    EXPECT_EQ(full, dir.Read("settings.ini.bak.1"));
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

}  // namespace
