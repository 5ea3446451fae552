#pragma once
// The preview's picture of the program as pixels: the grid, the rapid and feed paths with the
// rapid arrows (made by the level of detail, ToolpathLod.h) and the axes, drawn with cairo into
// an image in memory. It touches no window and no toolkit object, so the preview's render
// worker (ToolpathRenderer.h) makes it off the UI thread; the UI thread only paints the image.
//
// The look is the window's: rapids 1.3 px in short dashes (9 on, 6 off), feeds and arcs 2.2 px
// solid, round caps and joins, the axes 0.6 px in long dashes (19, 9), the grid 1 px. A dense
// picture (over kDensePoints points: a big program seen whole) is stroked without antialiasing:
// at about a point per pixel it looks the same and strokes many times faster.
//
// A render asks `cancelled` between pieces of about kStrokePoints points of the paths (and the
// level of detail between blocks of elements), so that an outdated render stops within a few
// milliseconds. A dash pattern starts again at each polyline, so stroking in pieces of whole
// polylines draws the same dashes.
//
// Threads: any one thread per call; a ToolpathImage belongs to one thread at a time.

#include "preview/ToolpathGeometry.h"
#include "preview/ToolpathLod.h"
#include "preview/ToolpathView.h"

#include <cairo.h>

#include <cstdint>

struct ToolpathColour {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const ToolpathColour&) const = default;
};

struct ToolpathStyle {
    ToolpathColour background{15, 23, 42};
    ToolpathColour feed{80, 140, 255};
    ToolpathColour rapid{245, 215, 70};
    ToolpathColour grid{28, 38, 58};
    ToolpathColour axes{160, 175, 195};
};

// An opaque image in memory (a cairo RGB24 image surface); moved, never copied.
class ToolpathImage {
  public:
    ToolpathImage() = default;
    // A width x height image, its pixels undefined; !Ok() when it could not be made.
    ToolpathImage(int width, int height);
    ~ToolpathImage();
    ToolpathImage(ToolpathImage&& other) noexcept;
    ToolpathImage& operator=(ToolpathImage&& other) noexcept;
    ToolpathImage(const ToolpathImage&) = delete;
    ToolpathImage& operator=(const ToolpathImage&) = delete;

    bool Ok() const { return surface_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    cairo_surface_t* Surface() const { return surface_; }
    // The pixel at (x, y) (inside the image); every pixel is opaque.
    ToolpathColour Pixel(int x, int y) const;

  private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0, height_ = 0;
};

class ToolpathRaster {
  public:
    static constexpr size_t kDensePoints = 100000;
    static constexpr size_t kStrokePoints = 16384;

    // Renders the picture of `geometry` (null or empty: the grid and the axes only) of program
    // generation `generation` at `view` into `out`, made anew at width x height. False when
    // `cancelled` stopped it or the image could not be made (`out` is then left empty).
    bool Render(const ToolpathGeometry* geometry, int generation, const PreviewTransform& view,
                int width, int height, const ToolpathStyle& style,
                const ToolpathCancelCheck& cancelled, ToolpathImage& out);

    // Level-of-detail pictures made so far (for tests and the benchmark).
    uint64_t PictureBuilds() const { return pictures_.Builds(); }

  private:
    ToolpathPictureCache pictures_;
};
