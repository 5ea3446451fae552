#pragma once
// Bound keys acting through two paths:
//  - the raw path: RemoteKeyDown/RemoteKeyUp from CncRemote for every key of every keyboard and
//    every pendant button, also while a text field or another program has the focus
//    (MyFrame::OnRemoteKeyDown and OnRemoteKeyUp forward here);
//  - the window's key hook (MyFrame::OnCharHook): the key capture, the fixed shortcuts F5, F6,
//    F7 and Space when unbound, and swallowing bound keys so that they do not act twice.
//
// Escape is the software emergency stop: it stops the machine, switches the three outputs off,
// aborts a running macro, clears the job and sets the software latch, which blocks jogging, the
// outputs and every key action until run control resets the board.
//
// Each action runs once per press; a jog key held blocks every other key but the jog speed
// keys. A continuous jog from a key stops at that key's release whatever else holds: the
// connection, the foreground window, the safety state or the focused field are not looked at on
// a release. OnFocusLost stops it too.
//
// UI thread only.

#include <array>
#include <cstdint>

#include <wx/string.h>

#include "input/AxisZeroing.h"
#include "input/JogControl.h"
#include "input/JogInterfaces.h"
#include "input/KeyBindings.h"
#include "input/KeyCapture.h"
#include "machine/MachineRuntime.h"

class RemoteActions {
public:
    static constexpr int64_t kFieldBannerIntervalMs = 1500;
    static constexpr int kFieldBannerMs = 3000;
    static constexpr int kEscapeRaw = 27;

    RemoteActions(MachineRuntime& runtime, KeyBindings& bindings, KeyCapture& capture,
                  wxString& remoteDevice, JogControl& jog, AxisZeroing& zeroing, IJogLink& link,
                  IJogView& view, IJogMachineState& state, IRemoteHost& host);

    // `focus` is what had the keyboard focus when the key reached the application, before the
    // toolkit acted on it: GTK moves the focus out of a single-line field on Up and Down, so
    // the focus at this call may no longer be the one the operator typed into.
    void OnRemoteKeyDown(int rawCode, const wxString& device, KeyFocus focus);
    void OnRemoteKeyUp(int rawCode, const wxString& device);
    // The key hook: true when the event is consumed (not passed on). `keyCode` is the
    // toolkit's code of the event, `rawCode` its virtual key (WindowKeyVirtualKey), 0 when it
    // has none. Up and Down in a single-line field are consumed: the field has no use for them
    // and GTK would move the focus out of it, dropping what was typed there.
    bool OnCharHook(int keyCode, int rawCode);
    // The window lost its activation (or a modal box took the keys): a key jog that is running
    // is stopped and every key counts as released, since its release goes elsewhere.
    void OnFocusLost();

    bool JogKeyHeld() const { return jogKeyHeld_; }
    int ActiveJogKey() const { return activeJogKey_; }
    bool StepJogKey() const { return stepJogKey_; }

private:
    // The actions that run once per press, in the order they are tried.
    enum Action : int {
        kStepMode,
        kGoToZero,
        kRunPause,
        kStop,
        kTorch,
        kFeedUp,
        kFeedDown,
        kZeroX,
        kZeroY,
        kZeroZ,
        kStepCont,
        kStepFine,
        kStepCoarse,
        kActionCount
    };

    bool Connected() const { return rt_.connected.load() != 0; }
    bool FromRemote(int rawCode, const wxString& device) const;
    void EmergencyStop();
    bool TraceKey(int key);
    bool RunAction(int key);
    void JogKey(int key);
    void SelectJogMode(int mode, int minimumItems);
    void StopKeyJog();

    MachineRuntime& rt_;
    KeyBindings& bindings_;
    KeyCapture& capture_;
    wxString& remoteDevice_;
    JogControl& jog_;
    AxisZeroing& zeroing_;
    IJogLink& link_;
    IJogView& view_;
    IJogMachineState& state_;
    IRemoteHost& host_;

    bool jogKeyHeld_ = false;
    int activeJogKey_ = 0;
    bool stepJogKey_ = false;
    std::array<bool, kActionCount> actionKeyHeld_{};
    int lastTraceKey_ = 0;
    int64_t fieldBannerMs_ = 0;
    bool fieldBannerShown_ = false;
};
