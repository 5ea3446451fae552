// Speed planning: cruise caps, junction speeds, acceleration and jerk passes (see Planner.h).
#include "gcode/Planner.h"

#include "core/LogFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kTiny = 1e-12;      // records this short or shorter count as empty (mm)
constexpr double kAxisShare = 1e-9;  // |u_axis| at or below this leaves the axis out
constexpr int kSmoothingSweeps = 32;

struct Direction {
    double ux = 0, uy = 0, uz = 0;  // unit vector, 0 for an empty record
    double length = 0;              // mm
};

Direction DirectionOf(const MotionSegment& s) {
    Direction d;
    const double dx = double(s.endX) - s.startX, dy = double(s.endY) - s.startY,
                 dz = double(s.endZ) - s.startZ;
    d.length = s.Length();
    if (d.length > kTiny) {
        d.ux = dx / d.length, d.uy = dy / d.length, d.uz = dz / d.length;
    }
    return d;
}

// min over the axes that move of (axis limit / |u_axis|), written as L / max(|d_axis| / limit)
// with the limits given as reciprocals (one division instead of three); +inf when no axis moves,
// 0 when a moving axis has the limit 0 (reciprocal +inf).
double LimitAlong(const MotionSegment& s, double length, const double (&inverseLimit)[3]) {
    const double share = kAxisShare * length;
    const double d[3] = {std::fabs(double(s.endX) - s.startX), std::fabs(double(s.endY) - s.startY),
                         std::fabs(double(s.endZ) - s.startZ)};
    double worst = 0;  // time-like: the largest |d| / limit
    for (int k = 0; k < 3; ++k) {
        if (d[k] > share)
            worst = std::max(worst, d[k] * inverseLimit[k]);
    }
    return worst > 0 ? length / worst : std::numeric_limits<double>::infinity();
}

double Inverse(double v) {
    return v > 0 ? 1.0 / v : std::numeric_limits<double>::infinity();
}

}  // namespace

Planner::Planner(const PlannerLimits& limits)
    : limits_(limits),
      deviationMm_(std::max(limits.junctionDeviationMm, 0.001)),
      jerkMmS3_(std::max(limits.jerkMmS3, 1.0)),
      arcAccelMmS2_(std::min(limits.xMaxAccelMmS2, limits.yMaxAccelMmS2)),
      inverseAccel_{Inverse(limits.xMaxAccelMmS2), Inverse(limits.yMaxAccelMmS2),
                    Inverse(limits.zMaxAccelMmS2)},
      inverseSpeed_{Inverse(limits.xMaxSpeedMmMin / 60.0), Inverse(limits.yMaxSpeedMmMin / 60.0),
                    Inverse(limits.zMaxSpeedMmMin / 60.0)} {}

double Planner::PathAcceleration(const MotionSegment& s, double length) const {
    return LimitAlong(s, length, inverseAccel_);
}

double Planner::JunctionSpeed(const MotionSegment& previous, const MotionSegment& next) const {
    const double vm1 = previous.cruiseSpeed, vm2 = next.cruiseSpeed;
    const double cruise = std::min(vm1, vm2);
    if (previous.line == next.line)
        return cruise;

    const Direction d1 = DirectionOf(previous), d2 = DirectionOf(next);
    if (d1.length <= kTiny || d2.length <= kTiny)
        return 0;
    const double c = std::clamp(d1.ux * d2.ux + d1.uy * d2.uy + d1.uz * d2.uz, -1.0, 1.0);
    if (c > 0.999999)
        return cruise;
    const double s = std::sqrt((c + 1.0) / 2.0);
    if (1.0 - s <= 1e-9)
        return cruise;
    // No factor s in the numerator: a full reversal (c = -1) gives k = delta and sqrt(a delta).
    const double k = deviationMm_ / (1.0 - s);
    const double a =
        std::min(PathAcceleration(previous, d1.length), PathAcceleration(next, d2.length));
    const double v = std::sqrt(std::max(a * k, 0.0));
    return std::min(v, cruise);
}

// The acceleration passes work on squared speeds: v^2 grows by 2 a L over a record, so each step
// is an add and two minimums, with no square root in the chain from one record to the next.
void Planner::BackwardPass(const std::vector<MotionSegment>& records, size_t first, size_t n) {
    double* q = speedSq_.data();
    for (size_t i = n; i-- > 0;) {
        const MotionSegment& s = records[first + i];
        const double length = s.length;
        if (length <= kTiny) {
            q[i] = 0;
            continue;
        }
        const double cruise = s.cruiseSpeed;
        q[i] = std::min({q[i], 2.0 * accel_[i] * length + q[i + 1], cruise * cruise});
    }
}

void Planner::ForwardPass(const std::vector<MotionSegment>& records, size_t first, size_t n) {
    double* q = speedSq_.data();
    for (size_t j = 0; j < n; ++j) {
        const MotionSegment& s = records[first + j];
        const double length = s.length;
        if (length <= kTiny) {
            q[j + 1] = 0;
            continue;
        }
        const double cruise = s.cruiseSpeed;
        q[j + 1] = std::min({q[j + 1], 2.0 * accel_[j] * length + q[j], cruise * cruise});
    }
}

void Planner::JerkLimitedPasses(const std::vector<MotionSegment>& records, size_t first, size_t n) {
    double* p = speed_.data();
    const double b = jerkMmS3_;
    // Backward: a slowing record's deceleration builds up at most at the jerk over its time,
    // starting from the deceleration carried out of the record after it.
    double carried = 0;
    for (size_t i = n; i-- > 0;) {
        const MotionSegment& s = records[first + i];
        const double length = s.length;
        if (length <= kTiny) {
            carried = 0;
            continue;
        }
        if (p[i] > p[i + 1]) {
            const double t = 2.0 * length / std::max(1e-9, p[i] + p[i + 1]);
            const double ramp = std::sqrt(std::max(2.0 * b * (s.cruiseSpeed - p[i + 1]), 0.0));
            const double a = std::min({accel_[i], b * t + carried, ramp});
            p[i] = std::min(p[i], std::sqrt(std::max(a, 0.0) * 2.0 * length + p[i + 1] * p[i + 1]));
        }
        carried = std::max((p[i] * p[i] - p[i + 1] * p[i + 1]) / (2.0 * length), 0.0);
    }
    // Forward, the mirror image for records that speed up.
    carried = 0;
    for (size_t j = 0; j < n; ++j) {
        const MotionSegment& s = records[first + j];
        const double length = s.length;
        if (length <= kTiny) {
            carried = 0;
            continue;
        }
        if (p[j] < p[j + 1]) {
            const double t = 2.0 * length / std::max(1e-9, p[j] + p[j + 1]);
            const double ramp = std::sqrt(std::max(2.0 * b * (s.cruiseSpeed - p[j]), 0.0));
            const double a = std::min({accel_[j], b * t + carried, ramp});
            p[j + 1] = std::min(p[j + 1], std::sqrt(std::max(a, 0.0) * 2.0 * length + p[j] * p[j]));
        }
        carried = std::max((p[j + 1] * p[j + 1] - p[j] * p[j]) / (2.0 * length), 0.0);
    }
}

void Planner::SmoothPeaks(const std::vector<MotionSegment>& records, size_t first, size_t n) {
    if (n < 2)
        return;
    double* p = speed_.data();
    const double b = jerkMmS3_;
    for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep) {
        bool changed = false;
        for (size_t step = 1; step < n; ++step) {
            const size_t m = sweep % 2 == 0 ? step : n - step;
            const double y = records[first + m - 1].length;  // record before the junction
            const double e = records[first + m].length;      // record after it
            if (!(y > kTiny && e > kTiny && p[m] > 1e-9))
                continue;
            const double h = (2.0 * e / std::max(1e-9, p[m] + p[m + 1]) +
                              2.0 * y / std::max(1e-9, p[m] + p[m - 1])) *
                             0.5 * b;
            const double into = (p[m] * p[m] - p[m - 1] * p[m - 1]) / (2.0 * y);
            const double outOf = (p[m + 1] * p[m + 1] - p[m] * p[m]) / (2.0 * e);
            if (into - outOf > h) {
                const double lowered = std::sqrt(std::max(
                    (p[m - 1] * p[m - 1] / (2.0 * y) + h + p[m + 1] * p[m + 1] / (2.0 * e)) /
                        (1.0 / (2.0 * y) + 1.0 / (2.0 * e)),
                    0.0));
                if (lowered < p[m]) {
                    p[m] = lowered;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
}

void Planner::CapsAndJunctions(std::vector<MotionSegment>& records, size_t first, size_t n,
                               double entrySpeedSq) {
    speedSq_.assign(n + 1, 0.0);
    accel_.resize(n);
    double* q = speedSq_.data();

    // 1. Lengths, path accelerations and cruise caps.
    const double arcCapFactor = std::max(arcAccelMmS2_, 0.0);
    for (size_t j = 0; j < n; ++j) {
        MotionSegment& s = records[first + j];
        const double length = s.Length();
        double vm = 0;
        accel_[j] = 0;
        if (length > kTiny) {
            accel_[j] = PathAcceleration(s, length);
            vm = s.cruiseSpeed > 0 ? double(s.cruiseSpeed) : 0.0;  // NaN and negatives give 0
            vm = std::min(vm, LimitAlong(s, length, inverseSpeed_));
            if (s.r > 0)
                vm = std::min(vm, std::sqrt(arcCapFactor * s.r));
            vm = std::min(vm, length * kMaxEntriesPerSecond);
        }
        s.length = static_cast<float>(length);
        s.cruiseSpeed = static_cast<float>(vm);
    }

    // 2. Junctions; the run starts at rest (or at its settled entry) and ends at rest.
    q[0] = entrySpeedSq;
    q[n] = 0;
    for (size_t j = 1; j < n; ++j) {
        const MotionSegment& s = records[first + j];
        const double v = s.stopBefore ? 0.0 : JunctionSpeed(records[first + j - 1], s);
        q[j] = v * v;
    }
}

void Planner::WriteBack(std::vector<MotionSegment>& records, size_t first, size_t n) {
    const double* q = speedSq_.data();
    for (size_t j = 0; j < n; ++j) {
        MotionSegment& s = records[first + j];
        s.entrySpeed = static_cast<float>(std::sqrt(q[j]));
        s.exitSpeed = static_cast<float>(std::sqrt(q[j + 1]));
    }
}

void Planner::PlanRun(std::vector<MotionSegment>& records, size_t first, size_t end,
                      double entrySpeedSq) {
    const size_t n = end - first;
    if (n == 0)
        return;
    CapsAndJunctions(records, first, n, entrySpeedSq);
    double* q = speedSq_.data();

    // 3, 4. Acceleration passes.
    BackwardPass(records, first, n);
    ForwardPass(records, first, n);

    // 5. S-curve on speeds, then the acceleration passes once more: the smoothing lowers
    // junctions without looking at the records beside them.
    if (limits_.sCurve) {
        speed_.resize(n + 1);
        for (size_t j = 0; j <= n; ++j)
            speed_[j] = std::sqrt(q[j]);
        JerkLimitedPasses(records, first, n);
        SmoothPeaks(records, first, n);
        for (size_t j = 0; j <= n; ++j)
            q[j] = speed_[j] * speed_[j];
        BackwardPass(records, first, n);
        ForwardPass(records, first, n);
    }

    // 6. Write back.
    WriteBack(records, first, n);
}

size_t Planner::PlanRunPrefix(std::vector<MotionSegment>& records, size_t first, size_t end,
                              double entrySpeedSq, double& settledSpeedSq) {
    settledSpeedSq = 0;
    const size_t n = end - first;
    if (n == 0 || limits_.sCurve)
        return 0;
    CapsAndJunctions(records, first, n, entrySpeedSq);
    unboundSq_ = speedSq_;
    unboundSq_[n] = std::numeric_limits<double>::infinity();
    BackwardPass(records, first, n);
    speedSq_.swap(unboundSq_);
    BackwardPass(records, first, n);
    speedSq_.swap(unboundSq_);
    size_t settled = n;
    while (settled > 0 && speedSq_[settled] != unboundSq_[settled])
        --settled;
    ForwardPass(records, first, n);
    WriteBack(records, first, n);
    settledSpeedSq = speedSq_[settled];
    return settled;
}

bool Planner::PlanMotion(std::vector<MotionSegment>& records, const PlannerLimits& limits) {
    if (!PlannerLimitsValid(limits))
        return false;
    Planner planner(limits);
    const size_t count = records.size();
    size_t k = 0;
    while (k < count) {
        if (records[k].mItem || records[k].kind != MotionSegment::kStraight) {
            ++k;
            continue;
        }
        size_t end = k + 1;
        while (end < count && !records[end].mItem &&
               records[end].kind == MotionSegment::kStraight) {
            ++end;
        }
        planner.PlanRun(records, k, end);
        k = end;
    }

    LogPlanDump(records, limits);
    return true;
}

void Planner::LogPlanDump(const std::vector<MotionSegment>& records, const PlannerLimits& limits) {
    LogFile& diag = GetDiagLog();
    if (diag.IsEnabled()) {
        std::string text = FormatPlanDump(records, limits);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();  // the log adds the last one
        diag.LogText(text);
    }
}

double Planner::TurnAngle(const std::vector<MotionSegment>& list, size_t j) {
    return j + 1 < list.size() ? TurnAngleBetween(list[j], list[j + 1]) : 0.0;
}

double Planner::TurnAngleBetween(const MotionSegment& first, const MotionSegment& second) {
    const Direction a = DirectionOf(first), b = DirectionOf(second);
    const double c = std::clamp(a.ux * b.ux + a.uy * b.uy + a.uz * b.uz, -1.0, 1.0);
    return std::acos(c) * 180.0 / std::numbers::pi;
}
