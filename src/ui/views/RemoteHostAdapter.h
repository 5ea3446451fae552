#pragma once
// The main window as the key actions see it (`IRemoteHost`, UI thread): the foreground and focus
// questions, trace recording, the run buttons, the macro abort and the capture's relabelling.

#include "input/JogInterfaces.h"

class MyFrame;

class FrameRemoteHost final : public IRemoteHost {
  public:
    explicit FrameRemoteHost(MyFrame& f) : f_(f) {}
    bool ForegroundIsOurs() override;
    KeyFocus Focus() override;
    void TakeKeyboardFocus() override;
    int64_t SteadyNowMs() override;
    bool TraceMode() const override;
    void AddTracePoint() override;
    void RestartTrace() override;
    void UndoTracePoint() override;
    void OnBtnGoToZero() override;
    void OnBtnRunClicked() override;
    void OnBtnPauseClicked() override;
    void EnablePauseButton(bool on) override;
    void AbortMacro() override;
    void OnKeyCaptured(BindingSlot slot, int code, const wxString& caption) override;
    void OnRemoteDeviceLearned(const wxString& device) override;

  private:
    MyFrame& f_;
};
