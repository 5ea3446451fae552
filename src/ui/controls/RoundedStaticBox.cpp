#include "ui/controls/RoundedStaticBox.h"

#include <wx/dcbuffer.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/ThemePalette.h"

namespace {
const wxColour kNoParentBackground(255, 255, 255);
const wxColour kFrame(183, 192, 206);
const wxColour kCaption(107, 119, 133);
}  // namespace

RoundedStaticBox::RoundedStaticBox(wxWindow* parent, int id, const wxString& label) {
    Create(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RoundedStaticBox::OnPaint, this);
}

RoundedStaticBox::~RoundedStaticBox() = default;

void RoundedStaticBox::SetAccent(const wxColour& colour) {
    accentSet = true;
    accentColour = colour;
    Refresh();
}

void RoundedStaticBox::SetHighlighted() {
    highlighted = true;
    Refresh();
}

void RoundedStaticBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void RoundedStaticBox::Render(wxDC& dc) {
    const wxColour parentBackground = ParentBackgroundOr(this, kNoParentBackground);
    ClearDC(dc, parentBackground);
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    const double w = size.x;
    const double h = size.y;
    const wxString label = GetLabel();

    // An empty caption still takes one blank's height, so the frame sits where it would with
    // a caption.
    gc->SetFont(GetFont(), kCaption);
    double tw = 0;
    double th = 0;
    gc->GetTextExtent(label.empty() ? wxString(" ") : label, &tw, &th);

    gc->SetBrush(accentSet ? wxBrush(accentColour, wxBRUSHSTYLE_SOLID) : *wxTRANSPARENT_BRUSH);
    gc->SetPen(wxPen(kFrame, 1, wxPENSTYLE_SOLID));
    gc->DrawRoundedRectangle(0.5, th / 2 + 0.5, w - 1, h - th / 2 - 1, 8);
    if (label.empty())
        return;

    if (highlighted) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(accentSet ? accentColour : parentBackground, wxBRUSHSTYLE_SOLID));
        gc->DrawRoundedRectangle(10, 0.5, tw + 12, th - 1, 4);
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->SetPen(wxPen(kFrame, 1, wxPENSTYLE_SOLID));
        gc->DrawRoundedRectangle(10, 0.5, tw + 12, th - 1, 4);
        gc->DrawText(label, 16, 0);
    } else {
        // The caption's backing cuts the frame line behind the text.
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(parentBackground, wxBRUSHSTYLE_SOLID));
        gc->DrawRectangle(10, 0, tw + 8, th);
        gc->DrawText(label, 13, 0);
    }
}

RoundedStaticBox* MakeRoundedStaticBox(wxWindow* parent, const wxString& label) {
    auto* box = new RoundedStaticBox(parent, wxID_ANY, label);
    box->SetAccent(ThemePalette::White);
    box->SetBackgroundColour(ThemePalette::White);
    box->SetHighlighted();
    box->Refresh();
    return box;
}
