// The real main window against the board simulator: a program run as the operator sees it (the
// read-outs, the current line, the preview, the Run button's states, the program-complete
// banner), the close while a job runs, and the configuration stored on the board at a close only
// when it changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/WindowRig.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"
#include "ui/ToolpathPreview.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

double ReadoutMm(MyFrame& f, int axis) {
    double value = 0;
    Access::Readout(f, axis)->GetValue().ToCDouble(&value);
    return value;
}

bool Received(const WindowRig& rig, PacketType type) {
    const std::vector<uint8_t> types = rig.ReceivedTypes();
    return std::find(types.begin(), types.end(), TypeByte(type)) != types.end();
}

// 40 mm out and back at 10 mm/s: long enough to watch the job between statuses.
const char* const kProgram = "G21 G90\nG1 X40 Y20 F600\nG1 X40 Y0\nG1 X0 Y0\nM30\n";

TEST(MainWindowRun, TheWindowFollowsTheJobFromRunToProgramComplete) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram(kProgram));
    wxWindow* run = Access::RunButton(f);
    ASSERT_TRUE(rig.PumpUntil([&] { return run->GetLabel() == Tr("button.run"); }));
    EXPECT_TRUE(rig.KeepScreenshot("window-idle"));

    rig.Click(run);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 5; }))
        << "the board moves";
    EXPECT_TRUE(rig.PumpUntil([&] { return run->GetLabel() == Tr("button.cancel"); }))
        << "Run becomes Cancel while the job runs";
    EXPECT_TRUE(Access::PauseButton(f)->IsEnabled());

    // The read-outs follow the board within a status period or two (10 mm/s, 50 ms statuses).
    for (int sample = 0; sample < 3; ++sample) {
        EXPECT_TRUE(rig.PumpUntil([&] {
            const auto board = rig.SimPosition();
            return std::abs(ReadoutMm(f, 0) - board[0]) < 1.5 &&
                   std::abs(ReadoutMm(f, 1) - board[1]) < 1.5 && ReadoutMm(f, 0) > 0;
        }, 5s)) << "sample " << sample << ": read-out " << ReadoutMm(f, 0) << " board "
                << rig.SimPosition()[0];
        rig.PumpFor(300ms);
    }
    // The current line advances: the list follows the line the board executes.
    EXPECT_TRUE(rig.PumpUntil([&] { return Access::GcodeList(f)->GetSelection() >= 2; }));

    // The preview draws the program (feed moves in the feed colour) and puts its crosshair on
    // the board's position. Its own picture is read, not the screen: other tests' windows may
    // share the display.
    ToolpathPreview* canvas = Access::PreviewCanvas(f);
    wxBitmap picture;
    canvas->RenderPreview(picture, canvas->GetClientSize());
    const wxColour feed = ToWxColour(ToolpathStyle().feed);
    EXPECT_GT(WindowRig::CountPixels(picture.ConvertToImage(), feed, 30), 40)
        << "the path is drawn";
    EXPECT_TRUE(rig.PumpUntil([&] {
        double x = 0, y = 0;
        rig.PreviewPosition(x, y);
        const auto board = rig.SimPosition();
        return std::abs(x - board[0]) < 1.5 && std::abs(y - board[1]) < 1.5;
    }, 5s));
    EXPECT_TRUE(rig.KeepScreenshot("window-running"));

    // The end: the program-complete banner, Run again, Pause disabled.
    ASSERT_TRUE(rig.PumpUntil([&] {
        return WindowRig::ProgramCompleteBanner(Access::BannerText(f)->GetLabel());
    })) << "banner: " << Access::BannerText(f)->GetLabel();
    EXPECT_NEAR(0.0, rig.SimPosition()[0], 1e-3);
    EXPECT_TRUE(rig.PumpUntil([&] { return run->GetLabel() == Tr("button.run"); }));
    EXPECT_TRUE(rig.PumpUntil([&] { return !Access::PauseButton(f)->IsEnabled(); }));
    EXPECT_EQ("0.00", Access::Readout(f, 0)->GetValue());
    EXPECT_TRUE(rig.KeepScreenshot("window-after-end"));
    // After its 3 s the complete banner gives way to the idle text.
    EXPECT_TRUE(rig.PumpUntil(
        [&] { return Access::BannerText(f)->GetLabel() == Tr("banner.idle"); }, 10s));
}

// A program without M2 or M30 whose last moves are short, and one that ends with M5 after its
// last move, ended on a grey "Ready": their last entries ran between two statuses, so the current
// line never reached the list's last line. Every normal end shows the green "Program complete".
TEST(MainWindowRun, EveryNormalEndOfAProgramShowsProgramComplete) {
    const struct {
        const char* name;
        const char* program;
    } cases[] = {
        {"M30", "G21 G90\nG1 X12 Y4 F1200\nG1 X0 Y0\nM30\n"},
        {"M2", "G21 G90\nG1 X12 F1200\nG1 X0\nM2\n"},
        {"no M2 or M30, short last moves",
         "G21 G90\nG1 X12 F1200\nG1 X12.05\nG1 X12.1\nG1 X12.15\nG1 X12.2\n"},
        {"M5 after the last move", "G21 G90\nM3\nG1 X12 F1200\nG1 X0\nM5\n"},
    };
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    wxWindow* run = Access::RunButton(f);
    wxWindow* banner = Access::BannerText(f);
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.LoadProgram(c.program)) << c.name;
        // The previous end's banner has given way (it holds 3 s), so the next one is this run's.
        ASSERT_TRUE(rig.PumpUntil([&] {
            return banner->GetLabel() == Tr("banner.idle") && run->GetLabel() == Tr("button.run");
        })) << c.name << ": " << banner->GetLabel();
        rig.Click(run);
        ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().run.load() != 0; })) << c.name;
        EXPECT_TRUE(rig.PumpUntil(
            [&] { return WindowRig::ProgramCompleteBanner(banner->GetLabel()); }))
            << c.name << ": " << banner->GetLabel();
        EXPECT_TRUE(rig.PumpUntil([&] { return run->GetLabel() == Tr("button.run"); })) << c.name;
        EXPECT_TRUE(rig.SimIdle()) << c.name;
        if (std::string(c.name) == "M5 after the last move") {
            EXPECT_TRUE(rig.KeepScreenshot("program-complete-after-m5"));
        }
    }
}

TEST(MainWindowRun, ClosingDuringAJobAsksThenStopsTheBoard) {
    struct Row {
        const char* name;
        int answer;
        bool closes;
    };
    for (const Row& row : {Row{"no keeps the job", wxNO, false}, Row{"yes stops it", wxYES, true}}) {
        SCOPED_TRACE(row.name);
        WindowRig rig;
        ASSERT_TRUE(rig.Connect());
        ASSERT_TRUE(rig.LoadProgram(kProgram));
        rig.Click(Access::RunButton(rig.Frame()));
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 3; }));
        rig.answer = [&](const wxString&, long) { return row.answer; };
        rig.Sim().ClearRecords();
        rig.asked.clear();  // the connect's own notices (the board's key at a first session)

        EXPECT_EQ(row.closes, rig.CloseWindow());
        ASSERT_EQ(1u, rig.asked.size());
        EXPECT_EQ(Tr("message.close_job_active"), rig.asked[0]);
        if (!row.closes) {
            const double x = rig.SimPosition()[0];
            EXPECT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > x + 2; }))
                << "the job goes on";
            EXPECT_FALSE(Received(rig, PacketType::StopMotion));
            continue;
        }
        EXPECT_TRUE(Received(rig, PacketType::StopMotion));
        const boardsim::BoardState board = rig.Sim().State();
        EXPECT_FALSE(board.outputs[0] || board.outputs[1] || board.outputs[2]);
        EXPECT_EQ(0, board.spindlePermille);
        const double x = rig.SimPosition()[0];
        EXPECT_TRUE(rig.Sim().WaitUntil([](const boardsim::BoardState& s) {
            return (s.status.flags & kFlagMotionActive) == 0;
        }, 5s)) << "the board stopped";
        EXPECT_LT(rig.SimPosition()[0], x + 1.0);
    }
}

// The shutdown the application runs by itself when it must end while a box is open: the board is
// stopped and the settings saved as by a close, and the window stays; a close after it still
// goes, with nothing more sent to the board.
TEST(MainWindowRun, TheShutDownStopsTheBoardAndSavesButLeavesTheWindow) {
    WindowRig rig;
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram(kProgram));
    rig.Click(Access::RunButton(rig.Frame()));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 3; }));
    rig.Sim().ClearRecords();
    std::filesystem::remove(rig.Folder() / "settings.ini");

    rig.Frame().ShutDown();
    EXPECT_TRUE(Received(rig, PacketType::StopMotion));
    EXPECT_FALSE(rig.Sim().State().outputs[0]);
    EXPECT_TRUE(rig.Sim().WaitUntil(
        [](const boardsim::BoardState& s) { return (s.status.flags & kFlagMotionActive) == 0; },
        5s))
        << "the board stopped";
    EXPECT_TRUE(std::filesystem::exists(rig.Folder() / "settings.ini"));
    EXPECT_FALSE(rig.Frame().IsConnected());
    ASSERT_TRUE(rig.FrameAlive());

    rig.Sim().ClearRecords();
    ASSERT_TRUE(rig.CloseWindow(true));
    EXPECT_TRUE(rig.ReceivedTypes().empty()) << "the link was closed by the shutdown";
}

TEST(MainWindowRun, TheCloseStoresTheConfigurationOnTheBoardOnlyWhenItChanged) {
    struct Row {
        const char* name;
        double speedChange;
        bool saved;
    };
    for (const Row& row : {Row{"unchanged", 0, false}, Row{"a changed speed", 250, true}}) {
        SCOPED_TRACE(row.name);
        WindowRig rig;
        ASSERT_TRUE(rig.Connect());
        rig.Sim().ClearRecords();
        // The operator's change goes through the settings tab, whose values the close applies.
        if (row.speedChange != 0) {
            FrameSettingsView& controls = Access::SettingsControls(rig.Frame());
            wxString text;
            ASSERT_TRUE(controls.GetText(SettingsControl::AxisSpeedEntry, text));
            double speed = 0;
            ASSERT_TRUE(text.ToCDouble(&speed)) << text;
            controls.SetText(SettingsControl::AxisSpeedEntry,
                             wxString::FromCDouble(speed + row.speedChange));
        }
        ASSERT_TRUE(rig.CloseWindow());
        EXPECT_EQ(row.saved, Received(rig, PacketType::SaveConfig));
        EXPECT_EQ(row.saved, Received(rig, PacketType::SetConfig));
    }
}

}  // namespace
