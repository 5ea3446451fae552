#pragma once
// A rounded panel that frames a group of controls: a fill and a border of a given width. Its
// background colour is the fill, so children that inherit the background match the card. The
// builders place the contents with sizers. UI thread only.

#include <wx/panel.h>

class RoundedCard : public wxPanel {
  public:
    // radius and borderWidth in pixels.
    RoundedCard(wxWindow* parent, const wxColour& fill, const wxColour& border, double radius,
                double borderWidth);
    ~RoundedCard() override;

    const wxColour& GetFillColour() const { return fillColour; }
    const wxColour& GetBorderColour() const { return borderColour; }

    void Render(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& event);

    wxColour fillColour;
    wxColour borderColour;
    double radius;       // pixels
    double borderWidth;  // pixels
};
