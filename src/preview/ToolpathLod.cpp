#include "preview/ToolpathLod.h"

#include <algorithm>
#include <cmath>

// Open-addressing set of 64-bit keys (rounded pixel pairs). Much cheaper than a node-based set
// for the hundreds of thousands of keys a dense view produces; cleared, not freed, between builds.
class ToolpathLod::PixelSet {
  public:
    static constexpr uint64_t kEmpty = ~0ull;

    void Reset() {
        // A table grown by one dense view shrinks again once views are sparse, so that clearing
        // it does not dominate the builds that follow.
        if (slots_.size() > kMinSlots && used_ * 16 < slots_.size())
            slots_.assign(std::max(kMinSlots, slots_.size() / 4), kEmpty);
        else if (slots_.empty())
            slots_.assign(kMinSlots, kEmpty);
        else
            std::fill(slots_.begin(), slots_.end(), kEmpty);
        used_ = 0;
    }

    // True when the key was not in the set (it is now).
    bool Insert(uint64_t key) {
        if ((used_ + 1) * 2 > slots_.size())
            Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == key)
                return false;
            if (slots_[i] == kEmpty) {
                slots_[i] = key;
                ++used_;
                return true;
            }
        }
    }

  private:
    static constexpr size_t kMinSlots = 4096;

    static size_t Hash(uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ull;
        key ^= key >> 33;
        return static_cast<size_t>(key);
    }

    void Grow() {
        std::vector<uint64_t> old(slots_.size() * 2, kEmpty);
        old.swap(slots_);
        used_ = 0;
        for (uint64_t key : old) {
            if (key != kEmpty)
                Insert(key);
        }
    }

    std::vector<uint64_t> slots_;
    size_t used_ = 0;
};

namespace {

// Rounds pixel coordinates into 16 bits each; false when the canvas is too large for that
// (the duplicate test is then skipped).
struct PixelKeys {
    double offset = 0;
    bool enabled = false;

    PixelKeys(int width, int height, double margin) : offset(margin + 1) {
        enabled = width + 2 * offset < 65535 && height + 2 * offset < 65535;
    }
    uint32_t Pixel(double x, double y) const {
        const auto qx = static_cast<uint32_t>(std::floor(x + offset));
        const auto qy = static_cast<uint32_t>(std::floor(y + offset));
        return (qx << 16) | qy;
    }
    // The same key for a-b and b-a.
    uint64_t Pair(double ax, double ay, double bx, double by) const {
        uint32_t a = Pixel(ax, ay), b = Pixel(bx, by);
        if (a > b)
            std::swap(a, b);
        return (uint64_t(a) << 32) | b;
    }
};

// Liang-Barsky: clips a-b to the rectangle; false when nothing of it is inside.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double xMin, double yMin,
                 double xMax, double yMax) {
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - xMin, xMax - ax, ay - yMin, yMax - ay};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double x0 = ax, y0 = ay;
    if (t1 < 1) {
        bx = x0 + t1 * dx;
        by = y0 + t1 * dy;
    }
    if (t0 > 0) {
        ax = x0 + t0 * dx;
        ay = y0 + t0 * dy;
    }
    return true;
}

}  // namespace

// Builds the polylines of one path from clipped segments in screen pixels (see the header for
// the rules). `last` is the last point kept, `cur` the true end of the path so far; `pending`
// says that they differ (points dropped within the tolerance).
class ToolpathLod::PathBuilder {
  public:
    PathBuilder(ToolpathScreenPath& out, PixelSet& seen, std::vector<uint8_t>& covered,
                const PixelKeys& keys, int width, int height)
        : out_(out), seen_(seen), covered_(covered), keys_(keys),
          stride_(width + 2 * static_cast<int>(keys.offset) + 2) {
        covered_.assign(size_t(stride_) * (height + 2 * static_cast<int>(keys.offset) + 2), 0);
    }

    void Segment(double ax, double ay, double bx, double by) {
        if (!open_ || ax != curX_ || ay != curY_) {
            Break();
            Open(ax, ay);
        }
        curX_ = bx;
        curY_ = by;
        const double dx = bx - lastX_, dy = by - lastY_;
        if (dx * dx + dy * dy < kTolerancePx * kTolerancePx) {
            pending_ = true;
            return;
        }
        if (!Fresh(lastX_, lastY_, bx, by)) {
            // Already drawn: the polyline ends here and a new one starts at b.
            pending_ = false;
            Close();
            Open(bx, by);
            return;
        }
        Emit(bx, by);
        pending_ = false;
    }

    // Ends the polyline being built, keeping its true end point.
    void Break() {
        if (!open_)
            return;
        if (pending_ && Fresh(lastX_, lastY_, curX_, curY_))
            Emit(curX_, curY_);
        pending_ = false;
        Close();
    }

  private:
    // A short segment adds nothing when both its end pixels are drawn already; a longer one
    // when a kept segment joins the same two pixels.
    bool Fresh(double ax, double ay, double bx, double by) {
        if (!keys_.enabled)
            return true;
        uint8_t& a = Covered(ax, ay);
        uint8_t& b = Covered(bx, by);
        const double dx = bx - ax, dy = by - ay;
        if (dx * dx + dy * dy <= kShortPx * kShortPx) {
            if (a && b)
                return false;
        } else if (!seen_.Insert(keys_.Pair(ax, ay, bx, by))) {
            return false;
        }
        a = b = 1;
        return true;
    }
    uint8_t& Covered(double x, double y) {
        const auto px = static_cast<size_t>(std::floor(x + keys_.offset));
        const auto py = static_cast<size_t>(std::floor(y + keys_.offset));
        return covered_[py * stride_ + px];
    }
    static constexpr double kShortPx = 2;
    void Open(double x, double y) {
        out_.starts.push_back(static_cast<uint32_t>(out_.PointCount()));
        Emit(x, y);
        curX_ = x;
        curY_ = y;
        open_ = true;
    }
    void Emit(double x, double y) {
        out_.xy.push_back(static_cast<float>(x));
        out_.xy.push_back(static_cast<float>(y));
        lastX_ = x;
        lastY_ = y;
    }
    // A polyline of a single point draws nothing and is taken back.
    void Close() {
        if (open_ && out_.PointCount() - out_.starts.back() < 2) {
            out_.xy.resize(size_t(out_.starts.back()) * 2);
            out_.starts.pop_back();
        }
        open_ = false;
    }

    ToolpathScreenPath& out_;
    PixelSet& seen_;
    std::vector<uint8_t>& covered_;  // per pixel of the clipped canvas: drawn by this path
    const PixelKeys& keys_;
    size_t stride_;
    bool open_ = false;
    bool pending_ = false;
    double lastX_ = 0, lastY_ = 0;
    double curX_ = 0, curY_ = 0;
};

ToolpathLod::ToolpathLod()
    : seenRapid_(std::make_unique<PixelSet>()),
      seenFeed_(std::make_unique<PixelSet>()),
      seenArrows_(std::make_unique<PixelSet>()) {}

ToolpathLod::~ToolpathLod() = default;

bool ToolpathLod::Build(const ToolpathGeometry& geometry, const PreviewTransform& view, int width,
                        int height, ToolpathPicture& out, const ToolpathCancelCheck& cancelled) {
    out.rapid.Clear();
    out.feed.Clear();
    out.arrows.clear();
    if (width <= 0 || height <= 0 || geometry.Empty())
        return true;
    view_ = view;
    width_ = width;
    height_ = height;
    out_ = &out;
    seenRapid_->Reset();
    seenFeed_->Reset();
    seenArrows_->Reset();
    const PixelKeys keys(width, height, kMarginPx);
    PathBuilder rapid(out.rapid, *seenRapid_, coveredRapid_, keys, width, height);
    PathBuilder feed(out.feed, *seenFeed_, coveredFeed_, keys, width, height);

    const double xMin = -kMarginPx, yMin = -kMarginPx;
    const double xMax = width + kMarginPx, yMax = height + kMarginPx;
    const auto& elements = geometry.Elements();
    const auto& points = geometry.Points();
    auto addElement = [&](size_t e) {
        const ToolpathElement& element = elements[e];
        PathBuilder& path = element.rapid ? rapid : feed;
        const ToolpathPoint* p = &points[element.firstPoint];
        if (element.rapid)
            AddArrow(p[0], p[1]);
        double ax = view.ScreenX(p[0].x), ay = view.ScreenY(p[0].y, height);
        for (uint16_t k = 1; k < element.pointCount; ++k) {
            const double bx = view.ScreenX(p[k].x), by = view.ScreenY(p[k].y, height);
            double cax = ax, cay = ay, cbx = bx, cby = by;
            if (ClipSegment(cax, cay, cbx, cby, xMin, yMin, xMax, yMax))
                path.Segment(cax, cay, cbx, cby);
            ax = bx;
            ay = by;
        }
    };

    // A zoomed-in view takes its elements from the spatial index, in program order as the
    // block walk below would meet them; elements wholly outside the canvas add nothing there.
    ToolpathBounds visible;
    visible.Add(view.WorldX(xMin), view.WorldY(yMax, height));
    visible.Add(view.WorldX(xMax), view.WorldY(yMin, height));
    auto stop = [&](size_t k, size_t every) {
        if (!cancelled || k % every != 0 || !cancelled())
            return false;
        out.rapid.Clear();
        out.feed.Clear();
        out.arrows.clear();
        out_ = nullptr;
        return true;
    };
    if (geometry.ElementsNear(visible, near_)) {
        for (size_t k = 0; k < near_.size(); ++k) {
            if (stop(k, kCancelCheckElements))
                return false;
            addElement(near_[k]);
        }
    } else {
        const auto& blocks = geometry.Blocks();
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (stop(b, kCancelCheckElements / ToolpathGeometry::kBlockElements))
                return false;
            const ToolpathBounds& box = blocks[b];
            if (view.ScreenX(box.maxX) < xMin || view.ScreenX(box.minX) > xMax ||
                view.ScreenY(box.minY, height) < yMin || view.ScreenY(box.maxY, height) > yMax)
                continue;
            const size_t end =
                std::min(elements.size(), (b + 1) * ToolpathGeometry::kBlockElements);
            for (size_t e = b * ToolpathGeometry::kBlockElements; e < end; ++e)
                addElement(e);
        }
    }
    rapid.Break();
    feed.Break();
    out_ = nullptr;
    return true;
}

void ToolpathLod::AddArrow(const ToolpathPoint& from, const ToolpathPoint& to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 1e-9) || length * view_.scale < kArrowMinLengthPx)
        return;
    const double ux = dx / length, uy = dy / length;
    const double nx = -uy, ny = ux;
    const double mx = (from.x + to.x) / 2, my = (from.y + to.y) / 2;
    const double msx = view_.ScreenX(mx), msy = view_.ScreenY(my, height_);
    if (msx < -kMarginPx || msx > width_ + kMarginPx || msy < -kMarginPx ||
        msy > height_ + kMarginPx)
        return;
    const double a = kArrowLengthPx / view_.scale, halfB = kArrowWidthPx / 2 / view_.scale;
    const double tipX = mx + ux * a / 2, tipY = my + uy * a / 2;
    const double baseX = mx - ux * a / 2, baseY = my - uy * a / 2;
    const double tsx = view_.ScreenX(tipX), tsy = view_.ScreenY(tipY, height_);
    const double bsx = view_.ScreenX(baseX), bsy = view_.ScreenY(baseY, height_);
    const PixelKeys keys(width_, height_, kMarginPx);
    if (keys.enabled && !seenArrows_->Insert((uint64_t(keys.Pixel(tsx, tsy)) << 32) |
                                             keys.Pixel(bsx, bsy)))
        return;
    ToolpathArrow arrow;
    arrow.tipX = static_cast<float>(tsx);
    arrow.tipY = static_cast<float>(tsy);
    arrow.leftX = static_cast<float>(view_.ScreenX(baseX + nx * halfB));
    arrow.leftY = static_cast<float>(view_.ScreenY(baseY + ny * halfB, height_));
    arrow.rightX = static_cast<float>(view_.ScreenX(baseX - nx * halfB));
    arrow.rightY = static_cast<float>(view_.ScreenY(baseY - ny * halfB, height_));
    out_->arrows.push_back(arrow);
}

const ToolpathPicture* ToolpathPictureCache::Get(const ToolpathGeometry& geometry, int generation,
                                                 const PreviewTransform& view, int width,
                                                 int height, const ToolpathCancelCheck& cancelled) {
    if (!valid_ || generation != generation_ || width != width_ || height != height_ ||
        view.scale != scale_ || view.panX != panX_ || view.panY != panY_) {
        valid_ = false;
        if (!lod_.Build(geometry, view, width, height, picture_, cancelled))
            return nullptr;
        valid_ = true;
        generation_ = generation;
        width_ = width;
        height_ = height;
        scale_ = view.scale;
        panX_ = view.panX;
        panY_ = view.panY;
        ++builds_;
    }
    return &picture_;
}
