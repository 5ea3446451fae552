#pragma once
// Key codes of the key bindings, and the translation of raw key codes into them.
//
// Raw codes (from CncRemote): a virtual-key code 1..254 for a keyboard key, 0xFF00 + b for
// pendant button byte b. Binding codes: the toolkit's key codes (wxKeyCode of wx/defs.h) for
// the special keys, characters by their code, pendant buttons 0xE100 + b, and 0xE000 + the
// virtual key for a key the layout gives no character.

#include <wx/defs.h>
#include <wx/string.h>

#include <cstdint>

inline constexpr int kPendantRawBase = 0xFF00;
inline constexpr int kPendantKeyBase = 0xE100;
inline constexpr int kUntranslatedKeyBase = 0xE000;

// A raw code of the pendant (bits 8..15 all set).
constexpr bool IsPendantRawCode(int raw) { return ((raw >> 8) & 0xFF) == 0xFF; }

// The layout's character of a virtual key, or 0 (platform::VirtualKeyChar in the product).
using KeyCharFunction = int (*)(int virtualKey);

int VkToWxk(int raw, KeyCharFunction keyChar);
int VkToWxk(int raw);  // with the platform's layout

wxString KeyCodeName(int code);

// Whether a focused text field would consume the key (so a bound key typed into it from the PC
// keyboard is left to the field).
bool IsTextFieldKey(int code);

// Modifier keys in virtual-key codes (Shift, Control, Alt, the Windows keys, their left and
// right forms): never sent on, never captured.
constexpr bool IsModifierVirtualKey(int vk) {
    return vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
}

// The virtual key of a key event of the window, read from its raw key flags (the hardware key
// code on GTK) as the device reader reads the same key. The keypad's Num Lock state is the one
// the toolkit's code shows (a digit with Num Lock on). 0 when the event carries no code.
int WindowKeyVirtualKey(int toolkitCode, uint32_t rawKeyFlags);

// The binding code a capture stores for a key event of the window: the code the raw-input path
// acts on for the same key (VkToWxk of its virtual key), so that a captured key works whatever
// the toolkit calls it (keypad with Num Lock off, other layouts). Without a virtual key the
// toolkit's code. 0 for a modifier and for code 0 (AltGr on GTK): the capture stays armed.
int CaptureKeyCode(int toolkitCode, int virtualKey);

// Modifier keys in the toolkit's codes: the capture ignores them.
constexpr bool IsModifierKeyCode(int code) {
    return code == WXK_SHIFT || code == WXK_ALT || code == WXK_CONTROL || code == WXK_WINDOWS_LEFT ||
           code == WXK_WINDOWS_RIGHT;
}
