/*
 * Unit tests for Planner: the junction speed between two records, planning short record lists into
 * entry, cruise and exit speeds, chord caps on parsed arcs, S-curve jerk, refusal of invalid
 * limits, the limit fillers, the shared axis-limit copy under a concurrent reader, turn angles and
 * the text dump. Most tests are tables of worked numbers checked with EXPECT_NEAR. In these tables
 * Limits takes one speed for all three axes and then the X, Y and Z accelerations, and the last
 * argument of Straight is the source line.
 */
#include "MotionTestText.h"
#include "PlannerTestSupport.h"
#include "gcode/GcodeParser.h"
#include "gcode/Planner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using plantest::AccelerationFault;
using plantest::Limits;
using plantest::Straight;

// The expected speeds follow v² = a·δ / (1 − cos(φ/2)), where φ is the change of direction and a =
// 1000. For a right angle, cos 45° = 0.7071 gives 80 / 0.2929 = 273.137. A full reversal has cos
// 90° = 0, so v² = a·δ = 80. Going straight on divides by zero, so the next record's cruise speed
// of 70 decides.
TEST(PlannerTest, JunctionSpeed) {
    const MotionSegment east = Straight(0, 0, 0, 10, 0, 0, 100, 1);
    const struct {
        const char* name;
        MotionSegment next;
        double deviation;
        double expected;  // mm/s
    } cases[] = {
        {"right angle", Straight(10, 0, 0, 10, 10, 0, 100, 2), 0.08, std::sqrt(273.137085)},
        {"full reversal gives sqrt(a delta)", Straight(10, 0, 0, 0, 0, 0, 100, 2), 0.08,
         std::sqrt(80.0)},
        {"straight on", Straight(10, 0, 0, 20, 0, 0, 70, 2), 0.08, 70},
        {"same source line: no corner limit", Straight(10, 0, 0, 10, 10, 0, 30, 1), 0.08, 30},
        {"capped by a cruise speed", Straight(10, 0, 0, 10, 10, 0, 5, 2), 0.08, 5},
        {"zero-length record", Straight(10, 0, 0, 10, 0, 0, 100, 2), 0.08, 0},
        {"deviation below 0.001 plans with 0.001", Straight(10, 0, 0, 10, 10, 0, 100, 2), 0.0001,
         std::sqrt(1000 * 0.001 / (1 - std::sqrt(0.5)))},
        {"diagonal: the smaller path acceleration", Straight(10, 0, 0, 20, 10, 0, 100, 2), 0.08,
         std::sqrt(1000 * 0.08 / (1 - std::sqrt((std::sqrt(0.5) + 1) / 2)))},
    };
    for (const auto& c : cases) {
        // A new planner per case, because the junction deviation changes from case to case.
        const Planner planner(Limits(60000, 1000, 1000, 1000, c.deviation));
        EXPECT_NEAR(planner.JunctionSpeed(east, c.next), c.expected, 1e-4) << c.name;
    }
}

// A run is the list of straight records between two non-straight records. It starts and ends at
// rest, and a stopBefore record forces its previous record to exit at 0.
TEST(PlannerTest, PlanMotionCases) {
    // A dwell is not a straight record, so it ends the run before it and all its speeds must stay
    // 0.
    const auto dwell = [] {
        MotionSegment d;
        d.dwell = 1;
        d.code = 4;
        return d;
    }();
    // Marked to stop before it starts, so its entry speed and the previous record's exit speed
    // must both be 0.
    const auto stopped = [] {
        MotionSegment s = Straight(10, 0, 0, 20, 0, 0, 50, 2);
        s.stopBefore = 1;
        return s;
    }();
    const struct {
        const char* name;
        std::vector<MotionSegment> records;
        PlannerLimits limits;
        // entry/cruise/exit of every straight record, in order
        std::vector<std::array<double, 3>> speeds;
    } cases[] = {
        {"single record starts and ends at rest",
         {Straight(0, 0, 0, 100, 0, 0, 50, 0)},
         Limits(6000, 1000, 1000, 1000),
         {{0, 50, 0}}},
        {"collinear records of one line",
         {Straight(0, 0, 0, 10, 0, 0, 50, 0), Straight(10, 0, 0, 20, 0, 0, 50, 0)},
         Limits(6000, 1000, 1000, 1000),
         {{0, 50, 50}, {50, 50, 0}}},
        {"stop before",
         {Straight(0, 0, 0, 10, 0, 0, 50, 1), stopped},
         Limits(6000, 1000, 1000, 1000),
         {{0, 50, 0}, {0, 50, 0}}},
        {"axis speed caps the cruise",
         {Straight(0, 0, 0, 100, 0, 0, 500, 0)},
         Limits(600, 1000, 1000, 1000),
         {{0, 10, 0}}},
        {"zero axis speed gives zero",
         {Straight(0, 0, 0, 10, 0, 0, 50, 0), Straight(10, 0, 0, 10, 10, 0, 50, 1)},
         [] {
             // With Y speed 0, the record that moves along Y cruises at 0. This also pulls the
             // junction before it to 0.
             auto l = Limits(6000, 1000, 1000, 1000);
             l.yMaxSpeedMmMin = 0;
             return l;
         }(),
         {{0, 50, 0}, {0, 0, 0}}},
        {"a dwell splits the runs",
         {Straight(0, 0, 0, 10, 0, 0, 50, 0), dwell, Straight(10, 0, 0, 20, 0, 0, 50, 1)},
         Limits(6000, 1000, 1000, 1000),
         {{0, 50, 0}, {0, 50, 0}}},
        {"the same without the dwell",
         {Straight(0, 0, 0, 10, 0, 0, 50, 0), Straight(10, 0, 0, 20, 0, 0, 50, 1)},
         Limits(6000, 1000, 1000, 1000),
         {{0, 50, 50}, {50, 50, 0}}},
        {"acceleration limits a short record",
         {Straight(0, 0, 0, 0.05, 0, 0, 30, 0), Straight(0.05, 0, 0, 0.1, 0, 0, 30, 1)},
         Limits(6000, 1000, 1000, 1000),
         {{0, 30, 10}, {10, 30, 0}}},
        // 0.01 mm at 50 mm/s would need 5000 entries a second: capped at 0.01 * 608.
        {"the feed rate over the link caps tiny records",
         {Straight(0, 0, 0, 0.01, 0, 0, 50, 0), Straight(0.01, 0, 0, 0.02, 0, 0, 50, 0),
          Straight(0.02, 0, 0, 1.02, 0, 0, 50, 0)},
         Limits(6000, 100000, 100000, 100000),
         {{0, 6.08, 6.08}, {6.08, 6.08, 6.08}, {6.08, 50, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<MotionSegment> records = c.records;
        ASSERT_TRUE(Planner::PlanMotion(records, c.limits)) << c.name;
        size_t k = 0;
        for (const MotionSegment& s : records) {
            // Non-straight records use no row of the table and must keep all three speeds at zero.
            if (s.kind != MotionSegment::kStraight) {
                EXPECT_EQ(s.entrySpeed + s.exitSpeed + s.cruiseSpeed, 0) << c.name;
                continue;
            }
            ASSERT_LT(k, c.speeds.size()) << c.name;
            EXPECT_NEAR(s.entrySpeed, c.speeds[k][0], 1e-4) << c.name << " record " << k;
            EXPECT_NEAR(s.cruiseSpeed, c.speeds[k][1], 1e-4) << c.name << " record " << k;
            EXPECT_NEAR(s.exitSpeed, c.speeds[k][2], 1e-4) << c.name << " record " << k;
            // PlanMotion also fills in the length, which must equal the record's geometric length.
            EXPECT_NEAR(s.length, plantest::Length(s), 1e-6) << c.name;
            ++k;
        }
        EXPECT_EQ(k, c.speeds.size()) << c.name;
    }
}

// Regression: arc chords met with no corner limit and ran at full feed, so the axes saw
// v^2 / R far above their acceleration.
TEST(PlannerTest, ArcChordsAreCappedBySqrtOfAccelerationTimesRadius) {
    // F3000 is 50 mm/s on the lead-in line. It is followed by two half circles of radius 5 centred
    // on the origin.
    GcodeParser parser;
    const auto lines = parser.ParseText("G1 X5 Y0 F3000\nG3 X-5 Y0 I-5 J0\nG3 X5 Y0 I5 J0");
    // X acceleration 60 is the smaller of X and Y, and it sets the chord cap sqrt(60·5).
    PlannerLimits limits = Limits(6000, 60, 80, 500);
    FeedState feed;
    auto records =
        Planner::BuildSegments(Planner::BuildProgramSegments(lines, 0, 0, 0, 0, 0, limits, feed));
    ASSERT_TRUE(Planner::PlanMotion(records, limits));
    const double cap = std::sqrt(60.0 * 5.0);  // 17.3 mm/s instead of the 50 mm/s feed
    size_t chords = 0;
    for (const MotionSegment& s : records) {
        // The lead-in line is not a chord, so it keeps the full 50 mm/s feed.
        if (s.line == 0) {
            EXPECT_NEAR(s.cruiseSpeed, 50, 1e-4);
            continue;
        }
        ++chords;
        EXPECT_NEAR(s.cruiseSpeed, cap, 1e-4);
        EXPECT_LE(s.entrySpeed, cap + 1e-4);
        EXPECT_LE(s.exitSpeed, cap + 1e-4);
        EXPECT_EQ(AccelerationFault(s, limits), "");
    }
    // In this build each half circle becomes 63 chords.
    EXPECT_EQ(chords, 2u * 63u);
    // Inside one arc the chords still meet at the capped cruise speed.
    EXPECT_NEAR(records[10].entrySpeed, cap, 1e-4);
}

// Regression: the S-curve smoothing lowered a junction without re-checking its neighbours, so the
// short link record decelerated at several times its limit.
TEST(PlannerTest, SmoothingKeepsEveryRecordWithinItsAcceleration) {
    // The short middle link moves 0.02 mm in Y, whose acceleration is 20 mm/s² against 3000 in X.
    // Its own path acceleration is therefore far below that of the records on either side.
    std::vector<MotionSegment> records = {
        Straight(0, 0, 0, 5, 0, 0, 100, 0),
        Straight(5, 0, 0, 5.1, 0.02, 0, 100, 1),
        Straight(5.1, 0.02, 0, 5.6, 0.02, 0, 100, 2),
    };
    PlannerLimits limits = Limits(60000, 3000, 20, 1000);
    limits.sCurve = 1;
    limits.jerkMmS3 = 50000;
    ASSERT_TRUE(Planner::PlanMotion(records, limits));
    for (size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(AccelerationFault(records[k], limits), "") << "record " << k;
    }
}

// Plans a square corner with a given jerk. It returns the middle record's entry and exit as text,
// so the comparison is exact.
TEST(PlannerTest, SCurveWithJerkZeroUsesJerkOne) {
    auto plan = [](double jerk) {
        std::vector<MotionSegment> r = {Straight(0, 0, 0, 2, 0, 0, 40, 0),
                                        Straight(2, 0, 0, 2, 2, 0, 40, 1),
                                        Straight(2, 2, 0, 0, 2, 0, 40, 2)};
        PlannerLimits l = Limits(6000, 1000, 1000, 1000);
        l.sCurve = 1;
        l.jerkMmS3 = jerk;
        // The limits are valid here, so the result is not checked.
        Planner::PlanMotion(r, l);
        return motiontest::Num(r[1].entrySpeed) + " " + motiontest::Num(r[1].exitSpeed);
    };
    EXPECT_EQ(plan(0), plan(1));
    EXPECT_NE(plan(0), plan(15000));
}

// Each case spoils one field. PlanMotion must refuse it and leave the record exactly as built.
TEST(PlannerTest, InvalidLimitsAreRefusedAndTouchNothing) {
    const struct {
        const char* name;
        void (*spoil)(PlannerLimits&);
    } cases[] = {
        {"negative speed", [](PlannerLimits& l) { l.yMaxSpeedMmMin = -1; }},
        {"negative acceleration", [](PlannerLimits& l) { l.xMaxAccelMmS2 = -5; }},
        {"NaN acceleration", [](PlannerLimits& l) { l.zMaxAccelMmS2 = NAN; }},
        {"infinite speed", [](PlannerLimits& l) { l.xMaxSpeedMmMin = INFINITY; }},
        {"NaN junction deviation", [](PlannerLimits& l) { l.junctionDeviationMm = NAN; }},
        {"NaN jerk", [](PlannerLimits& l) { l.jerkMmS3 = NAN; }},
    };
    for (const auto& c : cases) {
        PlannerLimits limits = Limits(6000, 1000, 1000, 1000);
        c.spoil(limits);
        std::vector<MotionSegment> records = {Straight(0, 0, 0, 10, 10, 0, 50, 0)};
        EXPECT_FALSE(Planner::PlanMotion(records, limits)) << c.name;
        // The cruise speed is still the 50 given to Straight, and the length is still 0. A
        // successful plan would have filled in the length.
        EXPECT_EQ(records[0].cruiseSpeed, 50) << c.name;
        EXPECT_EQ(records[0].length, 0) << c.name;
    }
}

// FillRunPlannerLimits copies the axis values and takes the deviation and jerk as given. Zero,
// negative and non-finite values become 0.08 and 15000. Its result must agree with
// PlannerLimitsValid. FillFeedPlannerLimits always uses those defaults with S-curve off.
TEST(PlannerTest, Fillers) {
    PlannerAxisValues axes;
    axes.xMaxSpeedMmMin = 6000, axes.yMaxSpeedMmMin = 5000, axes.zMaxSpeedMmMin = 1000;
    axes.xMaxAccelMmS2 = 300, axes.yMaxAccelMmS2 = 200, axes.zMaxAccelMmS2 = 100;
    const struct {
        const char* name;
        double deviation, jerk;
        bool sCurve;
        float badSpeed;
        bool valid;
        double expectDeviation, expectJerk;
    } cases[] = {
        {"settings as given", 0.05, 20000, true, 6000, true, 0.05, 20000},
        {"zero deviation and jerk take the defaults", 0, 0, false, 6000, true, 0.08, 15000},
        {"negative deviation and jerk take the defaults", -1, -1, true, 6000, true, 0.08, 15000},
        {"non-finite settings take the defaults", NAN, INFINITY, true, 6000, true, 0.08, 15000},
        {"zero axis speed is valid", 0.05, 20000, true, 0, true, 0.05, 20000},
        {"negative axis speed is refused", 0.05, 20000, true, -6000, false, 0.05, 20000},
        {"NaN axis speed is refused", 0.05, 20000, true, NAN, false, 0.05, 20000},
    };
    for (const auto& c : cases) {
        PlannerAxisValues a = axes;
        // Only the X speed varies, and only a negative or NaN value makes the limits invalid.
        a.xMaxSpeedMmMin = c.badSpeed;
        PlannerLimits run;
        // Both flags are set beforehand, so the test sees each filler clear them.
        run.bypassJunction = run.forceFullSpeed = 1;
        EXPECT_EQ(FillRunPlannerLimits(a, c.deviation, c.sCurve, c.jerk, run), c.valid) << c.name;
        EXPECT_EQ(PlannerLimitsValid(run), c.valid) << c.name;
        EXPECT_DOUBLE_EQ(run.junctionDeviationMm, c.expectDeviation) << c.name;
        EXPECT_DOUBLE_EQ(run.jerkMmS3, c.expectJerk) << c.name;
        EXPECT_EQ(run.sCurve, c.sCurve ? 1 : 0) << c.name;
        EXPECT_EQ(run.bypassJunction + run.forceFullSpeed, 0) << c.name;
        // The other axis values come through unchanged even when the X speed is refused.
        EXPECT_DOUBLE_EQ(run.yMaxSpeedMmMin, 5000) << c.name;
        EXPECT_DOUBLE_EQ(run.zMaxAccelMmS2, 100) << c.name;

        PlannerLimits feed;
        EXPECT_EQ(FillFeedPlannerLimits(a, feed), c.valid) << c.name;
        EXPECT_DOUBLE_EQ(feed.junctionDeviationMm, 0.08) << c.name;
        EXPECT_DOUBLE_EQ(feed.jerkMmS3, 15000) << c.name;
        EXPECT_EQ(feed.sCurve, 0) << c.name;
    }
}

// The two configs differ in every field, so any snapshot mixing them equals neither a nor b.
TEST(PlannerTest, AxisLimitsReadersSeeOneConsistentCopy) {
    MachineConfig slow, fast;
    slow.xStepsPerMm = slow.yStepsPerMm = slow.zStepsPerMm = 80;
    slow.xMaxSpeedMmMin = slow.yMaxSpeedMmMin = slow.zMaxSpeedMmMin = 1000;
    slow.xMaxAccelMmS2 = slow.yMaxAccelMmS2 = slow.zMaxAccelMmS2 = 50;
    fast = slow;
    fast.xStepsPerMm = fast.yStepsPerMm = fast.zStepsPerMm = 200;
    fast.xMaxSpeedMmMin = fast.yMaxSpeedMmMin = fast.zMaxSpeedMmMin = 20000;
    fast.xMaxAccelMmS2 = fast.yMaxAccelMmS2 = fast.zMaxAccelMmS2 = 3000;
    const PlannerAxisValues a = AxisValuesFromConfig(slow), b = AxisValuesFromConfig(fast);

    PlannerAxisLimits shared;
    // A fresh copy holds default-constructed values.
    EXPECT_EQ(shared.Snapshot(), PlannerAxisValues{});
    shared.Store(a);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const PlannerAxisValues v = shared.Snapshot();
            // Counts a snapshot that mixes fields of the two configs.
            if (!(v == a) && !(v == b))
                ++torn;
        }
    });
    for (int k = 0; k < 20000; ++k)
        shared.StoreFromConfig(k % 2 ? slow : fast);
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(PlannerTest, TurnAngle) {
    // The records go east, north, then a zero-length record, then south.
    const std::vector<MotionSegment> list = {
        Straight(0, 0, 0, 1, 0, 0, 1, 0), Straight(1, 0, 0, 1, 1, 0, 1, 1),
        Straight(1, 1, 0, 1, 1, 0, 1, 2), Straight(1, 1, 0, 1, 0, 0, 1, 3)};
    EXPECT_NEAR(Planner::TurnAngle(list, 0), 90, 1e-9);
    // A zero-length record before or at the index still yields the 90° turn.
    EXPECT_NEAR(Planner::TurnAngle(list, 1), 90, 1e-9);  // zero-length record next
    EXPECT_NEAR(Planner::TurnAngle(list, 2), 90, 1e-9);
    // Index 3 has no following record, so the turn is 0.
    EXPECT_EQ(Planner::TurnAngle(list, 3), 0);  // past the end
}

// A lone M3 item gives the header, the column titles and a summary counting zero motion records.
// The jerk shows the default 15000 that Limits leaves in place.
TEST(PlannerTest, DumpWithoutStraightRecords) {
    PlannerLimits limits = Limits(6000, 1000, 1000, 500);
    limits.zMaxSpeedMmMin = 3000;
    MotionSegment m3 = Planner::MakeSegment(3, 1000, 0, 0, 0, 0);
    EXPECT_EQ(Planner::FormatPlanDump({m3}, limits),
              "[PLAN]  segs=1  bypassJunction=0  forceFullSpeed=0  scurve=0  jerk(mm/s3)=15000"
              "  vMax(mm/min) X=6000 Y=6000 Z=3000  accel(mm/s2) X=1000 Y=1000 Z=500\n"
              "# idx\tG\tturn_deg\tVs_mmmin\tVm_mmmin\tVe_mmmin\tnota\n"
              "# motion segs=0  esquinas(>1deg)=0  segs con freno=0\n");
}

TEST(PlannerTest, DumpRowsBrakingAndCruiseGroups) {
    PlannerLimits limits = Limits(6000.5, 1000, 1000, 1000);
    limits.sCurve = 1;
    limits.jerkMmS3 = 50000;
    // Sets the entry and exit speeds by hand, so the dump is tested without planning. The fields
    // are floats, hence the casts.
    auto planned = [](MotionSegment s, double entry, double exit) {
        s.entrySpeed = float(entry), s.exitSpeed = float(exit);
        return s;
    };
    const std::vector<MotionSegment> list = {
        planned(Straight(0, 0, 0, 10, 0, 0, 10, 0), 0, 10),
        Planner::MakeSegment(7, 0, 10, 0, 0, 0),
        planned(Straight(10, 0, 0, 10, 10, 0, 10, 1), 10, 10),
        planned(Straight(10, 10, 0, 10, 20, 0, 10, 2, 0), 10, 10),
        planned(Straight(10, 20, 0, 10, 30, 0, 20, 3), 20, 20),
    };
    // Speeds print in mm/min: 10 mm/s becomes 600.0 and 20 mm/s becomes 1200.0. Row numbers count
    // only motion records, so the item at list position 1 gets none. The 90° corner from east to
    // north is the only turn over 1°. Consecutive records with the same entry, cruise and exit
    // speed fold into a single "cruise xN" row, here 2 rows at 600 and 1 at 1200.
    EXPECT_EQ(Planner::FormatPlanDump(list, limits),
              "[PLAN]  segs=5  bypassJunction=0  forceFullSpeed=0  scurve=1  jerk(mm/s3)=50000"
              "  vMax(mm/min) X=6000.5 Y=6000.5 Z=6000.5  accel(mm/s2) X=1000 Y=1000 Z=1000\n"
              "# idx\tG\tturn_deg\tVs_mmmin\tVm_mmmin\tVe_mmmin\tnota\n"
              "0\t1\t90.0\t0.0\t600.0\t600.0\t<-slow\n"
              "1\t1\t-\t600.0\t600.0\t600.0\tcruise x2\n"
              "3\t1\t-\t1200.0\t1200.0\t1200.0\tcruise x1\n"
              "# motion segs=4  esquinas(>1deg)=1  segs con freno=1\n");
}
