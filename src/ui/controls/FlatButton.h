#pragma once
// A rounded push button drawn by itself. Its fill is its background colour (at construction the
// parent's, so an uncoloured button is flat on its parent); the text colour follows the fill's
// luminance. A press and a release inside the button while it is enabled send wxEVT_BUTTON with
// the button's id, as a native button does. UI thread only.

#include <wx/control.h>

class FlatButton : public wxControl {
  public:
    // `pos` is not used: sizers place the button.
    FlatButton(wxWindow* parent, int id, const wxString& label,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~FlatButton() override;

    void SetLabel(const wxString& text) override;
    bool SetBackgroundColour(const wxColour& colour) override;
    // Kept for callers; painting does not use the foreground colour.
    bool SetForegroundColour(const wxColour& colour) override;

    // The light secondary style (light fill, thin border, no accent border). There is no way
    // back.
    void SetSecondary();
    // Draws a border of `colour`, `width` pixels wide, in the filled style.
    void SetAccent(const wxColour& colour, double width);
    // Drawn as a disabled button and deaf to presses (no event) while it stays enabled for the
    // toolkit: a widget disabled and enabled again under a resting pointer may ignore that
    // pointer until it leaves and comes back, and a click right after the end must work.
    void SetInactive(bool on);
    bool IsInactive() const { return inactive; }

    bool IsPressed() const { return pressed; }
    bool IsHovered() const { return hover; }
    bool IsSecondary() const { return secondary; }

    // Paints the button on `dc` at the window's client size; the paint handler passes its
    // buffered paint DC.
    void Render(wxDC& dc);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    bool hover = false;
    bool pressed = false;
    bool secondary = false;
    bool accentSet = false;
    bool inactive = false;
    wxColour accentColour{62, 110, 158};
    double accentWidth = 4.0;  // pixels
};
