// How long a macro takes to stop when it loops around a slow library call, keeps the collector
// busy, sits in 150,000 nested to-be-closed variables, sends, sleeps or asks, and how long the
// slowest single calls take. A stop must end a macro within a second whatever it does. The stop
// is MacroEngine::Stop, as the Stop button calls it; its own time is the last column.
//
//   quilm_macro_stop_bench [rounds]   (default 5)
//
// For each script: the run starts on its own thread, the stop is set 300 ms after the script
// has reached its loop, and the time from the stop to the end of the run is taken; the table
// shows the worst of the rounds. Then each single call is timed on its own (no stop).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "scripting/MacroEngine.h"
#include "scripting/MacroHost.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the run's thread was at one moment: wall clock, its own CPU time, its page faults.
struct Mark {
    Clock::time_point wall;
    double cpuMs = 0;
    long minorFaults = 0;
};

Mark Now() {
    Mark m;
    m.wall = Clock::now();
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    m.cpuMs = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    m.minorFaults = usage.ru_minflt;
    return m;
}

// Probe() marks the moments between calls: the script calls it before every call of its loop.
// SetTorch takes as long as the client's send with its pacing (20 ms); a prompt is answered
// Cancel at once.
struct MarkHost final : IMacroHost {
    std::atomic<bool> reached{false};
    std::mutex lock;
    std::vector<Mark> marks;
    void GetPos(double& x, double& y, double& z) override { x = y = z = 0; }
    bool IsConnected() override { return true; }
    bool IsRunning() override { return false; }
    bool IsPaused() override { return false; }
    bool IsTorchOn() override { return false; }
    bool GetProbeInput() override {
        const Mark m = Now();
        std::lock_guard<std::mutex> hold(lock);
        marks.push_back(m);
        reached = true;
        return false;
    }
    bool CanMove() override { return true; }
    bool StopMotion() override { return true; }
    bool SetTorch(bool) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    uint32_t MoveTo(double, double, double, double, double, double, double, bool) override {
        return 0;
    }
    uint32_t GetLastExecutedSegment() override { return 0; }
    bool ProbeMove(int, int, double, double) override { return false; }
    int GetProbeResult(double&, double&, double&) override { return -1; }
    bool SetAxisZero(int, double) override { return false; }
    void MacroPromptStart(const std::string&, bool) override {}
    int GetPromptResult() override { return 0; }
    void MacroPromptCancel() override {}
    std::string FormatLength(double, int) override { return ""; }
};

struct Case {
    const char* name;
    const char* prepare;
    const char* call;  // null: `prepare` is the whole script, with its own loop and marks
};

// Sizes such that the loop's previous result and the next one fit in the memory cap together.
const Case kCases[] = {
    {"string.rep 30 MiB", "", "local s = ('x'):rep(30 << 20)"},
    {"string.pack c30000000", "", "local s = string.pack('c30000000', '')"},
    {"string.format 2 x 7 MiB", "local big = ('x'):rep(7 << 20)",
     "local s = string.format('%s%s', big, big)"},
    {"string.upper 16 MiB", "local big = ('x'):rep(16 << 20)", "local s = big:upper()"},
    {"utf8.len 24 MiB", "local big = ('x'):rep(24 << 20)", "local n = utf8.len(big)"},
    {"table.concat 1M x 16 B", "local t = {} for i = 1, 1000000 do t[i] = 'abcdefghijklmnop' end",
     "local s = table.concat(t)"},
    {"table.sort 2M", "local t = {} for i = 1, 2000000 do t[i] = (i * 7919) % 2000000 end",
     "table.sort(t)"},
    {"'..' 2 x 14 MiB", "local big = ('x'):rep(14 << 20)", "local s = big .. big"},
    {"string.sub 28 MiB", "local big = ('x'):rep(28 << 20) .. 'y'", "local s = big:sub(2)"},
    {"table.insert front 2M", "local t = {} for i = 1, 2000000 do t[i] = i end",
     "table.insert(t, 1, 0) table.remove(t, 1)"},
    // The collector, the torch, waits and prompts.
    {"collector over 200,000 live tables",
     "local keep = {} for i = 1, 200000 do keep[i] = {i} end",
     "local t = {} for i = 1, 100 do t[i] = {i} end"},
    {"weak-key chain 100,000 (refused)",
     "local w = setmetatable({}, {__mode = 'k'}) local k = {} "
     "for i = 1, 100000 do local n = {} w[k] = n k = n end",
     "local t = {}"},
    {"150,000 nested __close handlers",
     "local mt = {__close = function() while true do end end} "
     "local function f(n) local x <close> = setmetatable({}, mt) "
     "if n > 0 then return (f(n - 1)) end while true do Probe() local t = {} end end f(150000)",
     nullptr},
    {"SetTorch on and off (20 ms sends)", "", "SetTorch(true) SetTorch(false)"},
    {"Sleep(10)", "", "Sleep(10)"},
    {"a prompt asked again after Cancel", "", "WaitForResume('otra vez')"},
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One stop, in two parts: from the stop to the end of the call in progress (the script's next
// Probe), then from there to the end of the run (the stop raised, the state closed), each with
// the run thread's CPU time and page faults.
struct Stop {
    double totalMs = 0;
    double stopCallMs = 0;  // MacroEngine::Stop itself (the torch switched off in it)
    bool endedBeforeStop = false;
    std::string output;
    double callMs = 0, callCpuMs = 0;
    double endMs = 0, endCpuMs = 0;
    long callFaults = 0, endFaults = 0;
    bool byStop = true;
};

Stop StopOnce(const Case& c) {
    MarkHost host;
    MacroEngine engine;
    engine.host = &host;
    const std::string script = c.call == nullptr
                                   ? std::string(c.prepare)
                                   : std::string(c.prepare) + " while true do Probe() " +
                                         c.call + " end";
    std::atomic<bool> done{false};
    std::string output;
    Mark ended;
    std::thread run([&] {
        engine.Run(script, output);
        ended = Now();
        done = true;
    });
    while (!host.reached.load() && !done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Mark stopped;
    {
        // Taken with the run thread's last mark, so the call in progress is known.
        std::lock_guard<std::mutex> hold(host.lock);
        stopped.wall = Clock::now();
    }
    const bool endedBefore = done.load();
    engine.Stop();
    const Clock::duration stopCall = Clock::now() - stopped.wall;
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    run.join();
    Stop out;
    out.stopCallMs = Ms(stopCall);
    if (endedBefore || host.marks.empty()) {
        out.endedBeforeStop = true;
        out.output = output.substr(0, output.find('\n'));
        return out;
    }
    out.totalMs = Ms(ended.wall - stopped.wall);
    out.byStop = output.find("macro abortado") != std::string::npos;
    if (!out.byStop)
        std::printf("  (%s did not end by the stop: %.200s)\n", c.name, output.c_str());
    // The last mark before the stop began the call in progress; the one after it (if any) is
    // where that call ended.
    size_t before = 0;
    while (before + 1 < host.marks.size() && host.marks[before + 1].wall <= stopped.wall)
        ++before;
    const Mark& begun = host.marks[before];
    const Mark& next = before + 1 < host.marks.size() ? host.marks[before + 1] : ended;
    // The call's CPU time from its start; only the wall time counts from the stop.
    out.callMs = Ms(next.wall - stopped.wall);
    out.callCpuMs = next.cpuMs - begun.cpuMs;
    out.callFaults = next.minorFaults - begun.minorFaults;
    out.endMs = Ms(ended.wall - next.wall);
    out.endCpuMs = ended.cpuMs - next.cpuMs;
    out.endFaults = ended.minorFaults - next.minorFaults;
    return out;
}

// One call alone, between two marks of a run that has done the preparation.
std::string CallOnce(const Case& c) {
    if (c.call == nullptr)
        return "-";
    MarkHost host;
    MacroEngine engine;
    engine.host = &host;
    std::string output;
    if (!engine.Run(std::string(c.prepare) + " Probe() " + c.call + " Probe()", output) ||
        host.marks.size() != 2)
        return std::string("failed: ") + output.substr(0, 200);
    const Mark& a = host.marks[0];
    const Mark& b = host.marks[1];
    char text[80];
    std::snprintf(text, sizeof text, "%.0f (%.0f, %ld)", Ms(b.wall - a.wall), b.cpuMs - a.cpuMs,
                  b.minorFaults - a.minorFaults);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    std::printf("load average %.1f, %d rounds\n\n", load, rounds);
    std::printf(
        "| loop around | worst stop ms | its call in progress ms (cpu ms, faults) | "
        "its end ms (cpu ms, faults) | one call alone ms (cpu ms, faults) | Stop() ms |\n"
        "|---|---:|---:|---:|---:|---:|\n");
    for (const Case& c : kCases) {
        Stop worst;
        double worstStopCall = 0;
        for (int i = 0; i < rounds; ++i) {
            const Stop one = StopOnce(c);
            worstStopCall = std::max(worstStopCall, one.stopCallMs);
            if (one.endedBeforeStop) {
                worst = one;
                break;
            }
            if (one.totalMs > worst.totalMs)
                worst = one;
        }
        if (worst.endedBeforeStop) {
            std::printf("| %s | ended by itself: %s | | | | |\n", c.name, worst.output.c_str());
            std::fflush(stdout);
            continue;
        }
        std::printf("| %s | %.0f | %.0f (%.0f, %ld) | %.0f (%.0f, %ld) | %s | %.1f |\n", c.name,
                    worst.totalMs, worst.callMs, worst.callCpuMs, worst.callFaults, worst.endMs,
                    worst.endCpuMs, worst.endFaults, CallOnce(c).c_str(), worstStopCall);
        std::fflush(stdout);
    }
    return 0;
}
