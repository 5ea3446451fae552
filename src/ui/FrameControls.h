#pragma once
// The control classes the main window builds with, from ui/controls/, behind small makers so
// that the window's builders read the same whichever control stands behind a role.

#include <wx/colour.h>
#include <wx/panel.h>

class wxAuiNotebook;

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

// A notebook of the main window: tabs on top in the ColoredTabArt look (base colour, caption
// margin, extra height), no pane border. Its pages cannot be closed, split off or moved: the
// window keeps pointers into them, so a closed page would leave them dangling.
wxAuiNotebook* MakeNotebook(wxWindow* parent, const wxColour& base, int captionMargin,
                            int extraHeight);
// The style of those notebooks (no close button, no middle-click close, no split, no move).
long FixedNotebookStyle();
