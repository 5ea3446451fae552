#pragma once
// A group box with a rounded frame through the middle of its caption, optionally filled with an
// accent colour and with the caption drawn as a framed pill. Wrapped by the callers in a
// wxStaticBoxSizer.
//
// On GTK the static box is a native frame widget that gets no paint events: there the toolkit
// draws the frame and caption, and the colours set here apply through the background colour.
// Render draws this control's own look on any DC. UI thread only.

#include <wx/statbox.h>

class RoundedStaticBox : public wxStaticBox {
  public:
    RoundedStaticBox(wxWindow* parent, int id, const wxString& label);
    ~RoundedStaticBox() override;

    // Fills the frame with `colour` (and the caption pill when highlighted).
    void SetAccent(const wxColour& colour);
    // Draws the caption as a framed pill. There is no way back.
    void SetHighlighted();

    bool IsHighlighted() const { return highlighted; }
    bool HasAccent() const { return accentSet; }
    const wxColour& GetAccent() const { return accentColour; }

    void Render(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& event);

    bool accentSet = false;
    bool highlighted = false;
    wxColour accentColour;  // meaningful once accentSet
};

// A white, highlighted group box with a white caption pill: the settings pages' look.
RoundedStaticBox* MakeRoundedStaticBox(wxWindow* parent, const wxString& label);
