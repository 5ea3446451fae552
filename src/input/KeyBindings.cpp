/*
 * Reads and writes binding codes directly in the shared settings array by slot index. It answers
 * whether a code is bound and whether a new binding would give one key both a motion and a
 * non-motion role, and it writes two fixed presets. Unbound slots hold 0, which no lookup matches.
 */
#include "input/KeyBindings.h"

#include <wx/defs.h>

#include "input/KeyCodes.h"

namespace {

struct PresetEntry {
    BindingSlot slot;
    int32_t code;
};

// Writes the entries in list order and returns their slots in that same order. Slots not in the
// list keep their codes.
std::vector<BindingSlot> Write(SettingsKeyCodes& codes, std::initializer_list<PresetEntry> entries) {
    std::vector<BindingSlot> written;
    for (const PresetEntry& e : entries) {
        codes[static_cast<int>(e.slot)] = e.code;
        written.push_back(e.slot);
    }
    return written;
}

}  // namespace

bool KeyBindings::IsKeyBound(int code, bool traceMode) const {
    if (code == 0)
        return false;
    // The trace slots are skipped here because they only count while trace mode is on.
    for (int i = 0; i < kKeySlotCount; ++i) {
        const auto slot = static_cast<BindingSlot>(i);
        if (slot != BindingSlot::Trace && slot != BindingSlot::TraceUndo && SameKey(codes_[i], code))
            return true;
    }
    if (traceMode) {
        if (Matches(BindingSlot::Trace, code) || Matches(BindingSlot::TraceUndo, code))
            return true;
        // In trace mode these three keys are reserved even when no slot holds them.
        if (code == WXK_INSERT || code == WXK_NUMPAD0 || code == WXK_NUMPAD_DECIMAL) return true;
    }
    return false;
}

bool KeyBindings::IsMotionSlot(BindingSlot slot) {
    const int i = static_cast<int>(slot);
    return (i >= static_cast<int>(BindingSlot::JogXPlus) &&
            i <= static_cast<int>(BindingSlot::JogAMinus)) ||
           slot == BindingSlot::GoToZero || slot == BindingSlot::RunPause;
}

bool KeyBindings::MixesMotion(BindingSlot slot, int code) const {
    if (code == 0)
        return false;
    const bool motion = IsMotionSlot(slot);
    // Insert, Num 0 and Num . belong to trace mode, so no motion slot may take them.
    if (motion && (code == WXK_INSERT || code == WXK_NUMPAD0 || code == WXK_NUMPAD_DECIMAL))
        return true;
    for (int i = 0; i < kKeySlotCount; ++i) {
        const auto other = static_cast<BindingSlot>(i);
        // SameKey lets Num 5 conflict with Clear. For example, binding Num 5 to a jog while
        // StepMode holds Clear is refused.
        if (other != slot && SameKey(codes_[i], code) && IsMotionSlot(other) != motion)
            return true;
    }
    return false;
}

std::vector<BindingSlot> KeyBindings::ApplyKeyboardBindings(int remoteType) {
    using S = BindingSlot;
    // Step mode gets the letter N for the CncRemote type and Clear otherwise. Go to zero is
    // written as 0, so it is left unbound, and FeedUp and FeedDown are not written at all.
    const int32_t stepMode = remoteType == kRemoteCncRemote ? int32_t('N') : int32_t(WXK_CLEAR);
    return Write(codes_, {
                             {S::JogXPlus, WXK_RIGHT},      {S::JogXMinus, WXK_LEFT},
                             {S::JogYPlus, WXK_UP},         {S::JogYMinus, WXK_DOWN},
                             {S::JogZPlus, WXK_PAGEUP},     {S::JogZMinus, WXK_PAGEDOWN},
                             {S::JogAPlus, WXK_HOME},       {S::JogAMinus, WXK_END},
                             {S::SpeedUp, WXK_NUMPAD_ADD},  {S::SpeedDown, WXK_NUMPAD_SUBTRACT},
                             {S::StepMode, stepMode},       {S::GoToZero, 0},
                             {S::Trace, WXK_RETURN},        {S::TraceUndo, WXK_INSERT},
                             {S::RunPause, WXK_NUMPAD_DIVIDE}, {S::Stop, WXK_DELETE},
                             {S::Torch, WXK_NUMPAD_MULTIPLY}, {S::ZeroX, WXK_F1},
                             {S::ZeroY, WXK_F2},            {S::ZeroZ, WXK_F4},
                             {S::StepCont, WXK_F9},         {S::StepFine, WXK_F11},
                             {S::StepCoarse, WXK_F12},
                         });
}

std::vector<BindingSlot> KeyBindings::ApplyPendantBindings() {
    using S = BindingSlot;
    // Pendant codes are the button byte added to kPendantKeyBase, matching what VkToWxk produces.
    // The A jogs, the speed keys, step mode and the feed keys are not written and keep their
    // codes.
    constexpr int32_t p = kPendantKeyBase;
    return Write(codes_, {
                             {S::JogXPlus, p + 0x25},   {S::JogXMinus, p + 0x26},
                             {S::JogYPlus, p + 0x2F},   {S::JogYMinus, p + 0x30},
                             {S::JogZPlus, p + 0x33},   {S::JogZMinus, p + 0x32},
                             {S::GoToZero, p + 0x0C},   {S::Trace, p + 0x16},
                             {S::TraceUndo, p + 0x17},  {S::RunPause, p + 0x02},
                             {S::Stop, p + 0x01},       {S::Torch, p + 0x10},
                             {S::ZeroX, p + 0x09},      {S::ZeroY, p + 0x0A},
                             {S::ZeroZ, p + 0x0B},      {S::StepCont, p + 0x1A},
                             {S::StepFine, p + 0x1B},   {S::StepCoarse, p + 0x1D},
                         });
}
