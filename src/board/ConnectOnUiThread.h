#pragma once
// The window as the connect attempt's worker sees it: IConnectView and IConnectHost, each call
// made on the UI thread through the UiBridge and waited for, in the order the sequence makes
// them (board/UiBridge.h). A call from the UI thread itself, or with a bridge that cannot post,
// goes straight through. Once the bridge is abandoned (the window closes) a call returns what
// stops the sequence soonest: boxes answer Cancel, a choice none, the host no job, no outputs,
// self-test mode (nothing saved, nothing asked), nothing saved.

#include "board/ConnectView.h"
#include "board/UiBridge.h"

class UiThreadConnectView final : public IConnectView {
  public:
    UiThreadConnectView(IConnectView& view, UiBridge& bridge) : v_(view), ui_(bridge) {}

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
    IConnectView& v_;
    UiBridge& ui_;
};

class UiThreadConnectHost final : public IConnectHost {
  public:
    UiThreadConnectHost(IConnectHost& host, UiBridge& bridge) : h_(host), ui_(bridge) {}

    bool Connected() const override;
    void SetConnected(bool connected) override;
    bool SelfTestMode() const override;
    bool JobRunning() const override;
    bool JobPaused() const override;
    bool OutputsOn() const override;
    bool MachineBusyForFirmware() const override;
    void ClearRunState() override;
    void ClearRunStateAfterSerialReset() override;
    void StartThreads() override;
    void StopThreads() override;
    void RefreshPlannerAxisLimits() override;
    bool SaveSettings() override;
    uint16_t FeedOverridePercent() const override;

  private:
    IConnectHost& h_;
    UiBridge& ui_;
};
