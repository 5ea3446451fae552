// The "[PLAN]" table of a planned list, written to the diagnostic log by Planner::PlanMotion.
#include "gcode/Planner.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Appenders in the C locale whatever the process locale.
void AppendGeneral(std::string& out, double v) {  // like an ostream's default: "%g"
    // Six significant digits in general notation, as the header's limits are written; a double
    // needs at most 13 characters here (as in "-1.79769e+308"), so 32 always holds it.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

void AppendFixed1(std::string& out, double v) {
    char buf[64];
    // Fixed notation with one decimal needs about 300 characters for 1e300, so such a value
    // overflows 64 and takes the general branch.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        AppendGeneral(out, v);  // beyond 64 characters: not a real speed
}

// The widest long long in decimal is 20 characters including the sign, which fits 24.
void AppendInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A record counts as braking when its entry or exit falls more than 0.5% below its cruise. For
// example, cruise 100 mm/s with entry 99 gives 99.5 > 99, so it is braking. A cruise of 1e-6 or
// less never counts.
bool IsBraking(const MotionSegment& s) {
    const double vm = s.cruiseSpeed;
    return vm > 1e-6 && (0.995 * vm > s.entrySpeed || 0.995 * vm > s.exitSpeed);
}

}  // namespace

std::string Planner::FormatPlanDump(const std::vector<MotionSegment>& records,
                                    const PlannerLimits& limits) {
    std::string out;
    const struct {
        const char* label;
        long long value;
    } counts[] = {
        {"[PLAN]  segs=", static_cast<long long>(records.size())},
        {"  bypassJunction=", limits.bypassJunction ? 1 : 0},
        {"  forceFullSpeed=", limits.forceFullSpeed ? 1 : 0},
        {"  scurve=", limits.sCurve ? 1 : 0},
    };
    for (const auto& c : counts) {
        out += c.label;
        AppendInt(out, c.value);
    }
    const struct {
        const char* label;
        double value;
    } values[] = {
        {"  jerk(mm/s3)=", limits.jerkMmS3},
        {"  vMax(mm/min) X=", limits.xMaxSpeedMmMin},
        {" Y=", limits.yMaxSpeedMmMin},
        {" Z=", limits.zMaxSpeedMmMin},
        {"  accel(mm/s2) X=", limits.xMaxAccelMmS2},
        {" Y=", limits.yMaxAccelMmS2},
        {" Z=", limits.zMaxAccelMmS2},
    };
    for (const auto& v : values) {
        out += v.label;
        AppendGeneral(out, v.value);
    }
    out += "\n# idx\tG\tturn_deg\tVs_mmmin\tVm_mmmin\tVe_mmmin\tnota\n";

    // Only straight records outside M items are listed. Items and arcs between them are skipped,
    // so adjacent entries here need not be adjacent in `records`.
    std::vector<uint32_t> motion;  // indexes of the straight records, the dump's own list
    for (size_t k = 0; k < records.size(); ++k) {
        if (!records[k].mItem && records[k].kind == MotionSegment::kStraight) {
            motion.push_back(static_cast<uint32_t>(k));
        }
    }
    // The turn in degrees toward the next listed straight record; 0 for the last one.
    const auto turn = [&](size_t i) {
        return i + 1 < motion.size() ? TurnAngleBetween(records[motion[i]], records[motion[i + 1]])
                                     : 0.0;
    };

    size_t braking = 0;
    for (size_t i = 0; i < motion.size();) {
        const MotionSegment& s = records[motion[i]];
        AppendInt(out, s.line);
        out += '\t';
        AppendInt(out, s.code);
        // A braking record gets its own row, with speeds converted from mm/s to mm/min (25 mm/s
        // shows as 1500.0).
        if (IsBraking(s)) {
            out += '\t';
            AppendFixed1(out, turn(i));
            out += '\t';
            AppendFixed1(out, s.entrySpeed * 60.0);
            out += '\t';
            AppendFixed1(out, s.cruiseSpeed * 60.0);
            out += '\t';
            AppendFixed1(out, s.exitSpeed * 60.0);
            out += "\t<-slow\n";
            ++braking;
            ++i;
            continue;
        }
        // Consecutive non-braking records whose cruise matches the first within 1e-6 share one
        // row, labelled by the first record's line and code.
        size_t group = 1;
        while (i + group < motion.size()) {
            const MotionSegment& g = records[motion[i + group]];
            if (IsBraking(g) || !(std::fabs(double(g.cruiseSpeed) - s.cruiseSpeed) < 1e-6))
                break;
            ++group;
        }
        out += "\t-\t";
        // Entry and exit of a non-braking record lie within 0.5% of cruise, so all three speed
        // columns show the cruise.
        for (int k = 0; k < 3; ++k) {
            AppendFixed1(out, s.cruiseSpeed * 60.0);
            out += k < 2 ? "\t" : "\tcruise x";
        }
        AppendInt(out, static_cast<long long>(group));
        out += '\n';
        i += group;
    }

    size_t corners = 0;
    // Corners are counted over every adjacent pair, however the rows were grouped.
    for (size_t j = 0; j + 1 < motion.size(); ++j) {
        if (turn(j) > 1.0)
            ++corners;
    }
    out += "# motion segs=";
    AppendInt(out, static_cast<long long>(motion.size()));
    out += "  esquinas(>1deg)=";
    AppendInt(out, static_cast<long long>(corners));
    out += "  segs con freno=";
    AppendInt(out, static_cast<long long>(braking));
    out += '\n';
    return out;
}
