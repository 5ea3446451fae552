/*
 * Draws notebook tabs on top of the generic AUI tab art. GetTabSize takes the generic size, widens
 * it by a fixed padding and may replace its height; DrawTab then asks GetTabSize for each tab's
 * width, so measuring and drawing agree. DrawBackground and DrawTab paint a flat strip of the base
 * colour, and the active tab also gets a rounded pill whose colour TabFillFor reads from the
 * page's colour tag. The fonts are set up in the constructor and set again in Clone, so a copy
 * draws with the same captions.
 */
#include "ui/controls/ColoredTabArt.h"

#include <wx/aui/auibook.h>
#include <wx/dc.h>
#include <wx/settings.h>

#include "ui/controls/TabColorTag.h"
#include "ui/controls/ThemePalette.h"

namespace {
const wxColour kDefaultActiveFill(225, 236, 254);
const wxColour kActiveCaption(62, 110, 158);
const wxColour kInactiveCaption(107, 119, 133);
constexpr int kExtraTabWidth = 20;

// Converts a DIP value to pixels for the window; with no window the value is used as pixels
// unchanged.
int Dip(const wxWindow* wnd, int value) {
    return wnd != nullptr ? wnd->FromDIP(value) : value;
}

wxFont BoldCopy(const wxFont& font) {
    wxFont bold = font;
    bold.SetNumericWeight(wxFONTWEIGHT_BOLD);
    return bold;
}
}  // namespace

ColoredTabArt::ColoredTabArt(const wxColour& base, int captionMargin, int extraHeight)
    : baseColour(base), captionMargin(captionMargin), extraHeight(extraHeight) {
    font = *wxNORMAL_FONT;
    // The caption is 3 points larger than the stock font, e.g. a 9-point stock font gives 12
    // points.
    font.SetPointSize(font.GetPointSize() + 3);
    const wxFont bold = BoldCopy(font);
    SetNormalFont(font);
    SetSelectedFont(bold);
    // The tabs are measured with the bold font, so each tab is sized for its bold active caption
    // and keeps its width when it becomes active.
    SetMeasuringFont(bold);
}

ColoredTabArt::~ColoredTabArt() = default;

wxAuiTabArt* ColoredTabArt::Clone() {
    // The constructor builds its fonts from the stock font; they are then set again from this
    // art's font, so the copy draws exactly as this art does.
    auto* copy = new ColoredTabArt(baseColour, captionMargin, extraHeight);
    copy->font = font;
    copy->SetNormalFont(font);
    copy->SetSelectedFont(BoldCopy(font));
    copy->SetMeasuringFont(BoldCopy(font));
    return copy;
}

wxSize ColoredTabArt::GetTabSize(wxDC& dc, wxWindow* wnd, const wxString& caption,
                                 const wxBitmapBundle& bitmap, bool active,
                                 int closeButtonState, int* xExtent) {
    // The generic art always writes its extent: it must get somewhere to write it.
    int genericExtent = 0;
    wxSize size = wxAuiGenericTabArt::GetTabSize(dc, wnd, caption, bitmap, active,
                                                 closeButtonState, &genericExtent);
    // The padding is in pixels and is not DIP-scaled.
    size.x += kExtraTabWidth;
    // Worked height: captionMargin 10 and a character height of 20 give 30 at 100% scaling;
    // extraHeight 6 then makes it 36.
    if (captionMargin >= 0) {
        // This leaves the bold font selected on the DC; DrawTab sets its own font again before
        // drawing text.
        dc.SetFont(BoldCopy(font));
        size.y = Dip(wnd, captionMargin) + dc.GetCharHeight();
    }
    if (extraHeight > 0)
        size.y += Dip(wnd, extraHeight);
    // The padded width is reported rather than the generic extent, so the notebook lays the tabs
    // out at the width DrawTab draws them.
    if (xExtent != nullptr)
        *xExtent = size.x;
    return size;
}

void ColoredTabArt::DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(baseColour, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(rect);
}

wxColour ColoredTabArt::TabFillFor(const wxWindow* page) const {
    const TabColorTag* tag = GetTabColorTag(page);
    // A tag equal to the base colour would give a pill the same colour as the strip behind it, so
    // the default fill is used instead.
    if (tag != nullptr && !SameColour(tag->GetColour(), baseColour))
        return tag->GetColour();
    return kDefaultActiveFill;
}

void ColoredTabArt::DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page,
                            const wxRect& inRect, int closeButtonState, wxRect* outTabRect,
                            wxRect* outButtonRect, int* xExtent) {
    // GetTabSize sets extent to the padded width; size.x is used only if the extent stays 0.
    int extent = 0;
    const wxSize size = GetTabSize(dc, wnd, page.caption, page.bitmap, page.active,
                                   closeButtonState, &extent);
    const int tabWidth = extent > 0 ? extent : size.x;
    // The tab takes the full height of the row it is given, not the height GetTabSize computed.
    const wxRect tabRect(inRect.x, inRect.y, tabWidth, inRect.height);
    const wxColour fill = TabFillFor(page.window);

    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(baseColour, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(tabRect);

    wxRect textRect = tabRect;
    // The extra height stays as a free band at the bottom, and the caption is centred in the space
    // above it.
    if (extraHeight > 0)
        textRect.height -= Dip(wnd, extraHeight);

    if (page.active) {
        wxRect pill = textRect;
        // The pill sits 4 pixels in from each side and 5 from the top and bottom, e.g. a 100x30
        // text area gives a 92x20 pill.
        pill.Deflate(4, 5);
        dc.SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
        dc.DrawRoundedRectangle(pill, 8);
    }

    dc.SetFont(page.active ? BoldCopy(font) : font);
    dc.SetTextForeground(page.active ? kActiveCaption : kInactiveCaption);
    {
        // The clipper keeps a caption wider than its tab from drawing over the neighbouring tabs;
        // centring can start such a caption left of the tab.
        wxDCClipper clip(dc, tabRect);
        const wxSize text = dc.GetTextExtent(page.caption);
        dc.DrawText(page.caption, textRect.x + (textRect.width - text.x) / 2,
                    textRect.y + (textRect.height - text.y) / 2);
    }

    if (outTabRect != nullptr)
        *outTabRect = tabRect;
    // An empty rect reports that the tab has no close button.
    if (outButtonRect != nullptr)
        *outButtonRect = wxRect();
    if (xExtent != nullptr)
        *xExtent = tabWidth;
}
