// Output 1 follows the program wherever the job goes, against the simulator: a paused machine
// holds nothing lit (whatever paused it), and the job goes on lit only through the program's own
// M3 and its dwell, before any motion; a reverse runs dark, the forward run after it lights only
// through the program's own M3, a run from a line inside an M3 region lights before its first
// cut, and a board that kept its counters from an earlier process does not let the torch come
// on ahead of the motion.

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    // Back at X0 Y0 after the row before (an MDI rapid), with the records of that row gone.
    void BackToTheStart() {
        if (std::abs(MachineX()) > kTol || std::abs(MachineY()) > kTol) {
            view.mdiText = "G0 X0 Y0";
            rc.ExecuteMdi();
            ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
            ASSERT_TRUE(PumpToTheEnd()) << Logs();
        }
        sim.ClearRecords();
        host.ClearExecuted();
    }
};

TEST_F(TorchSim, AReverseSwitchesOutputOneOffOverARapidAndOutOfAnM3Region) {
    Load(kTwoCuts);
    rc.OnBtnRunClicked();
    PauseWhen([&] {
        Sample(true);
        return MachineX() > 21.5;
    });
    ASSERT_FALSE(sim.State().outputs[0]) << "paused inside the second cut, dark";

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

// X: rapid 0-5, M3, a cut of 600 chords of 0.1 mm to X65 at 1200 mm/min, M5: more than twice
// the entries the board's queue holds, so batches still go out in the middle of the cut.
std::string LongCut() {
    std::string text = "G0 X5\nM3\n";
    for (int k = 1; k <= 600; ++k) {
        char line[40];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%.1f F1200\n" : "G1 X%.1f\n", 5 + 0.1 * k);
        text += line;
    }
    return text + "M5\n";
}

// Whatever pauses the job inside a cut, the board stands with output 1 off (switched off once it
// stood, confirmed by its status), moves made in the pause and the way back to the pause point
// run dark, and the job goes on only after the program's own M3 has lit output 1 again and its
// dwell has passed, before the first entry.
TEST_F(TorchSim, APausedMachineStandsDarkAndGoesOnLitOnlyThroughTheM3AndItsDwell) {
    enum class Way { PauseButton, LinkHold, CancelAnsweredNo };
    const struct {
        const char* name;
        Way way;
        bool jogY;        // a continuous jog of about 3 mm in Y in the pause
        const char* mdi;  // an MDI line in the pause
        int offLost;      // copies of the pause's switch off lost on the way
    } rows[] = {
        {"the Pause button", Way::PauseButton, false, "", 0},
        {"the Pause button, its switch off lost twice", Way::PauseButton, false, "", 2},
        {"a link hold", Way::LinkHold, false, "", 0},
        {"the cancel's box, answered No", Way::CancelAnsweredNo, false, "", 0},
        {"a jog in the pause", Way::PauseButton, true, "", 0},
        {"an MDI move in the pause", Way::PauseButton, false, "G0 Y3", 0},
    };
    constexpr int kDwellMs = 300;
    runtime.spinUpDwellMs = kDwellMs;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(BackToTheStart());
        Load(LongCut());
        rc.OnBtnRunClicked();
        ASSERT_TRUE(Pump([&] { return MachineX() > 12; })) << Logs();
        ASSERT_TRUE(sim.State().outputs[0]) << "cutting";

        // Output 1 on while the job is paused, or anywhere off the cut's line (a jog, an MDI
        // move, the way back over the safe height).
        bool litPaused = false, litOffTheCut = false, litBoxOpen = false;
        auto sample = [&] {
            const auto b = sim.State();
            if (!b.outputs[0]) return;
            if (runtime.paused.load()) litPaused = true;
            if (std::abs(b.positionMm[1]) > kTol || std::abs(b.positionMm[2]) > kTol)
                litOffTheCut = true;
        };
        if (row.offLost > 0) sim.LoseNext(TypeByte(PacketType::SetOut1), row.offLost);
        switch (row.way) {
            case Way::PauseButton: rc.OnBtnPauseClicked(); break;
            case Way::LinkHold: sim.LoseNext(TypeByte(PacketType::SegmentBatch), 1); break;
            case Way::CancelAnsweredNo:
                view.answers = {wxNO};
                view.whileBoxOpen = [&] { litBoxOpen = sim.State().outputs[0]; };
                rc.OnBtnRunClicked();
                break;
        }
        if (row.way == Way::PauseButton) {
            ASSERT_TRUE(Pump([&] {
                sample();
                return rc.CurrentRunState() == RunState::Pausado;
            })) << Logs();
            EXPECT_FALSE(sim.State().outputs[0]) << "the pause settled lit";
            if (row.jogY) {
                ASSERT_TRUE(runtime.client.SendJog(Axis::Y, 1, 600));
                ASSERT_TRUE(Pump([&] {
                    sample();
                    return MachineY() > 3;
                })) << Logs();
                ASSERT_TRUE(runtime.client.SendSimple(TypeByte(PacketType::StopJog)));
            }
            if (*row.mdi) {
                view.mdiText = row.mdi;
                rc.ExecuteMdi();
            }
            // The machine stands in the pause for a while: dark all along.
            Pump([&] {
                sample();
                return false;
            }, 500ms);
            ASSERT_EQ(rc.CurrentRunState(), RunState::Pausado) << Logs();
            rc.OnBtnPauseClicked();  // Resume
        }
        ASSERT_TRUE(Pump([&] {
            sample();
            return rc.CurrentRunState() == RunState::Parado && BoardIdle() &&
                   std::abs(MachineX() - 65) < kTol;
        }, 60s)) << Logs();
        EXPECT_EQ(runtime.stop.load(), 0) << Logs();
        EXPECT_FALSE(litPaused) << "output 1 on while the job was paused";
        EXPECT_FALSE(litOffTheCut) << "output 1 on off the cut's line";
        EXPECT_FALSE(litBoxOpen) << "output 1 on while the cancel's box was open";
        if (row.way == Way::CancelAnsweredNo) {
            ASSERT_FALSE(view.boxes.empty());
            EXPECT_EQ(view.boxes.back(), "message.confirm_cancel_job");
        }
        if (row.way == Way::LinkHold) {
            EXPECT_GE(rc.LinkHolds(), 1) << Logs();
        }

        // On the wire: the pause, output 1 off before the re-injection's flush, then output 1
        // on (the program's M3) and its dwell before the first entry after the flush.
        const auto log = sim.ReceivedLog();
        auto next = [&](size_t from, PacketType type) {
            for (size_t k = from; k < log.size(); ++k)
                if (log[k].type == TypeByte(type) && log[k].accepted) return k;
            return log.size();
        };
        const size_t pause = next(0, PacketType::PauseMotion);
        const size_t flush = next(pause, PacketType::QueueFlush);
        ASSERT_LT(flush, log.size()) << "the job was re-injected";
        EXPECT_LT(next(pause, PacketType::SetOut1), flush) << "output 1 off in the pause";
        const size_t lit = next(flush, PacketType::SetOut1);
        const size_t entry = next(flush, PacketType::SegmentBatch);
        ASSERT_LT(entry, log.size());
        ASSERT_LT(lit, entry) << "output 1 on before the first entry";
        EXPECT_GE(log[entry].timeMs - log[lit].timeMs, kDwellMs) << "the M3's dwell";
        int m3 = 0;
        for (const auto& m : host.Executed()) m3 += m.first == 3;
        EXPECT_GE(m3, 2) << "the program's M3, then once more to go on";
        EXPECT_FALSE(sim.State().outputs[0]) << "the program's M5 at the end";
    }
}

// Run from a cut inside the region of the M3 of file line 2: the machine rapids dark from where it
// stands to the line's own start (the end of the line before it), the M3 goes out there, and the
// cut runs from that point as the program has it, never from where the machine stood.
TEST_F(TorchSim, RunFromALineInsideAnM3RegionLightsBeforeTheFirstCut) {
    const struct {
        const char* line;
        double startX;  // the end of the line before it
    } cases[] = {
        {"2", 5},   // the M3 line itself: lit at the program's position, not where it stands
        {"3", 5},   // the first cut: 0-5 is the program's own dark rapid
        {"7", 25},  // a later one: nothing of 0-25 is cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_NO_FATAL_FAILURE(BackToTheStart());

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
    view.startLineText = "4";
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
