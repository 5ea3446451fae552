/*
 * Render paints a frame in a fixed order into a fresh ToolpathImage: background, grid, then the
 * cached level-of-detail picture (rapids dashed, feeds solid, rapid arrows filled), then the axes.
 * ToolpathImage owns one cairo RGB24 surface, frees it when destroyed and hands it on only by
 * move; Pixel reads a colour back from it. StrokeScreenPath strokes a path in pieces of whole
 * polylines and asks `cancelled` after each piece, so one ToolpathCancelCheck can stop both the
 * picture build and the stroking. `out` receives the image only when the whole render succeeds.
 */
#include "preview/ToolpathRaster.h"

#include <cstring>
#include <utility>

ToolpathImage::ToolpathImage(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // On failure cairo returns an error surface rather than null, and that surface must still be
    // destroyed; the image then stays !Ok().
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    surface_ = surface;
    width_ = width;
    height_ = height;
}

ToolpathImage::~ToolpathImage() {
    if (surface_ != nullptr)
        cairo_surface_destroy(surface_);
}

// The source is left empty (!Ok()), so its destructor frees nothing.
ToolpathImage::ToolpathImage(ToolpathImage&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

ToolpathImage& ToolpathImage::operator=(ToolpathImage&& other) noexcept {
    // Without this guard a self-move would destroy the surface it then keeps.
    if (this != &other) {
        if (surface_ != nullptr)
            cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

ToolpathColour ToolpathImage::Pixel(int x, int y) const {
    // Flushing makes pending drawing reach the memory read below.
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               size_t(y) * size_t(cairo_image_surface_get_stride(surface_));
    // RGB24: one native-endian 32-bit word per pixel, 0x00RRGGBB.
    uint32_t word = 0;
    // memcpy reads the word without alignment or aliasing assumptions.
    std::memcpy(&word, row + 4 * size_t(x), sizeof word);
    // For example, the word 0x00F5D746 gives r 245, g 215, b 70.
    return {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
}

namespace {

void SetColour(cairo_t* cr, const ToolpathColour& c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Strokes the polylines of `path` in pieces of about kStrokePoints points; false when cancelled.
bool StrokeScreenPath(cairo_t* cr, const ToolpathScreenPath& path,
                      const ToolpathCancelCheck& cancelled) {
    size_t inPiece = 0;
    // Pieces end only after whole polylines. With polylines of 10000 points, inPiece is 10000
    // after the first and 20000 after the second, so the stroke and the check come after the
    // second; a piece may exceed kStrokePoints.
    for (size_t k = 0; k < path.PolylineCount(); ++k) {
        const uint32_t end = path.PolylineEnd(k);
        uint32_t p = path.starts[k];
        inPiece += end - p;
        cairo_move_to(cr, path.xy[2 * p], path.xy[2 * p + 1]);
        for (++p; p < end; ++p)
            cairo_line_to(cr, path.xy[2 * p], path.xy[2 * p + 1]);
        if (inPiece >= ToolpathRaster::kStrokePoints) {
            cairo_stroke(cr);
            inPiece = 0;
            if (cancelled && cancelled())
                return false;
        }
    }
    // Strokes the last, shorter piece; with no polylines it strokes an empty path.
    cairo_stroke(cr);
    return true;
}

}  // namespace

bool ToolpathRaster::Render(const ToolpathGeometry* geometry, int generation,
                            const PreviewTransform& view, int width, int height,
                            const ToolpathStyle& style, const ToolpathCancelCheck& cancelled,
                            ToolpathImage& out) {
    // Cleared first, so every failing return below leaves `out` empty.
    out = ToolpathImage();
    ToolpathImage image(width, height);
    if (!image.Ok())
        return false;
    cairo_t* cr = cairo_create(image.Surface());
    // The local image frees its surface on return; only the context needs explicit destruction.
    auto fail = [&] {
        cairo_destroy(cr);
        return false;
    };
    SetColour(cr, style.background);
    cairo_paint(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    const PreviewGrid grid = ComputePreviewGrid(view, width, height);
    if (grid.visible) {
        SetColour(cr, style.grid);
        cairo_set_line_width(cr, 1);
        // Lines run from the first grid position on the canvas in steps of spacingPx, all in one
        // stroke.
        for (double x = grid.firstX; x <= width; x += grid.spacingPx) {
            cairo_move_to(cr, x, 0);
            cairo_line_to(cr, x, height);
        }
        for (double y = grid.firstY; y <= height; y += grid.spacingPx) {
            cairo_move_to(cr, 0, y);
            cairo_line_to(cr, width, y);
        }
        cairo_stroke(cr);
    }

    // With no geometry or an empty one no picture is built, and only the grid and the axes are
    // drawn.
    if (geometry != nullptr && !geometry->Empty()) {
        const ToolpathPicture* picture =
            pictures_.Get(*geometry, generation, view, width, height, cancelled);
        // Null means the picture build was cancelled.
        if (picture == nullptr)
            return fail();
        // Over 100000 points in total, antialiasing is switched off for the paths and arrows.
        if (picture->rapid.PointCount() + picture->feed.PointCount() > kDensePoints)
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        static const double kShortDash[] = {9.0, 6.0};
        SetColour(cr, style.rapid);
        cairo_set_line_width(cr, 1.3);
        cairo_set_dash(cr, kShortDash, 2, 0);
        if (!StrokeScreenPath(cr, picture->rapid, cancelled))
            return fail();
        SetColour(cr, style.feed);
        cairo_set_line_width(cr, 2.2);
        // A null dash array makes the feeds solid again.
        cairo_set_dash(cr, nullptr, 0, 0);
        if (!StrokeScreenPath(cr, picture->feed, cancelled))
            return fail();
        // Every arrow in one path, filled once.
        SetColour(cr, style.rapid);
        for (const ToolpathArrow& a : picture->arrows) {
            cairo_move_to(cr, a.tipX, a.tipY);
            cairo_line_to(cr, a.leftX, a.leftY);
            cairo_line_to(cr, a.rightX, a.rightY);
            cairo_close_path(cr);
        }
        // With the winding rule, an area covered by two triangles of the same orientation stays
        // filled, where even-odd would leave it empty.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        // Restored so that the axes are drawn antialiased.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    }

    static const double kLongDash[] = {19.0, 9.0};
    SetColour(cr, style.axes);
    cairo_set_line_width(cr, 0.6);
    cairo_set_dash(cr, kLongDash, 2, 0);
    // Only an axis on the canvas: cairo's fixed-point coordinates wrap far outside it.
    const double originY = height / 2.0 + view.panY;
    // Example: with height 600 and panY -100, originY is 200, so the X axis is drawn; an axis more
    // than a pixel off the canvas is skipped.
    if (originY >= -1 && originY <= height + 1) {
        cairo_move_to(cr, 0, originY);
        cairo_line_to(cr, width, originY);
    }
    if (view.panX >= -1 && view.panX <= width + 1) {
        cairo_move_to(cr, view.panX, 0);
        cairo_line_to(cr, view.panX, height);
    }
    cairo_stroke(cr);

    // A cairo context keeps its first error, so one check at the end covers every drawing call
    // above.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Flushed so that whoever receives the image reads finished pixels.
    cairo_surface_flush(image.Surface());
    if (ok)
        out = std::move(image);
    return ok;
}
