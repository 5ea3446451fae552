/*
 * Tests ColoredTabArt, built from a base colour, a caption margin and an extra height. An optional
 * TabColorTag attached to a page decides the active tab's fill. GetTabSize is compared with
 * wxAuiGenericTabArt given the same fonts. DrawTab must report its tab rect, an empty close button
 * and the extent, and GetTabSize must also work without an extent pointer. Clone must keep the
 * base colour and font, and a wxAuiNotebook using the art must repaint with tagged pages.
 */
#include <wx/aui/auibook.h>
#include <wx/dcmemory.h>

#include "UiTestSupport.h"
#include "ui/controls/ColoredTabArt.h"
#include "ui/controls/TabColorTag.h"
#include "ui/controls/ThemePalette.h"

namespace {

// The active fill expected whenever no page tag applies.
const wxColour kDefaultActiveFill(225, 236, 254);

class TabArtTest : public ControlTest {};

TEST_F(TabArtTest, ActiveTabFillComesFromAPageTagThatDiffersFromTheBase) {
    auto* untagged = new wxPanel(panel);
    auto* white = new wxPanel(panel);
    // A freshly attached tag holds White. Only the red one is given its own colour.
    AttachTabColorTag(white);
    auto* red = new wxPanel(panel);
    AttachTabColorTag(red);
    GetTabColorTag(red)->SetColour(wxColour(220, 38, 38));

    EXPECT_EQ(GetTabColorTag(untagged), nullptr);
    ASSERT_NE(GetTabColorTag(white), nullptr);
    EXPECT_TRUE(SameColour(GetTabColorTag(white)->GetColour(), ThemePalette::White));

    struct Case {
        const char* name;
        wxColour base;
        const wxWindow* page;
        wxColour fill;
    };
    // A tag sets the fill only when its colour differs from the base; otherwise the default fill
    // is used, as for no page or an untagged page.
    const Case cases[] = {
        {"no page", ThemePalette::White, nullptr, kDefaultActiveFill},
        {"untagged page", ThemePalette::White, untagged, kDefaultActiveFill},
        {"white tag on a white base", ThemePalette::White, white, kDefaultActiveFill},
        {"white tag on another base", ThemePalette::OuterBackground, white, ThemePalette::White},
        {"red tag", ThemePalette::White, red, wxColour(220, 38, 38)},
    };
    for (const Case& c : cases) {
        // Margin 12 and extra height 0 play no part in the fill; only the base and the page matter
        // here.
        ColoredTabArt art(c.base, 12, 0);
        EXPECT_TRUE(SameColour(art.TabFillFor(c.page), c.fill)) << c.name;
    }
}

TEST_F(TabArtTest, TabSizeIsWiderAndTakesTheCaptionMarginAndExtraHeight) {
    wxBitmap bitmap(400, 100);
    wxMemoryDC dc(bitmap);
    struct Case {
        const char* name;
        int captionMargin;
        int extraHeight;
    };
    const Case cases[] = {
        {"margin, no extra", 12, 0},
        {"generic height plus extra", -1, 10},
        {"margin and extra", 0, 6},
    };
    for (const Case& c : cases) {
        ColoredTabArt art(ThemePalette::White, c.captionMargin, c.extraHeight);
        // The generic art gets the same normal font, and the bold form of it for selected and
        // measuring, so any difference in size comes from ColoredTabArt alone.
        wxAuiGenericTabArt generic;
        wxFont bold = art.GetFont().Bold();
        generic.SetNormalFont(art.GetFont());
        generic.SetSelectedFont(bold);
        generic.SetMeasuringFont(bold);
        int plainExtent = 0;
        const wxSize plain =
            generic.GetTabSize(dc, frame, "Program", wxBitmapBundle(), true, 0, &plainExtent);
        int extent = -1;
        const wxSize size = art.GetTabSize(dc, frame, "Program", wxBitmapBundle(), true, 0, &extent);
        // The tab is exactly 20 wider than the generic one, and the extent reported is that same
        // width.
        EXPECT_EQ(size.x, plain.x + 20) << c.name;
        EXPECT_EQ(extent, size.x) << c.name;
        // A negative margin keeps the generic height; otherwise the height is the margin in DIPs
        // plus the bold font's character height. A positive extra height is added in DIPs: "margin
        // and extra" gives FromDIP(0) + char height + FromDIP(6).
        int height = plain.y;
        if (c.captionMargin >= 0) {
            dc.SetFont(bold);
            height = frame->FromDIP(c.captionMargin) + dc.GetCharHeight();
        }
        if (c.extraHeight > 0)
            height += frame->FromDIP(c.extraHeight);
        EXPECT_EQ(size.y, height) << c.name;
    }
}

TEST_F(TabArtTest, DrawTabReportsTheTabAndNoCloseButton) {
    wxBitmap bitmap(400, 60);
    wxMemoryDC dc(bitmap);
    ColoredTabArt art(ThemePalette::OuterBackground, -1, 10);
    // The background is drawn first, as a notebook would before drawing its tabs.
    art.DrawBackground(dc, frame, wxRect(0, 0, 400, 60));
    auto* page = new wxPanel(panel);
    AttachTabColorTag(page);
    wxAuiNotebookPage info;
    info.window = page;
    info.caption = "G-code";
    for (bool active : {true, false}) {
        info.active = active;
        wxRect tab;
        // The close button starts non-empty, so the check below proves DrawTab clears it.
        wxRect closeButton(1, 2, 3, 4);
        int extent = 0;
        art.DrawTab(dc, frame, info, wxRect(5, 0, 300, 40), 0, &tab, &closeButton, &extent);
        const wxSize size = art.GetTabSize(dc, frame, "G-code", wxBitmapBundle(), active, 0, nullptr);
        // The tab keeps the given x, y and height of 40, but its width comes from GetTabSize, not
        // the 300 offered.
        EXPECT_EQ(tab, wxRect(5, 0, size.x, 40)) << "active " << active;
        EXPECT_TRUE(closeButton.IsEmpty()) << "active " << active;
        EXPECT_EQ(extent, size.x) << "active " << active;
    }
}

TEST_F(TabArtTest, TabSizeWithoutAnExtentToReport) {
    // Asking for the size without an extent crashed inside the generic art.
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    ColoredTabArt art(ThemePalette::White, 12, 0);
    int extent = 0;
    // The size must be the same whether or not an extent pointer is passed.
    EXPECT_EQ(art.GetTabSize(dc, frame, "Tab", wxBitmapBundle(), true, 0, nullptr),
              art.GetTabSize(dc, frame, "Tab", wxBitmapBundle(), true, 0, &extent));
}

TEST_F(TabArtTest, CloneKeepsTheLook) {
    ColoredTabArt art(ThemePalette::OuterBackground, -1, 10);
    std::unique_ptr<wxAuiTabArt> copy(art.Clone());
    // The dynamic_cast proves Clone made a ColoredTabArt, not some other wxAuiTabArt.
    auto* colored = dynamic_cast<ColoredTabArt*>(copy.get());
    ASSERT_NE(colored, nullptr);
    EXPECT_TRUE(SameColour(colored->GetBaseColour(), ThemePalette::OuterBackground));
    EXPECT_EQ(colored->GetFont(), art.GetFont());
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    EXPECT_EQ(colored->GetTabSize(dc, frame, "Tab", wxBitmapBundle(), false, 0, nullptr),
              art.GetTabSize(dc, frame, "Tab", wxBitmapBundle(), false, 0, nullptr));
}

TEST_F(TabArtTest, NotebookWithTheArtPaints) {
    auto* notebook = new wxAuiNotebook(panel, wxID_ANY, wxDefaultPosition, wxSize(500, 300));
    // The notebook takes ownership of the art provider and deletes it with itself.
    notebook->SetArtProvider(new ColoredTabArt(ThemePalette::White, 12, 0));
    for (const char* caption : {"Main", "Settings", "Logs"}) {
        auto* page = new wxPanel(notebook);
        AttachTabColorTag(page);
        notebook->AddPage(page, caption);
    }
    notebook->SetSelection(1);
    notebook->Refresh();
    notebook->Update();
    // Yield lets the repaint run through the art's drawing. The test needs only that this
    // completes and all three pages remain.
    wxTheApp->Yield(true);
    EXPECT_EQ(notebook->GetPageCount(), 3u);
}

}  // namespace
