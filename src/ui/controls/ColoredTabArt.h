#pragma once
// The look of the notebooks' tabs: a flat strip of the base colour, a larger caption (bold when
// active) and, on the active tab only, a rounded pill of the tab fill behind the caption. No
// close button is drawn. Notebook drawing runs on the UI thread.

#include <wx/aui/tabart.h>

class ColoredTabArt : public wxAuiGenericTabArt {
  public:
    // captionMargin >= 0: a tab is that many DIPs plus the character height tall; negative
    // keeps the generic height. extraHeight > 0 adds that many DIPs, kept free below the
    // caption.
    ColoredTabArt(const wxColour& base, int captionMargin, int extraHeight);
    ~ColoredTabArt() override;

    wxAuiTabArt* Clone() override;
    void DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect,
                 int closeButtonState, wxRect* outTabRect, wxRect* outButtonRect,
                 int* xExtent) override;
    wxSize GetTabSize(wxDC& dc, wxWindow* wnd, const wxString& caption,
                      const wxBitmapBundle& bitmap, bool active, int closeButtonState,
                      int* xExtent) override;

    // The fill of the page's active tab: its tag's colour when the page has a tag whose colour
    // differs from the base colour, else (225, 236, 254).
    wxColour TabFillFor(const wxWindow* page) const;

    const wxColour& GetBaseColour() const { return baseColour; }
    const wxFont& GetFont() const { return font; }

  private:
    wxColour baseColour;
    wxFont font;  // the stock normal font, 3 points larger
    int captionMargin;
    int extraHeight;
};
