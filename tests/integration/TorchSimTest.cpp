// Output 1 follows the program wherever the job goes, against the simulator: backwards onto a
// rapid or a move of an M5 region, or out of an M3 region, it goes off first, the forward run
// after a reverse lights only through the program's own M3, a run from a line inside an M3
// region lights before its first cut, and a board that kept its counters from an earlier process
// does not let the torch come on ahead of the motion.

#include <algorithm>
#include <cmath>
#include <string>

#include "RunControlSimFixture.h"

namespace {

using namespace std::chrono_literals;
using namespace runcontrolsim;

// X: rapid 0-5, M3, cuts 5-10-15, M5, rapid 15-18, a feed move 18-20 with the torch off (a
// lead-in the program runs dark), M3, cut 20-25, M5.
constexpr const char* kTwoCuts =
    "G0 X5\nM3\nG1 X10 F600\nG1 X15\nM5\nG0 X18\nG1 X20\nM3\nG1 X25\nM5\n";

// Before the first M3 and between the M5 and the second M3: a rapid or a move of an M5 region.
bool InDark(double x) { return x < 4.95 || (x > 15.05 && x < 19.95); }
bool InCut(double x) { return (x > 5.05 && x < 14.95) || (x > 20.05 && x < 24.95); }

struct TorchSim : RunControlSim {
    void SetUp() override {
        RunControlSim::SetUp();
        // The window's session host: M3/M4 switch output 1 on, M5 and M30 off.
        host.onMcode = [this] {
            const int code = host.Executed().back().first;
            runLink.SendSetOutput(1, code == 3 || code == 4);
        };
    }
    // A sample of the board: moving along a rapid or an M5 region with output 1 on is always
    // wrong; moving along a cut with it off is wrong while `cutsLit` (forward).
    void Sample(bool cutsLit) {
        const auto b = sim.State();
        if (!(b.status.flags & kFlagMotionActive)) return;
        const double x = b.positionMm[0];
        if (InDark(x) && b.outputs[0]) litInDark = x;
        if (cutsLit && InCut(x) && !b.outputs[0]) darkInCut = x;
    }
    double litInDark = -1, darkInCut = -1;
};

TEST_F(TorchSim, AReverseSwitchesOutputOneOffOverARapidAndOutOfAnM3Region) {
    Load(kTwoCuts);
    rc.OnBtnRunClicked();
    PauseWhen([&] {
        Sample(true);
        return MachineX() > 21.5;
    });
    ASSERT_TRUE(sim.State().outputs[0]) << "paused inside the second cut, lit";

    rc.OnBtnReverseClicked();
    ASSERT_TRUE(PumpState(RunState::Retrocediendo)) << Logs();
    ASSERT_TRUE(Pump([&] {
        Sample(false);
        return rc.CurrentRunState() == RunState::Pausado && BoardIdle();
    })) << Logs();
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << "back at the program's start";
    EXPECT_LT(litInDark, 0) << "lit outside an M3 region in the reverse at X=" << litInDark;
    EXPECT_FALSE(sim.State().outputs[0]);

    rc.OnBtnPauseClicked();  // forward over the whole program
    ASSERT_TRUE(Pump([&] {
        Sample(true);
        return rc.CurrentRunState() == RunState::Parado && BoardIdle() &&
               std::abs(MachineX() - 25) < kTol;
    })) << Logs();
    EXPECT_LT(litInDark, 0) << "lit outside an M3 region after the reverse at X=" << litInDark;
    EXPECT_LT(darkInCut, 0) << "a cut ran dark at X=" << darkInCut;
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_FALSE(sim.State().outputs[0]);
}

// Run from a cut inside the region of the M3 of line 1: the machine rapids dark from where it
// stands to the line's own start (the end of the line before it), the M3 goes out there, and the
// cut runs from that point as the program has it, never from where the machine stood.
TEST_F(TorchSim, RunFromALineInsideAnM3RegionLightsBeforeTheFirstCut) {
    const struct {
        const char* line;
        double startX;  // the end of the line before it
    } cases[] = {
        {"1", 5},   // the M3 line itself: lit at the program's position, not where it stands
        {"2", 5},   // the first cut: 0-5 is the program's own dark rapid
        {"6", 25},  // a later one: nothing of 0-25 is cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (std::abs(MachineX()) > kTol) {  // back to X0 after the row before
            view.mdiText = "G0 X0";
            rc.ExecuteMdi();
            ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
            ASSERT_TRUE(PumpToTheEnd()) << Logs();
        }
        sim.ClearRecords();
        host.ClearExecuted();

        Load("G0 X5\nM3\nG1 X10 F600\nG1 X15\nG1 X20\nG1 X25\nG1 X30\nM5\n");
        view.startLineText = c.line;
        rc.OnBtnRunFromLine();
        double litAt = -1, darkAt = -1;
        ASSERT_TRUE(Pump([&] {
            const auto b = sim.State();
            if (b.status.flags & kFlagMotionActive) {
                const double x = b.positionMm[0];
                if (b.outputs[0] && x < c.startX - kTol && litAt < 0) litAt = x;
                if (!b.outputs[0] && x > c.startX + kTol) darkAt = x;
            }
            return rc.CurrentRunState() == RunState::Parado && BoardIdle() &&
                   std::abs(MachineX() - 30) < kTol;
        })) << Logs();
        EXPECT_LT(litAt, 0) << "lit on the way to the line's start at X=" << litAt;
        EXPECT_LT(darkAt, 0) << "the cut ran without the torch at X=" << darkAt;
        ASSERT_FALSE(host.Executed().empty());
        EXPECT_EQ(3, host.Executed().front().first);
        EXPECT_FALSE(sim.State().outputs[0]) << "the program's M5 at the end";

        // A rapid to the line's start, then the program's cuts from there at its feed.
        const auto moves = MovesTraced();
        ASSERT_GE(moves.size(), 2u);
        EXPECT_NEAR(moves.front().start[0], 0, kTol);
        EXPECT_NEAR(moves.front().end[0], c.startX, kTol) << "the first move ends at the line's start";
        EXPECT_GT(moves.front().plannedCruise, 10.5) << "a rapid";
        for (size_t k = 1; k < moves.size(); ++k) {
            EXPECT_GE(moves[k].start[0], c.startX - kTol) << "move " << k;
            EXPECT_LE(moves[k].plannedCruise, 10.0 + 1e-3) << "move " << k << ": F600";
        }
        EXPECT_NEAR(moves.back().end[0], 30, kTol);
    }
}

// Run from an M5 line inside a cut: the torch in force before it never comes on (a pierce that
// the line's own M5 would put out at once); the rest runs dark from the program's position.
TEST_F(TorchSim, RunFromAnM5LineLightsNothing) {
    Load("G0 X5\nM3\nG1 X10 F600\nM5\nG1 X15\n");
    view.startLineText = "3";
    rc.OnBtnRunFromLine();
    bool lit = false;
    ASSERT_TRUE(Pump([&] {
        lit = lit || sim.State().outputs[0];
        return rc.CurrentRunState() == RunState::Parado && BoardIdle() &&
               std::abs(MachineX() - 15) < kTol;
    })) << Logs();
    EXPECT_FALSE(lit);
    for (const auto& m : host.Executed()) EXPECT_NE(m.first, 3) << "the M3 in force went out";
    const auto moves = MovesTraced();
    ASSERT_FALSE(moves.empty());
    EXPECT_NEAR(moves.front().end[0], 10, kTol) << "first to the program's position at the M5";
}

// A second application process against a board that stayed on: the board still reports the
// segment numbers of the first one, and the new process's M3 waits for its own rapid.
TEST_F(TorchSim, ASecondProcessAgainstABoardThatKeptItsCountersLightsOnlyAtItsM3) {
    // The first process: a job of some 60 entries, then it goes away.
    std::string text = "G1 X1 F6000\n";
    for (int k = 2; k <= 60; ++k) text += "G1 X" + std::to_string(k % 2) + "\n";
    text += "G0 X0\n";
    Load(text);
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    const boardsim::BoardState kept = sim.State();
    ASSERT_GE(kept.status.lastExecSeg, 60u);
    runtime.StopThreads();
    runtime.client.Close();

    // The second process: its own runtime and run control, connected as the window does.
    MachineRuntime second;
    runtimetest::FakeHost secondHost;
    secondHost.limits = host.limits;
    HookedRunLink secondLink{second.client};
    LiveView secondView;
    RunControl secondRc{second, secondLink, secondView, axes};
    secondRc.SetDiagEnabled([] { return false; });
    secondRc.SetLogSink([](const char*, const wxString&) {});
    secondRc.SetWarnSink([](const wxString&) {});
    secondHost.onMcode = [&] {
        const int code = secondHost.Executed().back().first;
        secondLink.SendSetOutput(1, code == 3 || code == 4);
    };
    ASSERT_TRUE(second.client.Open("127.0.0.1", sim.Port()));
    MachineConfig config{};
    ASSERT_TRUE(integrationtest::AskConfig(second.client, config));
    second.client.Handshake();
    ASSERT_TRUE(second.client.SendSimple(TypeByte(PacketType::ResetController)));
    second.machineConfig = config;
    second.SetSessionHost(&secondHost);
    second.connected = 1;
    second.StartThreads();
    auto pump = [&](auto condition) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            secondRc.OnStatusPoll();
            secondView.RunQueued();
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    };
    ASSERT_TRUE(pump([&] { return second.client.LastStatus().header.sequence != 0; }));

    {
        GcodeParser parser;
        auto lines = parser.ParseText("G0 X20\nM3\nG1 X25 F600\nM5\n");
        std::lock_guard<std::mutex> lock(second.programLinesLock);
        second.programLines = std::move(lines);
    }
    sim.ClearRecords();
    secondRc.OnBtnRunClicked();
    double litAt = -1;
    ASSERT_TRUE(pump([&] {
        const auto b = sim.State();
        if (b.outputs[0] && b.positionMm[0] < 19.95) litAt = b.positionMm[0];
        return secondRc.CurrentRunState() == RunState::Parado &&
               !(b.status.flags & kFlagMotionActive) && std::abs(b.positionMm[0] - 25) < kTol;
    }));
    EXPECT_LT(litAt, 0) << "output 1 came on along the rapid at X=" << litAt;
    // Its entries are numbered above the counters the board kept: none of those can read as an
    // entry of this process, executed before it ran.
    const auto trace = sim.Trace();
    ASSERT_FALSE(trace.empty());
    for (const auto& e : trace)
        EXPECT_GT(e.number, std::max(kept.status.activeSeg, kept.status.lastExecSeg));
    second.StopThreads();
    second.client.Close();
}

}  // namespace
