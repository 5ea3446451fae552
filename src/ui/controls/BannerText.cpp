#include "ui/controls/BannerText.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "ui/controls/ControlPainting.h"

namespace {
const wxColour kNoParentBackground(255, 255, 255);
}

BannerText::BannerText(wxWindow* parent) {
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, wxDefaultValidator,
           "control");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &BannerText::OnPaint, this);
}

BannerText::~BannerText() = default;

wxString BannerText::DisplayText() const {
    return detail.empty() ? GetLabel() : detail;
}

void BannerText::SetLabel(const wxString& text) {
    if (text == GetLabel())
        return;
    wxControl::SetLabel(text);
    if (detail.empty())
        Relayout();
}

void BannerText::SetDetail(const wxString& text) {
    if (text == detail)
        return;
    detail = text;
    Relayout();
}

void BannerText::Relayout() {
    InvalidateBestSize();
    if (GetParent() != nullptr)
        GetParent()->Layout();
    Refresh();
}

bool BannerText::SetForegroundColour(const wxColour& colour) {
    const bool changed = wxControl::SetForegroundColour(colour);
    Refresh();
    return changed;
}

wxSize BannerText::DoGetBestSize() const {
    wxClientDC dc(const_cast<BannerText*>(this));
    dc.SetFont(GetFont());
    const wxString text = DisplayText();
    return dc.GetTextExtent(text.empty() ? wxString(" ") : text);
}

void BannerText::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void BannerText::Render(wxDC& dc) {
    ClearDC(dc, ParentBackgroundOr(this, kNoParentBackground));
    // One line of text on the DC itself: no graphics context is needed.
    const wxString text = DisplayText();
    if (text.empty())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxSize size = GetClientSize();
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
}
