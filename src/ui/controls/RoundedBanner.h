#pragma once
// The rounded status banner behind the banner text. Its fill is its background colour; setting
// the colour it already has repaints nothing, so the status handling can set it on every status.
// A new colour repaints the banner and its direct children. UI thread only.

#include <wx/panel.h>

class RoundedBanner : public wxPanel {
  public:
    explicit RoundedBanner(wxWindow* parent);

    bool SetBackgroundColour(const wxColour& colour) override;

    void Render(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& event);
};
