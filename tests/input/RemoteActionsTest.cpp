#include <gtest/gtest.h>

#include "InputTestFakes.h"
#include "input/KeyArrival.h"
#include "input/KeyCodes.h"
#include "platform/EvdevKeyboards.h"

namespace {

using Lines = std::vector<std::string>;

// Raw (virtual-key) codes of the keys used below.
constexpr int kVkEscape = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkInsert = 45,
              kVkDelete = 46, kVkNum0 = 96, kVkMultiply = 106, kVkAdd = 107, kVkDecimal = 110,
              kVkDivide = 111, kVkF1 = 112, kVkF2 = 113, kVkF4 = 115, kVkF9 = 120, kVkF11 = 122,
              kVkF12 = 123, kVkF8 = 119, kVkHome = 36, kVkReturn = 13;

struct KeysTest : ::testing::Test, JogFixture {
    KeysTest() { bindings.ApplyKeyboardBindings(kRemoteGenericKeyboard); }
    // One press and release; what went to the board and to the window.
    void Tap(int raw, const wxString& device = "") {
        Press(raw, device);
        Release(raw, device);
    }
};

TEST_F(KeysTest, KeyToAction) {
    struct Case {
        const char* name;
        int raw;
        bool run, paused;
        Lines sent, calls;
        int jogMode;  // after the key
    } cases[] = {
        {"Right jogs X+ until released", kVkRight, false, false, {"Jog 1 +1 6000", "StopJog"},
         {}, 0},
        {"Left jogs X-", kVkLeft, false, false, {"Jog 1 -1 6000", "StopJog"}, {}, 0},
        {"Home jogs A+ in deg/min", kVkHome, false, false, {"Jog 4 +1 3600", "StopJog"}, {}, 0},
        {"Insert outside trace mode does nothing", kVkInsert, false, false, {}, {}, 0},
        {"Num / runs when idle", kVkDivide, false, false, {}, {"Run"}, 0},
        {"Num / pauses while running", kVkDivide, true, false, {}, {"Pause"}, 0},
        {"Num / resumes while paused", kVkDivide, true, true, {}, {"Pause"}, 0},
        {"Delete cancels a job", kVkDelete, true, false, {}, {"Run"}, 0},
        {"Delete does nothing when idle", kVkDelete, false, false, {}, {}, 0},
        {"Num * switches the torch", kVkMultiply, false, false, {"Out1 1", "Spindle 0"}, {}, 0},
        {"F1 zeroes X", kVkF1, false, false, {"SetAxisPosition 1 0.000"}, {}, 0},
        {"F2 zeroes Y", kVkF2, false, false, {"SetAxisPosition 2 0.000"}, {}, 0},
        {"F4 zeroes Z", kVkF4, false, false, {"SetAxisPosition 3 0.000"}, {}, 0},
        {"F11 selects x10", kVkF11, false, false, {}, {}, 2},
        {"F12 selects x100", kVkF12, false, false, {}, {}, 3},
        {"Clear (numpad 5) cycles the step mode", 12, false, false, {}, {}, 1},
        {"a jog key while a program runs does nothing", kVkUp, true, false, {}, {}, 0},
        {"an unbound key does nothing", 'Q', false, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        JogFixture f;
        f.bindings.ApplyKeyboardBindings(kRemoteGenericKeyboard);
        f.rt.run = c.run;
        f.rt.paused = c.paused;
        f.Press(c.raw);
        f.Release(c.raw);
        EXPECT_EQ(f.link.sent, c.sent) << c.name;
        EXPECT_EQ(f.host.calls, c.calls) << c.name;
        EXPECT_EQ(f.view.jogMode, c.jogMode) << c.name;
    }
}

TEST_F(KeysTest, StepModeKeyCyclesAndF9ReturnsToContinuous) {
    std::vector<int> modes;
    for (int i = 0; i < 5; ++i) {
        Tap(12);
        modes.push_back(view.jogMode);
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 0, 1}));
    Tap(kVkF9);
    EXPECT_EQ(view.jogMode, 0);
    EXPECT_EQ(view.statuses.back(), "banner.jog_cont");
}

TEST_F(KeysTest, AnActionRunsOncePerPress) {
    rt.feedOverridePercent = 50;
    bindings.Set(BindingSlot::FeedUp, 'U');
    Press('U');
    Press('U');  // held: the raw filter lets no repeat through, but a second down must not act
    Release('U');
    EXPECT_EQ(rt.feedOverridePercent.load(), 55);
    Tap('U');
    EXPECT_EQ(rt.feedOverridePercent.load(), 60);
}

TEST_F(KeysTest, AHeldJogKeyBlocksOtherKeysButTheSpeedKeys) {
    rt.jogPercent = 50;
    Press(kVkRight);
    Press(kVkUp);
    Press(kVkAdd);
    Release(kVkUp);
    Release(kVkRight);
    EXPECT_EQ(link.sent, (Lines{"Jog 1 +1 3000", "StopJog"}));
    EXPECT_EQ(rt.jogPercent.load(), 60);
    link.sent.clear();
    Tap(kVkUp);
    EXPECT_EQ(link.sent, (Lines{"Jog 2 +1 1800", "StopJog"})) << "Y+ works on its next press";
}

TEST_F(KeysTest, StepJogKeySendsOneStepAndNothingOnRelease) {
    view.jogMode = 2;
    Tap(kVkRight);
    EXPECT_EQ(link.sent, Lines{"Move 0.0000 0.0000 0.0000 -> 0.1000 0.0000 0.0000"});
}

TEST_F(KeysTest, EscapeIsTheSoftwareEmergencyStop) {
    Press(kVkRight);
    rt.output2On = 1;
    rt.run = rt.paused = rt.pausePend = 1;
    state.stepTargetValid = true;
    {
        std::lock_guard<std::mutex> lock(rt.programLock);
        rt.segments = SegmentList(std::vector<MotionSegment>(3));
        rt.sendPosition = 2;
    }
    link.sent.clear();
    Press(kVkEscape);
    // Escape switched only output 1 off while it cleared all three lamps, and left a running
    // macro going.
    EXPECT_EQ(link.sent, (Lines{"StopJog", "StopMotion", "Out1 0", "Out2 0", "Out3 0"}));
    EXPECT_FALSE(actions.JogKeyHeld());
    EXPECT_TRUE(state.safety.softEStopLatch);
    EXPECT_FALSE(state.stepTargetValid);
    EXPECT_EQ(rt.output2On.load(), 0);
    EXPECT_EQ(rt.run.load() | rt.paused.load() | rt.pausePend.load() | rt.feedEnable.load(), 0);
    EXPECT_TRUE(rt.segments.empty());
    EXPECT_EQ(rt.sendPosition, 0u);
    EXPECT_EQ(state.programLinesReset, 1);
    EXPECT_EQ(host.calls, (Lines{"AbortMacro", "PauseOff"}));

    link.sent.clear();
    Release(kVkRight);
    Tap(kVkUp);
    Tap(kVkMultiply);
    EXPECT_TRUE(link.sent.empty()) << "the latch blocks jogging and the outputs";
}

TEST_F(KeysTest, EscapeWhileDisconnectedDoesNothingAndActsInTheBackground) {
    rt.connected = 0;
    Press(kVkEscape);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_FALSE(state.safety.softEStopLatch);
    rt.connected = 1;
    host.foreground = false;
    Tap(kVkUp);
    EXPECT_TRUE(link.sent.empty()) << "keys typed into another program are ignored";
    Press(kVkEscape);
    EXPECT_TRUE(state.safety.softEStopLatch) << "Escape acts before the foreground check";
}

TEST_F(KeysTest, KeysInATextField) {
    const wxString remote = "VID_1A2C&PID_2124";
    remoteDevice = remote;
    host.focus = KeyFocus::SingleLineField;
    Tap(kVkUp);  // the PC keyboard's Up: the caret moves, the banner tells
    Tap(kVkUp);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(view.statuses, Lines{"banner.mando_en_campo"}) << "at most once per 1.5 s";
    host.now += 1501;
    Tap(kVkUp);
    EXPECT_EQ(view.statuses.size(), 2u);

    Tap(kVkUp, remote);  // the same key from the learned remote jogs and takes the focus
    EXPECT_EQ(link.sent, (Lines{"Jog 2 +1 3000", "StopJog"}));
    EXPECT_EQ(host.calls, Lines{"TakeFocus"});

    link.sent.clear();
    host.focus = KeyFocus::SingleLineField;
    Tap(kVkF1);  // F1 is no text key: it acts from either keyboard
    EXPECT_EQ(link.sent, Lines{"SetAxisPosition 1 0.000"});

    EXPECT_EQ(host.focus, KeyFocus::Control) << "and takes the focus out of the field";

    link.sent.clear();
    host.focus = KeyFocus::SingleLineField;
    Tap('Q');  // unbound: the field gets it
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(host.focus, KeyFocus::SingleLineField);
}

// A key jog started before the focus moved into a text field never stopped: the release of a
// text key in a field was ignored before the jog was looked at.
TEST_F(KeysTest, ReleaseInATextFieldStillStopsTheJog) {
    Press(kVkUp);
    host.focus = KeyFocus::SingleLineField;
    Release(kVkUp);
    EXPECT_EQ(link.sent, (Lines{"Jog 2 +1 3000", "StopJog"}));
    EXPECT_FALSE(actions.JogKeyHeld());
}

TEST_F(KeysTest, ReleaseIgnoresConnectionAndSafety) {
    Press(kVkRight);
    rt.connected = 0;
    state.safety.eStopActive = true;
    host.foreground = false;
    Release(kVkRight);
    EXPECT_EQ(link.sent, (Lines{"Jog 1 +1 6000", "StopJog"}));
}

TEST_F(KeysTest, FocusLossStopsAContinuousKeyJog) {
    Press(kVkRight);
    actions.OnFocusLost();
    EXPECT_EQ(link.sent, (Lines{"Jog 1 +1 6000", "StopJog"}));
    link.sent.clear();
    Release(kVkRight);
    EXPECT_TRUE(link.sent.empty()) << "the late release finds nothing running";
}

// Up typed in a field jogged Y: the key path looked at the focus after GTK had moved it out
// of the field. The focus the key met on arriving decides.
TEST_F(KeysTest, TheFocusAtTheKeysArrivalDecides) {
    host.focus = KeyFocus::Control;  // where GTK has moved it meanwhile
    actions.OnRemoteKeyDown(kVkUp, "", KeyFocus::SingleLineField);
    Release(kVkUp);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(view.statuses, Lines{"banner.mando_en_campo"});

    host.focus = KeyFocus::SingleLineField;  // a key that arrived on the preview jogs
    actions.OnRemoteKeyDown(kVkUp, "", KeyFocus::Control);
    Release(kVkUp);
    EXPECT_EQ(link.sent, (Lines{"Jog 2 +1 3000", "StopJog"}));
}

// A multi-line field (the macro editor) uses Up and Down: they pass into it.
TEST_F(KeysTest, UpAndDownPassIntoAMultiLineField) {
    host.focus = KeyFocus::MultiLineField;
    EXPECT_FALSE(actions.OnCharHook(WXK_UP, kVkUp));
    EXPECT_FALSE(actions.OnCharHook(WXK_DOWN, 40));
}

// After a focus loss every key that was held counts as released: an action key held then
// acted once and never again, and a step-jog key blocked every other key.
TEST_F(KeysTest, FocusLossReleasesEveryHeldKey) {
    Press(kVkF1);  // zero X, held
    actions.OnFocusLost();
    Press(kVkF1);
    EXPECT_EQ(link.sent, (Lines{"SetAxisPosition 1 0.000", "SetAxisPosition 1 0.000"}));

    link.sent.clear();
    view.SetJogMode(2);  // x10
    Press(kVkRight);
    actions.OnFocusLost();
    EXPECT_FALSE(actions.JogKeyHeld());
    Press(kVkUp);
    EXPECT_EQ(link.sent.size(), 2u) << "a step jog of X, then one of Y";
}

TEST_F(KeysTest, TraceModeKeys) {
    host.traceMode = true;
    struct Case {
        int raw;
        const char* call;
    } cases[] = {
        {kVkReturn, "AddTracePoint"},    {kVkInsert, "UndoTracePoint"},
        {kVkNum0, "UndoTracePoint"},     {kVkDecimal, "RestartTrace"},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        Press(c.raw);
        Press(c.raw);  // the same key again before its release acts once
        Release(c.raw);
        EXPECT_EQ(host.calls, Lines{c.call}) << c.raw;
    }
    EXPECT_TRUE(link.sent.empty());
}

// The shipped trace key, Num 5, added no point with Num Lock off: the keypad 5 then arrives as
// Clear, which the binding did not match.
TEST(TraceKeyTest, TheKeypad5AddsAPointByEitherNumLockState) {
    for (const int raw : {12 /* Clear, Num Lock off */, 101 /* Num 5, on */}) {
        JogFixture f;  // the constructor's bindings: trace on Num 5
        f.host.traceMode = true;
        f.Press(raw);
        f.Release(raw);
        EXPECT_EQ(f.host.calls, Lines{"AddTracePoint"}) << raw;
    }
}

TEST_F(KeysTest, CaptureAndLearningBlockActions) {
    const wxString remote = "VID_1A2C&PID_2124";
    capture.Arm(BindingSlot::Stop, "Stop");
    Tap(kVkRight, remote);
    EXPECT_TRUE(link.sent.empty()) << "no action while armed";
    EXPECT_EQ(host.learned, std::vector<wxString>{remote});
    EXPECT_EQ(remoteDevice, remote);

    EXPECT_TRUE(actions.OnCharHook(WXK_F8, 0));
    EXPECT_EQ(host.calls, Lines{"Captured 14 347 Stop"});
    Tap(kVkF8);  // F8 from the raw path inside the lock-out
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_TRUE(actions.OnCharHook(WXK_F8, 0)) << "consumed inside the lock-out";
    host.now += 250;
    rt.run = 1;
    Tap(kVkF8);
    EXPECT_EQ(host.calls.back(), "Run") << "after 250 ms the captured key acts";
}

TEST_F(KeysTest, CharHook) {
    struct Case {
        const char* name;
        int keyCode;
        bool textField;
        bool consumed;
        Lines sent, calls;
    } cases[] = {
        {"F6 unbound toggles output 2", WXK_F6, false, true, {"Out2 1"}, {}},
        {"F5 unbound toggles output 1", WXK_F5, false, true, {"Out1 1", "Spindle 0"}, {}},
        {"Space unbound pauses", WXK_SPACE, false, true, {}, {"Pause"}},
        {"Space in a text field types a space", WXK_SPACE, true, false, {}, {}},
        {"a bound key is swallowed", WXK_RIGHT, false, true, {}, {}},
        {"a bound key passes into a text field", WXK_RIGHT, true, false, {}, {}},
        // GTK would move the focus out of a one-line field on Up or Down.
        {"Up stays in a one-line field", WXK_UP, true, true, {}, {}},
        {"Down stays in a one-line field", WXK_DOWN, true, true, {}, {}},
        {"an unbound key passes", 'Q', false, false, {}, {}},
    };
    for (const Case& c : cases) {
        JogFixture f;
        f.bindings.ApplyKeyboardBindings(kRemoteGenericKeyboard);
        f.host.focus = c.textField ? KeyFocus::SingleLineField : KeyFocus::Control;
        EXPECT_EQ(f.actions.OnCharHook(c.keyCode, 0), c.consumed) << c.name;
        EXPECT_EQ(f.link.sent, c.sent) << c.name;
        EXPECT_EQ(f.host.calls, c.calls) << c.name;
    }
    bindings.Set(BindingSlot::Torch, WXK_F6);
    EXPECT_TRUE(actions.OnCharHook(WXK_F6, 0));
    EXPECT_TRUE(link.sent.empty()) << "after F6 is bound it only does its action (raw path)";
}

TEST_F(KeysTest, PendantButtonsAct) {
    bindings.ApplyPendantBindings();
    Press(0xFF25, "VID_10CE&PID_EB93");
    Release(0xFF25, "VID_10CE&PID_EB93");
    Press(0xFF09);
    Release(0xFF09);
    EXPECT_EQ(link.sent, (Lines{"Jog 1 +1 6000", "StopJog", "SetAxisPosition 1 0.000"}));
}

}  // namespace

namespace {

// Which focus a press is decided with when it arrives twice, from its device and as the
// window's own event, in either order.
TEST(KeyArrivalTest, ThePressDecidesWithTheFocusItMetFirst) {
    using F = KeyFocus;
    struct Step {
        bool window;  // the window's event, else the device's report
        F focusNow;
        F decided;    // device steps: the focus handed on
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"window first: its focus, although GTK moved it since",
         {{true, F::SingleLineField, {}}, {false, F::Control, F::SingleLineField}}},
        {"device first: the focus then",
         {{false, F::SingleLineField, F::SingleLineField}, {true, F::Control, {}}}},
        {"device first leaves nothing for the next press",
         {{false, F::Control, F::Control},
          {true, F::Control, {}},
          {true, F::SingleLineField, {}},
          {false, F::Control, F::SingleLineField}}},
        {"a device key the window never saw (another program in front)",
         {{false, F::MultiLineField, F::MultiLineField}, {false, F::Control, F::Control}}},
    };
    for (const Case& c : cases) {
        KeyArrival arrival;
        int i = 0;
        for (const Step& step : c.steps) {
            if (step.window)
                arrival.OnWindowPress(38, step.focusNow);
            else
                EXPECT_EQ(arrival.OnDevicePress(38, step.focusNow), step.decided)
                    << c.name << ", step " << i;
            ++i;
        }
    }
    KeyArrival arrival;
    arrival.OnWindowPress(38, F::SingleLineField);
    arrival.OnDevicePress(40, F::Control);
    arrival.Clear();  // the window's activation changed
    EXPECT_EQ(arrival.OnDevicePress(38, F::Control), F::Control);
    arrival.OnWindowPress(40, F::SingleLineField);
    EXPECT_EQ(arrival.OnDevicePress(40, F::Control), F::SingleLineField);
}

// A key event as wxGTK delivers it to the window: the toolkit's code and the raw key flags,
// which hold the X11 hardware code (the evdev code + 8).
struct GtkKey {
    int toolkitCode;
    int evdevCode;
};

TEST(KeyCaptureOnGtk, TheCapturedCodeIsTheCodeTheRawPathActsOn) {
    // A key captured on GTK stored the toolkit's code while the raw path acts on the device's
    // code, so it never acted; code 0 (AltGr) was stored.
    struct Case {
        const char* name;
        GtkKey key;
        bool numLock;  // the device's Num Lock for the raw press
        int stored;    // 0: nothing stored, the capture stays armed
    } cases[] = {
        {"keypad 4, Num Lock off (GTK: KP_Left)", {WXK_NUMPAD_LEFT, 75}, false, WXK_LEFT},
        {"keypad 5, Num Lock off (GTK: KP_Begin)", {WXK_NUMPAD_BEGIN, 76}, false, WXK_CLEAR},
        {"keypad 4, Num Lock on", {WXK_NUMPAD4, 75}, true, WXK_NUMPAD4},
        {"keypad point, Num Lock on: trace mode's, refused for a move",
         {WXK_NUMPAD_DECIMAL, 83}, true, 0},
        {"keypad Enter (GTK: KP_Enter)", {WXK_NUMPAD_ENTER, 96}, false, WXK_RETURN},
        {"AZERTY: the key GTK calls A is the device's Q", {'A', 16}, false, 'Q'},
        {"F3", {WXK_F3, 61}, false, WXK_F3},
        {"AltGr: code 0 on GTK", {0, 100}, false, 0},
        {"Shift alone", {WXK_SHIFT, 42}, false, 0},
    };
    for (const Case& c : cases) {
        JogFixture f;
        f.bindings.Set(BindingSlot::Trace, 0);  // the keypad 5 free for a move
        f.capture.Arm(BindingSlot::GoToZero, "");
        const int vk = WindowKeyVirtualKey(c.key.toolkitCode, c.key.evdevCode + 8);
        EXPECT_TRUE(f.actions.OnCharHook(c.key.toolkitCode, vk)) << c.name;
        if (c.stored == 0) {
            EXPECT_TRUE(f.capture.Armed()) << c.name;
            EXPECT_EQ(f.codes[int(BindingSlot::GoToZero)], 0) << c.name;
            continue;
        }
        EXPECT_EQ(f.codes[int(BindingSlot::GoToZero)], c.stored) << c.name;
        // The same key from the device, after the lock-out: its action runs.
        f.host.now += 300;
        const int rawVk = platform::EvdevKeyToVirtualKey(c.key.evdevCode, c.numLock);
        f.Press(rawVk);
        f.Release(rawVk);
        EXPECT_EQ(f.host.calls.back(), "GoToZero") << c.name;
    }
}

TEST(KeyCaptureOnGtk, WithoutAHardwareCodeTheToolkitCodeIsStored) {
    JogFixture f;
    f.capture.Arm(BindingSlot::GoToZero, "");
    EXPECT_EQ(WindowKeyVirtualKey(WXK_F3, 0), 0);
    EXPECT_TRUE(f.actions.OnCharHook(WXK_F3, 0));
    EXPECT_EQ(f.codes[int(BindingSlot::GoToZero)], WXK_F3);
}

}  // namespace
