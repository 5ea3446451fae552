#pragma once
// One motion record: a straight line, an arc (before chord splitting), a dwell or an M-code item.
//
// Lengths are mm, speeds mm/s, angles radians. The planner, the feed thread and the window share
// these records, and a program of a million lines becomes several million of them, so the record
// is kept small: coordinates, lengths and speeds are single precision, which is what the board's
// segment entries carry anyway (the planner computes in double and stores the result). A chord
// starts exactly where the previous one ends, so single precision leaves no gaps in a path.
//
// Invariants: straight and arc records built from a program have a positive length; items
// (kind 0) have start equal to end and zero speeds. After Planner::BuildSegments no record of
// kind 2 remains.

#include <cmath>
#include <cstdint>
#include <type_traits>

struct MotionSegment {
    enum Kind : int8_t { kItem = 0, kStraight = 1, kArc = 2 };
    static constexpr uint8_t kMCode = 1, kSpindleSpeed = 2;

    float startX = 0, endX = 0, startY = 0, endY = 0, startZ = 0, endZ = 0;  // mm
    float i = 0, j = 0;  // arc centre offset from the start point, mm (arcs only)
    // Arc radius, mm: sqrt(i^2 + j^2) on an arc; the chords of an arc keep their arc's radius so
    // that the planner can limit the centripetal acceleration along them. 0 on other records.
    float r = 0;
    float sweep = 0;         // absolute sweep angle of an arc, rad
    float length = 0;        // path length, mm
    float entrySpeed = 0;    // mm/s, filled by planning
    float exitSpeed = 0;     // mm/s, filled by planning
    float cruiseSpeed = 0;   // mm/s, set on creation and capped by planning
    float dwellSeconds = 0;  // dwell time, s (dwell items)
    float s = 0;             // spindle speed word in force (M-code items)
    int32_t code = -1;  // 0 rapid, 1 feed, 2 CW arc, 3 CCW arc, 4 dwell, the M number on an M item
    int32_t line = -1;  // 0-based index of the source ProgramLine, -1 for none
    uint32_t segmentNumber = 0;  // number given when the record is sent (0: not sent)
    uint8_t stopBefore = 0;      // the planner arrives at this record's start at speed 0
    uint8_t dwell = 0;           // this item is a dwell
    // kMCode: this item is an M code; kSpindleSpeed: an S word of the program while its spindle
    // runs (code -1, the speed in `s`); 0: no M item.
    uint8_t mItem = 0;
    int8_t kind = kItem;

    // The straight distance from start to end (mm), computed in double from the stored points:
    // the `length` building and planning give a straight record or a chord (stored in single
    // precision); an arc's `length` is its path along the circle instead.
    double Length() const {
        const double dx = double(endX) - startX, dy = double(endY) - startY,
                     dz = double(endZ) - startZ;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

static_assert(std::is_trivially_copyable_v<MotionSegment>);
static_assert(sizeof(MotionSegment) == 80, "keep the record compact: it exists millions of times");
