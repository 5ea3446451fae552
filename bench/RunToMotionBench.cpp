// Run-to-first-motion benchmark: how long a press of Run takes to put the first motion batch on
// the board, and where that time goes.
//
// Each row loads a generated plasma-style program (ProgramGenerator) into a MachineRuntime that
// is connected to the board simulator on loopback, with its status and feed threads running,
// and presses Run through RunControl::OnBtnRunClicked, the handler the window's Run button
// calls. This thread plays the window's UI thread: it handles each status as the window does
// (OnStatusPoll at every status the status thread posts). The view answers every box with OK
// and waits for real.
//
// Timestamps, all from the press of Run (steady clock; the simulator's receive log is placed on
// the same clock by its start):
//   - handler: OnBtnRunClicked returned (the UI thread was blocked this long);
//   - first: the plan's first stretch is ready (just before it is installed; the job starts
//     with it while the rest is planned);
//   - plan: the plan's last stretch is ready (just before it is appended);
//   - batch: the first SegmentBatch arrived at the board;
//   - motion: the board started moving (the first executed entry's start);
// and the other packets the board received between the press and the first batch (besides
// status and diagnostics requests), with their arrival times.
//
// Usage: quilm_run_to_motion_bench [runs per row] [lines ...]   (default: 3 runs; 12, 180 and
//        17000 lines, about 70, 1,000 and 100,000 segments, and 180s). A count followed by "s"
//        ("180s") presses Run after a job that ended stopped (an abort or a trip): Run then
//        resets the controller before the job starts.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "BenchRig.h"
#include "ProgramGenerator.h"
#include "gcode/GcodeParser.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double MsSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Row {
    long lines = 0;
    size_t segments = 0;
    double handlerMs = -1, firstMs = -1, planMs = -1, batchMs = -1, motionMs = -1;
    std::string before;  // packets between the press and the first batch
};

Row RunRow(long lineCount, const std::vector<ProgramLine>& program, bool afterStop) {
    Row row;
    row.lines = lineCount;

    // Before the rig: its planning thread, joined when the rig goes, writes them.
    std::atomic<int64_t> firstStretchNs{0}, lastStretchNs{0};
    BenchRig rig;
    rig.SetSessionHost(std::make_unique<BenchHost>(rig.FeedLimits()));
    RunControl& rc = rig.AttachRunControl(program);
    rc.SetBeforePublish([&](size_t stretch) {
        const int64_t now = Clock::now().time_since_epoch().count();
        if (stretch == 0) firstStretchNs.store(now);
        lastStretchNs.store(now);
    });
    rig.runtime.StartThreads();
    // The UI thread's side: a status handled as soon as the status thread posts it.
    auto pump = [&](auto done, std::chrono::milliseconds patience) {
        return rig.Pump(done, patience, 1ms);
    };
    // Connected and settled: a few statuses handled, as in the window before the operator
    // presses Run.
    if (!pump([&] { return rig.statuses.load() >= 5; }, 5s)) {
        std::fprintf(stderr, "no statuses\n");
        std::exit(1);
    }
    // A job that ended in an abort leaves `stop` set: Run then resets the controller first.
    if (afterStop) rig.runtime.stop = 1;
    rig.sim.ClearRecords();

    const Clock::time_point press = Clock::now();
    rc.OnBtnRunClicked();
    rig.view.RunQueued();
    row.handlerMs = MsSince(press, Clock::now());
    const double pressOnSim = MsSince(rig.simStart, press);

    const uint8_t batchType = TypeByte(PacketType::SegmentBatch);
    bool arrived = pump(
        [&] {
            for (const auto& p : rig.sim.ReceivedLog())
                if (p.type == batchType && p.accepted) return true;
            return false;
        },
        120s);
    if (arrived) {
        for (const auto& p : rig.sim.ReceivedLog()) {
            if (p.type == batchType && p.accepted) {
                row.batchMs = p.timeMs - pressOnSim;
                break;
            }
            if (p.type == TypeByte(PacketType::RequestStatus) ||
                p.type == TypeByte(PacketType::DiagRequest))
                continue;
            char text[96];
            std::snprintf(text, sizeof text, "%s%s %.0f", row.before.empty() ? "" : ", ",
                          PacketTypeName(p.type), p.timeMs - pressOnSim);
            row.before += text;
        }
        // The simulator is polled every 5 ms: this figure is up to 5 ms late.
        if (rig.sim.WaitUntil(
                [](const boardsim::BoardState& b) {
                    return (b.status.flags & kFlagMotionActive) || b.status.lastExecSeg != 0;
                },
                10s))
            row.motionMs = MsSince(press, Clock::now());
    }
    // The rest of the plan is appended behind the first stretch while the job runs.
    pump([&] { return !rc.Planning(); }, 120s);
    if (const int64_t ns = firstStretchNs.load(); ns != 0)
        row.firstMs = MsSince(press, Clock::time_point(Clock::duration(ns)));
    if (const int64_t ns = lastStretchNs.load(); ns != 0)
        row.planMs = MsSince(press, Clock::time_point(Clock::duration(ns)));
    {
        std::lock_guard<std::mutex> lock(rig.runtime.programLock);
        row.segments = rig.runtime.segments.size();
    }
    return row;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> sizes = {"12", "180", "17000", "180s"};
    if (argc >= 2) runs = std::max(1, std::atoi(argv[1]));
    if (argc >= 3) sizes.assign(argv + 2, argv + argc);

    std::printf("Run to the first motion batch, board simulator on loopback, %d runs per row "
                "(ms from the press of Run)\n\n",
                runs);
    std::printf("%8s %9s %9s %9s %9s %9s %9s  %s\n", "lines", "segments", "handler", "first",
                "plan", "batch", "motion", "packets before the first batch (ms)");
    for (const std::string& size : sizes) {
        const long lines = std::atol(size.c_str());
        const bool afterStop = !size.empty() && size.back() == 's';
        GcodeParser parser;
        const std::vector<ProgramLine> program = parser.ParseText(GeneratePlasmaProgram(lines));
        std::vector<double> handler, first, plan, batch, motion;
        for (int r = 0; r < runs; ++r) {
            const Row row = RunRow(lines, program, afterStop);
            std::printf("%7ld%c %9zu %9.1f %9.1f %9.1f %9.1f %9.1f  %s\n", row.lines,
                        afterStop ? 's' : ' ', row.segments, row.handlerMs, row.firstMs,
                        row.planMs, row.batchMs, row.motionMs, row.before.c_str());
            std::fflush(stdout);
            handler.push_back(row.handlerMs);
            first.push_back(row.firstMs);
            plan.push_back(row.planMs);
            batch.push_back(row.batchMs);
            motion.push_back(row.motionMs);
        }
        if (runs > 1)
            std::printf("%8s %9s %9.1f %9.1f %9.1f %9.1f %9.1f  (median)\n", "", "",
                        Median(handler), Median(first), Median(plan), Median(batch),
                        Median(motion));
    }
    return 0;
}
