/*
 * Declares FrameConnectView, which shows the connect sequence's states and dialogs on the main
 * window. Between calls it keeps the progress dialog it opened and whether it holds a busy cursor.
 * The destructor closes the one and releases the other.
 */
#pragma once
// The main window as `IConnectView` sees it (UI thread).

#include <wx/string.h>

#include "board/ConnectSequence.h"

class MyFrame;
class wxProgressDialog;

class FrameConnectView final : public IConnectView {
  public:
    explicit FrameConnectView(MyFrame& f) : f_(f) {}
    ~FrameConnectView() override;
    void ShowConnecting(bool relabelButton) override;
    void ShowConnected(unsigned fwMajor, unsigned fwMinor, const char* blockedBannerKey) override;
    void ShowConnectFailed() override;
    void ShowDisconnected() override;
    void ShowBoardAddress(uint32_t address, uint16_t port) override;
    void ShowBoardIdentity(const wxString& serialNumber, const wxString& firmware) override;
    void RefreshSyncedSettings() override;
    int ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                       MessageKind kind) override;
    int ShowMessageDirect(const wxString& message, const wxString& caption,
                          MessageKind kind) override;
    int ChooseOne(const wxString& message, const wxString& caption,
                  const wxArrayString& choices) override;
    void SetBusyCursor(bool busy) override;
    void WarnAndLog(const wxString& text) override;
    wxString ChooseFirmwareFile() override;
    void BeginProgress(const wxString& message) override;
    bool UpdateProgress(int percent, const wxString& text) override;
    void EndProgress() override;
    void ShowFirmwareRebooting() override;
    wxString SelectedResetPort() override;
    void ShowSerialResetDone(const wxString& port) override;

  private:
    void EnableConnectButton();
    MyFrame& f_;
    // Owned by this view; null when no progress dialog is open.
    wxProgressDialog* progress_ = nullptr;
    // True while this view has begun a busy cursor it has not yet ended.
    bool busy_ = false;
};
