// The simulated board's motion, driven directly in simulated time: rules checked over the
// executed output (accelerations, speeds, end points), not hand-computed values.
#include "boardsim/MotionEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace boardsim;

namespace {

SimSegment Seg(uint32_t n, std::array<double, 3> from, std::array<double, 3> to, double entry,
               double cruise, double exit) {
    SimSegment s;
    s.number = n;
    for (int i = 0; i < 3; ++i) {
        s.start[i] = from[i];
        s.end[i] = to[i];
    }
    s.entrySpeed = entry, s.cruiseSpeed = cruise, s.exitSpeed = exit;
    return s;
}

AxisLimits TestLimits() {
    AxisLimits l;
    l.stepsPerUnit[0] = 100, l.stepsPerUnit[1] = 100, l.stepsPerUnit[2] = 400;
    l.maxSpeed[0] = 50, l.maxSpeed[1] = 40, l.maxSpeed[2] = 10;
    l.maxAccel[0] = 200, l.maxAccel[1] = 100, l.maxAccel[2] = 50;
    return l;
}

void RunFor(MotionEngine& e, double seconds, double step = 0.0037) {
    for (double t = 0; t < seconds; t += step) e.Advance(step);
}

TEST(SpeedProfile, CoversTheLengthWithinTheLimits) {
    struct Case {
        const char* name;
        double v0, vc, ve, a, length;
        double expectedEnd;  // the end speed the plan must reach
    } cases[] = {
        {"accelerate, cruise, stop", 0, 20, 0, 100, 10, 0},
        {"too short to cruise", 0, 100, 0, 100, 1, 0},
        {"enter and leave fast", 15, 20, 15, 100, 10, 15},
        {"exit unreachable from rest", 0, 50, 50, 100, 0.5, 10},  // sqrt(2 a L)
        {"start above the cruise cap", 30, 10, 0, 100, 20, 0},
        {"zero length", 5, 10, 5, 100, 0, 5},
    };
    for (const auto& c : cases) {
        const SpeedProfile p = SpeedProfile::Plan(c.v0, c.vc, c.ve, c.a, c.length);
        EXPECT_NEAR(c.expectedEnd, p.vEnd, 1e-9) << c.name;
        double s, v, prevV = p.v0;
        const double dt = 1e-4;
        for (double t = dt; t <= p.Duration() + dt; t += dt) {
            p.At(t, s, v);
            EXPECT_LE(std::fabs(v - prevV) / dt, c.a * (1 + 1e-6)) << c.name << " t=" << t;
            EXPECT_LE(v, std::max(c.vc, c.v0) + 1e-9) << c.name;
            prevV = v;
        }
        p.At(p.Duration(), s, v);
        EXPECT_NEAR(c.length, s, 1e-9) << c.name;
    }
}

TEST(MotionEngine, ProgramRunsToItsEndWithinTheAxisLimits) {
    MotionEngine e;
    e.SetLimits(TestLimits());
    // A square with stops at the corners, then a straight chain of three entries at speed.
    const std::vector<SimSegment> program = {
        Seg(1, {0, 0, 0}, {20, 0, 0}, 0, 30, 0),     Seg(2, {20, 0, 0}, {20, 20, 0}, 0, 30, 0),
        Seg(3, {20, 20, 0}, {0, 20, -2}, 0, 60, 0),  Seg(4, {0, 20, -2}, {0, 0, 0}, 0, 30, 0),
        Seg(5, {0, 0, 0}, {10, 10, 0}, 0, 35, 20),   Seg(6, {10, 10, 0}, {20, 20, 0}, 20, 35, 20),
        Seg(7, {20, 20, 0}, {25, 25, 0}, 20, 35, 0),
    };
    for (const auto& s : program) ASSERT_TRUE(e.Push(s));
    RunFor(e, 20);
    ASSERT_TRUE(e.Idle());
    EXPECT_EQ(7u, e.LastExecSeg());
    EXPECT_EQ(0u, e.ActiveSeg());
    EXPECT_EQ(2500, e.Steps(0));
    EXPECT_EQ(2500, e.Steps(1));
    EXPECT_EQ(0, e.Steps(2));

    const auto& trace = e.Trace();
    ASSERT_EQ(program.size(), trace.size());
    const AxisLimits l = TestLimits();
    for (size_t i = 0; i < trace.size(); ++i) {
        const ExecutedEntry& t = trace[i];
        EXPECT_EQ(program[i].number, t.number);
        EXPECT_TRUE(t.completed);
        EXPECT_FALSE(t.underrun) << t.number;
        EXPECT_LE(t.actualMax, program[i].cruiseSpeed + 1e-9) << t.number;
        EXPECT_LE(t.actualStart, program[i].entrySpeed + 1e-9) << t.number;
        EXPECT_NEAR(program[i].exitSpeed, t.actualEnd, 1e-6) << t.number;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(program[i].end[a], t.end[a], 1e-9);
    }
    const MotionStats& st = e.Stats();
    for (int a = 0; a < 3; ++a) {
        EXPECT_LE(st.maxAcceleration[a], l.maxAccel[a] * 1.001) << "axis " << a;
        EXPECT_LE(st.maxVelocity[a], l.maxSpeed[a] * 1.001) << "axis " << a;
        EXPECT_GT(st.maxAcceleration[a], 0) << "axis " << a;
    }
    // Straight chain at speed: no axis speed changes between its entries.
    EXPECT_LE(st.maxJunctionJump[0], 1e-6);
    EXPECT_EQ(0u, st.underruns);
    ASSERT_FALSE(e.Path().empty());
    EXPECT_NEAR(25, e.Path().back()[0], 1e-9);
}

TEST(MotionEngine, LateSuccessorIsAnUnderrun) {
    MotionEngine e;
    e.SetLimits(TestLimits());
    // Arrives in time: the exit speed is kept.
    e.Push(Seg(1, {0, 0, 0}, {10, 0, 0}, 0, 20, 20));
    e.Push(Seg(2, {10, 0, 0}, {20, 0, 0}, 20, 20, 0));
    RunFor(e, 3);
    EXPECT_EQ(0u, e.Stats().underruns);
    EXPECT_NEAR(20, e.Trace()[0].actualEnd, 1e-6);

    // Missing until well after the slow-down began: one underrun, the entry ends at rest.
    e.Push(Seg(3, {20, 0, 0}, {30, 0, 0}, 0, 20, 20));
    RunFor(e, 0.7);
    e.Push(Seg(4, {30, 0, 0}, {40, 0, 0}, 20, 20, 0));
    RunFor(e, 3);
    EXPECT_EQ(1u, e.Stats().underruns);
    EXPECT_TRUE(e.Trace()[2].underrun);
    EXPECT_EQ(4u, e.LastExecSeg());
    EXPECT_EQ(4000, e.Steps(0));
}

TEST(MotionEngine, PauseHoldsInsideTheEntryAndResumeFinishesIt) {
    MotionEngine e;
    e.SetLimits(TestLimits());
    e.Push(Seg(9, {0, 0, 0}, {40, 0, 0}, 0, 30, 0));
    e.Push(Seg(10, {40, 0, 0}, {40, 5, 0}, 0, 30, 0));
    RunFor(e, 0.5);
    const double speed = e.PathSpeed();
    const double at = e.Position(0);
    ASSERT_GT(speed, 1);
    e.Pause();
    RunFor(e, 1);
    EXPECT_TRUE(e.Held());
    EXPECT_FALSE(e.MotionActive());
    EXPECT_FALSE(e.Idle());
    EXPECT_EQ(9u, e.ActiveSeg());
    EXPECT_EQ(0u, e.LastExecSeg());
    EXPECT_EQ(1u, e.QueueFill());
    // Slowed along the path at the path acceleration: v^2 / 2a further on.
    EXPECT_NEAR(at + speed * speed / (2 * 200), e.Position(0), 0.05);
    EXPECT_LE(e.Stats().maxAcceleration[0], 200 * 1.001);

    e.Resume();
    EXPECT_FALSE(e.Held());
    RunFor(e, 5);
    EXPECT_TRUE(e.Idle());
    EXPECT_EQ(10u, e.LastExecSeg());
    EXPECT_EQ(500, e.Steps(1));
}

// The test tool that stands the motion still at an entry: a chain of entries at speed, frozen at
// the start of the third although the motion is advanced in one long step (a starved motion
// thread); time given to it while frozen moves nothing. A pause taken meanwhile slows the machine
// down from its speed there once thawed, within the path acceleration, and the job then ends.
TEST(MotionEngine, AFrozenEntryStandsAtItsStartUntilThawed) {
    MotionEngine e;
    e.SetLimits(TestLimits());
    for (uint32_t n = 1; n <= 5; ++n)
        e.Push(Seg(n, {10.0 * (n - 1), 0, 0}, {10.0 * n, 0, 0}, n == 1 ? 0 : 30, 30, n == 5 ? 0 : 30));
    e.FreezeAtEntry([](const SimSegment& s) { return s.start[0] >= 20; });
    e.Advance(10);
    ASSERT_TRUE(e.Frozen());
    EXPECT_EQ(3u, e.ActiveSeg());
    EXPECT_EQ(2u, e.LastExecSeg());
    EXPECT_NEAR(20, e.Position(0), 1e-9);
    const double simTime = e.SimTime(), speed = e.PathSpeed();
    EXPECT_NEAR(30, speed, 1e-6) << "frozen at speed, between two entries run at speed";
    RunFor(e, 1);
    EXPECT_NEAR(20, e.Position(0), 1e-9);
    EXPECT_EQ(simTime, e.SimTime()) << "the motion's clock stands still";
    EXPECT_TRUE(e.MotionActive());

    e.Pause();
    RunFor(e, 1);
    EXPECT_FALSE(e.Held()) << "nothing moves before the thaw";
    e.Thaw();
    RunFor(e, 1);
    EXPECT_TRUE(e.Held());
    EXPECT_NEAR(20 + speed * speed / (2 * 200), e.Position(0), 0.05);
    EXPECT_LE(e.Stats().maxAcceleration[0], 200 * 1.001);
    e.Resume();
    RunFor(e, 5);
    EXPECT_TRUE(e.Idle());
    EXPECT_EQ(5u, e.LastExecSeg());
    EXPECT_FALSE(e.Frozen()) << "the freeze takes one entry, once";
}

TEST(MotionEngine, QueueLimitJogsAndStops) {
    MotionEngine e(3);
    e.SetLimits(TestLimits());
    for (uint32_t n = 1; n <= 3; ++n) EXPECT_TRUE(e.Push(Seg(n, {0, 0, 0}, {1.0 * n, 0, 0}, 0, 10, 0)));
    EXPECT_FALSE(e.Push(Seg(4, {0, 0, 0}, {5, 0, 0}, 0, 10, 0))) << "full";
    EXPECT_FALSE(e.StartJog(0, 1, 10, 0)) << "no jog while entries run";
    e.StopAll();
    EXPECT_TRUE(e.Idle());
    EXPECT_EQ(0u, e.QueueFill());

    // A stepped jog moves exactly its steps; a continuous one runs until StopJog.
    ASSERT_TRUE(e.StartJog(1, -1, 20, 250));
    EXPECT_TRUE(e.Jogging());
    RunFor(e, 2);
    EXPECT_FALSE(e.Jogging());
    EXPECT_EQ(-250, e.Steps(1));
    ASSERT_TRUE(e.StartJog(2, 1, 5, 0));
    RunFor(e, 1);
    EXPECT_TRUE(e.MotionActive());
    e.StopJog();
    RunFor(e, 1);
    EXPECT_FALSE(e.MotionActive());
    EXPECT_GT(e.Position(2), 4.0);
    EXPECT_LE(e.Stats().maxVelocity[2], 5 * 1.001);
}

TEST(MotionEngine, ProbeStopsAtTheSurfaceOrAtItsTravel) {
    MotionEngine e;
    e.SetLimits(TestLimits());
    e.SetProbeSurface(-3.0);
    ASSERT_TRUE(e.StartProbe(2, -1, 2, 10, 77));
    RunFor(e, 5);
    auto out = e.TakeProbeOutcomes();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(77u, out[0].sequence);
    EXPECT_EQ(MotionEngine::kProbeContact, out[0].code);
    EXPECT_EQ(-1200, out[0].steps[2]);  // -3 mm at 400 steps/mm
    EXPECT_TRUE(e.Idle());

    e.SetProbeSurface(std::nullopt);
    ASSERT_TRUE(e.StartProbe(2, -1, 2, 1, 78));
    RunFor(e, 3);
    out = e.TakeProbeOutcomes();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(MotionEngine::kProbeNoContact, out[0].code);
    EXPECT_EQ(-1600, out[0].steps[2]);
}

}  // namespace
