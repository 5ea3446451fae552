/*
 * Tests FlatSlider's value rules and mouse handling: clamping on construction, SnapValue's
 * rounding to a step counted from the minimum, SetValue without events, and click, drag and
 * capture loss sent through SendMouse. MakeSlider builds a slider with id 77 on the fixture's
 * panel, sets its step and gives it a fixed size, so a pointer x maps to a known value. A
 * CommandLog on the panel records the wxEVT_SLIDER events, whose int value must equal the new
 * value.
 */
#include "UiTestSupport.h"
#include "ui/controls/FlatSlider.h"

namespace {

class FlatSliderTest : public ControlTest {
  protected:
    // Width defaults to 180, which with the one-pixel ends leaves a 178-pixel track.
    FlatSlider* MakeSlider(int value, int min, int max, int step, int width = 180) {
        auto* slider = new FlatSlider(panel, 77, value, min, max, "Feed");
        slider->SetStep(step);
        slider->SetSize(width, 36);
        return slider;
    }
};

TEST_F(FlatSliderTest, ConstructionClampsTheValue) {
    struct Case {
        int value;
        int expected;
    };
    // With range 10 to 100, 5 clamps up to 10, 250 clamps down to 100, and values inside the range
    // pass unchanged.
    for (const Case c : {Case{5, 10}, Case{10, 10}, Case{55, 55}, Case{100, 100}, Case{250, 100}}) {
        FlatSlider slider(panel, wxID_ANY, c.value, 10, 100);
        EXPECT_EQ(slider.GetValue(), c.expected) << "value " << c.value;
    }
}

TEST_F(FlatSliderTest, SnapValueClampsAndRoundsToTheStepFromTheMinimum) {
    struct Case {
        int min;
        int step;
        int in;
        int out;
    };
    // Worked: with min 10 and step 5, 13 is 3 past 10, more than half a step, so it gives 15,
    // while 12 gives 10. With min 0 and step 30, 95 is nearest 90. With min 0 and step 40, 100
    // lies halfway between 80 and 120, rounds up to 120 and is clamped back to 100.
    const Case cases[] = {
        // step 1 only clamps
        {10, 1, 9, 10},   {10, 1, 37, 37},  {10, 1, 101, 100},
        // step 5 from 10: halves round up
        {10, 5, 12, 10},  {10, 5, 13, 15},  {10, 5, 99, 100}, {10, 5, 100, 100},
        // step 10 from 10 and from 0
        {10, 10, 14, 10}, {10, 10, 15, 20}, {0, 10, 44, 40},  {0, 10, 45, 50},
        // the nearest multiple, and a multiple beyond the maximum clamped again
        {0, 10, 97, 100}, {0, 30, 95, 90},  {0, 40, 100, 100},
    };
    for (const Case& c : cases) {
        // Each slider starts at its minimum with maximum 100, so only the minimum and the step
        // vary.
        FlatSlider slider(panel, wxID_ANY, c.min, c.min, 100);
        slider.SetStep(c.step);
        EXPECT_EQ(slider.SnapValue(c.in), c.out)
            << "min " << c.min << " step " << c.step << " value " << c.in;
    }
}

TEST_F(FlatSliderTest, SetValueSnapsAndSendsNothing) {
    CommandLog log(panel, {wxEVT_SLIDER});
    FlatSlider* slider = MakeSlider(100, 10, 100, 5);
    // Worked: 33 is 23 past the minimum 10, 4.6 steps of 5, so it snaps to 35. -4 clamps to 10.
    slider->SetValue(33);
    EXPECT_EQ(slider->GetValue(), 35);
    slider->SetValue(-4);
    EXPECT_EQ(slider->GetValue(), 10);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(FlatSliderTest, ClickSetsTheValueFromThePointerAndSendsTheNewValue) {
    // The track spans x = 1 .. w - 1 of a 180-pixel slider (178 pixels).
    struct Case {
        const char* name;
        int start;
        int x;
        int expected;
        bool expectEvent;
    };
    // Worked: on a 0 to 100 slider, x 90 is 89 of the 178 track pixels past x = 1, half the range,
    // so 50. Points left of x = 1 or right of x = 179 clamp to the ends.
    const Case cases[] = {
        {"left end gives the minimum", 50, 1, 0, true},
        {"left of the track gives the minimum", 50, -30, 0, true},
        {"right end gives the maximum", 50, 179, 100, true},
        {"right of the track gives the maximum", 50, 600, 100, true},
        {"middle", 0, 90, 50, true},
        {"click on the current value sends nothing", 50, 90, 50, false},
    };
    for (const Case& c : cases) {
        FlatSlider* slider = MakeSlider(c.start, 0, 100, 1);
        CommandLog log(panel, {wxEVT_SLIDER});
        // Press and release at the same x make one click. It must give one event when the value
        // moves and none when the pointer lands on the current value.
        SendMouse(slider, wxEVT_LEFT_DOWN, c.x, 10, true);
        SendMouse(slider, wxEVT_LEFT_UP, c.x, 10);
        EXPECT_EQ(slider->GetValue(), c.expected) << c.name;
        ASSERT_EQ(log.events.size(), c.expectEvent ? 1u : 0u) << c.name;
        if (c.expectEvent) {
            EXPECT_EQ(log.events[0].intValue, c.expected) << c.name;
            EXPECT_EQ(log.events[0].id, 77) << c.name;
            EXPECT_EQ(log.events[0].object, slider) << c.name;
        }
        EXPECT_FALSE(slider->IsDragging()) << c.name;
        EXPECT_FALSE(slider->HasCapture()) << c.name;
        // Each case destroys its slider, so sliders do not pile up on the panel across cases.
        slider->Destroy();
    }
}

TEST_F(FlatSliderTest, DragFollowsThePointerOnlyWhileTheButtonIsHeld) {
    FlatSlider* slider = MakeSlider(10, 10, 100, 5);
    CommandLog log(panel, {wxEVT_SLIDER});
    SendMouse(slider, wxEVT_LEFT_DOWN, 1, 10, true);  // on the current value: no event
    EXPECT_TRUE(slider->IsDragging());
    SendMouse(slider, wxEVT_MOTION, 90, 10, true);
    const int dragged = slider->GetValue();
    // Step 5 counted from the minimum 10 keeps every dragged value a multiple of 5.
    EXPECT_EQ(dragged % 5, 0) << "mouse values keep to the step";
    EXPECT_GT(dragged, 10);
    // Motion with the button up leaves the value alone, even though no release has ended the drag
    // yet.
    SendMouse(slider, wxEVT_MOTION, 170, 10, false);  // moved without the button
    EXPECT_EQ(slider->GetValue(), dragged);
    SendMouse(slider, wxEVT_LEFT_UP, 170, 10);
    SendMouse(slider, wxEVT_MOTION, 20, 10, true);  // no longer dragging
    EXPECT_EQ(slider->GetValue(), dragged);
    // The whole drag produced just one event, and it carries the dragged value.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].intValue, dragged);
}

TEST_F(FlatSliderTest, CaptureLossEndsTheDrag) {
    FlatSlider* slider = MakeSlider(10, 10, 100, 1);
    SendMouse(slider, wxEVT_LEFT_DOWN, 50, 10, true);
    wxMouseCaptureLostEvent lost(slider->GetId());
    // After the loss, motion with the button held must no longer move the value.
    slider->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(slider->IsDragging());
    const int value = slider->GetValue();
    SendMouse(slider, wxEVT_MOTION, 150, 10, true);
    EXPECT_EQ(slider->GetValue(), value);
    // A real loss takes the capture away; the synthetic one above did not.
    if (slider->HasCapture())
        slider->ReleaseMouse();
}

TEST_F(FlatSliderTest, SliderNarrowerThanThreePixelsIgnoresTheMouse) {
    // A width of 2 leaves no track between x = 1 and w - 1, so a press changes nothing and sends
    // nothing.
    FlatSlider* slider = MakeSlider(40, 0, 100, 1, 2);
    ASSERT_EQ(slider->GetClientSize().x, 2);
    CommandLog log(panel, {wxEVT_SLIDER});
    SendMouse(slider, wxEVT_LEFT_DOWN, 2, 10, true);
    SendMouse(slider, wxEVT_LEFT_UP, 2, 10);
    EXPECT_EQ(slider->GetValue(), 40);
    EXPECT_TRUE(log.events.empty());
}

}  // namespace
