/*
 * Provides the fakes and the fixture that the jogging and key tests share. FakeJogView and
 * FakeMachineState answer queries from plain fields and record what they are shown, and
 * FakeRemoteHost records each host callback as a named string. JogFixture builds a MachineRuntime
 * with fixed limits and wires JogControl, AxisZeroing and RemoteActions to these fakes. A test
 * sets fake fields before a call to steer a gate, then compares the recorded vectors afterwards.
 */
#pragma once
// Recording fakes of the link, the window and run control for the jogging and key tests. Every
// command that would reach the board is written to FakeJogLink::sent as one line of text, so a
// test compares the wire traffic of a case with the lines it expects.

#include <wx/string.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "common/MessageKindName.h"
#include "input/AxisZeroing.h"
#include "input/JogControl.h"
#include "input/JogInterfaces.h"
#include "input/KeyBindings.h"
#include "input/KeyCapture.h"
#include "input/RemoteActions.h"
#include "machine/MachineRuntime.h"
#include "platform/RawInput.h"

// Each of the three values is passed as a double, so every conversion in format must take a
// double, and integers print through %g. For example, Fmt("Jog %g %+g %g", 1, 1, 6000) gives "Jog
// 1 +1 6000". Output beyond 127 characters is cut off.
inline std::string Fmt(const char* format, double a = 0, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

class FakeJogLink : public IJogLink {
public:
    std::vector<std::string> sent;
    // open is returned by IsOpen, and blocked by MotionBlocked whatever reason text it receives.
    bool open = true;
    bool blocked = false;
    // With failSends set, each send reports failure (false or -1), but its line is still recorded.
    bool failSends = false;
    // Full copies of the segments, for checks of fields that the text line leaves out.
    std::vector<MotionSegment> segments;
    // Statuses handed out one per LastStatus call; the last one repeats.
    std::deque<ControllerStatus> statuses;

    bool IsOpen() const override { return open; }
    bool MotionBlocked(const char*) override { return blocked; }
    bool SendJog(Axis axis, int8_t direction, double speedMmMin) override {
        // The axis prints as its integer value and the direction with its sign, e.g. "Jog 2 -1
        // 3000".
        sent.push_back(Fmt("Jog %g %+g %g", int(axis), direction, speedMmMin));
        return !failSends;
    }
    int SendJogSteps(Axis axis, int8_t direction, uint16_t steps, double speedMmS) override {
        // Split into two Fmt calls because Fmt formats at most three values; steps and speed
        // follow the axis and direction, e.g. "JogSteps 1 -1 10 100".
        sent.push_back(Fmt("JogSteps %g %+g ", int(axis), direction) +
                       Fmt("%g %g", steps, speedMmS));
        // 20 on success and -1 on failure; the tests compare only the recorded line.
        return failSends ? -1 : 20;
    }
    bool SendSimple(PacketType type) override {
        // Any packet type other than the three named is recorded as "Simple".
        const char* name = type == PacketType::StopJog      ? "StopJog"
                           : type == PacketType::StopMotion ? "StopMotion"
                           : type == PacketType::QueueFlush ? "QueueFlush"
                                                            : "Simple";
        sent.push_back(name);
        return !failSends;
    }
    bool SendSetOutput(int output, bool on) override {
        sent.push_back(Fmt("Out%g %g", output, on ? 1 : 0));
        return !failSends;
    }
    int SendSetSpindle(uint16_t permille) override {
        sent.push_back(Fmt("Spindle %g", permille));
        return failSends ? -1 : 12;
    }
    bool SendFeedOverride(uint16_t percent) override {
        sent.push_back(Fmt("FeedOverride %g", percent));
        return !failSends;
    }
    bool SendSetAxisPosition(Axis axis, double positionMm) override {
        // Three decimals, so a position is compared to the micrometre.
        sent.push_back(Fmt("SetAxisPosition %g %.3f", int(axis), positionMm));
        return !failSends;
    }
    bool SendSegment(MotionSegment& record) override {
        // Start and end points with four decimals, e.g. "Move 5.0000 0.0000 0.0000 -> 6.0000
        // 0.0000 0.0000".
        sent.push_back(Fmt("Move %.4f %.4f %.4f", record.startX, record.startY, record.startZ) +
                       Fmt(" -> %.4f %.4f %.4f", record.endX, record.endY, record.endZ));
        segments.push_back(record);
        return !failSends;
    }
    ControllerStatus LastStatus() const override {
        // LastStatus is const in the interface, so the queue is cast to mutable to pop it. The
        // front is removed only while more than one status remains, so the last one repeats. An
        // empty queue returns a default status without counting a read.
        auto& queue = const_cast<std::deque<ControllerStatus>&>(statuses);
        if (queue.empty()) return ControllerStatus{};
        ControllerStatus s = queue.front();
        if (queue.size() > 1) queue.pop_front();
        ++statusReads;
        return s;
    }
    // Counts the reads that returned a queued status.
    mutable int statusReads = 0;
};

class FakeMachineState : public IJogMachineState {
public:
    SafetyFlags safety;
    bool mcodeMacro = false;
    bool stepTargetValid = false;
    bool movedByHand = false;
    int programLinesReset = 0;

    SafetyFlags Safety() const override { return safety; }
    // The latch goes into safety, so every later Safety() call reports it.
    void LatchSoftEStop() override { safety.softEStopLatch = true; }
    bool McodeMacroActive() const override { return mcodeMacro; }
    // With `run` set: a job's (true) or only the board's motion after a jog (false).
    bool jobUnderWay = true;
    bool JobUnderWay() const override { return jobUnderWay; }
    bool StepTargetValid() const override { return stepTargetValid; }
    void SetStepTargetValid(bool valid) override { stepTargetValid = valid; }
    void SetMovedByHand() override { movedByHand = true; }
    // Only counts calls, for checks that the program lines were reset.
    void ResetProgramLines() override { ++programLinesReset; }
};

class FakeJogView : public IJogView {
public:
    std::vector<std::string> boxes;     // "message/caption/style"
    std::vector<std::string> statuses;  // ShowStatus keys
    std::vector<wxString> statusTexts, warnings, diag;
    std::vector<int> waits;
    bool motionAllowed = true;
    int jogMode = 0, jogModeCount = 4;
    int shownJogPercent = -1;
    double shownRpm = -1;
    int shownSpindleSlider = -1;
    wxString shownOverride;
    bool hasFeedSlider = true;
    int feedSlider = 100;
    wxString feedText = "1000";
    int previewFocus = 0;

    int ShowMessageBox(const char* m, const char* c, MessageKind kind) override {
        // A box is recorded as "message/caption/kind name". The tests compare it with strings like
        // "message.no_connection_generic/caption.jogging/Warning".
        boxes.push_back(std::string(m) + "/" + c + "/" + MessageKindName(kind));
        // Only the zero-axis question takes zeroAnswer; every other box gets the fixed answer
        // below.
        if (std::string(m) == "message.zero_axis_confirm")
            return zeroAnswer;
        return 4;  // wxOK
    }
    int zeroAnswer = 2;  // wxYES: the zero button's question
    // The argument is ignored; motionAllowed alone decides the answer.
    bool CheckMotionAllowed(bool) override { return motionAllowed; }
    void ShowStatus(const char* key, int) override { statuses.push_back(key); }
    void ShowStatusText(const wxString& text, int) override { statusTexts.push_back(text); }
    void Warn(const wxString& text) override { warnings.push_back(text); }
    void DiagLine(const char* tag, const wxString& text) override {
        diag.push_back(wxString(tag) + ": " + text);
    }
    void WaitMs(int ms) override { waits.push_back(ms); }
    int JogMode() const override { return jogMode; }
    int JogModeCount() const override { return jogModeCount; }
    void SetJogMode(int mode) override { jogMode = mode; }
    void ShowJogPercent(int percent) override { shownJogPercent = percent; }
    void ShowSpindleRpm(double rpm, int slider) override {
        shownRpm = rpm;
        shownSpindleSlider = slider;
    }
    // Shares shownRpm with ShowSpindleRpm but leaves the slider value untouched.
    void ShowSpindleRpmText(double rpm) override { shownRpm = rpm; }
    void ShowSpindleOverride(const wxString& text) override { shownOverride = text; }
    bool HasFeedOverrideSlider() const override { return hasFeedSlider; }
    void SetFeedOverrideSlider(int percent) override { feedSlider = percent; }
    // The code under test reads and writes the feed field through this pair, starting from "1000",
    // so a test can check how the text was rescaled.
    wxString FeedText() const override { return feedText; }
    void SetFeedText(const wxString& text) override { feedText = text; }
    void FocusPreview() override { ++previewFocus; }
};

class FakeRemoteHost : public IRemoteHost {
public:
    bool foreground = true;
    KeyFocus focus = KeyFocus::Control;
    bool traceMode = false;
    int64_t now = 100000;
    std::vector<std::string> calls;
    std::vector<wxString> learned;

    bool ForegroundIsOurs() override { return foreground; }
    KeyFocus Focus() override { return focus; }
    // Taking focus also sets focus to Control, so a later Press sees that focus.
    void TakeKeyboardFocus() override {
        focus = KeyFocus::Control;
        calls.push_back("TakeFocus");
    }
    // Returns now, which changes only when a test sets it.
    int64_t SteadyNowMs() override { return now; }
    bool TraceMode() const override { return traceMode; }
    void AddTracePoint() override { calls.push_back("AddTracePoint"); }
    void RestartTrace() override { calls.push_back("RestartTrace"); }
    void UndoTracePoint() override { calls.push_back("UndoTracePoint"); }
    void OnBtnGoToZero() override { calls.push_back("GoToZero"); }
    void OnBtnRunClicked() override { calls.push_back("Run"); }
    void OnBtnPauseClicked() override { calls.push_back("Pause"); }
    void EnablePauseButton(bool on) override { calls.push_back(on ? "PauseOn" : "PauseOff"); }
    void AbortMacro() override { calls.push_back("AbortMacro"); }
    void OnKeyCaptured(BindingSlot slot, int code, const wxString& caption) override {
        // Recorded as "Captured <slot number> <code> <caption>".
        calls.push_back("Captured " + std::to_string(int(slot)) + " " + std::to_string(code) +
                        " " + caption.ToStdString());
    }
    void OnRemoteDeviceLearned(const wxString& device) override { learned.push_back(device); }
};

// The whole jogging core wired to the fakes, as the window wires it. The axis limits: X 6000,
// Y 3000, Z 1500 mm/min, 100 steps per mm on every axis; A 3600 deg/min.
struct JogFixture {
    MachineRuntime rt;
    PlannerAxisLimits axes;
    FakeJogLink link;
    FakeJogView view;
    FakeMachineState state;
    FakeRemoteHost host;
    // Members are built in declaration order, so codes, bindings and capture exist before anything
    // that receives them.
    SettingsKeyCodes codes = DefaultKeyCodes();
    KeyBindings bindings{codes};
    KeyCapture capture{bindings};
    wxString remoteDevice;
    // Each object is constructed after every member passed to it: jog and zeroing after the
    // runtime, fakes and axes, and actions after jog and zeroing.
    JogControl jog{rt, link, view, state, axes};
    AxisZeroing zeroing{rt, link, view, state, axes};
    RemoteActions actions{rt, bindings, capture, remoteDevice, jog, zeroing,
                          link, view, state, host};

    JogFixture() {
        rt.machineConfig.xStepsPerMm = rt.machineConfig.yStepsPerMm =
            rt.machineConfig.zStepsPerMm = 100;
        rt.machineConfig.xMaxSpeedMmMin = 6000;
        rt.machineConfig.yMaxSpeedMmMin = 3000;
        rt.machineConfig.zMaxSpeedMmMin = 1500;
        rt.machineConfig.aMaxSpeedDegMin = 3600;
        // StoreFromConfig copies the limits from machineConfig, so it runs after they are set. A
        // test that changes a limit calls it again.
        axes.StoreFromConfig(rt.machineConfig);
        // Connected by default, so the connection gate is open unless a test clears it.
        rt.connected = 1;
    }
    // A press that met the focus the host shows now.
    void Press(int raw, const wxString& device = "") {
        actions.OnRemoteKeyDown(raw, device, host.focus);
    }
    // Unlike Press, a release passes no focus.
    void Release(int raw, const wxString& device = "") { actions.OnRemoteKeyUp(raw, device); }
};
