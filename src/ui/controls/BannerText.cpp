/*
 * Draws a label, or a detail text that replaces it while the detail is non-empty, centred on the
 * parent's background in at most kMaxLines lines wrapped at blanks. SetLabel and SetDetail
 * relayout only when the displayed text changes, invalidating the best size and laying out the
 * parent. Each paint wraps the text to the client width with FitLines, sets the full text as the
 * tooltip when the lines cut any of it, and centres every line.
 */
#include "ui/controls/BannerText.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "ui/controls/ControlPainting.h"

namespace {
// The fallback colour passed to ParentBackgroundOr.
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
    // A new label behind a non-empty detail is not shown, so nothing needs a relayout.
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
    // Fixed width; the height leaves room for kMaxLines lines in the current font.
    return wxSize(kBestWidth, dc.GetCharHeight() * kMaxLines);
}

std::vector<wxString> BannerText::FitLines(wxDC& dc, const wxString& text, int width) {
    std::vector<wxString> lines;
    wxString rest = text;
    // Leading blanks are dropped at the start and after every cut.
    rest.Trim(false);
    while (!rest.empty()) {
        if (dc.GetTextExtent(rest).x <= width) {
            lines.push_back(rest);
            break;
        }
        // On the last allowed line the rest is ellipsized instead of wrapped.
        if (static_cast<int>(lines.size()) == kMaxLines - 1) {
            lines.push_back(wxControl::Ellipsize(rest, dc, wxELLIPSIZE_END, width));
            break;
        }
        // The longest start that fits and ends at a blank; a first word wider than the line is
        // cut (with an ellipsis) rather than left out.
        size_t cut = wxString::npos;
        for (size_t blank = rest.find(' '); blank != wxString::npos;
             blank = rest.find(' ', blank + 1)) {
            // Left(blank) is the text before this blank; the search stops at the first blank whose
            // prefix is too wide.
            if (dc.GetTextExtent(rest.Left(blank)).x > width)
                break;
            cut = blank;
        }
        if (cut == wxString::npos) {
            lines.push_back(wxControl::Ellipsize(rest, dc, wxELLIPSIZE_END, width));
            break;
        }
        lines.push_back(rest.Left(cut));
        rest = rest.Mid(cut + 1);
        rest.Trim(false);
    }
    return lines;
}

void BannerText::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void BannerText::Render(wxDC& dc) {
    ClearDC(dc, ParentBackgroundOr(this, kNoParentBackground));
    // Lines of text on the DC itself: no graphics context is needed.
    const wxString text = DisplayText();
    if (text.empty())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxSize size = GetClientSize();
    const std::vector<wxString> lines = FitLines(dc, text, size.x);
    // A text cut short is whole in the tooltip, on hover.
    wxString shown;
    for (const wxString& line : lines)
        shown += (shown.empty() ? "" : " ") + line;
    // The lines rejoined with single blanks equal the trimmed text only when nothing was cut or
    // merged; a double space inside the text also makes them differ and sets the tooltip.
    const wxString tip = shown == wxString(text).Trim(false) ? wxString() : text;
    if (GetToolTipText() != tip)
        SetToolTip(tip);
    const int lineHeight = dc.GetCharHeight();
    // Centres the block vertically; it starts above the top when the lines are taller than the
    // control.
    int y = (size.y - lineHeight * static_cast<int>(lines.size())) / 2;
    for (const wxString& line : lines) {
        dc.DrawText(line, (size.x - dc.GetTextExtent(line).x) / 2, y);
        y += lineHeight;
    }
}
