#pragma once
// The operations behind the jog and I/O panel and the bound keys: continuous jogging while a
// button or key is held, step jogging by 1, 10 or 100 motor steps, the jog speed percent, the
// three outputs, the spindle speed with its override, and the feed override with the feed field.
// MyFrame's handlers of the same names forward here.
//
// Units: jog feeds are mm/min (the A axis deg/min); the packets' speeds are mm/s (feed / 60).
//
// Two gates:
//   jog gate     connected; no program running unpaused; no E-stop, E-stop latch or software
//                latch. Limit inputs do not block jogging (the operator jogs off a limit).
//   output gate  connected; no E-stop, latch, limit input or software latch.
//
// A continuous jog lasts from its press to its release: the board keeps moving until StopJog.
// So every way a press can end stops it: the release, the loss of the mouse capture or of the
// window's activation (StopHeldJogs), and, for keys, the release the raw-input pump sends for a
// device that disappears.
//
// The step-jog target chains quick step jogs: while the board has not finished the last one,
// the next starts at its end, not at the reported position.
//
// UI thread, except ExecuteMcode and the SetSpindle it calls (feed thread). The runtime's values
// are atomics that the status and feed threads read.

#include <array>
#include <cstdint>

#include <wx/string.h>

#include "input/JogInterfaces.h"
#include "machine/MachineRuntime.h"
#include "gcode/PlannerLimits.h"

// Jog button ids (the event ids of the jog panel's buttons).
enum JogButtonId : int {
    kJogXPlus = 116,
    kJogXMinus,
    kJogYPlus,
    kJogYMinus,
    kJogZPlus,
    kJogZMinus,
    kJogAPlus,
    kJogAMinus,
};

class JogControl {
public:
    static constexpr double kDefaultMaxRpm = 24000;
    static constexpr int kWaitStopBannerMs = 2000;

    JogControl(MachineRuntime& runtime, IJogLink& link, IJogView& view, IJogMachineState& state,
               const PlannerAxisLimits& axes);

    // ---- Jogging ----
    // mm/min: jogPercent of the axis's maximum speed (X, Y, Z; any other axis the smallest of
    // the three), at least 1.
    double JogFeed(int axis) const;
    // The A axis's continuous jog feed, deg/min, at least 1.
    double JogFeedA() const;
    void JogSteps(int axis, int direction);
    void OnJogButtonDown(int buttonId);
    void OnJogButtonUp(int buttonId);
    // The mouse capture of a held jog button, or the window's activation, was lost: a
    // continuous button jog that is running is stopped.
    void OnJogButtonCaptureLost();
    bool ButtonJogRunning() const { return buttonJogRunning_; }
    // Escape: the step target is forgotten.
    void ForgetStepTarget();

    bool JogGateOpen() const;
    bool OutputGateOpen() const;
    // A program runs and is not paused (`run`: also while the board still moves after a jog).
    bool ProgramRunning() const;
    // A jog asked now is refused: the board moves unpaused. When that motion is no job's (the
    // board still slows down from the last jog, or a go to zero or a macro moves it) the
    // banner says why nothing happens; a running job refuses silently, as it always did.
    bool RefusesJogWhileMoving();
    // The jog mode: the choice's selection, 0 (continuous) without a choice.
    int JogMode() const;
    void ShowJogModeBanner();

    // ---- Jog speed ----
    void ShowJogSpeedBanner();
    void OnBtnJogSpeedUp();
    void OnBtnJogSpeedDown();
    void OnJogSpeedSlider(int value);
    void OnBtnResetSpeed();

    // ---- Outputs and spindle ----
    void OnBtnOut(int output);  // 1, 2, 3
    void SetSpindle(double rpm);
    // The output and spindle part of ISessionHost::ExecuteMcode: M3 and M4 switch output 1 on
    // and send S as the spindle speed, M5, M2 and M30 switch it off with the spindle at 0 (M2
    // and M30, the program's end, also forget outputs 2 and 3). False when the output command
    // was not sent. Feed thread: it touches only the runtime's atomics and the link, which
    // serialises its sends.
    bool ExecuteMcode(int code, int s);
    // A program's S word while its spindle runs: the spindle takes the speed (nothing while
    // output 1 is off; the next M3 carries it). Feed thread, as ExecuteMcode.
    void SetProgramSpindleSpeed(int s);
    void SetSpindleRpm(double rpm);
    void OnSpindleSlider(int value);
    void OnSpindleRpmEntry(const wxString& text);
    void OnSpindleRpmText(const wxString& text);
    void OnSpindleOverrideText(const wxString& text);
    void OnBtnSpindleOverrideStep(int delta);  // +10 / -10
    void ApplySpindleOverride();
    // maxRpm, 24000 when 1 or less.
    double MaxRpm() const;

    // ---- Feed override and feed field ----
    void OnFeedOverrideSlider(int value);
    void StepFeedOverride(int delta);
    // The field's number rescaled from one override to another ("%.0f"); unchanged when the
    // text does not parse.
    static wxString RescaleFeedText(const wxString& text, int oldPercent, int newPercent);
    // Enter in the feed field: the typed feed, in the display unit, as the override scales it.
    void OnFeedEntry(const wxString& text);

private:
    bool Connected() const { return rt_.connected.load() != 0; }
    // The feed field after the override moved from `oldPercent` to the stored one.
    void ShowFeedAtNewOverride(int oldPercent);
    void SendStopJogOrWarn();

    MachineRuntime& rt_;
    IJogLink& link_;
    IJogView& view_;
    IJogMachineState& state_;
    const PlannerAxisLimits& axes_;

    std::array<double, 3> stepTarget_{0, 0, 0};  // X, Y, Z mm
    // A continuous jog was started from a button and not yet stopped: its release stops it
    // whatever the jog mode has become meanwhile.
    bool buttonJogRunning_ = false;
};

// The percent of a slider value snapped to its range and step (FlatSlider's rule).
int SnapSliderValue(int value, int minimum, int maximum, int step);
