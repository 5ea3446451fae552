#pragma once
// Run control against the board simulator over loopback: the status and feed threads run, the
// planning thread plans, and the test thread plays the window's UI thread (it handles the
// statuses and presses the buttons). Helpers check the executed path against the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "RuntimeSimFixture.h"
#include "gcode/GcodeParser.h"
#include "job/RunControl.h"
#include "job/RunControlTestFakes.h"

namespace runcontrolsim {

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

inline double DistanceToSegment(const Point& p, const Point& a, const Point& b) {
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
inline std::string FollowsInOrder(const std::vector<Point>& path, const std::vector<Point>& polyline,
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

// The product's link, with a hook run each time run control reads the latest status.
struct HookedRunLink final : IRunLink {
    explicit HookedRunLink(ControllerClient& client) : link(client) {}
    bool IsOpen() const override { return link.IsOpen(); }
    bool SendSimple(PacketType type) override { return link.SendSimple(type); }
    bool SendResumeMotion() override { return link.SendResumeMotion(); }
    bool SendArmResumeAccel() override { return link.SendArmResumeAccel(); }
    bool SendSetOutput(int output, bool on) override { return link.SendSetOutput(output, on); }
    bool SendSingleMove(MotionSegment& record, const FeedInputs& feed,
                        const PlannerLimits& limits) override {
        return link.SendSingleMove(record, feed, limits);
    }
    uint32_t SpindleOffPacket() const override { return link.SpindleOffPacket(); }
    bool RepeatSpindleOff() override { return link.RepeatSpindleOff(); }
    ControllerStatus LastStatus() const override {
        if (onReadStatus) onReadStatus();
        return link.LastStatus();
    }
    uint32_t NextPacketNumber() override { return link.NextPacketNumber(); }

    ControllerRunLink link;
    std::function<void()> onReadStatus;
};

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
        parser.SetMachineFeedInForce(true);  // programs here run with the feed box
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
    HookedRunLink runLink{runtime.client};
    RunControl rc{runtime, runLink, view, axes};
    std::mutex logLock;
    std::vector<std::string> logs;
};

constexpr double kTol = 0.05;  // mm: step rounding and float entries

}  // namespace runcontrolsim
