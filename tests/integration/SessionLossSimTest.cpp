// A board that loses this computer's session and answers the new hello without offering one,
// against the simulator: motion stays blocked, what only makes the machine safer (the stop, the
// outputs off, spindle 0, a queue flush) goes out untagged, the form a board without a session
// takes, so output 1 goes off; the operator is told.

#include <string>

#include "RunControlSimFixture.h"
#include "LitBoardCases.h"
#include "core/Translation.h"

namespace {

using namespace std::chrono_literals;
using namespace runcontrolsim;

struct SessionLossSim : RunControlSim {
    void SetUp() override {
        RunControlSim::SetUp();
        // The window's session host: M3/M4 switch output 1 on, M5 and M30 off.
        host.onMcode = [this] {
            const int code = host.Executed().back().first;
            runLink.SendSetOutput(1, code == 3 || code == 4);
        };
    }
    bool Lit() const { return sim.State().outputs[0]; }
};

bool OnlyMakesSafer(uint8_t type) {
    switch (static_cast<PacketType>(type)) {
        case PacketType::StopMotion:
        case PacketType::SetOut1:
        case PacketType::SetOut2:
        case PacketType::SetOut3:
        case PacketType::QueueFlush:
            return true;
        default:
            return false;
    }
}

// The session dropped while the board cuts, while it stands paused in a cut and while it stands
// idle with output 1 on, and the hello after it declined. On the old code every output off went
// out tagged with the lost session's key and the board dropped it: output 1 stayed on.
TEST_F(SessionLossSim, ABoardThatLostTheSessionAndOffersNoneTakesTheStopAndTheOutputsOff) {
    using integrationtest::LitBoard;
    for (const auto& c : integrationtest::kLitBoardCases) {
        SCOPED_TRACE(c.what);
        if (c.at == LitBoard::IdleLit) {
            ASSERT_TRUE(runLink.SendSetOutput(1, true));
        } else {
            Load("G0 X5\nM3\nG1 X80 F600\nM5\n");
            rc.OnBtnRunClicked();
            ASSERT_TRUE(Pump([&] { return MachineX() > 6 && Lit(); })) << Logs();
            if (c.at == LitBoard::PausedInACut) {
                rc.OnBtnPauseClicked();
                ASSERT_TRUE(PumpState(RunState::Pausado)) << Logs();
            }
        }
        ASSERT_TRUE(Pump([&] { return Lit() || c.at == LitBoard::PausedInACut; })) << Logs();

        const size_t from = sim.ReceivedLog().size();
        session->SetOfferSessions(false);
        sim.DropSession();
        const std::string told = "WARN: " + Tr("message.session_lost_declined").utf8_string();
        ASSERT_TRUE(Pump([&] { return Logged(told) && !Lit() && BoardIdle(); })) << Logs();

        EXPECT_TRUE(runtime.client.SessionDeclinedAfterLoss());
        EXPECT_FALSE(runtime.client.SendJog(Axis::X, 1, 600)) << "motion stays blocked";
        EXPECT_EQ(runtime.run.load(), 0);
        size_t switchedOff = 0;
        const auto log = sim.ReceivedLog();
        for (size_t i = from; i < log.size(); ++i) {
            if (!OnlyMakesSafer(log[i].type)) continue;
            EXPECT_TRUE(log[i].accepted) << "type " << int(log[i].type) << ": " << log[i].reason;
            switchedOff += log[i].type == TypeByte(PacketType::SetOut1);
        }
        EXPECT_GE(switchedOff, 1u);

        // A board that offers a session again gets one, and motion with it.
        session->SetOfferSessions(true);
        ASSERT_TRUE(Pump([&] { return !runtime.client.SessionLostFlag(); }, 10s)) << Logs();
        EXPECT_FALSE(runtime.client.SessionDeclinedAfterLoss());
        std::lock_guard<std::mutex> lock(logLock);
        logs.clear();
    }
}

}  // namespace
