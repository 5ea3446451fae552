#include "ui/JogInputs.h"

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "input/KeyCodes.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"

namespace {
constexpr uint32_t kWindowKeysHandle = 0;  // no device: the empty name
}

// The window's own key presses and releases, seen before any control handles them (a press as
// the key hook event, which every press raises first), for OnWindowKey.
class JogInputs::WindowKeyFilter final : public wxEventFilter {
  public:
    WindowKeyFilter(MyFrame& f, JogInputs& inputs) : f_(f), inputs_(inputs) {
        wxEvtHandler::AddFilter(this);
    }
    ~WindowKeyFilter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_UP)
            return Event_Skip;
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (window == nullptr || wxGetTopLevelParent(window) != &f_)
            return Event_Skip;
        auto& key = static_cast<wxKeyEvent&>(event);
        inputs_.OnWindowKey(key.GetKeyCode(), key.GetRawKeyFlags(), type == wxEVT_CHAR_HOOK);
        return Event_Skip;
    }

  private:
    MyFrame& f_;
    JogInputs& inputs_;
};

JogInputs::JogInputs(MyFrame& f)
    : bindings(f.settingsStore.Values().keyCodes), capture(bindings),
      link(f.runtime.client,
           [&f](MotionSegment& record) { return f.runControl->SendSegment(record); }),
      jog(f.runtime, link, f.views->jogView, f.views->jogState, f.plannerAxisLimits),
      zeroing(f.runtime, link, f.views->jogView, f.views->jogState, f.plannerAxisLimits),
      actions(f.runtime, bindings, capture, f.settingsStore.Values().remoteDevice, jog, zeroing,
              link, f.views->jogView, f.views->jogState, f.views->remoteHost),
      remote(*this,
             [this, &f](RemoteKeyEvent type, int code, const wxString& device) {
                 // Handled after the current event, in the order emitted; the focus is taken
                 // now, before the toolkit acts on the key.
                 if (type == RemoteKeyEvent::Down) {
                     const KeyFocus focus = ArrivalFocus(code);
                     f.CallAfter([&f, code, device, focus] { f.OnRemoteKeyDown(code, device, focus); });
                 } else {
                     f.CallAfter([&f, code, device] { f.OnRemoteKeyUp(code, device); });
                 }
             }),
      frame_(f) {}

JogInputs::~JogInputs() { Stop(); }

void JogInputs::Start() {
    if (started_)
        return;
    started_ = true;
    // The sink runs on the pump thread: it only queues the batch for the UI thread.
    MyFrame& f = frame_;
    pump.Start(
        [&f](std::vector<platform::RawInputEvent> batch) {
            f.CallAfter([&f, batch = std::move(batch)] {
                for (const platform::RawInputEvent& event : batch)
                    f.jogInputs->remote.OnRawInput(event);
            });
        },
        [](const std::string& line) { RemoteLog.Log("MANDO", line); });
    // RemoteLog writes only while the operator has it on (the logs tab).
    remote.SetLogSink(&RemoteLogSink);
    remote.SetKeyLogGate([&f] { return f.IsActive(); });
    keyFilter_ = std::make_unique<WindowKeyFilter>(f, *this);
    if (pump.KeyboardCount() == 0) {
        LogTagged("MANDO", Tr("banner.input_device_access"));
        // Once the window stands: the banner does not exist yet while it is being built.
        f.CallAfter([&f] { f.ShowStatus("banner.input_device_access", 10000); });
    }
}

void JogInputs::Stop() {
    keyFilter_.reset();
    pump.Stop();
    started_ = false;
}

bool JogInputs::WindowKeysFeedTheFilter() { return pump.KeyboardCount() == 0; }

void JogInputs::OnWindowKey(int toolkitCode, uint32_t rawKeyFlags, bool down) {
    const int vk = WindowKeyVirtualKey(toolkitCode, rawKeyFlags);
    if (vk == 0)
        return;
    if (down) {
        // Auto-repeat presses come again without a release: held once, arrived once.
        if (windowHeld_.insert(vk).second)
            arrival_.OnWindowPress(vk, frame_.views->remoteHost.Focus());
    } else if (windowHeld_.erase(vk) == 0) {
        return;  // a release of a press made before the window had the focus
    }
    if (!WindowKeysFeedTheFilter())
        return;
    platform::RawInputEvent event;
    event.kind = platform::RawInputKind::Keyboard;
    event.deviceHandle = kWindowKeysHandle;
    event.virtualKey = static_cast<uint16_t>(vk);
    event.makeCode = static_cast<uint16_t>(rawKeyFlags > 8 ? rawKeyFlags - 8 : 0);
    event.flags = down ? 0 : platform::kRawKeyUp;
    feedingWindowKey_ = true;
    remote.OnRawInput(event);
    feedingWindowKey_ = false;
}

KeyFocus JogInputs::ArrivalFocus(int rawCode) {
    const KeyFocus now = frame_.views->remoteHost.Focus();
    // A window key arrives now; a pendant button has no window event to race with.
    if (feedingWindowKey_ || IsPendantRawCode(rawCode))
        return now;
    return arrival_.OnDevicePress(rawCode, now);
}

void JogInputs::OnActivationChanged(bool active) {
    windowHeld_.clear();
    arrival_.Clear();
    if (!active) {
        remote.ForgetActiveKey();
        actions.OnFocusLost();
    }
}

std::string JogInputs::DevicePath(uint32_t handle) {
    return handle == kWindowKeysHandle ? std::string() : pump.DevicePath(handle);
}

bool JogInputs::IsKeyHeld(int virtualKey) {
    return windowHeld_.count(virtualKey) != 0 || pump.IsKeyHeld(virtualKey);
}
