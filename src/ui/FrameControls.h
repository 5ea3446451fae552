#pragma once
// The control classes the main window builds with. The themed controls live in ui/controls/;
// while one of them is not part of the build yet, a plain toolkit control of the same role
// stands in behind the alias, so the window keeps building and switches by itself once it is.

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/panel.h>

#if __has_include("ui/controls/ThemePalette.h")
#include "ui/controls/ThemePalette.h"
#else
namespace ThemePalette {
inline const wxColour White{255, 255, 255};
inline const wxColour OuterBackground{226, 234, 247};
inline const wxColour Border{183, 192, 206};
inline const wxColour Text{31, 42, 55};
inline const wxColour Accent{62, 110, 158};
inline const wxColour StateGreen{22, 163, 74};
inline const wxColour Teal{13, 148, 136};
inline const wxColour BlinkBase{62, 110, 158};
inline const wxColour BlinkOrange{255, 140, 0};
inline const wxColour DroBackground{15, 23, 42};
inline const wxColour PreviewBackground{15, 23, 42};
}  // namespace ThemePalette
#endif

#if __has_include("ui/controls/FlatButton.h")
#include "ui/controls/FlatButton.h"
using MainButton = FlatButton;
#define QUILM_HAVE_FLAT_BUTTON 1
#else
using MainButton = wxButton;
#endif

// A rounded card (fill, border colour, radius, border width) once the card control exists; a
// plain panel in the fill colour until then.
wxPanel* MakeCard(wxWindow* parent, const wxColour& fill, const wxColour& border, int radius,
                  int borderWidth);
// A flat button with the given fill and text colour.
MainButton* MakeButton(wxWindow* parent, const wxString& label, const wxColour& fill,
                       const wxColour& text);
// The accent border of a flat button; nothing on a plain button.
void SetButtonAccent(wxWindow* button, const wxColour& colour, double width);
