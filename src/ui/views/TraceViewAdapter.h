/*
 * Declares the adapter that answers trace recording by acting on one `MyFrame`. The frame is bound
 * by reference at construction, so the frame must outlive the adapter, and every call reaches that
 * same window.
 */
#pragma once
// The main window as trace recording (`ITraceView`) sees it (UI thread).

#include "preview/TraceView.h"

class MyFrame;

class FrameTraceView final : public ITraceView {
  public:
    explicit FrameTraceView(MyFrame& f) : f_(f) {}
    bool JobRunningOrPaused() override;
    int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) override;
    TraceExitChoice AskTraceExit() override;
    bool ChooseTraceExportPath(wxString& path) override;
    void ShowTraceExportFailed() override;
    void ShowTraceExported(const wxString& path) override;
    void SetTraceBlinking(bool on) override;
    void RefreshTracePreview() override;

  private:
    MyFrame& f_;
};
