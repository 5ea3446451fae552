#pragma once
// The 25 key-binding slots. The codes themselves live in SettingsValues::keyCodes (the settings
// store loads and saves them in this slot order); KeyBindings is the view of that array that the
// key handling, the capture and the presets use, so there is one copy of the bindings.
//
// UI thread only.

#include <wx/defs.h>

#include <cstdint>
#include <vector>

#include "core/SettingsKeys.h"

enum class BindingSlot : int {
    JogXPlus = 0,
    JogXMinus,
    JogYPlus,
    JogYMinus,
    JogZPlus,
    JogZMinus,
    JogAPlus,
    JogAMinus,
    SpeedUp,
    SpeedDown,
    StepMode,
    GoToZero,
    Trace,
    RunPause,
    Stop,
    Torch,
    FeedUp,
    FeedDown,
    ZeroX,
    ZeroY,
    ZeroZ,
    StepCont,
    StepFine,
    StepCoarse,
    TraceUndo,
};
static_assert(static_cast<int>(BindingSlot::TraceUndo) + 1 == kKeySlotCount);

// remoteType values ("/Jogging/RemoteType").
enum RemoteType : int { kRemoteXhcWhb02 = 0, kRemoteGenericKeyboard = 1, kRemoteCncRemote = 2 };

class KeyBindings {
public:
    explicit KeyBindings(SettingsKeyCodes& codes) : codes_(codes) {}

    int32_t Code(BindingSlot slot) const { return codes_[static_cast<int>(slot)]; }
    void Set(BindingSlot slot, int32_t code) { codes_[static_cast<int>(slot)] = code; }
    // The keypad 5 is one key whatever the Num Lock says: Num 5 with it on, Clear with it off
    // (both named "Num 5"), so a binding of either is pressed by both.
    static bool SameKey(int a, int b) {
        auto keypad5 = [](int c) { return c == WXK_CLEAR || c == WXK_NUMPAD5; };
        return a == b || (keypad5(a) && keypad5(b));
    }
    // `code` presses the slot's key.
    bool Matches(BindingSlot slot, int code) const { return code != 0 && SameKey(Code(slot), code); }

    // MyFrame::IsKeyBound: never for 0; any slot but the two trace slots; in trace mode also the
    // trace capture, the trace undo (when bound), Insert, Num 0 and Num .
    bool IsKeyBound(int code, bool traceMode) const;

    // The presets (MyFrame::ApplyKeyboardBindings for remote types 1 and 2,
    // MyFrame::ApplyPendantBindings for type 0). Each returns the slots it wrote; the window
    // re-captions their buttons and saves the settings. The keyboard preset gives Insert to the
    // trace undo alone and leaves go to zero unbound: an undo pressed outside trace mode must
    // never start a move.
    //
    // No key may both move the machine (a jog, go to zero, run/pause) and do something else:
    // a key pressed for the one would do the other where the first does not apply. Insert,
    // Num 0 and Num . count as taken by trace mode, which gives them its own meaning.
    static bool IsMotionSlot(BindingSlot slot);
    // Binding `code` to `slot` would give one key such a pair of roles.
    bool MixesMotion(BindingSlot slot, int code) const;
    std::vector<BindingSlot> ApplyKeyboardBindings(int remoteType);
    std::vector<BindingSlot> ApplyPendantBindings();

private:
    SettingsKeyCodes& codes_;
};
