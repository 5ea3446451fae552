// The real main window against the board simulator: Run from line on a cut inside an M3 region.
// The machine rapids dark to the line's own start, the program's M3 lights the torch there, and
// the cut follows the program from that point; nothing of the ground before it is cut.

#include <gtest/gtest.h>

#include <cmath>

#include "app/WindowRig.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"

namespace {

using Access = MyFrameTestAccess;

TEST(RunFromLineWindow, ACutInsideAnM3RegionStartsDarkAtItsOwnStartThenLights) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    // File line 5 cuts X10 to X20; the machine stands at X0, and 0-10 is the program's dark
    // rapid and the first cut, both before the chosen line.
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG0 X5\nM3\nG1 X10 F900\nG1 X20\nG1 X30\nM5\nM30\n"));
    rig.Type(Access::StartLineEntry(f), "5", /*enter=*/true);
    rig.Click(Access::RunFromLineButton(f));

    constexpr double kTol = 0.05;
    double litBefore = -1, darkAfter = -1, litAt = -1;
    bool moved = false;
    ASSERT_TRUE(rig.PumpUntil([&] {
        const auto b = rig.Sim().State();
        const double x = b.positionMm[0];
        if (b.status.flags & kFlagMotionActive) moved = true;
        if (b.outputs[0] && litAt < 0) litAt = x;
        if (b.status.flags & kFlagMotionActive) {
            if (b.outputs[0] && x < 10 - kTol && litBefore < 0) litBefore = x;
            if (!b.outputs[0] && x > 10 + kTol && x < 30 - kTol) darkAfter = x;
        }
        return moved && rig.SimIdle() && std::abs(x - 30) < kTol && !b.outputs[0];
    })) << "X=" << rig.SimPosition()[0];
    EXPECT_LT(litBefore, 0) << "lit on the way to the line's start at X=" << litBefore;
    EXPECT_LT(darkAfter, 0) << "the cut ran without the torch at X=" << darkAfter;
    EXPECT_NEAR(litAt, 10, kTol) << "the torch came on at the line's own start";
    EXPECT_TRUE(rig.PumpUntil([&] {
        return WindowRig::ProgramCompleteBanner(Access::BannerText(f)->GetLabel());
    })) << Access::BannerText(f)->GetLabel();
    EXPECT_TRUE(rig.KeepScreenshot("run-from-line-end"));
}

// One line numbering: the operator reads a line's number in the list (the file's own, blank
// and comment lines counted), types it, and the run starts at that very line; every message
// names it. Run from line counted list rows from 0, so "line 100" was line 104 of the file.
TEST(RunFromLineWindow, TheEntryTakesTheFilesOwnLineNumber) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    // Records 0..4 at file lines 1, 5, 6, 8, 9 (a comment line, blank lines between).
    ASSERT_TRUE(rig.LoadProgram("G21 G90\n(plate)\n\n\nG0 X5\nG1 X10 F900\n\nG1 X20\nM30\n"));
    GcodeListBox* list = Access::GcodeList(f);
    ASSERT_EQ(5u, list->GetItemCount());
    EXPECT_EQ(8, list->FileLineOfRow(3)) << "the list shows the file's line numbers";
    EXPECT_EQ(Access::StartLineEntry(f)->GetValue(), "1") << "a new program starts at line 1";

    // Enter selects the row of that file line.
    rig.Type(Access::StartLineEntry(f), "8", /*enter=*/true);
    EXPECT_EQ(3, list->GetSelection());
    EXPECT_TRUE(rig.KeepScreenshot("run-from-line-numbers"));
    rig.Click(Access::RunFromLineButton(f));
    ASSERT_FALSE(rig.asked.empty());
    EXPECT_TRUE(rig.asked.back().Contains("8")) << rig.asked.back();
    EXPECT_TRUE(rig.asked.back().Contains("G1 X20")) << rig.asked.back();
    EXPECT_TRUE(rig.PumpUntil([&] {
        return Access::BannerText(f)->GetLabel() == TrFormat("banner.running_from_line", 8) ||
               WindowRig::ProgramCompleteBanner(Access::BannerText(f)->GetLabel());
    })) << Access::BannerText(f)->GetLabel();
    // It ran G1 X20 from where the machine stood: a straight move from X0 to X20.
    ASSERT_TRUE(rig.PumpUntil([&] {
        return rig.SimIdle() && std::abs(rig.SimPosition()[0] - 20) < 0.05;
    })) << "X=" << rig.SimPosition()[0];
    EXPECT_TRUE(rig.PumpUntil(
        [&] { return WindowRig::ProgramCompleteBanner(Access::BannerText(f)->GetLabel()); }))
        << Access::BannerText(f)->GetLabel();
    // At the end the entry names the file line the job ended at (G1 X20 at file line 8 or M30
    // at 9, as the board last reported), never a list row (3 or 4).
    const wxString ended = Access::StartLineEntry(f)->GetValue();
    EXPECT_TRUE(ended == "8" || ended == "9") << ended;

    // A line past the end is refused with the file's range.
    rig.Type(Access::StartLineEntry(f), "10");
    rig.Click(Access::RunFromLineButton(f));
    ASSERT_FALSE(rig.asked.empty());
    EXPECT_EQ(rig.asked.back(), TrFormat("message.run_from_line_out_of_range", 10, 1, 9));
}

}  // namespace
