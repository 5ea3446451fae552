// Load benchmark of the motion pipeline: parse a program from a file, build its segments, plan
// them. Prints one table row per program; each runs in a child process so that its peak memory
// is its own.
//
// Usage: quilm_plan_bench [line count | G-code file ...]   (default: 100000 1000000)
// A number generates a plasma program of that many lines into a temporary file; anything else
// is the path of a G-code file, read as it is.

#include "ProgramGenerator.h"
#include "core/MachineConfig.h"
#include "gcode/GcodeParser.h"
#include "gcode/Planner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB on Linux
}

// CPU time of the process (user and system) in ms, and its page faults so far: on a machine that
// other work loads too, these move far less than the wall time.
struct Usage {
    double cpuMs = 0;
    long faults = 0;
};
Usage UsageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

// A whole positive number: a generated program of that many lines.
bool LineCountOf(const std::string& arg, long& count) {
    char* end = nullptr;
    count = std::strtol(arg.c_str(), &end, 10);
    return !arg.empty() && end && *end == '\0' && count > 0;
}

int RunOne(const std::string& source) {
    long lineCount = 0;
    const bool generated = LineCountOf(source, lineCount);
    std::string path = source;
    if (generated) {
        path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
               "/quilm_plan_bench_" + std::to_string(getpid()) + ".nc";
        const std::string text = GeneratePlasmaProgram(lineCount);
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    const double peakBefore = PeakMiB();

    const Usage before = UsageNow();
    auto t0 = Clock::now();
    GcodeParser parser;
    parser.SetSafeZ(10);
    const std::vector<ProgramLine> lines = parser.ParseFile(path);
    const double parseMs = MsSince(t0);
    const Usage parsed = UsageNow();
    if (generated)
        std::remove(path.c_str());
    if (lines.empty()) {
        std::fprintf(stderr, "program rejected: %s at line %d\n", parser.FirstError().c_str(),
                     parser.ErrorLines().empty() ? -1 : parser.ErrorLines()[0]);
        return 1;
    }

    PlannerLimits limits;
    FillRunPlannerLimits(AxisValuesFromConfig(DefaultMachineConfig()), 0.08, false, 15000, limits);

    // Build and plan in one pass straight into the list the feed thread sends from.
    t0 = Clock::now();
    FeedState feed;
    SegmentList segments;
    Planner::BuildPlan(lines, 0, 0, 0, 0, 0, limits, feed, segments);
    const double buildPlanMs = MsSince(t0);
    const Usage loaded = UsageNow();
    const double peak = PeakMiB();
    const size_t listBytes = segments.MemoryBytes();
    const size_t wholeRecords = segments.WholeRecords();

    // Chords: straight records of an arc line.
    size_t chords = 0;
    segments.ForEach([&](const MotionSegment& s) {
        chords +=
            s.line >= 0 && (lines[size_t(s.line)].code == 2 || lines[size_t(s.line)].code == 3) ? 1
                                                                                                : 0;
    });
    const size_t segmentCount = segments.size();

    limits.sCurve = 1;
    feed = FeedState();
    t0 = Clock::now();
    Planner::BuildPlan(lines, 0, 0, 0, 0, 0, limits, feed, segments);
    const double planSCurveMs = MsSince(t0);

    // What the load costs per segment: the peak over the memory held before parsing.
    const double loadBytesPerSegment =
        segmentCount == 0 ? 0 : (peak - peakBefore) * 1048576.0 / double(segmentCount);
    std::string name = generated ? std::to_string(lineCount) : source;
    if (!generated) {
        const size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        name += " (" + std::to_string(lines.size()) + ")";
    }
    std::printf(
        "| %9s | %8.0f | %10.0f | %8.0f | %10.0f | %10zu | %10zu | %8zu | %6.1f | %4zu | %8.0f | "
        "%8.0f | %10.0f | %7.0f | %7.0f | %7ld |\n",
        name.c_str(), parseMs, buildPlanMs, parseMs + buildPlanMs, planSCurveMs, segmentCount,
        chords, wholeRecords, segmentCount == 0 ? 0.0 : double(listBytes) / double(segmentCount),
        sizeof(ProgramLine), peak, peakBefore, loadBytesPerSegment, parsed.cpuMs - before.cpuMs,
        loaded.cpuMs - before.cpuMs, loaded.faults - before.faults);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> sources;
    for (int k = 1; k < argc; ++k)
        sources.push_back(argv[k]);
    if (sources.empty())
        sources = {"100000", "1000000"};

    std::printf(
        "| lines     | parse ms | build+plan | total ms | S-curve ms | segments   | chords     |"
        "    whole | list B/seg | B/ln | peak MiB | base MiB | load B/seg | cpu prs | cpu all |  "
        "faults |\n");
    std::printf(
        "|-----------|----------|------------|----------|------------|------------|------------|"
        "----------|--------|------|----------|----------|------------|---------|---------|--------"
        "-|\n");
    std::fflush(stdout);
    int failures = 0;
    for (const std::string& source : sources) {
        const pid_t child = fork();
        if (child == 0) {
            const int rc = RunOne(source);
            std::fflush(stdout);
            _exit(rc);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    std::printf(
        "\ntotal = parse + build+plan (Planner::BuildPlan, S-curve off, the default); S-curve ms "
        "builds and plans again with S-curve on.\nwhole: records kept whole in the list; list "
        "B/seg: the list's bytes per segment. peak MiB is the process's peak\nresident memory; "
        "base MiB the peak before parsing (the generator's text); load B/seg is (peak - base) per "
        "segment.\ncpu prs / cpu all: CPU ms (user + system) of the parse and of the whole load; "
        "faults: page faults of the whole load.\n");
    return failures == 0 ? 0 : 1;
}
