// Worker events, the status line, the banner history, blinking, and the handlers that forward
// to run control and the connect sequence.

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/time.h>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/StatusLine.h"
#include "ui/TrLabel.h"

#include "ui/controls/BannerText.h"

namespace {

int64_t WallClockMs() { return wxGetUTCTimeMillis().GetValue(); }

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
        // A link lost after the operator disconnected is not reported.
        if (runtime.connected.load() != 0) {
            OnDisconnected();
            ShowMessageBox(this, "message.controller_connection_lost",
                           "caption.communication_error", wxOK | wxICON_WARNING);
        }
        break;
    case kWorkerSessionTaken:
        // A refused signing key shows its own session byte: the connect already said why.
        if (runtime.connected.load() != 0 && runtime.client.LastSigningKeyReport().outcome !=
                                                  SigningKeyReport::Outcome::Refused)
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

void MyFrame::ShowStatus(const wxString& key, int ms) {
    if (bannerText == nullptr)
        return;
    SetLabelTr(bannerText, key);
    bannerText->SetForegroundColour(*wxBLACK);
    bannerText->Refresh();
    statusUntilMs = WallClockMs() + ms;
}

void MyFrame::OnStatusColourTimer(wxTimerEvent&) {
    const RunControl& rc = *runControl;
    if (bannerText != nullptr && runtime.run.load() == 0 && !rc.eStopActive && !rc.eStopLatched &&
        rc.softEStopLatch.load() == 0) {
        bannerText->SetForegroundColour(*wxBLACK);
        bannerText->Refresh();
    }
    statusColourHold = false;
}

wxString MyFrame::FormatBannerHistory(int offset) const {
    return ::FormatBannerHistory(bannerHistory, offset, lastBannerText);
}

void MyFrame::OnBannerWheel(wxMouseEvent& event) {
    if (bannerHistory.empty()) {
        event.Skip();
        return;
    }
    bannerHistoryOffset =
        StepBannerHistoryOffset(bannerHistoryOffset, bannerHistory.size(), event.GetWheelRotation());
    if (auto* banner = dynamic_cast<BannerText*>(bannerText))
        banner->SetDetail(bannerHistoryOffset > 0 ? FormatBannerHistory(bannerHistoryOffset)
                                                  : wxString());
}

void MyFrame::BlinkTick() {
    if (runtime.closing.load() != 0 || BlinkList::Empty())
        return;
    if (!BlinkAdvanceDue(WallClockMs(), lastBlinkTickMs))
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
    if (on)
        BlinkList::Start(key, control, ThemePalette::BlinkOrange, ThemePalette::BlinkBase, -1,
                         false, ThemePalette::BlinkBase, false);
    else
        BlinkList::Stop(key, true);
    control->Refresh();
    control->Update();
}

void MyFrame::OnSelfTestTimer(wxTimerEvent&) {
    // One step of the automatic self-test per tick; the self-test mode adds its steps here.
}

// ---- Forwarding handlers ---------------------------------------------------------------------

void MyFrame::OnBtnConnect(wxCommandEvent&) { connectSequence->OnBtnConnect(); }

void MyFrame::OnBtnRunClicked(wxCommandEvent&) { runControl->OnBtnRunClicked(); }

void MyFrame::OnBtnPauseClicked(wxCommandEvent&) { runControl->OnBtnPauseClicked(); }

void MyFrame::OnBtnReverseClicked(wxCommandEvent&) { runControl->OnBtnReverseClicked(); }

void MyFrame::OnBtnRunFromLine(wxCommandEvent&) { runControl->OnBtnRunFromLine(); }

void MyFrame::OnBtnGoToZero(wxCommandEvent&) { runControl->OnBtnGoToZero(); }

void MyFrame::OnBtnRedraw(wxCommandEvent&) {
    if (previewCanvas != nullptr)
        previewCanvas->Refresh();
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
    wxFileDialog dialog(this, Tr("dialog.open_gcode_file.title"), wxString(), wxString(),
                        Tr("dialog.open_gcode_file.filter"), wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_OK)
        programFile->LoadGcodeFile(dialog.GetPath());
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
