#include "ui/TrLabel.h"

bool SetLabelIfChanged(wxWindow* control, const wxString& text) {
    if (control == nullptr || control->GetLabel() == text)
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
