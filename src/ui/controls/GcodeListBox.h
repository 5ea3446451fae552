#pragma once
// The list of program lines. A virtual list: it holds the program's text once (one string per
// line) and draws only the visible rows, so a program of any length costs no window or string
// per row. Each row shows the line's first word in one column and the rest of the line in a
// second column. Selection works as in wxVListBox (wxEVT_LISTBOX on a click; SetSelection sends
// nothing and scrolls the row into view). UI thread only.

#include <wx/arrstr.h>
#include <wx/vlbox.h>

class GcodeListBox : public wxVListBox {
  public:
    GcodeListBox(wxWindow* parent, wxWindowID id = wxID_ANY,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0, const wxString& name = wxASCII_STR(wxVListBoxNameStr));
    ~GcodeListBox() override;

    // Takes over `newLines` (left empty; the strings are not copied), sets the row count and
    // repaints. An empty array empties the list.
    void SetLines(wxArrayString&& newLines);
    const wxArrayString& GetLines() const { return lines; }

    // The first word is the text up to the first blank or tab (the whole line when there is
    // none); the rest starts at the first character after it that is neither blank nor tab.
    static void SplitLine(const wxString& line, wxString& firstWord, wxString& rest);

  protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;

  private:
    wxArrayString lines;
};
