/*
 * Tests how SettingsStore::LoadSettings reads settings.ini into the shared MachineConfig, the
 * store's SettingsValues, the global languageIndex and inchMode, and an optional view. Each test
 * writes or picks a file in the SettingsFolder fixture's folder, builds a store on the fixture's
 * config, and optionally attaches a FakeSettingsView before loading. The view then records texts,
 * selections, checks and calls, which the tests compare against. Table-driven tests rebuild the
 * store and reset shared state on every row, so that each row sees the same starting point.
 */
#include <gtest/gtest.h>

#include "SettingsTestFakes.h"
#include "core/SettingsStore.h"

namespace {

using SettingsLoad = SettingsFolder;

// With no file, the load must leave config at its defaults and the values empty, make no view
// call, and report SettingsWereLoaded() as false.
TEST_F(SettingsLoad, WithoutFileNothingIsReadAndNoControlTouched) {
    SettingsStore store(config);
    FakeSettingsView view = FakeSettingsView::WithAllControls();
    store.SetView(&view);
    store.LoadSettings();
    EXPECT_EQ(DefaultMachineConfig(), config);
    EXPECT_EQ(SettingsValues{}, store.Values());
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(store.SettingsWereLoaded());
}

// A first start without settings.ini used to keep the A axis at 0, and the next connect pushed
// those zeros to the board: the start values must already be the load's corrected values.
TEST_F(SettingsLoad, FirstStartHasUsableAAxisValues) {
    // The file holds zeros for all three A-axis keys. The load corrects them, and the comparison
    // is against the config the store was built on.
    dir.Write("settings.ini", "[Motion]\nAStepsPerDeg=0\nAMaxSpeedDegMin=0\nAMaxAccelDegS2=0\n");
    MachineConfig corrected = DefaultMachineConfig();
    SettingsStore store(corrected);
    store.LoadSettings();
    EXPECT_EQ(corrected.aStepsPerDeg, config.aStepsPerDeg);
    EXPECT_EQ(corrected.aMaxSpeedDegMin, config.aMaxSpeedDegMin);
    EXPECT_EQ(corrected.aMaxAccelDegS2, config.aMaxAccelDegS2);
    EXPECT_TRUE(store.SettingsWereLoaded());
}

// Everything a single key can do on load. Before each row the machine and the values hold the
// start values, except the values below that show whether a key keeps or resets.
struct Loaded {
    // References to the three objects a row can inspect, so that one function-pointer type can
    // reach machine, values and store getters alike.
    const MachineConfig& c;
    const SettingsValues& v;
    const SettingsStore& s;
};

// The value a row checks, as a double.
#define FIELD(expr) [](const Loaded& l) -> double { return double(expr); }

// A row's expected value is compared as a double. Float fields such as 17.778f are therefore
// compared after widening, and flags and counts after conversion.
TEST_F(SettingsLoad, CorrectionsAndCoercions) {
    struct Case {
        const char* ini;
        double (*get)(const Loaded&);
        double expected;
    } cases[] = {
        // Connectivity: out-of-range or unreadable values keep the old value.
        {"[Connectivity]\nPort=8080\n", FIELD(l.c.boardPort), 8080},
        {"[Connectivity]\nPort=0\n", FIELD(l.c.boardPort), 2055},
        {"[Connectivity]\nPort=70000\n", FIELD(l.c.boardPort), 2055},
        {"[Connectivity]\nPort=20x\n", FIELD(l.c.boardPort), 2055},
        {"[Connectivity]\nIP=300.1.2.3\n", FIELD(l.c.boardAddress),
         (44u << 24) | (1u << 16) | (2u << 8) | 3u},
        {"[Connectivity]\nIP=10.0.0\n", FIELD(l.c.boardAddress), kDefaultBoardAddress},
        // Axes: no correction, but what does not parse or fit a float is refused.
        {"[Motion]\nXStepsPerMm=400.5\n", FIELD(l.c.xStepsPerMm), 400.5},
        {"[Motion]\nXStepsPerMm=nan\n", FIELD(l.c.xStepsPerMm), 272},
        {"[Motion]\nYStepsPerMm=inf\n", FIELD(l.c.yStepsPerMm), 353},
        {"[Motion]\nZStepsPerMm=1e39\n", FIELD(l.c.zStepsPerMm), 1600},
        {"[Motion]\nXMaxSpeedMmMin=9000,5\n", FIELD(l.c.xMaxSpeedMmMin), 12000},
        {"[Motion]\nXDirInverted=257\n", FIELD(l.c.xDirInverted), 1},
        // The A axis.
        {"[Motion]\nASlaveOf=5\n", FIELD(l.c.aSlave), 0},
        {"[Motion]\nASlaveOf=-1\n", FIELD(l.c.aSlave), 0},
        {"[Motion]\nASlaveOf=3\n", FIELD(l.c.aSlave), 3},
        {"[Motion]\nASlaveDirInverted=7\n", FIELD(l.c.aSlaveInverted), 1},
        {"[Motion]\nAStepsPerDeg=0\n", FIELD(l.c.aStepsPerDeg), 17.778f},
        {"[Motion]\nAStepsPerDeg=20\n", FIELD(l.c.aStepsPerDeg), 20},
        {"[Motion]\nAMaxSpeedDegMin=-5\n", FIELD(l.c.aMaxSpeedDegMin), 3600},
        {"[Motion]\nAMaxAccelDegS2=0\n", FIELD(l.c.aMaxAccelDegS2), 2000},
        // Planner values.
        {"[Motion]\nJunctionDeviationMm=0\n", FIELD(l.v.junctionDeviationMm), 0.08},
        {"[Motion]\nJunctionDeviationMm=0.02\n", FIELD(l.v.junctionDeviationMm), 0.02},
        {"[Motion]\nJerkMaxMmS3=-1\n", FIELD(l.v.jerkMaxMmS3), 15000},
        {"[Motion]\nSafeZMm=0\n", FIELD(l.v.safeZMm), 40},
        {"[Motion]\nSafeZMm=abc\n", FIELD(l.v.safeZMm), 55},
        {"[Motion]\nSCurveEnabled=1\n", FIELD(l.v.sCurveEnabled), 1},
        // Probe: the diameter is corrected; offsets and find-corner heights reset when missing.
        {"[Probe]\nFindCornerDiameterMm=-2\n", FIELD(l.v.findCornerDiameterMm), 3},
        {"[Probe]\nFindCornerDiameterMm=nan\n", FIELD(l.v.findCornerDiameterMm), 5},
        {"[Probe]\nToolOffsetYmm=1\n", FIELD(l.v.toolOffsetXmm), 0},
        {"[Probe]\nToolOffsetXmm=abc\n", FIELD(l.v.toolOffsetXmm), 0},
        {"[Probe]\nToolOffsetXmm=1.25\n", FIELD(l.v.toolOffsetXmm), 1.25},
        // A negative offset lies outside the offsets' range (the probe page and the probing
        // macros refuse it): refused like an unreadable one.
        {"[Probe]\nToolOffsetXmm=-1.25\n", FIELD(l.v.toolOffsetXmm), 0},
        {"[Probe]\nToolOffsetXmm=1\n", FIELD(l.v.findCornerProbeZmm), -5},
        {"[Probe]\nToolOffsetXmm=1\n", FIELD(l.v.findCornerSafeZmm), 10},
        // Spindle.
        {"[Spindle]\nMaxRpm=0.5\n", FIELD(l.v.maxRpm), 24000},
        {"[Spindle]\nMaxRpm=1\n", FIELD(l.v.maxRpm), 1},
        {"[Spindle]\nDwellMs=-3\n", FIELD(l.s.SpinUpDwellMs()), 0},
        {"[Spindle]\nDwellMs=250\n", FIELD(l.s.SpinUpDwellMs()), 250},
        {"[Spindle]\nDwellMs=1.5\n", FIELD(l.s.SpinUpDwellMs()), 100},
        // Safety: low bits; the old X limit keys migrate into all three limit inputs.
        {"[Safety]\nEStopEnabled=256\n", FIELD(l.c.estopEnabled), 0},
        {"[Safety]\nLimitDebounceMs=65537\n", FIELD(l.c.limitDebounceMs), 1},
        {"[Safety]\nXLimitEnabled=0\n", FIELD(l.c.zLimitEnabled), 0},
        {"[Safety]\nXLimitInverted=0\n", FIELD(l.c.yLimitInverted), 0},
        {"[Safety]\nXLimitEnabled=0\nLimitsEnabled=1\n", FIELD(l.c.yLimitEnabled), 1},
        {"[Safety]\nLimitsEnabled=0\n", FIELD(l.c.xLimitEnabled), 0},
        {"[Safety]\nZLimitEnabled=0\n", FIELD(l.c.zLimitEnabled), 1},
        // Jogging: each key fills the slot of its name; the remote device resets when missing.
        {"[Jogging]\nKeyFeedUp=65\n", FIELD(l.v.keyCodes[16]), 65},
        {"[Jogging]\nKeyZeroX=340\n", FIELD(l.v.keyCodes[18]), 340},
        {"[Jogging]\nKeyXPlus=abc\n", FIELD(l.v.keyCodes[0]), 316},
        {"[Jogging]\nRemoteType=3\n", FIELD(l.v.remoteType), 0},
        {"[Jogging]\nRemoteType=2\n", FIELD(l.v.remoteType), 2},
        {"[Jogging]\nRemoteType=1\n", FIELD(l.v.remoteDevice.empty()), 1},
    };
    // Every row rewrites the file and rebuilds config and store from scratch. Safe Z, diameter,
    // offsets, find-corner heights, remote device and dwell are then set to values no load would
    // produce. A row expecting 55, 5 or 100 therefore proves the key kept its old value, while 0,
    // -5, 10 or an empty device proves it was reset.
    for (const auto& c : cases) {
        dir.Write("settings.ini", c.ini);
        config = DefaultMachineConfig();
        SettingsStore store(config);
        store.Values().safeZMm = 55;
        store.Values().findCornerDiameterMm = 5;
        store.Values().toolOffsetXmm = 7;
        store.Values().findCornerProbeZmm = -9;
        store.Values().findCornerSafeZmm = 20;
        store.Values().remoteDevice = "keyboard-1";
        store.SetSpinUpDwellMs(100);
        store.LoadSettings();
        EXPECT_DOUBLE_EQ(c.expected, c.get(Loaded{config, store.Values(), store})) << c.ini;
    }
}
#undef FIELD

// The language was read with exact case at start and in any case by the settings load, so a
// hand-edited "ES" showed English texts while the rest of the program took Spanish.
TEST_F(SettingsLoad, LanguageIsReadTheSameWayAsAtStart) {
    // Each row is checked against ReadLanguageSetting() on the same file, so start-up and load can
    // never disagree. Only rows with an index also pin the value; " es" pins just the agreement.
    struct Case {
        const char* text;
        int index;  // -1: whatever the start-up reading gives
    } cases[] = {{"es", 1}, {"fr", 2},  {"en", 0},  {"de", 0},
                 {"", 0},   {"ES", 1}, {"Fr", 2}, {" es", -1}};
    for (const auto& c : cases) {
        dir.Write("settings.ini", std::string("[General]\nLanguage=") + c.text + "\n");
        const int atStart = ReadLanguageSetting();
        // Set to 2 before every load, so a load that does not write the index would show 2. That
        // is why "fr" alone cannot tell writing from keeping.
        languageIndex = 2;
        SettingsStore store(config);
        store.LoadSettings();
        EXPECT_EQ(atStart, languageIndex) << c.text;
        if (c.index >= 0) {
            EXPECT_EQ(c.index, languageIndex) << c.text;
        }
    }
    // The file has no Language key at all, so the index set just before must survive the load.
    dir.Write("settings.ini", "[General]\nUnits=in\n");
    languageIndex = 2;
    SettingsStore(config).LoadSettings();
    EXPECT_EQ(2, languageIndex) << "a missing language keeps the index";
}

TEST_F(SettingsLoad, UnitsInAnyCase) {
    struct Case {
        const char* ini;
        int before;
        int after;
    } cases[] = {
        {"[General]\nUnits=in\n", 0, 1},    {"[General]\nUnits=IN\n", 0, 1},
        {"[General]\nUnits=mm\n", 1, 0},    {"[General]\nUnits=cm\n", 1, 0},
        {"[General]\nLanguage=en\n", 1, 1},
    };
    // Units is matched without regard to case, and any text other than "in" (here "mm" and "cm")
    // selects millimetres. A file without Units keeps the previous mode, as the last row shows.
    for (const auto& c : cases) {
        dir.Write("settings.ini", c.ini);
        inchMode = uint8_t(c.before);
        SettingsStore(config).LoadSettings();
        EXPECT_EQ(c.after, inchMode) << c.ini;
    }
}

// full.ini sets every key. want starts from the defaults and overrides only the fields the fixture
// changes, so any stray field read wrongly breaks the whole-struct comparison.
TEST_F(SettingsLoad, CompleteFileFillsMachineAndValues) {
    UseFixture("full.ini");
    SettingsStore store(config);
    store.LoadSettings();
    MachineConfig want = DefaultMachineConfig();
    want.boardAddress = (10u << 24) | (20u << 16) | (30u << 8) | 40u;
    want.boardPort = 3055;
    want.xStepsPerMm = 80, want.yStepsPerMm = 81.5f, want.zStepsPerMm = 400;
    want.xMaxSpeedMmMin = 9000, want.yMaxSpeedMmMin = 8000, want.zMaxSpeedMmMin = 3000;
    want.xMaxAccelMmS2 = 50, want.yMaxAccelMmS2 = 45, want.zMaxAccelMmS2 = 30;
    want.xDirInverted = 1, want.yDirInverted = 0, want.zDirInverted = 1;
    want.aSlave = 1, want.aSlaveInverted = 1;
    want.aStepsPerDeg = 12.5f, want.aMaxSpeedDegMin = 1800, want.aMaxAccelDegS2 = 900;
    want.estopEnabled = 1, want.estopInverted = 0;
    want.xLimitEnabled = want.yLimitEnabled = want.zLimitEnabled = 1;
    want.xLimitInverted = want.yLimitInverted = want.zLimitInverted = 0;
    want.probeEnabled = 0, want.probeInverted = 1;
    want.limitDebounceMs = 35;
    EXPECT_EQ(want, config);

    const SettingsValues& v = store.Values();
    EXPECT_EQ(2, languageIndex);
    EXPECT_DOUBLE_EQ(0.05, v.junctionDeviationMm);
    EXPECT_TRUE(v.sCurveEnabled);
    EXPECT_DOUBLE_EQ(6.35, v.findCornerDiameterMm);
    EXPECT_DOUBLE_EQ(2.25, v.toolOffsetYmm);
    EXPECT_DOUBLE_EQ(-4, v.findCornerProbeZmm);
    EXPECT_EQ(1500, store.SpinUpDwellMs());
    EXPECT_EQ(57601, v.keyCodes[16]);
    EXPECT_EQ(343, v.keyCodes[20]);
    EXPECT_EQ(1, v.remoteType);
    // The device text contains #, $, % and & and must come through byte for byte, with no variable
    // expansion or escaping.
    EXPECT_EQ("HID#VID_1234&PID_5678#$HOME%PATH%", v.remoteDevice) << "text is taken as it is";
    // The store's axis limits must be refreshed from the loaded config, not left from
    // construction.
    EXPECT_EQ(AxisLimitsFromConfig(config), store.AxisLimits());
}

TEST_F(SettingsLoad, ControlsShowTheLoadedValues) {
    UseFixture("full.ini");
    SettingsStore store(config);
    FakeSettingsView view = FakeSettingsView::WithAllControls();
    store.SetView(&view);
    AxisLimitsSnapshot seenByAxisChoice;
    // The hook captures the store's axis limits at the moment the view selects the first axis. The
    // later check thus proves the limits were updated before the axis choice was refreshed, not
    // merely by the end of the load.
    view.onSelectFirstAxis = [&] { seenByAxisChoice = store.AxisLimits(); };
    store.LoadSettings();

    using SC = SettingsControl;
    const struct {
        SC control;
        const char* text;
    } texts[] = {
        {SC::IpEntry, "10.20.30.40"},
        {SC::PortEntry, "3055"},
        {SC::JunctionDeviationEntry, "0.050"},
        {SC::JerkEntry, "9000"},
        {SC::SafeZEntry, "25.0"},
        {SC::FindCornerDiameterEntry, "6.35"},
        {SC::ToolOffsetXEntry, "1.50"},
        {SC::ToolOffsetYEntry, "2.25"},
        {SC::FindCornerProbeZEntry, "-4.00"},
        {SC::MaxRpmEntry, "18000"},
        {SC::DwellEntry, "1500"},
        {SC::AStepsEntry, "12.500"},
        {SC::ASpeedEntry, "1800.0"},
        {SC::AAccelEntry, "900.0"},
    };
    // The expected texts pin each entry's format: IP dotted, junction deviation with three
    // decimals, diameter and offsets with two, A steps with three, A speed and acceleration with
    // one.
    for (const auto& t : texts) {
        EXPECT_EQ(t.text, view.texts[t.control]) << int(t.control);
    }
    EXPECT_EQ(2, view.selections[SC::LanguageChoice]);
    EXPECT_EQ(0, view.selections[SC::UnitsChoice]);
    EXPECT_EQ(0, view.selections[SC::InputChoice]);
    EXPECT_EQ(1, view.selections[SC::RemoteTypeChoice]);
    EXPECT_TRUE(view.checks[SC::SCurveCheck]);
    EXPECT_TRUE(view.checks[SC::ASlaveCheck]);
    EXPECT_TRUE(view.checks[SC::InputEnabledCheck]);
    EXPECT_FALSE(view.checks[SC::InputInvertedCheck]);
    // The fixture slaves the A axis (ASlaveOf=1), so the load must disable the A-axis entries.
    EXPECT_EQ(0, view.axisAEnabled) << "a slaved A axis greys its entries out";
    EXPECT_EQ(AxisLimitsFromConfig(config), seenByAxisChoice)
        << "the axis entries must show the values just loaded";
    // The load must also ask the view for these four refreshes; only their presence is checked,
    // not their order.
    for (const char* op : {"RefreshCaptureButtons", "UpdateRemoteDeviceLabel", "BuildRemoteKeypad",
                           "RefreshUnitLabels"}) {
        EXPECT_NE(view.calls.end(), std::find(view.calls.begin(), view.calls.end(), op)) << op;
    }
}

TEST_F(SettingsLoad, LengthsAreShownInInchesAndMissingControlsAreSkipped) {
    // With inches selected, the stored 25.4 mm shows as "1.000". The view holds only the safe Z
    // entry, so the other controls must be skipped, not created; the size check of 1 proves this.
    dir.Write("settings.ini", "[General]\nUnits=in\n[Motion]\nSafeZMm=25.4\nASlaveOf=0\n");
    SettingsStore store(config);
    FakeSettingsView view;  // only the safe Z entry
    view.texts[SettingsControl::SafeZEntry] = "";
    store.SetView(&view);
    store.LoadSettings();
    EXPECT_EQ("1.000", view.texts[SettingsControl::SafeZEntry]);
    EXPECT_EQ(1u, view.texts.size());
    // ASlaveOf=0 leaves A unslaved, and with no slave check box present the entries are left
    // enabled.
    EXPECT_EQ(1, view.axisAEnabled) << "without the slave box the A entries stay enabled";
}

TEST_F(SettingsLoad, DiameterEntryKeepsTheStoredPrecision) {
    SettingsStore store(config);
    store.Values().findCornerDiameterMm = 3.004;
    FakeSettingsView view;
    store.SetView(&view);
    double mm = -1;
    // The view has no diameter entry yet, so the read fails and must not touch mm.
    EXPECT_FALSE(store.ReadLengthEntry(mm)) << "no entry";

    struct Case {
        int inch;
        const char* text;
        bool ok;
        double mm;
    } cases[] = {
        {0, "3.00", true, 3.004},   {0, " 3.00 ", true, 3.004}, {0, "3.0", true, 3.0},
        {0, "4.5", true, 4.5},      {0, "abc", false, -1},      {0, "", false, -1},
        {1, "0.1183", true, 3.004}, {1, "0.2", true, 5.08},
    };
    // Text that matches the stored value as displayed ("3.00", even with blanks, or "0.1183" in
    // inches, since 3.004 / 25.4 ≈ 0.11827) returns the stored 3.004 unrounded. Any other readable
    // text is converted: 0.2 in gives 5.08 mm. Unreadable or empty text returns false and leaves
    // mm at -1.
    for (const auto& c : cases) {
        inchMode = uint8_t(c.inch);
        view.texts[SettingsControl::FindCornerDiameterEntry] = c.text;
        mm = -1;
        EXPECT_EQ(c.ok, store.ReadLengthEntry(mm)) << c.text;
        EXPECT_DOUBLE_EQ(c.mm, mm) << c.text;
    }
}

}  // namespace
