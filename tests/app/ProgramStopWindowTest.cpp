// The real main window against the board simulator: an M0 between two cuts stops the job as a
// pause does. The board stands at the end of the first cut with output 1 off, the banner names
// the stop's line and says to press Resume, and the Resume lights the torch again (the
// program's M3) before the second cut moves.

#include <gtest/gtest.h>

#include <cmath>

#include "app/WindowRig.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"

namespace {

using Access = MyFrameTestAccess;

TEST(ProgramStopWindow, AnM0BetweenTwoCutsStopsDarkAndTheResumeLightsBeforeTheNextCut) {
    // Each program cuts X5 to X10, stops at an M0, then cuts X10 to X20 lit.
    const struct {
        const char* name;
        const char* program;
        int stopLine;  // the M0's line in the file, as the list numbers it
        const char* stopText;
    } cases[] = {
        {"the torch put out before the stop, lit again after it",
         "G21 G90\n\nG0 X5\nM3\nG1 X10 F900\nM5\nM0 (turn the sheet)\nM3\nG1 X20\nM5\nM30\n", 7,
         "M0 (turn the sheet)"},
    };
    for (const auto& c : cases) {
        WindowRig rig;
        MyFrame& f = rig.Frame();
        ASSERT_TRUE(rig.Connect()) << c.name;
        ASSERT_TRUE(rig.LoadProgram(c.program)) << c.name;
        rig.Click(Access::RunButton(f));

        constexpr double kTol = 0.05;
        const wxString stopText = TrFormat("banner.program_stop", 0, c.stopLine, wxString(c.stopText));
        wxWindow* banner = Access::BannerText(f);
        bool litOnTheFirstCut = false;
        ASSERT_TRUE(rig.PumpUntil([&] {
            const auto b = rig.Sim().State();
            if (b.outputs[0] && b.positionMm[0] > 5 + kTol) litOnTheFirstCut = true;
            return f.Runtime().paused.load() != 0 && !b.outputs[0] && rig.SimIdle() &&
                   banner->GetLabel() == stopText;
        })) << c.name << ": X=" << rig.SimPosition()[0] << " banner: " << banner->GetLabel();
        EXPECT_TRUE(litOnTheFirstCut) << c.name << ": the first cut ran lit";
        EXPECT_NEAR(rig.SimPosition()[0], 10, kTol) << c.name << ": stopped after the first cut";
        EXPECT_TRUE(rig.KeepScreenshot("program-stop-m0"));

        // The stop holds: five more statuses and nothing has moved or lit.
        const uint32_t rounds = f.Runtime().statusRounds.load();
        ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().statusRounds.load() - rounds >= 5; }));
        EXPECT_NEAR(rig.SimPosition()[0], 10, kTol) << c.name;
        EXPECT_FALSE(rig.Sim().State().outputs[0]) << c.name;
        EXPECT_EQ(banner->GetLabel(), stopText) << c.name << ": the banner stays while it stands";

        // Resume: the torch comes on at X10 before the second cut moves off it.
        rig.Click(Access::PauseButton(f));
        double litAt = -1, darkCutAt = -1;
        bool moved = false;
        ASSERT_TRUE(rig.PumpUntil([&] {
            const auto b = rig.Sim().State();
            const double x = b.positionMm[0];
            if (b.outputs[0] && litAt < 0) litAt = x;
            if ((b.status.flags & kFlagMotionActive) != 0) {
                moved = true;
                if (!b.outputs[0] && x > 10 + kTol && x < 20 - kTol) darkCutAt = x;
            }
            return moved && rig.SimIdle() && std::abs(x - 20) < kTol && !b.outputs[0];
        })) << c.name << ": X=" << rig.SimPosition()[0];
        EXPECT_NEAR(litAt, 10, kTol) << c.name << ": lit where the second cut starts";
        EXPECT_LT(darkCutAt, 0) << c.name << ": the second cut ran dark at X=" << darkCutAt;
        EXPECT_TRUE(rig.PumpUntil([&] {
            return WindowRig::ProgramCompleteBanner(banner->GetLabel());
        })) << c.name << ": " << banner->GetLabel();
    }
}

}  // namespace
