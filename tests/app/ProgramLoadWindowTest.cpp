// Loading a big program in the real window: the load ran on the UI thread, so a million-line
// program froze the window for seconds and a click was handled only at the load's end. The load
// now runs on a worker with a progress bar and a Cancel; the window answers throughout, Run
// waits for the new program, and Cancel leaves the old program listed and loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <sys/stat.h>
#include <wx/gauge.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/WindowRig.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"
#include "ui/ToolpathPreview.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

const char* const kOldProgram = "G0 X1 Y1\nG1 X20 Y5 F600\nG1 X1 Y1\n";

// Rows of short cuts and small arcs, as a plasma nest has them: each group of four lines goes up
// and back, then a half circle to the next group.
std::string BigProgram(int lines) {
    std::string text = "G21 G90\n";
    char line[96];
    for (int k = 0; k < lines; ++k) {
        const int group = k / 4;
        const double x = (group % 200) * 0.5, y = (group / 200) * 0.5;
        switch (k % 4) {
        case 1:
            std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f F1500\n", x, y + 0.25);
            break;
        case 3:
            std::snprintf(line, sizeof line, "G2 X%.3f Y%.3f I0.25 J0\n", x + 0.5, y);
            break;
        default:
            std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f F1500\n", x, y);
            break;
        }
        text += line;
    }
    return text;
}

bool ReceivedSegments(const WindowRig& rig) {
    for (uint8_t type : rig.ReceivedTypes()) {
        if (type == TypeByte(PacketType::SegmentBatch))
            return true;
    }
    return false;
}

TEST(ProgramLoadWindow, TheWindowAnswersWhileAProgramLoadsAndCancelKeepsTheOldOne) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram(kOldProgram, "old.nc"));
    GcodeListBox* list = Access::GcodeList(f);
    wxGauge* gauge = Access::LoadGauge(f);
    wxWindow* cancel = Access::CancelLoadButton(f);
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    ProgramFile& files = Access::Program(f);
    ASSERT_NE(nullptr, gauge);
    ASSERT_NE(nullptr, cancel);
    EXPECT_FALSE(gauge->IsShown());
    EXPECT_FALSE(cancel->IsShown());
    const int oldGeneration = preview->ProgramGeneration();

    // A pipe holds the load under way (its worker waits for the text) for as long as the test
    // needs, whatever the machine's load.
    const fs::path pipe = rig.Folder() / "big.nc";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    files.StartLoad(wxString::FromUTF8(pipe.string()));
    ASSERT_TRUE(files.LoadUnderWay());
    rig.PumpFor(100ms);
    EXPECT_TRUE(gauge->IsShown());
    EXPECT_TRUE(cancel->IsShown());

    // A real click is handled at once: the preview's Redraw fits a zoomed view again.
    preview->ZoomFromWindow(true);
    ASSERT_FALSE(preview->ViewFitted());
    rig.MouseClick(Access::RedrawButton(f));
    EXPECT_TRUE(rig.PumpUntil([&] { return preview->ViewFitted(); }))
        << "the click on Redraw waits for the load";
    // Run waits for the program being loaded; nothing is sent to the board.
    rig.Click(Access::RunButton(f));
    EXPECT_TRUE(rig.PumpUntil([&] {
        return Access::BannerText(f)->GetLabel() == Tr("banner.program_loading");
    })) << "banner: " << Access::BannerText(f)->GetLabel();
    EXPECT_FALSE(ReceivedSegments(rig));
    EXPECT_TRUE(rig.KeepScreenshot("program-loading"));

    // Cancel: the old program stays listed, named and drawn.
    rig.MouseClick(cancel);
    ASSERT_TRUE(rig.PumpUntil([&] { return !files.LoadUnderWay(); }))
        << "the click on Cancel is handled";
    EXPECT_FALSE(gauge->IsShown());
    EXPECT_FALSE(cancel->IsShown());
    // The cancelled worker now reads a whole program and ends; what it made never arrives.
    const std::string big = BigProgram(200000);
    {
        std::ofstream out(pipe, std::ios::binary);
        out << big;
    }
    rig.PumpFor(1500ms);
    EXPECT_EQ(3u, list->GetItemCount());
    EXPECT_EQ("G1 X20 Y5 F600", list->LineText(1).utf8_string());
    EXPECT_EQ("old.nc", Access::FileNameText(f)->GetLabel().utf8_string());
    EXPECT_EQ(oldGeneration, preview->ProgramGeneration()) << "the old picture stays";
    EXPECT_TRUE(rig.KeepScreenshot("program-load-cancelled"));

    // The same program from a file loads whole, and Run then takes it.
    fs::remove(pipe);
    ASSERT_TRUE(rig.LoadProgram(big, "big.nc"))
        << (rig.warnings.empty() ? wxString("no warning") : rig.warnings.back());
    EXPECT_EQ(200001u, list->GetItemCount());
    EXPECT_EQ("big.nc", Access::FileNameText(f)->GetLabel().utf8_string());
    EXPECT_NE(oldGeneration, preview->ProgramGeneration());
    EXPECT_FALSE(gauge->IsShown());
    EXPECT_TRUE(rig.KeepScreenshot("program-loaded-big"));
}

// Every status redrew the whole preview (the picture's cache held the selected line), and every
// wheel notch made a new picture: a million-line job took a core of the UI thread. Now the
// current line, the crosshair and a turning wheel cost no new picture; the sharp picture comes
// once, when the wheel rests.
TEST(ProgramLoadWindow, StatusesAndWheelNotchesMakeNoNewPictureUntilTheWheelRests) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.LoadProgram(BigProgram(2000), "rows.nc"));
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    preview->Refresh(false);
    preview->Update();
    const uint64_t pictures = preview->PictureBuilds();
    ASSERT_GT(pictures, 0u);

    // The current line moving as statuses report it, and the crosshair with the machine.
    for (int line = 1; line < 40; line += 3) {
        Access::PreviewHost(f).OnPreviewLineClicked(line);
        preview->Refresh(false);
        preview->Update();
    }
    EXPECT_EQ(pictures, preview->PictureBuilds()) << "a new current line made a new picture";

    for (int notch = 0; notch < 5; ++notch) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.SetEventObject(preview);
        wheel.m_wheelRotation = -120;
        wheel.m_wheelDelta = 120;
        wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        wheel.m_x = preview->GetClientSize().GetWidth() / 2;
        wheel.m_y = preview->GetClientSize().GetHeight() / 2;
        preview->GetEventHandler()->ProcessEvent(wheel);
    }
    EXPECT_FALSE(preview->WheelResting());
    EXPECT_EQ(pictures, preview->PictureBuilds()) << "each notch made a new picture";
    EXPECT_TRUE(rig.KeepScreenshot("preview-wheel-scaled"));
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->PictureBuilds() == pictures + 1; }))
        << "the sharp picture after the wheel rested";
    EXPECT_TRUE(preview->WheelResting());
    rig.PumpFor(300ms);
    EXPECT_EQ(pictures + 1, preview->PictureBuilds());
    EXPECT_TRUE(rig.KeepScreenshot("preview-wheel-rested"));
}

// The preview shows the whole program on load and on Redraw: a 450 x 280 mm plate showed only
// its lower-left corner (the start view was scale 2 with the origin in the middle), and the
// operator zoomed and panned before every job.
TEST(ProgramLoadWindow, TheWholePlateIsInViewAfterLoadAndAfterRedraw) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG0 X20 Y10\nG1 X470 Y10 F3000\nG1 X470 Y290\n"
                                "G1 X20 Y290\nG1 X20 Y10\nM30\n",
                                "plate.nc"));
    auto plateInView = [&] {
        const wxSize size = preview->GetClientSize();
        const PreviewTransform& v = preview->View();
        const std::pair<double, double> corners[] = {{20, 10}, {470, 290}, {0, 0}};
        for (const auto& [x, y] : corners) {
            if (v.ScreenX(x) < 0 || v.ScreenX(x) > size.x || v.ScreenY(y, size.y) < 0 ||
                v.ScreenY(y, size.y) > size.y)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->ViewFitted() && preview->PictureCurrent(); }))
        << "the loaded program fitted and drawn";
    EXPECT_TRUE(plateInView());
    // The plate fills the canvas along one side, inside the margin.
    const PreviewTransform& v = preview->View();
    const wxSize size = preview->GetClientSize();
    const double across = std::max((v.ScreenX(470) - v.ScreenX(0)) / size.x,
                                   (v.ScreenY(0, size.y) - v.ScreenY(290, size.y)) / size.y);
    EXPECT_GT(across, 0.8) << "the plate is drawn large, not only inside";
    // The picture shows the plate's far corner: the feed colour near (470, 290).
    const wxImage picture = [&] {
        wxBitmap bitmap;
        preview->RenderPreview(bitmap, size);
        return bitmap.ConvertToImage();
    }();
    const ToolpathStyle colours = ToolpathPreviewColours().picture;
    const int cx = static_cast<int>(v.ScreenX(470)), cy = static_cast<int>(v.ScreenY(150, size.y));
    EXPECT_GT(WindowRig::CountPixels(picture.GetSubImage(wxRect(cx - 3, cy - 3, 7, 7)),
                                     ToWxColour(colours.feed), 40),
              0)
        << "the plate's right edge is drawn";
    EXPECT_TRUE(rig.KeepScreenshot("preview-plate-after-load"));

    // The operator zooms in: the plate leaves the view; Redraw brings all of it back.
    for (int k = 0; k < 4; ++k)
        preview->ZoomFromWindow(true);
    ASSERT_FALSE(preview->ViewFitted());
    rig.MouseClick(Access::RedrawButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->ViewFitted() && preview->PictureCurrent(); }))
        << "Redraw fits the program again";
    EXPECT_TRUE(plateInView());
    EXPECT_TRUE(rig.KeepScreenshot("preview-plate-after-redraw"));
}

}  // namespace

// Holds the preview's renders at the worker's gate until the test lets them through, and tells
// which requests reached it. Let go (and the gate removed) before the preview goes.
class RenderHold {
  public:
    explicit RenderHold(ToolpathPreview* preview) : preview_(preview) {
        preview_->SetRenderGate([this](const ToolpathRenderRequest& r) {
            std::unique_lock<std::mutex> lock(mutex_);
            seen_.push_back(r);
            changed_.notify_all();
            changed_.wait(lock, [this] { return !holding_; });
        });
    }
    ~RenderHold() {
        preview_->SetRenderGate({});
        LetGo();
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    size_t Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.size();
    }
    ToolpathRenderRequest SeenAt(size_t k) {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.at(k);
    }

  private:
    ToolpathPreview* preview_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ToolpathRenderRequest> seen_;
    bool holding_ = true;
};

// The picture is rendered on a worker; the paint shows the old picture scaled until the new one
// is ready. A render the view left before it finished (the wheel turned again) is dropped: the
// picture shown sharp is always the one of the current view.
TEST(ProgramLoadWindow, ARenderOvertakenByANewViewIsNeverShown) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.LoadProgram(BigProgram(2000), "rows.nc"));
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    ASSERT_TRUE(preview->PictureCurrent());
    const uint64_t pictures = preview->PictureBuilds();
    const double startScale = preview->View().scale;
    RenderHold hold(preview);

    // A zoom: once the wheel rests its render starts and is held.
    preview->ZoomFromWindow(true);
    const double first = preview->View().scale;
    ASSERT_TRUE(rig.PumpUntil([&] { return hold.Seen() == 1; }));
    EXPECT_EQ(first, hold.SeenAt(0).view.scale);
    // The window answers meanwhile, showing the old picture scaled.
    rig.PumpFor(100ms);
    EXPECT_FALSE(preview->PictureCurrent());
    EXPECT_EQ(startScale, preview->ShownKey().scale);
    EXPECT_TRUE(rig.KeepScreenshot("preview-render-held"));

    // Another zoom while that render is held: the first picture is outdated before it is made.
    preview->ZoomFromWindow(true);
    const double second = preview->View().scale;
    ASSERT_NE(first, second);
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->WheelResting(); }));
    rig.PumpFor(50ms);
    hold.LetGo();
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->PictureCurrent(); }));
    EXPECT_EQ(second, preview->ShownKey().scale);
    EXPECT_EQ(pictures + 1, preview->PictureBuilds()) << "the outdated picture was shown";
    ASSERT_EQ(2u, hold.Seen()) << "the second view is rendered after the first stopped";
    EXPECT_EQ(second, hold.SeenAt(1).view.scale);
    rig.PumpFor(300ms);
    EXPECT_EQ(pictures + 1, preview->PictureBuilds());
    EXPECT_TRUE(rig.KeepScreenshot("preview-render-current"));
}

// A program replaced while its picture is rendered: the old program's picture stands until the
// new one's is ready, and the old render never comes out, however late it finishes.
TEST(ProgramLoadWindow, AProgramReplacedDuringItsRenderIsNeverDrawn) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    // The old program: a feed line 40 mm above the origin; the new one: 40 mm below it.
    ASSERT_TRUE(rig.LoadProgram("G0 X0 Y40\nG1 X60 Y40 F600\n", "above.nc"));
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    const int oldGeneration = preview->ProgramGeneration();
    const uint64_t pictures = preview->PictureBuilds();
    const PreviewTransform view = preview->View();
    const int h = preview->GetClientSize().GetHeight();
    const int x = static_cast<int>(view.ScreenX(30));
    const int above = static_cast<int>(view.ScreenY(40, h));
    const ToolpathColour feed = ToolpathStyle().feed;
    ASSERT_EQ(feed, preview->ShownPicture().Pixel(x, above));
    RenderHold hold(preview);

    // The old program's render of a new view is under way (held) when the new program comes.
    preview->ZoomFromWindow(true);
    preview->ZoomFromWindow(false);  // back near the same view, a new key all the same
    ASSERT_TRUE(rig.PumpUntil([&] { return hold.Seen() == 1; }));
    EXPECT_EQ(oldGeneration, hold.SeenAt(0).generation);
    const fs::path below = rig.Folder() / "below.nc";
    {
        std::ofstream out(below, std::ios::binary);
        // The rapid up to Y40 at X60 keeps Y40 in the new program's fitted view, where the old
        // program's line (at X30) must not show.
        out << "G0 X0 Y-40\nG1 X60 Y-40 F600\nG0 X60 Y40\n";
    }
    bool installed = false;
    Access::Program(f).StartLoad(wxString::FromUTF8(below.string()),
                                 [&](bool ok) { installed = ok; });
    ASSERT_TRUE(rig.PumpUntil([&] { return installed || !Access::Program(f).LoadUnderWay(); }));
    ASSERT_TRUE(installed);
    ASSERT_NE(oldGeneration, preview->ProgramGeneration());
    rig.PumpFor(100ms);
    EXPECT_EQ(oldGeneration, preview->ShownKey().programGeneration) << "the old picture stands";
    EXPECT_TRUE(rig.KeepScreenshot("preview-program-replaced-held"));

    hold.LetGo();
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->PictureCurrent(); }));
    EXPECT_EQ(preview->ProgramGeneration(), preview->ShownKey().programGeneration);
    EXPECT_EQ(pictures + 1, preview->PictureBuilds()) << "the old program's render was shown";
    const PreviewTransform now = preview->View();
    const int nx = static_cast<int>(now.ScreenX(30));
    EXPECT_EQ(feed, preview->ShownPicture().Pixel(nx, static_cast<int>(now.ScreenY(-40, h))));
    EXPECT_FALSE(preview->ShownPicture().Pixel(nx, static_cast<int>(now.ScreenY(40, h))) == feed)
        << "the old program is drawn";
    EXPECT_TRUE(rig.KeepScreenshot("preview-program-replaced"));
}
