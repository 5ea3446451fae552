// Worker events, the status line, the banner history, blinking, and the handlers that forward
// to run control and the connect sequence.

#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <chrono>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/ToolpathPreview.h"
#include "ui/TrLabel.h"
#include "ui/controls/GcodeListBox.h"

namespace {

// Durations are measured on the steady clock: a wall clock set back would stop the blinking.
int64_t SteadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void MyFrame::OnWorkerEvent(wxCommandEvent& event) {
    switch (event.GetInt()) {
    case kWorkerStatusReceived: {
        wxTimerEvent tick(statusTimer);
        tick.SetEventObject(this);
        OnStatusPoll(tick);
        break;
    }
    case kWorkerLinkLost:
        // A link lost after the operator disconnected is not reported. The banner and the
        // stale read-outs say it behind the box, and stay until the next status.
        if (runtime.connected.load() != 0) {
            // The box claims only what a status showed: a board that stands keeps its outputs.
            // The stop of a busy board runs on the connect's worker; the box comes at its end.
            using Stop = ConnectSequence::StopOutcome;
            connectSequence->OnLinkLost([this](Stop stop) {
                runDisplay->ShowLinkLost();
                ShowMessageBox(this,
                               stop == Stop::NotBusy ? "message.controller_connection_lost"
                               : stop == Stop::Confirmed
                                   ? "message.controller_connection_lost_stopped"
                                   : "message.controller_connection_lost_busy",
                               "caption.communication_error", wxOK | wxICON_WARNING);
            });
        }
        break;
    case kWorkerSessionTaken:
        // A refused signing key shows its own session byte, and so does a board that made a
        // session for a hello whose reply was lost: the connect already said why.
        if (runtime.connected.load() != 0 &&
            !SigningKeyReport::BlocksMotion(runtime.client.LastSigningKeyOutcome()))
            WarnAndLog(Tr("banner.board_session_taken"));
        break;
    default:
        break;
    }
}

void MyFrame::OnStatusPoll(wxTimerEvent&) {
    if (runtime.closing.load() != 0)
        return;
    runControl->OnStatusPoll();
}

void MyFrame::OnDisconnected() { connectSequence->OnDisconnected(); }

void MyFrame::ShowStatus(const wxString& key, int ms) { runDisplay->ShowStatus(Tr(key), ms); }

void MyFrame::OnStatusColourTimer(wxTimerEvent&) { runDisplay->StatusColourExpired(); }

void MyFrame::OnBannerWheel(wxMouseEvent& event) {
    if (!runDisplay->ScrollHistory(event.GetWheelRotation()))
        event.Skip();
}

void MyFrame::BlinkTick() {
    if (runtime.closing.load() != 0 || BlinkList::Empty())
        return;
    if (!BlinkAdvanceDue(SteadyClockMs(), lastBlinkTickMs))
        return;
    BlinkList::Advance();
}

void MyFrame::OnBlinkTimer(wxTimerEvent&) {
    if (runtime.closing.load() != 0)
        return;
    BlinkTick();
}

void MyFrame::SetBlinking(const wxString& key, wxWindow* control, bool on) {
    if (control == nullptr)
        return;
    if (BlinkList::Has(key) == on)
        return;
    // A lit output blinks between two oranges, from the moment it is lit: with the off colour
    // as the blink's other phase, half the time it looked like an output that is off.
    if (on) {
        BlinkList::Start(key, control, ThemePalette::BlinkOrange, ThemePalette::BlinkOrangeDim, -1,
                         false, ThemePalette::BlinkBase, false);
        control->SetBackgroundColour(ThemePalette::BlinkOrange);
    } else {
        BlinkList::Stop(key, true);
    }
    control->Refresh();
    control->Update();
}

// ---- Forwarding handlers ---------------------------------------------------------------------

void MyFrame::OnBtnConnect(wxCommandEvent&) { connectSequence->OnBtnConnect(); }

bool MyFrame::RefusedWhileLoading() {
    if (!programFile->LoadUnderWay())
        return false;
    ShowStatus(programFile->BusyBannerKey(), ProgramFile::kRefusedBannerMs);
    return true;
}

void MyFrame::OnBtnRunClicked(wxCommandEvent&) {
    if (!RefusedWhileLoading())
        runControl->OnBtnRunClicked();
}

void MyFrame::OnBtnPauseClicked(wxCommandEvent&) { runControl->OnBtnPauseClicked(); }

void MyFrame::OnBtnReverseClicked(wxCommandEvent&) { runControl->OnBtnReverseClicked(); }

void MyFrame::OnBtnRunFromLine(wxCommandEvent&) {
    if (!RefusedWhileLoading())
        runControl->OnBtnRunFromLine();
}

void MyFrame::OnBtnGoToZero(wxCommandEvent&) { runControl->OnBtnGoToZero(); }

void MyFrame::OnBtnRedraw(wxCommandEvent&) {
    if (previewCanvas != nullptr)
        previewCanvas->ResetView();
}

void MyFrame::OnPreviewWheel(wxMouseEvent& event) {
    if (previewCanvas == nullptr || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    previewCanvas->ZoomFromWindow(event.GetWheelRotation() > 0);
    Refresh();
}

void MyFrame::OnBtnTrace(wxCommandEvent&) { traceRecorder->PressTraceButton(); }

void MyFrame::OnBtnTracePoint(wxCommandEvent&) {
    // As the trace key: the machine position, only while tracing.
    if (traceRecorder->TraceMode())
        views->remoteHost.AddTracePoint();
}

void MyFrame::ExecuteMdi(wxCommandEvent&) { runControl->ExecuteMdi(); }

void MyFrame::OnMdiHistorySelect(wxCommandEvent&) {
    if (mdiHistoryList != nullptr)
        runControl->OnMdiHistorySelect(mdiHistoryList->GetSelection());
}

void MyFrame::OnMdiHistoryActivate(wxCommandEvent&) {
    if (mdiHistoryList != nullptr)
        runControl->OnMdiHistoryActivate(mdiHistoryList->GetSelection());
}

void MyFrame::OnBtnSerialReset(wxCommandEvent&) { connectSequence->OnBtnSerialReset(); }

void MyFrame::OnBtnLoadFile(wxCommandEvent&) {
    // The editor starts once its copy is written: not from inside the file dialog, and not on a
    // program the operator is replacing.
    if (programFile->EditCopyUnderWay()) {
        ShowStatus(programFile->BusyBannerKey(), ProgramFile::kRefusedBannerMs);
        return;
    }
    wxFileDialog dialog(this, Tr("dialog.open_gcode_file.title"), wxString(), wxString(),
                        Tr("dialog.open_gcode_file.filter"), wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_OK)
        programFile->StartLoad(dialog.GetPath());
}

void MyFrame::OnBtnCancelLoad(wxCommandEvent&) { programFile->CancelLoad(); }

void MyFrame::OnLoadProgressTimer(wxTimerEvent&) {
    if (loadGauge != nullptr && programFile->LoadUnderWay())
        loadGauge->SetValue(programFile->LoadProgress());
}

void MyFrame::OnBtnEditFile(wxCommandEvent&) { programFile->OnBtnEditFile(); }

void MyFrame::OnBtnCloseFile(wxCommandEvent&) { programFile->OnBtnCloseFile(); }

void MyFrame::OnGcodeListSelect(wxCommandEvent& event) {
    // Other lists' selections (the MDI history) reach the frame too; only the program list's
    // selection is the program line.
    if (gcodeList == nullptr || event.GetEventObject() != gcodeList) {
        event.Skip();
        return;
    }
    programFile->OnGcodeListSelect(gcodeList->GetSelection());
}
