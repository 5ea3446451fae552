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
    // fed to the filter only while no keyboard device is read.
    void OnWindowKey(int toolkitCode, uint32_t rawKeyFlags, bool down);
    bool WindowKeysFeedTheFilter();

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

    MyFrame& frame_;
    std::unique_ptr<WindowKeyFilter> keyFilter_;
    std::set<int> windowHeld_;  // virtual keys the window saw pressed and not released
    bool started_ = false;
};
