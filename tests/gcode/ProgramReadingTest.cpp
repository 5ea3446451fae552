// Programs load only when Quilm cuts what their words mean: each row is either refused at load
// (the warnings name the kind, the line and the words) or built into the path the program says,
// record by record. Regressions: these programs loaded and cut another path (a dwell line lost
// its move, lines after M30 ran, "X1 0.5" became X1, a three-turn helix became one turn, "M3 $1"
// lit the torch, "G0 G1" took the last code, axis words after G80 moved nothing, a 100 m arc ended
// with a 50 mm jump, a feed move ran at the feed box's value, a G28 in the middle was skipped).
#include "MotionTestText.h"
#include "gcode/GcodeParser.h"
#include "gcode/Planner.h"

#include <gtest/gtest.h>

#include <string>

using motiontest::Describe;
using motiontest::DescribeWarnings;

namespace {

struct ReadingCase {
    const char* name;
    std::string text;
    std::string warnings;  // DescribeWarnings(); a refusal empties the program
    const char* path;      // Describe() of BuildProgramSegments from (0, 0, 0); "" when refused
};

const ReadingCase kCases[] = {
    // A G4 on a line with a move dwells, then moves; the M codes before the motion come first
    {"dwell then move", "G1 X10 F600\nG4 P0.5 G1 Y10\nX0", "",
     "G1 0,0,0>10,0,0 | dwell0.5@10,0,0 | G1 10,0,0>10,10,0 | G1 10,10,0>0,10,0"},
    {"post-processor dwell with rapid and torch", "G04 P.001 G0 X1.0 Y1.0 S1000 M3", "",
     "M3@0,0,0 | dwell0.001@0,0,0 | G0 0,0,0>1,1,0"},
    {"dwell with the motion mode in force", "G0 X1\nG4 P2 Y5", "",
     "G0 0,0,0>1,0,0 | dwell2@1,0,0 | G0 1,0,0>1,5,0"},
    {"dwell alone keeps the mode", "G1 X1 F600\nG4 P2\nY1", "",
     "G1 0,0,0>1,0,0 | dwell2@1,0,0 | G1 1,0,0>1,1,0"},
    {"dwell on an arc line: P would be both", "G0 X0 Y0\nG4 P1 G2 X10 I5 F100", "err=2@2:conflict:G4 G2", ""},
    {"two distance modes", "G91 G90 G1 X10 Y10 F100", "err=1@1:conflict:G91 G90", ""},
    // M2, M30 and a closing % end the program; what follows is not run and motion there is told
    {"M30 ends the program", "G0 X1\nM30\nM3\nG1 X5 F100", "end@2>4",
     "G0 0,0,0>1,0,0 | M30@1,0,0"},
    {"M2 ends the program", "G0 X1 M2\n(tail)\nM5", "end@1", "G0 0,0,0>1,0,0 | M2@1,0,0"},
    {"closing percent", "%\nG0 X1\n%\nG1 X9 F100\n%", "end@3>4", "G0 0,0,0>1,0,0"},
    {"opening percent alone", "%\nG0 X1", "", "G0 0,0,0>1,0,0"},
    {"nothing after the end is read", "G0 X1\nM30\n$garbage #1 G99", "end@2",
     "G0 0,0,0>1,0,0 | M30@1,0,0"},
    // Numbers are a sign, digits and one point: anything else is not a number
    {"blank between digits", "G0 X1 0.5", "err=1@1:number:X1 0.5", ""},
    {"blanks in two numbers", "G0 X0\nG1 X1 0 Y1 0 F100", "err=2@2:number:X1 0", ""},
    {"blank after the sign", "G0 X- 5", "err=1@1:number:X- 5", ""},
    {"exponent", "G0 X1e2", "err=1@1:number:X1e2", ""},
    {"exponent beyond single precision", "G0 X1e39", "err=1@1:number:X1e39", ""},
    {"exponent beyond double precision", "G0 X1E308", "err=1@1:number:X1E308", ""},
    {"NaN", "G0 XNaN Y1", "err=1@1:number:XNaN", ""},
    {"inf", "G0 Xinf", "err=1@1:number:Xinf", ""},
    {"letter with no number", "G0 Y1 X", "err=1@1:number:X", ""},
    {"two points", "G0 X1.2.3", "err=1@1:number:X1.2.3", ""},
    {"blank after the letter is allowed", "G0 X 1.5 Y -2", "", "G0 0,0,0>1.5,-2,0"},
    // P on an arc counts turns: only one turn is cut
    {"three-turn helix", "G0 X0 Y0\nG2 X0 Y0 Z-3 I5 J0 P3 F100", "err=2@2:turns:P3", ""},
    {"one turn written out", "G0 X10 Y0\nG3 X-10 Y0 I-10 J0 P1 F100", "", "G0 0,0,0>10,0,0 | arc3 10,0,0>-10,0,0"},
    // Bytes the dialect does not know
    {"tool selector", "M3 $1", "err=1@1:byte:$1", ""},
    {"block delete", "/G0 X1", "err=1@1:byte:/G0", ""},
    {"checksum", "N3 G0 X1*57", "err=1@1:byte:*57", ""},
    {"percent inside a line", "G0 X1 %", "err=1@1:byte:%", ""},
    // Words that contradict each other
    {"two motion codes", "G0 G1 X10 F100", "err=1@1:conflict:G0 G1", ""},
    {"two arc directions", "G0 X0\nG2 G3 X10 I5 F100", "err=2@2:conflict:G2 G3", ""},
    {"two units", "G21 G20", "err=1@1:conflict:G21 G20", ""},
    {"a letter twice", "G0 X10 X20", "err=1@1:conflict:X10 X20", ""},
    {"torch on and off", "M3 M5", "err=1@1:conflict:M3 M5", ""},
    {"coolant off with on", "M8 M9", "err=1@1:conflict:M8 M9", ""},
    {"mist and flood together", "M7 M8", "", "M7@0,0,0 | M8@0,0,0"},
    {"R with I", "G0 X0 Y0\nG2 X10 Y0 R5 I5 F100", "err=2@2:conflict:R5 I5", ""},
    {"home with a motion code", "G28 G0 X0", "err=1@1:conflict:G28 G0", ""},
    // Axis words need a motion mode
    {"axis words before any motion code", "X10 Y10", "err=1@1:nomotion:X10", ""},
    {"axis words after G80", "G0 X1\nG80\nX10", "err=3@3:nomotion:X10", ""},
    {"G80 with axis words", "G1 X1 F100\nG80 X10", "err=2@2:nomotion:X10", ""},
    // An arc's end lies on its circle within at most 0.05 mm, whatever the radius
    {"100 m arc ending 50 mm off", "G0 X0 Y0\nG2 X200050 Y0 I100000 J0 F100", "bad=2@2:off", ""},
    {"100 m arc ending 0.04 mm off", "G0 X0 Y0\nG2 X200000.04 Y0 I100000 J0 F100", "",
     "arc2 0,0,0>200000,0,0"},
    {"100 m radius 0.1 mm short of the half chord", "G0 X0 Y0\nG2 X200000.2 Y0 R100000 F100",
     "bad=2@2:radius", ""},
    // A feed move needs an F given before it or on its line
    {"feed move before any F", "G0 X1\nG1 X2", "err=2@2:nofeed:G1", ""},
    {"arc before any F", "G0 X0 Y0\nG3 X10 Y0 I5 J0", "err=2@2:nofeed:G3", ""},
    {"F on a line of its own", "F300\nG1 X2", "", "G1 0,0,0>2,0,0"},
    // G28 and G30 are skipped: motion after them would start from where the machine stands
    {"home then motion", "G0 X5\nG28\nG0 X1", "err=2@2:home:G28 home=2@2", ""},
    {"two homes then motion", "G0 X5\nG30\nG28 Z0\nM5\nG1 X1 F100", "err=2,3@2,3:home:G30 home=2,3@2,3", ""},
    {"home at the end stays skipped", "G0 X5\nG28\nM30", "home=2@2 end@3",
     "G0 0,0,0>5,0,0 | M30@5,0,0"},
    {"home before an earlier error keeps the order", "G0 X5\nG1 X6\nG28\nG0 X1",
     "err=2,3@2,3:nofeed:G1 home=3@3", ""},
};

}  // namespace

TEST(ProgramReadingTest, RefusedOrCutAsTheWordsSay) {
    const PlannerLimits limits = [] {
        PlannerLimits l;
        l.xMaxSpeedMmMin = l.yMaxSpeedMmMin = l.zMaxSpeedMmMin = 6000;
        return l;
    }();
    for (const ReadingCase& c : kCases) {
        GcodeParser parser;
        const std::vector<ProgramLine> lines = parser.ParseText(c.text);
        EXPECT_EQ(DescribeWarnings(parser), c.warnings) << c.name;
        FeedState feed;
        const auto records = Planner::BuildProgramSegments(lines, 0, 0, 0, 0, 0, limits, feed);
        EXPECT_EQ(Describe(records), c.path) << c.name;
    }
}

TEST(ProgramReadingTest, MachineFeedStandsInForTheFirstFOfAnMdiLine) {
    GcodeParser parser;
    parser.SetMachineFeedInForce(true);
    EXPECT_EQ(parser.ParseText("G1 X10").size(), 1u);
    EXPECT_EQ(DescribeWarnings(parser), "");
}
