// The preview's toolpath: elements from program lines, picking a line by a click, and the
// point-to-segment distance.

#include "gcode/GcodeParser.h"
#include "preview/ToolpathGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace {

std::vector<ProgramLine> Parse(const char* text) {
    GcodeParser parser;
    parser.SetMachineFeedInForce(true);  // geometry only: feed moves need no F here
    std::vector<ProgramLine> lines = parser.ParseText(text);
    EXPECT_FALSE(lines.empty()) << parser.FirstError();
    return lines;
}

// Points are floats: a chord end is within a float's rounding of coordinates this large (mm),
// one step in each of x and y.
double FloatStep(double magnitude) { return magnitude * std::numeric_limits<float>::epsilon(); }

ToolpathGeometry Build(const char* text) {
    ToolpathGeometry g;
    g.Build(Parse(text));
    return g;
}

TEST(ToolpathGeometryTest, PointSegmentDistance) {
    const struct {
        double px, py, ax, ay, bx, by, d2;
    } cases[] = {
        {0, 1, -1, 0, 1, 0, 1},   // above the middle
        {3, 0, -1, 0, 1, 0, 4},   // beyond the end: distance to b
        {-2, 1, -1, 0, 1, 0, 2},  // before the start: distance to a
        {2, 2, 1, 1, 1, 1, 2},    // a point segment
        {0, 0, -1, 0, 1, 0, 0},   // on the segment
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PointSegmentDistance2(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.d2, 1e-12)
            << c.px << "," << c.py;
}

TEST(ToolpathGeometryTest, ElementsOfLines) {
    const struct {
        const char* program;
        size_t elements;
        int chords;  // of the last element
        bool lastRapid;
    } cases[] = {
        {"G0 X10 Y0\nG1 X10 Y5\n", 2, 1, false},
        {"G1 X10\nG0 Y5\n", 2, 1, true},
        // A full circle: end equals start, 2 pi in chords of at most 0.05 rad.
        {"G0 X10 Y0\nG2 X10 Y0 I-10 J0\n", 2, 126, false},
        // 0.06 rad: two chords.
        {"G0 X10 Y0\nG3 X9.98200540 Y0.59964006 I-10 J0\n", 2, 2, false},
        // A dwell draws nothing.
        {"G1 X5\nG4 P1\n", 1, 1, false},
    };
    for (const auto& c : cases) {
        const ToolpathGeometry g = Build(c.program);
        ASSERT_EQ(g.Elements().size(), c.elements) << c.program;
        const ToolpathElement& last = g.Elements().back();
        EXPECT_EQ(last.pointCount - 1, c.chords) << c.program;
        EXPECT_EQ(last.rapid, c.lastRapid) << c.program;
    }
}

TEST(ToolpathGeometryTest, ArcWithoutOffsetsLeavesThePen) {
    ToolpathGeometry g;
    ProgramLine arc;
    arc.hasCode = true;
    arc.code = 2;
    arc.hasX = arc.hasY = true;
    arc.x = 7, arc.y = 2;
    double penX = 3, penY = 4;
    EXPECT_FALSE(g.BuildPreviewElement(arc, 0, penX, penY));
    EXPECT_EQ(penX, 3);
    EXPECT_EQ(penY, 4);

    // The next line starts where the line before the arc ended. (The parser refuses such an arc
    // as a bad arc; the preview still copes with lines that hold one.)
    std::vector<ProgramLine> lines = Parse("G1 X5 Y0\nG1 X7 Y2\nG1 X5 Y9\n");
    lines[1].code = 2;
    ToolpathGeometry h;
    h.Build(lines);
    ASSERT_EQ(h.Elements().size(), 2u);
    const ToolpathPoint start = h.Points()[h.Elements()[1].firstPoint];
    EXPECT_EQ(start.x, 5);
    EXPECT_EQ(start.y, 0);
    EXPECT_EQ(h.Elements()[1].line, 2);
}

TEST(ToolpathGeometryTest, ArcChordsLieOnTheCircleAndEndAtTheLineEnd) {
    const ToolpathGeometry g = Build("G0 X10 Y0\nG3 X-10 Y0 I-10 J0\n");
    const ToolpathElement& arc = g.Elements()[1];
    ASSERT_EQ(arc.pointCount, 64);  // ceil(pi / 0.05) = 63 chords
    for (int k = 0; k < arc.pointCount; ++k) {
        const ToolpathPoint& p = g.Points()[arc.firstPoint + k];
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 2 * FloatStep(10)) << k;
        EXPECT_GE(p.y, -FloatStep(10)) << k;  // counter-clockwise from +X: the upper half
    }
    EXPECT_EQ(g.Points()[arc.firstPoint + 63].x, -10);
}

TEST(ToolpathGeometryTest, HitTest) {
    // Lines 0-3: a square of side 10 from the origin; line 4 retraces the bottom side; line 5
    // is a full circle of radius 5 about (30, 0).
    const ToolpathGeometry g = Build(
        "G1 X10 Y0\nG1 X10 Y10\nG1 X0 Y10\nG1 X0 Y0\nG1 X10 Y0\nG0 X35 Y0\nG2 X35 Y0 I-5 J0\n");
    const double pick2 = 3.0 * 3.0;  // 6 pixels at scale 2
    const struct {
        double x, y;
        int line;
    } cases[] = {
        {5, 1, 0},     // the bottom side: lines 0 and 4 tie, the earlier wins
        {11, 5, 1},    // right side
        {5, 9, 2},     // top
        {-2.5, 5, 3},  // left, within the radius
        {5, 5, -1},    // the middle of the square, 5 mm from every side
        {20, 1, 5},    // on the rapid from (10, 0) to (35, 0)
        {30, 5.5, 6},  // top of the circle
        {30, -3.5, 6}, // inside, near the bottom of the circle
        {20, 4, -1},   // 4 mm above the rapid
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.HitTest(c.x, c.y, pick2), c.line) << c.x << "," << c.y;
}

TEST(ToolpathGeometryTest, HitTestAcrossManyBlocks) {
    // Far more elements than one block; the best candidate sits in a late block.
    std::string program;
    for (int k = 0; k < 1000; ++k)
        program += "G1 X" + std::to_string(k + 1) + " Y" + std::to_string(k % 2 ? 10 : 0) + "\n";
    const ToolpathGeometry g = Build(program.c_str());
    ASSERT_GT(g.Blocks().size(), 10u);
    EXPECT_EQ(g.HitTest(900.5, 5, 1.0), 900);
    EXPECT_EQ(g.HitTest(500, 30, 100.0), -1);
    EXPECT_EQ(g.FindElementOfLine(900), 900);
    EXPECT_EQ(g.FindElementOfLine(1000), -1);
}

// A random sheet: short feed lines, small and large arcs, full circles and long rapids across it.
std::string RandomSheet(std::mt19937& rng, int lines) {
    std::uniform_real_distribution<double> unit(0, 1);
    auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    std::string text;
    char buf[160];
    double x = 0, y = 0;
    for (int k = 0; k < lines; ++k) {
        const double roll = unit(rng);
        if (roll < 0.1) {
            x = pick(-500, 500), y = pick(-300, 300);
            std::snprintf(buf, sizeof buf, "G0 X%.4f Y%.4f\n", x, y);
        } else if (roll < 0.5) {
            x += pick(-2, 2), y += pick(-2, 2);
            std::snprintf(buf, sizeof buf, "G1 X%.4f Y%.4f\n", x, y);
        } else if (roll < 0.7) {
            std::snprintf(buf, sizeof buf, "G2 X%.4f Y%.4f I%.4f J0\n", x, y, pick(0.2, 3));
        } else {
            const double r = unit(rng) < 0.8 ? pick(0.5, 5) : pick(20, 200);
            const double a0 = pick(-3.1, 3.1), sweep = pick(-3, 3);
            const double cx = x - r * std::cos(a0), cy = y - r * std::sin(a0);
            const double ex = cx + r * std::cos(a0 + sweep), ey = cy + r * std::sin(a0 + sweep);
            std::snprintf(buf, sizeof buf, "G%d X%.4f Y%.4f I%.4f J%.4f\n", sweep < 0 ? 2 : 3, ex,
                          ey, cx - x, cy - y);
            x = ex, y = ey;
        }
        text += buf;
    }
    return text;
}

// The hit test as a walk over every segment of every element.
int HitTestEverySegment(const ToolpathGeometry& g, double x, double y, double maxDistance2) {
    double best = maxDistance2;
    int found = -1;
    for (const ToolpathElement& e : g.Elements())
        for (int k = 1; k < e.pointCount; ++k) {
            const ToolpathPoint& a = g.Points()[e.firstPoint + k - 1];
            const ToolpathPoint& b = g.Points()[e.firstPoint + k];
            const double d2 = PointSegmentDistance2(x, y, a.x, a.y, b.x, b.y);
            if (d2 < best) {
                best = d2;
                found = e.line;
            }
        }
    return found;
}

// The spatial index finds what a walk over every segment finds, at every pick radius, near the
// path, on it, far from it and outside the sheet.
TEST(ToolpathGeometryTest, HitTestThroughTheIndexMatchesAWalkOverEverySegment) {
    std::mt19937 rng(4106);
    std::uniform_real_distribution<double> unit(0, 1);
    const double radii[] = {0.001, 0.3, 4, 60, 1e5, std::numeric_limits<double>::infinity()};
    for (int program = 0; program < 3; ++program) {
        const ToolpathGeometry g = Build(RandomSheet(rng, 3000).c_str());
        ASSERT_FALSE(g.Empty());
        for (int click = 0; click < 400; ++click) {
            double x, y;
            if (click % 2 == 0) {  // near a point of the path
                const auto& p = g.Points()[static_cast<size_t>(unit(rng) * g.Points().size())];
                x = p.x + (unit(rng) - 0.5) * 2, y = p.y + (unit(rng) - 0.5) * 2;
            } else {  // anywhere, also beyond the sheet
                x = (unit(rng) - 0.5) * 1600, y = (unit(rng) - 0.5) * 1000;
            }
            for (const double r : radii) {
                ASSERT_EQ(g.HitTest(x, y, r * r), HitTestEverySegment(g, x, y, r * r))
                    << "program " << program << " click " << x << "," << y << " radius " << r;
            }
        }
    }
}

// A segment passes through the box: some of 65 points along it lie inside.
bool SegmentTouches(const ToolpathPoint& a, const ToolpathPoint& b, const ToolpathBounds& box) {
    for (int k = 0; k <= 64; ++k) {
        const double x = a.x + (b.x - a.x) * k / 64.0, y = a.y + (b.y - a.y) * k / 64.0;
        if (x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY)
            return true;
    }
    return false;
}

TEST(ToolpathGeometryTest, ElementsNearABoxHoldEveryElementThatCrossesIt) {
    std::mt19937 rng(3723);
    std::uniform_real_distribution<double> unit(0, 1);
    const ToolpathGeometry g = Build(RandomSheet(rng, 4000).c_str());
    size_t listed = 0;
    for (int query = 0; query < 200; ++query) {
        ToolpathBounds box;
        const double cx = (unit(rng) - 0.5) * 1100, cy = (unit(rng) - 0.5) * 700;
        const double half = query % 3 == 0 ? 0.5 : (query % 3 == 1 ? 8 : 40);
        box.Add(cx - half, cy - half);
        box.Add(cx + half, cy + half);
        std::vector<uint32_t> near;
        ASSERT_TRUE(g.ElementsNear(box, near)) << "a small box uses the index";
        ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
        ASSERT_EQ(std::adjacent_find(near.begin(), near.end()), near.end()) << "each once";
        listed += near.size();
        for (size_t e = 0; e < g.Elements().size(); ++e) {
            const ToolpathElement& element = g.Elements()[e];
            bool touches = false;
            for (int k = 1; k < element.pointCount && !touches; ++k)
                touches = SegmentTouches(g.Points()[element.firstPoint + k - 1],
                                         g.Points()[element.firstPoint + k], box);
            if (touches) {
                EXPECT_TRUE(std::binary_search(near.begin(), near.end(), uint32_t(e)))
                    << "element " << e << " crosses the box at " << cx << "," << cy;
            }
        }
    }
    EXPECT_LT(listed, 200 * g.Elements().size() / 10) << "the index keeps far elements out";
    // A box over the whole sheet leaves the walk to the caller.
    std::vector<uint32_t> all;
    EXPECT_FALSE(g.ElementsNear(g.Bounds(), all));
}

TEST(ToolpathGeometryTest, BoundsCoverEveryPoint) {
    const ToolpathGeometry g = Build("G0 X-5 Y2\nG1 X20 Y-3\nG3 X20 Y-3 I0 J4\n");
    EXPECT_DOUBLE_EQ(g.Bounds().minX, -5);
    EXPECT_NEAR(g.Bounds().maxX, 24, 0.01);  // a chord end, not the circle's extreme
    EXPECT_NEAR(g.Bounds().minY, -3, FloatStep(24));
    EXPECT_NEAR(g.Bounds().maxY, 5, 0.01);
    EXPECT_TRUE(Build("G4 P1\n").Empty());
}

}  // namespace
