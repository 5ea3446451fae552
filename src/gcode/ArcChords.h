#pragma once
// How an arc becomes chords: its sweep, how many chords it gets, and where they end. The one
// routine for the cut and for the picture; each asks for its own limits.
//
// Who uses it and how:
//   - the cut: Planner::SplitArc (gcode/SegmentBuilder.cpp) turns every arc record into the
//     chords the board runs, with kCutChords (at most 0.05 rad and 5 mm of arc a chord), for
//     the program load (Planner::BuildPlan, on run control's planning thread) and for
//     Planner::BuildSegments, which counts an arc's chords ahead with ArcChordCount to size its
//     list. MDI takes only G0 and G1, so no arc of its own reaches here.
//   - the picture: ToolpathGeometry::BuildPreviewElement (preview/ToolpathGeometry.cpp) draws
//     each arc line of the program with ToolpathGeometry::kChords: the cut's angle without the
//     length cap and at most 126 chords (a full circle), so an element keeps at most 127
//     points. An arc of radius above 100 mm is drawn with fewer chords than it is cut with:
//     at 1 m radius a drawn chord is 50 mm long and its middle 0.3 mm inside the circle,
//     under a pixel until the view is zoomed in past 3 px/mm.
//
// The chord ends lie on the circle at a0 + k * sweep / n (k = 1 .. n - 1, a0 the start's angle
// about the centre); the last chord ends exactly at the arc's end point, which need not lie on
// the circle (the parser refuses an arc whose end is off it by more than its tolerance).

#include <cmath>
#include <limits>

// Signed sweep of an arc from start to end about (startX + i, startY + j): negative clockwise,
// positive counter-clockwise; +-2 pi for a full circle (end within 1e-6 of the start); 0 when the
// radius is 0.
double ArcSweepAngle(double startX, double startY, double endX, double endY, bool clockwise,
                     double i, double j);

// The most a chord may span, and the most chords an arc gets.
struct ChordLimits {
    double maxAngleRad = 0;  // angle about the centre
    double maxArcMm = 0;     // length of arc; infinity for no cap
    int maxChords = 0;
};

// The cut's chords. A real arc needs a few thousand at most (a full circle of 5 m radius needs
// 6,300); beyond 100,000 the count would only exhaust memory.
inline constexpr ChordLimits kCutChords{0.05, 5.0, 100000};

// The chords an arc of this sweep (rad, either sign) and radius (mm) is divided into: the
// fewest that keep within the limits, at least 2, at most limits.maxChords (also for a sweep
// or radius that is not a number or infinite).
int ArcChordCount(double sweep, double radius, const ChordLimits& limits);

// Walks the chords of the arc from (startX, startY) to (endX, endY) about
// (startX + i, startY + j) of radius `radius` (the caller's sqrt(i^2 + j^2), as it stores it)
// and sweep `sweep` (ArcSweepAngle), divided as ArcChordCount says: chordEnd(k, n, x, y) is
// called for k = 1 .. n in order, the k-th chord's end, the last one (endX, endY) itself.
// Returns n.
//
// The ends are reached by turning the radius vector by a fixed step (a complex
// multiplication) rather than by a sine and cosine per point; over at most 100,000 steps the
// rounding stays below 1e-10 of the radius, far below the single precision the points are
// stored in.
template <class ChordEnd>
int ForEachChordEnd(double startX, double startY, double endX, double endY, double i, double j,
                    double radius, double sweep, const ChordLimits& limits, ChordEnd&& chordEnd) {
    const int n = ArcChordCount(sweep, radius, limits);
    const double cx = startX + i, cy = startY + j;
    const double a0 = std::atan2(startY - cy, startX - cx);
    const double step = sweep / n;
    const double cosStep = std::cos(step), sinStep = std::sin(step);
    double vx = radius * std::cos(a0), vy = radius * std::sin(a0);
    for (int k = 1; k < n; ++k) {
        const double nx = vx * cosStep - vy * sinStep;
        vy = vx * sinStep + vy * cosStep;
        vx = nx;
        chordEnd(k, n, cx + vx, cy + vy);
    }
    chordEnd(n, n, endX, endY);
    return n;
}
