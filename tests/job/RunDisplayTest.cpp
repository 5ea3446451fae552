// The run display: buttons restyled once per state change, the banner rows, the program-complete
// banner and its hold, the banner history, the read-outs.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "job/RunControlTestFakes.h"
#include "job/RunDisplay.h"

namespace {

class FakeDisplayView : public IRunDisplayView {
  public:
    bool HasButton(RunButton) override { return true; }
    wxString ButtonLabel(RunButton b) override { return labels[int(b)]; }
    void SetButtonLabel(RunButton b, const wxString& l) override { labels[int(b)] = l; }
    void EnableButton(RunButton b, bool on) override { enabled[int(b)] = on; }
    void StyleButton(RunButton b, DisplayColour, bool blink) override {
        ++styles[int(b)];
        blinking[int(b)] = blink;
    }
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
    void SetOutputBlinking(int, bool) override {}
    void SetLed(RunLed, bool, DisplayColour) override {}
    void SetTrueRpmText(const wxString&) override {}
    void ShowReadout(int i, const wxString& t) override { readouts[i] = t.utf8_string(); }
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
    DisplayColour text, panel;
    int safetyBlinks = 0, timerMs = 0;
    bool probing = false;
    std::string detail;
    std::map<int, std::string> readouts;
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
        {"reversing", [this] { runtime.run = runtime.reverse = 1; }, "banner.reversing", false},
        {"probing", [this] { runtime.run = 1; dv.probing = true; }, "banner.probing", false},
        {"running", [this] { runtime.run = 1; }, "banner.running", false},
        {"idle", [] {}, "banner.idle", false},
    };
    for (const Case& c : cases) {
        rc.limitActive[0] = rc.limitActive[1] = rc.limitActive[2] = false;
        rc.eStopActive = rc.eStopLatched = false;
        runtime.run = runtime.paused = runtime.stop = runtime.reverse = 0;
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
    EXPECT_EQ(dv.banner, "banner.program_complete");
    EXPECT_EQ(dv.panel, DisplayColour::Of(DisplayColour::Theme::StateGreen));
    EXPECT_EQ(dv.timerMs, 3000);
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.program_complete") << "held while the timer runs";
    rc.eStopActive = true;
    display.UpdateRunUi();
    EXPECT_EQ(dv.banner, "banner.estop") << "an E-stop replaces it at once";
    EXPECT_FALSE(display.statusColourHold);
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
        {"a program", false, "banner.program_complete"},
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
