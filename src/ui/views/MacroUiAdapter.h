#pragma once
// The main window as `IMacroUi` sees it (UI thread, except CallOnUiThread, which only queues).

#include <wx/string.h>

#include <atomic>

#include "scripting/MacroUi.h"

class MyFrame;
class MacroPromptDialog;

class FrameMacroUi final : public IMacroUi {
  public:
    explicit FrameMacroUi(MyFrame& f) : f_(f) {}
    void CallOnUiThread(std::function<void()> call) override;
    PromptAnswer ShowPrompt(const wxString& text, bool retry) override;
    void EndPrompt() override;
    void AppendConsole(const wxString& text) override;
    void Warn(const wxString& text) override;
    void PauseProgram() override;
    // A prompt is shown (any thread may ask).
    bool PromptShown() const { return shown_.load(); }

  private:
    MyFrame& f_;
    MacroPromptDialog* prompt_ = nullptr;  // the prompt while it is shown
    std::atomic<bool> shown_{false};
};
