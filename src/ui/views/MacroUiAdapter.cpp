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
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"

void FrameMacroUi::CallOnUiThread(std::function<void()> call) {
    f_.CallAfter(std::move(call));
}

bool FrameMacroUi::ShowPrompt(const wxString& text, bool retry) {
    if (retry) {
        wxMessageDialog dialog(&f_, text, "Find corner",
                               wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        dialog.SetYesNoLabels("Retry", "Cancel");
        prompt_ = &dialog;
        const int answer = dialog.ShowModal();
        prompt_ = nullptr;
        return answer == wxID_YES;
    }
    wxMessageDialog dialog(&f_, text, "Aviso de macro", wxOK | wxCANCEL | wxICON_INFORMATION);
    dialog.SetOKCancelLabels("Continuar", "Cancelar");
    prompt_ = &dialog;
    const int answer = dialog.ShowModal();
    prompt_ = nullptr;
    return answer == wxID_OK;
}

void FrameMacroUi::EndPrompt() {
    if (prompt_ != nullptr && prompt_->IsModal())
        prompt_->EndModal(wxID_CANCEL);
}

void FrameMacroUi::AppendConsole(const wxString&) {
    // The macros tab's console shows macro output once that tab exists; until then the
    // launcher's warnings still reach the operator.
}

void FrameMacroUi::Warn(const wxString& text) { ::WarnAndLog(text); }

void FrameMacroUi::PauseProgram() { f_.runControl->PauseRunningJob(); }
