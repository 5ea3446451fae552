/*
 * Holds the armed slot and the end time of the last capture. The key hook either stores a key into
 * the bindings or swallows it, and while the capture is busy the raw path can learn the remote
 * device.
 */
#include "input/KeyCapture.h"

#include "input/KeyCodes.h"

void KeyCapture::Arm(BindingSlot slot, const wxString& caption) {
    armed_ = slot;
    caption_ = caption;
}

void KeyCapture::Disarm() {
    armed_.reset();
    caption_.clear();
}

bool KeyCapture::Busy(int64_t nowMs) const {
    // For example, a capture ending at 1000 ms keeps the capture busy until 1249 ms.
    return armed_.has_value() || (ended_ && nowMs - endTimeMs_ < kLockOutMs);
}

KeyCapture::HookResult KeyCapture::OnCharHookKey(int code, int64_t nowMs) {
    HookResult result;
    if (armed_) {
        result.consumed = true;
        if (code == 0 || IsModifierKeyCode(code))
            return result;  // still armed: Shift+F3 stores F3; AltGr (0 on GTK) stores nothing
        if (bindings_.MixesMotion(*armed_, code)) {
            result.refused = true;
            return result;
        }
        result.stored = true;
        result.slot = *armed_;
        result.code = code;
        result.caption = caption_;
        bindings_.Set(*armed_, code);
        Disarm();
        endTimeMs_ = nowMs;
        ended_ = true;
        return result;
    }
    // When not armed, a key is swallowed only during the lock-out.
    result.consumed = Busy(nowMs);
    return result;
}

bool KeyCapture::LearnRemote(const wxString& device, wxString& remoteDevice, int64_t nowMs) const {
    if (!Busy(nowMs) || device.empty() || device == remoteDevice)
        return false;
    remoteDevice = device;
    return true;
}
