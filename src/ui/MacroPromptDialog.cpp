/*
 * Shows a macro's prompt text beside a warning icon, above a row of Stop, Accept and Cancel
 * buttons. Caption, accept label and default button depend on `retry`. The Accept and Cancel
 * buttons end the modal loop through their standard ids, and Stop ends it through its own binding.
 */
#include "ui/MacroPromptDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/Translation.h"

MacroPromptDialog::MacroPromptDialog(wxWindow* parent, const wxString& text, bool retry)
    : wxDialog(parent, wxID_ANY, Tr(retry ? "caption.find_corner" : "caption.macro_prompt"), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)),
             0, wxALL, 12);
    auto* message = new wxStaticText(this, wxID_ANY, text);
    // The text wraps at 420 device-independent pixels, so a long message makes the dialog taller
    // rather than wider.
    message->Wrap(FromDIP(420));
    row->Add(message, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 12);

    auto* accept = new wxButton(this, wxID_OK, Tr(retry ? "button.retry" : "button.continue"));
    auto* cancel = new wxButton(this, wxID_CANCEL, Tr("button.cancel"));
    auto* stop = new wxButton(this, kStopId, Tr("button.macro_stop"));
    // wxID_STOP is neither the affirmative id nor the escape id, so this button would not end the
    // modal loop by itself; EndModal hands kStopId to ShowModal.
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kStopId); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The gap and the stretch spacer keep Stop apart from the answer buttons, so a hurried click
    // on Accept or Cancel does not land on it.
    buttons->Add(stop, 0, wxRIGHT, 24);
    buttons->AddStretchSpacer();
    buttons->Add(accept, 0, wxRIGHT, 8);
    buttons->Add(cancel, 0);
    (retry ? cancel : accept)->SetDefault();
    (retry ? cancel : accept)->SetFocus();
    SetEscapeId(wxID_CANCEL);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row, 1, wxEXPAND);
    box->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(box);
    CentreOnParent();
}
