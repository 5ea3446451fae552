// How long a macro takes to stop when it loops around a slow library call, and how long the
// slowest single calls take. A stop must end a macro within a second whatever it calls.
//
//   quilm_macro_stop_bench [rounds]   (default 5)
//
// For each script: the run starts on its own thread, the stop is set 300 ms after the script
// has reached its loop, and the time from the stop to the end of the run is taken; the table
// shows the worst of the rounds. Then each single call is timed on its own (no stop).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "scripting/MacroEngine.h"
#include "scripting/MacroHost.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only Probe() matters: the script calls it when it reaches its loop.
struct MarkHost final : IMacroHost {
    std::atomic<bool> reached{false};
    void GetPos(double& x, double& y, double& z) override { x = y = z = 0; }
    bool IsConnected() override { return true; }
    bool IsRunning() override { return false; }
    bool IsPaused() override { return false; }
    bool IsTorchOn() override { return false; }
    bool GetProbeInput() override {
        reached = true;
        return false;
    }
    bool CanMove() override { return true; }
    bool StopMotion() override { return true; }
    bool SetTorch(bool) override { return true; }
    uint32_t MoveTo(double, double, double, double, double, double, double, bool) override {
        return 0;
    }
    uint32_t GetLastExecutedSegment() override { return 0; }
    bool ProbeMove(int, int, double, double) override { return false; }
    int GetProbeResult(double&, double&, double&) override { return -1; }
    bool SetAxisZero(int, double) override { return false; }
    void MacroPromptStart(const std::string&, bool) override {}
    int GetPromptResult() override { return -1; }
    void MacroPromptCancel() override {}
    std::string FormatLength(double, int) override { return ""; }
};

struct Case {
    const char* name;
    const char* prepare;
    const char* call;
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
    {"table.insert front 2M", "local t = {} for i = 1, 2000000 do t[i] = i end",
     "table.insert(t, 1, 0) table.remove(t, 1)"},
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double StopMs(const Case& c) {
    MarkHost host;
    MacroEngine engine;
    engine.host = &host;
    const std::string script = std::string(c.prepare) + " Probe() while true do " + c.call + " end";
    std::atomic<bool> done{false};
    std::string output;
    std::thread run([&] {
        engine.Run(script, output);
        done = true;
    });
    while (!host.reached.load() && !done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point stop = Clock::now();
    engine.abort = true;
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double ms = Ms(Clock::now() - stop);
    run.join();
    if (output.find(kWatchdogText) == std::string::npos)
        std::printf("  (%s did not end by the stop: %.200s)\n", c.name, output.c_str());
    return ms;
}

double CallMs(const Case& c) {
    MacroEngine engine;
    const std::string prepare = std::string(c.prepare);
    std::string output;
    // The preparation alone, then with the call: the difference is the call.
    Clock::time_point t0 = Clock::now();
    engine.Run(prepare, output);
    const double prepareMs = Ms(Clock::now() - t0);
    t0 = Clock::now();
    if (!engine.Run(prepare + " " + c.call, output))
        std::printf("  (%s failed: %.200s)\n", c.name, output.c_str());
    return Ms(Clock::now() - t0) - prepareMs;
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
    std::printf("| loop around | worst stop ms | one call ms |\n|---|---:|---:|\n");
    for (const Case& c : kCases) {
        double worst = 0;
        for (int i = 0; i < rounds; ++i)
            worst = std::max(worst, StopMs(c));
        std::printf("| %s | %.0f | %.0f |\n", c.name, worst, CallMs(c));
    }
    return 0;
}
