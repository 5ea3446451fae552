#pragma once
// The main tab's splitter with a visible sash: a white strip with a grey grip, drawn from the
// sash position. Moving the sash repaints both panes and all their children, during the move
// (with live update) and after it. UI thread only.

#include <wx/splitter.h>

class VisibleSplitter : public wxSplitterWindow {
  public:
    VisibleSplitter(wxWindow* parent, wxWindowID id = wxID_ANY,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxSP_LIVE_UPDATE, const wxString& name = "splitter");

    // Draws the sash strip and grip on `dc` (nothing while unsplit).
    void Render(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSashChanged(wxSplitterEvent& event);
};
