// The Apply of the four board-configuration boxes against a fake window and machine.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <map>

#include "core/MachineConfig.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "settings/BoardSettings.h"
#include "BoardSettingsFakes.h"

namespace {

using SC = SettingsControl;
using FakeView = FakeBoardSettingsView;
using FakeHost = FakeBoardSettingsHost;

// Every test here builds a fresh fixture, but the table-driven tests call SetUp again at the top
// of each loop pass. SetUp assigns new values to config, view and host rather than replacing them,
// and apply was built from those three. The tests change them after apply is built and expect
// Apply to see the changes, so SetUp must keep resetting by assignment.
class BoardSettingsTest : public ::testing::Test {
  protected:
    // The English translation table is loaded once for the suite. Box and mark texts then read as
    // real sentences, and Tr and TrFormat in the tests give the same text the code under test
    // shows. ShowMessageBox is handed a key, which the fake records as it is, so view.messages
    // holds keys while view.direct holds finished texts.
    static void SetUpTestSuite() {
        LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    }
    static void TearDownTestSuite() { TranslationTable.clear(); }
    // Runs once per TEST_F by gtest and again by hand for each case, so no case sees the entries,
    // marks, counters or record left by the previous one.
    void SetUp() override {
        view = FakeView();
        host = FakeHost();
        // inchMode is not a fixture member. It is reset here and in TearDown so an inch case
        // cannot leak into the next case or the next test.
        inchMode = 0;
        config = DefaultMachineConfig();
        // The default address and port are stored, and all three limits and the E-stop are enabled
        // and not inverted. The safety-input cases measure "weakening" against exactly this state.
        config.boardAddress = kDefaultBoardAddress;
        config.boardPort = kDefaultBoardPort;
        config.estopEnabled = 1;
        config.xLimitEnabled = config.yLimitEnabled = config.zLimitEnabled = 1;
        config.estopInverted = 0;
        config.xLimitInverted = config.yLimitInverted = config.zLimitInverted = 0;
        // In the fake window only controls in these maps exist. The three A-axis entries exist but
        // are empty, which the A-axis test relies on to keep stored values.
        view.texts = {{SC::IpEntry, "192.168.1.50"},   {SC::PortEntry, "2055"},
                      {SC::AxisStepsEntry, "100"},     {SC::AxisSpeedEntry, "3000"},
                      {SC::AxisAccelEntry, "500"},     {SC::AStepsEntry, ""},
                      {SC::ASpeedEntry, ""},           {SC::AAccelEntry, ""}};
        view.checks = {{SC::AxisInvertedCheck, false}, {SC::InputEnabledCheck, true},
                       {SC::InputInvertedCheck, false}, {SC::ASlaveCheck, false},
                       {SC::ADirInvertedCheck, false}};
        // Axis index 0 is X and input index 0 is the limits, by the way the tests below read these
        // selections.
        view.selections = {{SC::AxisChoice, 0}, {SC::InputChoice, 0}};
        // SaveSettings copies *savedFrom at the moment it is called, so savedConfigs shows what
        // the record held when it was saved, not afterwards.
        host.savedFrom = &config;
    }
    void TearDown() override { inchMode = 0; }

    MachineConfig config;
    FakeView view;
    FakeHost host;
    // Declared after config, view and host so those members are constructed before apply is built
    // from them.
    BoardSettingsApply apply{config, view, host};
};

TEST(Ipv4Pattern, AcceptsFourFieldsOfOneToThreeDigitsOnly) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case c : {Case{"10.0.0.010", true}, {"192.168.1.50", true}, {"0.0.0.0", true},
                         {"255.255.255.255", true}, {"10.0.0.256", false}, {"10.0.0.1 ", false},
                         {" 10.0.0.1", false}, {"10.0.0", false}, {"10.0.0.0001", false},
                         {"10..0.1", false}, {"a.b.c.d", false}, {"", false}})
        EXPECT_EQ(MatchIpv4Pattern(c.text), c.ok) << c.text;
}

// Returns nothing, tested as false, when no number starts the text. Leading blanks are skipped and
// reading stops at the first character that cannot continue the number, so "  2.5 mm" gives 2.5.
TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    EXPECT_EQ(LeadingNumber("12abc"), 12.0);
    EXPECT_EQ(LeadingNumber("  2.5 mm"), 2.5);
    EXPECT_EQ(LeadingNumber("-3"), -3.0);
    EXPECT_FALSE(LeadingNumber("abc"));
    EXPECT_FALSE(LeadingNumber(""));
}

// The connectivity box: the address and port as typed, refused texts and their messages.
TEST_F(BoardSettingsTest, ConnectivityStoresOrRefusesTheAddressAndPort) {
    // One row per typed address and port. The row gives the Apply result, the address and port
    // expected in the record afterwards, and the message key expected, if any.
    struct Case {
        const char* name;
        const char* address;
        const char* port;
        bool quiet;
        bool result;
        uint32_t storedAddress;
        uint16_t storedPort;
        const char* message;  // "" = none
    };
    // The fixture stores the default address, so a refused address is expected to leave this value
    // in the record.
    const uint32_t def = kDefaultBoardAddress;
    const Case cases[] = {
        {"leading zeros", "192.168.1.010", "2056", false, true, 0xC0A8010A, 2056, ""},
        {"field above 255", "192.168.1.256", "2055", false, false, def, 2055,
         "message.invalid_ip_address"},
        {"trailing blank", "192.168.1.7 ", "2055", false, false, def, 2055,
         "message.invalid_ip_address"},
        {"all zeros", "0.0.0.0", "2055", false, false, def, 2055, "message.invalid_ip_address"},
        {"broadcast", "255.255.255.255", "2055", false, false, def, 2055,
         "message.invalid_ip_address"},
        {"multicast", "224.0.0.1", "2055", false, false, def, 2055,
         "message.invalid_ip_address"},
        {"local broadcast", "192.168.1.255", "2055", false, false, def, 2055,
         "message.invalid_ip_address"},
        {"port with a letter keeps the address", "192.168.1.9", "2055x", false, false,
         0xC0A80109, 2055, "message.invalid_port"},
        {"port 0", "192.168.1.50", "0", false, false, def, 2055, "message.invalid_port"},
        {"port above 65535", "192.168.1.50", "65536", false, false, def, 2055,
         "message.invalid_port"},
        {"quiet refused address keeps it and takes the port", "10.0.0", "3000", true, true, def,
         3000, ""},
        {"quiet refused port", "192.168.1.51", "x", true, true, 0xC0A80133, 2055, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        view.texts[SC::IpEntry] = c.address;
        view.texts[SC::PortEntry] = c.port;
        // The second argument asks for a send to the board and the third is quiet. Here nothing is
        // connected, so no send happens.
        EXPECT_EQ(apply.Apply(kGroupConnectivity, true, c.quiet), c.result) << c.name;
        EXPECT_EQ(config.boardAddress, c.storedAddress) << c.name;
        EXPECT_EQ(config.boardPort, c.storedPort) << c.name;
        // At most one message key is expected per row, even when the address is refused.
        if (*c.message == 0) {
            EXPECT_TRUE(view.messages.empty()) << c.name;
        } else {
            ASSERT_EQ(view.messages.size(), 1u) << c.name;
            EXPECT_EQ(view.messages[0], c.message) << c.name;
        }
        view.messages.clear();
    }
}

// A refused text without quiet is replaced in its entry by the stored value. After the first Apply
// the address entry holds valid text again, so the second Apply is refused only for the port.
TEST_F(BoardSettingsTest, RefusedAddressOrPortPutsTheStoredValueBack) {
    view.texts[SC::IpEntry] = "300.1.1.1";
    EXPECT_FALSE(apply.Apply(kGroupConnectivity, false, false));
    EXPECT_EQ(view.texts[SC::IpEntry], "192.168.1.50");
    view.texts[SC::PortEntry] = "-5";
    EXPECT_FALSE(apply.Apply(kGroupConnectivity, false, false));
    EXPECT_EQ(view.texts[SC::PortEntry], "2055");
}

TEST_F(BoardSettingsTest, SubnetWarningOnlyOutsideEveryAdapterAndNeverQuiet) {
    view.texts[SC::IpEntry] = "10.0.0.7";
    EXPECT_TRUE(apply.Apply(kGroupConnectivity, false, false));
    ASSERT_EQ(view.direct.size(), 1u);
    EXPECT_NE(view.direct[0].Find("eth0"), wxNOT_FOUND);
    EXPECT_EQ(config.boardAddress, 0x0A000007u) << "a warning only: the address is stored";

    view.direct.clear();
    // With quiet set, the same outside address gives no box.
    EXPECT_TRUE(apply.Apply(kGroupConnectivity, false, true));
    EXPECT_TRUE(view.direct.empty());
    // With no adapters at all there is nothing to compare against, so no warning is given.
    host.interfaces.clear();
    EXPECT_TRUE(apply.Apply(kGroupConnectivity, false, false));
    EXPECT_TRUE(view.direct.empty()) << "no adapter, no warning";
}

// Connected and given a changed address, Apply stores it and tells the operator with the
// next-connect key. The second Apply stores the same address again, and because it matches the
// record nothing is said.
TEST_F(BoardSettingsTest, NewAddressWhileConnectedTakesEffectAtTheNextConnect) {
    host.connected = true;
    view.texts[SC::IpEntry] = "192.168.1.60";
    EXPECT_TRUE(apply.Apply(kGroupConnectivity, true, false));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "message.address_next_connect");
    view.messages.clear();
    EXPECT_TRUE(apply.Apply(kGroupConnectivity, true, false));
    EXPECT_TRUE(view.messages.empty()) << "the same address again: nothing to tell";
}

// The axis box in both units, with refused, non-finite and out-of-range values. A refusal
// names the field and its range in the display unit, in the box and on the entry, which keeps
// the typed text.
TEST_F(BoardSettingsTest, AxisValuesAreConvertedValidatedAndStored) {
    // The Steps, Speed and Accel rows give the display-unit texts. The want fields are in
    // millimetres for the chosen axis.
    struct Case {
        const char* name;
        bool inches;
        int axis;
        const char* steps;
        const char* speed;
        const char* accel;
        bool result;
        float wantSteps, wantSpeed, wantAccel;  // of the chosen axis
        SC refused;        // the entry refused (when result is false)
        const char* says;  // a part of the reason
    };
    // Every refused row uses axis 0, so its X values are expected to stay at the defaults.
    const MachineConfig start = DefaultMachineConfig();
    const float s0 = start.xStepsPerMm, v0 = start.xMaxSpeedMmMin, a0 = start.xMaxAccelMmS2;
    const SC steps = SC::AxisStepsEntry, speed = SC::AxisSpeedEntry, accel = SC::AxisAccelEntry;
    // Inch row worked: 2540 steps/in / 25.4 = 100 steps/mm, 100 in/min * 25.4 = 2540 mm/min, 2
    // in/s2 * 25.4 = 50.8 mm/s2. "abc" has no number, reads as 0 and falls below 0.001. 1e39 is
    // beyond a float. The inch range is the millimetre range times 25.4: 0.001 becomes 0.0254 and
    // 1000000 becomes 25400000 steps/in.
    const Case cases[] = {
        {"millimetres, Y", false, 1, "200", "4000", "600", true, 200, 4000, 600, steps, ""},
        {"inches", true, 0, "2540", "100", "2", true, 100, 2540, 50.8f, steps, ""},
        {"trailing letters read as the number", false, 2, "12abc", "1000", "100", true, 12,
         1000, 100, steps, ""},
        {"the top of the steps range", false, 0, "1000000", "1000", "100", true, 1e6f, 1000, 100,
         steps, ""},
        {"the bottom of the steps range", false, 0, "0.001", "0.01", "0.01", true, 0.001f, 0.01f,
         0.01f, steps, ""},
        {"no number reads as 0", false, 0, "abc", "1000", "100", false, s0, v0, a0, steps,
         "X Steps/mm: \u201cabc\u201d is not accepted (allowed: 0.001 to 1000000 steps/mm)."},
        {"zero", false, 0, "100", "0", "100", false, s0, v0, a0, speed,
         "0.01 to 10000000 mm/min"},
        {"negative", false, 0, "100", "1000", "-5", false, s0, v0, a0, accel, "\u201c-5\u201d"},
        {"nan", false, 0, "nan", "1000", "100", false, s0, v0, a0, steps, "nan"},
        {"inf", false, 0, "100", "inf", "100", false, s0, v0, a0, speed, "inf"},
        {"beyond a float", false, 0, "100", "1000", "1e39", false, s0, v0, a0, accel, "1e39"},
        {"above the file's range", false, 0, "5e6", "1000", "100", false, s0, v0, a0, steps,
         "1000000 steps/mm"},
        {"below the file's range", false, 0, "0.0005", "1000", "100", false, s0, v0, a0, steps,
         "0.001 to"},
        {"the range in inches", true, 0, "26000000", "100", "2", false, s0, v0, a0, steps,
         "0.0254 to 25400000 steps/in"},
    };
    for (const Case& c : cases) {
        SetUp();
        inchMode = c.inches ? 1 : 0;
        view.selections[SC::AxisChoice] = c.axis;
        view.texts[SC::AxisStepsEntry] = c.steps;
        view.texts[SC::AxisSpeedEntry] = c.speed;
        view.texts[SC::AxisAccelEntry] = c.accel;
        // The direction box is ticked in every row, so an accepted row stores 1 and a refused row
        // shows the direction was not stored either: the whole box is refused, not just the bad
        // field.
        view.checks[SC::AxisInvertedCheck] = true;
        EXPECT_EQ(apply.Apply(kGroupAxis, false, false), c.result) << c.name;
        // Indexed by the axis choice, 0 to 2 for X, Y and Z.
        const float* stepsOf[] = {&config.xStepsPerMm, &config.yStepsPerMm, &config.zStepsPerMm};
        const float* speedOf[] = {&config.xMaxSpeedMmMin, &config.yMaxSpeedMmMin,
                                  &config.zMaxSpeedMmMin};
        const float* accelOf[] = {&config.xMaxAccelMmS2, &config.yMaxAccelMmS2,
                                  &config.zMaxAccelMmS2};
        EXPECT_FLOAT_EQ(*stepsOf[c.axis], c.wantSteps) << c.name;
        EXPECT_FLOAT_EQ(*speedOf[c.axis], c.wantSpeed) << c.name;
        EXPECT_FLOAT_EQ(*accelOf[c.axis], c.wantAccel) << c.name;
        const uint8_t dir[] = {config.xDirInverted, config.yDirInverted, config.zDirInverted};
        EXPECT_EQ(dir[c.axis], c.result ? 1 : 0) << c.name;
        // AxisValuesChanged is called once for each accepted store and never for a refusal.
        EXPECT_EQ(host.axisRefreshes, c.result ? 1 : 0) << c.name;
        // Refusals here go out as a direct text built with the field name and range, never as a
        // keyed message.
        EXPECT_TRUE(view.messages.empty()) << c.name;
        if (c.result) {
            EXPECT_TRUE(view.marks.empty()) << c.name;
            EXPECT_TRUE(view.direct.empty()) << c.name;
        } else {
            ASSERT_EQ(view.direct.size(), 1u) << c.name << ": one box with the reason";
            EXPECT_TRUE(view.direct[0].Contains(wxString::FromUTF8(c.says)))
                << c.name << ": " << view.direct[0];
            // Exactly one entry carries a mark, and its reason is the very text shown in the box.
            ASSERT_EQ(view.marks.size(), 1u) << c.name;
            EXPECT_EQ(view.marks.begin()->first, c.refused) << c.name;
            EXPECT_EQ(view.marks.begin()->second, view.direct[0]) << c.name;
            // The refused entry is not replaced with the stored value, unlike the connectivity
            // box.
            EXPECT_EQ(view.texts[SC::AxisStepsEntry], c.steps) << c.name << ": kept as typed";
            EXPECT_EQ(host.saves, 0) << c.name << ": nothing to save";
            EXPECT_TRUE(view.status.empty()) << c.name;
        }
        host.axisRefreshes = 0;
    }
    // A mended value takes the mark away.
    SetUp();
    // Refusing marks the steps entry. Applying an accepted value afterwards calls MarkRefused with
    // an empty reason, which erases the mark.
    view.texts[SC::AxisStepsEntry] = "-1";
    EXPECT_FALSE(apply.Apply(kGroupAxis, false, false));
    EXPECT_EQ(view.marks.count(SC::AxisStepsEntry), 1u);
    view.texts[SC::AxisStepsEntry] = "300";
    EXPECT_TRUE(apply.Apply(kGroupAxis, false, false));
    EXPECT_TRUE(view.marks.empty());
}

// A quiet Apply with a bad field still returns true but stores none of the box, not even its valid
// speed and acceleration, and shows nothing.
TEST_F(BoardSettingsTest, QuietAxisApplyStoresNothingForBadValuesAndSaysNothing) {
    const MachineConfig before = config;
    view.texts[SC::AxisStepsEntry] = "0";
    EXPECT_TRUE(apply.Apply(kGroupAxis, false, true));
    EXPECT_EQ(config, before);
    EXPECT_TRUE(view.messages.empty());
}

// Every group, pressed while a job runs or is paused, is refused before anything is stored.
TEST_F(BoardSettingsTest, ApplyWhileAJobIsActiveIsRefused) {
    // The job check comes before any validation or store, so every group gives the same
    // refused-job key and the record and the send list stay untouched.
    host.jobActive = true;
    host.connected = true;
    view.texts[SC::AxisStepsEntry] = "321";
    view.checks[SC::InputEnabledCheck] = false;
    const MachineConfig before = config;
    for (int group : {kGroupConnectivity, kGroupAxis, kGroupInputs, kGroupAAxis}) {
        view.messages.clear();
        EXPECT_FALSE(apply.Apply(group, true, false)) << group;
        ASSERT_EQ(view.messages.size(), 1u) << group;
        EXPECT_EQ(view.messages[0], "message.settings_refused_job_active") << group;
    }
    EXPECT_EQ(config, before);
    EXPECT_TRUE(host.sent.empty());
    // A quiet Apply without a send is not blocked by the running job, so the typed 321 is stored.
    EXPECT_TRUE(apply.Apply(kGroupAxis, false, true)) << "the close's quiet apply still stores";
    EXPECT_FLOAT_EQ(config.xStepsPerMm, 321);
}

// A send needs both the send argument and a connection. The record sent equals the record after
// the store.
TEST_F(BoardSettingsTest, SendOnlyWhenAskedAndConnected) {
    EXPECT_TRUE(apply.Apply(kGroupAxis, true, false));
    EXPECT_TRUE(host.sent.empty()) << "disconnected: stored, not sent";
    host.connected = true;
    EXPECT_TRUE(apply.Apply(kGroupAxis, false, false));
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(apply.Apply(kGroupAxis, true, false));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], config);
    // A group number that matches no box returns true and neither stores nor sends.
    EXPECT_TRUE(apply.Apply(42, true, false)) << "unknown group: nothing";
    EXPECT_EQ(host.sent.size(), 1u);
}

// A failed send puts every group's previous values back, in the record and in the controls.
TEST_F(BoardSettingsTest, FailedSendRestoresThePreviousValues) {
    // A group, the entry typed into, and a text that differs from the stored value.
    struct Case {
        int group;
        SettingsControl control;
        const char* text;
    };
    for (const Case c : {Case{kGroupConnectivity, SC::IpEntry, "192.168.1.77"},
                         Case{kGroupAxis, SC::AxisStepsEntry, "555"},
                         Case{kGroupAAxis, SC::AStepsEntry, "9"}}) {
        SetUp();
        // The send fails on every Apply while connected.
        host.connected = true;
        host.sendOk = false;
        host.axisRefreshes = 0;
        const MachineConfig before = config;
        view.texts[c.control] = c.text;
        // Quiet does not silence this failure: the result is false and one direct box with the
        // restored-values text is still shown.
        EXPECT_FALSE(apply.Apply(c.group, true, true)) << c.group << ": quiet too";
        EXPECT_EQ(config, before) << c.group;
        // The entry is written back from the restored record, so it no longer shows the typed
        // text.
        EXPECT_NE(view.texts[c.control], c.text) << c.group << ": the entry shows the kept value";
        EXPECT_TRUE(view.messages.empty()) << c.group;
        ASSERT_EQ(view.direct.size(), 1u) << c.group << ": one box for one refused send";
        EXPECT_EQ(view.direct[0], Tr("message.settings_send_failed_restored")) << c.group;
        if (c.group == kGroupAxis) {
            // One AxisValuesChanged after storing the new values and one more after putting the
            // old ones back.
            EXPECT_EQ(host.axisRefreshes, 2) << "stored, then restored";
        }
        view.direct.clear();
    }
    // What the board did comes first in the same box.
    host.refusal = "the controller kept its own configuration";
    // No SetUp after the loop, so the host is still connected with failing sends. The board's own
    // refusal text now starts the single box, and the restored-values text ends it.
    view.texts[SC::AxisStepsEntry] = "556";
    EXPECT_FALSE(apply.Apply(kGroupAxis, true, false));
    ASSERT_EQ(view.direct.size(), 1u);
    EXPECT_TRUE(view.direct[0].StartsWith(host.refusal)) << view.direct[0];
    EXPECT_TRUE(view.direct[0].EndsWith(Tr("message.settings_send_failed_restored")));
    view.direct.clear();
    // Enabling the probe through the inputs box is also undone by the failed send.
    view.checks[SC::InputEnabledCheck] = true;
    view.selections[SC::InputChoice] = 1;  // probe
    EXPECT_FALSE(apply.Apply(kGroupInputs, true, false));
    EXPECT_EQ(config.probeEnabled, DefaultMachineConfig().probeEnabled);
}

// Each input index maps to its enabled and inverted pair in the record. Index 0 sets the pair on
// all three axes, and any other index, such as -1, stores nothing yet returns true. The limits row
// inverts a safety input, which asks first; view.answer defaults to wxYES, so it is stored.
TEST_F(BoardSettingsTest, InputsSetThePairOfTheChosenInput) {
    struct Case {
        const char* name;
        int input;
        bool enabled, inverted;
    };
    for (const Case c : {Case{"limits, all three axes", 0, true, true},
                         Case{"probe", 1, true, true}, Case{"E-stop", 2, true, false},
                         Case{"nothing selected", -1, false, false}}) {
        SetUp();
        view.selections[SC::InputChoice] = c.input;
        view.checks[SC::InputEnabledCheck] = c.enabled;
        view.checks[SC::InputInvertedCheck] = c.inverted;
        const MachineConfig before = config;
        // want starts from the record before Apply, so any field outside the chosen pair that
        // changes makes the comparison fail.
        EXPECT_TRUE(apply.Apply(kGroupInputs, false, false)) << c.name;
        MachineConfig want = before;
        if (c.input == 0) {
            want.xLimitEnabled = want.yLimitEnabled = want.zLimitEnabled = c.enabled;
            want.xLimitInverted = want.yLimitInverted = want.zLimitInverted = c.inverted;
        } else if (c.input == 1) {
            want.probeEnabled = c.enabled;
            want.probeInverted = c.inverted;
        } else if (c.input == 2) {
            want.estopEnabled = c.enabled;
            want.estopInverted = c.inverted;
        }
        EXPECT_EQ(config, want) << c.name;
    }
}

// Disabling or re-polarising the E-stop or the limits asks first and warns as the connect does.
TEST_F(BoardSettingsTest, WeakeningTheSafetyInputsAsksAndWarns) {
    // Each row gives the input, the pair shown, the answer the fake gives, whether a question is
    // expected, whether the result is stored, and the warning key, if any.
    struct Case {
        const char* name;
        int input;
        bool enabled, inverted;
        int answer;
        bool asked, stored;
        const char* warning;  // "" = none
    };
    const Case cases[] = {
        {"E-stop disabled, yes", 2, false, false, wxYES, true, true,
         "banner.safety_estop_disabled"},
        {"E-stop disabled, no", 2, false, false, wxNO, true, false, ""},
        {"E-stop inverted, yes", 2, true, true, wxYES, true, true, ""},
        {"limits disabled, yes", 0, false, false, wxYES, true, true,
         "banner.safety_limits_disabled"},
        {"limits inverted, no", 0, true, true, wxNO, true, false, ""},
        {"limits unchanged", 0, true, false, wxNO, false, true, ""},
        {"probe disabled asks nothing", 1, false, false, wxNO, false, true, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        // The answer ShowMessageBox returns to the question. A wxNO refuses the box, returns
        // false, and shows the stored pair again, so the enabled check reads true.
        view.answer = c.answer;
        view.selections[SC::InputChoice] = c.input;
        view.checks[SC::InputEnabledCheck] = c.enabled;
        view.checks[SC::InputInvertedCheck] = c.inverted;
        const MachineConfig before = config;
        EXPECT_EQ(apply.Apply(kGroupInputs, false, false), c.stored) << c.name;
        // A question is asked only when the E-stop or limits become disabled or inverted compared
        // with the record. An unchanged pair and the probe ask nothing, even with wxNO ready.
        // After a yes, only disabling leads to a warning, passed translated to WarnAndLog; an
        // inversion warns of nothing.
        EXPECT_EQ(view.messages.size(), c.asked ? 1u : 0u) << c.name;
        if (!c.stored) {
            EXPECT_EQ(config, before) << c.name;
            EXPECT_TRUE(view.checks[SC::InputEnabledCheck]) << c.name << ": the stored pair shown";
        }
        if (*c.warning == 0) {
            EXPECT_TRUE(view.warnings.empty()) << c.name;
        } else {
            ASSERT_EQ(view.warnings.size(), 1u) << c.name;
            EXPECT_EQ(view.warnings[0], Tr(c.warning)) << c.name;
        }
    }
    // The close's quiet apply asks nothing.
    SetUp();
    // Disabling the E-stop in a quiet Apply returns true without asking.
    view.selections[SC::InputChoice] = 2;
    view.checks[SC::InputEnabledCheck] = false;
    EXPECT_TRUE(apply.Apply(kGroupInputs, false, true));
    EXPECT_TRUE(view.messages.empty());
}

// A ticked box keeps any non-zero stored aSlave and turns 0 into 1. An unticked box stores 0.
TEST_F(BoardSettingsTest, AAxisKeepsTheSlaveModeAndRefusesOutOfRangeValues) {
    struct Case {
        const char* name;
        uint8_t storedSlave;
        bool checked;
        uint8_t wantSlave;
    };
    for (const Case c : {Case{"checked from 0", 0, true, 1}, Case{"checked keeps 2", 2, true, 2},
                         Case{"checked keeps 3", 3, true, 3}, Case{"unchecked", 3, false, 0}}) {
        SetUp();
        config.aSlave = c.storedSlave;
        view.checks[SC::ASlaveCheck] = c.checked;
        EXPECT_TRUE(apply.Apply(kGroupAAxis, false, true)) << c.name;
        EXPECT_EQ(config.aSlave, c.wantSlave) << c.name;
    }

    // A value outside its range refuses the box: nothing stored, the reason told and marked,
    // the typed texts kept.
    SetUp();
    // The stored A values are set so the test can tell a kept value from a new one.
    config.aStepsPerDeg = 10;
    config.aMaxSpeedDegMin = 20;
    config.aMaxAccelDegS2 = 30;
    view.texts[SC::AStepsEntry] = "12.5";
    view.texts[SC::ASpeedEntry] = "nan";
    view.texts[SC::AAccelEntry] = "-1";
    view.checks[SC::ADirInvertedCheck] = true;
    const MachineConfig before = config;
    // With steps valid, speed "nan" and accel "-1", the box is refused as a whole: even the valid
    // 12.5 and the ticked direction are not stored, one box names the speed range, and the speed
    // entry is marked.
    EXPECT_FALSE(apply.Apply(kGroupAAxis, false, false));
    EXPECT_EQ(config, before);
    EXPECT_EQ(view.texts[SC::ASpeedEntry], "nan");
    EXPECT_EQ(view.texts[SC::AAccelEntry], "-1");
    ASSERT_EQ(view.direct.size(), 1u);
    EXPECT_TRUE(view.direct[0].Contains("0.01 to 10000000")) << view.direct[0];
    EXPECT_EQ(view.marks.count(SC::ASpeedEntry), 1u);

    // Mended: stored; an entry left empty (no settings.ini) keeps its value.
    view.texts[SC::ASpeedEntry] = "20.5";
    // An empty entry keeps the stored value, so acceleration stays 30.
    view.texts[SC::AAccelEntry] = "";
    // Degrees are not converted, so even in inch mode 12.5 and 20.5 are stored as typed.
    inchMode = 1;  // degrees are never converted
    EXPECT_TRUE(apply.Apply(kGroupAAxis, false, false));
    EXPECT_FLOAT_EQ(config.aStepsPerDeg, 12.5f);
    EXPECT_FLOAT_EQ(config.aMaxSpeedDegMin, 20.5f);
    EXPECT_FLOAT_EQ(config.aMaxAccelDegS2, 30);
    // The A-axis direction box is stored in aSlaveInverted.
    EXPECT_EQ(config.aSlaveInverted, 1);
    EXPECT_TRUE(view.marks.empty());
    EXPECT_TRUE(view.messages.empty());
}

// An Apply the operator pressed that stored its values is in settings.ini at once, and the
// status line says what happened; a refused or failed Apply and the close's quiet apply do not
// save here.
TEST_F(BoardSettingsTest, AnAcceptedApplySavesAtOnceAndSaysSo) {
    // Each row gives connection, send result, file-write result and quiet, the steps text for X,
    // the saves expected and the status key.
    struct Case {
        const char* name;
        bool connected, sendOk, saveOk, quiet;
        const char* steps;
        int wantSaves;
        const char* status;  // "" = no status line
    };
    const Case cases[] = {
        {"connected: applied, read back and saved", true, true, true, false, "300", 1,
         "message.settings_applied_confirmed"},
        {"connected, the file not written", true, true, false, false, "300", 1,
         "message.settings_applied_confirmed_unsaved"},
        {"disconnected: saved for the next connect", false, true, true, false, "300", 1,
         "message.settings_stored_saved"},
        {"disconnected, the file not written", false, true, false, false, "300", 1,
         "message.settings_stored_unsaved"},
        {"refused value", true, true, true, false, "-300", 0, ""},
        {"the board refused it", true, false, true, false, "300", 0, ""},
        {"the close's quiet apply", true, true, true, true, "300", 0, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        host.connected = c.connected;
        host.sendOk = c.sendOk;
        host.saveOk = c.saveOk;
        view.texts[SC::AxisStepsEntry] = c.steps;
        // Every accepted, non-quiet Apply with the send argument saves exactly once, connected or
        // not. The status key is chosen by connected and by whether the file was written. A
        // refused value, a refused send and a quiet apply neither save nor set a status line.
        apply.Apply(kGroupAxis, true, c.quiet);
        EXPECT_EQ(host.saves, c.wantSaves) << c.name;
        if (c.wantSaves > 0) {
            // 300 in the saved copy shows the store happens before the save.
            EXPECT_FLOAT_EQ(host.savedConfigs[0].xStepsPerMm, 300) << c.name << ": what is saved";
        }
        if (*c.status == 0) {
            EXPECT_TRUE(view.status.empty()) << c.name;
        } else {
            ASSERT_EQ(view.status.size(), 1u) << c.name;
            // The status key is formatted with the box title followed by the axis letter, here "
            // (X)".
            EXPECT_EQ(view.status[0], TrFormat(c.status, Tr("settings.axis_settings") + " (X)"))
                << c.name;
        }
    }
    // Every box saves.
    for (int group : {kGroupConnectivity, kGroupInputs, kGroupAAxis}) {
        // With only the fixture's unchanged texts, each other box still saves once and writes one
        // status line.
        SetUp();
        EXPECT_TRUE(apply.Apply(group, true, false)) << group;
        EXPECT_EQ(host.saves, 1) << group;
        EXPECT_EQ(view.status.size(), 1u) << group;
    }
}

// The Y values are stored in millimetres and shown in inches with three decimals: 100 steps/mm *
// 25.4 = 2540 steps/in, 2540 mm/min / 25.4 = 100 in/min, 254 mm/s2 / 25.4 = 10 in/s2.
TEST_F(BoardSettingsTest, ShowAxisAndShowInputFollowTheStoredValues) {
    config.yStepsPerMm = 100;
    config.yMaxSpeedMmMin = 2540;
    config.yMaxAccelMmS2 = 254;
    config.yDirInverted = 1;
    inchMode = 1;
    apply.ShowAxis("Y");
    EXPECT_EQ(view.texts[SC::AxisStepsEntry], "2540.000");
    EXPECT_EQ(view.texts[SC::AxisSpeedEntry], "100.000");
    EXPECT_EQ(view.texts[SC::AxisAccelEntry], "10.000");
    EXPECT_TRUE(view.checks[SC::AxisInvertedCheck]);
    // An axis name that is not known leaves the entries showing the previous axis.
    apply.ShowAxis("W");
    EXPECT_EQ(view.texts[SC::AxisStepsEntry], "2540.000") << "an unknown axis shows nothing";

    config.estopEnabled = 1;
    config.estopInverted = 1;
    // Index 2 shows the E-stop pair in the two input checks.
    apply.ShowInput(2);
    EXPECT_TRUE(view.checks[SC::InputEnabledCheck]);
    EXPECT_TRUE(view.checks[SC::InputInvertedCheck]);
}

}  // namespace
