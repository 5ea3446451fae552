/*
 * Declares the adapter the program-file code receives as its IProgramFileView. It keeps only a
 * reference to the frame, so the frame must outlive it. Each override forwards to that frame's
 * controls, helpers or run control.
 */
#pragma once
// The main window as `IProgramFileView` sees it (UI thread; PostToUiThread from any thread).

#include <wx/string.h>

#include "job/ProgramFile.h"

class MyFrame;

class FrameProgramView final : public IProgramFileView {
  public:
    // The frame is borrowed, never owned or freed here.
    explicit FrameProgramView(MyFrame& f) : f_(f) {}
    int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) override;
    int ShowTextBox(const wxString& text, const wxString& caption, MessageKind kind) override;
    void ShowStatus(const char* key, int ms) override;
    void WarnAndLog(const wxString& text) override;
    void LogDiag(const char* tag, const wxString& text) override;
    void PostToUiThread(std::function<void()> call) override;
    void FillGcodeList(std::shared_ptr<const ProgramLines::List> lines) override;
    void SetFileNameText(const wxString& name) override;
    void SetFeedText(const wxString& text) override;
    void InvalidatePreview() override;
    void InstallPreview(ToolpathGeometry&& geometry) override;
    void ShowLoadProgress(bool shown) override;
    void SelectLine(int line) override;
    void SetStartLineText(const wxString& text) override;
    double SafeZMm() override;
    void DiscardJob() override;
    void ResetLineIndexes() override;

  private:
    MyFrame& f_;
};
