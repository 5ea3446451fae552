#pragma once
// A round lamp with a label beside it: grey when off, a shaded disc of the on colour with a glow
// when on. SetState repaints only when what is shown changes, so the 50 ms status handling can
// call it on every status. UI thread only.

#include <wx/panel.h>

class LedIndicator : public wxPanel {
  public:
    LedIndicator(wxWindow* parent, const wxString& label);
    ~LedIndicator() override;

    // Lamp on in `colour`, or off. Nothing happens when the lamp already shows this: the same
    // state, and either off or on in the same colour. Otherwise both are stored (the colour also
    // when switching off) and the lamp repaints.
    void SetState(bool on, const wxColour& colour);

    bool IsOn() const { return on; }
    const wxColour& GetOnColour() const { return onColour; }

    void Render(wxDC& dc);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);

    wxString label;
    bool on = false;
    wxColour onColour{220, 38, 38};
};
