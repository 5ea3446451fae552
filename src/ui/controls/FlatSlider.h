#pragma once
// A percentage slider drawn by itself: a caption at the top left, the value as "75%" at the top
// right and a rounded track below, filled up to the value. A click or a drag with the left
// button sets the value from the pointer and sends wxEVT_SLIDER (the event's int is the new
// value) when it changed; SetValue sends nothing. UI thread only.

#include <wx/control.h>

class FlatSlider : public wxControl {
  public:
    // `value` is clamped to min..max. `pos` is not used: sizers place the slider.
    FlatSlider(wxWindow* parent, int id, int value, int min, int max,
               const wxString& label = wxString(), const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~FlatSlider() override;

    int GetValue() const { return value; }
    int GetMin() const { return minimum; }
    int GetMax() const { return maximum; }
    int GetStep() const { return step; }
    bool IsDragging() const { return dragging; }

    // Snaps and stores the value, repainting when it changed. No event.
    void SetValue(int v);
    // v clamped to min..max and, when the step is above 1, moved to the nearest multiple of the
    // step counted from min (and clamped again).
    int SnapValue(int v) const;
    // Values set by the mouse are multiples of `newStep` counted from min; 1 or less means any
    // value. The stored value is not changed.
    void SetStep(int newStep);
    // Colour of the filled part of the track and of the value text.
    void SetFillColour(const wxColour& colour);

    // Sets the value from a pointer x in client pixels, as a click there does; sends
    // wxEVT_SLIDER when the value changed.
    void SetValueFromMouse(int x);

    void Render(wxDC& dc);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    int minimum;
    int maximum;
    int value;  // always within minimum..maximum
    int step = 1;
    wxString label;
    bool dragging = false;
    wxColour fillColour{62, 110, 158};
    wxColour trackColour{224, 228, 235};
    wxColour labelColour{107, 119, 133};
};
