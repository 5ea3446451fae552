// The real main window against the board simulator: Pause in a cut leaves the board standing
// with output 1 off, and Resume lights it again (the program's M3, with its dwell) before the
// first motion packet after the pause.

#include <gtest/gtest.h>

#include "app/WindowRig.h"
#include "link/WireProtocol.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

constexpr int kDwellMs = 300;

bool IsMotion(uint8_t type) {
    return type == TypeByte(PacketType::Move) || type == TypeByte(PacketType::SegmentBatch) ||
           type == TypeByte(PacketType::ResumeMotion) || type == TypeByte(PacketType::Jog);
}

TEST(PauseTorchWindow, PauseInACutSwitchesTheTorchOffAndResumeLightsItBeforeTheFirstMotion) {
    RigOptions options;
    options.extraSettings = "[Spindle]\nDwellMs=" + std::to_string(kDwellMs);
    WindowRig rig(options);
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG0 X5\nM3\nG1 X60 F900\nM5\nM30\n"));
    const auto boardOut1 = [&] { return rig.Sim().State().outputs[0]; };

    rig.Click(Access::RunButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return boardOut1() && rig.SimPosition()[0] > 12; }));
    rig.Click(Access::PauseButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().paused.load() != 0; }));
    EXPECT_FALSE(boardOut1()) << "the pause settled with the torch on";
    const double pausedX = rig.SimPosition()[0];
    EXPECT_GT(pausedX, 12);
    EXPECT_LT(pausedX, 59) << "paused inside the cut";
    // Standing in the pause: dark all along.
    bool litPaused = false;
    rig.PumpUntil([&] {
        litPaused = litPaused || boardOut1();
        return false;
    }, 1s);
    EXPECT_FALSE(litPaused);
    EXPECT_TRUE(rig.KeepScreenshot("pause-torch-paused"));

    const size_t mark = rig.Sim().ReceivedLog().size();
    rig.Click(Access::PauseButton(f));  // Resume
    ASSERT_TRUE(rig.PumpUntil([&] { return boardOut1() && rig.SimPosition()[0] > pausedX + 3; }));
    EXPECT_TRUE(rig.KeepScreenshot("pause-torch-resumed"));

    const auto log = rig.Sim().ReceivedLog();
    size_t lit = log.size(), motion = log.size();
    for (size_t k = mark; k < log.size(); ++k) {
        if (!log[k].accepted) continue;
        if (lit == log.size() && log[k].type == TypeByte(PacketType::SetOut1)) lit = k;
        if (motion == log.size() && IsMotion(log[k].type)) motion = k;
    }
    ASSERT_LT(lit, log.size());
    ASSERT_LT(motion, log.size());
    EXPECT_LT(lit, motion) << "output 1 on before the first motion packet";
    EXPECT_GE(log[motion].timeMs - log[lit].timeMs, kDwellMs) << "the M3's dwell first";

    // The program's M5 once the board has run the cut to its end.
    EXPECT_TRUE(rig.PumpUntil(
        [&] { return rig.SimIdle() && rig.SimPosition()[0] > 59.99 && !boardOut1(); }));
}

}  // namespace
