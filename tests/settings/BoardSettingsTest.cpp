// The Apply of the four board-configuration boxes against a fake window and machine.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <map>

#include "core/MachineConfig.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "settings/BoardSettings.h"

namespace {

using SC = SettingsControl;

class FakeView : public IBoardSettingsView {
  public:
    bool GetText(SC c, wxString& text) const override {
        const auto it = texts.find(c);
        if (it == texts.end())
            return false;
        text = it->second;
        return true;
    }
    bool SetText(SC c, const wxString& text) override {
        if (texts.count(c) == 0)
            return false;
        texts[c] = text;
        return true;
    }
    bool GetCheck(SC c, bool& checked) const override {
        const auto it = checks.find(c);
        if (it == checks.end())
            return false;
        checked = it->second;
        return true;
    }
    bool SetCheck(SC c, bool checked) override {
        if (checks.count(c) == 0)
            return false;
        checks[c] = checked;
        return true;
    }
    int GetSelection(SC c) const override {
        const auto it = selections.find(c);
        return it == selections.end() ? -1 : it->second;
    }
    int ShowMessageBox(const wxString& key, const wxString& caption, long) override {
        messages.push_back(key);
        captions.push_back(caption);
        return answer;
    }
    int ShowMessageDirect(const wxString& message, const wxString&, long) override {
        direct.push_back(message);
        return wxOK;
    }
    void WarnAndLog(const wxString& text) override { warnings.push_back(text); }

    std::map<SC, wxString> texts;
    std::map<SC, bool> checks;
    std::map<SC, int> selections;
    std::vector<wxString> messages, captions, direct, warnings;
    int answer = wxYES;
};

class FakeHost : public IBoardSettingsHost {
  public:
    bool Connected() const override { return connected; }
    bool JobActive() const override { return jobActive; }
    bool SendSetConfig(const MachineConfig& c, wxString& why) override {
        sent.push_back(c);
        why = sendOk ? wxString() : refusal;
        return sendOk;
    }
    std::vector<IPv4Interface> Interfaces() override { return interfaces; }
    void AxisValuesChanged() override { ++axisRefreshes; }

    bool connected = false;
    bool jobActive = false;
    bool sendOk = true;
    wxString refusal;  // what SendSetConfig says about a refused send
    std::vector<IPv4Interface> interfaces{{"eth0", 0xC0A80105, 0xFFFFFF00}};  // 192.168.1.5/24
    std::vector<MachineConfig> sent;
    int axisRefreshes = 0;
};

class BoardSettingsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    }
    static void TearDownTestSuite() { TranslationTable.clear(); }
    void SetUp() override {
        view = FakeView();
        host = FakeHost();
        inchMode = 0;
        config = DefaultMachineConfig();
        config.boardAddress = kDefaultBoardAddress;
        config.boardPort = kDefaultBoardPort;
        config.estopEnabled = 1;
        config.xLimitEnabled = config.yLimitEnabled = config.zLimitEnabled = 1;
        config.estopInverted = 0;
        config.xLimitInverted = config.yLimitInverted = config.zLimitInverted = 0;
        view.texts = {{SC::IpEntry, "192.168.1.50"},   {SC::PortEntry, "2055"},
                      {SC::AxisStepsEntry, "100"},     {SC::AxisSpeedEntry, "3000"},
                      {SC::AxisAccelEntry, "500"},     {SC::AStepsEntry, ""},
                      {SC::ASpeedEntry, ""},           {SC::AAccelEntry, ""}};
        view.checks = {{SC::AxisInvertedCheck, false}, {SC::InputEnabledCheck, true},
                       {SC::InputInvertedCheck, false}, {SC::ASlaveCheck, false},
                       {SC::ADirInvertedCheck, false}};
        view.selections = {{SC::AxisChoice, 0}, {SC::InputChoice, 0}};
    }
    void TearDown() override { inchMode = 0; }

    MachineConfig config;
    FakeView view;
    FakeHost host;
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

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    EXPECT_EQ(LeadingNumber("12abc"), 12.0);
    EXPECT_EQ(LeadingNumber("  2.5 mm"), 2.5);
    EXPECT_EQ(LeadingNumber("-3"), -3.0);
    EXPECT_FALSE(LeadingNumber("abc"));
    EXPECT_FALSE(LeadingNumber(""));
}

// The connectivity box: the address and port as typed, refused texts and their messages.
TEST_F(BoardSettingsTest, ConnectivityStoresOrRefusesTheAddressAndPort) {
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
        EXPECT_EQ(apply.Apply(kGroupConnectivity, true, c.quiet), c.result) << c.name;
        EXPECT_EQ(config.boardAddress, c.storedAddress) << c.name;
        EXPECT_EQ(config.boardPort, c.storedPort) << c.name;
        if (*c.message == 0) {
            EXPECT_TRUE(view.messages.empty()) << c.name;
        } else {
            ASSERT_EQ(view.messages.size(), 1u) << c.name;
            EXPECT_EQ(view.messages[0], c.message) << c.name;
        }
        view.messages.clear();
    }
}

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
    EXPECT_TRUE(apply.Apply(kGroupConnectivity, false, true));
    EXPECT_TRUE(view.direct.empty());
    host.interfaces.clear();
    EXPECT_TRUE(apply.Apply(kGroupConnectivity, false, false));
    EXPECT_TRUE(view.direct.empty()) << "no adapter, no warning";
}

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

// The axis box in both units, with refused, non-finite and implausible values.
TEST_F(BoardSettingsTest, AxisValuesAreConvertedValidatedAndStored) {
    struct Case {
        const char* name;
        bool inches;
        int axis;
        const char* steps;
        const char* speed;
        const char* accel;
        bool result;
        float wantSteps, wantSpeed, wantAccel;  // of the chosen axis
    };
    const MachineConfig start = [] {
        MachineConfig c = DefaultMachineConfig();
        return c;
    }();
    const Case cases[] = {
        {"millimetres, Y", false, 1, "200", "4000", "600", true, 200, 4000, 600},
        {"inches", true, 0, "2540", "100", "2", true, 100, 2540, 50.8f},
        {"trailing letters read as the number", false, 2, "12abc", "1000", "100", true, 12,
         1000, 100},
        {"no number reads as 0", false, 0, "abc", "1000", "100", false, start.xStepsPerMm,
         start.xMaxSpeedMmMin, start.xMaxAccelMmS2},
        {"zero", false, 0, "100", "0", "100", false, start.xStepsPerMm, start.xMaxSpeedMmMin,
         start.xMaxAccelMmS2},
        {"negative", false, 0, "100", "1000", "-5", false, start.xStepsPerMm,
         start.xMaxSpeedMmMin, start.xMaxAccelMmS2},
        {"nan", false, 0, "nan", "1000", "100", false, start.xStepsPerMm, start.xMaxSpeedMmMin,
         start.xMaxAccelMmS2},
        {"inf", false, 0, "100", "inf", "100", false, start.xStepsPerMm, start.xMaxSpeedMmMin,
         start.xMaxAccelMmS2},
        {"beyond a float", false, 0, "100", "1000", "1e39", false, start.xStepsPerMm,
         start.xMaxSpeedMmMin, start.xMaxAccelMmS2},
        {"implausibly large", false, 0, "2e7", "1000", "100", false, start.xStepsPerMm,
         start.xMaxSpeedMmMin, start.xMaxAccelMmS2},
    };
    for (const Case& c : cases) {
        SetUp();
        inchMode = c.inches ? 1 : 0;
        view.selections[SC::AxisChoice] = c.axis;
        view.texts[SC::AxisStepsEntry] = c.steps;
        view.texts[SC::AxisSpeedEntry] = c.speed;
        view.texts[SC::AxisAccelEntry] = c.accel;
        view.checks[SC::AxisInvertedCheck] = true;
        EXPECT_EQ(apply.Apply(kGroupAxis, false, false), c.result) << c.name;
        const float* steps[] = {&config.xStepsPerMm, &config.yStepsPerMm, &config.zStepsPerMm};
        const float* speed[] = {&config.xMaxSpeedMmMin, &config.yMaxSpeedMmMin,
                                &config.zMaxSpeedMmMin};
        const float* accel[] = {&config.xMaxAccelMmS2, &config.yMaxAccelMmS2,
                                &config.zMaxAccelMmS2};
        EXPECT_FLOAT_EQ(*steps[c.axis], c.wantSteps) << c.name;
        EXPECT_FLOAT_EQ(*speed[c.axis], c.wantSpeed) << c.name;
        EXPECT_FLOAT_EQ(*accel[c.axis], c.wantAccel) << c.name;
        const uint8_t dir[] = {config.xDirInverted, config.yDirInverted, config.zDirInverted};
        EXPECT_EQ(dir[c.axis], c.result ? 1 : 0) << c.name;
        EXPECT_EQ(host.axisRefreshes, c.result ? 1 : 0) << c.name;
        if (!c.result) {
            ASSERT_EQ(view.messages.size(), 1u) << c.name;
            EXPECT_EQ(view.messages[0], "message.invalid_axis_values") << c.name;
        }
        host.axisRefreshes = 0;
    }
}

TEST_F(BoardSettingsTest, QuietAxisApplyStoresNothingForBadValuesAndSaysNothing) {
    const MachineConfig before = config;
    view.texts[SC::AxisStepsEntry] = "0";
    EXPECT_TRUE(apply.Apply(kGroupAxis, false, true));
    EXPECT_EQ(config, before);
    EXPECT_TRUE(view.messages.empty());
}

// Every group, pressed while a job runs or is paused, is refused before anything is stored.
TEST_F(BoardSettingsTest, ApplyWhileAJobIsActiveIsRefused) {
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
    EXPECT_TRUE(apply.Apply(kGroupAxis, false, true)) << "the close's quiet apply still stores";
    EXPECT_FLOAT_EQ(config.xStepsPerMm, 321);
}

TEST_F(BoardSettingsTest, SendOnlyWhenAskedAndConnected) {
    EXPECT_TRUE(apply.Apply(kGroupAxis, true, false));
    EXPECT_TRUE(host.sent.empty()) << "disconnected: stored, not sent";
    host.connected = true;
    EXPECT_TRUE(apply.Apply(kGroupAxis, false, false));
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(apply.Apply(kGroupAxis, true, false));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], config);
    EXPECT_TRUE(apply.Apply(42, true, false)) << "unknown group: nothing";
    EXPECT_EQ(host.sent.size(), 1u);
}

// A failed send puts every group's previous values back, in the record and in the controls.
TEST_F(BoardSettingsTest, FailedSendRestoresThePreviousValues) {
    struct Case {
        int group;
        SettingsControl control;
        const char* text;
    };
    for (const Case c : {Case{kGroupConnectivity, SC::IpEntry, "192.168.1.77"},
                         Case{kGroupAxis, SC::AxisStepsEntry, "555"},
                         Case{kGroupAAxis, SC::AStepsEntry, "9"}}) {
        SetUp();
        host.connected = true;
        host.sendOk = false;
        host.axisRefreshes = 0;
        const MachineConfig before = config;
        view.texts[c.control] = c.text;
        EXPECT_FALSE(apply.Apply(c.group, true, true)) << c.group << ": quiet too";
        EXPECT_EQ(config, before) << c.group;
        EXPECT_NE(view.texts[c.control], c.text) << c.group << ": the entry shows the kept value";
        EXPECT_TRUE(view.messages.empty()) << c.group;
        ASSERT_EQ(view.direct.size(), 1u) << c.group << ": one box for one refused send";
        EXPECT_EQ(view.direct[0], Tr("message.settings_send_failed_restored")) << c.group;
        if (c.group == kGroupAxis) {
            EXPECT_EQ(host.axisRefreshes, 2) << "stored, then restored";
        }
        view.direct.clear();
    }
    // What the board did comes first in the same box.
    host.refusal = "the controller kept its own configuration";
    view.texts[SC::AxisStepsEntry] = "556";
    EXPECT_FALSE(apply.Apply(kGroupAxis, true, false));
    ASSERT_EQ(view.direct.size(), 1u);
    EXPECT_TRUE(view.direct[0].StartsWith(host.refusal)) << view.direct[0];
    EXPECT_TRUE(view.direct[0].EndsWith(Tr("message.settings_send_failed_restored")));
    view.direct.clear();
    view.checks[SC::InputEnabledCheck] = true;
    view.selections[SC::InputChoice] = 1;  // probe
    EXPECT_FALSE(apply.Apply(kGroupInputs, true, false));
    EXPECT_EQ(config.probeEnabled, DefaultMachineConfig().probeEnabled);
}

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
        view.answer = c.answer;
        view.selections[SC::InputChoice] = c.input;
        view.checks[SC::InputEnabledCheck] = c.enabled;
        view.checks[SC::InputInvertedCheck] = c.inverted;
        const MachineConfig before = config;
        EXPECT_EQ(apply.Apply(kGroupInputs, false, false), c.stored) << c.name;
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
    view.selections[SC::InputChoice] = 2;
    view.checks[SC::InputEnabledCheck] = false;
    EXPECT_TRUE(apply.Apply(kGroupInputs, false, true));
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(BoardSettingsTest, AAxisKeepsTheSlaveModeAndPutsRefusedValuesBack) {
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

    SetUp();
    config.aStepsPerDeg = 10;
    config.aMaxSpeedDegMin = 20;
    config.aMaxAccelDegS2 = 30;
    view.texts[SC::AStepsEntry] = "12.5";
    view.texts[SC::ASpeedEntry] = "nan";
    view.texts[SC::AAccelEntry] = "-1";
    view.checks[SC::ADirInvertedCheck] = true;
    EXPECT_TRUE(apply.Apply(kGroupAAxis, false, false));
    EXPECT_FLOAT_EQ(config.aStepsPerDeg, 12.5f);
    EXPECT_FLOAT_EQ(config.aMaxSpeedDegMin, 20);
    EXPECT_FLOAT_EQ(config.aMaxAccelDegS2, 30);
    EXPECT_EQ(config.aSlaveInverted, 1);
    EXPECT_EQ(view.texts[SC::ASpeedEntry], "20.000") << "a refused value shows what is kept";
    EXPECT_EQ(view.texts[SC::AAccelEntry], "30.000");
    EXPECT_EQ(view.texts[SC::AStepsEntry], "12.5") << "an accepted text stays as typed";
    EXPECT_TRUE(view.messages.empty());
}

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
    apply.ShowAxis("W");
    EXPECT_EQ(view.texts[SC::AxisStepsEntry], "2540.000") << "an unknown axis shows nothing";

    config.estopEnabled = 1;
    config.estopInverted = 1;
    apply.ShowInput(2);
    EXPECT_TRUE(view.checks[SC::InputEnabledCheck]);
    EXPECT_TRUE(view.checks[SC::InputInvertedCheck]);
}

}  // namespace
