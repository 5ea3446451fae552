#pragma once
// Speeds of the entries the feed thread and the single moves put on the wire. All speeds here
// are mm/s; the axis limits arrive in mm/min (speeds) and mm/s^2 (accelerations).
//
// Forward entries carry the planner's entry, exit and cruise speeds. A record the planner left
// at speed 0 (an unplanned list) gets a fallback: a feed move its own cruise speed or the
// programmed feed, a rapid the fastest speed its axes allow; never below 1/60 mm/s (1 mm/min),
// so that the board always receives a speed it can run.
//
// Reverse entries are computed here, one record at a time, walking the list backwards: each one
// starts from the remembered exit speed of the previous reverse entry when the path runs on
// nearly straight (cos of the turn >= 0.98, about 11.5 degrees), and stops at sharper corners.
// Its exit speed is the smallest of
//   - its own cap D (the reverse feed for a feed move, unbounded for a rapid, then each axis's
//     maximum speed / |u_axis|),
//   - the cap J of the next record when that one runs on straight (0 at a corner),
//   - sqrt(2 a t + entry^2): what the acceleration allows within this record, and
//   - sqrt(2 a' t'): what the next record can still stop from within its own length, since the
//     board stops there when nothing follows it.

#include <cstdint>

#include "link/WireProtocol.h"
#include "gcode/MotionSegment.h"
#include "gcode/PlannerLimits.h"

inline constexpr double kMinSpeedMmS = 1.0 / 60.0;

// The process-wide feed values the fallback speeds read.
struct FeedInputs {
    bool perRevMode = false;
    double feedMmMin = 10.0;          // mm/min
    double feedPerRevMm = 1.0;        // mm per revolution
    double commandedSpindleRpm = 0;   // rpm
};

// The fastest speed (mm/s) of a straight move with these displacements (mm) that keeps every
// axis within its maximum speed; 0 when the move is empty or no axis speed is known.
double MaxFeedForMove(const PlannerLimits& limits, double dx, double dy, double dz);

// The speed (mm/s) of a record whose planned speeds are all 0: feed moves their cruise speed
// when positive, else max(programmed feed, 1 mm/min); rapids the axis-limited speed. At least
// 1/60 mm/s.
double FallbackSpeed(const MotionSegment& record, const FeedInputs& feed,
                     const PlannerLimits& limits);

// True when the planner gave the record any speed.
inline bool HasPlannedSpeeds(const MotionSegment& record) {
    return record.entrySpeed > 0 || record.exitSpeed > 0 || record.cruiseSpeed > 0;
}

// A forward entry of a straight record: start (or the given start point), end, speeds (the
// planned ones, else `fallback` in all three), rapid flag. Segment number 0.
SegmentEntry ForwardEntry(const MotionSegment& record, double fallback);

// The direction and exit speed of the last entry fed backwards.
struct ReverseMemory {
    bool valid = false;
    double ux = 0, uy = 0, uz = 0;
    double exitSpeed = 0;  // mm/s
};

struct ReverseSpeeds {
    double entry = 0, exit = 0, cruise = 0;  // mm/s
};

// The speeds of the reverse entry running from (sx, sy, sz) to (ex, ey, ez) for `record`;
// `next` is the next record to be fed backwards (null when none). Updates `memory`.
ReverseSpeeds ComputeReverseSpeeds(const MotionSegment& record, double sx, double sy, double sz,
                                   double ex, double ey, double ez, const MotionSegment* next,
                                   double reverseFeedMmS, const PlannerLimits& limits,
                                   ReverseMemory& memory);
