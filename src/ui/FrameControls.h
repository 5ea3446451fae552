#pragma once
// The control classes the main window builds with, from ui/controls/, behind small makers so
// that the window's builders read the same whichever control stands behind a role.

#include <wx/colour.h>
#include <wx/panel.h>

#include "ui/controls/FlatButton.h"
#include "ui/controls/ThemePalette.h"

using MainButton = FlatButton;

// A rounded card (fill, border colour, radius, border width).
wxPanel* MakeCard(wxWindow* parent, const wxColour& fill, const wxColour& border, int radius,
                  int borderWidth);
// A flat button with the given fill and text colour.
MainButton* MakeButton(wxWindow* parent, const wxString& label, const wxColour& fill,
                       const wxColour& text);
// The accent border of a flat button; nothing on any other control.
void SetButtonAccent(wxWindow* button, const wxColour& colour, double width);
