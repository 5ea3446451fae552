#pragma once
// A jog button: a picture that acts while it is held. A left press captures the mouse and sends
// kJogPressEvent; the release sends kJogReleaseEvent wherever the pointer is by then (the capture
// brings it here), and so does the loss of the capture (another window grabbed the pointer, a
// dialog opened), with the event's int set to 1. So every press ends in exactly one release, and
// a continuous jog started by the press is always stopped. The events are wxCommandEvents with
// the button's id; they propagate to the frame.
//
// The picture is drawn as given, darkened while pressed. UI thread only.

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/event.h>

wxDECLARE_EVENT(kJogPressEvent, wxCommandEvent);
wxDECLARE_EVENT(kJogReleaseEvent, wxCommandEvent);

class JogButton : public wxControl {
  public:
    JogButton(wxWindow* parent, int id, const wxBitmap& picture);
    ~JogButton() override;

    void SetBitmap(const wxBitmap& picture);
    const wxBitmap& GetBitmap() const { return picture; }
    bool IsPressed() const { return pressed; }

    void Render(wxDC& dc);

    // The jog buttons are worked with the mouse and the bound keys; they never take the
    // keyboard focus, so the arrow keys stay with the window's key handling.
    bool AcceptsFocus() const override { return false; }

  protected:
    wxSize DoGetBestSize() const override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // Ends a press: the release event (int 1 when the capture was lost).
    void Release(bool captureLost);

    wxBitmap picture;
    bool pressed = false;
};
