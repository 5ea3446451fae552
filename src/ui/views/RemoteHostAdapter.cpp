/*
 * Lets the key and remote actions query and drive the main window. It reports whether one of its
 * top-level windows is active and what kind of control has focus, records trace points at the
 * machine position and forwards macro aborts. The run, pause and go-to-zero actions call the
 * frame's own click handlers with a new button event, so a key does what a click does. Captured
 * bindings are saved as soon as they are learned.
 */
#include "ui/views/RemoteHostAdapter.h"

#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <chrono>
#include <mutex>

#include "core/LogFile.h"
#include "ui/MyFrame.h"
#include "ui/SettingsTab.h"

bool FrameRemoteHost::ForegroundIsOurs() {
    // The X server tells no other program's windows apart from ours; what is ours is active.
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* window = dynamic_cast<wxTopLevelWindow*>(top); window != nullptr && window->IsActive())
            return true;
    return false;
}

KeyFocus FrameRemoteHost::Focus() {
    wxWindow* focus = wxWindow::FindFocus();
    // With no focused window, keys are treated as being over a plain control.
    if (focus == nullptr)
        return KeyFocus::Control;
    // wxStyledTextCtrl does not derive from wxTextCtrl, so it is tested on its own and always
    // counts as multi-line.
    if (dynamic_cast<wxStyledTextCtrl*>(focus) != nullptr)
        return KeyFocus::MultiLineField;
    if (auto* field = dynamic_cast<wxTextCtrl*>(focus))
        return field->IsMultiLine() ? KeyFocus::MultiLineField : KeyFocus::SingleLineField;
    return KeyFocus::Control;
}

void FrameRemoteHost::TakeKeyboardFocus() { f_.SetFocus(); }

int64_t FrameRemoteHost::SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool FrameRemoteHost::TraceMode() const { return f_.traceRecorder->TraceMode(); }

void FrameRemoteHost::AddTracePoint() {
    // The machine position the status handling last decoded.
    double x = 0, y = 0;
    {
        // The x and y pair is copied under the runtime lock, and the recorder is called only after
        // the lock is released.
        std::lock_guard<std::mutex> lock(f_.runtime.programLinesLock);
        x = f_.runtime.machineX;
        y = f_.runtime.machineY;
    }
    f_.traceRecorder->AddTracePoint(x, y);
}

void FrameRemoteHost::RestartTrace() { f_.traceRecorder->RestartTrace(); }
void FrameRemoteHost::UndoTracePoint() { f_.traceRecorder->UndoTracePoint(); }

void FrameRemoteHost::OnBtnGoToZero() {
    // The handler is called directly with a new button event that has no source control.
    wxCommandEvent event(wxEVT_BUTTON);
    f_.OnBtnGoToZero(event);
}

void FrameRemoteHost::OnBtnRunClicked() {
    wxCommandEvent event(wxEVT_BUTTON);
    f_.OnBtnRunClicked(event);
}

void FrameRemoteHost::OnBtnPauseClicked() {
    wxCommandEvent event(wxEVT_BUTTON);
    f_.OnBtnPauseClicked(event);
}

void FrameRemoteHost::EnablePauseButton(bool on) {
    if (f_.pauseButton != nullptr)
        f_.pauseButton->Enable(on);
}

void FrameRemoteHost::AbortMacro() {
    // The abort flag is set only while a macro runs; otherwise the call leaves it untouched.
    if (f_.macroEngine.running.load())
        f_.macroEngine.abort.store(true);
}

void FrameRemoteHost::OnKeyCaptured(BindingSlot slot, int code, const wxString&) {
    // The armed capture button shows its caption (or the key's name) again, with the key in its
    // tooltip; the binding is kept in the settings at once.
    if (f_.settingsTab)
        f_.settingsTab->OnKeyCaptured(slot, code);
    // Saving the held values right after the relabel puts the captured binding into the settings
    // without waiting for another save.
    f_.settingsStore.SaveSettings(SettingsStore::SaveScope::HeldValues);
}

void FrameRemoteHost::OnRemoteDeviceLearned(const wxString& device) {
    if (f_.settingsTab)
        f_.settingsTab->UpdateRemoteDeviceLabel();
    f_.settingsStore.SaveSettings(SettingsStore::SaveScope::HeldValues);
    // The learned device is logged only when the remote log is enabled, with the text converted to
    // UTF-8.
    if (RemoteLog.IsEnabled())
        RemoteLog.Log("MANDO", ("mando APRENDIDO: aparato " + device).ToStdString(wxConvUTF8));
}
