#include "preview/ToolpathGeometry.h"

#include "gcode/Planner.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    Add(other.minX, other.minY);
    Add(other.maxX, other.maxY);
}

double ToolpathBounds::Distance2(double x, double y) const {
    if (empty)
        return std::numeric_limits<double>::infinity();
    const double dx = x < minX ? minX - x : (x > maxX ? x - maxX : 0);
    const double dy = y < minY ? minY - y : (y > maxY ? y - maxY : 0);
    return dx * dx + dy * dy;
}

double PointSegmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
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
}

void ToolpathGeometry::Build(const std::vector<ProgramLine>& lines) {
    Clear();
    elements_.reserve(lines.size());
    points_.reserve(lines.size() * 2);
    double penX = 0, penY = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (lines[index].hasCode)
            BuildPreviewElement(lines[index], static_cast<int>(index), penX, penY);
    }
    Finish();
}

bool ToolpathGeometry::BuildPreviewElement(const ProgramLine& line, int index, double& penX,
                                           double& penY) {
    const double endX = line.hasX ? double(line.x) : penX;
    const double endY = line.hasY ? double(line.y) : penY;
    ToolpathElement element;
    element.firstPoint = static_cast<uint32_t>(points_.size());
    element.line = index;

    if (line.code == 0 || line.code == 1) {
        points_.push_back({penX, penY});
        points_.push_back({endX, endY});
        element.pointCount = 2;
        element.rapid = line.code == 0;
    } else if (line.code == 2 || line.code == 3) {
        if (!line.hasI && !line.hasJ)
            return false;
        const double i = line.hasI ? double(line.i) : 0;
        const double j = line.hasJ ? double(line.j) : 0;
        const double centreX = penX + i, centreY = penY + j;
        const double r = std::sqrt(i * i + j * j);
        const double a0 = std::atan2(penY - centreY, penX - centreX);
        const double sweep = ArcSweepAngle(penX, penY, endX, endY, line.code == 2, i, j);
        // |sweep| is at most 2 pi, so n is at most 126.
        const double chords = std::ceil(std::fabs(sweep) / kChordAngleRad);
        const int n = chords >= 2 && chords <= 126 ? static_cast<int>(chords) : 2;
        points_.push_back({penX, penY});
        for (int k = 1; k < n; ++k) {
            const double a = a0 + k * sweep / n;
            points_.push_back({centreX + r * std::cos(a), centreY + r * std::sin(a)});
        }
        points_.push_back({endX, endY});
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
}

int ToolpathGeometry::HitTest(double x, double y, double maxDistance2) const {
    double best = maxDistance2;
    int found = -1;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        // A block no nearer than the best so far cannot hold a strictly nearer element.
        if (!(blocks_[b].Distance2(x, y) < best))
            continue;
        const size_t end = std::min(elements_.size(), (b + 1) * kBlockElements);
        for (size_t e = b * kBlockElements; e < end; ++e) {
            const ToolpathElement& element = elements_[e];
            const ToolpathPoint* p = &points_[element.firstPoint];
            for (uint16_t k = 1; k < element.pointCount; ++k) {
                const double d2 =
                    PointSegmentDistance2(x, y, p[k - 1].x, p[k - 1].y, p[k].x, p[k].y);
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
    const auto it = std::lower_bound(
        elements_.begin(), elements_.end(), line,
        [](const ToolpathElement& e, int wanted) { return e.line < wanted; });
    if (it == elements_.end() || it->line != line)
        return -1;
    return static_cast<int>(it - elements_.begin());
}
