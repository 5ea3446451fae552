// Run control against the board simulator over loopback: the status and feed threads run, the
// planning thread plans, and the test thread plays the window's UI thread (it handles the
// statuses and presses the buttons). The executed path is checked against the program.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "RuntimeSimFixture.h"
#include "gcode/GcodeParser.h"
#include "job/RunControl.h"
#include "job/RunControlTestFakes.h"

namespace {

using namespace std::chrono_literals;
using Point = std::array<double, 3>;

// The fake view with the real steady clock and real waits.
struct LiveView : runcontroltest::FakeRunView {
    int64_t SteadyNowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void WaitMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

double DistanceToSegment(const Point& p, const Point& a, const Point& b) {
    double ab[3], ap[3], len2 = 0, dot = 0;
    for (int i = 0; i < 3; ++i) {
        ab[i] = b[i] - a[i];
        ap[i] = p[i] - a[i];
        len2 += ab[i] * ab[i];
        dot += ab[i] * ap[i];
    }
    const double t = len2 > 0 ? std::clamp(dot / len2, 0.0, 1.0) : 0.0;
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const double e = ap[i] - t * ab[i];
        d2 += e * e;
    }
    return std::sqrt(d2);
}

// Every point of `path` lies on the polyline within `tolerance`, visiting its legs in order
// (a point may stay on a leg or move on to a later one, never back). Returns "" or what failed.
std::string FollowsInOrder(const std::vector<Point>& path, const std::vector<Point>& polyline,
                           double tolerance) {
    size_t leg = 0;
    for (size_t k = 0; k < path.size(); ++k) {
        const Point& p = path[k];
        size_t found = leg;
        while (found + 1 < polyline.size() &&
               DistanceToSegment(p, polyline[found], polyline[found + 1]) > tolerance)
            ++found;
        if (found + 1 >= polyline.size()) {
            char text[160];
            std::snprintf(text, sizeof text, "point %zu (%.3f, %.3f, %.3f) is off the path after leg %zu",
                          k, p[0], p[1], p[2], leg);
            return text;
        }
        leg = found;
    }
    return "";
}

struct RunControlSim : runtimesim::RuntimeSim {
    void SetUp() override {
        RuntimeSim::SetUp();
        if (HasFatalFailure()) return;
        axes.StoreFromConfig(board);
        runtime.machineConfig = board;
        RunSettings settings;
        settings.safeZMm = 5;
        rc.SetSettings(settings);
        rc.SetDiagEnabled([] { return false; });
        rc.SetLogSink([this](const char* tag, const wxString& text) {
            std::lock_guard<std::mutex> lock(logLock);
            logs.push_back(std::string(tag) + ": " + text.utf8_string());
        });
        rc.SetWarnSink([this](const wxString& text) {
            std::lock_guard<std::mutex> lock(logLock);
            logs.push_back("WARN: " + text.utf8_string());
        });
        runtime.StartThreads();
        ASSERT_TRUE(Pump([&] { return runtime.client.LastStatus().header.sequence != 0; }));
    }
    void TearDown() override {
        rc.JoinPlanning();
        RuntimeSim::TearDown();
    }

    // Handles statuses on this thread until the condition holds (the window's UI thread).
    template <class F>
    bool Pump(F condition, std::chrono::milliseconds patience = 30s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            rc.OnStatusPoll();
            view.RunQueued();
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }
    bool PumpState(RunState state, std::chrono::milliseconds patience = 30s) {
        return Pump([&] { return rc.CurrentRunState() == state; }, patience);
    }
    // Until the board stands idle with nothing left to send.
    bool PumpToTheEnd() {
        return Pump([&] { return rc.CurrentRunState() == RunState::Parado && BoardIdle(); });
    }
    void Load(const std::string& text) {
        GcodeParser parser;
        auto lines = parser.ParseText(text);
        ASSERT_FALSE(lines.empty());
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        runtime.programLines = std::move(lines);
    }
    double MachineX() {
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        return runtime.machineX;
    }
    double MachineY() {
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        return runtime.machineY;
    }
    Point BoardPosition() const {
        const auto s = sim.State();
        return {s.positionMm[0], s.positionMm[1], s.positionMm[2]};
    }
    bool Logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(logLock);
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string Logs() {
        std::lock_guard<std::mutex> lock(logLock);
        std::string out;
        for (const auto& l : logs) out += l + "\n";
        return out;
    }
    // Types the board received after the first packet of type `after` (0: from the start).
    std::vector<uint8_t> ReceivedAfter(uint8_t after) {
        std::vector<uint8_t> types;
        bool seen = after == 0;
        for (const auto& p : sim.ReceivedLog()) {
            if (seen && p.type != TypeByte(PacketType::RequestStatus)) types.push_back(p.type);
            if (p.type == after) seen = true;
        }
        return types;
    }
    // Pauses once the machine has passed x (or y) and the board has confirmed the pause.
    void PauseWhen(std::function<bool()> passed) {
        ASSERT_TRUE(Pump(passed)) << Logs();
        rc.OnBtnPauseClicked();
        ASSERT_TRUE(PumpState(RunState::Pausado)) << Logs();
    }

    PlannerAxisLimits axes;
    LiveView view;
    ControllerRunLink runLink{runtime.client};
    RunControl rc{runtime, runLink, view, axes};
    std::mutex logLock;
    std::vector<std::string> logs;
};

constexpr double kTol = 0.05;  // mm: step rounding and float entries

TEST_F(RunControlSim, RunsAProgramToTheEnd) {
    Load("G1 X10 F1500\nG1 Y8\nG1 X0\nG1 Y0\n");
    rc.OnBtnRunClicked();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    EXPECT_EQ(runtime.run.load(), 0);
    EXPECT_TRUE(Logged("FSM: Parado -> Corriendo"));
    EXPECT_TRUE(Logged("FSM: Corriendo -> Parado"));
    const auto trace = sim.Trace();
    ASSERT_EQ(trace.size(), 4u);
    for (const auto& e : trace) EXPECT_TRUE(e.completed);
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{0, 0, 0}, {10, 0, 0}, {10, 8, 0}, {0, 8, 0}, {0, 0, 0}},
                             kTol),
              "");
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
    EXPECT_EQ(runtime.fromRev.load(), 1);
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
    const auto after = ReceivedAfter(TypeByte(PacketType::StopMotion));
    for (PacketType t : {PacketType::SetOut1, PacketType::SetOut2, PacketType::SetOut3}) {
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
    view.startLineText = "2";
    rc.OnBtnRunFromLine();
    ASSERT_TRUE(PumpState(RunState::Corriendo)) << Logs();
    ASSERT_TRUE(PumpToTheEnd()) << Logs();
    // From where the machine stands to line 2's target (X0 with the modal Y5), then line 3.
    EXPECT_EQ(FollowsInOrder(sim.Path(), {{0, 0, 0}, {0, 5, 0}, {0, 0, 0}}, kTol), "");
    EXPECT_EQ(sim.Trace().size(), 2u);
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
