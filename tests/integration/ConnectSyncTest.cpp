// Connect and disconnect against the simulator: the configuration push and its save rule, the
// first connect without settings.ini, the stop of a busy board at disconnect, the diagnostics.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "board/BoardAddress.h"
#include "boardsim/SimSession.h"
#include "core/Translation.h"
#include "integration/ConnectFixture.h"
#include "integration/LitBoardCases.h"
#include "link/MotionGate.h"
#include "link/WireProtocol.h"

namespace {

using namespace connecttest;
using namespace std::chrono_literals;

// The boxes a motion gate opens, by message key; each answered OK.
struct GateBoxes : IMotionGateView {
    std::vector<std::string> keys;
    int ShowMessageBox(const char* key, const char*, MessageKind) override {
        keys.push_back(key);
        return wxOK;
    }
};

struct ConnectSim : ::testing::Test {
    void SetUp() override {
        boardsim::SimOptions o;
        o.deadManMs = 0;  // a stop must come from the PC, not from the board's own watch
        sim = std::make_unique<boardsim::BoardSimulator>(o);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        rig.config.boardAddress = 0x7F000001;
        rig.config.boardPort = sim->Port();
    }
    void TearDown() override { sim->Stop(); }
    MachineConfig Board() const { return ReadBoardConfig("127.0.0.1", sim->Port()); }
    // A tuned board: its stored values differ from the compiled-in ones.
    void TuneBoard() {
        MachineConfig tuned = Board();
        tuned.xStepsPerMm = 400;
        tuned.zMaxAccelMmS2 = 25;
        tuned.zDirInverted = 1;
        StoreOnBoard("127.0.0.1", sim->Port(), tuned);
        ASSERT_TRUE(sim->WaitUntil(
            [](const boardsim::BoardState& b) { return b.savedConfig.stepsPerMm[0] == 400; }, 5s));
        sim->ClearRecords();
    }
    size_t Count(PacketType t) const { return CountType(*sim, TypeByte(t)); }

    ConnectRig rig;
    std::unique_ptr<boardsim::BoardSimulator> sim;
};

TEST_F(ConnectSim, PushesAlwaysAndSavesOnlyWhenTheBoardDiffers) {
    rig.LoadSettingsFile();
    struct Case {
        const char* what;
        float xStepsDelta;
        bool saved;
    } cases[] = {
        {"equal up to 0.00005 in a float", 0.00005f, false},
        {"steps differ by 0.5", 0.5f, true},
    };
    for (const Case& c : cases) {
        sim->ClearRecords();
        MachineConfig local = Board();
        local.xStepsPerMm += c.xStepsDelta;
        rig.config = local;
        rig.config.boardAddress = 0x7F000001;
        rig.config.boardPort = sim->Port();
        ASSERT_TRUE(rig.client.Open("127.0.0.1", sim->Port())) << c.what;
        ASSERT_TRUE(rig.sequence->ConnectAndSync()) << c.what;
        ASSERT_TRUE(sim->WaitUntil(
            [](const boardsim::BoardState& b) { return b.status.flags & 0x04; }, 5s));
        EXPECT_TRUE(sim->WaitUntil(
            [&](const boardsim::BoardState&) { return Count(PacketType::ResetController) == 1; },
            5s))
            << c.what;
        EXPECT_EQ(1u, Count(PacketType::SetConfig)) << c.what;
        EXPECT_EQ(c.saved ? 1u : 0u, Count(PacketType::SaveConfig)) << c.what;
        if (c.saved) {
            EXPECT_TRUE(sim->WaitUntil(
                [&](const boardsim::BoardState& b) {
                    return b.savedConfig.stepsPerMm[0] == local.xStepsPerMm;
                },
                5s))
                << c.what;
        }
        rig.client.Close();
    }
    EXPECT_TRUE(rig.view.warnings.empty());
    EXPECT_EQ(2, rig.host.limitsRefreshed);
}

TEST_F(ConnectSim, ConnectShowsIdentityAndEndsConnected) {
    rig.LoadSettingsFile();
    rig.config.boardAddress = 0x7F000001;
    rig.config.boardPort = sim->Port();
    rig.host.feed = 80;
    rig.sequence->OnBtnConnect();
    EXPECT_TRUE(rig.host.connected);
    EXPECT_FALSE(rig.sequence->Connecting());
    EXPECT_EQ(1, rig.host.threadsStarted);
    EXPECT_EQ(1, rig.host.saves);
    EXPECT_TRUE(rig.view.Has("connected 1.4"));
    EXPECT_EQ("1.4.2", rig.view.firmware);
    EXPECT_EQ("B0A7C0FFEE01", rig.view.serialNumber);
    EXPECT_TRUE(rig.view.direct.empty());
    EXPECT_TRUE(rig.view.boxKeys.empty());
    EXPECT_TRUE(
        sim->WaitUntil([](const boardsim::BoardState& b) { return b.feedOverride == 80; }, 5s));
    // A second click disconnects (nothing runs, so nothing is asked).
    rig.sequence->OnBtnConnect();
    EXPECT_FALSE(rig.host.connected);
    EXPECT_FALSE(rig.client.IsOpen());
    EXPECT_EQ(1, rig.host.threadsStopped);
    EXPECT_TRUE(rig.view.Has("disconnected"));
}

// Regression: a first connect without settings.ini pushed the compiled-in values into a tuned
// board and stored them there.
TEST_F(ConnectSim, FirstConnectWithoutSettingsAdoptsTheBoardsConfiguration) {
    TuneBoard();
    ASSERT_FALSE(rig.store.SettingsWereLoaded());
    rig.sequence->OnBtnConnect();
    ASSERT_TRUE(rig.host.connected);
    EXPECT_EQ(0u, Count(PacketType::SetConfig));
    EXPECT_EQ(0u, Count(PacketType::SaveConfig));
    EXPECT_EQ(400.0f, rig.config.xStepsPerMm);
    EXPECT_EQ(25.0f, rig.config.zMaxAccelMmS2);
    EXPECT_EQ(1, rig.config.zDirInverted);
    EXPECT_EQ(sim->Port(), rig.config.boardPort);
    EXPECT_EQ(400.0f, sim->State().savedConfig.stepsPerMm[0]);

    // Saved locally: a new start reads the board's values from settings.ini.
    MachineConfig reread = DefaultMachineConfig();
    SettingsStore next(reread);
    next.LoadSettings();
    ASSERT_TRUE(next.SettingsWereLoaded());
    EXPECT_EQ(400.0f, reread.xStepsPerMm);

    // From then on the local values are the operator's and are pushed.
    rig.sequence->OnDisconnected();
    rig.config.xStepsPerMm = 410;
    rig.sequence->OnBtnConnect();
    ASSERT_TRUE(rig.host.connected);
    EXPECT_TRUE(sim->WaitUntil(
        [](const boardsim::BoardState& b) { return b.savedConfig.stepsPerMm[0] == 410; }, 5s));
}

TEST_F(ConnectSim, SelfTestWithoutSettingsAdoptsButWritesNothing) {
    TuneBoard();
    rig.host.selfTest = true;
    rig.sequence->OnBtnConnect();
    ASSERT_TRUE(rig.host.connected);
    EXPECT_EQ(400.0f, rig.config.xStepsPerMm);
    EXPECT_EQ(0, rig.host.saves);
    EXPECT_FALSE(std::filesystem::exists(rig.dir.Path() / "settings.ini"));
}

// Regression: an unattended run stored the PC's values in the board's flash.
TEST_F(ConnectSim, SelfTestPushesTheLocalValuesButDoesNotStoreThemOnTheBoard) {
    rig.LoadSettingsFile();
    rig.config.xStepsPerMm = 410;
    rig.host.selfTest = true;
    rig.sequence->OnBtnConnect();
    ASSERT_TRUE(rig.host.connected);
    EXPECT_TRUE(sim->WaitUntil(
        [](const boardsim::BoardState& b) { return b.config.stepsPerMm[0] == 410; }, 5s));
    EXPECT_EQ(0u, Count(PacketType::SaveConfig));
    EXPECT_NE(410, sim->State().savedConfig.stepsPerMm[0]);
}

TEST_F(ConnectSim, ZeroAddressTakesTheOneThatAnswered) {
    rig.LoadSettingsFile();
    rig.config.boardAddress = 0;
    rig.config.boardPort = 0;
    ASSERT_TRUE(rig.client.Open("127.0.0.1", sim->Port()));
    ASSERT_TRUE(rig.sequence->ConnectAndSync());
    EXPECT_EQ(0x7F000001u, rig.config.boardAddress);
    EXPECT_EQ(sim->Port(), rig.config.boardPort);
    EXPECT_EQ(0x7F000001u, rig.view.shownAddress);
    EXPECT_EQ(sim->Port(), rig.view.shownPort);
}

TEST_F(ConnectSim, NoAddressGoesStraightToTheDiscovery) {
    rig.LoadSettingsFile();
    rig.config.boardAddress = 0;
    rig.view.answers = {wxNO};  // no search over USB
    // A second click while the discovery's box is open does nothing.
    rig.view.onDirect = [&] { rig.sequence->OnBtnConnect(); };
    rig.sequence->OnBtnConnect();
    EXPECT_EQ(1, std::count(rig.view.events.begin(), rig.view.events.end(), "connecting"));
    EXPECT_FALSE(rig.host.connected);
    EXPECT_TRUE(rig.view.Has("failed"));
    ASSERT_EQ(1u, rig.view.direct.size());
    EXPECT_NE(wxNOT_FOUND, rig.view.direct[0].Find("message.discover_none"));
    EXPECT_TRUE(rig.view.boxKeys.empty());
    EXPECT_EQ(0u, sim->ReceivedLog().size());
}

// Regression: a typed broadcast or multicast address was used as the board's.
TEST_F(ConnectSim, UnusableConfiguredAddressIsRefusedBeforeAnythingIsSent) {
    for (uint32_t address : {0xFFFFFFFFu, 0xE0000001u, 0x00010203u}) {
        rig.view.boxKeys.clear();
        rig.config.boardAddress = address;
        rig.sequence->OnBtnConnect();
        EXPECT_FALSE(rig.host.connected);
        ASSERT_EQ(1u, rig.view.boxKeys.size()) << FormatIPv4(address);
        EXPECT_EQ("message.invalid_ip_address", rig.view.boxKeys[0]);
        EXPECT_FALSE(rig.client.IsOpen());
    }
}

// Regression: the results of SetConfig and ResetController at connect were ignored.
TEST_F(ConnectSim, SendsThatDidNotGoOutAreWarned) {
    rig.LoadSettingsFile();
    ASSERT_TRUE(rig.client.Open("127.0.0.1", sim->Port()));
    // The link drops between the configuration read and the push.
    rig.view.onBoardIdentity = [&] { rig.client.Close(); };
    ASSERT_TRUE(rig.sequence->ConnectAndSync());
    const std::vector<wxString> expected = {"banner.connect_config_not_sent",
                                            "banner.connect_reset_not_sent"};
    EXPECT_EQ(expected, rig.view.warnings);
}

// The connect's SetConfig is read back: lost on the way, it is sent again until the board answers
// with it, and only then stored (SaveConfig). A board that keeps its own configuration is told
// to the operator, and nothing is stored.
TEST_F(ConnectSim, TheConnectsSetConfigIsReadBackAndSentAgainUntilTheBoardHasIt) {
    rig.LoadSettingsFile();
    struct Case {
        const char* what;
        int lostSets;
        bool refused;
        unsigned setConfigs, saves;  // SetConfigs that reached the board; SaveConfigs
        std::vector<wxString> warnings;
    } cases[] = {
        {"nothing lost", 0, false, 1, 1, {}},
        {"the SetConfig lost", 1, false, 1, 1, {}},
        {"the SetConfig lost three times", 3, false, 1, 1, {}},
        {"a board that keeps its own", 0, true, 5, 0, {"message.config_readback_differs"}},
    };
    float steps = 300;
    for (const Case& c : cases) {
        sim->ClearRecords();
        rig.view.warnings.clear();
        rig.config = Board();
        rig.config.xStepsPerMm = steps += 10;
        rig.config.boardAddress = 0x7F000001;
        rig.config.boardPort = sim->Port();
        sim->SetConfigRefused(c.refused);
        sim->LoseNext(TypeByte(PacketType::SetConfig), c.lostSets);
        ASSERT_TRUE(rig.client.Open("127.0.0.1", sim->Port())) << c.what;
        ASSERT_TRUE(rig.sequence->ConnectAndSync()) << c.what;
        EXPECT_TRUE(sim->WaitUntil(
            [&](const boardsim::BoardState&) { return Count(PacketType::ResetController) == 1; },
            5s))
            << c.what;
        EXPECT_EQ(c.setConfigs, Count(PacketType::SetConfig)) << c.what;
        EXPECT_EQ(c.saves, Count(PacketType::SaveConfig)) << c.what;
        EXPECT_EQ(!c.refused, sim->State().config.stepsPerMm[0] == steps) << c.what;
        EXPECT_EQ(!c.refused, sim->State().savedConfig.stepsPerMm[0] == steps)
            << c.what << ": stored only once confirmed";
        EXPECT_EQ(c.warnings, rig.view.warnings) << c.what;
        rig.client.Close();
    }
}

// A lossy link: requests of the configuration lost on the way do not fail the connect (at 20 %
// loss each way one GetConfig failed a third of the connects).
TEST_F(ConnectSim, LostConfigurationRequestsAreSentAgain) {
    sim->LoseNext(TypeByte(PacketType::GetConfig), 3);  // the fourth is answered
    rig.sequence->OnBtnConnect();
    EXPECT_TRUE(rig.host.connected);
    EXPECT_NE(std::string::npos, rig.DiagText().find("GetConfig contestado al intento 4"));
}

TEST_F(ConnectSim, UnansweredConnectInSelfTestNeitherSearchesNorWaitsForAnyone) {
    rig.LoadSettingsFile();
    UdpSocket silent;
    ASSERT_TRUE(silent.Open({0x7F000001, 0}));
    rig.config.boardPort = silent.LocalEndpoint().port;
    rig.host.selfTest = true;
    rig.sequence->OnBtnConnect();
    EXPECT_FALSE(rig.host.connected);
    EXPECT_TRUE(rig.view.direct.empty());
    EXPECT_TRUE(rig.view.Has("failed"));
    EXPECT_FALSE(std::filesystem::exists(rig.dir.Path() / "discover_log.txt"));
    EXPECT_NE(std::string::npos, rig.DiagText().find("modo autotest"));
}

struct BusyBoard : ConnectSim {
    // Connected, a long move under way and output 1 on.
    void StartJob() {
        rig.LoadSettingsFile();
        rig.sequence->OnBtnConnect();
        ASSERT_TRUE(rig.host.connected);
        SegmentEntry e;
        e.number = rig.client.NextSegmentNumber();
        e.endX = 300;
        e.cruiseSpeed = 5;
        ASSERT_TRUE(rig.client.SendLoadSegment(EncodeMove(rig.client.NextPacketNumber(), e)));
        ASSERT_TRUE(rig.client.SendSetOut1(true));
        ASSERT_TRUE(sim->WaitUntil(
            [](const boardsim::BoardState& b) { return (b.status.flags & 0x01) && b.outputs[0]; },
            5s));
        rig.host.running = true;
        rig.host.outputsOn = true;
    }
};

// Regression: a disconnect during a job left the board running its queue with the torch on.
TEST_F(BusyBoard, DisconnectAsksThenStopsTheBoardBeforeTheLinkCloses) {
    StartJob();
    rig.view.answers = {wxYES};
    rig.sequence->OnBtnConnect();
    ASSERT_EQ(std::vector<std::string>{"message.disconnect_job_active"}, rig.view.boxKeys);
    EXPECT_FALSE(rig.host.connected);
    EXPECT_FALSE(rig.client.IsOpen());
    EXPECT_TRUE(sim->WaitUntil(
        [](const boardsim::BoardState& b) {
            return !(b.status.flags & 0x01) && b.status.queueFill == 0 && !b.outputs[0] &&
                   !b.outputs[1] && !b.outputs[2] && b.spindlePermille == 0;
        },
        5s));
    EXPECT_EQ(1u, Count(PacketType::StopMotion));
    EXPECT_TRUE(rig.view.warnings.empty());
}

// The stop and the torch switch are lost on the way: the disconnect reads the statuses that
// follow and sends them again before the link closes; a board that never shows a stop is told
// (the last case: this board has no dead-man of its own).
TEST_F(BusyBoard, TheDisconnectsStopIsConfirmedBeforeTheLinkCloses) {
    struct Case {
        const char* what;
        int lostStops, lostSwitches;
        bool confirmed;
        int replyDelayMs = 0;
    } cases[] = {
        {"stop and switch lost once", 1, 1, true},
        {"stop lost twice", 2, 0, true},
        {"every stop lost", 99, 0, false},
        // Each answer arrives after the next round asked again: it still shows the stop.
        {"a board that answers 200 ms late", 0, 0, true, 200},
        {"a board that answers 200 ms late, the stop lost once", 1, 0, true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartJob();
        boardsim::LinkFaults late;
        late.delayOutMs = c.replyDelayMs;
        sim->SetFaults(late);
        sim->LoseNext(TypeByte(PacketType::StopMotion), c.lostStops);
        sim->LoseNext(TypeByte(PacketType::SetOut1), c.lostSwitches);
        rig.view.answers = {wxYES};
        rig.view.warnings.clear();
        rig.sequence->OnBtnConnect();
        EXPECT_FALSE(rig.client.IsOpen());
        const auto b = sim->State();
        if (c.confirmed) {
            EXPECT_FALSE(b.status.flags & 0x01);
            EXPECT_EQ(0, b.status.queueFill);
            EXPECT_FALSE(b.outputs[0]);
            EXPECT_TRUE(rig.view.warnings.empty());
        } else {
            ASSERT_EQ(1u, rig.view.warnings.size());
            EXPECT_EQ(Tr("banner.disconnect_stop_not_confirmed"), rig.view.warnings[0]);
        }
        sim->LoseNext(TypeByte(PacketType::StopMotion), 0);
        sim->SetFaults({});
    }
}

TEST_F(BusyBoard, DeclinedDisconnectLeavesEverythingRunning) {
    StartJob();
    rig.view.answers = {wxNO};
    rig.sequence->OnBtnConnect();
    EXPECT_TRUE(rig.host.connected);
    EXPECT_TRUE(rig.client.IsOpen());
    EXPECT_EQ(0, rig.host.threadsStopped);
    EXPECT_EQ(0u, Count(PacketType::StopMotion));
    EXPECT_TRUE(sim->State().outputs[0]);
}

TEST_F(BusyBoard, LinkLossStopsTheBoardWithoutAsking) {
    StartJob();
    rig.sequence->OnDisconnected();
    EXPECT_TRUE(rig.view.boxKeys.empty());
    EXPECT_TRUE(sim->WaitUntil(
        [](const boardsim::BoardState& b) { return !(b.status.flags & 0x01) && !b.outputs[0]; },
        5s));
}

// The link silent for 1.5 s from the moment the loss is declared (an outage of two seconds: ten
// silent status rounds declare it) while the board cuts, stands paused in a cut, or stands idle
// with output 1 on, then back. While it is silent the PC keeps sending the stop and output 1 off
// at the status period, it sends them again at the first status after the return, and output 1
// is off within one status round of the return; the outcome is only what a status showed.
TEST_F(BusyBoard, ALinkSilentAWhileThenBackHasOutputOneOffAtItsReturn) {
    using integrationtest::LitBoard;
    for (const auto& c : integrationtest::kLitBoardCases) {
        SCOPED_TRACE(c.what);
        if (c.at == LitBoard::IdleLit) {
            rig.LoadSettingsFile();
            rig.sequence->OnBtnConnect();
            ASSERT_TRUE(rig.host.connected);
            ASSERT_TRUE(rig.client.SendSetOut1(true));
            ASSERT_TRUE(sim->WaitUntil([](const boardsim::BoardState& b) { return b.outputs[0]; }, 5s));
            rig.host.outputsOn = true;
        } else {
            StartJob();
            if (c.at == LitBoard::PausedInACut) {
                ASSERT_TRUE(rig.client.SendSimple(TypeByte(PacketType::PauseMotion)));
                ASSERT_TRUE(sim->WaitUntil([](const boardsim::BoardState& b) { return b.held; }, 5s));
                rig.host.running = false;
                rig.host.paused = true;
            }
        }
        rig.view.warnings.clear();
        const size_t from = sim->ReceivedLog().size();
        sim->SilenceLinkFor(1500);
        auto told = ConnectSequence::StopOutcome::NotBusy;
        rig.sequence->OnLinkLost([&told](ConnectSequence::StopOutcome outcome) { told = outcome; });
        EXPECT_EQ(ConnectSequence::StopOutcome::Confirmed, told);
        EXPECT_FALSE(rig.client.IsOpen());
        const auto b = sim->State();
        EXPECT_FALSE(b.outputs[0]);
        EXPECT_FALSE(b.status.flags & 0x01);
        EXPECT_EQ(0, b.status.queueFill);
        EXPECT_TRUE(rig.view.warnings.empty()) << "the window tells a lost link in its own box";

        const auto log = sim->ReceivedLog();
        size_t silencedStops = 0, silencedSwitches = 0, back = log.size();
        for (size_t i = from; i < log.size(); ++i) {
            if (log[i].reason != "lost (link silenced)") {
                back = std::min(back, i);
                continue;
            }
            silencedStops += log[i].type == TypeByte(PacketType::StopMotion);
            silencedSwitches += log[i].type == TypeByte(PacketType::SetOut1);
        }
        EXPECT_GE(silencedStops, 3u) << "the stop went again at the status period while silent";
        EXPECT_GE(silencedSwitches, 3u);
        // The first round after the return carries output 1 off, before the second request.
        int requests = 0;
        bool switchedInFirstRound = false;
        for (size_t i = back; i < log.size() && requests < 2; ++i) {
            if (!log[i].accepted) continue;
            if (log[i].type == TypeByte(PacketType::RequestStatus)) ++requests;
            if (log[i].type == TypeByte(PacketType::SetOut1) && requests < 2)
                switchedInFirstRound = true;
        }
        EXPECT_TRUE(switchedInFirstRound);
    }
}

// A connect whose first status shows output 1 on with no job (the board stood lit when the link
// went) switches it off, confirmed by a later status, and says so; a board with it off hears
// nothing of it. On the old code the connect's ResetController dropped the job and left the
// torch on, and the banner read "Ready".
TEST_F(ConnectSim, AConnectThatFindsOutputOneOnSwitchesItOffAndSaysSo) {
    const struct {
        const char* what;
        bool lit;
        int lostSwitches;
    } cases[] = {
        {"output 1 off", false, 0},
        {"output 1 on", true, 0},
        {"output 1 on, the first switch lost", true, 1},
    };
    rig.LoadSettingsFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Another program left the board so.
            LogFile quiet(0, false, false, "/dev/null");
            ControllerClient other(quiet);
            MachineConfig ignored{};
            ASSERT_TRUE(other.Open("127.0.0.1", sim->Port()));
            ASSERT_TRUE(integrationtest::AskConfig(other, ignored));
            ASSERT_TRUE(other.SendSetOut1(c.lit));
            ASSERT_TRUE(sim->WaitUntil(
                [&](const boardsim::BoardState& b) { return b.outputs[0] == c.lit; }, 5s));
        }
        sim->LoseNext(TypeByte(PacketType::SetOut1), c.lostSwitches);
        rig.view.warnings.clear();
        rig.sequence->OnBtnConnect();
        ASSERT_TRUE(rig.host.connected);
        EXPECT_FALSE(sim->State().outputs[0]);
        if (c.lit) {
            ASSERT_EQ(1u, rig.view.warnings.size());
            EXPECT_EQ(Tr("banner.connect_output1_switched_off"), rig.view.warnings[0]);
        } else {
            EXPECT_TRUE(rig.view.warnings.empty());
        }
        rig.sequence->OnDisconnected();
    }
}

// The end of an unattended run stops the board even when the PC no longer counts a job (a trip
// or a failed check ended it on the PC's side).
TEST_F(BusyBoard, UnattendedEndStopsTheBoardWhateverThePcThinks) {
    StartJob();
    rig.host.running = false;
    rig.host.outputsOn = false;
    rig.sequence->DisconnectStoppingBoard();
    EXPECT_TRUE(rig.view.boxKeys.empty());
    EXPECT_FALSE(rig.client.IsOpen());
    EXPECT_EQ(1, rig.host.threadsStopped);
    EXPECT_TRUE(sim->WaitUntil(
        [](const boardsim::BoardState& b) {
            return !(b.status.flags & 0x01) && b.status.queueFill == 0 && !b.outputs[0] &&
                   b.spindlePermille == 0;
        },
        5s));
    EXPECT_EQ(0u, Count(PacketType::SaveConfig));
}

TEST_F(ConnectSim, DiagnosticsAreLoggedAndWarned) {
    sim->Restart(4);  // after a crash
    // A hole in the segment numbers: the middle one is lost on the way.
    ASSERT_TRUE(rig.client.Open("127.0.0.1", sim->Port()));
    MachineConfig ignored{};
    ASSERT_TRUE(integrationtest::AskConfig(rig.client, ignored));
    const uint32_t first = rig.client.NextSegmentNumber();
    sim->DropSegment(first + 1);
    for (uint32_t n = first; n < first + 3; ++n) {
        SegmentEntry e;
        e.number = n;
        e.endX = float(n - first + 1);
        e.cruiseSpeed = 50;
        ASSERT_TRUE(rig.client.SendLoadSegment(EncodeMove(rig.client.NextPacketNumber(), e)));
    }
    ASSERT_TRUE(
        sim->WaitUntil([](const boardsim::BoardState& b) { return b.diag.skipped == 1; }, 5s));
    rig.sequence->OnBoardDiag();
    const std::vector<wxString> expected = {"banner.diag_crash", "banner.diag_holes"};
    EXPECT_EQ(expected, rig.view.warnings);
    const std::string log = rig.DiagText();
    EXPECT_NE(std::string::npos, log.find("placa 1.4.2 reset=4 ")) << log;
    EXPECT_NE(std::string::npos, log.find("saltadas=1")) << log;
    EXPECT_NE(std::string::npos, log.find("diag.warn_crash")) << log;
}

TEST_F(ConnectSim, DiagnosticsOfAHealthyBoardWarnNothing) {
    ASSERT_TRUE(rig.client.Open("127.0.0.1", sim->Port()));
    rig.sequence->OnBoardDiag();
    EXPECT_TRUE(rig.view.warnings.empty());
    EXPECT_NE(std::string::npos, rig.DiagText().find("placa 1.4.2 reset=1 "));
}

}  // namespace

namespace {

using namespace connecttest;

// A board with a signing key of its own, for the key-pin cases.
struct SignedBoard {
    SignedBoard() {
        boardsim::SimOptions o;
        o.deadManMs = 0;
        sim = std::make_unique<boardsim::BoardSimulator>(o);
        auto side = std::make_unique<boardsim::SimSession>();
        side_ = side.get();
        sim->SetSessionSide(std::move(side));
        std::string error;
        EXPECT_TRUE(sim->Start(&error)) << error;
    }
    ~SignedBoard() { sim->Stop(); }
    boardsim::SimSession& Session() { return *side_; }
    std::unique_ptr<boardsim::BoardSimulator> sim;

private:
    boardsim::SimSession* side_ = nullptr;  // owned by the simulator
};

// One start of the application: its own client and connect sequence, the pins read from the
// shared file.
struct Start {
    Start(const std::filesystem::path& pinsFile, uint16_t port) : pins(pinsFile.string()) {
        rig.client.SetKeyPins(&pins);
        rig.LoadSettingsFile();
        rig.config.boardAddress = 0x7F000001;
        rig.config.boardPort = port;
        rig.sequence->OnBtnConnect();
    }
    FileBoardKeyPins pins;
    ConnectRig rig;
};

// The key-pin cases: the English texts, and the pins file that every start of the application
// in a case shares.
struct BoardKeyPins : ::testing::Test {
    void SetUp() override { LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini"); }
    void TearDown() override { TranslationTable = savedTexts; }
    const std::map<wxString, wxString> savedTexts = TranslationTable;
    TempWorkDir shared;
    const std::filesystem::path pinsFile = shared.Path() / "board_keys.txt";
};

// The first session pins the board's key in board_keys.txt and says so; a later start that meets
// another key for the same board refuses the session and tells the operator the cause and the
// way to accept a new board, instead of blaming another computer.
TEST_F(BoardKeyPins, ChangedKeyAfterARestartIsRefusedWithItsReason) {
    {
        SignedBoard board;
        Start first(pinsFile, board.sim->Port());
        ASSERT_TRUE(first.rig.host.connected);
        ASSERT_EQ(1u, first.rig.view.direct.size());
        EXPECT_NE(wxNOT_FOUND, first.rig.view.direct[0].Find("B0A7C0FFEE01"))
            << first.rig.view.direct[0];
        EXPECT_NE(wxNOT_FOUND, first.rig.view.direct[0].Find("fingerprint"));
        EXPECT_TRUE(std::filesystem::exists(pinsFile));
        first.rig.sequence->OnBtnConnect();  // disconnect
    }
    {
        SignedBoard same;  // a new simulator: the same identifier, a new random key
        Start second(pinsFile, same.sim->Port());
        ASSERT_EQ(1u, second.rig.view.direct.size());
        const wxString& text = second.rig.view.direct[0];
        EXPECT_NE(wxNOT_FOUND, text.Find("signs with another key")) << text;
        EXPECT_NE(wxNOT_FOUND, text.Find("board_keys.txt")) << text;
        EXPECT_EQ(SigningKeyReport::Outcome::Refused,
                  second.rig.client.LastSigningKeyReport().outcome);
        EXPECT_FALSE(second.rig.client.SessionActive())
            << "no session with a board whose key was refused";
    }
}

// The pin could not be written (board_keys.txt is a folder): the box told the operator that this
// PC now trusts the key, while the next start would trust any key. It says the protection is
// off now, and the connect goes on with the session.
TEST_F(BoardKeyPins, APinThatCannotBeStoredSaysTheProtectionIsOff) {
    std::filesystem::create_directory(pinsFile);
    SignedBoard board;
    Start first(pinsFile, board.sim->Port());
    ASSERT_TRUE(first.rig.host.connected);
    EXPECT_TRUE(first.rig.client.SessionActive());
    ASSERT_EQ(1u, first.rig.view.direct.size());
    const wxString& text = first.rig.view.direct[0];
    EXPECT_NE(wxNOT_FOUND, text.Find("could not be saved")) << text;
    EXPECT_NE(wxNOT_FOUND, text.Find("protection against a replaced controller is OFF")) << text;
    EXPECT_EQ(wxNOT_FOUND, text.Find("now trusts its signing key")) << text;
    first.rig.sequence->OnBtnConnect();  // disconnect
}

// A board whose key is pinned and whose hellos are lost: two lost hellos still end in the
// session; when none is answered the board is connected without a session, motion stays
// blocked and nothing is pushed to it, the operator reads why, and the blocked button connects
// again with a new handshake. Regression: two lost hellos made the connect go on untagged and
// the whole job ran without a session, with no word to the operator.
TEST_F(BoardKeyPins, ABoardWithAPinnedKeyThatAnswersNoHelloStaysBlockedUntilAConnectGetsIt) {
    SignedBoard board;
    {
        Start first(pinsFile, board.sim->Port());  // pins the key
        ASSERT_TRUE(first.rig.client.SessionActive());
        first.rig.sequence->OnBtnConnect();  // disconnect
    }
    const uint8_t hello = TypeByte(PacketType::SessionHello);
    board.sim->LoseNext(hello, 2);
    {
        Start second(pinsFile, board.sim->Port());
        EXPECT_TRUE(second.rig.client.SessionActive()) << "the third hello is answered";
        EXPECT_FALSE(second.rig.client.MotionBlocked("Jog"));
        second.rig.sequence->OnBtnConnect();
    }

    board.sim->LoseNext(hello, 3);
    board.sim->ClearRecords();
    Start third(pinsFile, board.sim->Port());
    ControllerClient& client = third.rig.client;
    ASSERT_TRUE(third.rig.host.connected);
    EXPECT_EQ(SigningKeyReport::Outcome::Unanswered, client.LastSigningKeyReport().outcome);
    EXPECT_FALSE(client.SessionActive());
    EXPECT_TRUE(client.MotionBlocked("Jog"));
    EXPECT_FALSE(client.SendJog(Axis::X, 1, 600));
    EXPECT_FALSE(client.SendSetOut1(true));
    EXPECT_EQ("connected 1.4 blocked banner.motion_blocked_hello", third.rig.view.events.back());
    ASSERT_EQ(1u, third.rig.view.direct.size());
    EXPECT_NE(wxNOT_FOUND, third.rig.view.direct[0].Find("B0A7C0FFEE01"));
    EXPECT_NE(wxNOT_FOUND, third.rig.view.direct[0].Find("did not answer the secure hello"))
        << third.rig.view.direct[0];
    EXPECT_EQ(0u, CountType(*board.sim, TypeByte(PacketType::SetConfig)));
    EXPECT_EQ(0u, CountType(*board.sim, TypeByte(PacketType::ResetController)));
    MotionGate gate;
    GateBoxes boxes;
    EXPECT_FALSE(gate.CheckMotionAllowed(false, client, boxes));
    EXPECT_EQ(std::vector<std::string>{"message.board_hello_unanswered_motion"}, boxes.keys);

    // The operator presses the button again: it connects again, and the hello is answered.
    third.rig.view.direct.clear();
    third.rig.sequence->OnBtnConnect();
    EXPECT_TRUE(third.rig.host.connected);
    EXPECT_EQ(SigningKeyReport::Outcome::Matches, client.LastSigningKeyReport().outcome);
    EXPECT_TRUE(client.SessionActive());
    EXPECT_FALSE(client.MotionBlocked("Jog"));
    EXPECT_EQ("connected 1.4", third.rig.view.events.back());
    EXPECT_TRUE(gate.CheckMotionAllowed(false, client, boxes));
    EXPECT_GE(CountType(*board.sim, TypeByte(PacketType::ResetController)), 1u);
    third.rig.sequence->OnBtnConnect();
}

// A board that answers the hello but ends it without a session: one whose key is pinned is
// connected with motion blocked and nothing pushed, the operator reads the cause, and the blocked
// button connects again; one with no pinned key is used untagged as before (the protocol's rule
// for boards without sessions). Regression: a pinned board that offered no session, or whose
// reply failed its signature, was used untagged with no word to the operator.
TEST_F(BoardKeyPins, APinnedBoardThatOffersNoSessionOrFailsItsSignatureStaysBlocked) {
    using Outcome = SigningKeyReport::Outcome;
    const struct Case {
        const char* name;
        bool pinned;
        std::function<void(boardsim::SimSession&)> fault;
        Outcome outcome;
        const char* banner;  // nullptr: usable untagged
        const char* cause;   // in the box at connect
        const char* motionBox;
    } cases[] = {
        {"pinned, status 7", true, [](boardsim::SimSession& s) { s.SetOfferSessions(false, 7); },
         Outcome::Declined, "banner.motion_blocked_declined", "offered no session",
         "message.board_hello_declined_motion"},
        {"pinned, status 1", true, [](boardsim::SimSession& s) { s.SetOfferSessions(false, 1); },
         Outcome::Declined, "banner.motion_blocked_declined", "offered no session",
         "message.board_hello_declined_motion"},
        {"pinned, bad signature", true,
         [](boardsim::SimSession& s) { s.SetHelloFault(boardsim::HelloFault::BadSignature); },
         Outcome::SignatureFailed, "banner.motion_blocked_signature", "fails the signature check",
         "message.board_hello_bad_signature_motion"},
        {"pinned, signed key not on the curve", true,
         [](boardsim::SimSession& s) { s.SetHelloFault(boardsim::HelloFault::GarbageKey); },
         Outcome::SignatureFailed, "banner.motion_blocked_signature", "fails the signature check",
         "message.board_hello_bad_signature_motion"},
        {"no pin, status 7", false, [](boardsim::SimSession& s) { s.SetOfferSessions(false, 7); },
         Outcome::None, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(pinsFile);  // each row starts with a board never seen
        SignedBoard board;
        if (c.pinned) {
            Start first(pinsFile, board.sim->Port());
            ASSERT_TRUE(first.rig.client.SessionActive());
            first.rig.sequence->OnBtnConnect();  // disconnect
        }
        c.fault(board.Session());
        board.sim->ClearRecords();
        Start start(pinsFile, board.sim->Port());
        ControllerClient& client = start.rig.client;
        ASSERT_TRUE(start.rig.host.connected);
        EXPECT_EQ(c.outcome, client.LastSigningKeyReport().outcome);
        EXPECT_FALSE(client.SessionActive());
        MotionGate gate;
        GateBoxes boxes;
        if (!c.banner) {
            EXPECT_FALSE(client.MotionBlocked("Jog"));
            EXPECT_TRUE(gate.CheckMotionAllowed(false, client, boxes));
            EXPECT_EQ("connected 1.4", start.rig.view.events.back());
            EXPECT_TRUE(start.rig.view.direct.empty());
            EXPECT_GE(CountType(*board.sim, TypeByte(PacketType::ResetController)), 1u);
            start.rig.sequence->OnBtnConnect();
            continue;
        }
        EXPECT_TRUE(client.MotionBlocked("Jog"));
        EXPECT_FALSE(client.SendJog(Axis::X, 1, 600));
        EXPECT_FALSE(client.SendSetOut1(true));
        EXPECT_EQ(std::string("connected 1.4 blocked ") + c.banner,
                  start.rig.view.events.back());
        ASSERT_EQ(1u, start.rig.view.direct.size());
        EXPECT_NE(wxNOT_FOUND, start.rig.view.direct[0].Find("B0A7C0FFEE01"));
        EXPECT_NE(wxNOT_FOUND, start.rig.view.direct[0].Find(c.cause))
            << start.rig.view.direct[0];
        EXPECT_EQ(0u, CountType(*board.sim, TypeByte(PacketType::SetConfig)));
        EXPECT_EQ(0u, CountType(*board.sim, TypeByte(PacketType::ResetController)));
        EXPECT_FALSE(gate.CheckMotionAllowed(false, client, boxes));
        EXPECT_EQ(std::vector<std::string>{c.motionBox}, boxes.keys);

        // The board offers its session again; one press of the blocked button connects again.
        board.Session().SetOfferSessions(true);
        board.Session().SetHelloFault(boardsim::HelloFault::None);
        start.rig.sequence->OnBtnConnect();
        EXPECT_TRUE(start.rig.host.connected);
        EXPECT_EQ(Outcome::Matches, client.LastSigningKeyReport().outcome);
        EXPECT_TRUE(client.SessionActive());
        EXPECT_FALSE(client.MotionBlocked("Jog"));
        EXPECT_EQ("connected 1.4", start.rig.view.events.back());
        EXPECT_GE(CountType(*board.sim, TypeByte(PacketType::ResetController)), 1u);
        start.rig.sequence->OnBtnConnect();
    }
}

}  // namespace
