#pragma once
// The operator prompt of a macro (WaitForResume, RetryCancel): a modal dialog with the macro's
// text and two buttons. A dialog of our own rather than the native message dialog, which on GTK
// reports itself not modal, so that EndModal from the code (the macro was aborted) closes it.
//
// Retry kind: caption "Find corner", buttons "Retry" and "Cancel", Cancel the default; accepted
// on Retry. Continue kind: caption "Macro notice", buttons "Continue" and "Cancel"; accepted on
// Continue. Both have a "Stop" that stops the macro: while the prompt is modal the Macros tab's
// Stop cannot be reached, and a macro that asks again after Cancel could not be stopped.
// Captions and buttons in the interface's language (caption.find_corner, caption.macro_prompt,
// button.retry, button.continue, button.cancel, button.macro_stop). Escape and the close box
// answer Cancel. UI thread only.

#include <wx/dialog.h>

#include "scripting/MacroUi.h"

class MacroPromptDialog : public wxDialog {
  public:
    MacroPromptDialog(wxWindow* parent, const wxString& text, bool retry);

    // ShowModal's answer: wxID_OK when accepted, kStopId for Stop, wxID_CANCEL otherwise.
    static constexpr int kStopId = wxID_STOP;
    static PromptAnswer Answer(int answer) {
        return answer == wxID_OK       ? PromptAnswer::Accepted
               : answer == kStopId ? PromptAnswer::StopMacro
                                   : PromptAnswer::Refused;
    }
};
