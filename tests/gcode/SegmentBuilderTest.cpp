#include "MotionTestText.h"
#include "gcode/GcodeParser.h"
#include "gcode/Planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using motiontest::Describe;

namespace {

PlannerLimits AxisLimits(double speedMmMin) {
    PlannerLimits l;
    l.xMaxSpeedMmMin = l.yMaxSpeedMmMin = l.zMaxSpeedMmMin = speedMmMin;
    l.xMaxAccelMmS2 = l.yMaxAccelMmS2 = l.zMaxAccelMmS2 = 1000;
    return l;
}

struct Built {
    std::vector<MotionSegment> program;   // BuildProgramSegments
    std::vector<MotionSegment> segments;  // BuildSegments of it
};

Built Build(const char* text, int startIndex = 0, double startZ = 0, FeedState feed = FeedState{},
            double spindleRpm = 0, double axisSpeed = 6000) {
    GcodeParser parser;
    const auto lines = parser.ParseText(text);
    Built b;
    b.program = Planner::BuildProgramSegments(lines, startIndex, 0, 0, startZ, spindleRpm,
                                              AxisLimits(axisSpeed), feed);
    b.segments = Planner::BuildSegments(b.program);
    return b;
}

}  // namespace

TEST(SegmentBuilderTest, ProgramLinesToSegments) {
    const struct {
        const char* name;
        const char* text;
        int startIndex;
        double startZ;
        const char* segments;  // Describe() of BuildSegments' result
    } cases[] = {
        // Rapid legs
        {"rising rapid: Z first", "G0 X100 Z20", 0, 5, "G0 0,0,5>0,0,20 | G0 0,0,20>100,0,20 stop"},
        {"descending rapid: XY first", "G0 X100 Z5", 0, 20,
         "G0 0,0,20>100,0,20 | G0 100,0,20>100,0,5 stop"},
        {"feed of the same shape stays whole", "G1 X100 Z20 F600", 0, 5, "G1 0,0,5>100,0,20"},
        {"rapid in Z only", "G0 Z20", 0, 5, "G0 0,0,5>0,0,20"},
        // M items before and after the move
        {"M3 and M9 before, M30 after", "G1 X10 M3 M9 M30 F100", 0, 0,
         "M3@0,0,0 | M9@0,0,0 | G1 0,0,0>10,0,0 | M30@10,0,0"},
        {"every before-code in reading order, then the stop", "M1 M8 M6 M4 M7 M48", 0, 0,
         "M6@0,0,0 | M4@0,0,0 | M8@0,0,0 | M7@0,0,0 | M48@0,0,0 | M1@0,0,0"},
        {"no move at the position, items stay", "G1 X0 M3 M9 F100", 0, 0,
         "M3@0,0,0 | M9@0,0,0"},
        // Dwells and other codes
        {"dwell", "G1 X1 F60\nG4 P2\nG4 P-1", 0, 0, "G1 0,0,0>1,0,0 | dwell2@1,0,0 | dwell0@1,0,0"},
        {"home and settings lines give nothing", "G21\nG1 X1 F60\nG28", 0, 0, "G1 0,0,0>1,0,0"},
        // Start index
        {"start index skips lines", "G1 X1 F60\nG1 X2\nG1 X3", 2, 0,
         "G0 0,0,0>2,0,0 | G1 2,0,0>3,0,0"},
        {"start index clamps at the end", "G1 X1 F60\nG1 X2\nG1 X3", 5, 0, ""},
        {"negative start index is the beginning", "G1 X1 F60", -1, 0, "G1 0,0,0>1,0,0"},
    };
    for (const auto& c : cases) {
        const Built b = Build(c.text, c.startIndex, c.startZ);
        EXPECT_EQ(Describe(b.segments), c.segments) << c.name;
        for (const MotionSegment& s : b.segments) {
            EXPECT_NE(s.kind, MotionSegment::kArc) << c.name;
            if (s.kind == MotionSegment::kStraight) {
                EXPECT_GT(s.length, 0) << c.name;
            }
        }
    }
}

// Regression: Run from line on an arc built the arc from the machine's position with the centre
// offset meant for the arc's own start, a 270 degree arc about another centre in place of the 90
// degrees left; on a straight feed move, or on a line without a move before one, it cut from
// where the machine stood, over ground the program runs dark. The machine now rapids to the
// program's position at the start line first (the end of the line before it); the torch in
// force and the line's M codes follow that rapid.
TEST(SegmentBuilderTest, RunFromLineStartsAtTheProgramsPosition) {
    const struct {
        const char* name;
        const char* text;
        int startIndex;
        double startZ;
        const char* program;  // Describe() of BuildProgramSegments' result
        float centreX;        // of the arc, as the program gives it (centre Y 0)
    } cases[] = {
        {"rapid to the arc's start", "G0 X10 Y0\nG3 X0 Y10 I-10 J0 F100", 1, 0,
         "G0 0,0,0>10,0,0 | arc3 10,0,0>0,10,0", 0},
        {"at its height", "G0 X10 Y0 Z-1\nG3 X0 Y10 I-10 J0 F100", 1, 5,
         "G0 0,0,5>10,0,-1 | arc3 10,0,-1>0,10,-1", 0},
        {"the line's M3 after the rapid", "G0 X10 Y0\nG3 X0 Y10 I-10 J0 F100 M3", 1, 0,
         "G0 0,0,0>10,0,0 | M3@10,0,0 | arc3 10,0,0>0,10,0", 0},
        {"the torch in force comes on after the rapid, with its S",
         "G0 X10 Y0\nM3 S500\nM8\nG3 X0 Y10 I-10 J0 F100", 3, 0,
         "G0 0,0,0>10,0,0 | M3@10,0,0 | arc3 10,0,0>0,10,0", 0},
        {"a torch switched off stays off", "G0 X10 Y0\nM3\nM5\nG3 X0 Y10 I-10 J0 F100", 3, 0,
         "G0 0,0,0>10,0,0 | arc3 10,0,0>0,10,0", 0},
        {"no rapid when the machine stands there", "G0 X0 Y0\nG2 X10 Y0 I5 J0 F100", 1, 0,
         "arc2 0,0,0>10,0,0", 5},
        {"a straight line rapids to its own start", "G0 X10\nG1 X20 F100", 1, 0,
         "G0 0,0,0>10,0,0 | G1 10,0,0>20,0,0", 0},
        {"a straight line: the torch in force after the rapid",
         "G0 X10\nM3 S500\nM8\nG1 X20 F100", 3, 0, "G0 0,0,0>10,0,0 | M3@10,0,0 | G1 10,0,0>20,0,0",
         0},
        {"a straight line in Z from its own height", "G0 X10 Z5\nG1 Z-1 F100", 1, 0,
         "G0 0,0,0>10,0,5 | G1 10,0,5>10,0,-1", 0},
        {"no rapid when the machine stands at the line's start", "G0 X0\nM3\nG1 X10 F100", 2, 0,
         "M3@0,0,0 | G1 0,0,0>10,0,0", 0},
        {"a rapid line goes straight from where the machine stands", "G1 X10 F100\nG0 X20", 1, 0,
         "G0 0,0,0>20,0,0", 0},
        // A line without a move: the next cut runs from the program's position, never from
        // where the machine stands.
        {"the M3 line lights at the program's position", "G0 X5\nM3\nG1 X10 F100", 1, 0,
         "G0 0,0,0>5,0,0 | M3@5,0,0 | G1 5,0,0>10,0,0", 0},
        {"a G4 inside an M3 region", "G0 X5\nM3\nG4 P1\nG1 X10 F100", 2, 0,
         "G0 0,0,0>5,0,0 | M3@5,0,0 | dwell1@5,0,0 | G1 5,0,0>10,0,0", 0},
        {"an M8 line", "G0 X5\nM3\nM8\nG1 X10 F100", 2, 0,
         "G0 0,0,0>5,0,0 | M3@5,0,0 | M8@5,0,0 | G1 5,0,0>10,0,0", 0},
        {"an M5 line alone lights nothing", "G0 X5\nM3\nM5\nG1 X10 F100", 2, 0,
         "G0 0,0,0>5,0,0 | M5@5,0,0 | G1 5,0,0>10,0,0", 0},
        {"a rapid line inside an M3 region", "G0 X5\nM3\nG0 X10\nG1 X20 F100", 2, 0,
         "G0 0,0,0>10,0,0 | G1 10,0,0>20,0,0", 0},
    };
    for (const auto& c : cases) {
        const Built b = Build(c.text, c.startIndex, c.startZ);
        EXPECT_EQ(Describe(b.program), c.program) << c.name;
        ASSERT_FALSE(b.program.empty()) << c.name;
        EXPECT_EQ(b.program.front().line, c.startIndex)
            << c.name << ": the rapid belongs to the start line";
        for (const MotionSegment& s : b.program) {
            EXPECT_GE(s.line, c.startIndex) << c.name;
            if (s.mItem && s.code == 3 && c.startIndex == 3) {
                EXPECT_EQ(s.s, 500) << c.name << ": the S in force at the M3";
            }
            if (s.kind == MotionSegment::kArc) {  // about the program's own centre
                EXPECT_FLOAT_EQ(s.startX + s.i, c.centreX) << c.name;
                EXPECT_FLOAT_EQ(s.startY + s.j, 0.0f) << c.name;
            }
        }
    }
}

TEST(SegmentBuilderTest, ArcChords) {
    const struct {
        const char* name;
        const char* text;
        size_t chords;
        double arcLength;  // mm, of the arc record
    } cases[] = {
        {"quarter circle R10: angle rule", "G3 X-10 Y10 I-10 J0 F100", 32, 5 * std::numbers::pi},
        {"half circle R200: length rule", "G2 X400 Y0 I200 J0 F100", 126, 200 * std::numbers::pi},
        {"short arc: at least two chords", "G3 X-0.00005 Y0.0099998 I-1 J0 F100", 2, NAN},
        {"full circle clockwise", "G2 X0 Y0 I5 J0 F100", 126, 10 * std::numbers::pi},
        {"full circle R by I/J and helix", "G3 X0 Y0 Z3 I0 J-40 F100", 126, 80 * std::numbers::pi},
    };
    for (const auto& c : cases) {
        const Built b = Build(c.text);
        ASSERT_EQ(b.program.size(), 1u) << c.name;
        if (!std::isnan(c.arcLength)) {
            EXPECT_NEAR(b.program[0].length, c.arcLength, 1e-3) << c.name;
        }
        ASSERT_EQ(b.segments.size(), c.chords) << c.name;
        const MotionSegment& arc = b.program[0];
        const double cx = arc.startX + arc.i, cy = arc.startY + arc.j;
        for (size_t k = 0; k < b.segments.size(); ++k) {
            const MotionSegment& s = b.segments[k];
            EXPECT_EQ(s.kind, MotionSegment::kStraight) << c.name;
            EXPECT_EQ(s.code, 1) << c.name;
            EXPECT_EQ(s.line, 0) << c.name;
            if (k > 0) {  // chords join without gaps
                EXPECT_EQ(s.startX, b.segments[k - 1].endX) << c.name;
                EXPECT_EQ(s.startY, b.segments[k - 1].endY) << c.name;
            }
            if (arc.r > 0) {
                EXPECT_NEAR(std::hypot(s.endX - cx, s.endY - cy), arc.r, 1e-4) << c.name;
            }
        }
        EXPECT_EQ(b.segments.back().endX, arc.endX) << c.name;
        EXPECT_EQ(b.segments.back().endY, arc.endY) << c.name;
        EXPECT_EQ(b.segments.back().endZ, arc.endZ) << c.name;
    }
}

// The parser refuses an arc of radius 0 (a bad arc); lines built by other means still get one
// straight record rather than a division by the radius.
TEST(SegmentBuilderTest, ZeroRadiusArcIsOneStraightRecord) {
    ProgramLine arc;
    arc.code = 2, arc.hasCode = true;
    arc.x = 3, arc.hasX = true;
    arc.y = 4, arc.hasY = true;
    FeedState feed;
    const auto program =
        Planner::BuildProgramSegments({arc}, 0, 0, 0, 0, 0, AxisLimits(6000), feed);
    ASSERT_EQ(program.size(), 1u);
    EXPECT_NEAR(program[0].length, 5, 1e-6);
    EXPECT_EQ(Describe(Planner::BuildSegments(program)), "G1 0,0,0>3,4,0");
}

TEST(SegmentBuilderTest, ArcSweepAngle) {
    const struct {
        const char* name;
        double sx, sy, ex, ey;
        bool clockwise;
        double i, j, sweep;
    } cases[] = {
        {"full circle G2", 0, 0, 0, 0, true, 5, 0, -2 * std::numbers::pi},
        {"full circle G3", 0, 0, 0, 0, false, 5, 0, 2 * std::numbers::pi},
        {"quarter G3", 10, 0, 0, 10, false, -10, 0, std::numbers::pi / 2},
        {"three quarters G2", 10, 0, 0, 10, true, -10, 0, -1.5 * std::numbers::pi},
        {"zero radius", 0, 0, 1, 1, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ArcSweepAngle(c.sx, c.sy, c.ex, c.ey, c.clockwise, c.i, c.j), c.sweep, 1e-12)
            << c.name;
    }
}

// Regression: a huge radius made the chord count overflow its integer conversion.
TEST(SegmentBuilderTest, ChordCountIsBounded) {
    EXPECT_EQ(ArcChordCount(2 * std::numbers::pi, 1e30, kCutChords), kCutChords.maxChords);
    EXPECT_EQ(ArcChordCount(0, 5, kCutChords), 2);
}

TEST(SegmentBuilderTest, CruiseSpeeds) {
    FeedState perRev;
    perRev.perRevMode = 1;
    perRev.feedPerRevMm = 0.5;
    FeedState unset;
    unset.feedMmMin = 0;
    const struct {
        const char* name;
        const char* text;
        FeedState feed;
        double spindleRpm, axisSpeedMmMin;
        double cruise;  // mm/s of the last segment
        double feedMmMinAfter;
    } cases[] = {
        {"feed per minute", "G1 X10 F600", FeedState{}, 0, 6000, 10, 600},
        {"rapid at the axis limit along the diagonal", "G0 X10 Y10", FeedState{}, 0, 6000,
         100 * std::sqrt(2.0), 10},
        {"rapid with no axis limit known", "G0 X10", FeedState{}, 0, 0, 0, 10},
        {"per revolution from the program's S", "S1200 G95 G1 X10 F0.5", FeedState{}, 0, 6000, 10,
         10},
        {"per revolution: the window's speed does not count", "S2400 G95 G1 X10 F0.25", FeedState{},
         100, 6000, 10, 10},
        {"a program starts per minute whatever the last one ended in", "G1 X10 F600", perRev, 1200,
         6000, 10, 600},
        {"the program's F over an unset feed box", "G1 X10 F300\nG1 X20", unset, 0, 6000, 5, 300},
    };
    for (const auto& c : cases) {
        GcodeParser parser;
        const auto lines = parser.ParseText(c.text);
        FeedState feed = c.feed;
        const auto program = Planner::BuildProgramSegments(lines, 0, 0, 0, 0, c.spindleRpm,
                                                           AxisLimits(c.axisSpeedMmMin), feed);
        ASSERT_FALSE(program.empty()) << c.name;
        EXPECT_NEAR(program.front().cruiseSpeed, c.cruise, 1e-4) << c.name;
        EXPECT_DOUBLE_EQ(feed.feedMmMin, c.feedMmMinAfter) << c.name;
    }
}

// Where a program's M codes, S words and feed modes act, as a standard reading runs the line:
// M5 and M9 before the motion of their line (a rapid across the sheet is never lit), the stops
// after it; an S word changes a running spindle's speed where the program has it; per revolution
// the feed is F times the program's S; a run from a line takes the feed mode the program has
// there; a near-closed arc at sheet coordinates is never a full circle.
TEST(SegmentBuilderTest, ProgramsRunAsAStandardReadingRunsThem) {
    FeedState perRev;
    perRev.perRevMode = 1;
    const struct {
        const char* name;
        const char* text;
        int startIndex;
        FeedState feed;         // carried in from the build before
        double windowRpm;       // the spindle speed the window commands
        const char* program;    // Describe() of BuildProgramSegments' result
        double lastFeedMmMin;   // cruise of the last move or arc, mm/min (-1: not checked)
        float lastItemS;        // S of the last M item (-1: not checked)
    } cases[] = {
        {"M5 on a rapid line goes out before the rapid", "M3\nG1 X10 F100\nG0 X100 Y100 M5", 0, {},
         0, "M3@0,0,0 | G1 0,0,0>10,0,0 | M5@10,0,0 | G0 10,0,0>100,100,0", -1, -1},
        {"M5 on a feed line: the line is dark", "G1 Y50 M5 F100", 0, {}, 0,
         "M5@0,0,0 | G1 0,0,0>0,50,0", 100, -1},
        {"M9 before the move", "G1 X5 M9 F100", 0, {}, 0, "M9@0,0,0 | G1 0,0,0>5,0,0", -1, -1},
        {"tool change, spindle, coolant: in that order", "M8 M3 M6 T2 G0 X1", 0, {}, 0,
         "M6@0,0,0 | M3@0,0,0 | M8@0,0,0 | G0 0,0,0>1,0,0", -1, -1},
        {"M0 and M2 after the move", "G1 X5 M0 F100\nG1 X6 M2", 0, {}, 0,
         "G1 0,0,0>5,0,0 | M0@5,0,0 | G1 5,0,0>6,0,0 | M2@6,0,0", -1, -1},
        {"S on its own line while the spindle runs", "M3 S1000\nG1 X5 F100\nS2000\nG1 X10", 0, {},
         0, "M3@0,0,0 | G1 0,0,0>5,0,0 | S2000@5,0,0 | G1 5,0,0>10,0,0", -1, 2000},
        {"S on a motion line acts before the move", "M3 S1000\nG1 X5 S2000 F100", 0, {}, 0,
         "M3@0,0,0 | S2000@0,0,0 | G1 0,0,0>5,0,0", -1, 2000},
        {"S with the spindle off goes with the next M3", "M3 S1000\nM5\nS2000\nM3\nG1 X5 F100", 0,
         {}, 0, "M3@0,0,0 | M5@0,0,0 | M3@0,0,0 | G1 0,0,0>5,0,0", -1, 2000},
        {"a run from a line: the torch in force with the S in force there",
         "G0 X1\nM3 S1000\nG1 X5 F100\nS2000\nG1 X10", 4, {}, 0,
         "G0 0,0,0>5,0,0 | M3@5,0,0 | G1 5,0,0>10,0,0", -1, 2000},
        {"per revolution from the program's S, not the window's", "S200 M3\nG95 G1 X10 F0.5", 0, {},
         100, "M3@0,0,0 | G1 0,0,0>10,0,0", 100, -1},
        {"run from a line inside a G95 region", "S200 M3\nG95 G1 X10 F0.5\nG1 X20\nG1 X30", 2, {},
         100, "G0 0,0,0>10,0,0 | M3@10,0,0 | G1 10,0,0>20,0,0 | G1 20,0,0>30,0,0", 100, -1},
        {"run from a line after G94 again", "S200 M3\nG95 G1 X10 F0.5\nG94 G1 X20 F600\nG1 X30", 3,
         perRev, 100, "G0 0,0,0>20,0,0 | M3@20,0,0 | G1 20,0,0>30,0,0", 600, -1},
        {"a run from the start is per minute", "G1 X10 F600", 0, perRev, 100, "G1 0,0,0>10,0,0",
         600, -1},
        // Y2500.0001 is Y2500 in single precision: the short arc, not a 62.8 mm circle
        {"near-closed arc at sheet coordinates", "G0 X1200 Y2500\nG3 X1200 Y2500.0001 I-10 F100", 0,
         {}, 0, "G0 0,0,0>1200,2500,0", -1, -1},
        {"near-closed helix: its Z as a feed move",
         "G0 X1200 Y2500\nG3 X1200 Y2500.0001 Z-2 I-10 F100", 0, {}, 0,
         "G0 0,0,0>1200,2500,0 | G1 1200,2500,0>1200,2500,-2", 100, -1},
        {"full circle as written at sheet coordinates", "G0 X1200 Y2500\nG3 X1200 Y2500 I-10 F100", 0,
         {}, 0, "G0 0,0,0>1200,2500,0 | arc3 1200,2500,0>1200,2500,0", 100, -1},
    };
    for (const auto& c : cases) {
        GcodeParser parser;
        const auto lines = parser.ParseText(c.text);
        ASSERT_FALSE(lines.empty()) << c.name << ": " << motiontest::DescribeWarnings(parser);
        FeedState feed = c.feed;
        const auto program = Planner::BuildProgramSegments(lines, c.startIndex, 0, 0, 0,
                                                           c.windowRpm, AxisLimits(60000), feed);
        EXPECT_EQ(Describe(program), c.program) << c.name;
        const MotionSegment* lastMove = nullptr;
        const MotionSegment* lastItem = nullptr;
        for (const MotionSegment& r : program)
            (r.kind == MotionSegment::kItem ? lastItem : lastMove) = &r;
        if (c.lastFeedMmMin >= 0) {
            ASSERT_NE(lastMove, nullptr) << c.name;
            EXPECT_NEAR(lastMove->cruiseSpeed * 60.0, c.lastFeedMmMin, 1e-3) << c.name;
        }
        if (c.lastItemS >= 0) {
            ASSERT_NE(lastItem, nullptr) << c.name;
            EXPECT_EQ(lastItem->s, c.lastItemS) << c.name;
        }
        for (const MotionSegment& r : program) {
            if (r.kind == MotionSegment::kArc) {
                EXPECT_NEAR(r.length, 2 * std::numbers::pi * 10, 1e-3) << c.name << ": full circle";
            }
        }
    }
}

TEST(SegmentBuilderTest, MakeSafeMove) {
    const PlannerLimits limits = AxisLimits(6000);
    const struct {
        const char* name;
        double sx, sy, sz, tx, ty, tz, safeZ;
        const char* legs;
    } cases[] = {
        {"up, across, down", 0, 0, 0, 10, 0, 0, 40,
         "G0 0,0,0>0,0,40 | G0 0,0,40>10,0,40 | G0 10,0,40>10,0,0"},
        {"already above: no rise", 0, 0, 50, 10, 0, 0, 40, "G0 0,0,50>10,0,50 | G0 10,0,50>10,0,0"},
        {"target above the safe height", 0, 0, 0, 10, 0, 60, 40,
         "G0 0,0,0>0,0,60 | G0 0,0,60>10,0,60"},
        {"safe height at least 0.1", 0, 0, 0, 0, 0, 0, -5, "G0 0,0,0>0,0,0.1 | G0 0,0,0.1>0,0,0"},
        {"tiny legs left out", 0, 0, 0.095, 0.005, 0, 0.1, 0, ""},
    };
    for (const auto& c : cases) {
        const auto legs =
            Planner::MakeSafeMove(limits, c.sx, c.sy, c.sz, c.tx, c.ty, c.tz, c.safeZ);
        EXPECT_EQ(Describe(legs), c.legs) << c.name;
        for (const MotionSegment& s : legs) {
            EXPECT_EQ(s.line, -1) << c.name;
            EXPECT_EQ(s.kind, MotionSegment::kStraight) << c.name;
            EXPECT_GT(s.cruiseSpeed, 0) << c.name;
        }
    }
}

// Regression: a feed beyond single precision (spindle speed times feed per revolution) was
// converted to float with undefined behaviour.
TEST(SegmentBuilderTest, HugeFeedIsStoredAsTheLargestFloat) {
    GcodeParser parser;
    const auto lines =
        parser.ParseText("S2000000000 G95\nG1 X10 F1" + std::string(32, '0'));
    ASSERT_EQ(lines.size(), 2u) << motiontest::DescribeWarnings(parser);
    FeedState feed;
    const auto program =
        Planner::BuildProgramSegments(lines, 0, 0, 0, 0, 0, AxisLimits(6000), feed);
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(program[0].cruiseSpeed, std::numeric_limits<float>::max());
}

TEST(SegmentBuilderTest, RecordsNotBuiltFromAProgram) {
    MotionSegment arc;  // an arc without a stored sweep, as a caller may build one
    arc.kind = MotionSegment::kArc;
    arc.code = 3;
    arc.line = 4;
    arc.startX = 10, arc.endX = -10;
    arc.i = -10, arc.r = 10;
    MotionSegment stray;  // an item that is neither an M code nor a dwell
    stray.kind = MotionSegment::kItem;
    MotionSegment unknown;
    unknown.kind = 7;
    const auto out = Planner::BuildSegments({stray, arc, unknown});
    ASSERT_EQ(out.size(), 63u);  // half circle of R 10: ceil(pi / 0.05)
    EXPECT_EQ(out.front().line, 4);
    EXPECT_FLOAT_EQ(out.front().r, 10);
    EXPECT_EQ(out.back().endX, -10);
}
