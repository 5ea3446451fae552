/*
 * Checks the key-binding presets, the conflict rules and the capture of a new key. KeyBindings
 * reads and writes the caller's SettingsKeyCodes array, which is why the tests look at codes after
 * calling into bindings. KeyCapture wraps the bindings: Arm names a slot, and OnCharHookKey stores
 * the next non-modifier key into it unless that key would mix motion with another action. After a
 * capture, a 250-unit lock-out keeps consuming keys and still lets a remote be learned, and every
 * call takes the current time as an argument.
 */
#include <gtest/gtest.h>

#include "input/KeyBindings.h"
#include "input/KeyCapture.h"
#include "input/KeyCodes.h"

namespace {

using S = BindingSlot;

TEST(KeyBindingsTest, StartValuesAreTheSlotDefaults) {
    SettingsKeyCodes codes = DefaultKeyCodes();
    // Slots holding 0 have no key bound.
    const int32_t expected[kKeySlotCount] = {316, 314, 315, 317, 366, 367, 313, 312, 388,
                                             390, 387, 0,   329, 0,   0,   0,   0,   0,
                                             0,   0,   0,   0,   0,   0,   0};
    for (int i = 0; i < kKeySlotCount; ++i)
        EXPECT_EQ(codes[i], expected[i]) << "slot " << i;
}

TEST(KeyBindingsTest, Presets) {
    constexpr int kKept = -1;  // the slot keeps the value it had before the preset
    struct Row {
        S slot;
        int keyboardType1, keyboardType2, pendant;
    } rows[] = {
        {S::JogXPlus, 316, 316, 0xE125},     {S::JogXMinus, 314, 314, 0xE126},
        {S::JogYPlus, 315, 315, 0xE12F},     {S::JogYMinus, 317, 317, 0xE130},
        {S::JogZPlus, 366, 366, 0xE133},     {S::JogZMinus, 367, 367, 0xE132},
        {S::JogAPlus, 313, 313, kKept},      {S::JogAMinus, 312, 312, kKept},
        {S::SpeedUp, 388, 388, kKept},       {S::SpeedDown, 390, 390, kKept},
        {S::StepMode, 305, 78, kKept},       {S::GoToZero, 0, 0, 0xE10C},
        {S::Trace, 13, 13, 0xE116},          {S::TraceUndo, 322, 322, 0xE117},
        {S::RunPause, 392, 392, 0xE102},     {S::Stop, 127, 127, 0xE101},
        {S::Torch, 387, 387, 0xE110},        {S::FeedUp, kKept, kKept, kKept},
        {S::FeedDown, kKept, kKept, kKept},  {S::ZeroX, 340, 340, 0xE109},
        {S::ZeroY, 341, 341, 0xE10A},        {S::ZeroZ, 343, 343, 0xE10B},
        {S::StepCont, 348, 348, 0xE11A},     {S::StepFine, 350, 350, 0xE11B},
        {S::StepCoarse, 351, 351, 0xE11D},
    };
    struct Preset {
        const char* name;
        int Row::*column;
        std::vector<BindingSlot> (*apply)(KeyBindings&);
    } presets[] = {
        {"keyboard type 1", &Row::keyboardType1,
         [](KeyBindings& b) { return b.ApplyKeyboardBindings(kRemoteGenericKeyboard); }},
        {"keyboard type 2", &Row::keyboardType2,
         [](KeyBindings& b) { return b.ApplyKeyboardBindings(kRemoteCncRemote); }},
        {"pendant", &Row::pendant, [](KeyBindings& b) { return b.ApplyPendantBindings(); }},
    };
    for (const Preset& preset : presets) {
        SettingsKeyCodes codes;
        // Codes from 1000 up match no preset value, so a slot the preset leaves alone still shows
        // its seed.
        for (int i = 0; i < kKeySlotCount; ++i) codes[i] = 1000 + i;  // recognisable "before"
        KeyBindings bindings(codes);
        // apply returns the slots it wrote. A slot written with 0, such as GoToZero in the
        // keyboard presets, counts as written, so the check at the end ties written to want !=
        // kKept rather than to a nonzero code.
        const std::vector<BindingSlot> written = preset.apply(bindings);
        for (const Row& row : rows) {
            const int want = row.*preset.column;
            const int slot = static_cast<int>(row.slot);
            const bool wasWritten =
                std::find(written.begin(), written.end(), row.slot) != written.end();
            EXPECT_EQ(codes[slot], want == kKept ? 1000 + slot : want)
                << preset.name << ", slot " << slot;
            EXPECT_EQ(wasWritten, want != kKept) << preset.name << ", slot " << slot;
        }
    }
}

// The two keyboard presets differ only in StepMode, 305 against 78. Applying the second preset
// overwrites the first, and each code gets its own display name.
TEST(KeyBindingsTest, StepModeOfTheKeyboardPresetsIsNamed) {
    SettingsKeyCodes codes = DefaultKeyCodes();
    KeyBindings bindings(codes);
    bindings.ApplyKeyboardBindings(kRemoteCncRemote);
    EXPECT_EQ(KeyCodeName(bindings.Code(S::StepMode)), "N");
    bindings.ApplyKeyboardBindings(kRemoteGenericKeyboard);
    EXPECT_EQ(KeyCodeName(bindings.Code(S::StepMode)), "Num 5");
}

TEST(KeyBindingsTest, IsKeyBound) {
    SettingsKeyCodes codes = DefaultKeyCodes();
    KeyBindings bindings(codes);
    bindings.ApplyKeyboardBindings(kRemoteGenericKeyboard);  // trace 13, undo 322
    bindings.Set(S::ZeroX, 0);
    // Code 0 is never bound. The trace keys 13 and 322 count only in trace mode. Num 0 (324) and
    // Num . (391) sit in no slot after this preset, yet they count in trace mode, so trace mode
    // brings keys of its own.
    struct Case {
        const char* name;
        int code;
        bool traceMode, bound;
    } cases[] = {
        {"0 is never bound", 0, false, false},
        {"0 is never bound in trace mode", 0, true, false},
        {"a jog key", 316, false, true},
        {"the trace key outside trace mode", 13, false, false},
        {"the trace key in trace mode", 13, true, true},
        {"Insert outside trace mode: the trace undo's alone", 322, false, false},
        {"Insert in trace mode", 322, true, true},
        {"Num 0 outside trace mode", 324, false, false},
        {"Num 0 in trace mode", 324, true, true},
        {"Num . in trace mode", 391, true, true},
        {"an unbound F-key", 345, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bindings.IsKeyBound(c.code, c.traceMode), c.bound) << c.name;
}

// The keyboard preset bound Insert to go to zero and to the trace undo: an undo pressed outside
// trace mode started a move to zero.
TEST(KeyBindingsTest, NoKeyBothMovesTheMachineAndDoesSomethingElse) {
    SettingsKeyCodes codes = DefaultKeyCodes();
    KeyBindings bindings(codes);
    for (int type : {kRemoteGenericKeyboard, kRemoteCncRemote}) {
        bindings.ApplyKeyboardBindings(type);
        // codes[i] is the slot's own current key, so each preset is checked against itself: no
        // slot's key may be shared across the motion/non-motion divide.
        for (int i = 0; i < kKeySlotCount; ++i)
            EXPECT_FALSE(bindings.MixesMotion(static_cast<S>(i), codes[i]))
                << "remote type " << type << ", slot " << i;
    }
    bindings.ApplyKeyboardBindings(kRemoteGenericKeyboard);
    struct Case {
        const char* name;
        S slot;
        int code;
        bool mixes;
    } cases[] = {
        {"go to zero on the trace undo's Insert", S::GoToZero, WXK_INSERT, true},
        {"go to zero on Num 0, a trace-mode key", S::GoToZero, WXK_NUMPAD0, true},
        {"a jog on the torch's key", S::JogXPlus, WXK_NUMPAD_MULTIPLY, true},
        {"run/pause on zero X's F1", S::RunPause, WXK_F1, true},
        {"the trace undo on a jog key", S::TraceUndo, WXK_RIGHT, true},
        {"zero X on a free key", S::ZeroX, WXK_F8, false},
        {"a jog on another jog's key", S::JogXPlus, WXK_LEFT, false},
        {"a jog on a free key", S::JogXPlus, WXK_F3, false},
        {"the trace undo on Insert again", S::TraceUndo, WXK_INSERT, false},
        {"the stop on a free key", S::Stop, WXK_F8, false},
        {"unbinding", S::GoToZero, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bindings.MixesMotion(c.slot, c.code), c.mixes) << c.name;
}

// Members are built in declaration order, so codes exists before bindings wraps it and bindings
// before capture, and a captured key lands in codes.
struct CaptureFixture : ::testing::Test {
    SettingsKeyCodes codes = DefaultKeyCodes();
    KeyBindings bindings{codes};
    KeyCapture capture{bindings};
};

TEST_F(CaptureFixture, ModifiersAloneKeepTheCaptureArmed) {
    capture.Arm(S::ZeroX, "X=0");
    for (int modifier : {WXK_SHIFT, WXK_ALT, WXK_CONTROL, WXK_WINDOWS_LEFT, WXK_WINDOWS_RIGHT}) {
        // Modifier keys are consumed without being stored and leave the capture armed. The first
        // other key is stored into the armed slot, returned with its code (342, F3) and caption,
        // and the capture then disarms.
        const KeyCapture::HookResult r = capture.OnCharHookKey(modifier, 1000);
        EXPECT_TRUE(r.consumed) << modifier;
        EXPECT_FALSE(r.stored) << modifier;
        EXPECT_TRUE(capture.Armed()) << modifier;
    }
    // Shift+F3 arrives as F3.
    const KeyCapture::HookResult r = capture.OnCharHookKey(WXK_F3, 1000);
    EXPECT_TRUE(r.stored);
    EXPECT_EQ(r.code, 342);
    EXPECT_EQ(r.caption, "X=0");
    EXPECT_EQ(codes[static_cast<int>(S::ZeroX)], 342);
    EXPECT_FALSE(capture.Armed());
}

TEST_F(CaptureFixture, AKeyThatWouldMixMotionIsRefusedAndTheCaptureStaysArmed) {
    bindings.Set(S::TraceUndo, WXK_INSERT);
    capture.Arm(S::GoToZero, "Origen");
    // A refused key is still consumed and the capture stays armed on GoToZero, whose code stays 0,
    // so the user can try another key at once.
    const KeyCapture::HookResult refused = capture.OnCharHookKey(WXK_INSERT, 1000);
    EXPECT_TRUE(refused.consumed);
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.stored);
    EXPECT_TRUE(capture.Armed());
    EXPECT_EQ(codes[static_cast<int>(S::GoToZero)], 0);
    const KeyCapture::HookResult stored = capture.OnCharHookKey(WXK_F8, 1000);
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(codes[static_cast<int>(S::GoToZero)], WXK_F8);
}

TEST_F(CaptureFixture, LockOutAfterACapture) {
    capture.Arm(S::Torch, "");
    capture.OnCharHookKey(WXK_F8, 5000);
    struct Case {
        int64_t now;
        bool consumed;
    } cases[] = {{5000, true}, {5249, true}, {5250, false}, {9000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(capture.OnCharHookKey(WXK_F8, c.now).consumed, c.consumed) << c.now;
}

TEST_F(CaptureFixture, ClickingAnotherButtonReArms) {
    capture.Arm(S::ZeroX, "X=0");
    capture.Arm(S::ZeroY, "Y=0");
    // Arming a second slot replaces the first: only ZeroY receives F2 (341).
    capture.OnCharHookKey(WXK_F2, 0);
    EXPECT_EQ(codes[static_cast<int>(S::ZeroX)], 0);
    EXPECT_EQ(codes[static_cast<int>(S::ZeroY)], 341);
}

TEST_F(CaptureFixture, DisarmStoresNothing) {
    capture.Arm(S::ZeroX, "X=0");
    capture.Disarm();
    // After Disarm the hook no longer consumes keys and nothing is stored.
    EXPECT_FALSE(capture.OnCharHookKey(WXK_F2, 0).consumed);
    EXPECT_EQ(codes[static_cast<int>(S::ZeroX)], 0);
}

TEST_F(CaptureFixture, LearningTheRemote) {
    wxString remote = "VID_0001&PID_0001";
    EXPECT_FALSE(capture.LearnRemote("VID_1A2C&PID_2124", remote, 0)) << "idle: nothing learned";
    capture.Arm(S::Stop, "Stop");
    // A device is learned only while armed or within the lock-out, only if it has a name, and only
    // if it differs from the current remote. The Delete capture at 1000 disarms, so 1100 still
    // learns but 1300 does not.
    EXPECT_FALSE(capture.LearnRemote("", remote, 0)) << "an unnamed device is never learned";
    EXPECT_FALSE(capture.LearnRemote("VID_0001&PID_0001", remote, 0)) << "the same device";
    EXPECT_TRUE(capture.LearnRemote("VID_1A2C&PID_2124", remote, 0));
    EXPECT_EQ(remote, "VID_1A2C&PID_2124");
    capture.OnCharHookKey(WXK_DELETE, 1000);
    EXPECT_TRUE(capture.LearnRemote("VID_FFFF&PID_0002", remote, 1100)) << "within the lock-out";
    EXPECT_FALSE(capture.LearnRemote("VID_EEEE&PID_0003", remote, 1300)) << "after it";
}

}  // namespace
