// The preview's view: mapping, zoom steps, reset and the grid.

#include "preview/ToolpathView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The cases fit screenX = x·scale + panX and screenY = h/2 + panY − y·scale, so with scale 3 world
// y 10 lands at 200 − 20 − 30 = 150; the last two checks invert each mapping.
TEST(ToolpathViewTest, WorldAndScreenMapBothWays) {
    PreviewTransform v;
    v.scale = 3;
    v.panX = 100;
    v.panY = -20;
    const int h = 400;
    EXPECT_DOUBLE_EQ(v.ScreenX(0), 100);
    EXPECT_DOUBLE_EQ(v.ScreenY(0, h), 180);  // h / 2 + pan y
    EXPECT_DOUBLE_EQ(v.ScreenY(10, h), 150);  // Y grows upwards
    EXPECT_DOUBLE_EQ(v.WorldX(v.ScreenX(-7.25)), -7.25);
    EXPECT_DOUBLE_EQ(v.WorldY(v.ScreenY(12.5, h), h), 12.5);
}

TEST(ToolpathViewTest, GridSteps) {
    // Spacing is step times scale, e.g. 0.5 px/mm × 50 mm = 25 px.
    const struct {
        double scale, stepMm, spacingPx;
    } cases[] = {
        {2, 10, 20}, {1, 20, 20}, {0.5, 50, 25}, {0.05, 500, 25}, {10, 2, 20}, {100, 0.2, 20},
    };
    for (const auto& c : cases) {
        PreviewTransform v;
        v.scale = c.scale;
        const PreviewGrid g = ComputePreviewGrid(v, 800, 600);
        EXPECT_DOUBLE_EQ(g.stepMm, c.stepMm) << c.scale;
        EXPECT_NEAR(g.spacingPx, c.spacingPx, 1e-9) << c.scale;
        EXPECT_TRUE(g.visible) << c.scale;
    }
}

// At scale 2 the spacing is 20 px and the origin sits at screen (333, 347), so the first lines
// fall at 13 and 7; remainder gives the distance to the nearest line.
TEST(ToolpathViewTest, GridPassesThroughTheOrigin) {
    PreviewTransform v;
    v.scale = 2;
    v.panX = 333;
    v.panY = 47;
    const PreviewGrid g = ComputePreviewGrid(v, 800, 600);
    ASSERT_TRUE(g.visible);
    EXPECT_GE(g.firstX, 0);
    EXPECT_LT(g.firstX, g.spacingPx);
    EXPECT_NEAR(std::remainder(v.ScreenX(0) - g.firstX, g.spacingPx), 0, 1e-9);
    EXPECT_NEAR(std::remainder(v.ScreenY(0, 600) - g.firstY, g.spacingPx), 0, 1e-9);
}

// Rows include points outside the 500 px canvas. The default scale 2 goes to 2.5 in and 1.6 out:
// factors 1.25 and 0.8 multiply to 1, so the step back restores scale and pan.
TEST(ToolpathViewTest, CanvasWheelKeepsThePointUnderTheMouse) {
    const int h = 500;
    const struct {
        double mx, my;
        bool in;
    } cases[] = {{0, 0, true}, {123, 456, true}, {700, 20, false}, {-50, 250, false}};
    for (const auto& c : cases) {
        PreviewTransform v;
        v.panX = 40;
        v.panY = -13;
        const double wx = v.WorldX(c.mx), wy = v.WorldY(c.my, h);
        v.ZoomAtMouse(c.in, c.mx, c.my, h);
        EXPECT_DOUBLE_EQ(v.scale, c.in ? 2.5 : 1.6) << c.mx;
        EXPECT_NEAR(v.ScreenX(wx), c.mx, 1e-9) << c.mx;
        EXPECT_NEAR(v.ScreenY(wy, h), c.my, 1e-9) << c.mx;

        // One step back at the same place restores the view.
        v.ZoomAtMouse(!c.in, c.mx, c.my, h);
        EXPECT_NEAR(v.scale, 2, 1e-12) << c.mx;
        EXPECT_NEAR(v.panX, 40, 1e-9) << c.mx;
        EXPECT_NEAR(v.panY, -13, 1e-9) << c.mx;
    }
}

// One step in and one out leave 0.99 of the scale, so these factors are not inverse;
// ZoomFromWindow takes no mouse position and leaves the pan alone.
TEST(ToolpathViewTest, WindowWheelScalesWithoutPanning) {
    PreviewTransform v;
    v.panX = 10;
    v.ZoomFromWindow(true);
    v.ZoomFromWindow(false);
    EXPECT_NEAR(v.scale, 2 * 0.99, 1e-12);
    EXPECT_EQ(v.panX, 10);
}

// A sequence of wheel events and the notches each one completes.
TEST(ToolpathViewTest, WheelFractionsAddUpToWholeNotches) {
    // Rests carry between events: 100 + 100 gives one notch and keeps 80, which 40 more completes.
    // A delta of zero or less counts as 120. The huge rows total 4e9, past int range, yet give
    // 16666666 then 16666667.
    struct Step {
        int rotation, delta, notches;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"classic wheel, one notch per event", {{120, 120, 1}, {-120, 120, -1}, {240, 120, 2}}},
        {"smooth fractions", {{40, 120, 0}, {40, 120, 0}, {40, 120, 1}, {50, 120, 0}}},
        {"overshoot keeps its rest", {{100, 120, 0}, {100, 120, 1}, {40, 120, 1}}},
        {"direction change drops the rest", {{100, 120, 0}, {-120, 120, -1}, {-100, 120, 0}}},
        {"no delta counts as 120", {{120, 0, 1}, {-60, -5, 0}, {-60, 0, -1}}},
        {"huge rotations", {{2000000000, 120, 16666666}, {2000000000, 120, 16666667}}},
    };
    for (const auto& c : cases) {
        WheelNotches wheel;
        for (size_t k = 0; k < c.steps.size(); ++k)
            EXPECT_EQ(wheel.Add(c.steps[k].rotation, c.steps[k].delta), c.steps[k].notches)
                << c.name << ", event " << k;
    }
}

// Zooming out far enough drove the scale to 0, where the view could never zoom back in.
TEST(ToolpathViewTest, ScaleStaysWithinItsLimits) {
    // 5000 steps of 0.8 would shrink any double to nothing, so the scale must stop at kMinScale
    // with a finite pan and still grow on the next step in.
    PreviewTransform v;
    for (int k = 0; k < 5000; ++k)
        v.ZoomAtMouse(false, 100, 100, 300);
    EXPECT_EQ(v.scale, PreviewTransform::kMinScale);
    EXPECT_TRUE(std::isfinite(v.panX) && std::isfinite(v.panY));
    v.ZoomAtMouse(true, 100, 100, 300);
    EXPECT_GT(v.scale, PreviewTransform::kMinScale);

    for (int k = 0; k < 5000; ++k)
        v.ZoomFromWindow(true);
    EXPECT_EQ(v.scale, PreviewTransform::kMaxScale);
}

TEST(ToolpathViewTest, ResetAndDrag) {
    PreviewTransform v;
    v.scale = 7;
    v.panY = 30;
    // Width 640 puts world x 0 at panX 320; panY becomes 0.
    v.Reset(1, 640);
    EXPECT_EQ(v.scale, 1);
    EXPECT_EQ(v.panX, 320);
    EXPECT_EQ(v.panY, 0);

    v.lastMouseX = 10;
    v.lastMouseY = 10;
    int dx = 0, dy = 0;
    // The move from (10, 10) to (15, 2) is (5, −8), added to the pan.
    v.DragTo(15, 2, dx, dy);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, -8);
    EXPECT_EQ(v.panX, 325);
    EXPECT_EQ(v.panY, -8);
    EXPECT_EQ(v.lastMouseX, 15);
}

TEST(ToolpathViewTest, NoGridBelowTwoPixels) {
    PreviewTransform v;
    v.scale = 1e-9;  // only reachable by assignment; the guard of the grid still holds
    EXPECT_FALSE(ComputePreviewGrid(v, 800, 600).visible);
}

// FitBox: the box centred, as large as the canvas less the margin allows, by its limiting side.
TEST(ToolpathViewTest, FitBoxCentresTheBoxInsideTheMargin) {
    // The scale is the smaller of (w − 40)/width and (h − 40)/height over non-zero sides, e.g. 100
    // × 50 on 240 × 240 gives min(2, 4) = 2. A point, or a 30 px canvas where 30 − 40 is negative,
    // keeps scale 2.
    const struct {
        const char* name;
        double minX, minY, maxX, maxY;
        int w, h;
        double scale;  // expected px/mm
    } rows[] = {
        {"wide plate, width limits", 0, 0, 450, 280, 500, 500, (500 - 40) / 450.0},
        {"tall part, height limits", -10, -100, 10, 100, 800, 240, (240 - 40) / 200.0},
        {"away from the origin", 1000, 2000, 1100, 2050, 240, 240, 2.0},
        {"horizontal line: its width alone", 0, 5, 100, 5, 540, 300, 5.0},
        {"vertical line: its height alone", 3, -50, 3, 50, 300, 540, 5.0},
        {"a single point keeps the point scale", 7, 7, 7, 7, 300, 300, 2.0},
        {"a canvas smaller than the margins keeps the point scale", 0, 0, 10, 10, 30, 30, 2.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PreviewTransform v;
        v.FitBox(r.minX, r.minY, r.maxX, r.maxY, r.w, r.h, 20, 2.0);
        EXPECT_NEAR(r.scale, v.scale, 1e-9);
        // The box's centre at the canvas's centre.
        EXPECT_NEAR(r.w / 2.0, v.ScreenX((r.minX + r.maxX) / 2), 1e-6);
        EXPECT_NEAR(r.h / 2.0, v.ScreenY((r.minY + r.maxY) / 2, r.h), 1e-6);
        // The 30 px row is excluded because its 20 px box cannot fit inside both 20 px margins.
        if (r.w > 40 && r.h > 40) {
            EXPECT_GE(v.ScreenX(r.minX), 20 - 1e-6);
            EXPECT_LE(v.ScreenX(r.maxX), r.w - 20 + 1e-6);
            EXPECT_GE(v.ScreenY(r.maxY, r.h), 20 - 1e-6);
            EXPECT_LE(v.ScreenY(r.minY, r.h), r.h - 20 + 1e-6);
        }
    }
}

}  // namespace
