/*
 * Runs each IConnectView and IConnectHost call on the UI thread by handing the wrapped object's
 * method to the UiBridge. Calls with no result go through Run. Calls that return a value go
 * through Call<T>, whose last argument is the fallback used when the bridge yields no result. Each
 * lambda binds the wrapped object by reference and copies every argument, so the call never reads
 * the caller's stack.
 */
#include "board/ConnectOnUiThread.h"

#include <wx/defs.h>

// Every argument is captured by value: a caller abandoned while its call runs has gone by the
// time the call ends.

void UiThreadConnectView::ShowConnecting(bool relabelButton) {
    ui_.Run([&v = v_, relabelButton] { v.ShowConnecting(relabelButton); });
}

void UiThreadConnectView::ShowConnected(unsigned fwMajor, unsigned fwMinor,
                                        const char* blockedBannerKey) {
    // Only the pointer blockedBannerKey is copied, not its characters, so the text it points to
    // must stay alive until the view has read it.
    ui_.Run([&v = v_, fwMajor, fwMinor, blockedBannerKey] {
        v.ShowConnected(fwMajor, fwMinor, blockedBannerKey);
    });
}

void UiThreadConnectView::ShowConnectFailed() {
    ui_.Run([&v = v_] { v.ShowConnectFailed(); });
}

void UiThreadConnectView::ShowDisconnected() {
    ui_.Run([&v = v_] { v.ShowDisconnected(); });
}

void UiThreadConnectView::ShowBoardAddress(uint32_t address, uint16_t port) {
    ui_.Run([&v = v_, address, port] { v.ShowBoardAddress(address, port); });
}

void UiThreadConnectView::ShowBoardIdentity(const wxString& serialNumber,
                                            const wxString& firmware) {
    ui_.Run([&v = v_, serialNumber, firmware] { v.ShowBoardIdentity(serialNumber, firmware); });
}

void UiThreadConnectView::RefreshSyncedSettings() {
    ui_.Run([&v = v_] { v.RefreshSyncedSettings(); });
}

int UiThreadConnectView::ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                                        MessageKind kind) {
    // If no box was shown, the fallback wxCANCEL makes it read as Cancel. ConfirmDisconnect checks
    // for wxYES, so a box that never appeared does not allow the disconnect.
    return ui_.Call<int>(
        [&v = v_, messageKey, captionKey, kind] {
            return v.ShowMessageBox(messageKey, captionKey, kind);
        },
        wxCANCEL);
}

int UiThreadConnectView::ShowMessageDirect(const wxString& message, const wxString& caption,
                                           MessageKind kind) {
    return ui_.Call<int>(
        [&v = v_, message, caption, kind] { return v.ShowMessageDirect(message, caption, kind); },
        wxCANCEL);
}

int UiThreadConnectView::ChooseOne(const wxString& message, const wxString& caption,
                                   const wxArrayString& choices) {
    // The fallback -1 stands for no choice made, because an index into choices is never negative.
    return ui_.Call<int>(
        [&v = v_, message, caption, choices] { return v.ChooseOne(message, caption, choices); },
        -1);
}

void UiThreadConnectView::SetBusyCursor(bool busy) {
    ui_.Run([&v = v_, busy] { v.SetBusyCursor(busy); });
}

void UiThreadConnectView::WarnAndLog(const wxString& text) {
    ui_.Run([&v = v_, text] { v.WarnAndLog(text); });
}

wxString UiThreadConnectView::ChooseFirmwareFile() {
    // An empty string fallback reads as no firmware file chosen.
    return ui_.Call<wxString>([&v = v_] { return v.ChooseFirmwareFile(); }, wxString());
}

void UiThreadConnectView::BeginProgress(const wxString& message) {
    ui_.Run([&v = v_, message] { v.BeginProgress(message); });
}

bool UiThreadConnectView::UpdateProgress(int percent, const wxString& text) {
    // The fallback false is what UpdateProgress returns when the bridge gives no result.
    return ui_.Call<bool>([&v = v_, percent, text] { return v.UpdateProgress(percent, text); },
                          false);
}

void UiThreadConnectView::EndProgress() {
    ui_.Run([&v = v_] { v.EndProgress(); });
}

void UiThreadConnectView::ShowFirmwareRebooting() {
    ui_.Run([&v = v_] { v.ShowFirmwareRebooting(); });
}

wxString UiThreadConnectView::SelectedResetPort() {
    return ui_.Call<wxString>([&v = v_] { return v.SelectedResetPort(); }, wxString());
}

void UiThreadConnectView::ShowSerialResetDone(const wxString& port) {
    ui_.Run([&v = v_, port] { v.ShowSerialResetDone(port); });
}

// ---------------------------------------------------------------------------------------------

bool UiThreadConnectHost::Connected() const {
    // With no answer, the host reads as not connected.
    return ui_.Call<bool>([&h = h_] { return h.Connected(); }, false);
}

void UiThreadConnectHost::SetConnected(bool connected) {
    ui_.Run([&h = h_, connected] { h.SetConnected(connected); });
}

bool UiThreadConnectHost::SelfTestMode() const {
    // The fallback is true because ConnectSequence skips SaveSettings, the key message boxes and
    // the SaveConfig flash write in self-test mode. An unanswered query therefore neither saves
    // nor asks.
    return ui_.Call<bool>([&h = h_] { return h.SelfTestMode(); }, true);
}

bool UiThreadConnectHost::JobRunning() const {
    return ui_.Call<bool>([&h = h_] { return h.JobRunning(); }, false);
}

bool UiThreadConnectHost::JobPaused() const {
    return ui_.Call<bool>([&h = h_] { return h.JobPaused(); }, false);
}

bool UiThreadConnectHost::OutputsOn() const {
    return ui_.Call<bool>([&h = h_] { return h.OutputsOn(); }, false);
}

bool UiThreadConnectHost::MachineBusyForFirmware() const {
    // When unanswered, the machine counts as busy rather than free for a firmware step.
    return ui_.Call<bool>([&h = h_] { return h.MachineBusyForFirmware(); }, true);
}

void UiThreadConnectHost::ClearRunState() {
    ui_.Run([&h = h_] { h.ClearRunState(); });
}

void UiThreadConnectHost::ClearRunStateAfterSerialReset() {
    ui_.Run([&h = h_] { h.ClearRunStateAfterSerialReset(); });
}

void UiThreadConnectHost::StartThreads() {
    ui_.Run([&h = h_] { h.StartThreads(); });
}

void UiThreadConnectHost::StopThreads() {
    ui_.Run([&h = h_] { h.StopThreads(); });
}

void UiThreadConnectHost::RefreshPlannerAxisLimits() {
    ui_.Run([&h = h_] { h.RefreshPlannerAxisLimits(); });
}

bool UiThreadConnectHost::SaveSettings() {
    // The fallback false reports the settings as not saved.
    return ui_.Call<bool>([&h = h_] { return h.SaveSettings(); }, false);
}

uint16_t UiThreadConnectHost::FeedOverridePercent() const {
    // The fallback 100 is the feed at its own rate. ConnectSucceeded sends this value to the board
    // once the threads start.
    return ui_.Call<uint16_t>([&h = h_] { return h.FeedOverridePercent(); }, uint16_t(100));
}
