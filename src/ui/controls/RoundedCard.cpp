/*
 * Draws a card. It clears to the parent's background so the corners blend, fills a rounded
 * rectangle with the fill colour, and strokes the border over it. The colours, radius and width
 * are fixed by the constructor.
 */
#include "ui/controls/RoundedCard.h"

#include <wx/dcbuffer.h>

#include "ui/controls/ControlPainting.h"

namespace {
const wxColour kNoParentBackground(238, 241, 245);
}

RoundedCard::RoundedCard(wxWindow* parent, const wxColour& fill, const wxColour& border,
                         double radius, double borderWidth)
    : fillColour(fill), borderColour(border), radius(radius), borderWidth(borderWidth) {
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
           "panel");
    // Children that inherit the background then match the card's fill.
    SetBackgroundColour(fillColour);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RoundedCard::OnPaint, this);
}

RoundedCard::~RoundedCard() = default;

void RoundedCard::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void RoundedCard::Render(wxDC& dc) {
    ClearDC(dc, ParentBackgroundOr(this, kNoParentBackground));
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    const double w = size.x;
    const double h = size.y;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(fillColour, wxBRUSHSTYLE_SOLID));
    gc->DrawRoundedRectangle(0.5, 0.5, w - 1, h - 1, radius);
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    gc->SetPen(wxPen(borderColour, static_cast<int>(borderWidth), wxPENSTYLE_SOLID));
    // The outline is inset by half the pen width so the whole stroke stays inside the panel. With
    // a width of 2 on a 100×40 card, the rectangle starts at (1, 1) and is 98×38 in size.
    gc->DrawRoundedRectangle(borderWidth / 2, borderWidth / 2, w - borderWidth, h - borderWidth,
                             radius);
}
