/*
 * Applies the preview's scale and pan changes and derives the adaptive grid from them. Every scale
 * change goes through SetScale, which ignores non-finite requests and clamps the rest, so each
 * zoom, reset and fit computes its pan from the scale actually set. WheelNotches keeps its own
 * leftover rotation between wheel events.
 */
#include "preview/ToolpathView.h"

#include <algorithm>
#include <cmath>

void PreviewTransform::SetScale(double wanted) {
    scale = std::isfinite(wanted) ? std::clamp(wanted, kMinScale, kMaxScale) : scale;
}

void PreviewTransform::ZoomAtMouse(bool positiveRotation, double mx, double my, int height) {
    const double old = scale;
    SetScale(scale * (positiveRotation ? 1.25 : 0.8));
    // The factor actually applied: at a limit of the scale the pan must not move alone.
    const double f = scale / old;
    // cy measures the mouse from the vertical middle, where the y origin sits. Each pan keeps the
    // world point under the mouse fixed: panX 100, mx 300 and f 1.25 give 300 - 200 * 1.25 = 50.
    const double cy = my - height / 2.0;
    panX = mx - (mx - panX) * f;
    panY = cy - (cy - panY) * f;
}

void PreviewTransform::ZoomFromWindow(bool positiveRotation) {
    SetScale(scale * (positiveRotation ? 1.1 : 0.9));
}

void PreviewTransform::Reset(double newScale, int width) {
    SetScale(newScale);
    panX = width / 2.0;
    panY = 0;
}

void PreviewTransform::FitBox(double minX, double minY, double maxX, double maxY, int width,
                              int height, double marginPx, double pointScale) {
    const double roomX = width - 2 * marginPx, roomY = height - 2 * marginPx;
    const double boxX = maxX - minX, boxY = maxY - minY;
    // A side shorter than a micrometre counts as none: its scale would be absurd.
    constexpr double kTiny = 1e-3;
    double wanted = 0;
    if (roomX > 0 && roomY > 0) {
        // With both sides present the tighter ratio wins: 800 x 600 px of room for a 100 x 50 mm
        // box gives min(8, 12) = 8 px/mm.
        if (boxX > kTiny && boxY > kTiny)
            wanted = std::min(roomX / boxX, roomY / boxY);
        else if (boxX > kTiny)
            wanted = roomX / boxX;
        else if (boxY > kTiny)
            wanted = roomY / boxY;
    }
    SetScale(wanted > 0 ? wanted : pointScale);
    panX = width / 2.0 - scale * (minX + maxX) / 2;
    panY = scale * (minY + maxY) / 2;
}

void PreviewTransform::DragTo(int x, int y, int& dx, int& dy) {
    dx = x - lastMouseX;
    dy = y - lastMouseY;
    panX += dx;
    panY += dy;
    lastMouseX = x;
    lastMouseY = y;
}

PreviewGrid ComputePreviewGrid(const PreviewTransform& view, int width, int height) {
    PreviewGrid grid;
    // Turns about 28 px into mm, then rounds it to 1, 2, 5 or 10 times its power of ten. At scale
    // 2 that is 14 mm, e = 1 and m = 1.4, so the step is 10 mm, drawn 20 px apart.
    const double target = 28.0 / std::max(view.scale, 1e-6);
    const double e = std::floor(std::log10(std::max(target, 1e-6)));
    const double power = std::pow(10.0, e);
    const double m = target / power;
    const double factor = m < 1.5 ? 1 : (m < 3.5 ? 2 : (m < 7.5 ? 5 : 10));
    grid.stepMm = factor * power;
    grid.spacingPx = grid.stepMm * view.scale;
    grid.visible = grid.spacingPx >= 2 && width > 0 && height > 0;
    if (grid.visible) {
        const double g = grid.spacingPx;
        const double cy = height / 2.0 + view.panY;
        // Shifts the line through the origin by whole steps into [0, g): panX -45 with g 20 gives
        // -45 + 60 = 15.
        grid.firstX = view.panX - std::floor(view.panX / g) * g;
        grid.firstY = cy - std::floor(cy / g) * g;
    }
    return grid;
}

int WheelNotches::Add(int rotation, int delta) {
    if (delta <= 0)
        delta = 120;
    if ((rotation > 0 && rest_ < 0) || (rotation < 0 && rest_ > 0))
        rest_ = 0;
    // In long so a run of huge rotations cannot overflow the rest.
    const long sum = static_cast<long>(rest_) + rotation;
    const long notches = sum / delta;  // toward zero: the rest keeps the sign of the travel
    // With delta 120, a rest of 100 plus a rotation of 50 gives sum 150, so one notch and a rest
    // of 30.
    rest_ = static_cast<int>(sum - notches * delta);
    return static_cast<int>(notches);
}
