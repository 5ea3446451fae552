#pragma once
// Steps every owner-drawn control here shares: clear the whole DC with one colour, then draw on
// a graphics context made on that DC. The paint handlers pass their buffered paint DC; tests may
// pass a memory DC to render a control into a bitmap.

#include <memory>

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/window.h>

// The parent's background colour, or `fallback` when the window has no parent.
inline wxColour ParentBackgroundOr(const wxWindow* window, const wxColour& fallback) {
    const wxWindow* parent = window->GetParent();
    return parent != nullptr ? parent->GetBackgroundColour() : fallback;
}

// Clears the DC with a solid brush of `colour`.
inline void ClearDC(wxDC& dc, const wxColour& colour) {
    dc.SetBackground(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc.Clear();
}

// A graphics context on the DC; null when the DC cannot have one (the caller then draws nothing
// more).
inline std::unique_ptr<wxGraphicsContext> MakeGraphicsContext(wxDC& dc) {
    return std::unique_ptr<wxGraphicsContext>(wxGraphicsContext::CreateFromUnknownDC(dc));
}
