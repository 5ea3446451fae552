/*
 * Checks GcodeParser against tables of small programs and against file reading. Each table row
 * runs a fresh parser, optionally given a safe Z and an inch default, and compares three things:
 * the record count, the warning summary from DescribeWarnings and the Describe text of one record.
 * One row therefore pins down both what loads and why a program is refused. The other tests cover
 * StripComments alone, how line texts are stored and shared, ReadProgramFile, ParseFile and
 * ParseFileText agreeing on every kind of line end, a read stopped by its progress callback, which
 * parser state carries into the next parse, and number reading under a decimal-comma locale.
 */
#include "MotionTestText.h"
#include "gcode/GcodeParser.h"
#include "gcode/ProgramText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/ScopedLocale.h"

using motiontest::Describe;
using motiontest::DescribeWarnings;

namespace {

// NaN marks a row that sets no safe Z, because INFINITY is itself a tested safe Z that G53 must
// refuse. CheckCases uses std::isnan since NaN never compares equal to itself.
constexpr float kNoSafeZ = NAN;

// One program and what parsing it must give. Rows set only the fields they need, so most run in
// millimetres, without a safe Z, and check the last record.
struct ParseCase {
    const char* name;
    std::string text;
    // When the result has another size the record is not compared, so a count mismatch is reported
    // once and never indexes past the end.
    int records;           // size of the result
    const char* record;    // Describe() of the record at `index` (unchecked when records is 0)
    std::string warnings;  // DescribeWarnings() after the parse
    // With 40, G53 Z0 becomes a move to Z40 unless the modal Z is already higher: after G0 Z10 it
    // gives G0 Z40, and after G0 Z50 it stays G0 Z50.
    float safeZ = kNoSafeZ;
    // When true, a program without G20 or G21 reads in inches, so G1 X1 F10 gives X25.4 F254.
    bool defaultInch = false;
    // Counts from zero. With the three records of "G0 X0 Y0\rG1 X10 F100\rY10", index 1 checks the
    // G1 record, which holds the carried Y0 and not the later Y10.
    int index = -1;  // -1: the last record
};

// Fifty digits are beyond float range, so the word is refused as range. The warning shows the
// word's first 25 characters, the letter and 24 digits, followed by "...".
const std::string kLongDigits(50, '7');
// This is 1e-47, below the smallest positive float, so it would round to zero. The parser refuses
// it as range, while a written zero with just as many zeros loads as X0.
const std::string kTiny = "0." + std::string(46, '0') + "1";

// Warnings read "err=<records>@<file lines>:<kind>:<first error text>", "bad=<records>@<file
// lines>:<kind>", "home=<records>@<file lines>" (MotionTestText.h).
const ParseCase kCases[] = {
    // Comments and blank lines
    {"nested comment and tail", "G0 X10 (move (nested) here) Y5 ; tail", 1, "G0 X10 Y5", ""},
    {"unclosed comment", "G0 X10 ( open", 1, "G0 X10", ""},
    {"stray close is no word", "G0 X5 ) Y2", 0, "", "err=1@1:byte:)"},
    {"semicolon inside comment", "G0 X1 (a;b) Y2", 1, "G0 X1 Y2", ""},
    {"comment and blank lines take no record", "(only)\n \t\r\nG91\n\nX1", 0, "",
     "err=2@5:g91:G91"},
    {"numbering after blank lines", "(only)\n\nG1 X1 F100\n\nG2 X1 Y0 R0.1", 0, "",
     "bad=2@5:radius"},
    // Line ends: LF, CR LF and a lone CR each end one line
    {"lone CR ends a line", "G1 X1 F100\rG1 Y2\rX3", 3, "G1 X3 Y2 F100", ""},
    {"lone CR keeps moves apart", "G0 X0 Y0\rG1 X10 F100\rY10", 3, "G1 X10 Y0 F100", "", kNoSafeZ, false,
     1},
    {"CR LF is one line end", "G0 X0\r\n\r\nG91\r\nX1", 0, "", "err=3@4:g91:G91"},
    {"mixed line ends", "G0 X0\r\rG91\nX1", 0, "", "err=3@4:g91:G91"},
    {"CR at the end of the text", "G0 X1\r", 1, "G0 X1", ""},
    // Bytes that text does not hold
    {"NUL byte", std::string("G1 X1\0 Y2", 9), 0, "", "err=1@1:text:0x00"},
    {"UTF-16 text", std::string("G\0" "1\0 \0X\0" "1\0", 10), 0, "", "err=1@1:text:0x00"},
    {"control byte in a comment", "G0 X0\nG1 X1 (\x01)", 0, "", "err=2@2:text:0x01"},
    {"tab, vertical tab and form feed are text", "G0\tX1\v\f", 1, "G0 X1", ""},
    {"DOS end-of-file mark is text", "G0 X1\n\x1A", 2, "G0 X1", "", kNoSafeZ, false, 0},
    {"Latin-1 comment is text", "G0 X1 (caf\xe9)", 1, "G0 X1", ""},
    // Words
    {"no blanks", "G1X10F100", 1, "G1 X10 F100", ""},
    {"lower case and blanks", "g1 x 10 f 100", 1, "G1 X10 F100", ""},
    {"leading point", "G0 X-.5", 1, "G0 X-0.5", ""},
    {"plus sign", "G0 X+2.", 1, "G0 X2", ""},
    {"sign alone", "G0 X+ Y. Z1", 0, "", "err=1@1:number:X+"},
    {"point alone", "G0 Y. Z1", 0, "", "err=1@1:number:Y."},
    {"letters in order", "G0 X1 H1 Q2", 1, "G0 X1", "letters=HQ"},
    {"N T M truncated", "N10 T2.9 M6 M-3.7", 1, "N10 T2 M6 M-3", ""},
    {"M and S", "M3 M8 S1000", 1, "S1000 M3 M8", ""},
    // Parameters, expressions and polar words: the rest of the line is not read
    {"parameter as a value", "G1 X #<x1>", 0, "", "err=1@1:param:#<x1>"},
    {"parameter assignment is no Z move", "#<z1x> = 3", 0, "", "err=1@1:param:#<z1x>"},
    {"parameter name is no G code", "#<g10>=1", 0, "", "err=1@1:param:#<g10>=1"},
    {"feed as a parameter", "G0 X0\nG1 X1 F#<feed>", 0, "", "err=2@2:param:#<feed>"},
    {"expression", "G2 X1 Y0 I[#1/2] J0", 0, "", "err=1@1:expr:[#1/2]"},
    {"closing bracket", "G1 X1]", 0, "", "err=1@1:expr:]"},
    {"polar radius", "G1 @10 ^45", 0, "", "err=1@1:polar:@10"},
    {"polar angle", "G1 ^45", 0, "", "err=1@1:polar:^45"},
    // O words: control flow is refused, a program number loads with its notice
    {"loop", "O100 repeat [3]\nG0 X1\nO100 endrepeat", 0, "", "err=1,3@1,3:oword:O100 repeat"},
    {"named label is no R arc", "o<dir10> else", 0, "", "err=1@1:oword:o<dir10> else"},
    {"named label alone", "O<cut>", 0, "", "err=1@1:oword:O<cut>"},
    {"subroutine", "o100 sub\nG0 X1\no100 endsub", 0, "", "err=1,3@1,3:oword:o100 sub"},
    {"condition", "O101 IF [#1 GT 0]", 0, "", "err=1@1:oword:O101 IF"},
    {"call", "O200 call", 0, "", "err=1@1:oword:O200 call"},
    {"while", "O1while", 0, "", "err=1@1:oword:O1while"},
    {"return", "O1 return", 0, "", "err=1@1:oword:O1 return"},
    {"program number listed once", "O100 G0 X1\nO200", 2, "G0 X1", "letters=O", kNoSafeZ, false,
     0},
    {"bare O is a letter without a number", "O", 0, "", "err=1@1:number:O"},
    {"O with a word that is not a keyword", "O100 IF2", 0, "", "err=1@1:number:IF2 letters=O"},
    // Modal values
    {"modal carry", "G1 X10 Y0 F500\nY20", 2, "G1 X10 Y20 F500", ""},
    {"inch program", "G20\nG1 X1 F10", 2, "G1 X25.4 F254", "inch"},
    {"inch default", "G1 X1 F10", 1, "G1 X25.4 F254", "", kNoSafeZ, true},
    {"G21 ends inch", "G20\nG21 G1 X1 F100", 2, "G1 X1 F100", "inch"},
    {"I J only on arcs", "G0 X1 I5 J2", 1, "G0 X1", ""},
    {"feed mode", "G95 F0.1", 1, "G95 F0.1 feed95", ""},
    // G codes of the dialect
    {"setting code", "G17 G21 G90", 1, "G90", ""},
    {"a setting code of every group", "G17 G21 G40 G49 G54 G64 G80 G90 G94", 1, "G94 feed94", ""},
    {"harmless non-integer codes", "G61.1\nG64.1\nG91.1 G0 X1", 3, "G0 X1", ""},
    {"dwell and motion", "G1 G4 P0.5 X5 F100\nY1", 2, "dwell G1 X5 F100 P0.5", "", kNoSafeZ, false, 0},
    {"dwell keeps modal motion", "G0 X1\nG4 P2", 2, "G4 X1 P2", ""},
    {"after dwell", "G0 X1\nG4 P2\nX5", 3, "G0 X5", ""},
    {"G91 alone loads", "G91", 1, "G91", ""},
    {"G91 with axis word", "G91\nX1", 0, "", "err=2@2:g91:G91"},
    {"G90 after G91", "G91\nG90 G0 X1", 2, "G0 X1", ""},
    {"modal carry needs the line's own axis word", "G0 X1\nM5", 2, "X1 M5", ""},
    {"home line", "G0 X5 Y6 Z7\n\nG28 X0", 2, "G28 X5 Y6 Z7", "home=2@3"},
    {"home lines that no motion follows", "G0 X5 Y6 Z7\nG28 X0\nM5\nG28", 4, "G28 X5 Y6 Z7", "home=2,4@2,4"},
    // G codes outside the dialect
    {"listed unsupported code", "G0 X1\nG18", 0, "", "err=2@2:code:G18"},
    {"later error code replaces", "G55 G92", 0, "", "err=1@1:code:G92"},
    {"G90.1", "G90.1", 0, "", "err=1@1:code:G90.1"},
    {"offsets", "G10 L2 P1 X5\nG0 Y1", 0, "", "err=1@1:code:G10 letters=L"},
    {"spline", "G5 X1 Y1 I1 J1 P1 Q1", 0, "", "err=1@1:code:G5 letters=Q"},
    {"quadratic spline", "G5.1 X1 I1 J1", 0, "", "err=1@1:code:G5.1"},
    {"spindle-synchronised motion", "G33 Z-1 K1", 0, "", "err=1@1:code:G33 letters=K"},
    {"probe is no feed move", "G38.2 Z-10 F100", 0, "", "err=1@1:code:G38.2"},
    {"inverse time", "G93\nG1 X1 F2", 0, "", "err=1@1:code:G93"},
    {"code listed nowhere", "G68 X0 Y0 R45", 0, "", "err=1@1:code:G68"},
    {"negative code", "G-1 X5", 0, "", "err=1@1:code:G-1"},
    {"non-integer code of a listed one", "G43.1 Z1", 0, "", "err=1@1:code:G43.1"},
    {"non-integer code written with a plus", "G+28.1", 0, "", "err=1@1:code:G28.1"},
    // G53
    {"G53 Z below modal", "G0 Z10\nG53 Z0", 2, "G0 Z40", "", 40.0f},
    {"G53 Z above safe", "G0 Z50\nG53 Z0", 2, "G0 Z50", "", 40.0f},
    {"G53 G0 Z0 without modal Z", "G53 G0 Z0", 1, "G0 Z40", "", 40.0f},
    {"G53 with X", "G53 X1 Z0", 0, "", "err=1@1:g53:G53", 40.0f},
    {"G53 without safe Z", "G0 X0\nG53 Z1", 0, "", "err=2@2:g53:G53"},
    {"G53 with a safe Z that is not a number", "G53 Z1", 0, "", "err=1@1:g53:G53", INFINITY},
    // Feed moves need a positive feed in force
    {"F0 at a feed move", "G1 X1 F0", 0, "", "err=1@1:feed:F0"},
    {"negative F", "G1 X1 F-100", 0, "", "err=1@1:feed:F-100"},
    {"F0 carried to a feed move", "F0.0\n\nG1 X1", 0, "", "err=2@3:feed:F0.0"},
    {"F0 at an arc", "G3 X10 Y0 I5 J0 F0", 0, "", "err=1@1:feed:F0"},
    {"F0 in an inch program", "G20 G1 X1 F-0", 0, "", "err=1@1:feed:F-0 inch"},
    {"F0 under G95", "G95 G1 X1 F0", 0, "", "err=1@1:feed:F0"},
    {"F0 at a rapid loads", "G0 X1 F0", 1, "G0 X1 F0", ""},
    {"F0 then a positive F", "F0\nG1 X1 F100", 2, "G1 X1 F100", ""},
    // R arcs
    {"R arc half circle", "G2 X10 Y0 R5 F100", 1, "G2 X10 Y0 I5 J0 F100", ""},
    {"negative R half circle", "G2 X10 Y0 R-5 F100", 1, "G2 X10 Y0 I5 J0 F100", ""},
    {"R arc quarter", "G0 X0 Y0\nG3 X10 Y10 R10 F100", 2, "G3 X10 Y10 I0 J10 F100", ""},
    {"R arc long way", "G0 X0 Y0\nG3 X10 Y10 R-10 F100", 2, "G3 X10 Y10 I10 J0 F100", ""},
    {"R too small", "G2 X10 Y0 R4 F100", 0, "", "bad=1@1:radius"},
    {"R arc end at start", "G0 X0 Y0\nG2 X0 Y0 R5 F100", 0, "", "bad=2@2:radius"},
    // Arcs by centre: radius 0 and an end off the circle are bad arcs
    {"centre arc", "G2 X10 Y0 I5 J0 F100", 1, "G2 X10 Y0 I5 J0 F100", ""},
    {"no centre is no straight line", "G2 X10 Y0 F100", 0, "", "bad=1@1:zero"},
    {"centre on the start", "G0 X3 Y4\nG3 X10 Y0 I0 J0 F100", 0, "", "bad=2@2:zero"},
    {"end off the circle is no radial jump", "G2 X10 Y0 I4 J0 F100", 0, "", "bad=1@1:off"},
    {"end within 0.01 mm", "G2 X10.009 Y0 I5 J0 F100", 1, "G2 X10.009 Y0 I5 J0 F100", ""},
    {"end beyond 0.01 mm", "G2 X10.012 Y0 I5 J0 F100", 0, "", "bad=1@1:off"},
    {"end within 0.1 % of a radius", "G2 X40.018 Y0 I20 J0 F100", 1, "G2 X40.018 Y0 I20 J0 F100", ""},
    {"end beyond 0.1 % of a radius", "G2 X40.022 Y0 I20 J0 F100", 0, "", "bad=1@1:off"},
    {"end within 0.05 mm of a large radius", "G2 X200.045 Y0 I100 J0 F100", 1,
     "G2 X200.045 Y0 I100 J0 F100", ""},
    {"0.05 mm at most off a large radius", "G2 X200.06 Y0 I100 J0 F100", 0, "", "bad=1@1:off"},
    {"full circle", "G0 X0 Y0\nG2 X0 Y0 I5 J0 F100", 2, "G2 X0 Y0 I5 J0 F100", ""},
    {"helix", "G0 X0 Y0 Z0\nG3 X0 Y0 Z-2 I5 J0 F100", 2, "G3 X0 Y0 Z-2 I5 J0 F100", ""},
    {"inch arc", "G20\nG2 X1 Y0 I0.5 J0 F4", 2, "G2 X25.4 Y0 I12.7 J0 F101.6", "inch"},
    {"arc centre from the carried start", "G0 X10 Y10\nG2 Y0 J-5 F100", 2, "G2 X10 Y0 J-5 F100", ""},
    {"bad arcs keep their file lines", "(a)\nG0 X0 Y0\n\nG2 X10 Y0 I4 J0 F100\nG2 X0 Y0 I0 J0", 0, "",
     "bad=2,3@4,5:off"},
    // Values out of range (regression: they overflowed integer conversions or later stages)
    {"huge N", "N99999999999 G1 X1", 0, "", "err=1@1:range:N99999999999"},
    {"huge M", "M3000000000", 0, "", "err=1@1:range:M3000000000"},
    {"huge T", "T-3000000000", 0, "", "err=1@1:range:T-3000000000"},
    {"huge G", "G99999999999", 0, "", "err=1@1:range:G99999999999"},
    {"huge S", "S3000000000", 0, "", "err=1@1:range:S3000000000"},
    {"huge P", "G4 P3000000", 0, "", "err=1@1:range:P3000000"},
    {"largest P", "G4 P2147483", 1, "G4 P2.14748e+06", ""},
    {"overflowing float", "G0 X1\nG0 Y" + kLongDigits, 0, "",
     "err=2@2:range:Y" + kLongDigits.substr(0, 24) + "..."},
    {"underflowing float", "G1 X" + kTiny, 0, "", "err=1@1:range:X0.0000000000000000000000..."},
    {"zero is not underflow", "G0 X0.000000000000000000000000000000000000000000000", 1, "G0 X0",
     ""},
    {"inch feed overflows", "G20 G1 X1 F20000000000000000000000000000000000000", 0, "",
     "err=1@1:range:F200000000000000000000000... inch"},
    {"coordinate beyond range", "G1 X2000000000", 0, "", "err=1@1:range:X2000000000"},
    {"inch coordinate beyond range: the word as written", "G20 G1 X+40000000", 0, "",
     "err=1@1:range:X+40000000 inch"},
};

// What a program says and what a standard reading makes of it, where the two used to differ:
// each row a small program.
const ParseCase kReadingCases[] = {
    // The file's first bytes and bytes that are no text
    {"UTF-8 byte order mark before the first line", "\xEF\xBB\xBFG0 X1\nG0 X2", 2, "G0 X1", "",
     kNoSafeZ, false, 0},
    {"byte order mark inside the text", "G0 X1\n\xEF\xBB\xBFG0 X2", 0, "", "err=2@2:text:0xEF"},
    {"a picture is no G-code text", "\x89PNG\r\n\x1A\n", 0, "", "err=1@1:text:0x89"},
    {"UTF-8 outside a comment", "G0 X1 \xC2\xB0", 0, "", "err=1@1:text:0xC2"},
    // Comments
    {"comment inside a number", "G0 X1(c)0", 0, "", "err=1@1:number:X1 0"},
    {"comment between words", "G0 X1(c)Y2", 1, "G0 X1 Y2", ""},
    // Dwell
    {"G4 with X is another dialect's dwell", "G0 X0\nG4 X2", 0, "", "err=2@2:dwellp:G4"},
    {"G4 without P", "G04", 0, "", "err=1@1:dwellp:G04"},
    {"G4 P with a move", "G0 X0\nG4 P1 X2", 2, "dwell G0 X2 P1", ""},
    // Feed modes: a change leaves no F in force
    {"G95 after a per-minute F", "G1 X1 F500\nG95 S1000\nG1 X2", 0, "", "err=3@3:modef:G1"},
    {"G94 after a per-revolution F", "S1000 G95 G1 X1 F0.2\nG94\nG1 X2", 0, "", "err=3@3:modef:G1"},
    {"G95 with its own F", "G1 X1 F500\nG95 S1000 F0.2\nG1 X2", 3, "G1 X2 F0.2", ""},
    {"an F after the change", "G1 X1 F500\nG95\nS1000 F0.2\nG1 X2", 4, "G1 X2 F0.2", ""},
    {"the mode in force again is no change", "G1 X1 F500\nG94\nG1 X2", 3, "G1 X2 F500", ""},
    {"a rapid needs no F after a change", "G1 X1 F500\nG95 S100\nG0 X5", 3, "G0 X5", ""},
    {"per revolution without a spindle speed", "G95 G1 X1 F0.2", 0, "", "err=1@1:nos:G1"},
    {"per revolution with S0", "S0 G95 G1 X1 F0.2", 0, "", "err=1@1:nos:G1"},
    // A near-closed arc at sheet coordinates: Y2500.0001 is 2500 in single precision
    {"an end a hair ahead of the start is the short arc",
     "G0 X1200 Y2500\nG3 X1200 Y2500.0001 I-10 F100", 2, "short G3 X1200 Y2500 I-10 F100", ""},
    {"an end a hair behind the start is the nearly full circle",
     "G0 X1200 Y2500\nG3 X1200 Y2499.9999 I-10 F100", 2, "G3 X1200 Y2500 I-10 F100", ""},
    {"an end equal to the start as written is the full circle",
     "G0 X1200 Y2500\nG3 X1200 Y2500.000 I-10 F100", 2, "G3 X1200 Y2500 I-10 F100", ""},
    {"a hair at small coordinates", "G0 X0 Y0\nG3 X0 Y0.0000005 I-10 F100", 2,
     "short G3 X0 Y5e-07 I-10 F100", ""},
    {"an inch hair", "G20\nG0 X47.244 Y98.425\nG3 X47.244 Y98.4250001 I-1 F4", 3,
     "short G3 X1200 Y2500 I-25.4 F101.6", "inch"},
    // G53 and the retract header
    {"G53 G0 stays in force", "G53 G0 Z0\nX5 Y5", 2, "G0 X5 Y5 Z40", "", 40.0f},
    {"G53 Z0 with G0 in force", "G0 X1\nG53 Z0\nX2", 3, "G0 X2 Z40", "", 40.0f},
    {"G53 G0 below 0 is a machine position", "G53 G0 Z-10", 0, "", "err=1@1:g53:G53", 40.0f},
    {"G53 Z0 under G1", "G1 X1 F100\nG53 Z0\nX2", 0, "", "err=2@2:g53:G53", 40.0f},
    {"G53 Z0 with no motion mode", "G53 Z0", 0, "", "err=1@1:g53:G53", 40.0f},
    {"G28 G91 Z0 before the first move retracts", "G28 G91 Z0.\nG90\nG0 X10 Y10", 3, "G0 Z40",
     "", 40.0f, false, 0},
    {"G28 G91 Z0 at the end after a move is skipped", "G0 Z50\nG28 G91 Z0", 2, "G28 Z50",
     "home=2@2", 40.0f},
    {"G28 G91 Z0 after a move is a home line", "G0 X1\nG28 G91 Z0\nG90\nG0 X2", 0, "",
     "err=2@2:home:G28 home=2@2", 40.0f},
    {"G28 Z0 under G90 goes through work Z0", "G28 Z0\nG0 X1", 0, "", "err=1@1:home:G28 home=1@1",
     40.0f},
    {"G28 G91 Z0 without a safe Z", "G28 G91 Z0\nG90\nG0 X1", 0, "", "err=1@1:home:G28 home=1@1"},
    // Subprograms, rotary axes, threading, spindle mode
    {"M98 call", "M98 P100", 0, "", "err=1@1:subprogram:M98"},
    {"M99 return", "G0 X1\nM99", 0, "", "err=2@2:subprogram:M99"},
    {"A word on a helix", "G0 X0 Y0\nG2 X0 Y0 Z-1 I5 A360 F100", 0, "", "err=2@2:rotary:A360"},
    {"B indexing move", "G0 X1\nB90", 0, "", "err=2@2:rotary:B90"},
    {"G32 threading", "G32 Z-1", 0, "", "err=1@1:code:G32"},
    {"G76 threading cycle", "G0 X1\nG76 X1", 0, "", "err=2@2:code:G76"},
    {"G97 constant rpm", "G97 S1000", 1, "G97 S1000", ""},
    {"G96 constant surface speed", "G96 S100", 0, "", "err=1@1:code:G96"},
};

}  // namespace

// Gives every row its own parser, so no modal value, unit or warning from one row reaches the
// next; each mismatch message names the row.
void CheckCases(const ParseCase* begin, const ParseCase* end) {
    for (const ParseCase* p = begin; p != end; ++p) {
        const ParseCase& c = *p;
        GcodeParser parser;
        // Rows that give no safe Z, such as "G53 without safe Z", expect G53 and the G28 G91 Z0
        // header to be refused.
        if (!std::isnan(c.safeZ))
            parser.SetSafeZ(c.safeZ);
        parser.SetDefaultInch(c.defaultInch);
        const std::vector<ProgramLine> lines = parser.ParseText(c.text);
        EXPECT_EQ(static_cast<int>(lines.size()), c.records) << c.name;
        EXPECT_EQ(DescribeWarnings(parser), c.warnings) << c.name;
        if (c.records > 0 && static_cast<int>(lines.size()) == c.records) {
            // An index of -1 means the last record. "DOS end-of-file mark is text" gives two
            // records and uses index 0, because the second record comes from the 0x1A line.
            const size_t k = c.index < 0 ? lines.size() - 1 : static_cast<size_t>(c.index);
            EXPECT_EQ(Describe(lines[k]), c.record) << c.name;
        }
    }
}

TEST(GcodeParserTest, LinesToRecordsAndWarnings) {
    CheckCases(std::begin(kCases), std::end(kCases));
}

// Byte order marks, pictures, comments in numbers, G4 without P, feed modes, near-closed arcs at
// sheet coordinates, G53 and the G28 G91 Z0 header, M98/M99, A and B, threading, G97.
TEST(GcodeParserTest, ProgramsReadAsAStandardReadingReadsThem) {
    // Near-closed arcs here are decided by the end as written: Y2500.0001 equals the start in
    // single precision, yet the row expects the short arc, while an end written equal to the start
    // gives the full circle.
    CheckCases(std::begin(kReadingCases), std::end(kReadingCases));
}

// Each comment, nested parentheses included, becomes one space, so "(a (b) c)" between two blanks
// leaves three blanks. A semicolon drops the rest of the line and leaves no space. A stray ")"
// stays, and an unclosed "(" blanks to the end as one space.
TEST(GcodeParserTest, StripComments) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"G1 X1 (a (b) c) Y2", "G1 X1   Y2"},
        {"X1 ; rest (x)", "X1 "},
        {"(;) X1", "  X1"},
        {"X1 ) Y2", "X1 ) Y2"},
        {"X1 ((a) Y2", "X1  "},
        {"", ""},
    };
    // One string serves every case, so the empty input also checks that StripComments replaces the
    // earlier output rather than appending to it.
    std::string out;
    for (const auto& c : cases) {
        GcodeParser::StripComments(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// A line read from memory keeps its text as written, comment included, and the CR before its LF
// stays in that text; the final LF adds no line.
TEST(GcodeParserTest, TextKeepsSourceLineAndCarriageReturnFromMemory) {
    GcodeParser parser;
    const auto lines = parser.ParseText("G0 X1 (c)\r\nG0 X2\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "G0 X1 (c)\r");
    EXPECT_EQ(lines[1].text, "G0 X2");
}

// ParseText's lines must hold text that outlives both the parser and the caller's string. With
// 2000 generated lines after the first two, the last record is index 2001 with the text "G1 X1999
// Y7".
TEST(GcodeParserTest, LinesKeepTheirTextAfterTheParserAndTheCallersTextAreGone) {
    std::vector<ProgramLine> kept;
    {
        std::string text = "G0 X1 (first)\nG1 X2 Y3 F100\n";
        for (int k = 0; k < 2000; ++k)
            text += "G1 X" + std::to_string(k) + " Y7\n";
        GcodeParser parser;
        const std::vector<ProgramLine> lines = parser.ParseText(text);
        // Overwriting with '#' keeps the size, so any line still pointing into the caller's string
        // would now read '#' characters instead of G-code.
        text.assign(text.size(), '#');  // the caller's text may change: the lines view their own
        // The copy is made before the parser goes out of scope and used after it; the copied lines
        // must still read the right text.
        kept = lines;                   // a copy shares the text
    }
    ASSERT_EQ(kept.size(), 2002u);
    EXPECT_EQ(kept[0].text, "G0 X1 (first)");
    EXPECT_EQ(kept[1].text, "G1 X2 Y3 F100");
    EXPECT_EQ(kept[2001].text, "G1 X1999 Y7");
    // The first and the last record point at the same source, so the program text is held once,
    // not once per line.
    EXPECT_EQ(kept[0].source, kept[2001].source) << "one text for the whole program";

    // A rejected program holds no text.
    GcodeParser parser;
    // Any error refuses the whole program, here the parameter word on its second line, and the
    // result is empty.
    EXPECT_TRUE(parser.ParseText("G1 X1 F100\nG1 X#1\n").empty());
}

// The loader read a lone CR before a line feed into the line's text while the parser's own file
// reading ended a line there: the same file gave other line numbers in the window. Both now read
// through ReadProgramFile and ParseFileText.
TEST(GcodeParserTest, EveryLineEndOfAFileEndsALineWhicheverWayItIsRead) {
    // In "mixed", "G0 X4\r\r\n" ends one line at the lone CR and then gives a blank line for the
    // CR LF, so no extra text appears.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> texts;  // each program line's text (blank lines give none)
    };
    const Case cases[] = {
        {"LF", "G0 X1\nG0 X2\n", {"G0 X1", "G0 X2"}},
        {"CR LF", "G0 X1\r\nG0 X2\r\n", {"G0 X1", "G0 X2"}},
        {"lone CR", "G0 X1\rG0 X2\r", {"G0 X1", "G0 X2"}},
        {"mixed", "G0 X1\r\nG0 X2\nG0 X3\rG0 X4\r\r\nG0 X5",
         {"G0 X1", "G0 X2", "G0 X3", "G0 X4", "G0 X5"}},
        {"blank lines of each kind", "G0 X1\n\r\n\r\nG0 X2", {"G0 X1", "G0 X2"}},
        {"no final line end", "G0 X1\nG0 X2", {"G0 X1", "G0 X2"}},
        {"a CR at the very end", "G0 X1\r", {"G0 X1"}},
        {"empty", "", {}},
    };
    // One file in the build directory given by QUILM_BINARY_DIR is rewritten for each case.
    const std::string path = std::string(QUILM_BINARY_DIR) + "/gcode_parser_line_ends_test.nc";
    for (const Case& c : cases) {
        {
            // Binary mode writes the bytes unchanged on every platform, so the read can be
            // compared with them byte for byte.
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        std::string read;
        double lastFraction = -1;
        // The callback receives the fraction of the file read so far and must return true to go
        // on. For a non-empty file the last value seen must be 1.0; an empty file's progress is
        // not checked.
        ASSERT_TRUE(ReadProgramFile(path, read, [&](double fraction) {
            lastFraction = fraction;
            return true;
        })) << c.name;
        EXPECT_EQ(read, c.bytes) << c.name << ": the read changes no byte";
        if (!c.bytes.empty()) {
            EXPECT_EQ(lastFraction, 1.0) << c.name;
        }
        // Two fresh parsers, so the second parse cannot inherit modal state from the first.
        GcodeParser fromFile, fromText;
        const auto lines = fromFile.ParseFile(path);
        const auto again = fromText.ParseFileText(read);
        std::vector<std::string> texts, textsAgain;
        for (const ProgramLine& l : lines) texts.emplace_back(l.text);
        for (const ProgramLine& l : again) textsAgain.emplace_back(l.text);
        EXPECT_EQ(texts, c.texts) << c.name;
        EXPECT_EQ(textsAgain, c.texts) << c.name;
    }
    std::remove(path.c_str());
}

// A read whose progress answers false stops, and so does a file that cannot be opened.
TEST(GcodeParserTest, AProgramReadStopsWhenItsProgressSaysSo) {
    const std::string path = std::string(QUILM_BINARY_DIR) + "/gcode_parser_read_stop_test.nc";
    {
        std::ofstream out(path, std::ios::binary);
        // 3 << 20 bytes is 3 MiB of 'X'.
        out << std::string(3 << 20, 'X');  // three pieces
    }
    std::string text;
    int pieces = 0;
    // The callback answers true on its first call and false on its second, so the read stops after
    // two progress calls and returns false with pieces at 2.
    EXPECT_FALSE(ReadProgramFile(path, text, [&](double) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
    // Without a callback the same file is read whole, 3 MiB.
    EXPECT_TRUE(ReadProgramFile(path, text));
    EXPECT_EQ(text.size(), size_t(3) << 20);
    std::remove(path.c_str());
    // A path that cannot be opened also returns false.
    EXPECT_FALSE(ReadProgramFile(std::string(QUILM_BINARY_DIR) + "/no/such/file.nc", text));
}

TEST(GcodeParserTest, MissingFileGivesEmptyResultAndNoWarnings) {
    GcodeParser parser;
    // The G91 then X1 program leaves an error. The failed load must clear it, so a missing file
    // never shows the previous program's warnings.
    parser.ParseText("G91\nX1");  // leaves warnings from an earlier parse
    EXPECT_TRUE(parser.ParseFile(std::string(QUILM_BINARY_DIR) + "/no/such/file.nc").empty());
    EXPECT_EQ(DescribeWarnings(parser), "");
}

TEST(GcodeParserTest, ModalValuesSurviveAParseButWarningsAndUnitsDoNot) {
    GcodeParser parser;
    // G20 switches to inches and O1 adds a program-number notice.
    parser.ParseText("G20\nG1 X1 F10\nO1");
    // Y2 is read in millimetres again. X and F keep the values the first parse already converted:
    // X1 in became 25.4 and F10 became 254.
    const auto lines = parser.ParseText("Y2");
    ASSERT_EQ(lines.size(), 1u);
    // Modal motion, X and F carry over; the unit goes back to the default (mm).
    EXPECT_EQ(Describe(lines[0]), "G1 X25.4 Y2 F254");
    // Neither the inch notice nor letters=O from the first parse remains.
    EXPECT_EQ(DescribeWarnings(parser), "");
}

TEST(GcodeParserTest, NumbersIgnoreTheProcessLocale) {
    // Under a decimal-comma locale a locale-aware conversion would stop at the point.
    std::vector<ProgramLine> lines;
    {
        // ScopedLocale switches LC_NUMERIC for this block only, and the parse runs inside it.
        ScopedLocale french(LC_NUMERIC, "fr_FR.UTF-8");
        // A missing locale fails the test with ScopedLocale's message instead of quietly running
        // under the C locale.
        ASSERT_TRUE(french.Active()) << french.Missing();
        GcodeParser parser;
        lines = parser.ParseText("G0 X1.5 Y-0.25");
    }
    ASSERT_EQ(lines.size(), 1u);
    // Exact float equality holds because 1.5 and -0.25 are exact binary fractions.
    EXPECT_EQ(lines[0].x, 1.5f);
    EXPECT_EQ(lines[0].y, -0.25f);
}
