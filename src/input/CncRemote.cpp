/*
 * Turns raw keyboard and pendant HID events from platform::IRawInputDevices into key-down and
 * key-up calls on the emit callback, each with a device name. Keyboard input follows one active
 * key at a time: only that key's release is passed on, and a second key is dropped while the first
 * is held. Pendant reports become button changes tracked per device handle. Device names are
 * looked up once and cached in names_, and each decision is written to the remote log.
 */
#include "input/CncRemote.h"

#include "core/LogFile.h"
#include "input/KeyCodes.h"

namespace {

constexpr int kEscape = 27;

}  // namespace

wxString RemoteDeviceName(const std::string& devicePath) {
    wxString upper = wxString::FromUTF8(devicePath).Upper();
    // Keeps 17 characters from VID_ when the path holds that many, so ...\VID_1234&PID_5678#...
    // gives VID_1234&PID_5678; otherwise the whole uppercased path is the name.
    const int at = upper.Find("VID_");
    if (at != wxNOT_FOUND && upper.length() - static_cast<size_t>(at) >= 17)
        return upper.Mid(static_cast<size_t>(at), 17);
    return upper;
}

void RemoteLogSink(const wxString& text) { RemoteLog.Log("MANDO", text.ToStdString(wxConvUTF8)); }

CncRemote::CncRemote(platform::IRawInputDevices& devices, Emit emit)
    : devices_(devices), emit_(std::move(emit)) {}

wxString CncRemote::GetDeviceName(uint32_t handle) {
    // Names are cached per handle, so each device's path is fetched and logged only once.
    const auto it = names_.find(handle);
    if (it != names_.end())
        return it->second;
    const std::string path = devices_.DevicePath(handle);
    // An empty path is not cached, so the lookup is tried again on the next event.
    if (path.empty())
        return wxString();
    const wxString name = RemoteDeviceName(path);
    names_[handle] = name;
    Log(wxString::Format("RAW aparato nuevo: %s", name));
    return name;
}

uint8_t CncRemote::LastPendantButton(uint32_t handle) const {
    const auto it = lastPendantButton_.find(handle);
    // Returns 0 for a handle never seen, the same value OnHid uses for no button pressed.
    return it == lastPendantButton_.end() ? 0 : it->second;
}

void CncRemote::OnRawInput(const platform::RawInputEvent& event) {
    switch (event.kind) {
        case platform::RawInputKind::Keyboard:
            OnKeyboard(event);
            break;
        case platform::RawInputKind::Hid:
            OnHid(event);
            break;
        // Any kind other than keyboard or HID is only logged.
        default:
            Log(wxString::Format("RAW mensaje de tipo NO-teclado (dwType=%u) descartado",
                                 static_cast<unsigned>(event.kind)));
            break;
    }
}

void CncRemote::OnKeyboard(const platform::RawInputEvent& event) {
    const int vk = event.virtualKey;
    const unsigned flags = event.flags;
    const bool down = (flags & platform::kRawKeyUp) == 0;
    const wxString device = GetDeviceName(event.deviceHandle);

    // Modifier keys are ignored both down and up, so a combination is passed on as its
    // non-modifier key alone.
    if (IsModifierVirtualKey(vk)) {
        KeyLog(wxString::Format("RAW %s VK=0x%02X (%u) -> IGNORADO (modificador; pasa la tecla real "
                             "del combo)",
                             down ? "keydown" : "keyup", vk, vk));
        return;
    }
    if (!down) {
        // Only the active key's release is passed on; releases of keys that were swallowed are
        // dropped.
        if (vk == activeKey_) {
            KeyLog(wxString::Format("RAW keyup   VK=0x%02X (%u) flags=0x%04X -> reenviada (coincide "
                                 "con teclaActiva)",
                                 vk, vk, flags));
            activeKey_ = 0;
            emit_(RemoteKeyEvent::Up, vk, device);
        } else {
            KeyLog(wxString::Format("RAW keyup   VK=0x%02X (%u) flags=0x%04X -> IGNORADA "
                                 "(teclaActiva=0x%02X, no coincide)",
                                 vk, vk, flags, activeKey_));
        }
        return;
    }
    // Escape is passed on even while another key is active, but it never becomes the active key,
    // so its own key-up is dropped by the branch above.
    if (vk == kEscape) {
        KeyLog(wxString::Format("RAW keydown VK=0x%02X (%u) flags=0x%04X makeCode=0x%04X -> ESCAPE "
                             "(siempre reenviada)",
                             vk, vk, flags, event.makeCode));
        emit_(RemoteKeyEvent::Down, vk, device);
        return;
    }
    if (activeKey_ == 0) {
        KeyLog(wxString::Format("RAW keydown VK=0x%02X (%u) flags=0x%04X makeCode=0x%04X -> "
                             "reenviada (teclaActiva=0)",
                             vk, vk, flags, event.makeCode));
        activeKey_ = vk;
        emit_(RemoteKeyEvent::Down, vk, device);
        return;
    }
    // If the active key is no longer held, its key-up was lost: an up is sent for it before the
    // new key is accepted, so downs and ups stay paired.
    if (vk != activeKey_ && !devices_.IsKeyHeld(activeKey_)) {
        const int old = activeKey_;
        KeyLog(wxString::Format("RAW keydown VK=0x%02X (%u) -> DESATASCO: teclaActiva=0x%02X ya no "
                             "esta pulsada (KEY_UP perdido); se sintetiza el up y se acepta la "
                             "nueva",
                             vk, vk, old));
        emit_(RemoteKeyEvent::Up, old, device);
        activeKey_ = vk;
        emit_(RemoteKeyEvent::Down, vk, device);
        return;
    }
    // Anything else is swallowed: either an auto-repeat of the active key, or another key pressed
    // while the active one is still held.
    KeyLog(wxString::Format("RAW keydown VK=0x%02X (%u) flags=0x%04X -> TRAGADA (%s: "
                         "teclaActiva=0x%02X)",
                         vk, vk, flags,
                         vk == activeKey_ ? "auto-repeat de la MISMA tecla"
                                          : "OTRA tecla ya activa -- PERDIDA",
                         activeKey_));
}

void CncRemote::OnHid(const platform::RawInputEvent& event) {
    // Only reports whose vendor id is kXhcVendorId are read.
    if (event.vendorId != kXhcVendorId) {
        Log("RAW HID de OTRO dispositivo (no XHC) -- descartado");
        return;
    }
    wxString dump;
    // Every byte of the message is logged, and this happens before the size check.
    for (uint8_t byte : event.reports)
        dump += wxString::Format("%02X ", byte);
    Log(wxString::Format("XHC HID report len=%u : %s", event.reportSize, dump));
    // The button is the third byte of each report, so a report shorter than 3 bytes holds no
    // button.
    if (event.reportSize < 3)
        return;
    const wxString device = GetDeviceName(event.deviceHandle);
    for (uint32_t i = 0; i < event.reportCount; ++i) {
        // Report i starts at i x reportSize, so with reportSize 6 the button bytes sit at 2, 8, 14
        // and so on.
        const size_t at = static_cast<size_t>(i) * event.reportSize + 2;
        if (at >= event.reports.size())
            break;  // a short message: the reports it does not hold are not read
        const uint8_t button = event.reports[at];
        // operator[] creates the entry at 0 for a new handle, so the first nonzero byte gives a
        // down with no up before it.
        uint8_t& last = lastPendantButton_[event.deviceHandle];
        // An unchanged byte is a repeat and sends nothing.
        if (button == last)
            continue;
        // A change sends an up for the old button and then a down for the new one, each as 0xFF00
        // plus the byte; going from 0x0C to 0 sends only an up of 0xFF0C.
        if (last != 0)
            emit_(RemoteKeyEvent::Up, 0xFF00 + last, device);
        if (button != 0)
            emit_(RemoteKeyEvent::Down, 0xFF00 + button, device);
        last = button;
    }
}
