/*
 * Checks JogControl by calling it on the JogFixture wiring and comparing FakeJogLink::sent, the
 * FakeJogView fields and the MachineRuntime values afterwards. Most tests are tables of cases run
 * on one fixture, so each loop resets the fields it depends on before its call. gtest builds a new
 * fixture for each test, but inchMode is a global, so tests that set it put it back to 0 at the
 * end. The last test builds its own JogFixture for every case, so its recorded lists start empty.
 */
#include <gtest/gtest.h>

#include <functional>

#include "InputTestFakes.h"
#include "core/Translation.h"
#include "core/Units.h"

namespace {

using Lines = std::vector<std::string>;

// Combines the gtest base with the fixture, so test bodies use rt, jog, link and the other members
// directly.
struct JogTest : ::testing::Test, JogFixture {};

// The feed is the axis maximum times jogPercent / 100: Y at 50 % is 3000 × 0.5 = 1500, and Z at 10
// % is 1500 × 0.1 = 150. Axis 4 takes the smallest of the X, Y and Z maxima, here Y's 3000 × 1 =
// 1500. The last case gives 5 × 0.1 = 0.5, which is raised to the floor of 1.
TEST_F(JogTest, JogFeedRules) {
    struct Case {
        const char* name;
        int percent;
        float xMax;
        int axis;
        double feed;
    } cases[] = {
        {"X at 100 %", 100, 6000, 1, 6000},
        {"Y at 50 %", 50, 6000, 2, 1500},
        {"Z at 10 %", 10, 6000, 3, 150},
        {"another axis takes the smallest of the three", 100, 6000, 4, 1500},
        {"never below 1 mm/min", 10, 5, 1, 1},
    };
    for (const Case& c : cases) {
        rt.jogPercent = c.percent;
        rt.machineConfig.xMaxSpeedMmMin = c.xMax;
        // Needed because the case changed xMaxSpeedMmMin after the fixture stored the limits.
        axes.StoreFromConfig(rt.machineConfig);
        EXPECT_DOUBLE_EQ(jog.JogFeed(c.axis), c.feed) << c.name;
    }
}

// Mode 0 is continuous: a press sends a Jog at the axis feed and a release sends StopJog, and
// while A is slaved the press sends nothing but the release still stops. Step modes send one
// segment on the press and nothing on the release. x1 moves one motor step, 1/100 mm = 0.01, and
// x100 moves 100 steps = 1 mm. x10 on A sends nothing.
TEST_F(JogTest, JogButtonsByMode) {
    struct Case {
        const char* name;
        int mode;
        int button;
        uint8_t aSlave;
        Lines down, up;
    } cases[] = {
        {"continuous X+", 0, kJogXPlus, 0, {"Jog 1 +1 6000"}, {"StopJog"}},
        {"continuous Y-", 0, kJogYMinus, 0, {"Jog 2 -1 3000"}, {"StopJog"}},
        {"continuous A+ in deg/min", 0, kJogAPlus, 0, {"Jog 4 +1 3600"}, {"StopJog"}},
        {"continuous A+ while slaved sends no jog", 0, kJogAMinus, 1, {}, {"StopJog"}},
        {"x1 on X+: one motor step", 1, kJogXPlus, 0, {"Move 0.0000 0.0000 0.0000 -> 0.0100 "
                                                       "0.0000 0.0000"}, {}},
        {"x100 on Z-", 3, kJogZMinus, 0, {"Move 0.0000 0.0000 0.0000 -> 0.0000 0.0000 -1.0000"},
         {}},
        {"x10 on A+ sends nothing", 2, kJogAPlus, 0, {}, {}},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        // Cleared so each step case starts from the machine position, 0 here, instead of chaining
        // from the last case's target.
        state.stepTargetValid = false;
        view.jogMode = c.mode;
        rt.machineConfig.aSlave = c.aSlave;
        jog.OnJogButtonDown(c.button);
        EXPECT_EQ(link.sent, c.down) << c.name << " (press)";
        link.sent.clear();
        jog.OnJogButtonUp(c.button);
        EXPECT_EQ(link.sent, c.up) << c.name << " (release)";
    }
}

// Only a missing connection shows a box. Session refusal, a running program, E-stop, its latch and
// the software latch refuse silently. A paused program and a limit input both let the jog through.
TEST_F(JogTest, JogButtonGates) {
    struct Case {
        const char* name;
        bool connected, motionAllowed, run, paused;
        SafetyFlags safety;
        bool sends;
        const char* box;
    } cases[] = {
        {"not connected", false, true, false, false, {}, false,
         "message.no_connection_generic/caption.jogging/Warning"},
        {"refused by the session gate", true, false, false, false, {}, false, nullptr},
        {"a program runs", true, true, true, false, {}, false, nullptr},
        {"a program is paused", true, true, true, true, {}, true, nullptr},
        {"E-stop", true, true, false, false, {true, false, {}, false}, false, nullptr},
        {"E-stop latch", true, true, false, false, {false, true, {}, false}, false, nullptr},
        {"software latch", true, true, false, false, {false, false, {}, true}, false, nullptr},
        {"a limit input does not block", true, true, false, false,
         {false, false, {true, false, false}, false}, true, nullptr},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        view.boxes.clear();
        rt.connected = c.connected;
        view.motionAllowed = c.motionAllowed;
        rt.run = c.run;
        rt.paused = c.paused;
        state.safety = c.safety;
        jog.OnJogButtonDown(kJogXPlus);
        EXPECT_EQ(!link.sent.empty(), c.sends) << c.name;
        EXPECT_EQ(view.boxes, c.box ? Lines{c.box} : Lines{}) << c.name;
    }
}

// A continuous button jog kept running when the step mode changed while the button was held:
// the release saw a step mode and sent no StopJog.
TEST_F(JogTest, ReleaseStopsAContinuousJogAfterTheModeChanged) {
    jog.OnJogButtonDown(kJogXPlus);
    view.jogMode = 2;
    link.sent.clear();
    jog.OnJogButtonUp(kJogXPlus);
    EXPECT_EQ(link.sent, Lines{"StopJog"});
}

// A continuous button jog kept running when the mouse was released outside the button (the
// button never saw its release).
TEST_F(JogTest, LostCaptureStopsAButtonJog) {
    jog.OnJogButtonDown(kJogYPlus);
    link.sent.clear();
    jog.OnJogButtonCaptureLost();
    EXPECT_EQ(link.sent, Lines{"StopJog"});
    link.sent.clear();
    jog.OnJogButtonCaptureLost();
    EXPECT_TRUE(link.sent.empty()) << "nothing runs any more";
}

TEST_F(JogTest, JogSendFailuresWarn) {
    link.failSends = true;
    jog.OnJogButtonDown(kJogXPlus);
    jog.OnJogButtonUp(kJogXPlus);
    // Both the jog and its stop fail; each failure adds a warning, and the second one is the
    // stop-error text.
    ASSERT_EQ(view.warnings.size(), 2u);
    EXPECT_EQ(view.warnings[1], Tr("log.jog_stop_error"));
}

TEST_F(JogTest, StepJogsChainFromTheirTarget) {
    view.jogMode = 3;  // x100 = 1 mm at 100 steps/mm
    {
        // machineX is written under programLinesLock.
        std::lock_guard<std::mutex> lock(rt.programLinesLock);
        rt.machineX = 5;
    }
    jog.JogSteps(1, +1);
    // The second step chains from the first one's 6 mm target, not from machineX, which is still
    // 5.
    jog.JogSteps(1, +1);  // before the board finished the first
    state.stepTargetValid = false;  // the status handling saw the board idle with an empty queue
    {
        std::lock_guard<std::mutex> lock(rt.programLinesLock);
        rt.machineX = 6.5;
    }
    // With the target invalid, the step starts again from machineX, 6.5 → 5.5.
    jog.JogSteps(1, -1);
    EXPECT_EQ(link.sent, (Lines{"Move 5.0000 0.0000 0.0000 -> 6.0000 0.0000 0.0000",
                                "Move 6.0000 0.0000 0.0000 -> 7.0000 0.0000 0.0000",
                                "Move 6.5000 0.0000 0.0000 -> 5.5000 0.0000 0.0000"}));
    // Cruise speed is in mm/s, 6000 / 60 = 100; the segment starts and ends at rest and belongs to
    // no program line.
    const MotionSegment& s = link.segments.front();
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.line, -1);
    EXPECT_EQ(s.kind, MotionSegment::kStraight);
    EXPECT_FLOAT_EQ(s.cruiseSpeed, 100.0f);  // 6000 mm/min
    EXPECT_EQ(s.entrySpeed, 0);
    EXPECT_EQ(s.exitSpeed, 0);
    EXPECT_TRUE(state.movedByHand);
}

// A failed send leaves the target invalid and nothing marked as moved by hand, so the next step
// starts from the machine position again.
TEST_F(JogTest, FailedStepJogKeepsTheTarget) {
    view.jogMode = 2;
    link.failSends = true;
    jog.JogSteps(2, +1);
    EXPECT_FALSE(state.stepTargetValid);
    EXPECT_FALSE(state.movedByHand);
}

// Only a paused program turns a step into a JogSteps packet with a step count and an axis speed in
// mm/s. x10 on X at 100 steps/mm is 10 steps at 6000 / 60 = 100, and x1 on Z is 1 step at 1500 /
// 60 = 25. Outside a pause, continuous mode, direction 0, zero steps per mm and the A axis all
// send nothing. A running program that is not paused sends nothing either.
TEST_F(JogTest, StepJogRules) {
    struct Case {
        const char* name;
        int mode;
        bool run, paused;
        int axis, direction;
        float stepsPerMm;
        Lines sent;
    } cases[] = {
        {"paused: a Jog packet with the step count", 2, true, true, 1, -1, 100,
         {"JogSteps 1 -1 10 100"}},
        {"paused, x1 on Z", 1, true, true, 3, +1, 100, {"JogSteps 3 +1 1 25"}},
        {"running and not paused: nothing", 2, true, false, 1, +1, 100, {}},
        {"continuous mode: nothing", 0, false, false, 1, +1, 100, {}},
        {"direction 0: nothing", 1, false, false, 1, 0, 100, {}},
        {"steps per mm 0: nothing", 1, false, false, 1, +1, 0, {}},
        {"the A axis outside a pause: nothing", 1, false, false, 4, +1, 100, {}},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        view.jogMode = c.mode;
        rt.run = c.run;
        rt.paused = c.paused;
        // Only X's steps per mm changes per case; the Z case keeps the fixture's 100.
        rt.machineConfig.xStepsPerMm = c.stepsPerMm;
        jog.JogSteps(c.axis, c.direction);
        EXPECT_EQ(link.sent, c.sent) << c.name;
    }
}

TEST_F(JogTest, StepJogInPauseRespectsTheSessionGate) {
    view.jogMode = 1;
    rt.run = rt.paused = 1;
    // The pause path still asks the session gate and sends nothing when it refuses.
    link.blocked = true;
    jog.JogSteps(1, +1);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_FALSE(state.movedByHand);
}

// Speed moves by 10 and stays within 10..100; 15 down lands on 10. Reset restores 100 and shows
// it.
TEST_F(JogTest, JogSpeedSteps) {
    struct Case {
        const char* name;
        int start;
        bool up;
        int result;
    } cases[] = {
        {"up", 50, true, 60}, {"up at the top", 100, true, 100}, {"down", 50, false, 40},
        {"down at the bottom", 10, false, 10}, {"down from an odd value", 15, false, 10},
    };
    for (const Case& c : cases) {
        rt.jogPercent = c.start;
        view.statusTexts.clear();
        c.up ? jog.OnBtnJogSpeedUp() : jog.OnBtnJogSpeedDown();
        EXPECT_EQ(rt.jogPercent.load(), c.result) << c.name;
        EXPECT_EQ(view.statusTexts.size(), 1u) << c.name << ": the banner shows every time";
    }
    jog.OnBtnResetSpeed();
    EXPECT_EQ(rt.jogPercent.load(), 100);
    EXPECT_EQ(view.shownJogPercent, 100);
}

TEST_F(JogTest, OutputsAndTheirGate) {
    rt.spindleRpm = 12000;
    jog.OnBtnOut(1);
    jog.OnBtnOut(2);
    jog.OnBtnOut(1);
    // Output 1 drives the spindle too: switching it on sends spindleRpm as permille, 12000 → 500,
    // and switching it off adds Spindle 0. Output 2 sends only its own line.
    EXPECT_EQ(link.sent, (Lines{"Out1 1", "Spindle 500", "Out2 1", "Out1 0", "Spindle 0"}));
    EXPECT_EQ(rt.output1On.load(), 0);
    EXPECT_EQ(rt.output2On.load(), 1);

    struct Case {
        const char* name;
        bool connected;
        SafetyFlags safety;
        const char* box;
    } closed[] = {
        {"not connected", false, {}, "message.no_connection_generic/caption.no_connection/Warning"},
        {"a limit input", true, {false, false, {false, true, false}, false}, nullptr},
        {"E-stop", true, {true, false, {}, false}, nullptr},
        {"software latch", true, {false, false, {}, true}, nullptr},
    };
    // Switching an output on is refused when not connected (with a box), or under a limit input,
    // E-stop or the software latch, and the output stays off. Unlike jogging, a limit input blocks
    // here.
    for (const Case& c : closed) {
        link.sent.clear();
        view.boxes.clear();
        rt.connected = c.connected;
        state.safety = c.safety;
        jog.OnBtnOut(3);
        EXPECT_TRUE(link.sent.empty()) << c.name;
        EXPECT_EQ(view.boxes, c.box ? Lines{c.box} : Lines{}) << c.name;
        EXPECT_EQ(rt.output3On.load(), 0) << c.name;
    }
}

TEST_F(JogTest, SwitchingOffIsNeverGated) {
    // The output gate blocked switching an output off under a trip, so a torch stayed on.
    struct Case {
        const char* name;
        SafetyFlags safety;
    } cases[] = {
        {"a limit input", {false, false, {true, false, false}, false}},
        {"E-stop", {true, false, {}, false}},
        {"E-stop latched", {false, true, {}, false}},
        {"software latch", {false, false, {}, true}},
    };
    for (const Case& c : cases) {
        for (int output = 1; output <= 3; ++output) {
            link.sent.clear();
            // Every output is on before the press, so each press is a switch-off; output 1 also
            // sends Spindle 0.
            rt.output1On = rt.output2On = rt.output3On = 1;
            state.safety = c.safety;
            jog.OnBtnOut(output);
            Lines expected{Fmt("Out%g 0", output)};
            if (output == 1) expected.push_back("Spindle 0");
            EXPECT_EQ(link.sent, expected) << c.name << ", output " << output;
            EXPECT_EQ((output == 1 ? rt.output1On : output == 2 ? rt.output2On : rt.output3On)
                          .load(),
                      0)
                << c.name << ", output " << output;
        }
    }
}

TEST_F(JogTest, SpindleMcodes) {
    // M3 S12000 switched output 1 on but never sent the speed.
    struct Case {
        const char* name;
        int code, s;
        bool failSends;
        Lines sent;
        bool result;
        uint8_t out1, out2;
        double commanded;
    } cases[] = {
        {"M3 S12000 sends half the maximum", 3, 12000, false, {"Out1 1", "Spindle 500"}, true, 1,
         1, 12000},
        {"M4 S6000", 4, 6000, false, {"Out1 1", "Spindle 250"}, true, 1, 1, 6000},
        {"M3 S0 runs the output with the spindle at 0", 3, 0, false, {"Out1 1", "Spindle 0"},
         true, 1, 1, 0},
        {"M5 stops both", 5, 0, false, {"Out1 0", "Spindle 0"}, true, 0, 1, 0},
        {"M30 also forgets output 2", 30, 0, false, {"Out1 0", "Spindle 0"}, true, 0, 0, 0},
        // Regression: M2 left output 1 (torch, spindle, laser) on at the program's end.
        {"M2 ends the program as M30 does", 2, 0, false, {"Out1 0", "Spindle 0"}, true, 0, 0, 0},
        {"M3 not sent: no speed and false", 3, 12000, true, {"Out1 1"}, false, 0, 1, 0},
        {"M8 is not an output code", 8, 0, false, {}, true, 0, 1, 0},
    };
    // Each case starts with output 1 off, output 2 on and maxRpm 24000, so S12000 is 500 permille
    // and S6000 is 250. M5 clears output 1 only, while M30 and M2 clear both. When the link fails,
    // Out1 is still recorded, but the output stays off, no speed follows and the call returns
    // false. M8 sends nothing and returns true.
    for (const Case& c : cases) {
        link.sent.clear();
        link.failSends = c.failSends;
        rt.maxRpm = 24000;
        rt.output1On = 0;
        rt.output2On = 1;
        rt.commandedSpindleRpm = 0;
        EXPECT_EQ(jog.ExecuteMcode(c.code, c.s), c.result) << c.name;
        EXPECT_EQ(link.sent, c.sent) << c.name;
        EXPECT_EQ(rt.output1On.load(), c.out1) << c.name;
        EXPECT_EQ(rt.output2On.load(), c.out2) << c.name;
        EXPECT_DOUBLE_EQ(rt.commandedSpindleRpm.load(), c.commanded) << c.name;
    }
}

// A program's S word while its spindle runs: the spindle takes the speed; with output 1 off
// nothing is sent (the next M3 carries the speed).
TEST_F(JogTest, AProgramsSpeedReachesARunningSpindleOnly) {
    rt.maxRpm = 24000;
    const struct {
        const char* name;
        uint8_t out1;
        Lines sent;
    } cases[] = {
        {"running", 1, {"Spindle 250"}},
        {"off", 0, {}},
    };
    for (const auto& c : cases) {
        link.sent.clear();
        rt.output1On = c.out1;
        // 6000 of 24000 is 250 permille, sent only while output 1 is on.
        jog.SetProgramSpindleSpeed(6000);
        EXPECT_EQ(link.sent, c.sent) << c.name;
    }
}

TEST_F(JogTest, OutputStateFollowsOnlyASentCommand) {
    link.failSends = true;
    // The output state changes only when the command was sent.
    jog.OnBtnOut(1);
    EXPECT_EQ(rt.output1On.load(), 0);
}

// Permille is rpm × override / 100 / max × 1000, rounded and clamped to 0..1000. 4000 × 1.5 = 6000
// of 10000 gives 600. 11 of 24000 is 0.458, which rounds to 0, and 12 is exactly 0.5, which rounds
// to 1. The commanded rpm keeps the override but not the clamp: 30000 × 2 = 60000. A maximum of 0
// or 1 counts as 24000.
TEST_F(JogTest, SpindlePermille) {
    struct Case {
        const char* name;
        double maxRpm;
        int overridePercent;
        double rpm;
        const char* sent;
        double commanded;
    } cases[] = {
        {"max 0 stands for 24000", 0, 100, 12000, "Spindle 500", 12000},
        {"max 1 stands for 24000", 1, 100, 6000, "Spindle 250", 6000},
        {"clamped to 1000, commanded unclamped", 0, 200, 30000, "Spindle 1000", 60000},
        {"override scales", 10000, 150, 4000, "Spindle 600", 6000},
        {"negative is off", 10000, 100, -5, "Spindle 0", 0},
        {"rounded to the nearest", 24000, 100, 11, "Spindle 0", 11},
        {"half a permille rounds up", 24000, 100, 12, "Spindle 1", 12},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        rt.maxRpm = c.maxRpm;
        rt.spindleOverridePercent = c.overridePercent;
        jog.SetSpindle(c.rpm);
        EXPECT_EQ(link.sent, Lines{c.sent}) << c.name;
        EXPECT_DOUBLE_EQ(rt.commandedSpindleRpm.load(), c.commanded) << c.name;
    }
}

TEST_F(JogTest, SpindleGates) {
    link.blocked = true;  // another computer holds the session
    jog.SetSpindle(12000);
    jog.SetSpindle(0);
    EXPECT_EQ(link.sent, Lines{"Spindle 0"}) << "switching off is never blocked";
    link.sent.clear();
    rt.connected = 0;
    jog.SetSpindle(0);
    EXPECT_TRUE(link.sent.empty()) << "not connected: nothing at all";
}

TEST_F(JogTest, SpindleRpmEntryAndSlider) {
    rt.maxRpm = 20000;
    // Typed text is trimmed, and the slider shows the rpm as a percent of maxRpm: 5000 of 20000 is
    // 25.
    jog.OnSpindleRpmEntry("  5000 ");
    EXPECT_DOUBLE_EQ(rt.spindleRpm.load(), 5000);
    EXPECT_EQ(view.shownSpindleSlider, 25);
    EXPECT_EQ(view.previewFocus, 1);
    jog.OnSpindleRpmEntry("fast");
    EXPECT_DOUBLE_EQ(rt.spindleRpm.load(), 5000);
    EXPECT_EQ(view.previewFocus, 2) << "the focus goes back to the preview in every case";
    jog.OnSpindleRpmEntry("90000");
    EXPECT_DOUBLE_EQ(rt.spindleRpm.load(), 20000) << "clamped to the maximum";
    // Slider 40 % of 20000 = 8000.
    jog.OnSpindleSlider(40);
    EXPECT_DOUBLE_EQ(rt.spindleRpm.load(), 8000);
}

TEST_F(JogTest, SpindleOverrideText) {
    struct Case {
        const char* text;
        int result;
    } cases[] = {{"150", 150}, {"150%", 150}, {"5", 100}, {"250", 100}, {"abc", 100}};
    for (const Case& c : cases) {
        rt.spindleOverridePercent = 100;
        jog.OnSpindleOverrideText(c.text);
        EXPECT_EQ(rt.spindleOverridePercent.load(), c.result) << c.text;
        EXPECT_EQ(view.shownOverride, wxString::Format("%d%%", c.result)) << c.text;
    }
}

TEST_F(JogTest, FeedOverrideRescalesTheFeedField) {
    // While the board moves the field shows its feed: rescaled until the next status.
    rt.run = 1;
    view.feedText = "1000";
    // While running, each move rescales the shown text by new / old: 1000 × 50 / 100 = 500, then
    // 500 × 100 / 50 = 1000.
    jog.OnFeedOverrideSlider(50);
    EXPECT_EQ(view.feedText, "500");
    jog.OnFeedOverrideSlider(100);
    EXPECT_EQ(view.feedText, "1000") << "50 then 100 doubles the number shown";
    EXPECT_EQ(link.sent, (Lines{"FeedOverride 50", "FeedOverride 100"}));
    rt.run = 0;

    // Idle, the stored feed as the override scales it, in the display unit: steps of the
    // slider do not drift with the rounding of the text (3 -> 1.5 shown as 2 -> 4).
    const struct {
        uint8_t inch;
        double stored;
        std::vector<int> percents;
        const char* shown;
    } idle[] = {
        {0, 100 / 0.85, {85, 50}, "59"},
        {0, 3, {50, 100}, "3"},
        {1, 254, {50}, "5"},
        {1, 254, {100}, "10"},
    };
    for (const auto& c : idle) {
        inchMode = c.inch;
        rt.feedMmMin = c.stored;
        for (int percent : c.percents)
            jog.OnFeedOverrideSlider(percent);
        EXPECT_EQ(view.feedText, c.shown) << c.stored << (c.inch ? " in" : " mm");
    }
    inchMode = 0;

    struct Case {
        const char* text;
        int from, to;
        const char* result;
    } cases[] = {
        {"1200 mm/min", 100, 50, "600"},
        {" 80 in/min ", 50, 100, "160"},
        {"fast", 100, 50, "fast"},
        {"100", 0, 100, "10000"},  // a zero override counts as 1 %
    };
    // The text is parsed for its leading number and scaled by to / from, and any unit after the
    // number is dropped. A from of 0 counts as 1, so 100 × 100 / 1 = 10000. Text without a number
    // is returned unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(JogControl::RescaleFeedText(c.text, c.from, c.to), c.result) << c.text;
}

TEST_F(JogTest, StepFeedOverride) {
    struct Case {
        int start, delta, result;
        bool sent;
    } cases[] = {{100, +5, 100, false}, {100, -5, 95, true}, {10, -5, 10, false},
                 {12, +5, 15, true}};
    for (const Case& c : cases) {
        link.sent.clear();
        rt.feedOverridePercent = c.start;
        jog.StepFeedOverride(c.delta);
        EXPECT_EQ(rt.feedOverridePercent.load(), c.result) << c.start << c.delta;
        EXPECT_EQ(!link.sent.empty(), c.sent) << c.start << c.delta;
    }
}

// The feed typed is the one the field shows: in the display unit and with the override applied;
// the stored feed is it in mm/min without the override, converted once.
TEST_F(JogTest, FeedEntryInDisplayUnits) {
    struct Case {
        uint8_t inch;
        int percent;
        const char* text;
        double feed;  // stored, mm/min
        const char* shown;
    } cases[] = {
        {0, 100, "1500", 1500, "1500"},
        {1, 100, "10", 254, "10"},
        {1, 100, " 12.4 ", 12.4 * 25.4, "12"},
        {0, 50, "600", 1200, "600"},
        {1, 50, "10", 508, "10"},
        {0, 100, "-3", 10, "old"},
        {0, 100, "x", 10, "old"},
        {1, 100, "1e308", 10, "old"},  // no finite feed in mm/min
    };
    // Stored feed is the typed value × 25.4 in inch mode, divided by percent / 100: 10 in at 50 %
    // is 10 × 25.4 / 0.5 = 508. The field is rewritten as a whole number (12.4 shows "12").
    // Negative input, non-numeric text, or a value that is not finite in mm/min keeps both the old
    // feed and the old text.
    for (const Case& c : cases) {
        rt.feedMmMin = 10;
        rt.feedOverridePercent = c.percent;
        view.feedText = "old";
        inchMode = c.inch;
        jog.OnFeedEntry(c.text);
        EXPECT_DOUBLE_EQ(rt.feedMmMin.load(), c.feed) << c.text;
        EXPECT_EQ(view.feedText, c.shown) << c.text;
    }
    inchMode = 0;
    rt.feedOverridePercent = 100;
}

}  // namespace

// A jog asked while the board still slowed down from the last one did nothing and said nothing:
// `run` follows any motion of the board, and the jog took it for a running program.
TEST(JogWhileMoving, TheBannerSaysWhyUnlessAJobRuns) {
    struct Case {
        const char* name;
        bool jobUnderWay;
        Lines statuses;
    } cases[] = {
        {"the board still moves from the last jog", false, {"banner.jog_wait_stop"}},
        {"a job runs: refused silently", true, {}},
    };
    const struct {
        const char* name;
        std::function<void(JogFixture&)> ask;
    } kWays[] = {
        {"button", [](JogFixture& f) { f.jog.OnJogButtonDown(kJogXPlus); }},
        {"key", [](JogFixture& f) { f.Press(39); }},  // Right, X+
    };
    for (const Case& c : cases) {
        for (const auto& way : kWays) {
            // A fresh fixture for every pairing, so the sent and status lists start empty and each
            // pairing starts from the same defaults.
            JogFixture f;
            f.rt.run = 1;
            f.state.jobUnderWay = c.jobUnderWay;
            // With run set, nothing is sent either way; the banner appears only when no job is
            // under way.
            way.ask(f);
            EXPECT_TRUE(f.link.sent.empty()) << c.name << ", " << way.name;
            EXPECT_EQ(f.view.statuses, c.statuses) << c.name << ", " << way.name;
            f.rt.run = 0;  // stopped: the next ask jogs
            way.ask(f);
            EXPECT_EQ(f.link.sent.size(), 1u) << c.name << ", " << way.name;
        }
    }
}
