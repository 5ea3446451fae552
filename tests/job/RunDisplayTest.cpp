// The run display: buttons restyled once per state change, the banner rows, the program-complete
// banner and its hold, the banner history, the read-outs.

#include <gtest/gtest.h>

#include "core/Translation.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "job/RunControlTestFakes.h"
#include "job/RunDisplay.h"
#include "link/WireProtocol.h"

namespace {

class FakeDisplayView : public IRunDisplayView {
  public:
    bool HasButton(RunButton) override { return true; }
    wxString ButtonLabel(RunButton b) override { return labels[int(b)]; }
    void SetButtonLabel(RunButton b, const wxString& l) override { labels[int(b)] = l; }
    void EnableButton(RunButton b, bool on) override { enabled[int(b)] = on; }
    void StyleButton(RunButton b, DisplayColour c, bool blink) override {
        ++styles[int(b)];
        looks[int(b)] = c;
        blinking[int(b)] = blink;
    }
    void HoldButton(RunButton b, int ms) override { holds.push_back({int(b), ms}); }
    bool HasBanner() override { return true; }
    bool HasBannerPanel() override { return true; }
    wxString BannerLabel() override { return banner; }
    void SetBannerLabel(const wxString& t) override { banner = t; }
    DisplayColour BannerTextColour() override { return text; }
    void SetBannerTextColour(DisplayColour c) override { text = c; }
    DisplayColour BannerPanelColour() override { return panel; }
    void SetBannerPanelColour(DisplayColour c) override { panel = c; }
    void StartBannerSafetyBlink() override { ++safetyBlinks; }
    void SetBannerDetail(const wxString& t) override { detail = t.utf8_string(); }
    void StartStatusColourTimer(int ms) override { timerMs = ms; }
    void SetOutputBlinking(int output, bool on) override { outputs[output] = on; }
    void SetLed(RunLed, bool, DisplayColour) override {}
    void SetTrueRpmText(const wxString&) override {}
    void ShowReadout(int i, const wxString& t) override { readouts[i] = t.utf8_string(); }
    void SetReadoutsStale(bool s) override { stale = s; }
    void SetStartLineText(const wxString&) override {}
    int ProgramListCount() override { return 0; }
    int ProgramListSelection() override { return -1; }
    void SelectAndShowProgramLine(int) override {}
    bool HasFeedEntry() override { return false; }
    void SetFeedEntryColour(DisplayColour) override {}
    bool HasSpindleControls() override { return false; }
    bool SpindleEntryHasFocus() override { return false; }
    wxString SpindleEntryText() override { return {}; }
    void SetSpindleEntryText(const wxString&) override {}
    void SetSpindleEntryColour(DisplayColour) override {}
    int SpindleSliderValue() override { return 0; }
    int SnapSpindleSlider(int v) override { return v; }
    void SetSpindleSliderValue(int) override {}
    void RefreshPreview() override {}
    bool ProbeMacroBusy() override { return probing; }
    int64_t SteadyNowMs() override { return now; }

    wxString labels[3], banner;
    bool enabled[3] = {}, blinking[3] = {};
    int styles[3] = {};
    std::vector<std::pair<int, int>> holds;  // (button, ms)
    DisplayColour looks[3];
    DisplayColour text, panel;
    int safetyBlinks = 0, timerMs = 0;
    bool probing = false, stale = false;
    std::string detail;
    std::map<int, std::string> readouts;
    std::map<int, bool> outputs;
    int64_t now = 1'000'000;
};

struct RunDisplayFixture : runcontroltest::RunControlFixture {
    RunDisplayFixture() : display(runtime, rc, dv) {}
    FakeDisplayView dv;
    RunDisplay display;
};

TEST_F(RunDisplayFixture, ButtonsAreStyledOnceThenOnlyOnChange) {
    runtime.connected = 0;
    display.UpdateRunUi();
    display.UpdateRunUi();
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(dv.styles[b], 1) << "button " << b;
    EXPECT_EQ(dv.labels[0], "button.run");
    EXPECT_FALSE(dv.enabled[1]) << "Pause is disabled when idle";

    runtime.connected = 1;
    runtime.run = 1;
    runtime.pausePend = 1;
    display.UpdateRunUi();
    EXPECT_EQ(dv.labels[0], "button.cancel");
    EXPECT_EQ(dv.labels[1], "button.pausing");
    EXPECT_TRUE(dv.blinking[1]);
    runtime.pausePend = 0;
    runtime.paused = 1;
    display.UpdateRunUi();
    EXPECT_EQ(dv.labels[1], "button.resume");
    EXPECT_EQ(dv.styles[1], 2) << "pausing and paused are one state";
    EXPECT_TRUE(dv.enabled[2]) << "Reverse is offered while paused";
}

// The run button turned from Reset into Run under the cursor as a limit cleared, and a click
// meant for Reset started the program. It read Cancel during a jog (a jog's motion sets `run`),
// and Cancel blinked between green and white, reading like a label half the time.
TEST_F(RunDisplayFixture, TheRunButtonsRoleItsLookAndItsHoldAfterAChange) {
    using Theme = DisplayColour::Theme;
    const struct {
        const char* what;
        std::function<void()> set;
        const char* label;
        Theme look;
        bool held;  // the role changed: the button ignores clicks for a moment
    } steps[] = {
        {"idle as built", [] {}, "button.run", Theme::StateGreen, false},
        {"a limit", [this] { rc.limitActive[0] = true; }, "button.reset", Theme::StateAmber, true},
        {"the limit clears", [this] { rc.limitActive[0] = false; }, "button.run",
         Theme::StateGreen, true},
        {"a job runs", [this] { runtime.run = runtime.programJob = 1; }, "button.cancel",
         Theme::StateRed, true},
        {"paused", [this] { runtime.paused = 1; }, "button.cancel", Theme::StateRed, false},
        {"reversing", [this] { runtime.paused = 0, runtime.reverse.Go(); }, "button.cancel",
         Theme::StateRed, false},
        {"the job ended", [this] { runtime.run = runtime.programJob = 0, runtime.reverse.Halt(); },
         "button.run", Theme::StateGreen, true},
        {"a jog moves", [this] { runtime.run = rc.jogMotion = 1; }, "button.run",
         Theme::StateGreen, false},
        {"the board says jogging", [this] { rc.jogMotion = 0, rc.boardJogging = true; },
         "button.run", Theme::StateGreen, false},
        {"an MDI line after it", [this] { rc.boardJogging = false, rc.mdiActive = 1; },
         "button.cancel", Theme::StateRed, true},
    };
    dv.labels[0] = "button.run";  // the window builds it so
    for (const auto& step : steps) {
        dv.holds.clear();
        step.set();
        display.UpdateRunUi();
        EXPECT_EQ(dv.labels[0], step.label) << step.what;
        EXPECT_EQ(dv.looks[0], DisplayColour::Of(step.look)) << step.what;
        EXPECT_FALSE(dv.blinking[0]) << step.what;
        if (step.held)
            EXPECT_EQ(dv.holds, (std::vector<std::pair<int, int>>{
                                    {int(RunButton::Run), RunDisplay::kRoleChangeHoldMs}}))
                << step.what;
        else
            EXPECT_TRUE(dv.holds.empty()) << step.what;
    }
}

// A jog asked while the board still moved from the last one said why in a timed status, and the
// next round's "Running the program" replaced it at once: a jog's motion is "Jogging", and a
// status shown during it stays until the motion ends.
TEST_F(RunDisplayFixture, AJogsMotionIsJoggingAndKeepsItsNotice) {
    runtime.connected = 1;
    runtime.run = rc.jogMotion = 1;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.jogging");
    EXPECT_FALSE(dv.enabled[int(RunButton::Pause)]) << "a jog is no job to pause";
    display.ShowStatus("wait for the stop", 1000);
    dv.now += 5000;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "wait for the stop") << "kept while the jog still moves";
    runtime.run = rc.jogMotion = 0;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.idle");
    runtime.run = rc.jogMotion = 1;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.jogging") << "the next jog starts without the old notice";
}

TEST_F(RunDisplayFixture, BannerRows) {
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* banner;
        bool blinks;
    } cases[] = {
        {"limits X and Z", [this] { rc.limitActive[0] = rc.limitActive[2] = true; },
         "banner.limitX Z ", true},
        {"E-stop", [this] { rc.eStopActive = true; }, "banner.estop", true},
        {"latched", [this] { rc.eStopLatched = true; }, "banner.estop_latched", true},
        {"paused", [this] { runtime.paused = 1; }, "banner.paused_jog_allowed", false},
        // A reverse and a probing macro run with run set: each says what it does.
        {"reversing", [this] { runtime.run = 1, runtime.reverse.Go(); }, "banner.reversing", false},
        // Every entry back to the start sent: the board still runs them backwards.
        {"reversing its last entries", [this] { runtime.run = 1, runtime.reverse.Arrive(); },
         "banner.reversing", false},
        {"probing", [this] { runtime.run = 1; dv.probing = true; }, "banner.probing", false},
        // A cancel decelerates through a pause: it says so until the board has stopped.
        {"cancelling",
         [this] {
             runtime.run = runtime.pausePend = 1;
             rc.afterPause = RunControl::AfterPause::Cancel;
         },
         "banner.stopping_to_cancel", false},
        {"cancelling MDI",
         [this] {
             runtime.run = runtime.pausePend = 1;
             rc.afterPause = RunControl::AfterPause::Reset;
         },
         "banner.cancelling_mdi", false},
        {"pausing", [this] { runtime.run = runtime.pausePend = 1; }, "banner.running", false},
        {"running", [this] { runtime.run = 1; }, "banner.running", false},
        {"idle", [] {}, "banner.idle", false},
    };
    for (const Case& c : cases) {
        rc.limitActive[0] = rc.limitActive[1] = rc.limitActive[2] = false;
        rc.eStopActive = rc.eStopLatched = false;
        runtime.run = runtime.paused = runtime.stop = runtime.pausePend = 0;
        runtime.reverse.Clear();
        rc.afterPause = RunControl::AfterPause::Nothing;
        dv.probing = false;
        dv.safetyBlinks = 0;
        c.set();
        display.UpdateRunUi();
        EXPECT_EQ(dv.banner.utf8_string(), c.banner) << c.what;
        EXPECT_EQ(dv.safetyBlinks > 0, c.blinks) << c.what;
    }
}

TEST_F(RunDisplayFixture, ProgramCompleteHoldsUntilSafety) {
    runtime.run = 1;
    display.UpdateRunUi();
    runtime.run = 0;
    display.MarkProgramEnd();
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.program_complete_in");
    EXPECT_EQ(dv.panel, DisplayColour::Of(DisplayColour::Theme::StateGreen));
    EXPECT_EQ(dv.timerMs, 3000);
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.program_complete_in") << "held while the timer runs";
    rc.eStopActive = true;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.estop") << "an E-stop replaces it at once";
    EXPECT_FALSE(display.statusColourHold);
}

// The job's length at its end: the banner says how long the program took.
TEST(ElapsedTextTest, SecondsMinutesAndHours) {
    const struct {
        double seconds;
        const char* text;
    } rows[] = {
        {0, "0 s"}, {0.4, "0 s"}, {42.5, "43 s"}, {59.4, "59 s"}, {60, "1 min 00 s"},
        {187, "3 min 07 s"}, {3599.6, "1 h 00 min 00 s"}, {3729, "1 h 02 min 09 s"}, {-5, "0 s"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ElapsedText(r.seconds).utf8_string(), r.text) << r.seconds;
}

// A job's time runs from the run flag going up to the end of the program, pauses included.
TEST_F(RunDisplayFixture, ProgramCompleteTakesTheJobsTime) {
    TranslationTable["banner.program_complete_in"] = "Program complete in %s";
    dv.now = 10000;
    runtime.run = 1;
    display.UpdateRunUi();
    dv.now = 10000 + 60000;
    runtime.paused = 1;  // a pause on the way
    display.UpdateRunUi();
    dv.now = 10000 + 187400;
    runtime.paused = 0;
    runtime.run = 0;
    display.MarkProgramEnd();
    display.UpdateRunUi();
    TranslationTable.erase("banner.program_complete_in");
    EXPECT_EQ(dv.banner, "Program complete in 3 min 07 s");
}

// A program whose last entries ran between two statuses, and that had no M2 or M30, ended on a
// grey "Ready": the current line never reached the list's last line. The board having executed
// every entry sent is the end as well; a job moved by hand (MDI) still ends without the banner.
TEST_F(RunDisplayFixture, AProgramEndsCompleteOnceTheBoardRanEveryEntrySent) {
    const struct {
        const char* name;
        bool movedByHand;
        const char* banner;
    } cases[] = {
        {"a program", false, "banner.program_complete_in"},
        {"moved by hand", true, "banner.idle"},
    };
    for (const auto& c : cases) {
        std::vector<MotionSegment> list = runtimetest::Line(4);
        for (size_t i = 0; i < list.size(); ++i)
            list[i].line = static_cast<int>(i) + 1;
        display.statusColourHold = false;
        display.UpdateRunUi();
        RunningJob(list);
        rc.movedByHand = c.movedByHand ? 1 : 0;
        display.UpdateRunUi();
        ASSERT_EQ(1, rc.CurrentLine()) << c.name << ": only the first line was seen running";
        Status({.flags = runcontroltest::kIdle, .lastExec = runtime.lastSentSeg.load()});
        ASSERT_EQ(0, runtime.run.load()) << c.name << ": the job ended";
        display.UpdateRunUi();
        EXPECT_EQ(dv.banner.utf8_string(), c.banner) << c.name;
    }
}

TEST_F(RunDisplayFixture, TransientStatusWaitsBeforeIdle) {
    display.statusUntilMs = dv.now + 100;
    dv.banner = "banner.gcode_home_skipped";
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.gcode_home_skipped");
    dv.now += 100;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.idle");
}

// A timed status that a state's own text replaced held the idle text back after the state
// ended: "Running the program" stayed up after the end until the status's time ran out.
TEST_F(RunDisplayFixture, AStateTextEndsTheTimedStatusHold) {
    const struct {
        const char* name;
        std::function<void(RunDisplayFixture&, bool)> set;
    } states[] = {
        {"jogging", [](RunDisplayFixture& t, bool on) { t.rc.boardJogging = on; }},
        {"running", [](RunDisplayFixture& t, bool on) { t.runtime.run = on ? 1 : 0; }},
        {"paused", [](RunDisplayFixture& t, bool on) { t.runtime.paused = on ? 1 : 0; }},
        {"cancelled", [](RunDisplayFixture& t, bool on) { t.runtime.stop = on ? 1 : 0; }},
    };
    for (const auto& state : states) {
        display.ShowStatus("a notice", 10000);
        state.set(*this, true);
        display.UpdateRunUi();
        EXPECT_NE(dv.banner, "a notice") << state.name;
        state.set(*this, false);
        dv.now += 50;
        display.UpdateRunUi();
        EXPECT_EQ(dv.banner, "banner.idle") << state.name;
    }
    // Without a state in between, the notice keeps its time.
    display.ShowStatus("a notice", 10000);
    dv.now += 50;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "a notice");
}

// The jog-speed, jog-mode, text-field and re-zero notices were hidden at the next status while a
// job was paused or after a cancel, which is when the operator jogs and re-zeroes. A notice shown
// in such a state keeps its time over the state's text; the state's text comes back after it,
// and a safety trip or the state's end replaces it at once.
TEST_F(RunDisplayFixture, ANoticeShownWhilePausedOrCancelledKeepsItsTime) {
    const struct {
        const char* name;
        std::function<void(RunDisplayFixture&)> set;
        const char* stateText;
    } states[] = {
        {"paused", [](RunDisplayFixture& t) { t.runtime.run = t.runtime.paused = 1; },
         "banner.paused_jog_allowed"},
        {"cancelled", [](RunDisplayFixture& t) { t.runtime.stop = 1; },
         "banner.cancelled_jog_allowed"},
    };
    const auto reset = [this] {
        runtime.run = runtime.paused = runtime.stop = 0;
        runtime.reverse.Clear();
        rc.eStopActive = false;
        rc.boardJogging = false;
    };
    for (const auto& state : states) {
        reset();
        state.set(*this);
        display.UpdateRunUi();
        ASSERT_EQ(dv.banner, state.stateText) << state.name;

        display.ShowStatus("Jog speed 40%", 1500);
        rc.boardJogging = true;  // the operator jogs at the new speed
        display.UpdateRunUi();
        dv.now += 1000;
        display.UpdateRunUi();
        EXPECT_EQ(dv.banner, "Jog speed 40%") << state.name << ": within its time";
        dv.now += 500;
        display.UpdateRunUi();
        EXPECT_EQ(dv.banner, state.stateText) << state.name << ": after its time";

        display.ShowStatus("X re-zeroed", 8000);
        rc.eStopActive = true;
        display.UpdateRunUi();
        EXPECT_EQ(dv.banner, "banner.estop") << state.name << ": a trip replaces it";
        rc.eStopActive = false;

        reset();
        state.set(*this);
        display.UpdateRunUi();
        display.ShowStatus("Jog: continuous", 3000);
        reset();
        runtime.run = 1;  // resumed, or a new run
        display.UpdateRunUi();
        EXPECT_EQ(dv.banner, "banner.running") << state.name << ": the state ended";
    }
}

// The Out1 button showed off while the board reported output 1 on after a reverse: the button
// follows the board's report, whatever the PC's own flag says between two statuses.
TEST_F(RunDisplayFixture, TheOut1ButtonFollowsTheBoardsReport) {
    const struct {
        uint8_t boardIo;
        uint8_t pcFlag;
        bool shown;
    } cases[] = {
        {kIoOutput1, 0, true},
        {0, 1, false},
        {kIoOutput1 | kIoProbe, 1, true},
        {kIoProbe, 0, false},
    };
    for (const auto& c : cases) {
        runtime.boardIo = c.boardIo;
        runtime.output1On = c.pcFlag;
        display.UpdateRunUi();
        EXPECT_EQ(dv.outputs[1], c.shown) << "board io " << int(c.boardIo) << ", PC flag "
                                          << int(c.pcFlag);
    }
}

// After a link loss the window disconnected with an empty banner and read-outs frozen at old
// values without a mark. The banner says the link was lost and the read-outs are stale until
// the next status.
TEST_F(RunDisplayFixture, ALostLinkIsInTheBannerAndTheReadoutsAreStaleUntilTheNextStatus) {
    display.UpdateRunUi();
    dv.banner = "";  // the disconnect empties it
    display.ShowLinkLost();
    EXPECT_EQ(dv.banner, "banner.controller_link_lost");
    EXPECT_EQ(dv.panel, DisplayColour::Of(DisplayColour::Theme::StateAmber));
    EXPECT_TRUE(dv.stale);
    display.UpdateRunUi();  // the first status after the reconnect
    EXPECT_FALSE(dv.stale);
    EXPECT_EQ(dv.banner, "banner.idle");
}

TEST_F(RunDisplayFixture, HistoryScrolledBackShowsItsPosition) {
    for (const char* t : {"a", "b", "c", "d", "e"}) {
        dv.banner = t;
        display.statusUntilMs = dv.now + 1;  // keep the idle row away
        display.UpdateRunUi();
    }
    ASSERT_EQ(display.bannerHistory.size(), 5u);
    display.bannerHistoryOffset = 2;
    display.UpdateRunUi();
    EXPECT_EQ(dv.detail, "[3/5]  c");
    EXPECT_EQ(display.FormatBannerHistory(9).utf8_string(), "[1/5]  a");
    display.bannerHistoryOffset = 0;
    display.UpdateRunUi();
    EXPECT_EQ(dv.detail, "");
}

TEST_F(RunDisplayFixture, ReadoutsAndTheSlavedAAxis) {
    {
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        runtime.machineX = 12.345;
        runtime.machineY = 1.95;
    }
    rc.positionA = 90;
    runtime.machineConfig.aSlave = 1;
    display.UpdateRunUi();
    EXPECT_EQ(dv.readouts[0], "12.35");
    EXPECT_EQ(dv.readouts[1], "2.00");
    EXPECT_EQ(dv.readouts[3], dv.readouts[0]) << "A follows X";
    runtime.machineConfig.aSlave = 0;
    display.UpdateRunUi();
    EXPECT_EQ(dv.readouts[3], "90.00");
}

}  // namespace
