// The rig itself against the real window: it connects to the simulator, runs a loaded program
// to its end and takes a screenshot.

#include <gtest/gtest.h>

#include <cmath>

#include "app/WindowRig.h"

namespace {

TEST(WindowRig, ConnectsLoadsRunsAndTakesAScreenshot) {
    WindowRig rig;
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X10 Y5 F1200\nG1 X0 Y0\nM30\n"));
    rig.Click(MyFrameTestAccess::RunButton(rig.Frame()));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Sim().Trace().size() >= 2 && rig.SimIdle(); }))
        << "the board ran the program";
    const auto end = rig.SimPosition();
    EXPECT_NEAR(0.0, end[0], 1e-3);
    EXPECT_NEAR(0.0, end[1], 1e-3);
    EXPECT_TRUE(rig.Screenshot((rig.Folder() / "after-run.png").string()));
    EXPECT_TRUE(rig.KeepScreenshot("rig-after-run"));
}

}  // namespace
