/*
 * Drives a FlatButton with synthetic mouse and capture events through SendMouse and checks the
 * wxEVT_BUTTON events that a CommandLog on the parent panel records. SetUp gives each test a fresh
 * button with id 1234 at a fixed 120 by 40. The tables cover press and release with the button
 * enabled, disabled or inactive. Further tests check capture loss, hover, the inherited
 * background, the best size and the secondary style.
 */
#include "UiTestSupport.h"
#include "ui/controls/FlatButton.h"

namespace {

class FlatButtonTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        button = new FlatButton(panel, 1234, "Run", wxDefaultPosition, wxSize(120, 40));
        // The fixed size defines "inside" for the click tables: x from 0 to 119 and y from 0 to
        // 39.
        button->SetSize(120, 40);
    }
    FlatButton* button = nullptr;
};

TEST_F(FlatButtonTest, ClickSendsOneButtonEventOnlyWhenPressAndReleaseAreInsideAndEnabled) {
    struct Case {
        const char* name;
        bool enabledAtPress;
        bool enabledAtRelease;
        bool press;
        wxPoint releaseAt;
        bool expectEvent;
    };
    // Worked bounds: (119, 39) is the last pixel inside, (120, 20) is one past the right edge and
    // (60, -1) is one above the top. A click counts only if the button is enabled at both press
    // and release.
    const Case cases[] = {
        {"press and release inside", true, true, true, {60, 20}, true},
        {"release on the last pixel", true, true, true, {119, 39}, true},
        {"release outside to the right", true, true, true, {120, 20}, false},
        {"release outside above", true, true, true, {60, -1}, false},
        {"release without a press", true, true, false, {60, 20}, false},
        {"pressed while disabled", false, false, true, {60, 20}, false},
        {"disabled between press and release", true, false, true, {60, 20}, false},
    };
    for (const Case& c : cases) {
        // A fresh log for each case, so each case sees only its own events.
        CommandLog log(panel, {wxEVT_BUTTON});
        button->Enable(c.enabledAtPress);
        if (c.press)
            SendMouse(button, wxEVT_LEFT_DOWN, 60, 20, true);
        // A press on a disabled button must not enter the pressed state.
        EXPECT_EQ(button->IsPressed(), c.press && c.enabledAtPress) << c.name;
        button->Enable(c.enabledAtRelease);
        SendMouse(button, wxEVT_LEFT_UP, c.releaseAt.x, c.releaseAt.y);
        // In every case the release ends the press and gives up the mouse capture, whether or not
        // an event was sent.
        EXPECT_FALSE(button->IsPressed()) << c.name;
        EXPECT_FALSE(button->HasCapture()) << c.name;
        ASSERT_EQ(log.events.size(), c.expectEvent ? 1u : 0u) << c.name;
        if (c.expectEvent) {
            EXPECT_EQ(log.events[0].id, 1234) << c.name;
            EXPECT_EQ(log.events[0].object, button) << c.name;
        }
    }
}

// The run button's hold after a change of role: inactive, a press sends nothing; once active
// again the pointer resting on it clicks at once.
TEST_F(FlatButtonTest, AnInactiveButtonIgnoresPressesAndClicksAtOnceAfterwards) {
    const struct {
        const char* name;
        bool inactiveAtPress, inactiveAtRelease, expectEvent;
    } cases[] = {
        {"inactive", true, true, false},
        {"made inactive between press and release", false, true, false},
        {"active again", false, false, true},
    };
    for (const auto& c : cases) {
        CommandLog log(panel, {wxEVT_BUTTON});
        // SetInactive leaves the button enabled, as checked below, yet a press made while
        // inactive, or released after the button turned inactive, sends nothing.
        button->SetInactive(c.inactiveAtPress);
        SendMouse(button, wxEVT_LEFT_DOWN, 60, 20, true);
        button->SetInactive(c.inactiveAtRelease);
        SendMouse(button, wxEVT_LEFT_UP, 60, 20);
        EXPECT_TRUE(button->IsEnabled()) << c.name;
        EXPECT_EQ(log.events.size(), c.expectEvent ? 1u : 0u) << c.name;
    }
}

TEST_F(FlatButtonTest, CaptureLossEndsThePressWithoutAnEvent) {
    CommandLog log(panel, {wxEVT_BUTTON});
    SendMouse(button, wxEVT_LEFT_DOWN, 10, 10, true);
    ASSERT_TRUE(button->IsPressed());
    wxMouseCaptureLostEvent lost(button->GetId());
    lost.SetEventObject(button);
    // The loss is processed directly. The release that follows must not click, because the press
    // has already ended.
    button->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(button->IsPressed());
    SendMouse(button, wxEVT_LEFT_UP, 10, 10);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(FlatButtonTest, HoverFollowsThePointerEvenWhileDisabled) {
    // Hover follows enter and leave events even with the button disabled.
    button->Disable();
    SendMouse(button, wxEVT_ENTER_WINDOW, 5, 5);
    EXPECT_TRUE(button->IsHovered());
    SendMouse(button, wxEVT_LEAVE_WINDOW, -5, -5);
    EXPECT_FALSE(button->IsHovered());
}

TEST_F(FlatButtonTest, UncolouredButtonTakesItsParentsBackground) {
    // With no colour of its own the button reports the panel's background. An explicit colour then
    // replaces it.
    EXPECT_EQ(button->GetBackgroundColour(), panel->GetBackgroundColour());
    button->SetBackgroundColour(wxColour(22, 163, 74));
    EXPECT_EQ(button->GetBackgroundColour(), wxColour(22, 163, 74));
}

TEST_F(FlatButtonTest, BestSizeIsTheLabelExtentPlusMarginsAndFollowsTheLabel) {
    auto* empty = new FlatButton(panel, wxID_ANY, wxString());
    auto* ay = new FlatButton(panel, wxID_ANY, "Ay");
    // An empty label measures as "Ay" so that an empty button keeps a text's height.
    EXPECT_EQ(empty->GetBestSize(), ay->GetBestSize());
    // A longer label must widen the best size and leave its height unchanged.
    const wxSize before = button->GetBestSize();
    button->SetLabel("Run from the selected line");
    EXPECT_GT(button->GetBestSize().x, before.x);
    EXPECT_EQ(button->GetBestSize().y, before.y);
    EXPECT_EQ(button->GetLabel(), "Run from the selected line");
}

TEST_F(FlatButtonTest, SecondaryStyleStaysSet) {
    // The secondary flag must still hold after an accent has been set first.
    button->SetAccent(wxColour(62, 110, 158), 4);
    button->SetSecondary();
    EXPECT_TRUE(button->IsSecondary());
}

}  // namespace
