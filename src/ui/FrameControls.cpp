/*
 * Makers for the main window's cards, buttons and notebooks, each picking the control class and
 * its fixed look. The window's builders call them and then add the result to their sizers.
 */
#include "ui/FrameControls.h"

#include <wx/aui/aui.h>

#include "ui/controls/ColoredTabArt.h"
#include "ui/controls/RoundedCard.h"

wxPanel* MakeCard(wxWindow* parent, const wxColour& fill, const wxColour& border, int radius,
                  int borderWidth) {
    return new RoundedCard(parent, fill, border, radius, borderWidth);
}

MainButton* MakeButton(wxWindow* parent, const wxString& label, const wxColour& fill,
                       const wxColour& text) {
    // The colours are set after construction, the same way on every button the window makes
    // through this maker.
    auto* button = new MainButton(parent, wxID_ANY, label);
    button->SetBackgroundColour(fill);
    button->SetForegroundColour(text);
    return button;
}

void SetButtonAccent(wxWindow* button, const wxColour& colour, double width) {
    // The dynamic_cast is what makes the call a no-op on controls that are not flat buttons.
    if (auto* flat = dynamic_cast<FlatButton*>(button))
        flat->SetAccent(colour, width);
}

long FixedNotebookStyle() { return wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS | wxBORDER_NONE; }

wxAuiNotebook* MakeNotebook(wxWindow* parent, const wxColour& base, int captionMargin,
                            int extraHeight) {
    auto* notebook = new wxAuiNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       FixedNotebookStyle());
    // The notebook takes the art provider created here; the dock art's pane border is then set to
    // zero.
    notebook->SetArtProvider(new ColoredTabArt(base, captionMargin, extraHeight));
    if (wxAuiDockArt* art = notebook->GetAuiManager().GetArtProvider())
        art->SetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE, 0);
    // A close asked for any other way (a key binding of the toolkit) is refused as well.
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, [](wxAuiNotebookEvent& event) { event.Veto(); });
    return notebook;
}
