/*
 * Paints and runs a push button that draws itself. Render clears the window to the parent's
 * colour, then draws a rounded shape in the filled or the secondary style and the centred label on
 * a graphics context. The mouse handlers keep the hover and pressed flags that Render reads, and
 * OnLeftUp turns a press followed by a release inside the button into wxEVT_BUTTON. The setters
 * only store state and refresh. SetInactive blocks presses while the window itself stays enabled.
 */
#include "ui/controls/FlatButton.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/ThemePalette.h"

namespace {
const wxColour kNoParentBackground(238, 241, 245);
const wxColour kDisabledText(150, 158, 166);
const wxColour kDarkText(31, 42, 55);
const wxColour kDisabledFill(225, 228, 233);
const wxColour kSecondaryBorder(208, 214, 222);
const wxColour kSecondaryNormal(248, 250, 252);
const wxColour kSecondaryHover(240, 243, 247);
const wxColour kSecondaryPressed(231, 235, 240);
const wxColour kSecondaryDisabled(245, 246, 248);
constexpr double kRadius = 8.0;
// The text threshold of buttons: white text on fills darker than this.
constexpr double kTextThreshold = 0.62;
}  // namespace

FlatButton::FlatButton(wxWindow* parent, int id, const wxString& label, const wxPoint&,
                       const wxSize& size) {
    // Create comes first because the setters and the Bind calls below act on the window it makes;
    // the `pos` argument is replaced by the default position.
    Create(parent, id, wxDefaultPosition, size, wxBORDER_NONE, wxDefaultValidator, "control");
    accentColour = wxColour(62, 110, 158);
    accentWidth = 4.0;
    // This calls the base class directly: the button's own SetLabel would also invalidate the best
    // size and refresh, which is needed only once the button exists.
    wxControl::SetLabel(label);
    // The paint handler covers the whole window, so the toolkit does not erase the background
    // first; the buffered paint DC depends on this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (parent != nullptr)
        wxControl::SetBackgroundColour(parent->GetBackgroundColour());
    Bind(wxEVT_PAINT, &FlatButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &FlatButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &FlatButton::OnLeftUp, this);
    Bind(wxEVT_ENTER_WINDOW, &FlatButton::OnEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &FlatButton::OnLeaveWindow, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FlatButton::OnCaptureLost, this);
}

FlatButton::~FlatButton() = default;

void FlatButton::SetLabel(const wxString& text) {
    wxControl::SetLabel(text);
    InvalidateBestSize();
    Refresh();
}

bool FlatButton::SetBackgroundColour(const wxColour& colour) {
    const bool changed = wxControl::SetBackgroundColour(colour);
    Refresh();
    return changed;
}

bool FlatButton::SetForegroundColour(const wxColour& colour) {
    const bool changed = wxControl::SetForegroundColour(colour);
    Refresh();
    return changed;
}

void FlatButton::SetSecondary() {
    secondary = true;
    Refresh();
}

void FlatButton::SetAccent(const wxColour& colour, double width) {
    accentSet = true;
    accentColour = colour;
    accentWidth = width;
    Refresh();
}

void FlatButton::SetInactive(bool on) {
    if (on == inactive)
        return;
    inactive = on;
    // Dropping the press means a press begun before the button went inactive cannot become a click
    // if the button turns active again before the release.
    if (on)
        pressed = false;
    Refresh();
}

wxSize FlatButton::DoGetBestSize() const {
    // The const_cast is needed because a client DC takes a non-const window.
    wxClientDC dc(const_cast<FlatButton*>(this));
    dc.SetFont(GetFont());
    const wxString label = GetLabel();
    // "Ay" has both a rising and a falling letter, so an empty button still gets a full line
    // height. The padding is 20 pixels per side and 9 above and below, e.g. a 60x16 text gives
    // 100x34.
    const wxSize text = dc.GetTextExtent(label.empty() ? wxString("Ay") : label);
    return wxSize(text.x + 40, text.y + 18);
}

void FlatButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void FlatButton::Render(wxDC& dc) {
    // The corners outside the rounded shape show the parent's colour, or a fixed light grey when
    // there is no parent.
    ClearDC(dc, ParentBackgroundOr(this, kNoParentBackground));
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    const double w = size.x;
    const double h = size.y;
    // An inactive button is drawn exactly like one the toolkit has disabled.
    const bool enabled = IsEnabled() && !inactive;
    wxColour textColour;

    if (!secondary) {
        const wxColour background = GetBackgroundColour();
        wxColour fill = background;
        if (!enabled)
            fill = kDisabledFill;
        else if (pressed)
            fill = ScaleColour(background, 0.9);
        else if (hover)
            fill = ScaleColour(background, 1.08);
        // The text follows the button's own colour, not the hover or pressed shade of it.
        textColour = enabled ? ReadableTextColour(background, kTextThreshold) : kDisabledText;
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
        // The shape is inset by 0.75 pixels on each side so its smoothed edge is not cut off at
        // the window border.
        gc->DrawRoundedRectangle(0.75, 0.75, w - 1.5, h - 1.5, kRadius);
        if (accentSet) {
            gc->SetBrush(*wxTRANSPARENT_BRUSH);
            gc->SetPen(wxPen(accentColour, static_cast<int>(accentWidth), wxPENSTYLE_SOLID));
            // A pen is centred on its path, so the path is inset by half the width to keep the
            // whole border inside, e.g. width 4 starts at (2, 2) and is w - 4 wide. The pen width
            // itself is truncated to whole pixels.
            gc->DrawRoundedRectangle(accentWidth / 2, accentWidth / 2, w - accentWidth,
                                     h - accentWidth, kRadius);
        }
    } else {
        wxColour fill = kSecondaryDisabled;
        if (enabled)
            fill = pressed ? kSecondaryPressed : hover ? kSecondaryHover : kSecondaryNormal;
        textColour = enabled ? kDarkText : kDisabledText;
        gc->SetPen(wxPen(kSecondaryBorder, 1, wxPENSTYLE_SOLID));
        gc->SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
        gc->DrawRoundedRectangle(0.75, 0.75, w - 1.5, h - 1.5, kRadius);
    }

    const wxString label = GetLabel();
    // An empty label leaves only the shape drawn.
    if (label.empty())
        return;
    gc->SetFont(GetFont(), textColour);
    double tw = 0;
    double th = 0;
    gc->GetTextExtent(label, &tw, &th);
    // The label is centred using the graphics context's own text measurement, which matches the
    // font it draws with.
    gc->DrawText(label, (w - tw) * 0.5, (h - th) * 0.5);
}

void FlatButton::OnLeftDown(wxMouseEvent&) {
    if (!IsEnabled() || inactive)
        return;
    pressed = true;
    // The capture makes a release outside the button still reach OnLeftUp, which clears the
    // pressed state.
    if (!HasCapture())
        CaptureMouse();
    Refresh();
}

void FlatButton::OnLeftUp(wxMouseEvent& event) {
    if (HasCapture())
        ReleaseMouse();
    const bool wasPressed = pressed;
    pressed = false;
    Refresh();
    const wxSize size = GetClientSize();
    // A release sends a click only when the press began on this button, the button is still
    // enabled and active, and the pointer is inside the client area; releasing outside cancels the
    // press.
    if (!wasPressed || !IsEnabled() || inactive ||
        !wxRect(0, 0, size.x, size.y).Contains(event.GetPosition()))
        return;
    // Sent last: a handler may destroy the button.
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

void FlatButton::OnEnterWindow(wxMouseEvent&) {
    // Hover only changes the shade; it does not affect whether a click is sent.
    hover = true;
    Refresh();
}

void FlatButton::OnLeaveWindow(wxMouseEvent&) {
    hover = false;
    Refresh();
}

// When capture is lost the press is dropped without a click.
void FlatButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    pressed = false;
    Refresh();
}
