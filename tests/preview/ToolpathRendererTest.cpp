// The preview's picture in an image off the UI thread: what the image shows, and the render
// worker's promise that only the newest request's picture comes out, however the requests and
// the renders interleave.

#include "gcode/GcodeParser.h"
#include "preview/ToolpathRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::shared_ptr<const ToolpathGeometry> Build(const std::string& text) {
    GcodeParser parser;
    parser.SetMachineFeedInForce(true);  // geometry only: feed moves need no F here
    auto g = std::make_shared<ToolpathGeometry>();
    g->Build(parser.ParseText(text));
    return g;
}

// A 400 x 300 canvas at scale 2 with the origin in its middle.
PreviewTransform CentredView() {
    PreviewTransform view;
    view.scale = 2;
    view.panX = 200;
    return view;
}

TEST(ToolpathRasterTest, DrawsThePathsInTheirColoursOnTheBackground) {
    // A feed line 40 mm above the origin from x 0 to 100 mm: y = 150 - 80 = 70 px, x 200 to 400;
    // a rapid 30 mm below it.
    const auto g = Build("G0 X0 Y40\nG1 X100 Y40\nG0 X0 Y-30\n");
    ToolpathRaster raster;
    ToolpathImage image;
    const ToolpathStyle style;
    ASSERT_TRUE(raster.Render(g.get(), 1, CentredView(), 400, 300, style, {}, image));
    ASSERT_EQ(400, image.Width());
    ASSERT_EQ(300, image.Height());
    EXPECT_EQ(style.feed, image.Pixel(300, 70));
    EXPECT_EQ(style.background, image.Pixel(310, 205));  // between grid lines
    // The rapid back from (100, 40) to (0, -30) mm, (400, 70) to (200, 210) px: dashed, in the
    // rapid colour.
    int rapid = 0;
    for (int x = 200; x < 400; ++x)
        for (int y = 72; y < 300; ++y) {
            const ToolpathColour c = image.Pixel(x, y);
            rapid += c.r > 150 && c.b < 150;  // nearer the rapid colour than the others
        }
    EXPECT_GT(rapid, 60);

    // No geometry: the grid and the axes on the background.
    ASSERT_TRUE(raster.Render(nullptr, 0, CentredView(), 400, 300, style, {}, image));
    EXPECT_EQ(style.background, image.Pixel(310, 205));
    EXPECT_FALSE(image.Pixel(300, 70) == style.feed);
    EXPECT_FALSE(image.Pixel(200, 10) == style.background) << "the Y axis";
    // No canvas: no image.
    EXPECT_FALSE(raster.Render(g.get(), 1, CentredView(), 0, 300, style, {}, image));
    EXPECT_FALSE(image.Ok());
}

TEST(ToolpathRasterTest, ACancelledRenderGivesNoImage) {
    std::string text = "G0 X0 Y0\n";
    for (int k = 0; k < 40000; ++k)
        text += "G1 X" + std::to_string(k % 200) + " Y" + std::to_string(k / 200) + "\n";
    const auto g = Build(text);
    ToolpathRaster raster;
    ToolpathImage image;
    int asked = 0;
    const ToolpathCancelCheck cancelled = [&asked] { return ++asked >= 2; };
    EXPECT_FALSE(raster.Render(g.get(), 1, CentredView(), 400, 300, ToolpathStyle(), cancelled,
                               image));
    EXPECT_FALSE(image.Ok());
    EXPECT_EQ(2, asked) << "the render stops at the check that answers true";
    // The same view renders whole afterwards: the stopped picture was not kept.
    EXPECT_TRUE(raster.Render(g.get(), 1, CentredView(), 400, 300, ToolpathStyle(), {}, image));
}

// A render worker whose renders the test holds: each render waits at the gate until the test
// opens it, and tells which request it drew (by its generation).
struct HeldRenderer {
    std::mutex mutex;
    std::condition_variable changed;
    int open = 0;                   // renders let through the gate
    int atGate = 0;                 // renders that reached it
    std::vector<int> drawn;         // generations rendered to the end
    int ready = 0;                  // `ready` calls
    bool holdUntilCancelled = false;  // a render spins until it is overtaken
    std::unique_ptr<ToolpathRenderer> renderer;

    HeldRenderer() {
        renderer = std::make_unique<ToolpathRenderer>(
            [this] {
                std::lock_guard<std::mutex> lock(mutex);
                ++ready;
                changed.notify_all();
            },
            [this](const ToolpathRenderRequest& r, const ToolpathCancelCheck& cancelled,
                   ToolpathImage& out) {
                std::unique_lock<std::mutex> lock(mutex);
                ++atGate;
                changed.notify_all();
                changed.wait(lock, [&] { return open >= atGate; });
                if (holdUntilCancelled) {
                    lock.unlock();
                    while (!cancelled())
                        std::this_thread::sleep_for(1ms);
                    return false;
                }
                drawn.push_back(r.generation);
                out = ToolpathImage(4, 3);
                return true;
            });
    }
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 60s, pred);
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        ++open;
        changed.notify_all();
    }
    uint64_t Ask(int generation) {
        ToolpathRenderRequest r;
        r.generation = generation;
        r.width = 4;
        r.height = 3;
        return renderer->Request(std::move(r));
    }
};

TEST(ToolpathRendererTest, OnlyTheNewestRequestsPictureComesOut) {
    HeldRenderer h;
    EXPECT_FALSE(h.renderer->Take()) << "nothing asked yet";

    // Request 1 is under way (held at the gate) when 2 and 3 come: 2 never starts, 1 is dropped.
    h.Ask(1);
    ASSERT_TRUE(h.WaitFor([&] { return h.atGate == 1; }));
    h.Ask(2);
    const uint64_t third = h.Ask(3);
    EXPECT_FALSE(h.renderer->Take());
    h.Open();
    ASSERT_TRUE(h.WaitFor([&] { return h.atGate == 2; })) << "the newest request is rendered";
    h.Open();
    ASSERT_TRUE(h.WaitFor([&] { return h.ready == 1; }));
    std::optional<ToolpathRendered> got = h.renderer->Take();
    ASSERT_TRUE(got);
    EXPECT_EQ(third, got->id);
    EXPECT_EQ(3, got->generation);
    EXPECT_TRUE(got->image.Ok());
    EXPECT_FALSE(h.renderer->Take()) << "handed out once";
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        EXPECT_EQ(std::vector<int>({1, 3}), h.drawn);
    }
}

TEST(ToolpathRendererTest, AFinishedPictureOvertakenBeforeItIsTakenIsDropped) {
    // A picture finished and announced, then a new request (a new view) or a Cancel (a
    // program replaced) before the owner took it: the old picture never comes out.
    const struct {
        const char* name;
        bool cancel;
    } rows[] = {{"a newer request", false}, {"a cancel", true}};
    for (const auto& row : rows) {
        HeldRenderer h;
        h.open = 100;
        h.Ask(1);
        ASSERT_TRUE(h.WaitFor([&] { return h.ready == 1; })) << row.name;
        if (row.cancel) {
            h.renderer->Cancel();
            EXPECT_FALSE(h.renderer->Take()) << row.name;
            continue;
        }
        h.Ask(2);
        std::optional<ToolpathRendered> got = h.renderer->Take();
        if (!got) {
            ASSERT_TRUE(h.WaitFor([&] { return h.ready == 2; })) << row.name;
            got = h.renderer->Take();
        }
        ASSERT_TRUE(got) << row.name;
        EXPECT_EQ(2, got->generation) << row.name;
    }
}

TEST(ToolpathRendererTest, ARenderUnderWayStopsWhenOvertakenOrDestroyed) {
    HeldRenderer h;
    h.holdUntilCancelled = true;
    h.open = 100;
    h.Ask(1);
    ASSERT_TRUE(h.WaitFor([&] { return h.atGate == 1; }));
    h.Ask(2);  // stops render 1, then render 2 spins in its turn
    ASSERT_TRUE(h.WaitFor([&] { return h.atGate == 2; })) << "render 1 stopped";
    // The destructor stops render 2 and joins the worker, with no picture announced.
    h.renderer.reset();
    EXPECT_EQ(0, h.ready);
}

TEST(ToolpathRendererTest, TheDefaultRenderDrawsTheRequestsProgram) {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    ToolpathRenderer renderer([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ready = true;
        changed.notify_all();
    });
    ToolpathRenderRequest r;
    r.geometry = Build("G0 X0 Y40\nG1 X100 Y40\n");
    r.generation = 7;
    r.view = CentredView();
    r.width = 400;
    r.height = 300;
    renderer.Request(std::move(r));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return ready; }));
    }
    std::optional<ToolpathRendered> got = renderer.Take();
    ASSERT_TRUE(got);
    EXPECT_EQ(7, got->generation);
    EXPECT_EQ(ToolpathStyle().feed, got->image.Pixel(300, 70));
}

}  // namespace
