// The preview's picture at one view: decimation to screen resolution, clipping, arrows, cache.

#include "gcode/GcodeParser.h"
#include "preview/ToolpathLod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

ToolpathGeometry Build(const std::string& text) {
    GcodeParser parser;
    parser.SetMachineFeedInForce(true);  // geometry only: feed moves need no F here
    ToolpathGeometry g;
    g.Build(parser.ParseText(text));
    return g;
}

// A dense spiral of short feed lines (about 0.05 mm each) with a rapid out to it.
std::string Spiral(int lines) {
    std::string out = "G0 X5 Y0\n";
    for (int k = 1; k <= lines; ++k) {
        const double a = k * 0.01, r = 5 + k * 0.001;
        out += "G1 X" + std::to_string(r * std::cos(a)) + " Y" + std::to_string(r * std::sin(a)) +
               "\n";
    }
    return out;
}

struct Box {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    void Add(double x, double y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
};

Box PathBox(const ToolpathScreenPath& path) {
    Box b;
    for (size_t k = 0; k < path.PointCount(); ++k)
        b.Add(path.xy[2 * k], path.xy[2 * k + 1]);
    return b;
}

// Every point of every feed element, transformed, without any reduction.
Box FullFeedBox(const ToolpathGeometry& g, const PreviewTransform& v, int h) {
    Box b;
    for (const ToolpathElement& e : g.Elements()) {
        if (e.rapid)
            continue;
        for (int k = 0; k < e.pointCount; ++k) {
            const ToolpathPoint& p = g.Points()[e.firstPoint + k];
            b.Add(v.ScreenX(p.x), v.ScreenY(p.y, h));
        }
    }
    return b;
}

// A zig-zag raster of 4000 strokes over 100 x 20 mm: at scale 2 about 100 strokes share each
// pixel row.
std::string Raster() {
    std::string out;
    for (int k = 0; k < 4000; ++k)
        out += "G1 X" + std::string(k % 2 ? "0" : "100") + " Y" + std::to_string(k * 0.005) + "\n";
    return out;
}

TEST(ToolpathLodTest, DecimationKeepsTheExtentAndDropsThePoints) {
    const struct {
        const char* name;
        std::string program;
        double scale;
        double reduction;  // at least this many source points per point drawn
    } cases[] = {
        {"spiral, sparse", Spiral(20000), 10, 1},
        {"spiral, small", Spiral(20000), 2, 2},
        {"spiral, tiny", Spiral(20000), 0.2, 50},
        {"raster", Raster(), 2, 20},
        {"raster, tiny", Raster(), 0.1, 500},
    };
    for (const auto& c : cases) {
        const ToolpathGeometry g = Build(c.program);
        PreviewTransform v;
        v.scale = c.scale;
        v.panX = 300;
        ToolpathLod lod;
        ToolpathPicture pic;
        lod.Build(g, v, 800, 600, pic);
        // Dropped points lie within the tolerance of a kept one, and a segment left out as
        // drawn over ends within a pixel of the one kept: the extent holds within a pixel.
        const Box full = FullFeedBox(g, v, 600), drawn = PathBox(pic.feed);
        EXPECT_NEAR(drawn.minX, full.minX, 1.0) << c.name;
        EXPECT_NEAR(drawn.maxX, full.maxX, 1.0) << c.name;
        EXPECT_NEAR(drawn.minY, full.minY, 1.0) << c.name;
        EXPECT_NEAR(drawn.maxY, full.maxY, 1.0) << c.name;
        EXPECT_LE(pic.feed.PointCount() * c.reduction, g.Points().size()) << c.name;
    }
}

TEST(ToolpathLodTest, RetracedPathIsDrawnOnce) {
    // The same square cut 50 times: at screen resolution one pass is all there is to draw.
    std::string program;
    for (int k = 0; k < 50; ++k)
        program += "G1 X100 Y0\nG1 X100 Y100\nG1 X0 Y100\nG1 X0 Y0\n";
    const ToolpathGeometry g = Build(program);
    PreviewTransform v;
    v.panX = 100;
    ToolpathLod lod;
    ToolpathPicture pic;
    lod.Build(g, v, 400, 400, pic);
    EXPECT_EQ(pic.feed.PointCount(), 5u);
    EXPECT_EQ(pic.feed.PolylineCount(), 1u);
}

TEST(ToolpathLodTest, ZoomedInPathIsClippedToTheCanvas) {
    // At 1000 px/mm: a feed line across the view whose ends are 100 m outside it, rapids in and
    // out of it, and a rapid wholly outside.
    const ToolpathGeometry g = Build("G0 X-100000 Y0.1\nG1 X100000 Y0.1\nG0 X100000 Y5000\n");
    PreviewTransform v;
    v.scale = 1000;
    v.panX = 400;
    ToolpathLod lod;
    ToolpathPicture pic;
    lod.Build(g, v, 800, 600, pic);
    for (const ToolpathScreenPath* path : {&pic.rapid, &pic.feed}) {
        for (size_t k = 0; k < path->PointCount(); ++k) {
            EXPECT_GE(path->xy[2 * k], -ToolpathLod::kMarginPx - 1e-3);
            EXPECT_LE(path->xy[2 * k], 800 + ToolpathLod::kMarginPx + 1e-3);
            EXPECT_GE(path->xy[2 * k + 1], -ToolpathLod::kMarginPx - 1e-3);
            EXPECT_LE(path->xy[2 * k + 1], 600 + ToolpathLod::kMarginPx + 1e-3);
        }
    }
    ASSERT_EQ(pic.feed.PolylineCount(), 1u);
    const Box b = PathBox(pic.feed);
    EXPECT_LE(b.minX, 0);
    EXPECT_GE(b.maxX, 800);
    EXPECT_NEAR(b.minY, v.ScreenY(0.1, 600), 1e-3);
    EXPECT_NEAR(b.maxY, v.ScreenY(0.1, 600), 1e-3);
    EXPECT_EQ(pic.rapid.PolylineCount(), 1u);  // the first rapid, from the origin
}

TEST(ToolpathLodTest, ArrowsOnlyForRapidsOfTwentyPixels) {
    const struct {
        const char* program;
        size_t arrows;
    } cases[] = {
        {"G0 X9\n", 0},        // 18 pixels at scale 2
        {"G0 X10\n", 1},       // 20 pixels
        {"G1 X50\n", 0},       // feed moves have none
        {"G0 X10\nG0 X0\n", 2},  // there and back: two directions
        {"G0 X10\nG0 X0\nG0 X10\n", 2},  // the third is drawn over the first
    };
    for (const auto& c : cases) {
        const ToolpathGeometry g = Build(c.program);
        PreviewTransform v;
        v.panX = 100;
        ToolpathLod lod;
        ToolpathPicture pic;
        lod.Build(g, v, 400, 300, pic);
        EXPECT_EQ(pic.arrows.size(), c.arrows) << c.program;
    }

    // The tip points along the move, 4.5 pixels ahead of the middle.
    const ToolpathGeometry g = Build("G0 X0 Y20\n");
    PreviewTransform v;
    v.panX = 100;
    ToolpathLod lod;
    ToolpathPicture pic;
    lod.Build(g, v, 400, 300, pic);
    ASSERT_EQ(pic.arrows.size(), 1u);
    EXPECT_NEAR(pic.arrows[0].tipX, 100, 1e-4);
    EXPECT_NEAR(pic.arrows[0].tipY, 150 - 20 - 4.5, 1e-4);
    EXPECT_NEAR(pic.arrows[0].leftY, 150 - 20 + 4.5, 1e-4);
    EXPECT_NEAR(std::fabs(pic.arrows[0].leftX - pic.arrows[0].rightX), 6.5, 1e-4);
}

TEST(ToolpathLodTest, CacheRebuildsOnlyWhenTheViewChanges) {
    const ToolpathGeometry g = Build("G1 X10 Y10\n");
    ToolpathPictureCache cache;
    PreviewTransform v;
    cache.Get(g, 1, v, 300, 200);
    cache.Get(g, 1, v, 300, 200);
    EXPECT_EQ(cache.Builds(), 1u);
    const struct {
        const char* name;
        int generation, w, h;
        double dPan, scale;
    } changes[] = {{"generation", 2, 300, 200, 0, 2},
                   {"size", 2, 301, 200, 0, 2},
                   {"pan", 2, 301, 200, 1, 2},
                   {"scale", 2, 301, 200, 1, 3}};
    uint64_t builds = 1;
    for (const auto& c : changes) {
        v.panX = c.dPan;
        v.scale = c.scale;
        cache.Get(g, c.generation, v, c.w, c.h);
        EXPECT_EQ(cache.Builds(), ++builds) << c.name;
    }
    cache.Invalidate();
    cache.Get(g, 2, v, 301, 200);
    EXPECT_EQ(cache.Builds(), ++builds);
}

TEST(ToolpathLodTest, EmptyProgramOrCanvasDrawsNothing) {
    ToolpathLod lod;
    ToolpathPicture pic;
    PreviewTransform v;
    lod.Build(ToolpathGeometry(), v, 300, 200, pic);
    EXPECT_EQ(pic.feed.PointCount() + pic.rapid.PointCount() + pic.arrows.size(), 0u);
    lod.Build(Build("G0 X50\nG1 Y50\n"), v, 0, 200, pic);
    EXPECT_EQ(pic.feed.PointCount() + pic.rapid.PointCount() + pic.arrows.size(), 0u);
}

}  // namespace
