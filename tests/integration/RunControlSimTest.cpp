// Run control against the board simulator: whole jobs, pauses, reverse, cancel, trips, run
// from line and MDI, the executed path checked against the program.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <string>
#include <vector>

#include "RunControlSimFixture.h"

namespace {

using namespace std::chrono_literals;
using namespace runcontrolsim;

TEST_F(RunControlSim, RunsAProgramToTheEnd) {
    Load("G1 X10 F1500\nG1 Y8\nG1 X0\nG1 Y0\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(runtime.run.load(), 0);
    EXPECT_TRUE(Logged("FSM: Parado -> Corriendo"));
    EXPECT_TRUE(Logged("FSM: Corriendo -> Parado"));
    const auto trace = MovesTraced();
    ASSERT_EQ(trace.size(), 4u);
    for (const auto& e : trace) EXPECT_TRUE(e.completed);
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{0, 0, 0}, {10, 0, 0}, {10, 8, 0}, {0, 8, 0}, {0, 0, 0}},
                             kTol),
              "");
}

// The plan in stretches of one rest each, every later stretch held back until the board has
// executed all that was sent: the board stands idle at each stretch's end while the planning
// goes on, and the job stays running through it and runs the whole program, in order.
TEST_F(RunControlSim, AJobWhosePlanComesInStretchesRunsThemAllAndStaysRunningBetween) {
    Load("G1 X10 F1500\nG0 X12 Z2\nG1 Z0 F600\nG1 Y8 F1500\nG0 X0 Z3\nG0 Z0\nG1 Y0\n");
    rc.SetStretchRecords(1, 1);
    std::atomic<int> heldAtAnEnd{0};
    rc.SetBeforePublish([&](size_t stretch) {
        if (stretch == 0) return;
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            bool allSent = false;
            {
                std::lock_guard<std::mutex> lock(runtime.programLock);
                allSent = runtime.sendPosition == runtime.segments.size();
            }
            const uint32_t sent = runtime.lastSentSeg.load();
            if (allSent && sent != 0 && runtime.lastExecSeg.load() >= sent) {
                heldAtAnEnd.fetch_add(1);
                return;
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_GE(heldAtAnEnd.load(), 2) << "the board caught up with the plan at stretch ends";
    EXPECT_EQ(runtime.run.load(), 0);
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    {
        std::lock_guard<std::mutex> lock(logLock);
        std::vector<std::string> fsm;
        for (const auto& l : logs)
            if (l.rfind("FSM: ", 0) == 0) fsm.push_back(l);
        EXPECT_EQ(fsm, (std::vector<std::string>{"FSM: Parado -> Corriendo",
                                                 "FSM: Corriendo -> Parado"}));
    }
    for (const auto& e : sim.Trace()) EXPECT_TRUE(e.completed);
    EXPECT_EQ(FollowsInOrder(sim.Path(),
                             {{0, 0, 0}, {10, 0, 0}, {10, 0, 2}, {12, 0, 2}, {12, 0, 0},
                              {12, 8, 0}, {12, 8, 3}, {0, 8, 3}, {0, 8, 0}, {0, 0, 0}},
                             kTol),
              "");
}

// A plan that takes a while: statuses asked for after Run come in while it is built, the board
// standing idle on fresh evidence. The plan is then installed just while a status round is being
// handled (the planning thread held until the round reads the status, the round until the plan
// is in). From Run to the first motion every round sees the job Running, never Stopped, and the
// program job is not taken for ended before its first entry went out.
TEST_F(RunControlSim, TheJobStaysRunningFromRunToItsFirstMotion) {
    Load("G1 X10 F1500\nG1 Y8\n");
    std::mutex m;
    std::condition_variable cv;
    bool planReady = false, armed = false, statusRead = false;
    rc.SetBeforePublish([&](size_t) {
        std::unique_lock<std::mutex> lock(m);
        planReady = true;
        cv.wait_for(lock, 20s, [&] { return statusRead; });
    });
    runLink.onReadStatus = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            if (!armed || statusRead) return;
            statusRead = true;
        }
        cv.notify_all();
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (rc.Planning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
    };

    rc.OnBtnRunClicked();
    const uint32_t afterRun = runLink.NextPacketNumber();
    std::vector<RunState> seen;
    bool jobKept = true;
    auto record = [&] {
        const RunState now = rc.CurrentRunState();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        jobKept = jobKept && runtime.programJob.load() != 0;
    };
    ASSERT_TRUE(Pump([&] {
        record();
        std::lock_guard<std::mutex> lock(m);
        const uint32_t sequence = runtime.client.LastStatus().header.sequence;
        return planReady && static_cast<int32_t>(sequence - afterRun) > 2 && BoardIdle();
    })) << Logs();
    {
        std::lock_guard<std::mutex> lock(m);
        armed = true;
    }
    ASSERT_TRUE(Pump([&] {
        record();
        return MachineX() > 0.5;
    })) << Logs();
    runLink.onReadStatus = nullptr;
    EXPECT_TRUE(statusRead) << "the plan went in during a status round";
    std::string names;
    for (RunState s : seen) names += std::string(RunStateName(s)) + " ";
    EXPECT_EQ(names, "Corriendo ") << Logs();
    EXPECT_TRUE(jobKept) << "the program job ended before it moved";
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{0, 0, 0}, {10, 0, 0}, {10, 8, 0}}, kTol), "");
}

// Pause held inside segment 1; an MDI move of 2 mm in Y during the pause; the resume returns
// over safe Z to the anchor and goes on along segment 1 from there (not back to its start).
TEST_F(RunControlSim, PauseInsideASegmentThenMdiThenResumeAlongIt) {
    Load("G1 X20 F600\nG1 Y6\n");
    rc.OnBtnRunClicked();
    PauseWhen([&] { return MachineX() > 4; });
    EXPECT_TRUE(rc.boundaryInside);
    const Point anchor = {runtime.pauseAnchor[0], runtime.pauseAnchor[1], runtime.pauseAnchor[2]};
    EXPECT_GT(anchor[0], 4);
    EXPECT_LT(anchor[0], 19);
    EXPECT_EQ(runtime.queueFlushed, 0) << "confirmed by the held bit";
    sim.ClearRecords();

    view.mdiText = "G1 Y2";
    rc.ExecuteMdi();
    ASSERT_TRUE(Pump([&] { return BoardIdle() && std::fabs(MachineY() - 2) < kTol; })) << Logs();
    EXPECT_EQ(runtime.paused.load(), 1) << "the job is kept";

    rc.OnBtnPauseClicked();  // resume: safe-Z return, then re-injection from the anchor
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_TRUE(Logged("resume-fwd: boundarySeg="));
    const double x = anchor[0];
    EXPECT_EQ(FollowsInOrder(sim.Path(),
                             {{x, 0, 0}, {x, 2, 0}, {x, 2, 5}, {x, 0, 5}, {x, 0, 0}, {20, 0, 0},
                              {20, 6, 0}},
                             kTol),
              "");
    const Point end = BoardPosition();
    EXPECT_NEAR(end[0], 20, kTol);
    EXPECT_NEAR(end[1], 6, kTol);
}

// The board never reports held: the pause is confirmed by the 800 ms idle rule and the resume
// re-injects from the boundary.
TEST_F(RunControlSim, PauseNeverReportedHeldResumesByReinjection) {
    sim.SetNeverReportHeld(true);
    Load("G1 X20 F600\nG1 Y6\n");
    rc.OnBtnRunClicked();
    PauseWhen([&] { return MachineX() > 4; });
    EXPECT_EQ(runtime.queueFlushed, 1);
    const double x = runtime.pauseAnchor[0];
    sim.ClearRecords();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_TRUE(Logged("resume-fwd: boundarySeg="));
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{x, 0, 0}, {20, 0, 0}, {20, 6, 0}}, kTol), "");
}

// Reverse from inside segment 2 back to the program start (along segment 2, then 1: never
// across the corner), then a forward resume runs the whole program again.
TEST_F(RunControlSim, ReverseToTheStartThenForward) {
    Load("G1 X8 F900\nG1 Y8\nG1 X0\n");
    rc.OnBtnRunClicked();
    PauseWhen([&] { return MachineY() > 3; });
    const double y = runtime.pauseAnchor[1];
    sim.ClearRecords();

    rc.OnBtnReverseClicked();
    ASSERT_TRUE(PumpState(RunState::Retrocediendo)) << Logs();
    ASSERT_TRUE(PumpState(RunState::Pausado)) << Logs();
    EXPECT_EQ(runtime.reverse.fromReverse.load(), 1);
    EXPECT_TRUE(Logged("reverse-at-start -> pausa-en-inicio"));
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{8, y, 0}, {8, 0, 0}, {0, 0, 0}}, kTol), "");
    const Point start = BoardPosition();
    EXPECT_NEAR(start[0], 0, kTol) << Logs();
    EXPECT_NEAR(start[1], 0, kTol);

    sim.ClearRecords();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}}, kTol), "");
    EXPECT_NEAR(BoardPosition()[0], 0, kTol);
    EXPECT_NEAR(BoardPosition()[1], 8, kTol);
}

// The chords of a half circle of radius 10 about (10, 10), from (10, 0) to (10, 20), between a
// line before it and one after it, as a polyline fine enough to follow them.
std::vector<Point> ArcJobPath(double fromAngle, double toAngle, bool withLines) {
    std::vector<Point> path;
    if (withLines)
        path.push_back({0, 0, 0});
    const int steps = 200;
    for (int k = 0; k <= steps; ++k) {
        const double a = fromAngle + (toAngle - fromAngle) * k / steps;
        path.push_back({10 + 10 * std::cos(a), 10 + 10 * std::sin(a), 0});
    }
    if (withLines)
        path.push_back({0, 20, 0});
    return path;
}

// A pause inside one of the arc's chords; the resume goes on along the arc from there.
TEST_F(RunControlSim, PauseInsideAnArcChordThenResumeAlongTheArc) {
    constexpr double kHalfPi = 1.5707963267948966;
    Load("G1 X10 F1200\nG3 X10 Y20 I0 J10\nG1 X0\n");
    rc.OnBtnRunClicked();
    PauseWhen([&] { return MachineY() > 6; });
    const Point anchor = {runtime.pauseAnchor[0], runtime.pauseAnchor[1], runtime.pauseAnchor[2]};
    {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        uint32_t index = 0;
        ASSERT_TRUE(runtime.IndexOfSegment(runtime.boundarySeg, index));
        EXPECT_EQ(runtime.segments[index].line, 1) << "the boundary is a chord of the arc";
        EXPECT_GT(runtime.segments.size(), 60u);
    }
    EXPECT_NEAR(std::hypot(anchor[0] - 10, anchor[1] - 10), 10, kTol) << "paused on the arc";
    sim.ClearRecords();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    const double pausedAt = std::atan2(anchor[1] - 10, anchor[0] - 10);
    std::vector<Point> rest = ArcJobPath(pausedAt, kHalfPi, false);
    rest.push_back({0, 20, 0});
    EXPECT_EQ(FollowsInOrder(sim.Path(), rest, kTol), "") << "on along the arc, not back";
    EXPECT_NEAR(BoardPosition()[0], 0, kTol);
    EXPECT_NEAR(BoardPosition()[1], 20, kTol);
}

// A reverse from the last line walks back over every chord of the arc to the program start, and
// the forward run from there cuts the whole program again.
TEST_F(RunControlSim, ReverseAcrossAnArcToTheStartThenForward) {
    constexpr double kHalfPi = 1.5707963267948966;
    Load("G1 X10 F1200\nG3 X10 Y20 I0 J10\nG1 X0\n");
    rc.OnBtnRunClicked();
    PauseWhen([&] { return MachineY() > 19.9 && MachineX() < 7; });
    const double x = runtime.pauseAnchor[0];
    sim.ClearRecords();

    rc.OnBtnReverseClicked();
    ASSERT_TRUE(PumpState(RunState::Retrocediendo)) << Logs();
    ASSERT_TRUE(PumpState(RunState::Pausado)) << Logs();
    EXPECT_TRUE(Logged("reverse-at-start -> pausa-en-inicio"));
    std::vector<Point> back = {{x, 20, 0}};
    for (const Point& p : ArcJobPath(kHalfPi, -kHalfPi, false))
        back.push_back(p);
    back.push_back({0, 0, 0});
    EXPECT_EQ(FollowsInOrder(sim.Path(), back, kTol), "") << "back over every chord of the arc";
    EXPECT_NEAR(BoardPosition()[0], 0, kTol) << Logs();
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);

    sim.ClearRecords();
    rc.OnBtnPauseClicked();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), ArcJobPath(-kHalfPi, kHalfPi, true), kTol), "");
    EXPECT_NEAR(BoardPosition()[0], 0, kTol);
    EXPECT_NEAR(BoardPosition()[1], 20, kTol);
}

// The operator pauses a reverse, presses Reverse again, and everything that second reverse
// sends is lost: the board runs nothing of it, and the operator's Pause takes over the hold that
// finds the loss. The board's last executed entry is then one of the first reverse, whose numbers
// the second one forgot. Resume goes forward from where the board stands, along the program to
// its end; it used to start again from the run's first record, straight across the square to it.
TEST_F(RunControlSim, AResumeAfterAReverseThatRanNothingGoesOnFromWhereTheBoardStands) {
    // A 20 mm square in steps of 2 mm, one line each, anticlockwise from the origin.
    std::string text;
    std::vector<Point> square = {{0, 0, 0}};
    for (int k = 1; k <= 40; ++k) {
        const int side = (k - 1) / 10, step = (k - 1) % 10 + 1;
        const double along = 2.0 * step;
        const Point p = side == 0   ? Point{along, 0, 0}
                        : side == 1 ? Point{20, along, 0}
                        : side == 2 ? Point{20 - along, 20, 0}
                                    : Point{0, 20 - along, 0};
        char line[64];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%g Y%g F600\n" : "G1 X%g Y%g\n", p[0], p[1]);
        text += line;
        if (step == 10) square.push_back(p);
    }
    Load(text);
    rc.OnBtnRunClicked();
    PauseWhen([&] { return MachineY() > 19.99 && MachineX() < 9; });
    rc.OnBtnReverseClicked();
    ASSERT_TRUE(PumpState(RunState::Retrocediendo)) << Logs();
    PauseWhen([&] { return MachineX() > 13; });  // a few entries of the reverse executed
    const Point stands = BoardPosition();

    // The second reverse sends one entry a line, from the one the board stands in back to the
    // first: numbered on from the first reverse, all of them lost.
    const int standsIn = 20 + static_cast<int>((20 - stands[0]) / 2);
    const uint32_t first = runtime.lastSentSeg.load() + 1;
    for (int k = 0; k <= standsIn; ++k) sim.DropSegment(first + k);
    rc.OnBtnReverseClicked();
    ASSERT_TRUE(Pump([&] { return Logged("LINK: retencion 1:"); }, 10s)) << Logs();
    rc.OnBtnPauseClicked();  // takes the hold over: the job stays paused
    ASSERT_TRUE(Pump([&] { return rc.CurrentRunState() == RunState::Pausado && BoardIdle(); }))
        << Logs();
    EXPECT_NEAR(BoardPosition()[0], stands[0], kTol) << "nothing of the second reverse ran";

    sim.ClearRecords();
    rc.OnBtnPauseClicked();  // Resume: forward after the reverse
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), {stands, square[3], square[4]}, kTol), "") << Logs();
    EXPECT_NEAR(BoardPosition()[0], 0, kTol);
    EXPECT_NEAR(BoardPosition()[1], 0, kTol);
}

// A diagnostics reply held up on the way (a loaded board or network) comes in after the replies
// to several later requests: it tells of a shorter time since start, yet it answers an older
// request. The PC keeps the newest answer by its request's number, so the board's time never
// goes back, nothing reads as a restart, and the job runs to its end. (The simulator's
// reordering swaps neighbours only, and a status reply always lies between two diagnostics
// replies: it never overtook one of those by another.)
TEST_F(RunControlSim, ADiagnosticsReplyOvertakenByLaterOnesIsNoRestart) {
    Load("G1 X30 F900\nG1 Y10\nG1 X0\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(Pump([&] { return MachineX() > 3; })) << Logs();
    uint32_t kept = runtime.boardUptimeMs.load();
    bool wentBack = false;
    const auto watch = [&] {
        const uint32_t now = runtime.boardUptimeMs.load();
        wentBack = wentBack || now < kept;
        kept = now;
    };
    const auto watchRounds = [&](uint32_t rounds) {
        const uint32_t from = runtime.statusRounds.load();
        return Pump([&] {
            watch();
            return runtime.statusRounds.load() - from >= rounds;
        });
    };
    for (int late = 0; late < 3; ++late) {
        boardsim::LinkFaults faults;
        faults.diagDelayMs = 400;  // the replies to the requests of about one round
        sim.SetFaults(faults);
        ASSERT_TRUE(watchRounds(1)) << Logs();
        sim.SetFaults({});
        ASSERT_TRUE(watchRounds(12)) << Logs();  // the late reply came in
    }
    ASSERT_TRUE(Pump([&] {
        watch();
        return rc.CurrentRunState() == RunState::Parado && BoardIdle();
    })) << Logs();
    EXPECT_FALSE(wentBack) << "the board's time since start went back";
    EXPECT_FALSE(Logged("la placa se reinicio")) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0) << Logs();
    EXPECT_NEAR(BoardPosition()[0], 0, kTol);
    EXPECT_NEAR(BoardPosition()[1], 10, kTol);
}

TEST_F(RunControlSim, CancelDuringARunStopsTheBoard) {
    Load("G1 X30 F600\nG1 Y10\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(Pump([&] { return MachineX() > 3; })) << Logs();
    rc.OnBtnRunClicked();  // cancel: pause, then the question (answered Yes)
    ASSERT_TRUE(PumpState(RunState::Abortado)) << Logs();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0], "message.confirm_cancel_job");
    const Point stopped = BoardPosition();
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(Pump([] { return true; }));
    const Point later = BoardPosition();
    EXPECT_NEAR(later[0], stopped[0], 1e-9) << "nothing moves after the cancel";
    EXPECT_LT(later[0], 30);
    EXPECT_TRUE(BoardIdle());
    for (uint8_t type : ReceivedAfter(TypeByte(PacketType::ResetController))) {
        EXPECT_NE(type, TypeByte(PacketType::SegmentBatch));
        EXPECT_NE(type, TypeByte(PacketType::Move));
    }
    EXPECT_EQ(Segments().size(), 0u);
}

TEST_F(RunControlSim, EStopPinTripsAndResetRecovers) {
    Load("G1 X30 F600\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(Pump([&] { return MachineX() > 2; })) << Logs();
    sim.SetInputActive(boardsim::Input::EStop, true);
    ASSERT_TRUE(PumpState(RunState::Abortado)) << Logs();
    // The trip sends the stop and the three outputs off; the job is aborted at once, and the
    // board reads the datagrams when its network thread gets to them.
    const PacketType outputs[] = {PacketType::SetOut1, PacketType::SetOut2, PacketType::SetOut3};
    std::vector<uint8_t> after;
    Pump([&] {
        after = ReceivedAfter(TypeByte(PacketType::StopMotion));
        return std::all_of(std::begin(outputs), std::end(outputs), [&](PacketType t) {
            return std::find(after.begin(), after.end(), TypeByte(t)) != after.end();
        });
    });
    for (PacketType t : outputs) {
        EXPECT_NE(std::find(after.begin(), after.end(), TypeByte(t)), after.end())
            << "output packet " << int(TypeByte(t)) << " sent";
    }
    for (uint8_t type : after) EXPECT_NE(type, TypeByte(PacketType::SegmentBatch));

    sim.SetInputActive(boardsim::Input::EStop, false);
    ASSERT_TRUE(Pump([&] { return !rc.eStopActive; })) << Logs();
    rc.OnBtnRunClicked();  // reset
    ASSERT_TRUE(PumpState(RunState::Parado)) << Logs();
    EXPECT_EQ(runtime.stop.load(), 0);

    Load("G1 X0 F1500\n");
    sim.ClearRecords();
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_NEAR(BoardPosition()[0], 0, kTol);
}

TEST_F(RunControlSim, RunFromLineStartsAtThatLine) {
    Load("G1 X5 F1500\nG1 Y5\nG1 X0\nG1 Y0\n");
    view.startLineText = "3";
    rc.OnBtnRunFromLine();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    // A rapid from where the machine stands to file line 3's own start (5, 5), the end of line
    // 2; then line 3 to its target (X0 with the modal Y5) and line 4.
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{0, 0, 0}, {5, 5, 0}, {0, 5, 0}, {0, 0, 0}}, kTol), "");
    EXPECT_EQ(MovesTraced().size(), 3u);
}

TEST_F(RunControlSim, MdiIdleThenGoToZero) {
    view.mdiText = "G0 X6 Z2";
    rc.ExecuteMdi();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{0, 0, 0}, {0, 0, 2}, {6, 0, 2}}, kTol), "")
        << "a rising rapid goes up first";
    view.mdiText = "G1 Y4 F1200";
    rc.ExecuteMdi();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_NEAR(BoardPosition()[1], 4, kTol);
    EXPECT_EQ(view.history.size(), 2u);

    sim.ClearRecords();
    rc.OnBtnGoToZero();
    ASSERT_TRUE(Pump([&] {
        const Point p = BoardPosition();
        return BoardIdle() && std::hypot(p[0], p[1], p[2]) < kTol;
    })) << Logs();
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{6, 4, 2}, {6, 4, 5}, {0, 0, 5}, {0, 0, 0}}, kTol), "");
    EXPECT_EQ(view.LastBanner(), "banner.moving_to_zero");
}

}  // namespace
