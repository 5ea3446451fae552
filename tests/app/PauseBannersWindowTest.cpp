// The real main window against the board simulator while a job is held: the notices an operator
// brings up during a pause or after a cancel (a re-zero, the jog mode) stay in the banner for
// their time, the Out1 button looks as the board reports output 1 through a reverse, and the
// banner says the machine reverses until it stands at the program's start.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/WindowRig.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/ThemePalette.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

// Dispatches events until the status thread has taken `rounds` more statuses.
bool PumpStatusRounds(WindowRig& rig, uint32_t rounds) {
    const uint32_t start = rig.Frame().Runtime().statusRounds.load();
    return rig.PumpUntil(
        [&] { return rig.Frame().Runtime().statusRounds.load() - start >= rounds; });
}

bool Out1ButtonOn() { return BlinkList::Has("ledOut1"); }

// The re-zero and jog-mode notices were replaced by "Paused. Jogging is allowed." or "Job
// cancelled. Jogging is allowed." at the next status: hidden exactly when the operator re-zeroes
// and jogs.
TEST(PauseBannersWindow, NoticesStayUpWhilePausedAndAfterACancel) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxWindow* banner = Access::BannerText(f);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X100 F600\nM30\n"));
    rig.Click(Access::RunButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 3; }));
    rig.Click(Access::PauseButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] {
        return f.Runtime().paused.load() != 0 &&
               banner->GetLabel() == Tr("banner.paused_jog_allowed");
    })) << banner->GetLabel();

    // A re-zero typed into the X read-out during the pause.
    rig.Type(Access::Readout(f, 0), "50", /*enter=*/true);
    const wxString rezeroLead = Tr("banner.dro_rezeroed").BeforeFirst('%');
    ASSERT_TRUE(rig.PumpUntil([&] {
        return banner->GetLabel().StartsWith(rezeroLead) && f.Runtime().rezeroedInPause != 0;
    })) << banner->GetLabel();
    ASSERT_TRUE(PumpStatusRounds(rig, 5));
    EXPECT_TRUE(banner->GetLabel().StartsWith(rezeroLead))
        << "still up five statuses later: " << banner->GetLabel();
    EXPECT_TRUE(rig.KeepScreenshot("paused-rezero-notice"));
    EXPECT_TRUE(rig.PumpUntil([&] { return banner->GetLabel() == Tr("banner.paused_jog_allowed"); }))
        << "the pause's text after the notice's time: " << banner->GetLabel();

    // The cancel (its question answered Yes), then the jog mode changed.
    rig.Click(Access::RunButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] {
        return f.Runtime().stop.load() != 0 &&
               banner->GetLabel() == Tr("banner.cancelled_jog_allowed");
    })) << banner->GetLabel();
    RoundedChoice* mode = Access::JogPanel(f).jogModeChoice;
    mode->SetSelection(1);
    wxCommandEvent changed(wxEVT_COMBOBOX, mode->GetId());
    changed.SetEventObject(mode);
    mode->ProcessWindowEvent(changed);
    EXPECT_EQ(banner->GetLabel(), Tr("banner.jog_step_x1"));
    ASSERT_TRUE(PumpStatusRounds(rig, 5));
    EXPECT_EQ(banner->GetLabel(), Tr("banner.jog_step_x1")) << "still up five statuses later";
    EXPECT_TRUE(rig.PumpUntil(
        [&] { return banner->GetLabel() == Tr("banner.cancelled_jog_allowed"); }))
        << banner->GetLabel();
}

// The Out1 button showed off while the board reported output 1 on after a reverse: a lit output
// blinked between orange and the off colour, so half the time it looked off. Through the cut
// (lit), the pause (which switches the torch off), the reverse (dark) and its end, the button
// looks as the board's output is at every moment.
TEST(PauseBannersWindow, TheOut1ButtonLooksAsTheBoardsOutputThroughAReverse) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG0 X5\nM3\nG1 X40 F900\nG1 X40 Y10\nM5\nM30\n"));
    wxWindow* out1 = Access::OutputButton(f, 1);
    const auto boardOut1 = [&] { return rig.Sim().State().outputs[0]; };
    const auto looksOn = [&] {
        const wxColour c = out1->GetBackgroundColour();
        return c == ThemePalette::BlinkOrange || c == ThemePalette::BlinkOrangeDim;
    };
    // Every dispatch until `done`: the board's output stays `on` and the button looks so.
    const auto looksAsTheBoardUntil = [&](bool on, const std::function<bool()>& done) {
        int wrong = 0, changed = 0, samples = 0;
        rig.PumpUntil([&] {
            ++samples;
            if (boardOut1() != on) ++changed;
            if (looksOn() != on || Out1ButtonOn() != on) ++wrong;
            return done();
        });
        return ::testing::AssertionResult(wrong == 0 && changed == 0 && samples > 0)
               << wrong << " of " << samples << " looks wrong, board output changed " << changed;
    };

    rig.Click(Access::RunButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return boardOut1() && rig.SimPosition()[0] > 12; }));
    ASSERT_TRUE(PumpStatusRounds(rig, 2));
    EXPECT_TRUE(looksAsTheBoardUntil(true, [&] { return rig.SimPosition()[0] > 24; }))
        << "cutting";
    rig.Click(Access::PauseButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().paused.load() != 0; }));
    ASSERT_FALSE(boardOut1()) << "the pause switches the torch off";
    ASSERT_TRUE(PumpStatusRounds(rig, 2));
    const uint32_t pausedAt = f.Runtime().statusRounds.load();
    EXPECT_TRUE(looksAsTheBoardUntil(
        false, [&] { return f.Runtime().statusRounds.load() - pausedAt >= 10; }))
        << "paused";

    wxWindow* reverse = Access::ReverseButton(f);
    ASSERT_TRUE(rig.PumpUntil([&] { return reverse->IsEnabled(); }));
    rig.Click(reverse);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] < 20; })) << "going back";
    EXPECT_TRUE(looksAsTheBoardUntil(false, [&] { return rig.SimPosition()[0] < 10; }))
        << "reversing along the cut, dark";
    // After the check: the screenshot stops the window's events while the board goes on back
    // (under a sanitizer, past the M3 before the check had looked once).
    EXPECT_TRUE(rig.KeepScreenshot("reverse-out1"));

    // The reverse ends paused at the program's start, with the torch off.
    ASSERT_TRUE(rig.PumpUntil([&] {
        return !f.Runtime().reverse.Feeding() && !f.Runtime().reverse.AtStart() &&
               f.Runtime().paused.load() != 0 && !boardOut1() && rig.SimIdle();
    }));
    ASSERT_TRUE(PumpStatusRounds(rig, 2));
    const uint32_t endedAt = f.Runtime().statusRounds.load();
    EXPECT_TRUE(looksAsTheBoardUntil(
        false, [&] { return f.Runtime().statusRounds.load() - endedAt >= 10; }))
        << "after the reverse";
    EXPECT_TRUE(SameColour(out1->GetBackgroundColour(), ThemePalette::BlinkBase));
}

// A reverse from the second cut back to the program's start, over a feed move and a rapid the
// program runs with the torch off and over the first cut: once every entry back to the start was
// sent the banner said "Running the program" while the machine still went backwards. From the
// press to the pause at the start it says "Reversing along the program", and the Out1 button is
// off wherever the program runs dark.
TEST(PauseBannersWindow, TheBannerSaysReversingUntilTheReverseReachesTheStart) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    // X: rapid 0-5, M3, cut 5-20, M5, rapid 20-25, feed move 25-30 dark, M3, cut 30-45.
    ASSERT_TRUE(rig.LoadProgram(
        "G21 G90\nG0 X5\nM3\nG1 X20 F900\nM5\nG0 X25\nG1 X30\nM3\nG1 X45\nM5\nM30\n"));
    wxWindow* banner = Access::BannerText(f);
    rig.Click(Access::RunButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 38; }));
    rig.Click(Access::PauseButton(f));
    wxWindow* reverse = Access::ReverseButton(f);
    ASSERT_TRUE(
        rig.PumpUntil([&] { return f.Runtime().paused.load() != 0 && reverse->IsEnabled(); }));

    rig.Click(reverse);
    std::vector<std::string> otherTexts;
    double litInDark = -1;
    bool tailSeen = false, shot = false;
    ASSERT_TRUE(rig.PumpUntil([&] {
        const double x = rig.SimPosition()[0];
        const wxString text = banner->GetLabel();
        if (f.Runtime().paused.load() == 0 && text != Tr("banner.reversing"))
            otherTexts.push_back(text.utf8_string());
        const bool dark = x < 4.95 || (x > 20.05 && x < 29.95);
        if (dark && (Out1ButtonOn() || rig.Sim().State().outputs[0])) litInDark = x;
        // Every entry back to the start sent, the board still on its way there.
        const bool tail =
            !f.Runtime().reverse.Feeding() && f.Runtime().reverse.AtStart();
        tailSeen = tailSeen || tail;
        if (tail && x < 15 && !shot) shot = rig.KeepScreenshot("reverse-tail-banner");
        return f.Runtime().paused.load() != 0 && !f.Runtime().reverse.AtStart() &&
               rig.SimIdle();
    }));
    EXPECT_TRUE(tailSeen) << "the feed sent the reverse's last entry before the board got there";
    EXPECT_TRUE(otherTexts.empty()) << "the banner during the reverse: " << otherTexts.front();
    EXPECT_LT(litInDark, 0) << "output 1 on in a dark region of the reverse at X=" << litInDark;
    EXPECT_NEAR(rig.SimPosition()[0], 0, 1e-3) << "back at the program's start";
}

}  // namespace
