#include "ui/FrameControls.h"

#include "ui/controls/RoundedCard.h"

wxPanel* MakeCard(wxWindow* parent, const wxColour& fill, const wxColour& border, int radius,
                  int borderWidth) {
    return new RoundedCard(parent, fill, border, radius, borderWidth);
}

MainButton* MakeButton(wxWindow* parent, const wxString& label, const wxColour& fill,
                       const wxColour& text) {
    auto* button = new MainButton(parent, wxID_ANY, label);
    button->SetBackgroundColour(fill);
    button->SetForegroundColour(text);
    return button;
}

void SetButtonAccent(wxWindow* button, const wxColour& colour, double width) {
    if (auto* flat = dynamic_cast<FlatButton*>(button))
        flat->SetAccent(colour, width);
}
