/*
 * Null-tolerant helpers: each does nothing for a null window. `Repaint` forces an immediate paint
 * with `Update` after `Refresh`, while the other two only queue one.
 */
#pragma once
// Small drawing steps the view adapters share.

#include <wx/colour.h>
#include <wx/window.h>

inline void Repaint(wxWindow* w) {
    if (w == nullptr)
        return;
    w->Refresh();
    w->Update();
}

inline void SetColours(wxWindow* w, const wxColour& background) {
    if (w == nullptr)
        return;
    w->SetBackgroundColour(background);
    w->Refresh();
}

inline void RefreshPreviewCanvas(wxWindow* canvas) {
    if (canvas != nullptr)
        canvas->Refresh();
}
