/*
 * Declares FrameConnectHost, which answers each IConnectHost query and command from the main
 * window it refers to.
 */
#pragma once
// The main window as `IConnectHost` sees it (UI thread).

#include <wx/string.h>

#include "board/ConnectSequence.h"

class MyFrame;

class FrameConnectHost final : public IConnectHost {
  public:
    explicit FrameConnectHost(MyFrame& f) : f_(f) {}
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
    // Not owned: the frame must outlive this adapter.
    MyFrame& f_;
};
