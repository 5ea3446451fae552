#include "MotionTestText.h"
#include "gcode/GcodeParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using motiontest::Describe;
using motiontest::DescribeWarnings;

namespace {

constexpr float kNoSafeZ = NAN;

struct ParseCase {
    const char* name;
    std::string text;
    int records;           // size of the result
    const char* record;    // Describe() of the record at `index` (unchecked when records is 0)
    std::string warnings;  // DescribeWarnings() after the parse
    float safeZ = kNoSafeZ;
    bool defaultInch = false;
    int index = -1;  // -1: the last record
};

const std::string kLongDigits(50, '7');
const std::string kTiny = "0." + std::string(46, '0') + "1";

const ParseCase kCases[] = {
    // Comments and blank lines
    {"nested comment and tail", "G1 X10 (move (nested) here) Y5 ; tail", 1, "G1 X10 Y5", ""},
    {"unclosed comment", "G1 X10 ( open", 1, "G1 X10", ""},
    {"stray close", "X5 ) Y2", 1, "X5 Y2", ""},
    {"semicolon inside comment", "G1 X1 (a;b) Y2", 1, "G1 X1 Y2", ""},
    {"comment and blank lines take no number", "(only)\n \t\r\nG91\n\nX1", 0, "", "err=2:G91"},
    {"numbering after blank lines", "(only)\n\nG1 X1\n\nG2 X1 Y0 R0.1", 0, "", "bad=2"},
    // Words
    {"no blanks", "G1X10", 1, "G1 X10", ""},
    {"lower case and blanks", "g1 x 10", 1, "G1 X10", ""},
    {"leading point", "G1 X-.5", 1, "G1 X-0.5", ""},
    {"plus sign", "G1 X+2.", 1, "G1 X2", ""},
    {"sign or point alone", "G1 X+ Y. Z1", 1, "G1 Z1", ""},
    {"blank after sign", "G1 X- 5", 1, "G1", ""},
    {"O listed once", "O100 G1 X1\nO200", 2, "G1 X1", "letters=O", kNoSafeZ, false, 0},
    {"bare O lists nothing", "O", 1, "", ""},
    {"letters in order", "H1 A2 H3", 1, "", "letters=HA"},
    {"N T M truncated", "N10 T2.9 M6 M-3.7", 1, "N10 T2 M6 M-3", ""},
    {"M and S", "M3 M8 S1000", 1, "S1000 M3 M8", ""},
    // Modal values
    {"modal carry", "G1 X10 Y0 F500\nY20", 2, "G1 X10 Y20 F500", ""},
    {"inch program", "G20\nG1 X1 F10", 2, "G1 X25.4 F254", "inch"},
    {"inch default", "G1 X1 F10", 1, "G1 X25.4 F254", "", kNoSafeZ, true},
    {"G21 ends inch", "G20\nG21 G1 X1", 2, "G1 X1", "inch"},
    {"I J only on arcs", "G1 X1 I5 J2", 1, "G1 X1", ""},
    {"feed mode", "G95 F0.1", 1, "G95 F0.1 feed95", ""},
    // G codes
    {"setting code", "G17 G21 G90", 1, "G90", ""},
    {"dwell over motion", "G1 G4 X5\nY1", 2, "G1 X5 Y1", ""},
    {"dwell keeps modal motion", "G1 X1\nG4 P2", 2, "G4 X1 P2", ""},
    {"after dwell", "G1 X1\nG4 P2\nX5", 3, "G1 X5", ""},
    {"G91 alone loads", "G91", 1, "G91", ""},
    {"G91 with axis word", "G91\nX1", 0, "", "err=2:G91"},
    {"G90 after G91", "G91\nG90 X1", 2, "X1", ""},
    {"modal carry needs the line's own axis word", "G1 X1\nM5", 2, "X1 M5", ""},
    {"unsupported G", "G1 X1\nG18", 0, "", "err=2:G18"},
    {"later error code replaces", "G55 G92", 0, "", "err=1:G92"},
    {"G90.1", "G90.1", 0, "", "err=1:G90.1"},
    {"other non-integer G ignored", "G38.2 X1", 1, "X1", ""},
    {"home line", "G1 X5 Y6 Z7\nG28 X0", 2, "G28 X5 Y6 Z7", "home=2"},
    {"home keeps modal motion", "G0 X5 Y6 Z7\nG28 X0\nX1", 3, "G0 X1 Y6 Z7", "home=2"},
    // G53
    {"G53 Z below modal", "G0 Z10\nG53 Z-5", 2, "G0 Z40", "", 40.0f},
    {"G53 Z above safe", "G0 Z50\nG53 Z-5", 2, "G0 Z50", "", 40.0f},
    {"G53 Z without modal Z", "G53 Z-5", 1, "G0 Z40", "", 40.0f},
    {"G53 keeps modal motion", "G1 X1\nG53 Z0\nX2", 3, "G1 X2 Z5", "", 5.0f},
    {"G53 with X", "G53 X1 Z0", 0, "", "err=1:G53", 40.0f},
    {"G53 without safe Z", "G53 Z1", 0, "", "err=1:G53"},
    {"G53 with a safe Z that is not a number", "G53 Z1", 0, "", "err=1:G53", INFINITY},
    // R arcs
    {"R arc half circle", "G2 X10 Y0 R5", 1, "G2 X10 Y0 I5 J0", ""},
    {"negative R half circle", "G2 X10 Y0 R-5", 1, "G2 X10 Y0 I5 J0", ""},
    {"R arc quarter", "G1 X0 Y0\nG3 X10 Y10 R10", 2, "G3 X10 Y10 I0 J10", ""},
    {"R arc long way", "G1 X0 Y0\nG3 X10 Y10 R-10", 2, "G3 X10 Y10 I10 J0", ""},
    {"R too small", "G2 X10 Y0 R4", 0, "", "bad=1"},
    {"R arc end at start", "G1 X0 Y0\nG2 X0 Y0 R5", 0, "", "bad=2"},
    // Values out of range (regression: they overflowed integer conversions or later stages)
    {"huge N", "N99999999999 G1 X1", 0, "", "err=1:N99999999999"},
    {"huge M", "M3000000000", 0, "", "err=1:M3000000000"},
    {"huge T", "T-3000000000", 0, "", "err=1:T-3000000000"},
    {"huge G", "G99999999999", 0, "", "err=1:G99999999999"},
    {"huge S", "S3000000000", 0, "", "err=1:S3000000000"},
    {"huge P", "G4 P3000000", 0, "", "err=1:P3000000"},
    {"largest P", "G4 P2147483", 1, "G4 P2.14748e+06", ""},
    {"overflowing float", "G1 X1\nG1 Y" + kLongDigits, 0, "",
     "err=2:Y" + kLongDigits.substr(0, 24) + "..."},
    {"underflowing float", "G1 X" + kTiny, 0, "", "err=1:X0.0000000000000000000000..."},
    {"zero is not underflow", "G1 X0.000000000000000000000000000000000000000000000", 1, "G1 X0",
     ""},
    {"inch feed overflows", "G20 G1 X1 F20000000000000000000000000000000000000", 0, "",
     "err=1:Finf inch"},
    {"coordinate beyond range", "G1 X2000000000", 0, "", "err=1:X2e+09"},
};

}  // namespace

TEST(GcodeParserTest, LinesToRecordsAndWarnings) {
    for (const ParseCase& c : kCases) {
        GcodeParser parser;
        if (!std::isnan(c.safeZ))
            parser.SetSafeZ(c.safeZ);
        parser.SetDefaultInch(c.defaultInch);
        const std::vector<ProgramLine> lines = parser.ParseText(c.text);
        EXPECT_EQ(static_cast<int>(lines.size()), c.records) << c.name;
        EXPECT_EQ(DescribeWarnings(parser), c.warnings) << c.name;
        if (c.records > 0 && static_cast<int>(lines.size()) == c.records) {
            const size_t k = c.index < 0 ? lines.size() - 1 : static_cast<size_t>(c.index);
            EXPECT_EQ(Describe(lines[k]), c.record) << c.name;
        }
    }
}

TEST(GcodeParserTest, StripComments) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"G1 X1 (a (b) c) Y2", "G1 X1  Y2"},
        {"X1 ; rest (x)", "X1 "},
        {"(;) X1", " X1"},
        {"X1 ) Y2", "X1 ) Y2"},
        {"X1 ((a) Y2", "X1 "},
        {"", ""},
    };
    std::string out;
    for (const auto& c : cases) {
        GcodeParser::StripComments(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(GcodeParserTest, TextKeepsSourceLineAndCarriageReturnFromMemory) {
    GcodeParser parser;
    const auto lines = parser.ParseText("G1 X1 (c)\r\nG1 X2\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "G1 X1 (c)\r");
    EXPECT_EQ(lines[1].text, "G1 X2");
}

TEST(GcodeParserTest, FileDropsCarriageReturnBeforeLineFeed) {
    const std::string path = std::string(QUILM_BINARY_DIR) + "/gcode_parser_crlf_test.nc";
    {
        std::ofstream out(path, std::ios::binary);
        out << "G1 X1\r\nG1 X2 Y3\r\n\r\nG1 X4";
    }
    GcodeParser parser;
    const auto lines = parser.ParseFile(path);
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "G1 X1");
    EXPECT_EQ(lines[1].text, "G1 X2 Y3");
    EXPECT_EQ(lines[2].text, "G1 X4");
    EXPECT_EQ(Describe(lines[2]), "G1 X4 Y3");
}

TEST(GcodeParserTest, MissingFileGivesEmptyResultAndNoWarnings) {
    GcodeParser parser;
    parser.ParseText("G91\nX1");  // leaves warnings from an earlier parse
    EXPECT_TRUE(parser.ParseFile(std::string(QUILM_BINARY_DIR) + "/no/such/file.nc").empty());
    EXPECT_EQ(DescribeWarnings(parser), "");
}

TEST(GcodeParserTest, ModalValuesSurviveAParseButWarningsAndUnitsDoNot) {
    GcodeParser parser;
    parser.ParseText("G20\nG1 X1 F10\nO1");
    const auto lines = parser.ParseText("Y2");
    ASSERT_EQ(lines.size(), 1u);
    // Modal motion, X and F carry over; the unit goes back to the default (mm).
    EXPECT_EQ(Describe(lines[0]), "G1 X25.4 Y2 F254");
    EXPECT_EQ(DescribeWarnings(parser), "");
}

TEST(GcodeParserTest, NumbersIgnoreTheProcessLocale) {
    // Under a decimal-comma locale a locale-aware conversion would stop at the point.
    const char* had = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    GcodeParser parser;
    const auto lines = parser.ParseText("G1 X1.5 Y-0.25");
    if (had)
        std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].x, 1.5f);
    EXPECT_EQ(lines[0].y, -0.25f);
}
