/*
 * Declares the adapter the jog code receives as its IJogView. It owns nothing and keeps only a
 * reference to the frame, so the frame must outlive it. Each override in the matching source
 * forwards to that frame.
 */
#pragma once
// The main window as `IJogView` sees it: the message boxes, banners and the controls of the jog
// and I/O panel (UI thread).

#include "input/JogInterfaces.h"

class MyFrame;

class FrameJogView final : public IJogView {
  public:
    // Binds to the frame for the adapter's whole life; the reference cannot be reseated.
    explicit FrameJogView(MyFrame& f) : f_(f) {}
    int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) override;
    bool CheckMotionAllowed(bool rateLimited) override;
    void ShowStatus(const char* key, int ms) override;
    void ShowStatusText(const wxString& text, int ms) override;
    void Warn(const wxString& text) override;
    void DiagLine(const char* tag, const wxString& text) override;
    void WaitMs(int ms) override;
    int JogMode() const override;
    int JogModeCount() const override;
    void SetJogMode(int mode) override;
    void ShowJogPercent(int percent) override;
    void ShowSpindleRpm(double rpm, int sliderPercent) override;
    void ShowSpindleRpmText(double rpm) override;
    void ShowSpindleOverride(const wxString& text) override;
    bool HasFeedOverrideSlider() const override;
    void SetFeedOverrideSlider(int percent) override;
    wxString FeedText() const override;
    void SetFeedText(const wxString& text) override;
    void FocusPreview() override;

  private:
    MyFrame& f_;
};
