/*
 * Draws a group box on a plain panel: a rounded frame whose top edge runs through the middle of
 * the caption. The caption either cuts that line over a background patch or sits in a framed pill.
 * The panel's sizer stacks a spacer as tall as the caption plus a gap above the content sizer,
 * which keeps a margin on the other three sides. UpdateCaptionSpace resizes that spacer whenever
 * the label or the font changes, and RoundedStaticBoxSizer forwards the items added to it into the
 * content sizer.
 */
#include "ui/controls/RoundedStaticBox.h"

#include <algorithm>

#include <wx/dcbuffer.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/ThemePalette.h"

namespace {
// Fallback handed to ParentBackgroundOr; Render clears with the result and backs the caption with
// it.
const wxColour kNoParentBackground(255, 255, 255);
const wxColour kFrame(183, 192, 206);
const wxColour kCaption(107, 119, 133);
// Space between the frame and the contents on the sides and at the bottom, and between the
// caption and the contents.
constexpr int kContentMargin = 6;
// Added to the caption height for both the spacer and the top border: a 15 px caption gives 19 px.
constexpr int kCaptionGap = 4;
// The caption pill starts 10 px in and is 12 px wider than the text; leave as much on the right.
constexpr int kCaptionRoom = 10 + 12 + 10;
}  // namespace

RoundedStaticBox::RoundedStaticBox(wxWindow* parent, int id, const wxString& label)
    : label(label) {
    // Created after label is set and before UpdateCaptionSpace, which measures text and so needs
    // the window to exist.
    Create(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
           "groupBox");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RoundedStaticBox::OnPaint, this);
    auto* frame = new wxBoxSizer(wxVERTICAL);
    captionSpace = frame->AddSpacer(0);
    content = new wxBoxSizer(wxVERTICAL);
    frame->Add(content, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kContentMargin);
    SetSizer(frame);
    UpdateCaptionSpace();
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

void RoundedStaticBox::SetLabel(const wxString& text) {
    // Unchanged text skips the relayout and the repaint.
    if (text == label)
        return;
    label = text;
    UpdateCaptionSpace();
    Refresh();
}

bool RoundedStaticBox::SetFont(const wxFont& font) {
    const bool changed = wxPanel::SetFont(font);
    // Runs even when the font did not change, since the caption height is measured with the
    // current font.
    UpdateCaptionSpace();
    return changed;
}

void RoundedStaticBox::UpdateCaptionSpace() {
    if (captionSpace != nullptr)
        captionSpace->AssignSpacer(wxSize(0, CaptionHeight() + kCaptionGap));
    // So that the next best-size query runs DoGetBestSize again with the new caption.
    InvalidateBestSize();
}

int RoundedStaticBox::CaptionHeight() const {
    int th = 0;
    GetTextExtent(label.empty() ? wxString(" ") : label, nullptr, &th);
    return th;
}

void RoundedStaticBox::GetContentBorders(int* top, int* other) const {
    *top = CaptionHeight() + kCaptionGap;
    *other = kContentMargin;
}

wxSize RoundedStaticBox::DoGetBestSize() const {
    int tw = 0;
    GetTextExtent(label.empty() ? wxString(" ") : label, &tw, nullptr);
    wxSize best = wxPanel::DoGetBestSize();  // the contents with the borders
    // An 80 px caption forces a width of at least 112 px, whatever the contents need.
    best.x = std::max(best.x, tw + kCaptionRoom);
    return best;
}

void RoundedStaticBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void RoundedStaticBox::Render(wxDC& dc) {
    // The parent's colour fills the corners outside the rounded frame and backs the caption.
    const wxColour parentBackground = ParentBackgroundOr(this, kNoParentBackground);
    ClearDC(dc, parentBackground);
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    const double w = size.x;
    const double h = size.y;

    // An empty caption still takes one blank's height, so the frame sits where it would with
    // a caption.
    gc->SetFont(GetFont(), kCaption);
    double tw = 0;
    double th = 0;
    gc->GetTextExtent(label.empty() ? wxString(" ") : label, &tw, &th);

    gc->SetBrush(accentSet ? wxBrush(accentColour, wxBRUSHSTYLE_SOLID) : *wxTRANSPARENT_BRUSH);
    gc->SetPen(wxPen(kFrame, 1, wxPENSTYLE_SOLID));
    // The 0.5 offsets centre the 1 px pen on pixels, and the frame's top is at half the caption
    // height, e.g. 8.5 for a 16 px caption.
    gc->DrawRoundedRectangle(0.5, th / 2 + 0.5, w - 1, h - th / 2 - 1, 8);
    if (label.empty())
        return;

    if (highlighted) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        // The pill is filled first, which hides the frame line behind it, and its outline is drawn
        // over the fill; the text starts 6 px inside the pill.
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

RoundedStaticBoxSizer::RoundedStaticBoxSizer(RoundedStaticBox* box, int orient)
    : wxBoxSizer(wxVERTICAL), box(box) {
    box->SetContentOrientation(orient);
    // The base DoInsert puts the box into this sizer itself; the override would send the box into
    // its own contents.
    wxBoxSizer::DoInsert(0, new wxSizerItem(box, 1, wxEXPAND, 0, nullptr));
}

wxSizerItem* RoundedStaticBoxSizer::DoInsert(size_t index, wxSizerItem* item) {
    // Add appends at this sizer's own count (the box alone): that is the end of the contents.
    wxBoxSizer* contents = box->GetContentSizer();
    const size_t count = contents->GetItemCount();
    // This sizer holds only the box, so Add arrives with index 1 and appends (at 3 when there are
    // three contents), while Prepend arrives with 0 and goes first.
    const size_t at = index >= GetItemCount() ? count : std::min(index, count);
    wxSizerItem* inserted = contents->Insert(at, item);
    box->InvalidateBestSize();
    return inserted;
}

RoundedStaticBox* MakeRoundedStaticBox(wxWindow* parent, const wxString& label) {
    auto* box = new RoundedStaticBox(parent, wxID_ANY, label);
    box->SetAccent(ThemePalette::White);
    box->SetBackgroundColour(ThemePalette::White);
    box->SetHighlighted();
    box->Refresh();
    return box;
}
