/*
 * Serves the macro engine's UI needs from the main window: calls queued onto the UI thread, a
 * modal prompt that can be ended from outside, console output, warnings and pausing the running
 * job.
 */
#include "ui/views/MacroUiAdapter.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MacroPromptDialog.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"

void FrameMacroUi::CallOnUiThread(std::function<void()> call) {
    f_.CallAfter(std::move(call));
}

PromptAnswer FrameMacroUi::ShowPrompt(const wxString& text, bool retry) {
    MacroPromptDialog dialog(&f_, text, retry);
    // prompt_ points at this stack dialog only while ShowModal runs, so EndPrompt can reach it; it
    // is cleared before the dialog goes out of scope.
    prompt_ = &dialog;
    // shown_ follows the dialog's show events so PromptShown can be read from any thread; Skip
    // lets the default show handling run too.
    dialog.Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        shown_ = event.IsShown();
        event.Skip();
    });
    const int answer = dialog.ShowModal();
    shown_ = false;
    prompt_ = nullptr;
    return MacroPromptDialog::Answer(answer);
}

void FrameMacroUi::EndPrompt() {
    // Cancelling makes ShowModal return wxID_CANCEL, which Answer turns into the prompt's result;
    // with no prompt up this does nothing.
    if (prompt_ != nullptr)
        prompt_->EndModal(wxID_CANCEL);
}

void FrameMacroUi::AppendConsole(const wxString& text) {
    if (f_.macrosTab)
        f_.macrosTab->AppendConsole(text);
}

void FrameMacroUi::Warn(const wxString& text) { ::WarnAndLog(text); }

void FrameMacroUi::PauseProgram() { f_.runControl->PauseRunningJob(); }
