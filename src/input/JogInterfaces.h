#pragma once
// What the jogging, output, zeroing and key handling need of the board link, of the window and
// of run control. The GUI-free classes of this folder reach the rest only through these; MyFrame
// implements IJogView and IRemoteHost, run control (or the window over it) IJogMachineState, and
// ControllerJogLink is the product's IJogLink. Tests fake all four.
//
// Every operation is called on the UI thread.

#include <wx/string.h>

#include <cstdint>

#include "core/MessageKind.h"
#include "link/ControllerClient.h"
#include "link/WireProtocol.h"
#include "input/KeyBindings.h"
#include "gcode/MotionSegment.h"

class IJogLink {
public:
    virtual ~IJogLink() = default;

    virtual bool IsOpen() const = 0;
    // The session gate of the client (logs its own refusal); true refuses.
    virtual bool MotionBlocked(const char* commandName) = 0;
    // Continuous jog (step count 0) at `speedMmMin`.
    virtual bool SendJog(Axis axis, int8_t direction, double speedMmMin) = 0;
    // A Jog packet of `steps` motor steps at `speedMmS`; the bytes sent (20 when complete).
    virtual int SendJogSteps(Axis axis, int8_t direction, uint16_t steps, double speedMmS) = 0;
    // StopJog, StopMotion and QueueFlush.
    virtual bool SendSimple(PacketType type) = 0;
    // Output 1, 2 or 3 (switching on passes the motion gate).
    virtual bool SendSetOutput(int output, bool on) = 0;
    // SetSpindle; the bytes sent (12 when complete; the 20 ms pacing sleep follows a complete
    // send).
    virtual int SendSetSpindle(uint16_t permille) = 0;
    virtual bool SendFeedOverride(uint16_t percent) = 0;
    virtual bool SendSetAxisPosition(Axis axis, double positionMm) = 0;
    // MyFrame::SendSegment: one straight record as one Move packet; it reports its own failure
    // ("log.segment_send_error").
    virtual bool SendSegment(MotionSegment& record) = 0;
    virtual ControllerStatus LastStatus() const = 0;
};

// The safety inputs the gates read: copies of the status safety bits kept by the status
// handling, and the software E-stop latch set by Escape.
struct SafetyFlags {
    bool eStopActive = false;
    bool eStopLatched = false;
    bool limitActive[3] = {false, false, false};  // X, Y, Z
    bool softEStopLatch = false;
};

// Run-control state that jogging and zeroing read or write (RunControl holds it).
class IJogMachineState {
public:
    virtual ~IJogMachineState() = default;
    virtual SafetyFlags Safety() const = 0;
    // Escape: the latch that only the board reset of run control (or the serial reset) clears.
    virtual void LatchSoftEStop() = 0;
    virtual bool McodeMacroActive() const = 0;
    // A program job or an MDI line is under way: run control's work. `run` alone also follows
    // the board's motion after a jog, a go to zero or a macro's move.
    virtual bool JobUnderWay() const = 0;
    // stepTargetValid: the status handling clears it when the board reports motion stopped
    // with an empty queue.
    virtual bool StepTargetValid() const = 0;
    virtual void SetStepTargetValid(bool valid) = 0;
    // A jog went out: the end-of-program check stops counting on the list, and the board's
    // motion until it stops is the jog's, not a job's.
    virtual void SetMovedByHand() = 0;
    // currentLine and startLine back to 0 (under ProgramLinesLock).
    virtual void ResetProgramLines() = 0;
};

// The window as jogging and zeroing see it.
class IJogView {
public:
    virtual ~IJogView() = default;

    // ---- Boxes, banners, warnings ----
    // The translating message-box wrapper (ShowMessageBox of the window).
    virtual int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) = 0;
    // MyFrame::CheckMotionAllowed (it shows its own message when it refuses).
    virtual bool CheckMotionAllowed(bool rateLimited) = 0;
    // MyFrame::ShowStatus: the translated key in the banner for `ms`.
    virtual void ShowStatus(const char* key, int ms) = 0;
    // A ready text in the status banner for `ms`, like ShowStatus; nothing without a banner.
    virtual void ShowStatusText(const wxString& text, int ms) = 0;
    // WarnAndLog.
    virtual void Warn(const wxString& text) = 0;
    // A diagnostic line (DiagLog under `tag`), only when the diagnostic log is on.
    virtual void DiagLine(const char* tag, const wxString& text) = 0;
    // Blocks the UI thread (40 ms after a queue flush, 20 ms between re-zero checks).
    virtual void WaitMs(int ms) = 0;

    // ---- Jog and I/O panel ----
    // The selection of jogModeChoice: 0 Cont, 1 x1, 2 x10, 3 x100; -1 when the choice does not
    // exist (jogging is then continuous).
    virtual int JogMode() const = 0;
    virtual int JogModeCount() const = 0;
    // Selects and repaints (no choice event).
    virtual void SetJogMode(int mode) = 0;
    // jogSpeedEntry ("%d%%") and jogSpeedSlider (snapped, repainted when changed).
    virtual void ShowJogPercent(int percent) = 0;
    // spindleRpmEntry ("%.0f") and spindleSlider (the given percent, no slider event).
    virtual void ShowSpindleRpm(double rpm, int sliderPercent) = 0;
    // spindleRpmText ("%.0f").
    virtual void ShowSpindleRpmText(double rpm) = 0;
    // spindleOverrideText.
    virtual void ShowSpindleOverride(const wxString& text) = 0;
    // feedOverrideSlider: whether it exists, and setting it (repainted when changed).
    virtual bool HasFeedOverrideSlider() const = 0;
    virtual void SetFeedOverrideSlider(int percent) = 0;
    // feedEntry.
    virtual wxString FeedText() const = 0;
    virtual void SetFeedText(const wxString& text) = 0;
    // Keyboard focus to the toolpath preview, so that keys jog again.
    virtual void FocusPreview() = 0;
};

// What has the keyboard focus, as far as keys are concerned.
enum class KeyFocus : uint8_t {
    Control,          // the preview, a button, a list: bound keys act
    SingleLineField,  // a one-line text control
    MultiLineField,   // a multi-line text control or the macro editor
};
inline bool IsTextField(KeyFocus focus) { return focus != KeyFocus::Control; }

// The rest of the window that the key actions reach.
class IRemoteHost {
public:
    virtual ~IRemoteHost() = default;

    // The foreground window belongs to this process.
    virtual bool ForegroundIsOurs() = 0;
    // What has the keyboard focus now.
    virtual KeyFocus Focus() = 0;
    // The main window takes the keyboard focus.
    virtual void TakeKeyboardFocus() = 0;
    virtual int64_t SteadyNowMs() = 0;

    // Trace recording.
    virtual bool TraceMode() const = 0;
    virtual void AddTracePoint() = 0;
    virtual void RestartTrace() = 0;
    // Drops the last trace point when the trace holds more than one, and repaints the preview.
    virtual void UndoTracePoint() = 0;

    // Run control and immediate moves (the buttons' handlers).
    virtual void OnBtnGoToZero() = 0;
    virtual void OnBtnRunClicked() = 0;
    virtual void OnBtnPauseClicked() = 0;
    virtual void EnablePauseButton(bool on) = 0;
    // Escape: a running macro is aborted (nothing when none runs).
    virtual void AbortMacro() = 0;

    // Key capture: a binding was stored (relabel the armed button with the caption or the key's
    // name, renew its tooltip, save the settings).
    virtual void OnKeyCaptured(BindingSlot slot, int code, const wxString& caption) = 0;
    // A remote device was learned (UpdateRemoteDeviceLabel, save the settings, log
    // "mando APRENDIDO: aparato %s" when RemoteLog is on).
    virtual void OnRemoteDeviceLearned(const wxString& device) = 0;
};
