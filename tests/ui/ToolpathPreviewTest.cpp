// Smoke test of the toolpath preview on a real canvas: the rendered picture shows the feed path
// in its colour on the background, and a click on the path selects its line.

#include "gcode/GcodeParser.h"
#include "ui/ToolpathPreview.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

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
        if (frame != nullptr)
            frame->Destroy();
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
    preview->ResetView();  // scale 2, origin at (200, 150)

    wxBitmap bitmap;
    preview->RenderPreview(bitmap, wxSize(400, 300));
    ASSERT_TRUE(bitmap.IsOk());
    const wxImage image = bitmap.ConvertToImage();
    // The feed line is at y = 150 - 80 = 70 from x 200 to 400.
    const ToolpathStyle colours = ToolpathPreviewColours().picture;
    EXPECT_EQ(image.GetRed(300, 70), colours.feed.r);
    EXPECT_EQ(image.GetGreen(300, 70), colours.feed.g);
    EXPECT_EQ(image.GetBlue(300, 70), colours.feed.b);
    EXPECT_EQ(image.GetBlue(310, 205), colours.background.b);  // between grid lines

    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(wxPoint(300, 72));
    click.SetEventObject(preview);
    preview->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(host.clicks, 1);
    EXPECT_EQ(host.selected, 1);

    click.SetPosition(wxPoint(300, 120));  // 25 mm away
    preview->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(host.selected, -1);
}

}  // namespace
