#include "ui/FrameControls.h"

#if __has_include("ui/controls/RoundedCard.h")
#include "ui/controls/RoundedCard.h"
#endif

wxPanel* MakeCard(wxWindow* parent, const wxColour& fill, const wxColour& border, int radius,
                  int borderWidth) {
#if __has_include("ui/controls/RoundedCard.h")
    return new RoundedCard(parent, fill, border, radius, borderWidth);
#else
    (void)border;
    (void)radius;
    (void)borderWidth;
    auto* card = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    card->SetBackgroundColour(fill);
    return card;
#endif
}

MainButton* MakeButton(wxWindow* parent, const wxString& label, const wxColour& fill,
                       const wxColour& text) {
    auto* button = new MainButton(parent, wxID_ANY, label);
    button->SetBackgroundColour(fill);
    button->SetForegroundColour(text);
    return button;
}

void SetButtonAccent(wxWindow* button, const wxColour& colour, double width) {
#ifdef QUILM_HAVE_FLAT_BUTTON
    if (auto* flat = dynamic_cast<FlatButton*>(button))
        flat->SetAccent(colour, width);
#else
    (void)button;
    (void)colour;
    (void)width;
#endif
}
