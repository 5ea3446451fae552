#pragma once
// The preview's view of the world: scale and pan, the mapping between millimetres and canvas
// pixels, the zoom and pan steps of the mouse, and the grid.
//
// Screen coordinates are canvas pixels with y growing downwards. On a canvas of height h a world
// point (x, y) in mm is drawn at (panX + scale * x, h / 2 + panY - scale * y): the origin sits at
// (panX, h / 2 + panY) and Y grows upwards.
//
// The scale stays within [kMinScale, kMaxScale] pixels per mm. Repeated zooming would otherwise
// drive it to 0 (a view stuck at a point, every length divided by it infinite) or to infinity.
//
// Threads: UI thread only.

#include <cstdint>

struct PreviewTransform {
    static constexpr double kMinScale = 1e-6;  // px/mm
    static constexpr double kMaxScale = 1e6;   // px/mm

    double scale = 2.0;  // px/mm
    double panX = 0;     // px
    double panY = 0;     // px
    bool dragging = false;  // a right-button pan is in progress
    int lastMouseX = 0, lastMouseY = 0;  // px, mouse position at the last pan step

    double ScreenX(double worldX) const { return panX + scale * worldX; }
    double ScreenY(double worldY, int height) const { return height / 2.0 + panY - scale * worldY; }
    double WorldX(double screenX) const { return (screenX - panX) / scale; }
    double WorldY(double screenY, int height) const {
        return (height / 2.0 + panY - screenY) / scale;
    }

    // The canvas wheel: zoom by 1.25 (positive rotation) or 0.8 about the mouse position (mx, my),
    // so that the world point under the mouse stays under it.
    void ZoomAtMouse(bool positiveRotation, double mx, double my, int height);
    // The main window's wheel: scale by 1.1 or 0.9, pan unchanged.
    void ZoomFromWindow(bool positiveRotation);
    // The given scale with the origin centred horizontally and on the vertical middle.
    void Reset(double newScale, int width);
    // The box [minX, maxX] x [minY, maxY] (mm) centred on a canvas of width x height, as large
    // as fits inside a margin of `marginPx` on every side. A box without width or height is
    // fitted by its other side alone; a single point (or a canvas too small for the margin)
    // keeps `pointScale` and is centred.
    void FitBox(double minX, double minY, double maxX, double maxY, int width, int height,
                double marginPx, double pointScale);
    // One pan step of a right-button drag to the mouse position (x, y): pan and the last
    // position move by the mouse's travel, which is returned in (dx, dy).
    void DragTo(int x, int y, int& dx, int& dy);

  private:
    void SetScale(double wanted);
};

// Whole wheel notches out of wheel events. A smooth-scrolling wheel or a touchpad reports
// fractions of a notch per event (wxGTK), so one zoom step per event would race through the
// zoom; the fractions add up here and a step is taken per whole notch. A change of direction
// drops what was left over, so the first notch back is never cancelled by the old rest.
class WheelNotches {
  public:
    // Adds `rotation`, in units of which `delta` make one notch (a delta <= 0 counts as the
    // usual 120), and returns the notches completed: > 0 away from the user, < 0 toward.
    int Add(int rotation, int delta);

  private:
    int rest_ = 0;
};

// The adaptive grid: a step of 1, 2 or 5 times a power of ten millimetres near 28 pixels, lines
// through the world origin. Only drawn when `visible` (a spacing of at least 2 pixels).
struct PreviewGrid {
    double stepMm = 0;
    double spacingPx = 0;
    double firstX = 0;  // px, the leftmost vertical line (>= 0)
    double firstY = 0;  // px, the topmost horizontal line (>= 0)
    bool visible = false;
};
PreviewGrid ComputePreviewGrid(const PreviewTransform& view, int width, int height);

// What the preview's picture was rendered with; a paint shows the picture sharp while this is
// unchanged. The selected line, the trace and the machine position are not in it: they are
// drawn over the picture at every paint.
struct PreviewCacheKey {
    int width = 0, height = 0;
    double scale = 0, panX = 0, panY = 0;
    int programGeneration = 0;

    bool operator==(const PreviewCacheKey&) const = default;
};
