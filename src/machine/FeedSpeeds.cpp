/*
 * Computes the mm/s speeds of the entries sent to the board. Forward entries copy the planner's
 * speeds or take a fallback, while reverse entries are planned here one record at a time.
 * DirectionOf turns two endpoints into a unit vector and a length. SpeedCap and PathAcceleration
 * turn that direction and the per-axis limits into a speed cap and a path acceleration, and
 * ComputeReverseSpeeds combines them with the next record's direction. ReverseMemory carries the
 * previous reverse entry's direction and exit speed between calls, so records must be fed in their
 * backward order with the same memory object.
 */
#include "machine/FeedSpeeds.h"

#include <algorithm>
#include <cmath>

#include "gcode/Planner.h"

namespace {

constexpr double kTinyLength = 1e-9;       // mm
constexpr double kTinyComponent = 1e-9;
// Compared against the dot product of two unit directions; any turn whose cosine falls below this
// ends in a stop.
constexpr double kStraightOnCos = 0.98;    // about 11.5 degrees of turn
constexpr double kUnbounded = 1e9;         // mm/s: a rapid's own cap before the axis caps

struct Direction {
    double u[3] = {0, 0, 0};
    double length = 0;
};

Direction DirectionOf(double sx, double sy, double sz, double ex, double ey, double ez) {
    Direction d;
    const double dx = ex - sx, dy = ey - sy, dz = ez - sz;
    d.length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A move of no length keeps u at zero, so SpeedCap keeps its starting cap and PathAcceleration
    // returns 0.
    if (d.length > kTinyLength) {
        d.u[0] = dx / d.length;
        d.u[1] = dy / d.length;
        d.u[2] = dz / d.length;
    }
    return d;
}

// The record's own cap along u: the reverse feed (feed moves) or unbounded (rapids), then each
// moving axis's maximum speed.
double SpeedCap(const MotionSegment& record, const Direction& d, double reverseFeedMmS,
                const PlannerLimits& limits) {
    const double maxSpeedMmMin[3] = {limits.xMaxSpeedMmMin, limits.yMaxSpeedMmMin,
                                     limits.zMaxSpeedMmMin};
    // Code 0 marks a rapid, which has no feed cap of its own.
    double cap = record.code == 0 ? kUnbounded : reverseFeedMmS;
    for (int axis = 0; axis < 3; ++axis) {
        const double component = std::fabs(d.u[axis]);
        // Example: u = (0.707, 0.707, 0) and an X maximum of 6000 mm/min give 100 / 0.707 ≈ 141
        // mm/s for X.
        if (component > kTinyComponent) cap = std::min(cap, maxSpeedMmMin[axis] / 60.0 / component);
    }
    return cap;
}

// The path acceleration along u: the smallest of axis acceleration / |u_axis|.
double PathAcceleration(const Direction& d, const PlannerLimits& limits) {
    const double maxAccel[3] = {limits.xMaxAccelMmS2, limits.yMaxAccelMmS2, limits.zMaxAccelMmS2};
    double a = kUnbounded;
    bool any = false;
    for (int axis = 0; axis < 3; ++axis) {
        const double component = std::fabs(d.u[axis]);
        if (component > kTinyComponent) {
            a = std::min(a, maxAccel[axis] / component);
            any = true;
        }
    }
    // With no moving axis the acceleration is 0, not the kUnbounded start value.
    return any ? std::max(a, 0.0) : 0.0;
}

double Dot(const Direction& a, const double b[3]) {
    return a.u[0] * b[0] + a.u[1] * b[1] + a.u[2] * b[2];
}

}  // namespace

double MaxFeedForMove(const PlannerLimits& limits, double dx, double dy, double dz) {
    return Planner::AxisLimitedSpeed(limits, dx, dy, dz);
}

double FallbackSpeed(const MotionSegment& record, const FeedInputs& feed,
                     const PlannerLimits& limits) {
    double v = 0;
    if (record.code != 0) {
        if (record.cruiseSpeed > 0) {
            v = record.cruiseSpeed;
        } else {
            // Per-rev example: 1000 rpm * 0.1 mm/rev = 100 mm/min; a negative rpm counts as 0 and
            // then rises to the 1 mm/min floor.
            const double perMinute =
                feed.perRevMode ? std::max(feed.commandedSpindleRpm, 0.0) * feed.feedPerRevMm
                                : feed.feedMmMin;
            v = std::max(perMinute, 1.0) / 60.0;
        }
    } else {
        v = MaxFeedForMove(limits, double(record.endX) - record.startX,
                           double(record.endY) - record.startY, double(record.endZ) - record.startZ);
    }
    // Also catches NaN from a corrupted feed value.
    return v > 0 ? v : kMinSpeedMmS;
}

SegmentEntry ForwardEntry(const MotionSegment& record, double fallback) {
    SegmentEntry e;
    e.startX = record.startX;
    e.startY = record.startY;
    e.startZ = record.startZ;
    e.endX = record.endX;
    e.endY = record.endY;
    e.endZ = record.endZ;
    if (HasPlannedSpeeds(record)) {
        e.entrySpeed = record.entrySpeed;
        e.exitSpeed = record.exitSpeed;
        e.cruiseSpeed = record.cruiseSpeed;
    } else {
        // With no planned speeds, all three take the one fallback, so the board runs the record at
        // a constant speed.
        e.entrySpeed = e.exitSpeed = e.cruiseSpeed = static_cast<float>(fallback);
    }
    e.rapid = record.code == 0 ? 1 : 0;
    return e;
}

ReverseSpeeds ComputeReverseSpeeds(const MotionSegment& record, double sx, double sy, double sz,
                                   double ex, double ey, double ez, const MotionSegment* next,
                                   double reverseFeedMmS, const PlannerLimits& limits,
                                   ReverseMemory& memory) {
    ReverseSpeeds out;
    const Direction d = DirectionOf(sx, sy, sz, ex, ey, ez);
    // Written as a negated comparison so a NaN length also lands here; the memory is left
    // unchanged for such a record.
    if (!(d.length > kTinyLength)) {
        const double v = std::max(kMinSpeedMmS, memory.valid ? memory.exitSpeed : 0.0);
        out.entry = out.exit = out.cruise = v;
        return out;
    }

    const double cap = SpeedCap(record, d, reverseFeedMmS, limits);
    const double a = PathAcceleration(d, limits);
    double entry = 0;
    if (memory.valid) {
        const double previous[3] = {memory.ux, memory.uy, memory.uz};
        // At a sharper turn, or with no memory, entry stays 0 and the record starts from rest.
        if (Dot(d, previous) >= kStraightOnCos) entry = std::min(memory.exitSpeed, cap);
    }

    // The next record runs backwards from its end to its start.
    double nextCap = 0;
    double nextStop = 0;
    if (next) {
        // The endpoints are swapped because the next record is also fed backwards.
        const Direction w =
            DirectionOf(next->endX, next->endY, next->endZ, next->startX, next->startY, next->startZ);
        // At a corner, or when the next record is empty or absent, nextCap and nextStop stay 0,
        // which forces this exit to 0.
        if (w.length > kTinyLength && Dot(w, d.u) >= kStraightOnCos) {
            nextCap = SpeedCap(*next, w, reverseFeedMmS, limits);
            nextStop = std::sqrt(2.0 * PathAcceleration(w, limits) * w.length);
        }
    }

    // Example: a = 500 mm/s², length 1 mm and entry 0 give sqrt(1000) ≈ 31.6 mm/s.
    const double reachable = std::sqrt(2.0 * a * d.length + entry * entry);
    const double exit = std::max(0.0, std::min({cap, nextCap, nextStop, reachable}));
    const double cruise = std::max(
        kMinSpeedMmS, std::min(std::sqrt((exit * exit + entry * entry) / 2.0 + a * d.length), cap));

    out.entry = entry;
    out.exit = exit;
    out.cruise = cruise;
    // The stored exit speed becomes the entry limit of the following reverse record if that record
    // runs on nearly straight.
    memory.valid = true;
    memory.ux = d.u[0];
    memory.uy = d.u[1];
    memory.uz = d.u[2];
    memory.exitSpeed = exit;
    return out;
}
