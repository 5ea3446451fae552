// Smoke test of the toolpath preview on a real canvas: the rendered picture shows the feed path
// in its colour on the background, and a click on the path selects its line.

#include "gcode/GcodeParser.h"
#include "ui/ToolpathPreview.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cmath>

namespace {

class FakePreviewHost final : public IToolpathPreviewHost {
  public:
    std::vector<ProgramLine> lines;
    std::vector<TracePoint> trace;
    int selected = -1;
    int clicks = 0;

    const std::vector<ProgramLine>& PreviewProgramLines() override { return lines; }
    void PreviewMachinePosition(double& x, double& y) override { x = y = 0; }
    const std::vector<TracePoint>& PreviewTracePoints() override { return trace; }
    int SelectedLine() override { return selected; }
    void OnPreviewLineClicked(int line) override {
        selected = line;
        ++clicks;
    }
};

struct ToolpathPreviewTest : ::testing::Test {
    void SetUp() override {
        if (wxTheApp == nullptr)
            GTEST_SKIP() << "no wx application in this suite";
        frame = new wxFrame(nullptr, wxID_ANY, "preview");
        preview = new ToolpathPreview(frame, host);
        frame->SetClientSize(400, 300);
        preview->SetSize(0, 0, 400, 300);
        frame->Show();
    }
    void TearDown() override {
        // Gone at once: a paint left pending for a frame destroyed later would reach the
        // fixture's host after the fixture is gone.
        delete frame;
    }

    FakePreviewHost host;
    wxFrame* frame = nullptr;
    ToolpathPreview* preview = nullptr;
};

TEST_F(ToolpathPreviewTest, RendersTheFeedPathAndPicksItsLine) {
    GcodeParser parser;
    // A horizontal feed line 40 mm above the origin, from x 0 to 100 mm.
    host.lines = parser.ParseText("G0 X0 Y40\nG1 X100 Y40 F600\n");
    preview->InvalidateProgram();
    preview->ResetView();  // the program fitted to the canvas
    ASSERT_TRUE(preview->ViewFitted());
    const PreviewTransform& v = preview->View();

    wxBitmap bitmap;
    preview->RenderPreview(bitmap, wxSize(400, 300));
    ASSERT_TRUE(bitmap.IsOk());
    const wxImage image = bitmap.ConvertToImage();
    // The row inside the 2.2 px line (not one it only touches, drawn antialiased).
    const int lineY = static_cast<int>(std::floor(v.ScreenY(40, 300)));
    const int midX = static_cast<int>(std::lround(v.ScreenX(50)));
    const ToolpathStyle colours = ToolpathPreviewColours().picture;
    EXPECT_EQ(image.GetRed(midX, lineY), colours.feed.r);
    EXPECT_EQ(image.GetGreen(midX, lineY), colours.feed.g);
    EXPECT_EQ(image.GetBlue(midX, lineY), colours.feed.b);

    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(wxPoint(midX, lineY + 2));
    click.SetEventObject(preview);
    preview->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(host.clicks, 1);
    EXPECT_EQ(host.selected, 1);

    click.SetPosition(wxPoint(midX, lineY + 50));  // far from every path
    preview->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(host.selected, -1);
}

// Redraw and a new program show the whole program inside the margin; a zoom is the operator's
// until the next Redraw; a canvas that grows keeps a fitted program in view.
TEST_F(ToolpathPreviewTest, TheWholeProgramIsInViewAfterLoadRedrawAndAResize) {
    GcodeParser parser;
    // A 450 x 280 mm plate away from the origin: at the old start view (scale 2, origin in the
    // middle) only its lower-left corner showed.
    host.lines = parser.ParseText("G0 X20 Y10\nG1 X470 Y10 F600\nG1 X470 Y290\nG1 X20 Y290\n"
                                  "G1 X20 Y10\n");
    auto inView = [&](double x, double y) {
        const wxSize size = preview->GetClientSize();
        const PreviewTransform& v = preview->View();
        const double m = ToolpathPreview::kFitMarginPx - 0.5;
        return v.ScreenX(x) >= m && v.ScreenX(x) <= size.x - m &&
               v.ScreenY(y, size.y) >= m && v.ScreenY(y, size.y) <= size.y - m;
    };
    auto wholePlateInView = [&] {
        return inView(0, 0) && inView(470, 290) && inView(20, 290) && inView(470, 10);
    };
    // The paints a shown canvas gets (the fit of a new program happens at its first paint).
    auto paintUntilFitted = [&] {
        for (int turn = 0; turn < 200 && !preview->ViewFitted(); ++turn) {
            preview->Refresh(false);
            preview->Update();
            wxTheApp->Yield(true);
            if (!preview->ViewFitted())
                wxMilliSleep(10);
        }
        return preview->ViewFitted();
    };
    preview->InvalidateProgram();
    EXPECT_TRUE(paintUntilFitted()) << "the paint fits the new program";
    EXPECT_TRUE(wholePlateInView());
    // It fills the canvas along its longer side: the fit is not just "small enough".
    EXPECT_NEAR(preview->View().ScreenX(470) - preview->View().ScreenX(0),
                400 - 2 * ToolpathPreview::kFitMarginPx, 1e-6);

    // The operator's zoom stays (also when the canvas changes size); Redraw fits again.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(wxPoint(200, 150));
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    wheel.SetEventObject(preview);
    preview->GetEventHandler()->ProcessEvent(wheel);
    const double zoomed = preview->View().scale;
    EXPECT_FALSE(preview->ViewFitted());
    EXPECT_FALSE(wholePlateInView());
    preview->SetSize(0, 0, 420, 320);
    EXPECT_FALSE(paintUntilFitted());
    EXPECT_DOUBLE_EQ(zoomed, preview->View().scale) << "a resize keeps the operator's zoom";
    preview->ResetView();
    EXPECT_TRUE(preview->ViewFitted());
    EXPECT_TRUE(wholePlateInView());

    // A canvas that grows (the window maximised) keeps the fitted program in view, larger.
    const double before = preview->View().scale;
    preview->SetSize(0, 0, 800, 600);
    EXPECT_TRUE(paintUntilFitted());
    EXPECT_TRUE(wholePlateInView());
    EXPECT_GT(preview->View().scale, before);

    // No program: the start view (scale 2, origin in the middle).
    host.lines.clear();
    preview->InvalidateProgram();
    EXPECT_TRUE(paintUntilFitted());
    EXPECT_DOUBLE_EQ(2.0, preview->View().scale);
    EXPECT_DOUBLE_EQ(400.0, preview->View().panX);
}

}  // namespace
