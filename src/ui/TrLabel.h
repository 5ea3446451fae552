#pragma once
// Translated labels of controls. A label is set (and the control repainted) only when its text
// changes, so the 50 ms status handling can call these for every status without repaints.

#include <wx/window.h>

#include "core/TrFormat.h"

// Sets the label and refreshes the control (erasing its background) when the text differs from
// its current label. A text field gets its value instead (ChangeValue: no text event), and only
// while it does not have the focus. Nothing for a null control. True when the text was changed.
bool SetLabelIfChanged(wxWindow* control, const wxString& text);

// The control's label := Tr(key).
void SetLabelTr(wxWindow* control, const wxString& key);

// The control's label := TrFormat(key, args...).
template <typename... Args>
void SetLabelTrFormat(wxWindow* control, const wxString& key, const Args&... args) {
    if (control == nullptr)
        return;
    SetLabelIfChanged(control, TrFormat(key, args...));
}
