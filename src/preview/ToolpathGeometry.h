#pragma once
// The toolpath of the loaded program in the XY plane, as the preview draws it and picks from it.
//
// World coordinates are millimetres of the machine's X and Y. Walking the program lines with a pen
// that starts at (0, 0), every line whose code is set moves the pen to its end (X and Y when set,
// else where the pen is). Lines of code 0 (rapid) and 1 (feed) become a straight element from the
// pen to that end, lines of code 2 and 3 (arcs) with I or J set a chain of chords about
// pen + (I, J), made by the cut's own chord routine (gcode/ArcChords.h) with kChords: at most
// 0.05 rad a chord like the cut, but no cap on a chord's length, at least 2 and at most 126
// chords; the last chord ends exactly at the line's end, which need not lie on the circle. An arc with neither I nor J leaves the pen where it was; any other
// code draws nothing but moves the pen. A line has at most one element, so elements are in
// strictly increasing line order, and an element holds at most 127 points (a full circle).
//
// The geometry is built once per program and kept until the program changes; the preview's
// picture at a given zoom (ToolpathLod.h) and the hit test of a click are both made from it.
// Picking tests the chords exactly as they are drawn, so what the operator sees is what a click
// can select.
//
// Memory: one point (two floats) per chord end plus each element's start, one element record
// per drawn line, one bounding box per block of kBlockElements elements, and a spatial index.
//
// The spatial index is a uniform grid over the toolpath's bounds (about one cell per four
// segments, at most kMaxGridSide cells a side). The segments of each element are grouped into
// pieces of consecutive segments that fit within one cell; a piece is listed in every cell its
// box touches, and a segment longer than a cell is listed, part by part, in the cells along it.
// A click's hit test and the picture of a zoomed-in view then look only at the cells near the
// click or inside the view, whatever the size of the program; a query that covers most of the
// grid walks the blocks instead.
//
// Threads: built by one thread (the program load's worker, or the UI thread), then handed to
// the UI thread and never changed again; the UI thread (picking, the selected line) and the
// preview's render worker (its pictures) read it at the same time.

#include "gcode/ArcChords.h"
#include "gcode/ProgramLine.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// A point of the toolpath in floats: a program line's own coordinates are floats, so a line's
// end is exact; an arc's inner chord ends are rounded to within a float's step at the sheet's
// size (about 0.06 um at 1 m), far below what the preview can show or a click can aim at.
struct ToolpathPoint {
    float x = 0, y = 0;  // mm
};

struct ToolpathElement {
    uint32_t firstPoint = 0;  // index of the element's start point in ToolpathGeometry::Points
    int32_t line = 0;         // index of its ProgramLine in the loaded program, from 0
    uint16_t pointCount = 0;  // 2 for a straight move, chords + 1 for an arc
    bool rapid = false;       // code 0; feed moves and arcs are false
};

// Segments [first, first + count) of an element; segment k runs from its point k to k + 1.
struct ToolpathPiece {
    uint32_t element = 0;
    uint16_t first = 0;
    uint16_t count = 0;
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
    // The chords of a drawn arc (ForEachChordEnd): the cut's angle, no length cap (a big arc is
    // drawn with fewer chords than it is cut with, gcode/ArcChords.h), at most a full circle's.
    static constexpr ChordLimits kChords{kCutChords.maxAngleRad,
                                         std::numeric_limits<double>::infinity(), 126};
    // Elements per bounding-box block.
    static constexpr size_t kBlockElements = 64;
    // The spatial index: at most this many cells along a side, about this many segments a cell.
    static constexpr size_t kMaxGridSide = 2048;
    static constexpr size_t kSegmentsPerCell = 4;

    // Replaces the geometry by that of the program.
    void Build(const std::vector<ProgramLine>& lines);
    // The same, telling `progress` the lines done so far every kProgressLines lines; when it
    // answers false the build stops and the geometry is left empty (false returned).
    static constexpr size_t kProgressLines = 1 << 16;
    bool Build(const std::vector<ProgramLine>& lines,
               const std::function<bool(size_t linesDone)>& progress);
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
    // The elements with a segment that may touch the box (mm), in increasing order, into `out`.
    // False (and `out` untouched) when the box covers so much of the grid that walking the
    // blocks costs less; the caller does that then.
    bool ElementsNear(const ToolpathBounds& box, std::vector<uint32_t>& out) const;

    const std::vector<ToolpathElement>& Elements() const { return elements_; }
    const std::vector<ToolpathPoint>& Points() const { return points_; }
    // Boxes of elements [b * kBlockElements, (b + 1) * kBlockElements).
    const std::vector<ToolpathBounds>& Blocks() const { return blocks_; }
    const ToolpathBounds& Bounds() const { return bounds_; }
    ToolpathBounds ElementBounds(size_t element) const;

  private:
    struct CellRange {
        size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
        size_t Count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    void BuildIndex();
    // The cells a box touches, clamped to the grid; false when it misses the grid.
    bool CellsOf(const ToolpathBounds& box, CellRange& range) const;
    // Calls visit(cell) for every cell a piece is listed in (the same cells on every call).
    template <class Visit>
    void ForEachCellOfPiece(const ToolpathPiece& piece, Visit&& visit) const;
    int HitTestBlocks(double x, double y, double maxDistance2) const;

    std::vector<ToolpathPoint> points_;
    std::vector<ToolpathElement> elements_;
    std::vector<ToolpathBounds> blocks_;
    ToolpathBounds bounds_;
    // The grid: cell (cx, cy) is cy * gridX_ + cx; its pieces are
    // cellPieces_[cellStart_[cell] .. cellStart_[cell + 1]).
    double gridX0_ = 0, gridY0_ = 0, cellMm_ = 1;
    size_t gridX_ = 0, gridY_ = 0;
    std::vector<ToolpathPiece> pieces_;
    std::vector<uint32_t> cellStart_;
    std::vector<uint32_t> cellPieces_;
};
