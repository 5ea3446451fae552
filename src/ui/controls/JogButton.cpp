/*
 * Runs a hold-to-act button that shows a bitmap. A left press sends kJogPressEvent, and the end of
 * the hold sends kJogReleaseEvent, whose int is 0 after a button release and 1 after a lost mouse
 * capture. The pressed flag pairs each press event with exactly one release event, and Render
 * draws the bitmap dimmed while the button is held.
 */
#include "ui/controls/JogButton.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include "ui/controls/ControlPainting.h"

wxDEFINE_EVENT(kJogPressEvent, wxCommandEvent);
wxDEFINE_EVENT(kJogReleaseEvent, wxCommandEvent);

JogButton::JogButton(wxWindow* parent, int id, const wxBitmap& bitmap) : picture(bitmap) {
    Create(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, wxDefaultValidator,
           "jogButton");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (parent != nullptr)
        SetBackgroundColour(parent->GetBackgroundColour());
    Bind(wxEVT_PAINT, &JogButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &JogButton::OnLeftDown, this);
    // A double-click also starts a press, so a quick second click still jogs instead of arriving
    // only as a double-click event.
    Bind(wxEVT_LEFT_DCLICK, &JogButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &JogButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &JogButton::OnCaptureLost, this);
}

JogButton::~JogButton() {
    // The capture is released so that a window being destroyed does not keep holding it.
    if (HasCapture())
        ReleaseMouse();
}

void JogButton::SetBitmap(const wxBitmap& bitmap) {
    picture = bitmap;
    InvalidateBestSize();
    // The minimum size follows the bitmap, so sizers cannot shrink the button below its picture.
    SetMinSize(DoGetBestSize());
    Refresh();
}

wxSize JogButton::DoGetBestSize() const {
    // With no valid bitmap the button falls back to 66x44 pixels.
    return picture.IsOk() ? picture.GetSize() : wxSize(66, 44);
}

void JogButton::Render(wxDC& dc) {
    ClearDC(dc, GetBackgroundColour());
    if (!picture.IsOk())
        return;
    const wxSize size = GetClientSize();
    const int x = (size.x - picture.GetWidth()) / 2;
    const int y = (size.y - picture.GetHeight()) / 2;
    if (!pressed) {
        dc.DrawBitmap(picture, x, y, true);
        return;
    }
    wxImage image = picture.ConvertToImage();
    image = image.ConvertToDisabled(160);  // the held look: the picture dimmed
    dc.DrawBitmap(wxBitmap(image), x, y, true);
}

void JogButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void JogButton::OnLeftDown(wxMouseEvent&) {
    // The pressed guard stops a second press event from being sent before a release.
    if (!IsEnabled() || pressed)
        return;
    pressed = true;
    // The capture makes a release outside the button still reach OnLeftUp and end the hold.
    if (!HasCapture())
        CaptureMouse();
    Refresh();
    wxCommandEvent press(kJogPressEvent, GetId());
    press.SetEventObject(this);
    ProcessWindowEvent(press);
}

void JogButton::OnLeftUp(wxMouseEvent& event) {
    if (HasCapture())
        ReleaseMouse();
    if (pressed)
        Release(false);
    // Skip lets other handlers see the button release as well.
    event.Skip();
}

void JogButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A capture lost in the middle of a hold still sends a release, so the listener learns that
    // the hold has ended.
    if (pressed)
        Release(true);
}

void JogButton::Release(bool captureLost) {
    pressed = false;
    Refresh();
    wxCommandEvent release(kJogReleaseEvent, GetId());
    release.SetEventObject(this);
    // The int tells the listener which way the hold ended.
    release.SetInt(captureLost ? 1 : 0);
    ProcessWindowEvent(release);
}
