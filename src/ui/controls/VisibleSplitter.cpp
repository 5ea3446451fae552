/*
 * Replaces the splitter's sash drawing with its own. The bound paint handler clears to the
 * background colour and, while the window is split, draws a 12 px white strip from the sash
 * position with a centred grey grip. Each sash change and move repaints every window under both
 * panes and is then skipped on to the splitter.
 */
#include "ui/controls/VisibleSplitter.h"

#include <wx/dcclient.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/RefreshTree.h"

namespace {
const wxColour kStrip(255, 255, 255);
const wxColour kGrip(130, 139, 153);
constexpr int kStripWidth = 12;
constexpr int kGripWidth = 8;
constexpr int kGripHeight = 40;
}  // namespace

VisibleSplitter::VisibleSplitter(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxSplitterWindow(parent, id, pos, size, style, name) {
    // No erase: Render clears the client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Bound handlers run before the splitter's own: its paint handler (and so its native sash)
    // never runs, while the sash events are skipped on to it.
    Bind(wxEVT_PAINT, &VisibleSplitter::OnPaint, this);
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, &VisibleSplitter::OnSashChanged, this);
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &VisibleSplitter::OnSashChanged, this);
}

void VisibleSplitter::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc);
}

void VisibleSplitter::Render(wxDC& dc) {
    ClearDC(dc, GetBackgroundColour());
    if (!IsSplit())
        return;
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const int p = GetSashPosition();
    const int h = GetClientSize().y;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(kStrip, wxBRUSHSTYLE_SOLID));
    gc->DrawRectangle(p, 0, kStripWidth, h);
    gc->SetBrush(wxBrush(kGrip, wxBRUSHSTYLE_SOLID));
    // The grip sits 2 px inside the strip and is centred vertically: a 300 px height puts it at y
    // 130.
    gc->DrawRoundedRectangle(p + 2, (h - kGripHeight) / 2, kGripWidth, kGripHeight, 4);
}

void VisibleSplitter::OnSashChanged(wxSplitterEvent& event) {
    RefreshTree(GetWindow1());
    RefreshTree(GetWindow2());
    // Skipped so that the splitter still moves the sash.
    event.Skip();
}
