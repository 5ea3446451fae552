/*
 * Turns parsed program lines, parser warnings and motion records into short space-separated
 * strings, so one expected string can state a whole result. Num formats every double, Join renders
 * the parser's index lists, and the two Describe overloads and DescribeWarnings build on both.
 * None of these functions keeps state; each reads only its argument.
 */
#pragma once
// Compact text forms of parsed lines and motion records, so that test tables can state a whole
// record in one string.

#include "gcode/GcodeParser.h"
#include "gcode/MotionSegment.h"
#include "gcode/ProgramLine.h"

#include <cstdio>
#include <string>
#include <vector>

namespace motiontest {

// "%g", with rounding noise below 1e-9 shown as 0.
inline std::string Num(double v) {
    // The band catches rounding residues and -0.0: 1.2e-16 would print "1.2e-16" and -0.0 would
    // print "-0", but both come out as "0".
    if (v > -1e-9 && v < 1e-9)
        v = 0;
    char buf[32];
    // %g keeps six significant digits, so even "-1.23457e+308" fits the 32-byte buffer.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// "dwell G1 X10 Y5 F500 M3 M8 S1000 N7 T2 P2 R5 I5 J0 feed94", only the fields whose flag is set.
inline std::string Describe(const ProgramLine& l) {
    std::string out;
    // Puts a space before every part but the first, so a line with no flags set gives "".
    auto add = [&out](const std::string& part) {
        if (!out.empty())
            out += ' ';
        out += part;
    };
    // Parts come out in this fixed order whatever their order in the source line, so expected
    // strings must follow it.
    if (l.dwell)
        add("dwell");
    if (l.shortArc)
        add("short");
    if (l.hasCode)
        add("G" + std::to_string(l.code));
    if (l.hasX)
        add("X" + Num(l.x));
    if (l.hasY)
        add("Y" + Num(l.y));
    if (l.hasZ)
        add("Z" + Num(l.z));
    if (l.hasI)
        add("I" + Num(l.i));
    if (l.hasJ)
        add("J" + Num(l.j));
    if (l.hasR)
        add("R" + Num(l.r));
    if (l.hasF)
        add("F" + Num(l.f));
    if (l.hasP)
        add("P" + Num(l.p));
    if (l.hasS)
        add("S" + Num(l.s));
    if (l.hasN)
        add("N" + std::to_string(l.n));
    if (l.hasT)
        add("T" + std::to_string(l.t));
    // M codes appear in the order mCodes stores them, after T and before the feed mode.
    for (int m : l.mCodes)
        add("M" + std::to_string(m));
    if (l.hasFeedMode)
        add("feed" + std::to_string(l.feedMode));
    return out;
}

// {1,2,3} gives "1,2,3" and an empty vector gives ""; the comma is put before every element but
// the first, so none trails.
inline std::string Join(const std::vector<int32_t>& v) {
    std::string out;
    for (size_t k = 0; k < v.size(); ++k)
        out += (k ? "," : "") + std::to_string(v[k]);
    return out;
}

// Short tags keep the expected strings compact; a value outside the listed enumerators falls
// through to "?".
inline const char* Name(GcodeError kind) {
    switch (kind) {
        case GcodeError::kNone: return "none";
        case GcodeError::kUnsupportedCode: return "code";
        case GcodeError::kG53: return "g53";
        case GcodeError::kIncremental: return "g91";
        case GcodeError::kValueRange: return "range";
        case GcodeError::kParameter: return "param";
        case GcodeError::kExpression: return "expr";
        case GcodeError::kControlFlow: return "oword";
        case GcodeError::kPolar: return "polar";
        case GcodeError::kFeed: return "feed";
        case GcodeError::kNoFeed: return "nofeed";
        case GcodeError::kNotText: return "text";
        case GcodeError::kUnknownByte: return "byte";
        case GcodeError::kNotNumber: return "number";
        case GcodeError::kConflict: return "conflict";
        case GcodeError::kNoMotionMode: return "nomotion";
        case GcodeError::kArcTurns: return "turns";
        case GcodeError::kHomeThenMotion: return "home";
        case GcodeError::kDwellNoP: return "dwellp";
        case GcodeError::kFeedModeNoF: return "modef";
        case GcodeError::kNoSpindleSpeed: return "nos";
        case GcodeError::kSubprogram: return "subprogram";
        case GcodeError::kRotaryAxis: return "rotary";
    }
    return "?";
}

inline const char* Name(GcodeBadArc kind) {
    switch (kind) {
        case GcodeBadArc::kNone: return "none";
        case GcodeBadArc::kRadiusNotFitted: return "radius";
        case GcodeBadArc::kZeroRadius: return "zero";
        case GcodeBadArc::kEndOffCircle: return "off";
    }
    return "?";
}

// Only the warning lists that are not empty, each with its records and then its file lines:
// "err=2@3:g91:G91 bad=1@1:radius letters=OH home=3@4 inch end@7>9" (the program's end at file
// line 7, motion after it at line 9).
inline std::string DescribeWarnings(const GcodeParser& p) {
    std::string out;
    auto add = [&out](const std::string& part) {
        if (!out.empty())
            out += ' ';
        out += part;
    };
    // All error record indices and file lines are joined, but only the first error's kind and text
    // are shown, e.g. "err=2,5@3,8:g91:" followed by that text.
    if (!p.ErrorLines().empty())
        add("err=" + Join(p.ErrorLines()) + "@" + Join(p.ErrorFileLines()) + ":" +
            Name(p.FirstErrorKind()) + ":" + p.FirstError());
    if (!p.BadArcLines().empty())
        add("bad=" + Join(p.BadArcLines()) + "@" + Join(p.BadArcFileLines()) + ":" +
            Name(p.FirstBadArc()));
    if (!p.UnsupportedLetters().empty())
        add("letters=" + p.UnsupportedLetters());
    if (!p.HomeLines().empty())
        add("home=" + Join(p.HomeLines()) + "@" + Join(p.HomeFileLines()));
    if (p.InchSeen())
        add("inch");
    // A zero end line counts as no program end; the ">" part is added only when the
    // motion-after-end line is also non-zero.
    if (p.EndFileLine() != 0)
        add("end@" + std::to_string(p.EndFileLine()) +
            (p.MotionAfterEndFileLine() != 0 ? ">" + std::to_string(p.MotionAfterEndFileLine())
                                            : std::string()));
    return out;
}

// "G1 0,0,0>10,0,0", "M3@10,0,0", "dwell2@0,0,0"; "stop" marks stop before.
inline std::string Describe(const MotionSegment& s) {
    const std::string end = Num(s.endX) + "," + Num(s.endY) + "," + Num(s.endZ);
    // The spindle-speed item is tested before the general mItem branch, so it prints its S value,
    // not an M code.
    if (s.mItem == MotionSegment::kSpindleSpeed)
        return "S" + Num(s.s) + "@" + end;
    if (s.mItem)
        return "M" + std::to_string(s.code) + "@" + end;
    if (s.dwell)
        return "dwell" + Num(s.dwellSeconds) + "@" + end;
    // Only straight and arc records reach this point and get a start point: code 1 from (0,0,0) to
    // (10,0,0) gives "G1 0,0,0>10,0,0".
    std::string out = (s.kind == MotionSegment::kArc ? "arc" : "G") + std::to_string(s.code) + " " +
                      Num(s.startX) + "," + Num(s.startY) + "," + Num(s.startZ) + ">" + end;
    if (s.stopBefore)
        out += " stop";
    return out;
}

// Records are separated by " | "; an empty list gives "".
inline std::string Describe(const std::vector<MotionSegment>& list) {
    std::string out;
    for (size_t k = 0; k < list.size(); ++k)
        out += (k ? " | " : "") + Describe(list[k]);
    return out;
}

}  // namespace motiontest
