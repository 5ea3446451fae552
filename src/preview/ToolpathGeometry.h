#pragma once
// The toolpath of the loaded program in the XY plane, as the preview draws it and picks from it.
//
// World coordinates are millimetres of the machine's X and Y. Walking the program lines with a pen
// that starts at (0, 0), every line whose code is set moves the pen to its end (X and Y when set,
// else where the pen is). Lines of code 0 (rapid) and 1 (feed) become a straight element from the
// pen to that end, lines of code 2 and 3 (arcs) with I or J set a chain of chords of at most
// 0.05 rad (at least 2) about pen + (I, J); the last chord ends exactly at the line's end, which
// need not lie on the circle. An arc with neither I nor J leaves the pen where it was; any other
// code draws nothing but moves the pen. A line has at most one element, so elements are in
// strictly increasing line order, and an element holds at most 127 points (a full circle).
//
// The geometry is built once per program and kept until the program changes; the preview's
// picture at a given zoom (ToolpathLod.h) and the hit test of a click are both made from it.
// Picking tests the chords exactly as they are drawn, so what the operator sees is what a click
// can select.
//
// Memory: one point (two doubles) per chord end plus each element's start, one element record
// per drawn line, one bounding box per block of kBlockElements elements (used to skip far-away
// parts of the program when picking and when drawing a zoomed-in view).
//
// Threads: built and read on the UI thread only.

#include "gcode/ProgramLine.h"

#include <cstdint>
#include <vector>

struct ToolpathPoint {
    double x = 0, y = 0;  // mm
};

struct ToolpathElement {
    uint32_t firstPoint = 0;  // index of the element's start point in ToolpathGeometry::Points
    int32_t line = 0;         // index of its ProgramLine in the loaded program, from 0
    uint16_t pointCount = 0;  // 2 for a straight move, chords + 1 for an arc
    bool rapid = false;       // code 0; feed moves and arcs are false
};

struct ToolpathBounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // mm
    bool empty = true;

    void Add(double x, double y);
    void Add(const ToolpathBounds& other);
    // Squared distance (mm^2) from a point to the box; 0 inside. Infinite for an empty box.
    double Distance2(double x, double y) const;
};

// Squared distance from the point p to the segment a-b (mm^2). A segment shorter than 1e-6 mm
// counts as its start point.
double PointSegmentDistance2(double px, double py, double ax, double ay, double bx, double by);

class ToolpathGeometry {
  public:
    // Chords of an arc span at most this angle (rad).
    static constexpr double kChordAngleRad = 0.05;
    // Elements per bounding-box block.
    static constexpr size_t kBlockElements = 64;

    // Replaces the geometry by that of the program.
    void Build(const std::vector<ProgramLine>& lines);
    void Clear();
    bool Empty() const { return elements_.empty(); }

    // Appends the element of one program line (nothing for an arc without I and J or for a code
    // other than 0-3) and moves the pen (mm) to the line's end; an arc without I and J leaves
    // it. True when an element was appended. Build calls it for every line whose code is set and
    // then Finish.
    bool BuildPreviewElement(const ProgramLine& line, int index, double& penX, double& penY);
    // Computes the block boxes and the total bounds after elements were appended.
    void Finish();

    // The line of the element nearest to (x, y) (mm) whose squared distance is below
    // `maxDistance2` (mm^2), -1 when none. Of two elements at the same distance the earlier line
    // wins.
    int HitTest(double x, double y, double maxDistance2) const;
    // Index of the element of a program line, -1 when the line has none.
    int FindElementOfLine(int line) const;

    const std::vector<ToolpathElement>& Elements() const { return elements_; }
    const std::vector<ToolpathPoint>& Points() const { return points_; }
    // Boxes of elements [b * kBlockElements, (b + 1) * kBlockElements).
    const std::vector<ToolpathBounds>& Blocks() const { return blocks_; }
    const ToolpathBounds& Bounds() const { return bounds_; }
    ToolpathBounds ElementBounds(size_t element) const;

  private:
    std::vector<ToolpathPoint> points_;
    std::vector<ToolpathElement> elements_;
    std::vector<ToolpathBounds> blocks_;
    ToolpathBounds bounds_;
};
