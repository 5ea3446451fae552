#pragma once
// The filter between raw per-device input and the key actions: every keyboard key and every XHC
// pendant button becomes a RemoteKeyDown or RemoteKeyUp carrying a raw key code and the name of
// the device that produced it.
//
// Keyboards: one key is active at a time. A held key gives exactly one down and one up (its
// auto-repeats are swallowed); a second key pressed while the first is held is dropped, and its
// release is ignored. A lost key-up is repaired when the next key goes down and the active key is
// found no longer held: its up is sent first. Modifiers are never sent. Escape always passes.
// Pendant: the button byte (byte 2 of each report, counting the report-id byte) changes from one
// report to the next; a change sends the up of the old button, then the down of the new one. Each
// pendant keeps its own last button.
//
// Device names: the device path in upper case, cut to "VID_xxxx&PID_xxxx" when it holds one, so
// that a learned remote is recognised again after a restart.
//
// UI thread only: the window queues the pump's RawInputEvents to it. The emitted events are
// meant to be handled after the current one (the window defers them the same way).

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/RawInput.h"

enum class RemoteKeyEvent { Down, Up };  // RemoteKeyDown, RemoteKeyUp

// The name rule above; "" stays "".
wxString RemoteDeviceName(const std::string& devicePath);

// Writes a line to RemoteLog under "MANDO" (the sink the window installs).
void RemoteLogSink(const wxString& text);

class CncRemote {
public:
    using Emit = std::function<void(RemoteKeyEvent type, int rawCode, const wxString& device)>;
    using LogSink = std::function<void(const wxString& text)>;

    static constexpr uint16_t kXhcVendorId = 0x10CE;

    CncRemote(platform::IRawInputDevices& devices, Emit emit);
    // With no sink installed nothing is logged.
    void SetLogSink(LogSink sink) { log_ = std::move(sink); }
    // Keyboard lines are logged only while this returns true (the window is in front), so the
    // log never holds what the operator types into other programs. Unset: always.
    void SetKeyLogGate(std::function<bool()> inFront) { keyLogGate_ = std::move(inFront); }

    void OnRawInput(const platform::RawInputEvent& event);
    // The cached name of a handle; an unknown handle gives "" and is not cached.
    wxString GetDeviceName(uint32_t handle);

    int ActiveKey() const { return activeKey_; }
    // The keys went to another window: the active key is dropped without an up (its release
    // will not come here), so the next press of any key, itself included, passes.
    void ForgetActiveKey() { activeKey_ = 0; }
    // The button byte of a pendant's last report, 0 when none (each pendant has its own).
    uint8_t LastPendantButton(uint32_t handle) const;

private:
    void OnKeyboard(const platform::RawInputEvent& event);
    void OnHid(const platform::RawInputEvent& event);
    void Log(const wxString& text) {
        if (log_) log_(text);
    }
    void KeyLog(const wxString& text) {
        if (log_ && (!keyLogGate_ || keyLogGate_())) log_(text);
    }

    platform::IRawInputDevices& devices_;
    Emit emit_;
    LogSink log_;
    std::function<bool()> keyLogGate_;
    int activeKey_ = 0;
    // Per device: two pendants (or one seen again under a new handle) never release each
    // other's buttons.
    std::map<uint32_t, uint8_t> lastPendantButton_;
    std::map<uint32_t, wxString> names_;
};
