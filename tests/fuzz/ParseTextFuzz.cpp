// Fuzz target for GcodeParser::ParseText: any bytes must parse without undefined behaviour, and
// the result must keep the parser's promises.
#include "gcode/GcodeParser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool InRange(bool has, float value, float limit) {
    return !has || std::fabs(value) <= limit;
}

// Record numbers and file lines go together: as many of each, both rising, a file line never
// before its record.
bool Numbered(const std::vector<int32_t>& records, const std::vector<int32_t>& fileLines) {
    if (records.size() != fileLines.size())
        return false;
    for (size_t k = 0; k < records.size(); ++k) {
        if (fileLines[k] < records[k] || (k > 0 && (records[k] <= records[k - 1] ||
                                                    fileLines[k] <= fileLines[k - 1])))
            return false;
    }
    return true;
}

bool IsTextByte(unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GcodeParser parser;
    // The first byte picks the settings so that both units and both G53 paths are reached.
    if (size > 0) {
        if (data[0] & 1)
            parser.SetDefaultInch(true);
        if (data[0] & 2)
            parser.SetSafeZ(10);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = parser.ParseText(std::string(text));

    const bool rejected = !parser.ErrorLines().empty() || !parser.BadArcLines().empty();
    Require(!rejected || lines.empty());
    Require(parser.ErrorLines().empty() == (parser.FirstErrorKind() == GcodeError::kNone));
    Require(parser.BadArcLines().empty() == (parser.FirstBadArc() == GcodeBadArc::kNone));
    Require(Numbered(parser.ErrorLines(), parser.ErrorFileLines()));
    Require(Numbered(parser.BadArcLines(), parser.BadArcFileLines()));
    Require(Numbered(parser.HomeLines(), parser.HomeFileLines()));
    // What a loaded program promises the segment builder: text only, feed moves with a positive
    // feed, arcs whose end lies on the circle about their centre.
    double startX = 0, startY = 0;
    for (const ProgramLine& l : lines) {
        for (const char c : l.text)
            Require(IsTextByte(static_cast<unsigned char>(c)));
        const bool feedMove = l.hasCode && l.code >= 1 && l.code <= 3;
        Require(!feedMove || !l.hasF || l.f > 0);
        if (l.hasCode && (l.code == 2 || l.code == 3)) {
            const double i = l.hasI ? l.i : 0.0, j = l.hasJ ? l.j : 0.0;
            const double radius = std::hypot(i, j);
            Require(radius >= GcodeParser::kMinArcRadiusMm);
            const double endX = l.hasX ? l.x : startX, endY = l.hasY ? l.y : startY;
            const double off = std::fabs(std::hypot(endX - startX - i, endY - startY - j) - radius);
            Require(off <= std::max(GcodeParser::kArcToleranceMm,
                                    GcodeParser::kArcToleranceRatio * radius) *
                               (1 + 1e-9));
        }
        if (l.hasX)
            startX = l.x;
        if (l.hasY)
            startY = l.y;
        constexpr float kMax = GcodeParser::kMaxCoordinateMm;
        Require(InRange(l.hasX, l.x, kMax) && InRange(l.hasY, l.y, kMax) &&
                InRange(l.hasZ, l.z, kMax) && InRange(l.hasI, l.i, kMax) &&
                InRange(l.hasJ, l.j, kMax) && InRange(l.hasR, l.r, kMax));
        Require(!l.hasF || std::isfinite(l.f));
        Require(InRange(l.hasP, l.p, GcodeParser::kMaxDwellSeconds));
        Require(InRange(l.hasS, l.s, GcodeParser::kMaxSpindleWord));
        Require(!(l.hasI || l.hasJ) || (l.hasCode && (l.code == 2 || l.code == 3)));
    }
    return 0;
}
