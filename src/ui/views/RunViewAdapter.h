/*
 * Declares the adapter through which run control drives the main window: every `IRunView` call is
 * answered by acting on one `MyFrame`. The frame is bound by reference when the adapter is built,
 * so the frame must outlive the adapter.
 */
#pragma once
// The main window as `IRunView` sees it (UI thread).

#include <wx/string.h>

#include "job/RunView.h"

class MyFrame;

class FrameRunView final : public IRunView {
  public:
    // Binds the window once; `f_` can never be reseated, so one adapter always serves the same
    // frame.
    explicit FrameRunView(MyFrame& f) : f_(f) {}
    void SetBannerKey(const char* key) override;
    void SetBannerText(const wxString& text) override;
    void SetBannerTextColour(uint8_t r, uint8_t g, uint8_t b) override;
    void SetBannerPanelColour(uint8_t r, uint8_t g, uint8_t b) override;
    void StartStatusColourTimer(int ms) override;
    void ShowStatus(const char* key, int ms) override;
    void SetPauseLabel(const char* key) override;
    void EnablePauseButton(bool on) override;
    void EnableRunButton(bool on) override;
    void SelectProgramLine(int line) override;
    wxString StartLineText() override;
    void ShowFeed(double mmMin) override;
    int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) override;
    int ShowTextBox(const wxString& text, const wxString& caption, MessageKind kind) override;
    bool SelfTestMode() const override;
    void CallAfter(std::function<void()> call) override;
    bool CheckMotionAllowed(bool rateLimited) override;
    int64_t SteadyNowMs() override;
    void WaitMs(int ms) override;
    wxString MdiText() override;
    void SetMdiText(const wxString& text) override;
    void ShowMdiHistory(const std::vector<wxString>& newestFirst) override;
    void AbortMacro() override;
    void FireMacroEvents() override;
    void BlinkTick() override;
    void UpdateRunUi(int reason) override;
    void ClearProgramComplete() override;
    void RefreshPreview() override;
    bool LogParseWarnings(const GcodeParser& parser) override;

  private:
    // The adapter holds a reference and owns nothing, so it stays valid only while the frame does.
    MyFrame& f_;
};
