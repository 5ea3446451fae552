/*
 * Turns program lines into XY polylines and indexes them for picking and view culling. Build walks
 * the lines with a pen, and BuildPreviewElement appends points and one element per drawn line.
 * Finish then computes block boxes and total bounds and calls BuildIndex, which sizes a uniform
 * grid, cuts each element into cell-sized pieces and fills one compact cell-to-pieces array.
 * HitTest and ElementsNear read that grid and fall back to a block walk when a query covers too
 * many cells. FindElementOfLine relies on elements being sorted by line, and all queries only
 * read.
 */
#include "preview/ToolpathGeometry.h"

#include "gcode/ArcChords.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The first point sets all four limits, so an empty box never widens toward its default zeros.
void ToolpathBounds::Add(double x, double y) {
    if (empty) {
        minX = maxX = x;
        minY = maxY = y;
        empty = false;
        return;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
}

void ToolpathBounds::Add(const ToolpathBounds& other) {
    if (other.empty)
        return;
    // The two corners of a non-empty box are enough to take in all of it.
    Add(other.minX, other.minY);
    Add(other.maxX, other.maxY);
}

double ToolpathBounds::Distance2(double x, double y) const {
    if (empty)
        return std::numeric_limits<double>::infinity();
    // On each axis the gap is the distance to the nearer side when outside and 0 within; e.g. box
    // 0..10 by 0..10 and point (13, 14) give 3^2 + 4^2 = 25.
    const double dx = x < minX ? minX - x : (x > maxX ? x - maxX : 0);
    const double dy = y < minY ? minY - y : (y > maxY ? y - maxY : 0);
    return dx * dx + dy * dy;
}

namespace {

ToolpathPoint Point(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

double PointSegmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // t is p's projection onto the line a-b in segment lengths, clamped so the nearest point stays
    // on the segment; e.g. a (0,0), b (10,0), p (15,3): t = 1.5 becomes 1, giving 25 + 9 = 34.
    double t = length2 > 1e-12 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return ex * ex + ey * ey;
}

void ToolpathGeometry::Clear() {
    points_.clear();
    elements_.clear();
    blocks_.clear();
    bounds_ = ToolpathBounds();
    pieces_.clear();
    cellStart_.clear();
    cellPieces_.clear();
    // gridX_ == 0 marks the index as absent; CellsOf and HitTest test it.
    gridX_ = gridY_ = 0;
}

void ToolpathGeometry::Build(const std::vector<ProgramLine>& lines) { Build(lines, nullptr); }

bool ToolpathGeometry::Build(const std::vector<ProgramLine>& lines,
                             const std::function<bool(size_t linesDone)>& progress) {
    Clear();
    elements_.reserve(lines.size());
    points_.reserve(lines.size() * 2);
    double penX = 0, penY = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (progress && index % kProgressLines == 0 && index > 0 && !progress(index)) {
            Clear();
            return false;
        }
        // The line's position becomes the element's line, which keeps elements in increasing line
        // order.
        if (lines[index].hasCode)
            BuildPreviewElement(lines[index], static_cast<int>(index), penX, penY);
    }
    Finish();
    return true;
}

bool ToolpathGeometry::BuildPreviewElement(const ProgramLine& line, int index, double& penX,
                                           double& penY) {
    // An axis that is not given keeps the pen's coordinate.
    const double endX = line.hasX ? double(line.x) : penX;
    const double endY = line.hasY ? double(line.y) : penY;
    ToolpathElement element;
    // Points are appended after all earlier ones, so each element's points are contiguous and the
    // elements' ranges follow each other without gaps; Finish relies on this.
    element.firstPoint = static_cast<uint32_t>(points_.size());
    element.line = index;

    // An arc a hair long (ProgramLine::shortArc) is drawn as the line it is, not as a circle.
    if (line.code == 0 || line.code == 1 || ((line.code == 2 || line.code == 3) && line.shortArc)) {
        points_.push_back(Point(penX, penY));
        points_.push_back(Point(endX, endY));
        element.pointCount = 2;
        element.rapid = line.code == 0;
    } else if (line.code == 2 || line.code == 3) {
        // Returns before the pen update at the end, which is how the pen stays put.
        if (!line.hasI && !line.hasJ)
            return false;
        const double i = line.hasI ? double(line.i) : 0;
        const double j = line.hasJ ? double(line.j) : 0;
        // Code 2 is passed as true for the direction; the radius given to ForEachChordEnd is the
        // length of (I, J).
        const double sweep = ArcSweepAngle(penX, penY, endX, endY, line.code == 2, i, j);
        points_.push_back(Point(penX, penY));
        const int n = ForEachChordEnd(penX, penY, endX, endY, i, j, std::sqrt(i * i + j * j),
                                      sweep, kChords, [&](int, int, double x, double y) {
                                          points_.push_back(Point(x, y));
                                      });
        // The start point pushed above plus one point per chord end reported.
        element.pointCount = static_cast<uint16_t>(n + 1);
    } else {
        penX = endX;
        penY = endY;
        return false;
    }
    elements_.push_back(element);
    penX = endX;
    penY = endY;
    return true;
}

ToolpathBounds ToolpathGeometry::ElementBounds(size_t element) const {
    ToolpathBounds box;
    const ToolpathElement& e = elements_[element];
    for (uint32_t p = e.firstPoint; p < e.firstPoint + e.pointCount; ++p)
        box.Add(points_[p].x, points_[p].y);
    return box;
}

void ToolpathGeometry::Finish() {
    blocks_.clear();
    bounds_ = ToolpathBounds();
    // Each block covers kBlockElements consecutive elements, and the last block may hold fewer;
    // e.g. 130 elements give blocks of 64, 64 and 2. Because point ranges are contiguous, a
    // block's points run from its first element's start to the end of its last element.
    for (size_t first = 0; first < elements_.size(); first += kBlockElements) {
        ToolpathBounds block;
        const size_t end = std::min(elements_.size(), first + kBlockElements);
        const uint32_t p0 = elements_[first].firstPoint;
        const uint32_t p1 = elements_[end - 1].firstPoint + elements_[end - 1].pointCount;
        for (uint32_t p = p0; p < p1; ++p)
            block.Add(points_[p].x, points_[p].y);
        blocks_.push_back(block);
        bounds_.Add(block);
    }
    // BuildIndex reads bounds_, so it must come after the block loop.
    BuildIndex();
}

bool ToolpathGeometry::CellsOf(const ToolpathBounds& box, CellRange& range) const {
    if (box.empty || gridX_ == 0)
        return false;
    // These are the box's fractional cell coordinates from the grid origin; e.g. with origin 0 and
    // 5 mm cells, x 12..27 gives 2.4..5.4, that is cells 2 to 5.
    const double fx0 = (box.minX - gridX0_) / cellMm_, fx1 = (box.maxX - gridX0_) / cellMm_;
    const double fy0 = (box.minY - gridY0_) / cellMm_, fy1 = (box.maxY - gridY0_) / cellMm_;
    // Written so that NaN misses too.
    if (!(fx1 >= 0 && fy1 >= 0 && fx0 < double(gridX_) && fy0 < double(gridY_)))
        return false;
    // Negative values clamp to cell 0 and values past the end to n - 1, so a box partly outside
    // the grid still gets a valid range.
    auto clampCell = [](double f, size_t n) {
        if (f <= 0)
            return size_t(0);
        return f >= double(n - 1) ? n - 1 : static_cast<size_t>(f);
    };
    range.x0 = clampCell(fx0, gridX_);
    range.x1 = clampCell(fx1, gridX_);
    range.y0 = clampCell(fy0, gridY_);
    range.y1 = clampCell(fy1, gridY_);
    return true;
}

template <class Visit>
void ToolpathGeometry::ForEachCellOfPiece(const ToolpathPiece& piece, Visit&& visit) const {
    const ToolpathPoint* p = &points_[elements_[piece.element].firstPoint + piece.first];
    auto visitBox = [&](const ToolpathBounds& box) {
        CellRange r;
        if (!CellsOf(box, r))
            return;
        for (size_t cy = r.y0; cy <= r.y1; ++cy)
            for (size_t cx = r.x0; cx <= r.x1; ++cx)
                visit(cy * gridX_ + cx);
    };
    if (piece.count == 1) {
        // One segment, maybe long: listed part by part, each part no longer than a cell, so
        // that it lands only in the cells along it.
        const double dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
        // The part count is the length divided by the cell size, rounded up; e.g. 23 mm with 5 mm
        // cells gives 5 parts of 4.6 mm. A zero-length segment still gets one part, and the count
        // is capped at 10 million.
        const double parts = std::ceil(std::sqrt(dx * dx + dy * dy) / cellMm_);
        const size_t n = parts >= 1 ? static_cast<size_t>(std::min(parts, 1e7)) : 1;
        for (size_t k = 0; k < n; ++k) {
            ToolpathBounds part;
            part.Add(p[0].x + dx * double(k) / double(n), p[0].y + dy * double(k) / double(n));
            part.Add(p[0].x + dx * double(k + 1) / double(n),
                     p[0].y + dy * double(k + 1) / double(n));
            visitBox(part);
        }
        return;
    }
    ToolpathBounds box;
    // A piece of count segments has count + 1 points.
    for (uint32_t k = 0; k <= piece.count; ++k)
        box.Add(p[k].x, p[k].y);
    visitBox(box);
}

void ToolpathGeometry::BuildIndex() {
    pieces_.clear();
    cellStart_.clear();
    cellPieces_.clear();
    gridX_ = gridY_ = 0;
    if (bounds_.empty)
        return;

    // An element of n points has n - 1 segments, so this is the total segment count.
    const size_t segments = points_.size() - elements_.size();
    const double width = bounds_.maxX - bounds_.minX, height = bounds_.maxY - bounds_.minY;
    const double target = std::max<double>(1, double(segments) / double(kSegmentsPerCell));
    // The cell side gives about target cells over the bounds' area; the 1e-9 floor keeps a purely
    // horizontal or vertical path positive. E.g. 100 x 50 mm with 20000 segments gives target 5000
    // and cell = sqrt(5000 / 5000) = 1 mm.
    double cell = std::sqrt(std::max(width, 1e-9) * std::max(height, 1e-9) / target);
    // Widened so that neither side exceeds kMaxGridSide cells.
    cell = std::max(cell, std::max(width, height) / double(kMaxGridSide));
    // Catches NaN or infinite bounds.
    if (!(cell > 0) || !std::isfinite(cell))
        cell = 1;
    cellMm_ = cell;
    gridX0_ = bounds_.minX;
    gridY0_ = bounds_.minY;
    // The + 1 puts the maximum edge inside the last cell.
    gridX_ = std::min(kMaxGridSide, static_cast<size_t>(width / cell) + 1);
    gridY_ = std::min(kMaxGridSide, static_cast<size_t>(height / cell) + 1);

    // Pieces: consecutive segments of an element while their box fits within one cell.
    for (size_t e = 0; e < elements_.size(); ++e) {
        const ToolpathElement& element = elements_[e];
        const ToolpathPoint* p = &points_[element.firstPoint];
        uint16_t k = 0;
        const uint16_t segs = element.pointCount > 0 ? element.pointCount - 1 : 0;
        while (k < segs) {
            ToolpathPiece piece;
            piece.element = static_cast<uint32_t>(e);
            piece.first = k;
            ToolpathBounds box;
            box.Add(p[k].x, p[k].y);
            box.Add(p[k + 1].x, p[k + 1].y);
            uint16_t count = 1;
            // The first segment is always taken, whatever its length, and each later one is added
            // while the points' box stays within one cell side on both axes. A long single segment
            // therefore forms a piece of its own, which ForEachCellOfPiece splits.
            while (k + count < segs) {
                ToolpathBounds grown = box;
                grown.Add(p[k + count + 1].x, p[k + count + 1].y);
                if (grown.maxX - grown.minX > cell || grown.maxY - grown.minY > cell)
                    break;
                box = grown;
                ++count;
            }
            piece.count = count;
            pieces_.push_back(piece);
            // The next piece starts where this one ended, so every segment is in exactly one
            // piece.
            k = static_cast<uint16_t>(k + count);
        }
    }

    // Cell lists in one array: count, prefix sums, fill.
    cellStart_.assign(gridX_ * gridY_ + 1, 0);
    for (const ToolpathPiece& piece : pieces_)
        ForEachCellOfPiece(piece, [&](size_t c) { ++cellStart_[c + 1]; });
    for (size_t c = 1; c < cellStart_.size(); ++c)
        cellStart_[c] += cellStart_[c - 1];
    cellPieces_.resize(cellStart_.back());
    // Each cell's next free slot, starting at its start offset.
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < pieces_.size(); ++i)
        ForEachCellOfPiece(pieces_[i], [&](size_t c) { cellPieces_[fill[c]++] = uint32_t(i); });
}

bool ToolpathGeometry::ElementsNear(const ToolpathBounds& box, std::vector<uint32_t>& out) const {
    CellRange r;
    // A box that misses the grid touches no element, so this is an empty but successful result.
    if (!CellsOf(box, r)) {
        out.clear();
        return true;
    }
    // A box touching more than a quarter of all cells is left to the block walk, and out is not
    // touched.
    if (r.Count() * 4 > gridX_ * gridY_)
        return false;
    out.clear();
    for (size_t cy = r.y0; cy <= r.y1; ++cy)
        for (size_t cx = r.x0; cx <= r.x1; ++cx) {
            const size_t c = cy * gridX_ + cx;
            for (uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k)
                out.push_back(pieces_[cellPieces_[k]].element);
        }
    // An element spans several pieces and a piece can sit in several cells, so sorting and
    // removing duplicates leaves each element once, in increasing order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

int ToolpathGeometry::HitTest(double x, double y, double maxDistance2) const {
    // Non-positive or NaN limits match nothing.
    if (!(maxDistance2 > 0))
        return -1;
    // Any segment closer than reach touches the square of side 2 * reach around the point.
    const double reach = std::sqrt(maxDistance2);
    ToolpathBounds around;
    around.Add(x - reach, y - reach);
    around.Add(x + reach, y + reach);
    CellRange r;
    if (!CellsOf(around, r))
        return gridX_ == 0 ? HitTestBlocks(x, y, maxDistance2) : -1;
    // When the cells outnumber the blocks, walking the blocks is cheaper.
    if (r.Count() > blocks_.size())
        return HitTestBlocks(x, y, maxDistance2);

    // The cells are not visited in line order, so a tie goes to the earlier line explicitly:
    // the result is the element with the smallest (distance, line).
    double best = maxDistance2;
    int found = -1;
    for (size_t cy = r.y0; cy <= r.y1; ++cy)
        for (size_t cx = r.x0; cx <= r.x1; ++cx) {
            const size_t c = cy * gridX_ + cx;
            for (uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
                const ToolpathPiece& piece = pieces_[cellPieces_[k]];
                const ToolpathElement& element = elements_[piece.element];
                const ToolpathPoint* p = &points_[element.firstPoint + piece.first];
                for (uint16_t s = 0; s < piece.count; ++s) {
                    const double d2 =
                        PointSegmentDistance2(x, y, p[s].x, p[s].y, p[s + 1].x, p[s + 1].y);
                    // best starts at the limit, so only distances below it count; an exact tie
                    // with a found element goes to the smaller line.
                    if (d2 < best || (found >= 0 && d2 == best && element.line < found)) {
                        best = d2;
                        found = element.line;
                    }
                }
            }
        }
    return found;
}

int ToolpathGeometry::HitTestBlocks(double x, double y, double maxDistance2) const {
    double best = maxDistance2;
    int found = -1;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        // A block no nearer than the best so far cannot hold a strictly nearer element.
        if (!(blocks_[b].Distance2(x, y) < best))
            continue;
        const size_t end = std::min(elements_.size(), (b + 1) * kBlockElements);
        // Block b holds elements from b * kBlockElements up to the next block's first, capped at
        // the element count.
        for (size_t e = b * kBlockElements; e < end; ++e) {
            const ToolpathElement& element = elements_[e];
            const ToolpathPoint* p = &points_[element.firstPoint];
            for (uint16_t k = 1; k < element.pointCount; ++k) {
                const double d2 =
                    PointSegmentDistance2(x, y, p[k - 1].x, p[k - 1].y, p[k].x, p[k].y);
                // Strictly less, so of equal distances the first met keeps the result; elements
                // are met in line order, so that is the earlier line.
                if (d2 < best) {
                    best = d2;
                    found = element.line;
                }
            }
        }
    }
    return found;
}

int ToolpathGeometry::FindElementOfLine(int line) const {
    // Binary search works because elements are in strictly increasing line order; lower_bound
    // finds the first element whose line is not below the wanted one.
    const auto it = std::lower_bound(
        elements_.begin(), elements_.end(), line,
        [](const ToolpathElement& e, int wanted) { return e.line < wanted; });
    if (it == elements_.end() || it->line != line)
        return -1;
    return static_cast<int>(it - elements_.begin());
}
