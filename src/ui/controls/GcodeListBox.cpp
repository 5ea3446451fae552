/*
 * Draws a program's lines as the rows of a virtual list box. SetLines stores the shared line list
 * together with one file line number per row, built by RecordFileLines, and sets the item count.
 * The list box then calls OnMeasureItem, OnDrawBackground and OnDrawItem for the visible rows
 * only; each row's text comes from LineText and its number from FileLineOfRow. RowAtFileLine maps
 * the other way with a binary search over the stored numbers.
 */
#include "ui/controls/GcodeListBox.h"

#include <wx/dc.h>

#include <algorithm>

namespace {
const wxColour kSelectedRow(62, 110, 158);
const wxColour kRow(13, 148, 136);
const wxColour kSelectedText(233, 238, 245);
const wxColour kText(255, 255, 255);
const wxColour kNumber(178, 228, 222);         // the line numbers, muted on the row colour
const wxColour kSelectedNumber(190, 205, 225);
constexpr int kRowHeight = 23;     // DIP
constexpr int kTextLeft = 8;       // DIP
constexpr int kSecondColumn = 54;  // DIP from the first column
constexpr int kNumberGap = 10;     // DIP between the line number and the first word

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

void GcodeListBox::SetLines(std::shared_ptr<const std::vector<ProgramLine>> newLines) {
    lines = std::move(newLines);
    // The numbers are rebuilt with the lines so their count matches the row count; null lines give
    // no numbers.
    fileLines = lines ? RecordFileLines(*lines) : std::vector<int32_t>();
    SetItemCount(LineCount());
    Refresh();
}

wxString GcodeListBox::LineText(size_t n) const {
    if (n >= LineCount())
        return wxString();
    const std::string_view text = (*lines)[n].text;
    const wxString utf8 = wxString::FromUTF8(text.data(), text.size());
    // When the text is not valid UTF-8, the conversion returns an empty string for non-empty text,
    // and the text is then decoded as Latin-1, which accepts any byte.
    if (utf8.empty() && !text.empty())
        return wxString(text.data(), wxConvISO8859_1, text.size());
    return utf8;
}

int GcodeListBox::FileLineOfRow(size_t n) const {
    return n < fileLines.size() ? fileLines[n] : 0;
}

int GcodeListBox::RowAtFileLine(long fileLine) const {
    const auto at = std::lower_bound(fileLines.begin(), fileLines.end(), fileLine);
    return at == fileLines.end() ? -1 : static_cast<int>(at - fileLines.begin());
}

void GcodeListBox::SplitLine(const wxString& line, wxString& firstWord, wxString& rest) {
    wxString::const_iterator it = line.begin();
    while (it != line.end() && !IsBlank(*it))
        ++it;
    firstWord.assign(line.begin(), it);
    // A run of blanks and tabs is skipped as one gap, e.g. "G1  X10 Y5" gives "G1" and "X10 Y5".
    while (it != line.end() && IsBlank(*it))
        ++it;
    rest.assign(it, line.end());
}

wxCoord GcodeListBox::OnMeasureItem(size_t) const {
    // Every row has the same height, scaled from DIPs for the window.
    return FromDIP(kRowHeight);
}

void GcodeListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(IsSelected(n) ? kSelectedRow : kRow, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(rect);
}

void GcodeListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    if (n >= LineCount())
        return;
    wxString firstWord;
    wxString rest;
    SplitLine(LineText(n), firstWord, rest);
    dc.SetFont(GetFont());
    const int y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
    // The numbers right-aligned in a column as wide as the largest one.
    const wxString widest(wxUniChar('0'), wxString::Format("%d", FileLineOfRow(LineCount() - 1)).length());
    const int numberWidth = dc.GetTextExtent(widest).x;
    const wxString number = wxString::Format("%d", FileLineOfRow(n));
    const int left = rect.x + FromDIP(kTextLeft);
    dc.SetTextForeground(IsSelected(n) ? kSelectedNumber : kNumber);
    // Each number is right-aligned by drawing it at the column's end minus its own width.
    dc.DrawText(number, left + numberWidth - dc.GetTextExtent(number).x, y);
    const int x0 = left + numberWidth + FromDIP(kNumberGap);
    dc.SetTextForeground(IsSelected(n) ? kSelectedText : kText);
    dc.DrawText(firstWord, x0, y);
    // The rest of the line starts a fixed 54 DIPs after the first word's start, whatever the
    // word's width.
    dc.DrawText(rest, x0 + FromDIP(kSecondColumn), y);
}
