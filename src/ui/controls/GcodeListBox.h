#pragma once
// The list of program lines. A virtual list: it shares the loaded program's lines and draws only
// the visible rows, reading a row's text from its line as it draws it, so a program of any
// length costs no window, string or pass over the lines. Each row shows the line's file line
// number (1-based, as an editor numbers them: blank lines have no row but keep their number),
// then the line's first word in one column and the rest of the line in a second column. Selection works as in wxVListBox (wxEVT_LISTBOX on a click; SetSelection sends
// nothing and scrolls the row into view). UI thread only.

#include <wx/vlbox.h>

#include <memory>
#include <vector>

#include "gcode/ProgramLine.h"

class GcodeListBox : public wxVListBox {
  public:
    GcodeListBox(wxWindow* parent, wxWindowID id = wxID_ANY,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0, const wxString& name = wxASCII_STR(wxVListBoxNameStr));
    ~GcodeListBox() override;

    // Shows `newLines` (shared, never copied), sets the row count and repaints. Null or an empty
    // list empties it.
    void SetLines(std::shared_ptr<const std::vector<ProgramLine>> newLines);
    size_t LineCount() const { return lines ? lines->size() : 0; }
    // The source text of row n as drawn (UTF-8, or Latin-1 when it is not); empty past the end.
    wxString LineText(size_t n) const;
    // The file line of row n (0 past the end), and the row of file line `fileLine` or of the
    // first line after it that has a row (-1 past the last row).
    int FileLineOfRow(size_t n) const;
    int RowAtFileLine(long fileLine) const;

    // The first word is the text up to the first blank or tab (the whole line when there is
    // none); the rest starts at the first character after it that is neither blank nor tab.
    static void SplitLine(const wxString& line, wxString& firstWord, wxString& rest);

  protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;

  private:
    std::shared_ptr<const std::vector<ProgramLine>> lines;
    std::vector<int32_t> fileLines;  // one per row
};
