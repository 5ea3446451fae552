#pragma once
// The jogging core and the input readers the main window owns, wired as the product wires them:
// the key bindings over the settings' key codes, the capture, the board link of the jog core,
// JogControl, AxisZeroing and RemoteActions over the window's view adapters, and the raw-input
// side (the background pump of keyboards and pendants, the CncRemote filter).
//
// Keys without device access: when the pump has no keyboard open (no /dev/input node readable),
// the window's own key presses and releases are fed into the same filter, with the virtual key
// read from the event's hardware code and an empty device name, so every bound key (Escape
// first) works while the window has the focus.
//
// The focus a key is decided with is the one it met on arriving (KeyArrival): a window key's at
// its key hook, before any control handles it; a device key's at the earlier of its device
// report and the window's own event of it.
//
// When the window loses its activation every key counts as released: the releases go to
// another window, and a key left held would block the next press.
//
// Threads: everything on the UI thread except the pump's sink, which only queues the batch to
// the UI thread. Stop() ends the pump before the window goes.

#include <wx/event.h>
#include <wx/string.h>

#include <memory>
#include <set>

#include "input/AxisZeroing.h"
#include "input/CncRemote.h"
#include "input/ControllerJogLink.h"
#include "input/JogControl.h"
#include "input/KeyArrival.h"
#include "input/KeyBindings.h"
#include "input/KeyCapture.h"
#include "input/RemoteActions.h"
#include "platform/RawInputPump.h"

class MyFrame;

class JogInputs final : public platform::IRawInputDevices {
  public:
    explicit JogInputs(MyFrame& frame);
    ~JogInputs() override;
    JogInputs(const JogInputs&) = delete;
    JogInputs& operator=(const JogInputs&) = delete;

    // Starts the pump and installs the remote log; tells once when no keyboard can be read.
    void Start();
    void Stop();

    // The window's key events (press with the toolkit's code and raw flags; release alike),
    // seen before any control handles them; fed to the filter only while no keyboard device
    // is read.
    void OnWindowKey(int toolkitCode, uint32_t rawKeyFlags, bool down);
    bool WindowKeysFeedTheFilter();
    // The window's activation changed: held keys and pending arrivals are forgotten, and when
    // it was lost a running key or button jog is stopped.
    void OnActivationChanged(bool active);

    // platform::IRawInputDevices: the pump's devices, and handle 0 for the window's own keys.
    std::string DevicePath(uint32_t handle) override;
    bool IsKeyHeld(int virtualKey) override;

    KeyBindings bindings;
    KeyCapture capture;
    ControllerJogLink link;
    JogControl jog;
    AxisZeroing zeroing;
    RemoteActions actions;
    platform::RawInputPump pump;
    CncRemote remote;

  private:
    class WindowKeyFilter;

    // The focus the emitted key down met on arriving (Emit, then the deferred handler).
    KeyFocus ArrivalFocus(int rawCode);

    MyFrame& frame_;
    std::unique_ptr<WindowKeyFilter> keyFilter_;
    std::set<int> windowHeld_;  // virtual keys the window saw pressed and not released
    KeyArrival arrival_;
    bool feedingWindowKey_ = false;  // inside OnWindowKey's hand-over to the filter
    bool started_ = false;
};
