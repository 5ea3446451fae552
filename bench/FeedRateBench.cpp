// Feed-rate benchmark: how many short segments per second the status and feed threads deliver
// to the board simulator on loopback without the board's queue running dry, and how much CPU
// the two threads use while streaming.
//
// Each row streams a straight run of equal chords at one path speed; the chord length sets the
// demanded rate (speed / length entries per second). The board runs in real time. A row holds
// when the simulator counted no underrun (an entry that had to slow down because its successor
// came late) over the whole run. The speeds are set directly, not planned (the planner would
// hold the demand to its own cap). CPU is the threads' time on a CPU (schedstat) over the wall
// time of the stream.
//
// Usage: quilm_feed_rate_bench [seconds per row] [rate ...]   (default: 4 s; 100 200 400 600
//        800 1000 1500 2000 entries/s)

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchHost.h"
#include "BenchRig.h"
#include "gcode/Planner.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kSpeedMmS = 100;       // path speed of every row
constexpr double kAccelMmS2 = 2000;     // pushed to the board before the rows
constexpr double kDenseRate = 200;      // 0.5 mm chords at 6000 mm/min

std::set<int> Tasks() {
    std::set<int> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') tids.insert(std::atoi(e->d_name));
        closedir(dir);
    }
    return tids;
}

// Nanoseconds the thread has run on a CPU.
long long CpuNs(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

struct Row {
    double demanded = 0, achieved = 0;
    double lengthMm = 0;
    size_t entries = 0, executed = 0;
    uint32_t underruns = 0;
    double statusCpu = 0, feedCpu = 0;  // percent of one core
    bool complete = false;
};

Row RunRow(double rate, double seconds) {
    Row row;
    row.demanded = rate;
    row.lengthMm = kSpeedMmS / rate;

    BenchRig rig;
    MachineRuntime& runtime = rig.runtime;
    MachineConfig& board = rig.board;
    board.xMaxAccelMmS2 = board.yMaxAccelMmS2 = board.zMaxAccelMmS2 = kAccelMmS2;
    board.xMaxSpeedMmMin = board.yMaxSpeedMmMin = 12000;
    runtime.client.SendSetConfig(board);
    rig.SetSessionHost(std::make_unique<BenchHost>(rig.FeedLimits()));

    // A straight run along X; long enough for `seconds` at the path speed. The speeds are set
    // here, not planned: the planner holds every record to the rate the feed sustains, and this
    // bench measures that rate. The board accelerates within its own limits from the first
    // entry and slows down in the last.
    row.entries = static_cast<size_t>(rate * seconds);
    std::vector<MotionSegment> list;
    list.reserve(row.entries);
    for (size_t k = 0; k < row.entries; ++k) {
        MotionSegment s;
        s.kind = MotionSegment::kStraight;
        s.code = 1;
        s.startX = static_cast<float>(k * row.lengthMm);
        s.endX = static_cast<float>((k + 1) * row.lengthMm);
        s.length = s.endX - s.startX;
        s.cruiseSpeed = static_cast<float>(kSpeedMmS);
        s.entrySpeed = k == 0 ? 0.0f : s.cruiseSpeed;
        s.exitSpeed = k + 1 == row.entries ? 0.0f : s.cruiseSpeed;
        list.push_back(s);
    }
    {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        runtime.InstallSegmentsLocked(std::move(list));
    }
    rig.sim.ClearRecords();

    const std::set<int> before = Tasks();
    runtime.connected = 1;
    runtime.StartThreads();
    std::vector<int> ours;
    for (int tid : Tasks())
        if (!before.count(tid)) ours.push_back(tid);
    std::sort(ours.begin(), ours.end());  // the status thread is started first
    std::vector<long long> cpu0;
    for (int tid : ours) cpu0.push_back(CpuNs(tid));
    const auto t0 = Clock::now();

    const auto deadline = t0 + std::chrono::duration<double>(seconds * 4 + 10);
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        const auto st = rig.sim.State();
        uint32_t sent = 0;
        {
            std::lock_guard<std::mutex> lock(runtime.programLock);
            sent = runtime.sendPosition;
        }
        if (sent == row.entries && (st.status.flags & kFlagIdle)) {
            row.complete = true;
            break;
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> cpu;
    for (size_t k = 0; k < ours.size(); ++k)
        cpu.push_back((CpuNs(ours[k]) - cpu0[k]) / 1e9 / wall * 100);
    runtime.StopThreads();

    // The run's entries as the board executed them, without the marker of no length that goes
    // first on a board that forgot its numbers (it is no segment of the run, and the board
    // stands after it until a status shows it).
    std::vector<boardsim::ExecutedEntry> trace;
    for (const boardsim::ExecutedEntry& e : rig.sim.Trace()) {
        if (e.start[0] != e.end[0] || e.start[1] != e.end[1] || e.start[2] != e.end[2])
            trace.push_back(e);
    }
    row.executed = trace.size();
    row.underruns = rig.sim.State().stats.underruns;
    if (trace.size() >= 2) {
        const double span = trace.back().startTime - trace.front().startTime;
        if (span > 0) row.achieved = (trace.size() - 1) / span;
    }
    if (cpu.size() >= 2) {
        row.statusCpu = cpu[0];
        row.feedCpu = cpu[1];
    }
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 4;
    std::vector<double> rates = {100, 200, 400, 600, 800, 1000, 1500, 2000};
    if (argc >= 2) seconds = std::max(1.0, std::atof(argv[1]));
    if (argc >= 3) {
        rates.clear();
        for (int k = 2; k < argc; ++k) rates.push_back(std::atof(argv[k]));
    }

    std::printf("Feed rate against the board simulator on loopback, path speed %.0f mm/min, "
                "%.0f s per row\n",
                kSpeedMmS * 60, seconds);
    std::printf("dense program: 0.5 mm chords at 6000 mm/min need %.0f entries/s\n\n", kDenseRate);
    std::printf("%10s %10s %10s %10s %9s %9s %10s %10s\n", "chord mm", "demand/s", "achieved/s",
                "executed", "underrun", "complete", "status %", "feed %");
    double best = 0;
    for (double rate : rates) {
        const Row r = RunRow(rate, seconds);
        std::printf("%10.4f %10.0f %10.0f %10zu %9u %9s %10.2f %10.2f\n", r.lengthMm, r.demanded,
                    r.achieved, r.executed, r.underruns, r.complete ? "yes" : "no", r.statusCpu,
                    r.feedCpu);
        std::fflush(stdout);
        if (r.complete && r.underruns == 0 && r.executed == r.entries)
            best = std::max(best, r.achieved);
    }
    std::printf("\nhighest sustained rate without underrun: %.0f entries/s (%.1fx the dense "
                "program's %.0f)\n",
                best, best / kDenseRate, kDenseRate);
    std::printf("the planner holds every record to %.0f entries/s\n", Planner::kMaxEntriesPerSecond);
    return 0;
}
