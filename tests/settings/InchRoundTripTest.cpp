// Inch mode against settings.ini: the close of an untouched session (load, show, the quiet apply
// of the board boxes, save) writes back every value it read, byte for byte; a value typed in
// inches is stored as its exact millimetre value. Regression: an untouched inch session turned
// X acceleration 60 into 59.9948 and the probe's safe Z 10 into 9.99998, and 12000 typed under
// a header that said mm/min stored 304800.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <map>
#include <sstream>

#include "core/SettingsStore.h"
#include "SettingsWindowFake.h"
#include "core/SettingsTestFakes.h"
#include "settings/BoardSettings.h"
#include "settings/SettingsEntries.h"

namespace {

using SC = SettingsControl;

// "key=value" lines of an ini text, by "Group/key".
std::map<std::string, std::string> Values(const std::string& ini) {
    std::map<std::string, std::string> values;
    std::istringstream in(ini);
    std::string line, group;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            group = line.substr(1, line.find(']') - 1);
        else if (const auto eq = line.find('='); eq != std::string::npos)
            values[group + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Values chosen so that their inch texts are rounded: each comes back wrong through inches.
const char* const kFile =
    "[General]\nLanguage=en\nUnits=in\n"
    "[Connectivity]\nIP=127.0.0.1\nPort=2055\n"
    "[Motion]\nXStepsPerMm=80.123\nYStepsPerMm=53.3333\nZStepsPerMm=400\n"
    "XMaxSpeedMmMin=12345.6\nYMaxSpeedMmMin=9000\nZMaxSpeedMmMin=1500\n"
    "XMaxAccelMmS2=60\nYMaxAccelMmS2=333.3\nZMaxAccelMmS2=25\n"
    "AStepsPerDeg=17.778\nAMaxSpeedDegMin=3600.25\nAMaxAccelDegS2=2000\n"
    "JunctionDeviationMm=0.013\nJerkMaxMmS3=15000\nSafeZMm=40.3\n"
    "[Probe]\nFindCornerDiameterMm=3.004\nToolOffsetXmm=1.234\nToolOffsetYmm=0.77\n"
    "ToolOffsetZmm=0\nFindCornerSafeZmm=10\nFindCornerProbeZmm=-5\n"
    "[Spindle]\nMaxRpm=24000\nDwellMs=1500\n";

class InchRoundTrip : public SettingsFolder {
  protected:
    // The start: settings.ini read into the window, the X axis shown.
    void Start() {
        dir.Write("settings.ini", kFile);
        store.SetView(&window);
        window.onSelectFirstAxis = [this] { apply.ShowAxis("X"); };
        store.LoadSettings();
        ASSERT_EQ(inchMode, 1);
    }
    // The close: the four board boxes applied quietly, then the save.
    void Close() {
        for (int group : {kGroupConnectivity, kGroupAxis, kGroupInputs, kGroupAAxis})
            ASSERT_TRUE(apply.Apply(group, false, true)) << group;
        ASSERT_TRUE(store.SaveSettings());
    }

    SettingsWindowFake window;
    NoBoard board;
    SettingsStore store{config};
    BoardSettingsApply apply{config, window, board};
};

TEST_F(InchRoundTrip, AnUntouchedSessionWritesBackEveryValueUnchanged) {
    Start();
    EXPECT_EQ(window.texts[SC::AxisAccelEntry], "2.362") << "60 mm/s² shown in in/s²";
    EXPECT_EQ(window.texts[SC::FindCornerSafeZEntry], "0.3937");
    const MachineConfig loaded = config;
    Close();
    EXPECT_EQ(config, loaded) << "nothing changed: the close has nothing to push to the board";
    const auto before = Values(kFile);
    const auto after = Values(File());
    for (const auto& [key, value] : before) {
        const auto it = after.find(key);
        ASSERT_NE(it, after.end()) << key;
        EXPECT_EQ(it->second, value) << key;
    }
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(InchRoundTrip, AValueTypedInInchesIsStoredAsItsMillimetres) {
    struct Case {
        SettingsControl control;
        const char* typed;  // in the display unit: inches
        const char* key;
        const char* stored;  // millimetres, as settings.ini writes them
    };
    const Case cases[] = {
        // The axis box: steps per inch, inches per minute, inches per s².
        {SC::AxisStepsEntry, "2540", "Motion/XStepsPerMm", "100"},
        {SC::AxisSpeedEntry, "100", "Motion/XMaxSpeedMmMin", "2540"},
        {SC::AxisSpeedEntry, "12000", "Motion/XMaxSpeedMmMin", "304800"},
        {SC::AxisAccelEntry, "2", "Motion/XMaxAccelMmS2", "50.8"},
        // The probe page and the jog panel's diameter.
        {SC::FindCornerSafeZEntry, "0.5", "Probe/FindCornerSafeZmm", "12.7"},
        {SC::FindCornerProbeZEntry, "-0.25", "Probe/FindCornerProbeZmm", "-6.35"},
        {SC::ToolOffsetXEntry, "0.1", "Probe/ToolOffsetXmm", "2.54"},
        {SC::ToolOffsetYEntry, "", "Probe/ToolOffsetYmm", "0"},
        {SC::FindCornerDiameterEntry, "0.125", "Probe/FindCornerDiameterMm", "3.175"},
    };
    for (const Case& c : cases) {
        SetUp();
        Start();
        window.texts[c.control] = c.typed;
        Close();
        const auto after = Values(File());
        const auto before = Values(kFile);
        for (const auto& [key, value] : before) {
            const std::string want = key == c.key ? c.stored : value;
            EXPECT_EQ(after.at(key), want) << c.typed << " typed: " << key;
        }
        TearDown();
    }
}

// After an import no save writes settings.ini, and the operator is told so and how to go on.
TEST_F(InchRoundTrip, ASaveRefusedAfterAnImportSaysSo) {
    Start();
    WarningCatcher caught;
    store.MarkConfigImported();
    EXPECT_FALSE(store.SaveSettings());
    ASSERT_EQ(caught.warnings.size(), 1u);
    EXPECT_EQ(caught.warnings[0], "message.settings_not_saved_imported");
    EXPECT_EQ(File(), kFile);
}

}  // namespace
