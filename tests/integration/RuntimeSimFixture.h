#pragma once
// MachineRuntime with its own ControllerClient against the board simulator over loopback: the
// status and feed threads run for real, the session host is the motion suite's fake.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "boardsim/BoardSimulator.h"
#include "boardsim/SimSession.h"
#include "machine/MachineRuntime.h"
#include "gcode/Planner.h"
#include "gcode/PlannerLimits.h"
#include "machine/RuntimeTestFakes.h"
#include "AskConfig.h"
#include "common/WaitScale.h"

namespace runtimesim {

using namespace std::chrono_literals;
using runtimetest::Eventually;

struct RuntimeSim : ::testing::Test {
    void SetUp() override {
        auto side = std::make_unique<boardsim::SimSession>();
        session = side.get();
        sim.SetSessionSide(std::move(side));
        sim.SetDeadManMs(LoadedMachineDeadManMs());
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        BeforeConnect();
        ASSERT_TRUE(runtime.client.Open("127.0.0.1", sim.Port()));
        ASSERT_TRUE(integrationtest::AskConfig(runtime.client, board));
        ASSERT_TRUE(runtime.client.Handshake(kHelloAttempts));
        ASSERT_TRUE(FillFeedPlannerLimits(AxisValuesFromConfig(board), host.limits));
        runtime.SetSessionHost(&host);
        runtime.SetEventSink([this](int code) {
            if (code == kWorkerStatusReceived) ++statusEvents;
            if (code == kWorkerLinkLost) ++linkLostEvents;
        });
        runtime.connected = 1;
    }
    // The simulator runs, the client is not open yet: a fixture sets the connect's faults here.
    virtual void BeforeConnect() {}
    static constexpr int kHelloAttempts = 3;  // as the connect tries
    void TearDown() override {
        runtime.StopThreads();
        runtime.client.Close();
        sim.Stop();
    }

    // Plans the records with the board's limits, as the planning thread does.
    std::vector<MotionSegment> Planned(std::vector<MotionSegment> list) {
        PlannerLimits limits;
        EXPECT_TRUE(FillRunPlannerLimits(AxisValuesFromConfig(board), 0.05, false, 15000, limits));
        EXPECT_TRUE(Planner::PlanMotion(list, limits));
        return list;
    }
    void Install(std::vector<MotionSegment> list) {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        runtime.InstallSegmentsLocked(std::move(list));
    }
    std::vector<MotionSegment> Segments() {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        return runtime.segments.ToVector();
    }
    uint32_t SendPosition() {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        return runtime.sendPosition;
    }
    bool BoardIdle() const {
        const auto s = sim.State();
        return (s.status.flags & kFlagIdle) && !(s.status.flags & kFlagMotionActive);
    }
    // The executed entries without the marker a run on a board that forgot its numbers starts
    // with (an entry of no length, SegmentLedger.h; the board may move by the rounding of its
    // position to whole steps).
    std::vector<boardsim::ExecutedEntry> MovesTraced() const {
        std::vector<boardsim::ExecutedEntry> moves;
        for (const auto& e : sim.Trace())
            if (std::hypot(e.end[0] - e.start[0], e.end[1] - e.start[1], e.end[2] - e.start[2]) >
                0.01)
                moves.push_back(e);
        return moves;
    }
    // Waits until everything installed went out and the board executed it.
    bool RunsToTheEnd(size_t count, std::chrono::milliseconds patience = 60s) {
        return Eventually(
            [&] { return SendPosition() == count && BoardIdle() && sim.Trace().size() >= count; },
            patience);
    }

    boardsim::BoardSimulator sim;
    boardsim::SimSession* session = nullptr;  // the board's session side, owned by sim
    MachineConfig board{};
    runtimetest::FakeHost host;
    MachineRuntime runtime;
    std::atomic<int> statusEvents{0};
    std::atomic<int> linkLostEvents{0};
};

// A feed record from its start to its end at `speed` mm/s, unplanned.
inline MotionSegment Chord(double x0, double y0, double x1, double y1, double speed) {
    MotionSegment s = runtimetest::Straight(x0, y0, x1, y1, 0);
    s.cruiseSpeed = static_cast<float>(speed);
    return s;
}

// A circle of `count` chords around (radius, 0) starting and ending at the origin.
inline std::vector<MotionSegment> Circle(int count, double radius, double speed) {
    std::vector<MotionSegment> list;
    const double kPi = 3.14159265358979323846;
    auto at = [&](int k, double& x, double& y) {
        const double a = kPi + 2 * kPi * k / count;
        x = radius + radius * std::cos(a);
        y = radius * std::sin(a);
    };
    for (int k = 0; k < count; ++k) {
        double x0, y0, x1, y1;
        at(k, x0, y0);
        at(k + 1, x1, y1);
        list.push_back(Chord(x0, y0, x1, y1, speed));
    }
    return list;
}

}  // namespace runtimesim
