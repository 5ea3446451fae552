#pragma once
// IMacroUi: the window side of running macros, as MacroLauncher and MacroPrompts see it. The
// main window implements it; tests fake it with a queue they drain.
//
// Threads: CallOnUiThread is called from any thread (the macro worker, the feed thread); every
// other operation is called on the UI thread only, from inside a queued call or a handler.

#include <functional>

#include <wx/string.h>

class IMacroUi {
  public:
    virtual ~IMacroUi() = default;

    // Queues `call` to run later on the UI thread, in the order queued (CallAfter). The call
    // carries copies of everything it needs.
    virtual void CallOnUiThread(std::function<void()> call) = 0;

    // Shows the operator prompt modally and returns true when it was accepted. Retry kind:
    // caption "Find corner", Yes "Retry" / No "Cancel" (No the default), accepted on Yes.
    // Continue kind: caption "Aviso de macro", OK "Continuar" / "Cancelar", accepted on OK.
    // While it is shown, EndPrompt must be able to end it.
    virtual bool ShowPrompt(const wxString& text, bool retry) = 0;
    // Ends the shown prompt with Cancel; nothing when no prompt is shown.
    virtual void EndPrompt() = 0;

    // Appends to the Macros tab's console; nothing while that tab has not been built.
    virtual void AppendConsole(const wxString& text) = 0;
    // Logs under "AVISO" and warns the operator (WarnAndLog).
    virtual void Warn(const wxString& text) = 0;
    // Pauses the program exactly as the Pause button does.
    virtual void PauseProgram() = 0;
};
