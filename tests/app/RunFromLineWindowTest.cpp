// The real main window against the board simulator: Run from line on a cut inside an M3 region.
// The machine rapids dark to the line's own start, the program's M3 lights the torch there, and
// the cut follows the program from that point; nothing of the ground before it is cut.

#include <gtest/gtest.h>

#include <cmath>

#include "app/WindowRig.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"

namespace {

using Access = MyFrameTestAccess;

TEST(RunFromLineWindow, ACutInsideAnM3RegionStartsDarkAtItsOwnStartThenLights) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    // Line 3 cuts X10 to X20; the machine stands at X0, and 0-10 is the program's dark rapid
    // and the first cut, both before the chosen line.
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG0 X5\nM3\nG1 X10 F900\nG1 X20\nG1 X30\nM5\nM30\n"));
    rig.Type(Access::StartLineEntry(f), "4", /*enter=*/true);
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
        return Access::BannerText(f)->GetLabel() == Tr("banner.program_complete");
    })) << Access::BannerText(f)->GetLabel();
    EXPECT_TRUE(rig.KeepScreenshot("run-from-line-end"));
}

}  // namespace
