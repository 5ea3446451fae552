#include "ui/TrLabel.h"

#include <wx/textctrl.h>

bool SetLabelIfChanged(wxWindow* control, const wxString& text) {
    if (control == nullptr)
        return false;
    // A text field's label is not its value on wxGTK: the value is set, without a text event,
    // and left alone while the operator types in it.
    if (auto* field = dynamic_cast<wxTextCtrl*>(control)) {
        if (field->HasFocus() || field->GetValue() == text)
            return false;
        field->ChangeValue(text);
        return true;
    }
    if (control->GetLabel() == text)
        return false;
    control->SetLabel(text);
    control->Refresh(true);
    return true;
}

void SetLabelTr(wxWindow* control, const wxString& key) {
    if (control == nullptr)
        return;
    SetLabelIfChanged(control, Tr(key));
}
