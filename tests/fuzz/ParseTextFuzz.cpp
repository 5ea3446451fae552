// Fuzz target for GcodeParser::ParseText: any bytes must parse without undefined behaviour, and
// the result must keep the parser's promises.
#include "gcode/GcodeParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool InRange(bool has, float value, float limit) {
    return !has || std::fabs(value) <= limit;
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
    const auto lines = parser.ParseText(text);

    const bool rejected = !parser.ErrorLines().empty() || !parser.BadArcLines().empty();
    Require(!rejected || lines.empty());
    Require(parser.ErrorLines().empty() == parser.FirstError().empty());
    for (const ProgramLine& l : lines) {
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
