#pragma once
// IMacroUi: the window side of running macros, as MacroLauncher and MacroPrompts see it. The
// main window implements it; tests fake it with a queue they drain.
//
// Threads: CallOnUiThread is called from any thread (the macro worker, the feed thread); every
// other operation is called on the UI thread only, from inside a queued call or a handler.

#include <functional>

#include <wx/string.h>

// The operator's answer to a prompt.
enum class PromptAnswer { Refused, Accepted, StopMacro };

class IMacroUi {
  public:
    virtual ~IMacroUi() = default;

    // Queues `call` to run later on the UI thread, in the order queued (CallAfter). The call
    // carries copies of everything it needs.
    virtual void CallOnUiThread(std::function<void()> call) = 0;

    // Shows the operator prompt modally and returns the answer. Retry kind: caption "Find
    // corner", "Retry" / "Cancel" (Cancel the default), accepted on Retry. Continue kind: caption
    // "Aviso de macro", "Continuar" / "Cancelar", accepted on Continuar. Both have a "Detener"
    // that stops the macro (the main window's Stop is out of reach while the prompt is modal).
    // While it is shown, EndPrompt must be able to end it.
    virtual PromptAnswer ShowPrompt(const wxString& text, bool retry) = 0;
    // Ends the shown prompt with Cancel; nothing when no prompt is shown.
    virtual void EndPrompt() = 0;

    // Appends to the Macros tab's console; nothing while that tab has not been built.
    virtual void AppendConsole(const wxString& text) = 0;
    // Logs under "AVISO" and warns the operator (WarnAndLog).
    virtual void Warn(const wxString& text) = 0;
    // Pauses the program exactly as the Pause button does.
    virtual void PauseProgram() = 0;
};
