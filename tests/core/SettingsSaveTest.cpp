/*
 * Tests how SettingsStore::SaveSettings writes settings.ini, and that a save followed by a load
 * returns the same state. Saves go through a temporary file that is removed, synced and renamed,
 * seen here through SpyFiles. The spy can also fail a chosen step, so the tests can check the
 * original file survives and exactly one warning is raised. Other tests cover keeping foreign
 * keys, dropping obsolete ones, reading the view's current control texts at save time, writing a
 * pending unit and formatting numbers under a comma locale. A last test checks that every key the
 * store knows appears in the settings documentation.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "SettingsTestFakes.h"
#include "core/SettingsStore.h"

namespace {

// A leading newline is prepended so a match on the file's first line still needs a line start, and
// the trailing newline makes "Port=2055" not match "Port=20550". The line must therefore end with
// a newline in the text.
bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

using SettingsSave = SettingsFolder;

// With no existing file the recorded steps are exactly remove, sync and rename of the temporary
// file. No copy step appears, and the temporary file is gone afterwards.
TEST_F(SettingsSave, WithoutFileCreatesItThroughTheTemporaryFile) {
    SpyFiles files;
    SettingsStore store(config, files);
    ASSERT_TRUE(store.SaveSettings());
    EXPECT_FALSE(Exists("settings.ini.tmp"));
    const std::vector<std::string> want = {"remove settings.ini.tmp", "sync settings.ini.tmp",
                                           "rename settings.ini.tmp>settings.ini"};
    EXPECT_EQ(want, files.ops);

    const std::string text = File();
    size_t at = 0;
    for (const char* group : {"[General]", "[Connectivity]", "[Motion]", "[Probe]", "[Spindle]",
                              "[Safety]", "[Jogging]"}) {
        const size_t found = text.find(group);
        ASSERT_NE(std::string::npos, found) << group;
        // found + 1 turns "at <= found" into a strict comparison, so each group must start no
        // earlier than the previous one.
        EXPECT_LT(at, found + 1) << group << " out of order";
        at = found;
    }
    for (const char* line :
         {"Language=en", "Units=mm", "IP=192.168.1.50", "Port=2055", "XStepsPerMm=272",
          "AStepsPerDeg=17.778", "JunctionDeviationMm=0.08", "JerkMaxMmS3=15000", "SCurveEnabled=0",
          "FindCornerProbeZmm=-5", "DwellMs=0", "LimitsEnabled=1", "KeyXPlus=316", "KeyFeedDown=0",
          "RemoteType=0", "RemoteDevice="}) {
        EXPECT_TRUE(HasLine(text, line)) << line;
    }
}

// The store is built before config is changed, and the round trip compares the changed config, so
// the save must write the values current at save time.
TEST_F(SettingsSave, EverySavedValueReadsBackUnchanged) {
    SettingsStore store(config);
    config.boardAddress = (172u << 24) | (16u << 16) | 5;
    config.boardPort = 4000;
    config.xStepsPerMm = 123.456f;
    config.zMaxAccelMmS2 = 0.25f;
    config.yDirInverted = 1;
    config.aSlave = 0;
    config.aSlaveInverted = 1;
    config.aStepsPerDeg = 33.3f;
    config.xLimitEnabled = config.yLimitEnabled = config.zLimitEnabled = 0;
    config.probeInverted = 0;
    config.limitDebounceMs = 60000;
    SettingsValues& v = store.Values();
    v.junctionDeviationMm = 0.013;
    v.sCurveEnabled = true;
    v.jerkMaxMmS3 = 2500;
    v.safeZMm = 12.5;
    v.findCornerDiameterMm = 6.35;
    v.toolOffsetXmm = 0.125;
    v.findCornerSafeZmm = 7;
    v.findCornerProbeZmm = -2.5;
    v.maxRpm = 12000;
    v.keyCodes[24] = 0xE117;
    // A negative key code and a code above 0xE000 must both survive, as must a device text with
    // leading and trailing blanks, quotes and a backslash.
    v.keyCodes[3] = -5;
    v.remoteType = 2;
    v.remoteDevice = "  two blanks, \"quotes\" and a \\ backslash ";
    store.SetSpinUpDwellMs(750);
    languageIndex = 1;
    inchMode = 1;
    ASSERT_TRUE(store.SaveSettings());

    MachineConfig reread = DefaultMachineConfig();
    SettingsStore again(reread);
    // Language and units are zeroed before reloading, so matching 1s afterwards can only come from
    // the file.
    languageIndex = 0;
    inchMode = 0;
    again.LoadSettings();
    EXPECT_EQ(config, reread);
    EXPECT_EQ(store.Values(), again.Values());
    EXPECT_EQ(750, again.SpinUpDwellMs());
    EXPECT_EQ(1, languageIndex);
    EXPECT_EQ(1, inchMode);
}

// legacy.ini mixes keys of other pages, unknown keys and obsolete groups. Saving must keep the
// first two verbatim, drop the obsolete groups and old per-axis limit keys, and fold the limits
// into LimitsEnabled/LimitsInverted.
TEST_F(SettingsSave, KeepsForeignAndUnknownKeysAndDropsOldOnes) {
    UseFixture("legacy.ini");
    SettingsStore store(config);
    store.LoadSettings();
    ASSERT_TRUE(store.SaveSettings());
    const std::string text = File();

    for (const char* line : {"LogsTab=1", "ResetPort=COM3", "Anything=kept as it is", "Future=1",
                             "LimitsEnabled=0", "LimitsInverted=0", "Language=es"}) {
        EXPECT_TRUE(HasLine(text, line)) << line;
    }
    for (const char* gone :
         {"[Axis1]", "[Axis4]", "[HeadOffset]", "[HeadOutput]", "[ThcOutput]",
          "[HeightSensorInput]", "[XLimitInput]", "[YLimitInput]", "[ZLimitInput]", "ToolEnabled=",
          "XLimitEnabled=", "XLimitInverted=", "ZLimitEnabled=", "ZLimitInverted="}) {
        EXPECT_EQ(std::string::npos, text.find(gone)) << gone;
    }
}

TEST_F(SettingsSave, NoAddressOrPortLeavesTheStoredOnes) {
    const struct {
        uint32_t address;
        uint16_t port;
    } cases[] = {{0, 2055}, {kDefaultBoardAddress, 0}, {0, 0}};
    // A zero address, a zero port, or both, must leave the file's IP and Port lines as they were
    // rather than write the config's values.
    for (const auto& c : cases) {
        dir.Write("settings.ini", "[Connectivity]\nIP=10.1.1.1\nPort=3000\n");
        config.boardAddress = c.address;
        config.boardPort = c.port;
        ASSERT_TRUE(SettingsStore(config).SaveSettings());
        const std::string text = File();
        EXPECT_TRUE(HasLine(text, "IP=10.1.1.1") && HasLine(text, "Port=3000"))
            << c.address << ":" << c.port << "\n"
            << text;
    }
}

TEST_F(SettingsSave, AFailedStepLeavesTheFileAsItWasAndWarns) {
    const std::string before = "[General]\nLanguage=fr\n[UI]\nLogsTab=1\n";
    // Each pass fails exactly one step. An existing file adds a copy step, which the first test's
    // empty folder did not have. In every case the save returns false, the file keeps its exact
    // bytes, and one warning with the write-failure key is raised.
    for (const char* failing : {"copy", "sync", "rename"}) {
        dir.Write("settings.ini", before);
        SpyFiles files;
        files.failing = {failing};
        SettingsStore store(config, files);
        WarningCatcher warnings;
        EXPECT_FALSE(store.SaveSettings()) << failing;
        EXPECT_EQ(before, File()) << failing;
        ASSERT_EQ(1u, warnings.warnings.size()) << failing;
        EXPECT_EQ("log.ini_write_failed", warnings.warnings[0]) << failing;
    }
}

TEST_F(SettingsSave, AFailedFlushCreatesNoFile) {
    // A folder in the way of the temporary file: the library cannot write it.
    std::filesystem::create_directories(dir.Path() / "settings.ini.tmp" / "inside");
    SettingsStore store(config);
    WarningCatcher warnings;
    EXPECT_FALSE(store.SaveSettings());
    // The temporary file could not be written, so no settings.ini may appear, and exactly one
    // warning is raised.
    EXPECT_FALSE(Exists("settings.ini"));
    EXPECT_EQ(1u, warnings.warnings.size());
}

TEST_F(SettingsSave, RefusedProbeValuesWriteNothing) {
    dir.Write("settings.ini", "[Probe]\nToolOffsetXmm=1\n");
    SettingsStore store(config);
    FakeSettingsView view;
    // When the view refuses the probe values, nothing is written: no new file content, no
    // temporary file and no warning from the store.
    view.probeAccepted = false;
    store.SetView(&view);
    WarningCatcher warnings;
    EXPECT_FALSE(store.SaveSettings());
    EXPECT_EQ("[Probe]\nToolOffsetXmm=1\n", File());
    EXPECT_FALSE(Exists("settings.ini.tmp"));
    EXPECT_TRUE(warnings.warnings.empty()) << "the refusal has the probe page's own message";

    view.probeAccepted = true;
    // Once accepted, the view's probe values are copied into the store before writing, so the file
    // shows the 2.5 it supplied.
    view.probeValues = [](SettingsValues& v) { v.toolOffsetXmm = 2.5; };
    EXPECT_TRUE(store.SaveSettings());
    EXPECT_TRUE(HasLine(File(), "ToolOffsetXmm=2.5"));
}

TEST_F(SettingsSave, TakesTheLatestTextOfTheImmediateControls) {
    using SC = SettingsControl;
    struct Case {
        SC control;
        const char* text;
        const char* line;  // what the file holds afterwards
    } cases[] = {
        {SC::MaxRpmEntry, "18000", "MaxRpm=18000"},
        {SC::MaxRpmEntry, "0", "MaxRpm=24000"},
        {SC::MaxRpmEntry, "fast", "MaxRpm=24000"},
        {SC::DwellEntry, "0", "DwellMs=0"},
        {SC::DwellEntry, "1.5", "DwellMs=100"},
        {SC::DwellEntry, "-1", "DwellMs=100"},
        {SC::FindCornerDiameterEntry, "0", "FindCornerDiameterMm=3.004"},
        {SC::FindCornerDiameterEntry, "3.00", "FindCornerDiameterMm=3.004"},
        {SC::FindCornerDiameterEntry, "4", "FindCornerDiameterMm=4"},
    };
    // Each row sets a single control text on a fresh store and view. A zero or unreadable MaxRpm
    // writes the default 24000. A fractional or negative dwell keeps the store's 100, while "0" is
    // accepted. A zero diameter, or text equal to the displayed value, keeps the stored 3.004 at
    // full precision.
    for (const auto& c : cases) {
        SettingsStore store(config);
        store.Values().findCornerDiameterMm = 3.004;
        store.SetSpinUpDwellMs(100);
        FakeSettingsView view;
        view.texts[c.control] = c.text;
        store.SetView(&view);
        ASSERT_TRUE(store.SaveSettings());
        EXPECT_TRUE(HasLine(File(), c.line)) << int(c.control) << " " << c.text;
    }
    SettingsStore store(config);
    FakeSettingsView view;
    // A check box is also read at save time: the store's value changes to true, and the file shows
    // it.
    view.checks[SC::SCurveCheck] = true;
    store.SetView(&view);
    ASSERT_TRUE(store.SaveSettings());
    EXPECT_TRUE(store.Values().sCurveEnabled);
    EXPECT_TRUE(HasLine(File(), "SCurveEnabled=1"));
}

TEST_F(SettingsSave, PendingUnitIsWrittenWhileTheDisplayKeepsItsUnit) {
    const struct {
        int inch;
        std::optional<bool> pending;
        const char* line;
    } cases[] = {{0, true, "Units=in"}, {1, false, "Units=mm"}, {1, std::nullopt, "Units=in"}};
    // A pending unit is what gets written, while inchMode stays as it was. With no pending unit,
    // the current mode is written.
    for (const auto& c : cases) {
        inchMode = uint8_t(c.inch);
        SettingsStore store(config);
        store.Values().pendingUnits = c.pending;
        ASSERT_TRUE(store.SaveSettings());
        EXPECT_TRUE(HasLine(File(), c.line)) << c.line;
        EXPECT_EQ(c.inch, inchMode);
    }
}

TEST_F(SettingsSave, NumbersUseAPointUnderASpanishLocale) {
    // The previous locale is restored before any ASSERT that could end the test early, so a
    // failure cannot leave later tests under the Spanish locale. The one ASSERT before the switch
    // returns only when no locale was changed.
    const std::string had = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "es_ES.UTF-8"));
    SettingsStore store(config);
    store.Values().junctionDeviationMm = 0.05;
    config.yStepsPerMm = 81.5f;
    const bool saved = store.SaveSettings();
    const std::string text = File();
    MachineConfig reread = DefaultMachineConfig();
    SettingsStore again(reread);
    again.LoadSettings();
    std::setlocale(LC_ALL, had.c_str());

    ASSERT_TRUE(saved);
    // Under a locale whose decimal separator is a comma, the file must still use a point. The
    // reload must read both values back exactly.
    EXPECT_TRUE(HasLine(text, "JunctionDeviationMm=0.05")) << text;
    EXPECT_TRUE(HasLine(text, "YStepsPerMm=81.5")) << text;
    EXPECT_DOUBLE_EQ(0.05, again.Values().junctionDeviationMm);
    EXPECT_FLOAT_EQ(81.5f, reread.yStepsPerMm);
}

// The test reads docs/settings.md under the QUILM_SOURCE_DIR directory. Every key path from
// SettingsKeyTable(), every obsolete group and every foreign key must appear there inside
// backticks. An unreadable file fails the emptiness check first.
TEST(SettingsDocs, DocumentEveryKey) {
    std::ifstream in(std::string(QUILM_SOURCE_DIR) + "/docs/settings.md");
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(doc.empty());
    for (const SettingKey& key : SettingsKeyTable()) {
        EXPECT_NE(std::string::npos, doc.find(std::string("`") + key.path + "`")) << key.path;
    }
    for (const char* path : ObsoleteSettingsGroups()) {
        EXPECT_NE(std::string::npos, doc.find(std::string("`") + path + "`")) << path;
    }
    for (const char* path : ForeignSettingsKeys()) {
        EXPECT_NE(std::string::npos, doc.find(std::string("`") + path + "`")) << path;
    }
}

}  // namespace
