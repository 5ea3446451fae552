/*
 * Shows the connect sequence's states on the main window. The connect button, the banner and the
 * run, pause and output-1 buttons are relabelled, recoloured and repainted at each stage of an
 * attempt. The class also shows message boxes, a choice list, a firmware file dialog and an
 * app-modal progress dialog. The progress dialog and a busy-cursor flag persist between calls.
 * BeginProgress, UpdateProgress and EndProgress share the dialog, and SetBusyCursor keeps the flag
 * matched to the cursor calls.
 */
#include "ui/views/ConnectViewAdapter.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "board/BoardAddress.h"
#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/ToolpathPreview.h"
#include "ui/MyFrameViews.h"
#include "ui/SettingsTab.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"

FrameConnectView::~FrameConnectView() {
    // Ends any progress dialog and releases a busy cursor this view began, so the wx busy-cursor
    // calls stay paired.
    EndProgress();
    SetBusyCursor(false);  // an attempt abandoned in its discovery left it on
}

void FrameConnectView::ShowConnecting(bool relabelButton) {
    // The attempt runs on its worker while the window answers: the button says so and takes
    // no second press until the attempt's end enables it again.
    if (f_.connectButton != nullptr)
        f_.connectButton->Enable(false);
    // The button text changes only when asked; the banner always says connecting.
    if (relabelButton)
        SetLabelTr(f_.connectButton, "button.connecting");
    SetLabelTr(f_.bannerText, "banner.connecting");
    Repaint(f_.connectButton);
    Repaint(f_.bannerText);
}

void FrameConnectView::ShowConnected(unsigned fwMajor, unsigned fwMinor,
                                     const char* blockedBannerKey) {
    // Stops the banner's blink before the new colours and labels are set.
    BlinkList::Stop("banner", false);
    EnableConnectButton();
    // A blocked connection gets a red button and the given banner key instead of the firmware
    // version.
    if (blockedBannerKey != nullptr) {
        SetLabelTr(f_.connectButton, "button.disconnect_blocked");
        SetColours(f_.connectButton, ThemePalette::StateRed);
        SetLabelTr(f_.bannerText, blockedBannerKey);
        f_.PublishLogHeaderBoard();
        return;
    }
    SetLabelTr(f_.connectButton, "button.disconnect_spaced");
    SetColours(f_.connectButton, ThemePalette::StateGreen);
    // The version parts are passed as ints for the format.
    SetLabelTrFormat(f_.bannerText, "banner.connected_firmware", static_cast<int>(fwMajor),
                     static_cast<int>(fwMinor));
    f_.PublishLogHeaderBoard();
}

void FrameConnectView::EnableConnectButton() {
    if (f_.connectButton != nullptr)
        f_.connectButton->Enable(true);
}

void FrameConnectView::ShowConnectFailed() {
    EnableConnectButton();
    // The button's colour is left as it was; only its label returns to connect.
    SetLabelTr(f_.connectButton, "button.connect_spaced");
    // The attempt's end is said (a blank status line after the last box said nothing).
    SetLabelIfChanged(f_.bannerText, Tr("banner.connect_failed"));
    f_.PublishLogHeaderBoard();
}

void FrameConnectView::ShowDisconnected() {
    EnableConnectButton();
    // Stops the blinks first; otherwise they would paint over the idle colours set below.
    BlinkList::Stop("btnRun", false);
    BlinkList::Stop("btnPause", false);
    BlinkList::Stop("banner", false);
    // The output-1 button's lit blink would paint over its colour below: after a disconnect no
    // status says what the board's output 1 is (the box and the banner tell what is known).
    BlinkList::Stop("ledOut1", false);
    SetLabelTr(f_.runButton, "button.run");
    SetColours(f_.runButton, ThemePalette::StateGreen);
    SetColours(f_.out1Button, ThemePalette::Accent);
    // A plain grey banner shows that no board state is known.
    SetColours(f_.bannerPanel, wxColour(200, 200, 200));
    SetLabelTr(f_.connectButton, "button.connect_spaced");
    SetColours(f_.connectButton, ThemePalette::Accent);
    // The pause button is disabled and reset to the system button face.
    if (f_.pauseButton != nullptr) {
        f_.pauseButton->Enable(false);
        SetLabelTr(f_.pauseButton, "button.pause");
        SetColours(f_.pauseButton, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    }
    // An empty banner text; SetLabelIfChanged skips it when the text is already empty.
    SetLabelIfChanged(f_.bannerText, wxString());
    for (wxWindow* w : {f_.runButton, f_.out1Button, f_.bannerPanel, f_.connectButton,
                        f_.pauseButton, f_.bannerText})
        Repaint(w);
    f_.PublishLogHeaderBoard();
}

void FrameConnectView::ShowBoardAddress(uint32_t address, uint16_t port) {
    // The address is written as dotted IPv4 and the port in decimal into the settings entries.
    f_.views->settings.SetText(SettingsControl::IpEntry, FormatIPv4(address));
    f_.views->settings.SetText(SettingsControl::PortEntry, wxString::Format("%u", port));
    f_.PublishLogHeaderBoard();
}

void FrameConnectView::ShowBoardIdentity(const wxString& serialNumber,
                                         const wxString& firmware) {
    // Nothing is shown when there is no settings tab.
    if (f_.settingsTab != nullptr)
        f_.settingsTab->ShowBoardIdentity(serialNumber, firmware);
}

void FrameConnectView::RefreshSyncedSettings() { f_.views->settings.SelectFirstAxis(); }

int FrameConnectView::ShowMessageBox(const wxString& messageKey,
                                              const wxString& captionKey, MessageKind kind) {
    // The :: prefix calls the free function instead of this member.
    return ::ShowMessageBox(&f_, messageKey, captionKey, kind);
}

int FrameConnectView::ShowMessageDirect(const wxString& message, const wxString& caption,
                                                 MessageKind kind) {
    return ShowMessageText(&f_, message, caption, kind);
}

int FrameConnectView::ChooseOne(const wxString& message, const wxString& caption,
                                         const wxArrayString& choices) {
    // Selection starts at the first choice; a cancel returns -1.
    return wxGetSingleChoiceIndex(message, caption, choices, 0, &f_);
}

void FrameConnectView::SetBusyCursor(bool busy) {
    // Repeated calls with the same value are ignored, so the nesting wx busy cursor is begun at
    // most once.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        wxBeginBusyCursor();
    else
        wxEndBusyCursor();
}

// The :: prefix reaches the free function, not this member.
void FrameConnectView::WarnAndLog(const wxString& text) { ::WarnAndLog(text); }

wxString FrameConnectView::ChooseFirmwareFile() {
    wxFileDialog dialog(&f_, Tr("caption.update_firmware"), wxString(), wxString(),
                        "Firmware (*.bin;*.trq)|*.bin;*.trq", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // A cancel gives an empty path.
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void FrameConnectView::BeginProgress(const wxString& message) {
    // Any earlier dialog is closed first, so at most one exists.
    EndProgress();
    // The range is 100, so percent maps directly; with wxPD_CAN_ABORT, Update returns false once
    // the user aborts.
    progress_ = new wxProgressDialog(Tr("caption.update_firmware"), message, 100, &f_,
                                     wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME |
                                         wxPD_AUTO_HIDE);
}

bool FrameConnectView::UpdateProgress(int percent, const wxString& text) {
    if (progress_ == nullptr)
        return true;
    return progress_->Update(percent, text);
}

void FrameConnectView::EndProgress() {
    if (progress_ == nullptr)
        return;
    // Destroy suits a top-level window; the pointer is cleared so a second EndProgress does
    // nothing.
    progress_->Destroy();
    progress_ = nullptr;
}

void FrameConnectView::ShowFirmwareRebooting() {
    SetLabelTr(f_.bannerText, "banner.ota_rebooting");
}

wxString FrameConnectView::SelectedResetPort() {
    return f_.settingsTab != nullptr ? f_.settingsTab->SelectedResetPort() : wxString();
}

void FrameConnectView::ShowSerialResetDone(const wxString& port) {
    SetColours(f_.bannerPanel, wxColour(200, 200, 200));
    if (f_.bannerText != nullptr) {
        SetLabelTrFormat(f_.bannerText, "banner.serial_reset_sent", port);
        // Black text stays readable on the grey banner.
        f_.bannerText->SetForegroundColour(*wxBLACK);
    }
    if (f_.startLineEntry != nullptr)
        f_.startLineEntry->ChangeValue("0");
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->Refresh();
}
