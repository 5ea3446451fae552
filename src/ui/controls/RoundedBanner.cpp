/*
 * Paints a rounded rectangle over the parent's background. The fill is the colour set on this
 * window, or grey when none has been set, and a one-pixel frame is drawn on the same outline.
 * SetBackgroundColour returns early when the colour is unchanged; otherwise it stores the new
 * colour and repaints.
 */
#include "ui/controls/RoundedBanner.h"

#include <wx/dcbuffer.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/ThemePalette.h"

namespace {
const wxColour kNoParentBackground(255, 255, 255);
const wxColour kUnsetFill(200, 200, 200);
const wxColour kFrame(183, 192, 206);
}  // namespace

RoundedBanner::RoundedBanner(wxWindow* parent) {
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
           "panel");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RoundedBanner::OnPaint, this);
}

bool RoundedBanner::SetBackgroundColour(const wxColour& colour) {
    // m_backgroundColour is the colour set on this window (invalid until one is set), not the
    // theme default that GetBackgroundColour falls back to.
    if (SameColour(colour, m_backgroundColour))
        return true;
    // The base class must store the colour before the refreshes, because Render reads
    // m_backgroundColour.
    const bool changed = wxPanel::SetBackgroundColour(colour);
    Refresh();
    for (wxWindow* child : GetChildren())
        child->Refresh();
    return changed;
}

void RoundedBanner::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void RoundedBanner::Render(wxDC& dc) {
    // The corners outside the rounded shape show the parent's background, or white when there is
    // no parent.
    ClearDC(dc, ParentBackgroundOr(this, kNoParentBackground));
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    const wxColour fill = m_backgroundColour.IsOk() ? m_backgroundColour : kUnsetFill;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
    // The half-pixel offset and the one-pixel-smaller size keep the one-pixel frame inside the
    // client area. The frame then strokes the same shape.
    gc->DrawRoundedRectangle(0.5, 0.5, size.x - 1, size.y - 1, 8);
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    gc->SetPen(wxPen(kFrame, 1, wxPENSTYLE_SOLID));
    gc->DrawRoundedRectangle(0.5, 0.5, size.x - 1, size.y - 1, 8);
}
