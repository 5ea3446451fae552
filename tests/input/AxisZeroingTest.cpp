/*
 * Tests the axis zeroing controller through the JogFixture fakes: commands land in link.sent, and
 * dialogs, warnings, status texts, waits and log lines land on the fake view. Outside a pause, a
 * typed value or the zero button sends SetAxisPosition at once. In a settled pause, only a typed
 * value is accepted: it sends QueueFlush, then the position, then polls board statuses until the
 * counter shows the new value, and only then shifts the pause anchor. A running job, reversing,
 * pending pause states or no connection refuse the request with a box, and nothing is sent.
 */
#include <gtest/gtest.h>

#include <functional>

#include "InputTestFakes.h"
#include "common/ScopedLocale.h"
#include "core/TrFormat.h"
#include "core/Units.h"

namespace {

using Lines = std::vector<std::string>;

// The counter is truncated toward zero by the cast; 40 mm at the default 100 steps per mm gives
// 4000 steps.
ControllerStatus StatusAtX(double mm, double stepsPerMm = 100) {
    ControllerStatus s;
    s.xSteps = static_cast<int32_t>(mm * stepsPerMm);
    return s;
}

struct ZeroingTest : ::testing::Test, JogFixture {
    // inchMode is set back to 0 (millimetres) when each test ends, so a case that turned inches on
    // cannot carry over.
    ~ZeroingTest() override { inchMode = 0; }
    // A pause needs both flags: run with paused is the settled state the rezero path accepts.
    void Pause() {
        rt.run = 1;
        rt.paused = 1;
    }
    // machineX is written under programLinesLock, the same lock the fixture reads it under.
    void SetMachineX(double mm) {
        std::lock_guard<std::mutex> lock(rt.programLinesLock);
        rt.machineX = mm;
    }
};

TEST_F(ZeroingTest, OutsideAPauseTheCommandIsSentAtOnce) {
    struct Case {
        const char* name;
        uint8_t inch;
        const char* text;
        Lines sent;
    } cases[] = {
        {"typed mm", 0, "12.5", {"SetAxisPosition 2 12.500"}},
        {"typed inches", 1, "10", {"SetAxisPosition 2 254.000"}},
        {"typed negative inches", 1, "-0.5", {"SetAxisPosition 2 -12.700"}},
    };
    // Inches become millimetres sent with three decimals: 10 in × 25.4 = 254.000 and -0.5 in gives
    // -12.700.
    for (const Case& c : cases) {
        link.sent.clear();
        inchMode = c.inch;
        zeroing.OnDroValueEntered(2, c.text);
        EXPECT_EQ(link.sent, c.sent) << c.name;
    }
    link.sent.clear();
    zeroing.OnBtnZeroAxis(3);
    EXPECT_EQ(link.sent, (Lines{"SetAxisPosition 3 0.000"}));
    // No waits are recorded outside a pause, because nothing is flushed or polled there.
    EXPECT_TRUE(view.waits.empty());
}

// The zero button asks before it moves every coordinate of the axis, and the status line says
// what was set: a click on a zero button was taken silently.
TEST_F(ZeroingTest, TheZeroButtonAsksAndTheStatusLineSaysWhatWasSet) {
    const struct {
        const char* name;
        int answer;
        Lines sent;
        size_t statuses;
    } rows[] = {
        {"No: nothing set", 8 /* wxNO */, {}, 0},
        {"Yes: zeroed", 2 /* wxYES */, {"SetAxisPosition 1 0.000"}, 1},
    };
    for (const auto& r : rows) {
        link.sent.clear();
        view.boxes.clear();
        view.statusTexts.clear();
        view.zeroAnswer = r.answer;
        zeroing.OnBtnZeroAxis(1);
        ASSERT_EQ(view.boxes.size(), 1u) << r.name;
        // rfind at position 0 checks that the box text starts with the message key and the X
        // caption, whatever follows them.
        EXPECT_EQ(view.boxes[0].rfind("message.zero_axis_confirm/caption.zero_axis_x/", 0), 0u)
            << view.boxes[0];
        EXPECT_EQ(link.sent, r.sent) << r.name;
        EXPECT_EQ(view.statusTexts.size(), r.statuses) << r.name;
    }
    // A typed value is not asked again, and is said too.
    view.boxes.clear();
    view.statusTexts.clear();
    zeroing.OnDroValueEntered(2, "12.5");
    EXPECT_TRUE(view.boxes.empty());
    ASSERT_EQ(view.statusTexts.size(), 1u);
    EXPECT_EQ(view.statusTexts[0], TrFormat("banner.axis_set", wxString("Y"), wxString("12.500"),
                                             wxString("mm")));
}

TEST_F(ZeroingTest, RefusedWhileAJobRuns) {
    // Zeroing under a running job shifted the rest of the cut: every way is refused, the
    // zero keys (RezeroAxis with typed false) included.
    const char* kRefused = "message.no_rezero_running/caption.axis_position/Warning";
    struct Case {
        const char* name;
        std::function<void(ZeroingTest&)> act;
    } cases[] = {
        {"zero button", [](ZeroingTest& t) { t.zeroing.OnBtnZeroAxis(1); }},
        {"zero key", [](ZeroingTest& t) { t.zeroing.RezeroAxis(0, 2, false); }},
        {"typed value", [](ZeroingTest& t) { t.zeroing.OnDroValueEntered(3, "5"); }},
        {"reversing", [](ZeroingTest& t) {
             t.rt.reverse.Go();
             t.zeroing.OnBtnZeroAxis(1);
         }},
    };
    // Each case starts as a running job with reverse cleared, so only its own action decides the
    // outcome.
    for (const Case& c : cases) {
        link.sent.clear();
        view.boxes.clear();
        rt.run = 1;
        rt.reverse.Clear();
        c.act(*this);
        EXPECT_TRUE(link.sent.empty()) << c.name;
        EXPECT_EQ(view.boxes, Lines{kRefused}) << c.name;
    }
    rt.run = 0;
    rt.reverse.Clear();
    link.sent.clear();
    zeroing.OnBtnZeroAxis(1);
    // With the job and the reverse flag both cleared, the same button sends straight away.
    EXPECT_EQ(link.sent, Lines{"SetAxisPosition 1 0.000"}) << "after the job it works again";
}

TEST_F(ZeroingTest, RefusalsAndMessages) {
    struct Case {
        const char* name;
        bool connected;
        const char* text;  // typed into X; nullptr: the X zero button
        const char* box;
        bool warned;
    } cases[] = {
        {"unparsable text warns even while disconnected", false, "abc", nullptr, true},
        {"typed while disconnected", false, "1", "message.no_connection_generic/"
                                                 "caption.axis_position/Warning", false},
        {"button while disconnected", false, nullptr, "message.no_connection_generic/"
                                                      "caption.no_connection/Warning", false},
    };
    for (const Case& c : cases) {
        view.boxes.clear();
        view.warnings.clear();
        link.sent.clear();
        rt.connected = c.connected;
        // An unparsable text warns with log.invalid_value even while disconnected, so the text is
        // checked before the connection; typed values and the button refuse with different
        // captions.
        if (c.text) zeroing.OnDroValueEntered(1, c.text);
        else zeroing.OnBtnZeroAxis(1);
        EXPECT_TRUE(link.sent.empty()) << c.name;
        EXPECT_EQ(view.boxes, c.box ? Lines{c.box} : Lines{}) << c.name;
        EXPECT_EQ(view.warnings.size(), c.warned ? 1u : 0u) << c.name;
        if (c.warned) {
            EXPECT_EQ(view.warnings[0], Tr("log.invalid_value")) << c.name;
        }
    }
}

TEST_F(ZeroingTest, InAPauseOnlyASettledTypedValueIsAccepted) {
    const char* const kRefused = "message.no_rezero_pausing/caption.axis_position/Warning";
    struct Case {
        const char* name;
        bool typed;
        int axis;
        std::atomic<uint8_t> MachineRuntime::*extraFlag;  // set besides paused, or null
        bool mcodeMacro;
        bool pausing;  // pausePend without paused
        bool reversing = false;
    } cases[] = {
        {"the zero button or key", false, 1, nullptr, false, false},
        {"typed while pausing", true, 1, nullptr, false, true},
        {"typed while resuming", true, 1, &MachineRuntime::resumePend, false, false},
        {"typed while stopping", true, 1, &MachineRuntime::stopPend, false, false},
        {"typed while resetting", true, 1, &MachineRuntime::resetPend, false, false},
        {"typed while reversing", true, 1, nullptr, false, false, true},
        {"typed during an M-code macro", true, 1, nullptr, true, false},
        {"typed for the A axis", true, 4, nullptr, false, false},
    };
    // A fresh JogFixture for each case keeps flags from one case out of the next; extraFlag sets
    // one pending flag next to paused through a pointer to member.
    for (const Case& c : cases) {
        JogFixture f;
        f.rt.run = 1;
        if (c.pausing) f.rt.pausePend = 1;
        else f.rt.paused = 1;
        if (c.extraFlag) (f.rt.*c.extraFlag) = 1;
        if (c.reversing) f.rt.reverse.Go();
        f.state.mcodeMacro = c.mcodeMacro;
        // Every case here is refused, including a settled pause when typed is false (the zero
        // button or key) and a typed value for axis 4.
        f.zeroing.RezeroAxis(0, c.axis, c.typed);
        EXPECT_TRUE(f.link.sent.empty()) << c.name;
        EXPECT_EQ(f.view.boxes, Lines{kRefused}) << c.name;
    }
}

TEST_F(ZeroingTest, TypedValueInAPauseFlushesChecksAndShiftsTheAnchor) {
    Pause();
    SetMachineX(40);
    {
        std::lock_guard<std::mutex> lock(rt.programLock);
        rt.pauseAnchor = {42, 7, 3};
    }
    // Two statuses still show the old counter, then the board reports 10 mm.
    link.statuses = {StatusAtX(40), StatusAtX(40), StatusAtX(10.02)};
    zeroing.OnDroValueEntered(1, "10");
    EXPECT_EQ(link.sent, (Lines{"QueueFlush", "SetAxisPosition 1 10.000"}));
    EXPECT_EQ(view.waits, (std::vector<int>{40, 20, 20, 20}));
    std::array<double, 3> anchor;
    {
        std::lock_guard<std::mutex> lock(rt.programLock);
        anchor = rt.pauseAnchor;
    }
    // The anchor moves by 10.02 - 40 = -29.98, from 42 to 12.02; only X moves, and Y stays 7.
    EXPECT_NEAR(anchor[0], 42 + (10.02 - 40), 1e-9) << "the anchor moves by the position's delta";
    EXPECT_EQ(anchor[1], 7);
    EXPECT_EQ(rt.queueFlushed, 1);
    EXPECT_EQ(rt.rezeroedInPause, 1);
    ASSERT_EQ(view.statusTexts.size(), 1u);
    EXPECT_TRUE(view.boxes.empty());
}

// The zeroing log lines printed their millimetres with a decimal comma under a Spanish locale.
TEST_F(ZeroingTest, LoggedMillimetresUseAPointUnderASpanishLocale) {
    // The whole process runs under the Spanish locale; the test stops if that locale is not
    // installed rather than passing without checking.
    ScopedLocale spanish(LC_ALL, "es_ES.UTF-8");
    ASSERT_TRUE(spanish.Active()) << spanish.Missing();
    Pause();
    SetMachineX(40);
    {
        std::lock_guard<std::mutex> lock(rt.programLock);
        rt.pauseAnchor = {42, 7, 3};
    }
    link.statuses = {StatusAtX(10.02)};
    zeroing.OnDroValueEntered(1, "10");
    ASSERT_EQ(view.diag.size(), 1u);
    // The log words follow the Spanish text, but every number uses a decimal point.
    EXPECT_EQ(view.diag[0].utf8_string(),
              "REZERO: X en pausa: 40.000 -> 10.020 (-29.980 mm); ancla 42.000 "
              "-> 12.020");

    // The board still reads 0 mm after 2.5 was asked for, so the log line reports that the value
    // was not confirmed and that the anchor is left as it was.
    JogFixture refused;
    refused.rt.run = refused.rt.paused = 1;
    refused.link.statuses = {StatusAtX(0)};
    refused.zeroing.OnDroValueEntered(1, "2.5");
    ASSERT_EQ(refused.view.diag.size(), 1u);
    EXPECT_EQ(refused.view.diag[0].utf8_string(),
              "REZERO: X: la placa NO confirma el contador nuevo (pedido "
              "2.500, lee 0.000); el ancla NO se toca");
}

TEST_F(ZeroingTest, TypedInchesInAPauseShowTheDeltaInInches) {
    Pause();
    inchMode = 1;
    SetMachineX(0);
    link.statuses = {StatusAtX(25.4)};
    zeroing.OnDroValueEntered(1, "1");
    // Going from 0 to 25.4 mm is reported as a delta of 1.0 in, because the display is in inches.
    EXPECT_EQ(link.sent, (Lines{"QueueFlush", "SetAxisPosition 1 25.400"}));
    ASSERT_EQ(view.statusTexts.size(), 1u);
    EXPECT_EQ(view.statusTexts[0],
              TrFormat("banner.dro_rezeroed", wxString("X"), 1.0, wxString("in")));
}

TEST_F(ZeroingTest, NotConfirmedLeavesTheAnchorAlone) {
    struct Case {
        const char* name;
        float stepsPerMm;
        double oldMm, typed;
        bool confirmed;
    } cases[] = {
        {"the board never reports the new counter", 100, 40, 10, false},
        {"steps per mm 0: the read stays at the old position", 0, 40, 10, false},
        {"steps per mm 0 with the old position already at the value", 0, 10.03, 10, true},
    };
    for (const Case& c : cases) {
        JogFixture f;
        f.rt.run = f.rt.paused = 1;
        f.rt.machineConfig.xStepsPerMm = c.stepsPerMm;
        // The axes are stored again from the config so the changed steps per mm reaches the
        // conversions.
        f.axes.StoreFromConfig(f.rt.machineConfig);
        {
            std::lock_guard<std::mutex> lock(f.rt.programLinesLock);
            f.rt.machineX = c.oldMm;
        }
        f.rt.pauseAnchor = {5, 5, 5};
        // The board keeps reporting the old position, so confirmation depends only on whether that
        // old position already matches the typed value.
        f.link.statuses = {StatusAtX(c.oldMm)};
        f.zeroing.RezeroAxis(static_cast<float>(c.typed), 1, true);
        EXPECT_EQ(f.rt.rezeroedInPause, c.confirmed ? 1 : 0) << c.name;
        EXPECT_EQ(f.rt.queueFlushed, 1) << c.name;
        if (!c.confirmed) {
            EXPECT_EQ(f.rt.pauseAnchor[0], 5) << c.name;
            // Polling gives up after 25 reads; with the flush wait that makes 26 waits, and the
            // anchor stays at 5.
            EXPECT_EQ(f.link.statusReads, 25) << c.name;
            EXPECT_EQ(f.view.waits.size(), 26u) << c.name << ": the flush wait and 25 reads";
            EXPECT_EQ(f.view.boxes,
                      Lines{"message.rezero_not_confirmed/caption.axis_position/Warning"})
                << c.name;
        }
    }
}

TEST_F(ZeroingTest, CommandNotSentWarns) {
    // Every send fails: the first call is made outside a pause and the second inside one, and each
    // produces a warning.
    link.failSends = true;
    zeroing.RezeroAxis(3, 2, true);
    Pause();
    zeroing.RezeroAxis(3, 2, true);
    ASSERT_EQ(view.warnings.size(), 2u);
    EXPECT_EQ(view.warnings[0], TrFormat("log.set_axis_position_error", 2, 3.0));
    // A failed send in a pause never marks the axis as rezeroed.
    EXPECT_EQ(rt.rezeroedInPause, 0);
}

}  // namespace
