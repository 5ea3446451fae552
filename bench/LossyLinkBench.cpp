// Lossy-link benchmark: what a link that loses or reorders datagrams costs a plasma job in time
// and in torch-lit standstill.
//
// Each row runs the same short-arc program (small holes cut as G2 circles, each lit by its own
// M3 and put out by its M5; no dwells) through RunControl against the board simulator on
// loopback, with the status and feed threads running and this thread playing the window's UI
// thread (a status handled as soon as the status thread posts it; BenchRig). The
// session host switches output 1 for M3/M4/M5 as the window does. The board's state is sampled
// every 2 ms: "lit standstill" adds up the time output 1 is on while the board does not move
// (no motion active): a pierce waiting for its confirmation, a hold, a feed that waits for
// credit. The job time runs from the press of Run to the board idle at the end.
//
// Rows: a clean link; 5 % and 10 % of the datagrams lost each way; replies delayed 30 to 200 ms
// at random (so they overtake each other), nothing lost.
//
// Usage: quilm_lossy_link_bench [runs per row] [holes]   (default: 2 runs, 30 holes)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "BenchRig.h"
#include "gcode/GcodeParser.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The window's session host for the feed thread: M3/M4 switch output 1 on, M5/M30/M2 off.
class TorchHost : public BenchHost {
  public:
    TorchHost(const PlannerLimits& limits, ControllerClient& client)
        : BenchHost(limits), client_(client) {}
    bool ExecuteMcode(int code, int) override {
        if (code == 3 || code == 4) return client_.SendSetOut1(true);
        if (code == 5 || code == 30 || code == 2) return client_.SendSetOut1(false);
        return true;
    }

  private:
    ControllerClient& client_;
};

// `holes` holes of 3 mm radius on a 12 mm grid, each: rapid to its edge, M3, a full G2 circle
// at 1500 mm/min, M5.
std::string ShortArcProgram(int holes) {
    std::string text = "G21 G90\n";
    for (int k = 0; k < holes; ++k) {
        const double cx = 10 + 12 * (k % 6), cy = 10 + 12 * (k / 6);
        char line[160];
        std::snprintf(line, sizeof line, "G0 X%.3f Y%.3f\nM3\nG2 X%.3f Y%.3f I3 J0 F1500\nM5\n",
                      cx - 3, cy, cx - 3, cy);
        text += line;
    }
    text += "G0 X0 Y0\n";
    return text;
}

struct Condition {
    const char* name;
    boardsim::LinkFaults faults;
};

struct Result {
    double jobSeconds = 0, litStandstillSeconds = 0, longestLitSeconds = 0;
    int holds = 0;
    bool completed = false;
};

Result RunJob(const Condition& condition, const std::vector<ProgramLine>& program) {
    Result result;
    BenchRig rig;
    rig.SetSessionHost(std::make_unique<TorchHost>(rig.FeedLimits(), rig.runtime.client));
    RunControl& rc = rig.AttachRunControl(program);
    rig.runtime.StartThreads();
    rig.sim.SetFaults(condition.faults);

    Clock::time_point litSince{};
    auto lastSample = Clock::now();
    auto sample = [&] {
        const auto t = Clock::now();
        const auto b = rig.sim.State();
        const bool litStanding = b.outputs[0] && !(b.status.flags & kFlagMotionActive);
        const double dt = std::chrono::duration<double>(t - lastSample).count();
        if (litStanding) {
            result.litStandstillSeconds += dt;
            if (litSince == Clock::time_point{}) litSince = t;
            result.longestLitSeconds = std::max(
                result.longestLitSeconds, std::chrono::duration<double>(t - litSince).count());
        } else {
            litSince = {};
        }
        lastSample = t;
    };
    // Settled, and on a lossy link the loss seen, as in a workshop before the job.
    rig.Pump([&] { return rig.statuses.load() >= 40; }, 20s, 2ms);

    const auto press = Clock::now();
    lastSample = press;
    rc.OnBtnRunClicked();
    rig.view.RunQueued();
    const bool started =
        rig.Pump([&] { return rc.CurrentRunState() != RunState::Parado; }, 20s, 2ms, sample);
    const bool ended = started && rig.Pump(
                                      [&] {
                                          const RunState s = rc.CurrentRunState();
                                          return (s == RunState::Parado || s == RunState::Abortado) &&
                                                 (rig.sim.State().status.flags & kFlagIdle);
                                      },
                                      600s, 2ms, sample);
    result.jobSeconds = std::chrono::duration<double>(Clock::now() - press).count();
    result.completed = ended && rig.runtime.stop.load() == 0;
    result.holds = rc.LinkHolds();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 2;
    const int holes = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 30;

    GcodeParser parser;
    const std::vector<ProgramLine> program = parser.ParseText(ShortArcProgram(holes));

    std::vector<Condition> conditions(4);
    conditions[0].name = "clean link";
    conditions[1].name = "5 % loss each way";
    conditions[1].faults.lossIn = conditions[1].faults.lossOut = 0.05;
    conditions[2].name = "10 % loss each way";
    conditions[2].faults.lossIn = conditions[2].faults.lossOut = 0.10;
    conditions[3].name = "replies 30-200 ms, out of order";
    conditions[3].faults.delayOutMs = 30;
    conditions[3].faults.jitterOutMs = 170;

    std::printf("Short-arc program: %d holes of 3 mm radius, each lit by its own M3; %d run(s) "
                "per row\n\n",
                holes, runs);
    std::printf("%-34s %8s %10s %12s %12s %6s %9s\n", "link", "run", "job s", "lit still s",
                "longest s", "holds", "complete");
    for (const Condition& c : conditions) {
        for (int r = 1; r <= runs; ++r) {
            const Result res = RunJob(c, program);
            std::printf("%-34s %8d %10.1f %12.2f %12.2f %6d %9s\n", c.name, r, res.jobSeconds,
                        res.litStandstillSeconds, res.longestLitSeconds, res.holds,
                        res.completed ? "yes" : "no");
            std::fflush(stdout);
        }
    }
    return 0;
}
