/*
 * Paints and runs a slider that draws itself. A value comes in through SetValue, which sends no
 * event, or through SetValueFromMouse, which sends wxEVT_SLIDER; both go through SnapValue, so the
 * stored value is clamped to the range and lands on the step. A left press captures the mouse and
 * sets the value, motion keeps setting it while dragging, and a release or a lost capture ends the
 * drag. Render draws the caption, the value text, the track and a filled part sized by the value's
 * fraction of the range.
 */
#include "ui/controls/FlatSlider.h"

#include <algorithm>

#include <wx/dcbuffer.h>

#include "ui/controls/ControlPainting.h"

namespace {
// The track runs 1 pixel in from each side, 22 pixels from the top, 10 pixels high.
constexpr double kTrackTop = 22;
constexpr double kTrackHeight = 10;
constexpr double kTrackRadius = 5;
constexpr int kMinFilledWidth = 10;
}  // namespace

FlatSlider::FlatSlider(wxWindow* parent, int id, int value, int min, int max,
                       const wxString& label, const wxPoint&, const wxSize& size)
    : minimum(min), maximum(max), value(value < min ? min : value > max ? max : value),
      label(label) {
    Create(parent, id, wxDefaultPosition, size, wxBORDER_NONE, wxDefaultValidator, "control");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (parent != nullptr)
        SetBackgroundColour(parent->GetBackgroundColour());
    Bind(wxEVT_PAINT, &FlatSlider::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &FlatSlider::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &FlatSlider::OnLeftUp, this);
    Bind(wxEVT_MOTION, &FlatSlider::OnMotion, this);
    Bind(wxEVT_SIZE, &FlatSlider::OnSize, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FlatSlider::OnCaptureLost, this);
}

FlatSlider::~FlatSlider() = default;

int FlatSlider::SnapValue(int v) const {
    // With min > max (a caller's mistake) min wins, so the value still has one defined place.
    const auto clampToRange = [this](int x) { return std::max(minimum, std::min(x, maximum)); };
    v = clampToRange(v);
    if (step > 1) {
        // This rounds to the nearest multiple of the step counted from min, with halves rounding
        // up: with min 0 and step 5, 12 gives 12 + 2 - (14 % 5) = 10 and 13 gives 15 - 0 = 15.
        v = v + step / 2 - ((v + step / 2 - minimum) % step);
        // Rounding up can go past max, e.g. max 13 turns 15 back into 13, so the value is clamped
        // a second time.
        v = clampToRange(v);
    }
    return v;
}

void FlatSlider::SetValue(int v) {
    v = SnapValue(v);
    // An unchanged value causes no repaint.
    if (v == value)
        return;
    value = v;
    Refresh();
}

void FlatSlider::SetStep(int newStep) {
    // A step of 0 or below is stored as 1; the current value is not snapped to the new step.
    step = std::max(1, newStep);
}

void FlatSlider::SetFillColour(const wxColour& colour) {
    fillColour = colour;
    Refresh();
}

wxSize FlatSlider::DoGetBestSize() const {
    return wxSize(180, 36);
}

void FlatSlider::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void FlatSlider::Render(wxDC& dc) {
    // The background colour is the parent's, copied at construction.
    ClearDC(dc, GetBackgroundColour());
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    const double w = size.x;

    if (!label.empty()) {
        gc->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_DEFAULT)), labelColour);
        gc->DrawText(label, 1, 2);
    }

    const wxString valueText = wxString::Format("%d%%", value);
    gc->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_DEFAULT).Bold()), fillColour);
    double tw = 0;
    double th = 0;
    gc->GetTextExtent(valueText, &tw, &th);
    // The value text is right-aligned 1 pixel from the right edge.
    gc->DrawText(valueText, w - tw - 1, 1);

    // The track is clamped to 0 so a very narrow window still draws without a negative width.
    const double trackWidth = std::max(0.0, w - 2);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(trackColour, wxBRUSHSTYLE_SOLID));
    gc->DrawRoundedRectangle(1, kTrackTop, trackWidth, kTrackHeight, kTrackRadius);

    // An empty or inverted range draws only the track, which also avoids a division by zero below.
    if (maximum <= minimum)
        return;
    const double fraction = static_cast<double>(value - minimum) / (maximum - minimum);
    if (fraction <= 0)
        return;
    // The 10-pixel minimum is two corner radii, so a small value still shows a properly rounded
    // fill. For example, a 178-pixel track at 0.25 gives 44.5 + 0.5, which truncates to 45.
    const int filled = std::max(kMinFilledWidth, static_cast<int>(trackWidth * fraction + 0.5));
    gc->SetBrush(wxBrush(fillColour, wxBRUSHSTYLE_SOLID));
    gc->DrawRoundedRectangle(1, kTrackTop, filled, kTrackHeight, kTrackRadius);
}

void FlatSlider::SetValueFromMouse(int x) {
    // This uses the same track geometry as Render, so a click lands where the fill is drawn.
    const int trackWidth = std::max(0, GetClientSize().x - 2);
    if (trackWidth == 0)
        return;
    // The track starts 1 pixel in. For example, a 180-pixel window gives a 178-pixel track; x = 90
    // gives 89/178 = 0.5, so the range 0..100 yields 50.
    const double fraction = std::clamp(static_cast<double>(x - 1) / trackWidth, 0.0, 1.0);
    const int v =
        SnapValue(minimum + static_cast<int>((maximum - minimum) * fraction + 0.5));
    if (v == value)
        return;
    value = std::max(minimum, std::min(v, maximum));
    Refresh();
    // Update paints right away, so a drag shows the new value before the event handlers run.
    Update();
    wxCommandEvent changed(wxEVT_SLIDER, GetId());
    changed.SetEventObject(this);
    changed.SetInt(value);
    ProcessWindowEvent(changed);
}

void FlatSlider::OnLeftDown(wxMouseEvent& event) {
    dragging = true;
    // The capture keeps a drag that goes past the ends updating the slider; the fraction is then
    // clamped to 0 or 1.
    if (!HasCapture())
        CaptureMouse();
    SetValueFromMouse(event.GetX());
}

void FlatSlider::OnLeftUp(wxMouseEvent&) {
    dragging = false;
    if (HasCapture())
        ReleaseMouse();
}

void FlatSlider::OnMotion(wxMouseEvent& event) {
    // Checking the button state too means motion after a release that was never received does not
    // move the value.
    if (dragging && event.Dragging() && event.LeftIsDown())
        SetValueFromMouse(event.GetX());
}

void FlatSlider::OnSize(wxSizeEvent& event) {
    // The drawing depends on the client width, so any resize repaints; Skip lets default size
    // handling run.
    Refresh();
    event.Skip();
}

void FlatSlider::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A lost capture ends the drag but keeps the value set so far.
    dragging = false;
}
