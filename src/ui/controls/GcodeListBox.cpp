#include "ui/controls/GcodeListBox.h"

#include <wx/dc.h>

namespace {
const wxColour kSelectedRow(62, 110, 158);
const wxColour kRow(13, 148, 136);
const wxColour kSelectedText(233, 238, 245);
const wxColour kText(255, 255, 255);
constexpr int kRowHeight = 23;     // DIP
constexpr int kTextLeft = 8;       // DIP
constexpr int kSecondColumn = 54;  // DIP from the first column

bool IsBlank(wxUniChar c) {
    return c == ' ' || c == '\t';
}
}  // namespace

GcodeListBox::GcodeListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name)
    : wxVListBox(parent, id, pos, size, style, name) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

GcodeListBox::~GcodeListBox() = default;

void GcodeListBox::SetLines(wxArrayString&& newLines) {
    lines.swap(newLines);
    newLines.Clear();
    SetItemCount(lines.size());
    Refresh();
}

void GcodeListBox::SplitLine(const wxString& line, wxString& firstWord, wxString& rest) {
    wxString::const_iterator it = line.begin();
    while (it != line.end() && !IsBlank(*it))
        ++it;
    firstWord.assign(line.begin(), it);
    while (it != line.end() && IsBlank(*it))
        ++it;
    rest.assign(it, line.end());
}

wxCoord GcodeListBox::OnMeasureItem(size_t) const {
    return FromDIP(kRowHeight);
}

void GcodeListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(IsSelected(n) ? kSelectedRow : kRow, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(rect);
}

void GcodeListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    if (n >= lines.size())
        return;
    wxString firstWord;
    wxString rest;
    SplitLine(lines[n], firstWord, rest);
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n) ? kSelectedText : kText);
    const int x0 = FromDIP(kTextLeft);
    const int y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
    dc.DrawText(firstWord, rect.x + x0, y);
    dc.DrawText(rest, rect.x + x0 + FromDIP(kSecondColumn), y);
}
