/*
 * Maps raw key codes to binding codes, names binding codes for display, and derives the code a
 * capture stores from a window key event. The static checks pin the toolkit values that stored
 * settings rely on. CaptureKeyCode goes through VkToWxk too, so a captured key matches what the
 * raw path computes.
 */
#include "input/KeyCodes.h"

#include "platform/EvdevKeyboards.h"
#include "platform/RawInput.h"

// The binding codes are stored in settings.ini, so the toolkit's values must never move.
static_assert(WXK_RETURN == 13 && WXK_SPACE == 32 && WXK_DELETE == 127);
static_assert(WXK_END == 312 && WXK_HOME == 313 && WXK_LEFT == 314 && WXK_UP == 315 &&
              WXK_RIGHT == 316 && WXK_DOWN == 317 && WXK_CLEAR == 305 && WXK_INSERT == 322);
static_assert(WXK_NUMPAD0 == 324 && WXK_NUMPAD9 == 333 && WXK_F1 == 340 && WXK_F24 == 363);
static_assert(WXK_PAGEUP == 366 && WXK_PAGEDOWN == 367 && WXK_NUMPAD_ENTER == 370);
static_assert(WXK_NUMPAD_EQUAL == 386 && WXK_NUMPAD_MULTIPLY == 387 && WXK_NUMPAD_ADD == 388 &&
              WXK_NUMPAD_SEPARATOR == 389 && WXK_NUMPAD_SUBTRACT == 390 &&
              WXK_NUMPAD_DECIMAL == 391 && WXK_NUMPAD_DIVIDE == 392);
static_assert(WXK_SHIFT == 306 && WXK_ALT == 307 && WXK_CONTROL == 308 &&
              WXK_WINDOWS_LEFT == 393 && WXK_WINDOWS_RIGHT == 394);

int VkToWxk(int raw, KeyCharFunction keyChar) {
    if (IsPendantRawCode(raw))
        return kPendantKeyBase | (raw & 0xFF);
    if ((raw >= 96 && raw <= 105) || (raw >= 112 && raw <= 135))
        return raw + 228;  // numpad digits and F1..F24
    switch (raw) {
        case 37: return WXK_LEFT;
        case 38: return WXK_UP;
        case 39: return WXK_RIGHT;
        case 40: return WXK_DOWN;
        case 32: return WXK_SPACE;
        case 13: return WXK_RETURN;
        case 46: return WXK_DELETE;
        case 45: return WXK_INSERT;
        case 36: return WXK_HOME;
        case 35: return WXK_END;
        case 33: return WXK_PAGEUP;
        case 34: return WXK_PAGEDOWN;
        case 107: return WXK_NUMPAD_ADD;
        case 109: return WXK_NUMPAD_SUBTRACT;
        case 106: return WXK_NUMPAD_MULTIPLY;
        case 111: return WXK_NUMPAD_DIVIDE;
        case 110: return WXK_NUMPAD_DECIMAL;
        case 12: return WXK_CLEAR;
        default: break;
    }
    // Raw codes 48..90 that were not handled above pass through unchanged.
    if (raw >= 48 && raw <= 90)
        return raw;
    // Any other key takes the layout's character, kept to 16 bits. If there is no character or no
    // lookup function, it becomes kUntranslatedKeyBase plus its low byte, so it can still be bound
    // and named.
    const int c = keyChar ? (keyChar(raw) & 0xFFFF) : 0;
    return c != 0 ? c : kUntranslatedKeyBase + (raw & 0xFF);
}

int VkToWxk(int raw) { return VkToWxk(raw, &platform::VirtualKeyChar); }

wxString KeyCodeName(int code) {
    switch (code) {
        case WXK_RETURN: return "Enter";
        case WXK_SPACE: return "Space";
        case WXK_DELETE: return "Delete";
        case WXK_CLEAR:
        case WXK_NUMPAD5: return "Num 5";
        case WXK_END: return "End";
        case WXK_HOME: return "Home";
        case WXK_LEFT: return "Left";
        case WXK_UP: return "Up";
        case WXK_RIGHT: return "Right";
        case WXK_DOWN: return "Down";
        case WXK_INSERT: return "Insert";
        case WXK_PAGEUP: return "PgUp";
        case WXK_PAGEDOWN: return "PgDn";
        case WXK_NUMPAD_MULTIPLY: return "Num *";
        case WXK_NUMPAD_ADD: return "Num +";
        case WXK_NUMPAD_SUBTRACT: return "Num -";
        case WXK_NUMPAD_DIVIDE: return "Num /";
        default: break;
    }
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9)
        return wxString::Format("Num %d", code - WXK_NUMPAD0);
    // F-key numbers count from WXK_F1 = 340, so 340 shows as F1 and 363 as F24.
    if (code >= WXK_F1 && code <= WXK_F24)
        return wxString::Format("F%d", code - 339);
    // Pendant buttons show their byte in hex, so 0xE125 shows as XHC 25.
    if (code >= kPendantKeyBase && code <= kPendantKeyBase + 0xFF)
        return wxString::Format("XHC %02X", code & 0xFF);
    // Printable ASCII shows as the character itself. Anything else, such as kUntranslatedKeyBase
    // codes, shows as Key followed by the number.
    if (code >= 33 && code <= 126)
        return wxString(static_cast<wxChar>(code));
    return wxString::Format("Key %d", code);
}

bool IsTextFieldKey(int code) {
    // Covers Backspace, Tab, Enter, every code from 32 to 255, End through Down, Insert, the
    // keypad digits, PgUp, PgDn, keypad Enter and the keypad operators from Num = to Num /.
    return code == WXK_BACK || code == WXK_TAB || code == WXK_RETURN ||
           (code >= 32 && code <= 255) || (code >= WXK_END && code <= WXK_DOWN) ||
           code == WXK_INSERT || (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) ||
           code == WXK_PAGEUP || code == WXK_PAGEDOWN || code == WXK_NUMPAD_ENTER ||
           (code >= WXK_NUMPAD_EQUAL && code <= WXK_NUMPAD_DIVIDE);
}

int WindowKeyVirtualKey(int toolkitCode, uint32_t rawKeyFlags) {
    const bool numLock = (toolkitCode >= WXK_NUMPAD0 && toolkitCode <= WXK_NUMPAD9) ||
                         toolkitCode == WXK_NUMPAD_DECIMAL;
    return platform::HardwareKeycodeToVirtualKey(rawKeyFlags, numLock);
}

int CaptureKeyCode(int toolkitCode, int virtualKey) {
    if (IsModifierKeyCode(toolkitCode) || IsModifierVirtualKey(virtualKey))
        return 0;
    return virtualKey != 0 ? VkToWxk(virtualKey) : toolkitCode;
}
