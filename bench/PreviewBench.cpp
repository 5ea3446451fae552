// Benchmark of the toolpath preview's geometry on a generated plasma program: the full rebuild
// after a program is loaded (geometry from the program lines, then the picture of the view) and
// the picture alone (what a zoom or a pan costs), at a view that shows the whole sheet and at
// zoomed-in views, plus one click's hit test. Prints one table per program size.
//
// Usage: quilm_preview_bench [line count ...]   (default: 100000 1000000)

#include "ProgramGenerator.h"
#include "gcode/GcodeParser.h"
#include "preview/ToolpathGeometry.h"
#include "preview/ToolpathLod.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A view of width px with the world point (cx, cy) mm at the centre.
PreviewTransform ViewAt(double scale, double cx, double cy, int width) {
    PreviewTransform v;
    v.scale = scale;
    v.panX = width / 2.0 - scale * cx;
    v.panY = scale * cy;
    return v;
}

void RunOne(long lineCount) {
    GcodeParser parser;
    parser.SetSafeZ(10);
    const std::vector<ProgramLine> lines = parser.ParseText(GeneratePlasmaProgram(lineCount));
    if (lines.empty()) {
        std::fprintf(stderr, "program rejected: %s\n", parser.FirstError().c_str());
        return;
    }
    const int width = 1200, height = 800;
    const int repeats = 5;

    // Full rebuild: geometry and the picture of the whole sheet.
    ToolpathGeometry geometry;
    ToolpathLod lod;
    ToolpathPicture picture;
    double geometryMs = 0, fullMs = 0;
    const PreviewTransform whole = ViewAt(0.45, 1220, 620, width);
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        geometry.Build(lines);
        geometryMs += MsSince(t0);
        lod.Build(geometry, whole, width, height, picture);
        fullMs += MsSince(t0);
    }
    std::printf("\n%ld lines: %zu elements, %zu points (%.1f MiB of geometry)\n", lineCount,
                geometry.Elements().size(), geometry.Points().size(),
                (geometry.Points().size() * sizeof(ToolpathPoint) +
                 geometry.Elements().size() * sizeof(ToolpathElement)) /
                    1048576.0);
    std::printf("  full rebuild (geometry + picture of the sheet): %8.1f ms  (geometry %.1f ms)\n",
                fullMs / repeats, geometryMs / repeats);

    std::printf("  %-28s %10s %10s %10s %8s\n", "picture of the view", "ms", "points",
                "polylines", "arrows");
    const struct {
        const char* name;
        PreviewTransform view;
    } views[] = {
        {"whole sheet (0.45 px/mm)", whole},
        {"quarter (2 px/mm)", ViewAt(2, 600, 300, width)},
        {"one part (20 px/mm)", ViewAt(20, 1200, 600, width)},
        {"detail (500 px/mm)", ViewAt(500, 1200, 600, width)},
    };
    for (const auto& v : views) {
        const auto t0 = Clock::now();
        for (int r = 0; r < repeats; ++r)
            lod.Build(geometry, v.view, width, height, picture);
        std::printf("  %-28s %10.2f %10zu %10zu %8zu\n", v.name, MsSince(t0) / repeats,
                    picture.rapid.PointCount() + picture.feed.PointCount(),
                    picture.rapid.PolylineCount() + picture.feed.PolylineCount(),
                    picture.arrows.size());
    }

    // The window's wheel: from the view a program loads into (scale 2, the origin at the
    // canvas's centre), notches out and back in about the canvas's centre, a picture each.
    {
        PreviewTransform view;
        view.Reset(2.0, width);
        std::printf("  wheel notches from the window's start view (ms per picture):\n   ");
        for (int k = 0; k < 24; ++k) {
            view.ZoomAtMouse(k >= 12, width / 2.0, height / 2.0, height);
            const auto t0 = Clock::now();
            lod.Build(geometry, view, width, height, picture);
            std::printf(" %.1f@%.2f", MsSince(t0), view.scale);
        }
        std::printf("  (ms@px/mm)\n");
    }
    // A click's hit test (6 px pick radius) at the whole-sheet view and zoomed in on one part.
    const struct {
        const char* name;
        double scale;
    } clicks[] = {{"whole sheet", whole.scale}, {"one part", 20}};
    for (const auto& c : clicks) {
        const auto t0 = Clock::now();
        int found = 0;
        for (int r = 0; r < 20; ++r) {
            const double pick = 6 / c.scale;
            found += geometry.HitTest(100 + 100 * r, 600, pick * pick) >= 0 ? 1 : 0;
        }
        std::printf("  hit test of one click, %-12s %8.3f ms (%d of 20 found a line)\n", c.name,
                    MsSince(t0) / 20, found);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {100000, 1000000};
    for (long n : sizes)
        RunOne(n);
    return 0;
}
