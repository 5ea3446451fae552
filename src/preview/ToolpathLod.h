#pragma once
// The preview's picture of the program at one view: the rapid and feed paths and the rapid
// arrows in canvas pixels, reduced to what the canvas can show.
//
// A program of a million lines has several million chord points; stroking them all on every
// render costs seconds. The picture is made from ToolpathGeometry in one pass that
//  - looks only at the elements near the canvas (plus a margin of kMarginPx): those the spatial
//    index of the geometry lists for a zoomed-in view, else the blocks of elements that touch
//    it; skips segments that lie wholly outside, and clips segments that cross its border, so
//    that no coordinate handed to the graphics back end is far outside the canvas (cairo's
//    fixed-point coordinates wrap beyond about 8 million pixels);
//  - drops a point that lies within kTolerancePx of the last point kept (the path then moves by
//    less than that tolerance, so the picture's extent shrinks by at most kTolerancePx); the
//    true end of every polyline is kept;
//  - drops a segment whose end pixels (rounded) equal those of a segment already kept in the
//    same path, in either direction: at screen resolution it would be drawn over the same
//    pixels (within one pixel, so the extent holds within a pixel); and a segment of at most
//    2 pixels whose two end pixels that path has drawn already. Zoomed out, a dense program
//    thus collapses to at most about one segment per pixel it covers, whatever its number of
//    lines.
// Arrows (ToolpathArrow) follow the same rules: only for rapids at least 20 pixels long whose
// middle is on the canvas, and one per tip and base pixel.
//
// Polylines break wherever the path is not continuous (a rapid between two cuts, a clipped or
// dropped segment). Points are floats: within the clipped canvas they are exact to far below a
// pixel.
//
// ToolpathPictureCache keeps the picture of the last view and rebuilds it only when the program
// generation, the canvas size or the view changes.
//
// A build asks `cancelled` (when given) every few blocks of elements and stops when it answers
// true: the preview's render worker drops a picture whose view changed meanwhile.
//
// Threads: one thread at a time (the preview's render worker, a test or the benchmark).

#include "preview/ToolpathGeometry.h"
#include "preview/ToolpathView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Asked during a long build or render; true stops it (the result is then dropped).
using ToolpathCancelCheck = std::function<bool()>;

struct ToolpathScreenPath {
    std::vector<float> xy;          // x0, y0, x1, y1, ... in px
    std::vector<uint32_t> starts;   // first point of each polyline; a polyline ends where the
                                    // next starts (or at the last point)
    size_t PointCount() const { return xy.size() / 2; }
    size_t PolylineCount() const { return starts.size(); }
    // Points [first, end) of polyline k.
    uint32_t PolylineEnd(size_t k) const {
        return k + 1 < starts.size() ? starts[k + 1] : static_cast<uint32_t>(PointCount());
    }
    void Clear() {
        xy.clear();
        starts.clear();
    }
};

// A filled triangle in px: the tip ahead, two base corners.
struct ToolpathArrow {
    float tipX, tipY, leftX, leftY, rightX, rightY;
};

struct ToolpathPicture {
    ToolpathScreenPath rapid;
    ToolpathScreenPath feed;
    std::vector<ToolpathArrow> arrows;
};

class ToolpathLod {
  public:
    static constexpr double kTolerancePx = 1.0;
    static constexpr double kMarginPx = 16;
    // Arrows: rapids at least this long on screen; length and width of the triangle.
    static constexpr double kArrowMinLengthPx = 20;
    static constexpr double kArrowLengthPx = 9;
    static constexpr double kArrowWidthPx = 6.5;
    // A cancellable build asks about every this many elements.
    static constexpr size_t kCancelCheckElements = 1024;

    ToolpathLod();
    ~ToolpathLod();
    ToolpathLod(const ToolpathLod&) = delete;
    ToolpathLod& operator=(const ToolpathLod&) = delete;

    // Builds the picture of `geometry` on a width x height canvas under `view`. False when
    // `cancelled` stopped it (`out` is then cleared).
    bool Build(const ToolpathGeometry& geometry, const PreviewTransform& view, int width,
               int height, ToolpathPicture& out, const ToolpathCancelCheck& cancelled = {});

  private:
    class PathBuilder;
    class PixelSet;
    void AddArrow(const ToolpathPoint& from, const ToolpathPoint& to);

    // Rounded segment ends already kept, per path, and arrow pixels already drawn; reused from
    // build to build.
    std::unique_ptr<PixelSet> seenRapid_, seenFeed_, seenArrows_;
    // Pixels already drawn by each path.
    std::vector<uint8_t> coveredRapid_, coveredFeed_;
    // Elements of a zoomed-in view from the spatial index.
    std::vector<uint32_t> near_;
    // The view of the current Build.
    PreviewTransform view_;
    int width_ = 0, height_ = 0;
    ToolpathPicture* out_ = nullptr;
};

class ToolpathPictureCache {
  public:
    // The picture of `geometry` (of program generation `generation`) at this view; rebuilt when
    // any of them differs from the last call. Null when `cancelled` stopped the rebuild.
    const ToolpathPicture* Get(const ToolpathGeometry& geometry, int generation,
                               const PreviewTransform& view, int width, int height,
                               const ToolpathCancelCheck& cancelled = {});
    void Invalidate() { valid_ = false; }
    // Number of rebuilds so far (for tests and the benchmark).
    uint64_t Builds() const { return builds_; }

  private:
    ToolpathLod lod_;
    ToolpathPicture picture_;
    bool valid_ = false;
    int generation_ = 0, width_ = 0, height_ = 0;
    double scale_ = 0, panX_ = 0, panY_ = 0;
    uint64_t builds_ = 0;
};
