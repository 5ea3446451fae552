#pragma once
// The main window as `IMacroUi` sees it (UI thread, except CallOnUiThread, which only queues).

#include <wx/string.h>

#include "scripting/MacroUi.h"

class MyFrame;
class wxMessageDialog;

class FrameMacroUi final : public IMacroUi {
  public:
    explicit FrameMacroUi(MyFrame& f) : f_(f) {}
    void CallOnUiThread(std::function<void()> call) override;
    bool ShowPrompt(const wxString& text, bool retry) override;
    void EndPrompt() override;
    void AppendConsole(const wxString& text) override;
    void Warn(const wxString& text) override;
    void PauseProgram() override;

  private:
    MyFrame& f_;
    wxMessageDialog* prompt_ = nullptr;
};
