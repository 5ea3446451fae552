#pragma once
// Binding a slot to a key: a capture button arms the capture, the next non-modifier key that
// reaches the window's key hook is stored in the slot, and for 250 ms afterwards every key is
// consumed without acting, so the key just captured does not also run its action. Keys from the
// raw path that arrive while armed or in that lock-out teach which device is the remote.
//
// The toolkit side (the button label "...", its caption and tooltip, the settings save) stays
// with the window; this class holds the state and the rules. Times are steady milliseconds (a
// wall-clock step back must not stretch the lock-out). UI thread only.

#include <wx/string.h>

#include <cstdint>
#include <optional>

#include "input/KeyBindings.h"

class KeyCapture {
public:
    static constexpr int64_t kLockOutMs = 250;

    explicit KeyCapture(KeyBindings& bindings) : bindings_(bindings) {}

    // A capture button was clicked: arms for its slot (re-arms when another was armed).
    void Arm(BindingSlot slot, const wxString& caption);
    // The grid was rebuilt: back to idle, nothing stored.
    void Disarm();
    bool Armed() const { return armed_.has_value(); }
    std::optional<BindingSlot> ArmedSlot() const { return armed_; }

    // Armed, or less than kLockOutMs after the last capture ended.
    bool Busy(int64_t nowMs) const;

    struct HookResult {
        bool consumed = false;   // the key hook returns without passing the event on
        bool stored = false;     // a binding was stored: relabel the button, save the settings
        // The key would both move the machine and do something else (KeyBindings::MixesMotion):
        // nothing stored, the capture stays armed for another key.
        bool refused = false;
        BindingSlot slot = BindingSlot::JogXPlus;
        int code = 0;
        wxString caption;        // the armed button's caption (its label when not empty)
    };
    // The capture step of the key hook for a key of the toolkit's code.
    HookResult OnCharHookKey(int code, int64_t nowMs);

    // The learning step: `device` becomes the remote when the capture is busy, the name is not
    // empty and differs. True when `remoteDevice` changed (the window relabels, saves, logs).
    bool LearnRemote(const wxString& device, wxString& remoteDevice, int64_t nowMs) const;

private:
    KeyBindings& bindings_;
    std::optional<BindingSlot> armed_;
    wxString caption_;
    int64_t endTimeMs_ = 0;
    bool ended_ = false;
};
