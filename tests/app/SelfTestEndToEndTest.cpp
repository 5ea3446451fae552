// The unattended self-test end to end: the real quilm binary in self-test mode against the board
// simulator. A program of lines, arcs, a dwell and the torch on and off runs with its six
// manoeuvres to a PASS, and the path the board really drove follows the program within the
// chord tolerance; a second run of the application against the same board moves it again; an
// E-stop in the middle of a job ends with FAIL, exit status 1 and a stopped machine.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <functional>
#include <thread>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuilmProcess.h"
#include "boardsim/BoardSimulator.h"
#include "boardsim/SimSession.h"
#include "common/WaitScale.h"
#include "gcode/Planner.h"

namespace {

using namespace std::chrono_literals;

constexpr double kPi = 3.14159265358979323846;

// One piece of the program's ideal path in XY: a line, or an arc about a centre.
struct Piece {
    double x0, y0, x1, y1;
    bool arc = false;
    double cx = 0, cy = 0;
    bool ccw = true;

    double Radius() const { return std::hypot(x0 - cx, y0 - cy); }
    // Start angle and signed sweep of an arc (radians).
    double StartAngle() const { return std::atan2(y0 - cy, x0 - cx); }
    double Sweep() const {
        double sweep = std::atan2(y1 - cy, x1 - cx) - StartAngle();
        if (ccw && sweep <= 0)
            sweep += 2 * kPi;
        if (!ccw && sweep >= 0)
            sweep -= 2 * kPi;
        return sweep;
    }
    double Length() const {
        return arc ? std::fabs(Sweep()) * Radius() : std::hypot(x1 - x0, y1 - y0);
    }
    std::array<double, 2> At(double t) const {
        if (!arc)
            return {x0 + t * (x1 - x0), y0 + t * (y1 - y0)};
        const double a = StartAngle() + t * Sweep();
        return {cx + Radius() * std::cos(a), cy + Radius() * std::sin(a)};
    }
    double DistanceTo(double px, double py) const {
        if (!arc) {
            const double dx = x1 - x0, dy = y1 - y0;
            const double len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
        }
        // Within the swept angle: the distance to the circle; else to the nearer end.
        double rel = std::atan2(py - cy, px - cx) - StartAngle();
        const double sweep = Sweep();
        if (sweep > 0) {
            while (rel < 0)
                rel += 2 * kPi;
        } else {
            while (rel > 0)
                rel -= 2 * kPi;
        }
        if (std::fabs(rel) <= std::fabs(sweep))
            return std::fabs(std::hypot(px - cx, py - cy) - Radius());
        return std::min(std::hypot(px - x0, py - y0), std::hypot(px - x1, py - y1));
    }
};

// Lines, a quarter and a half circle counter-clockwise, a quarter clockwise, a dwell between
// them and the torch on and off: about 130 mm at 1200 mm/min, long enough for the six
// manoeuvres.
const char* const kJob =
    "G21 G90\n"
    "G0 X0 Y0\n"
    "M3 S1000\n"
    "G1 X20 Y0 F1200\n"
    "G3 X30 Y10 I0 J10\n"
    "G1 X30 Y30\n"
    "G4 P0.5\n"
    "G3 X10 Y30 I-10 J0\n"
    "G2 X0 Y20 I-10 J0\n"
    "G1 X0 Y0\n"
    "M5\n";

const std::vector<Piece> kJobPath = {
    {0, 0, 20, 0},
    {20, 0, 30, 10, true, 20, 10, true},
    {30, 10, 30, 30},
    {30, 30, 10, 30, true, 20, 30, true},
    {10, 30, 0, 20, true, 0, 30, false},
    {0, 20, 0, 0},
};

// How far along the job's path the point nearest to (x, y) lies, mm from the program's start.
double ProgressAlong(const std::vector<Piece>& pieces, double x, double y) {
    double best = 1e9, progress = 0, before = 0;
    for (const Piece& piece : pieces) {
        const double d = piece.DistanceTo(x, y);
        if (d < best) {
            best = d;
            double t = 0;
            if (!piece.arc) {
                const double dx = piece.x1 - piece.x0, dy = piece.y1 - piece.y0;
                t = ((x - piece.x0) * dx + (y - piece.y0) * dy) / (dx * dx + dy * dy);
            } else {
                double rel = std::atan2(y - piece.cy, x - piece.cx) - piece.StartAngle();
                const double sweep = piece.Sweep();
                while (sweep > 0 && rel < 0)
                    rel += 2 * kPi;
                while (sweep < 0 && rel > 0)
                    rel -= 2 * kPi;
                t = rel / sweep;
            }
            progress = before + std::clamp(t, 0.0, 1.0) * piece.Length();
        }
        before += piece.Length();
    }
    return progress;
}

double PathLength(const std::vector<Piece>& pieces) {
    double total = 0;
    for (const Piece& piece : pieces)
        total += piece.Length();
    return total;
}

// Keeps the board from ending the job before the self-test's manoeuvres: the self-test times
// its phases by its own clock, so a loaded machine that runs its timer late could see the board
// reach the program's end before the second pause and the reverse ("2/6 maniobras"). Until the
// board has gone back along the path (the reverse), it crawls over the job's last two pieces
// while it moves forward; everywhere else it runs at its own speed.
class ReversePacer {
  public:
    explicit ReversePacer(boardsim::BoardSimulator& sim) : sim_(sim) {}
    ~ReversePacer() { sim_.SetTimeFactor(1); }

    void operator()() {
        const boardsim::BoardState s = sim_.State();
        const double at = ProgressAlong(kJobPath, s.positionMm[0], s.positionMm[1]);
        farthest_ = std::max(farthest_, at);
        reversed_ = reversed_ || farthest_ - at > 1.0;
        const bool crawl = !reversed_ && at > kGuardFrom && at >= farthest_ - 0.05;
        if (crawl != crawling_) {
            sim_.SetTimeFactor(crawl ? 0.05 : 1);
            crawling_ = crawl;
        }
    }
    bool Reversed() const { return reversed_; }

  private:
    // The last two pieces: more than a second at the job's feed, should this test's own
    // polling run late too.
    const double kGuardFrom =
        PathLength(kJobPath) - kJobPath.back().Length() - kJobPath.end()[-2].Length();
    boardsim::BoardSimulator& sim_;
    double farthest_ = 0;
    bool reversed_ = false;
    bool crawling_ = false;
};

// A short second job: a 10 mm square.
const char* const kShortJob = "G21 G90\nG1 X10 Y0 F3000\nG1 X10 Y10\nG1 X0 Y10\nG1 X0 Y0\n";

// The farthest a chord of the planner's arc splitting lies from its circle (radius 10 here),
// with room for the float32 ends of the entries.
double ChordTolerance(double radius) {
    const double angle =
        std::min(kCutChords.maxAngleRad, kCutChords.maxArcMm / radius);
    return radius * (1 - std::cos(angle / 2)) + 0.002;
}

class SelfTestEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
        StartBoard(boardsim::SimOptions{});
        app.WriteFile("job.nc", kJob);
        app.WriteFile("short.nc", kShortJob);
    }

    // A new simulated board (its fault injection seeded from `options`), and the settings that
    // point the application at it.
    void StartBoard(boardsim::SimOptions options) {
        if (sim)
            sim->Stop();
        options.deadManMs = LoadedMachineDeadManMs();
        // Each simulator makes a signing key of its own: a pin from the board before would
        // refuse it.
        std::filesystem::remove(app.Work() / "board_keys.txt");
        sim = std::make_unique<boardsim::BoardSimulator>(options);
        sim->SetSessionSide(std::make_unique<boardsim::SimSession>());
        ASSERT_TRUE(sim->Start());
        app.WriteFile("settings.ini", "[Connectivity]\nIP=127.0.0.1\nPort=" +
                                          std::to_string(sim->Port()) + "\n");
    }

    // The executed entries that start or end off the job's path, one a line.
    std::string EntriesOffThePath() const {
        std::string text;
        const double tolerance = ChordTolerance(10);
        for (const auto& e : sim->Trace()) {
            double ds = 1e9, de = 1e9;
            for (const Piece& piece : kJobPath) {
                ds = std::min(ds, piece.DistanceTo(e.start[0], e.start[1]));
                de = std::min(de, piece.DistanceTo(e.end[0], e.end[1]));
            }
            if (ds > tolerance || de > tolerance) {
                char line[200];
                std::snprintf(line, sizeof line,
                              "entry %u from (%.3f,%.3f) to (%.3f,%.3f) at %.3f-%.3f s%s\n",
                              e.number, e.start[0], e.start[1], e.end[0], e.end[1], e.startTime,
                              e.endTime, e.completed ? "" : " (cut short)");
                text += line;
            }
        }
        return text;
    }

    // The farthest point the board drove from the job's path, and where it was.
    double WorstDistanceFromThePath(std::array<double, 3>& worstPoint) const {
        double worst = 0;
        for (const auto& p : sim->Path()) {
            double d = 1e9;
            for (const Piece& piece : kJobPath)
                d = std::min(d, piece.DistanceTo(p[0], p[1]));
            if (d > worst) {
                worst = d;
                worstPoint = p;
            }
        }
        return worst;
    }

    // Runs the self-test on `program` and waits for the process to end, watching the board:
    // `torchSeen` is set when output 1 was on at some moment. `during` is called while it runs.
    int RunSelfTest(const std::string& program, bool& torchSeen,
                    const std::function<void()>& during = {}) {
        app.Start({"--selftest-run-placa", "127.0.0.1", program, "90"});
        int status = -1;
        torchSeen = false;
        const bool ended = QuilmProcess::WaitFor(
            [&] {
                torchSeen = torchSeen || sim->State().outputs[0];
                if (during)
                    during();
                return app.Ended(status);
            },
            150s);
        EXPECT_TRUE(ended) << "the self-test did not end\n" << app.Stderr();
        return ended ? status : -1;
    }

    // The board stands still with its queue empty and the torch and spindle off.
    void ExpectMachineStopped() {
        const boardsim::BoardState a = sim->State();
        EXPECT_EQ(0, a.status.flags & 0x01) << "still moving";
        EXPECT_EQ(0, a.status.queueFill);
        EXPECT_FALSE(a.outputs[0] || a.outputs[1] || a.outputs[2]);
        EXPECT_EQ(0, a.spindlePermille);
        std::this_thread::sleep_for(300ms);
        const boardsim::BoardState b = sim->State();
        EXPECT_EQ(a.positionMm[0], b.positionMm[0]);
        EXPECT_EQ(a.positionMm[1], b.positionMm[1]);
    }

    std::string Result() const { return app.Read("selftest_placa_result.txt"); }

    QuilmProcess app;
    std::unique_ptr<boardsim::BoardSimulator> sim;
};

TEST_F(SelfTestEndToEnd, PassFollowsTheProgramAndASecondRunMovesTheMachineAgain) {
    bool torchSeen = false;
    ReversePacer pace(*sim);
    const int status = RunSelfTest("job.nc", torchSeen, [&] { pace(); });
    EXPECT_TRUE(pace.Reversed());
    ASSERT_TRUE(WIFEXITED(status)) << app.Stderr();
    EXPECT_EQ(0, WEXITSTATUS(status)) << Result() << app.Read("Quilm_DiagLog.txt");
    const std::string result = Result();
    EXPECT_EQ(0u, result.rfind("PASS\nMANIOBRAS 6/6 y COMPLETADO en ", 0)) << result;
    EXPECT_EQ('\n', result.back());
    const std::string diag = app.Read("Quilm_DiagLog.txt");
    EXPECT_NE(std::string::npos, diag.find("[SELFTEST]\tPASS: MANIOBRAS 6/6")) << diag;
    for (const char* step : {"maniobra 1: PAUSA", "maniobra 4: REVERSE", "reverse desandando",
                             "maniobra 6: RESUME forward"})
        EXPECT_NE(std::string::npos, diag.find(step)) << step;
    EXPECT_TRUE(torchSeen) << "M3 switches the torch on";
    ExpectMachineStopped();

    // Every point the board drove lies on the program's path, and the whole path was driven
    // (the reverse goes back along it).
    const double tolerance = ChordTolerance(10);
    const std::vector<std::array<double, 3>> path = sim->Path();
    ASSERT_GT(path.size(), 1000u);
    std::array<double, 3> worstPoint{};
    const double worst = WorstDistanceFromThePath(worstPoint);
    EXPECT_LE(worst, tolerance) << "off the path at " << worstPoint[0] << "," << worstPoint[1];
    for (const Piece& piece : kJobPath) {
        const int samples = static_cast<int>(piece.Length() / 0.25) + 1;
        for (int i = 0; i <= samples; ++i) {
            const auto q = piece.At(double(i) / samples);
            double d = 1e9;
            for (const auto& p : path)
                d = std::min(d, std::hypot(p[0] - q[0], p[1] - q[1]));
            ASSERT_LE(d, tolerance + 0.05) << "not driven near " << q[0] << "," << q[1];
        }
    }
    const boardsim::BoardState end = sim->State();
    EXPECT_NEAR(0, end.positionMm[0], 1e-3);
    EXPECT_NEAR(0, end.positionMm[1], 1e-3);

    // The dwell: the board waited at least 0.5 s at (30,30) before the half circle started.
    const std::vector<boardsim::ExecutedEntry> trace = sim->Trace();
    const auto atCorner = std::find_if(trace.begin(), trace.end(), [](const auto& e) {
        return e.completed && std::hypot(e.end[0] - 30, e.end[1] - 30) < 1e-3;
    });
    ASSERT_NE(trace.end(), atCorner);
    const auto next = std::find_if(trace.begin(), trace.end(), [&](const auto& e) {
        return e.number == atCorner->number + 1;
    });
    ASSERT_NE(trace.end(), next);
    EXPECT_GE(next->startTime - atCorner->endTime, 0.5 - 0.02);

    // A second start of the application numbers its segments from the start again; the board
    // must run them rather than drop them as repeats.
    sim->ClearRecords();
    const int second = RunSelfTest("short.nc", torchSeen);
    ASSERT_TRUE(WIFEXITED(second)) << app.Stderr();
    EXPECT_EQ(0, WEXITSTATUS(second)) << Result();
    EXPECT_EQ(0u, Result().rfind("PASS\nCOMPLETADO en ", 0)) << Result();
    EXPECT_GE(sim->Trace().size(), 4u);
    double farthest = 0;
    for (const auto& p : sim->Path())
        farthest = std::max(farthest, std::hypot(p[0], p[1]));
    EXPECT_NEAR(std::hypot(10, 10), farthest, 0.01) << "the square's far corner was reached";
    ExpectMachineStopped();
}

// A lossy link costs time, never the job: at 5 % loss each way the self-test passes with its six
// manoeuvres and the board never leaves the program's path, on every seed of the link faults
// (QUILM_SELFTEST_SEEDS sets how many, from QUILM_SELFTEST_FIRST_SEED: the suite runs two).
// Regressions: a Pause that landed during a hold of the lost-entry watch was swallowed by the
// hold's resume ("la pausa 1 no confirmo"); before reverse batches were watched, a lost one let
// the board run the next one's first entry straight across the gap (0.9 mm inside the half
// circle) and the self-test still said PASS.
TEST_F(SelfTestEndToEnd, PassesAtFivePercentLossEachWayOnEverySeed) {
    const char* seedsText = std::getenv("QUILM_SELFTEST_SEEDS");
    const char* firstText = std::getenv("QUILM_SELFTEST_FIRST_SEED");
    const int seeds = seedsText != nullptr ? std::max(1, std::atoi(seedsText)) : 2;
    const int first = firstText != nullptr ? std::max(1, std::atoi(firstText)) : 1;
    for (int seed = first; seed < first + seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        boardsim::SimOptions options;
        options.seed = static_cast<uint32_t>(seed);
        StartBoard(options);
        boardsim::LinkFaults faults;
        faults.lossIn = faults.lossOut = 0.05;
        sim->SetFaults(faults);
        bool torchSeen = false;
        ReversePacer pace(*sim);
        const int status = RunSelfTest("job.nc", torchSeen, [&] { pace(); });
        ASSERT_TRUE(WIFEXITED(status)) << app.Stderr();
        const std::string result = Result();
        EXPECT_EQ(0, WEXITSTATUS(status)) << result << app.Read("Quilm_DiagLog.txt");
        EXPECT_EQ(0u, result.rfind("PASS\nMANIOBRAS 6/6 y COMPLETADO en ", 0)) << result;
        std::array<double, 3> worstPoint{};
        EXPECT_LE(WorstDistanceFromThePath(worstPoint), ChordTolerance(10))
            << "off the path at " << worstPoint[0] << "," << worstPoint[1] << "\n"
            << EntriesOffThePath() << app.Read("Quilm_DiagLog.txt");
        sim->SetFaults({});
        ExpectMachineStopped();
    }
}

TEST_F(SelfTestEndToEnd, EStopMidJobFailsAndLeavesTheMachineStopped) {
    bool torchSeen = false;
    bool tripped = false;
    const int status = RunSelfTest("job.nc", torchSeen, [&] {
        if (!tripped && sim->State().positionMm[0] > 10) {
            sim->SetInputActive(boardsim::Input::EStop, true);
            tripped = true;
        }
    });
    ASSERT_TRUE(tripped) << "the job never reached X 10";
    ASSERT_TRUE(WIFEXITED(status)) << app.Stderr();
    EXPECT_EQ(1, WEXITSTATUS(status));
    const std::string result = Result();
    EXPECT_EQ(0u, result.rfind("FAIL\nSETA/alarma fuera de guion en fase ", 0)) << result;
    EXPECT_NE(std::string::npos, app.Read("Quilm_DiagLog.txt").find("[SELFTEST]\tFAIL: SETA"));
    ExpectMachineStopped();
    EXPECT_LT(sim->State().positionMm[0], 20.5) << "the job did not go on past the trip";
}

}  // namespace
