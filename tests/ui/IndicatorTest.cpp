// Lamps, banners and the banner text: each repaints only when what it shows changes, because the
// status handling sets them on every 50 ms status.

#include <wx/dcclient.h>

#include "UiTestSupport.h"
#include "ui/controls/BannerText.h"
#include "ui/controls/LedIndicator.h"
#include "ui/controls/RoundedBanner.h"
#include "ui/controls/ThemePalette.h"

namespace {

using CountingLed = RefreshCounting<LedIndicator>;
using CountingBanner = RefreshCounting<RoundedBanner>;
using CountingBannerText = RefreshCounting<BannerText>;
using CountingPanel = RefreshCounting<wxPanel>;

// kRed equals the lamp's default on colour, which the lamp test checks before its first step.
const wxColour kRed(220, 38, 38);
const wxColour kGreen(22, 163, 74);

class IndicatorTest : public ControlTest {};

TEST_F(IndicatorTest, LampRepaintsOnlyWhenWhatItShowsChanges) {
    struct Step {
        const char* name;
        bool on;
        wxColour colour;
        bool repaint;
        wxColour storedColour;
    };
    // Starts off with the default red.
    const Step steps[] = {
        {"off again, another colour: not stored", false, kGreen, false, kRed},
        {"on in green", true, kGreen, true, kGreen},
        {"on in green again", true, kGreen, false, kGreen},
        {"on in green with another alpha", true, wxColour(22, 163, 74, 128), true,
         wxColour(22, 163, 74, 128)},
        {"on in red", true, kRed, true, kRed},
        {"off with green: stored", false, kGreen, true, kGreen},
        {"off with red: nothing", false, kRed, false, kGreen},
    };
    // Traced from the default: while the lamp stays off, a new colour is neither stored nor
    // repainted (step one). Going from on in red to off stores green and repaints (step six). Off
    // again with red then changes nothing.
    auto* led = new CountingLed(panel, "Probe");
    EXPECT_FALSE(led->IsOn());
    EXPECT_TRUE(SameColour(led->GetOnColour(), kRed));
    for (const Step& s : steps) {
        const int before = led->refreshes;
        // Each step must cost exactly one Refresh or none. An alpha change alone counts as a
        // change.
        led->SetState(s.on, s.colour);
        EXPECT_EQ(led->refreshes - before, s.repaint ? 1 : 0) << s.name;
        EXPECT_EQ(led->IsOn(), s.on) << s.name;
        EXPECT_TRUE(SameColour(led->GetOnColour(), s.storedColour)) << s.name;
    }
}

TEST_F(IndicatorTest, LampHeightIs24UpToA16PixelTextElseTextPlus8) {
    bool sawSmall = false;
    bool sawLarge = false;
    // The point sizes span small and large system fonts. The check after the loop confirms that
    // both sides of the 16-pixel rule were reached.
    for (int points : {7, 9, 20, 28}) {
        auto* led = new LedIndicator(panel, "E-Stop");
        led->SetFont(wxFont(wxFontInfo(points)));
        wxClientDC dc(led);
        dc.SetFont(led->GetFont());
        const wxSize text = dc.GetTextExtent("E-Stop");
        const wxSize best = led->GetBestSize();
        // Worked: best width is the text width plus 31. The height is 24 for text up to 16 pixels
        // high, so 18-pixel text gives 26.
        EXPECT_EQ(best.x, text.x + 31) << points << " pt";
        EXPECT_EQ(best.y, text.y <= 16 ? 24 : text.y + 8) << points << " pt";
        sawSmall |= text.y <= 16;
        sawLarge |= text.y > 16;
    }
    EXPECT_TRUE(sawSmall && sawLarge) << "the fonts must cover both sides of the 16-pixel rule";
}

TEST_F(IndicatorTest, BannerSetToItsColourRepaintsNothing) {
    auto* banner = new CountingBanner(panel);
    auto* child = new CountingPanel(banner, wxID_ANY);
    auto* grandchild = new CountingPanel(child, wxID_ANY);
    struct Step {
        const char* name;
        wxColour colour;
        bool repaint;
    };
    const Step steps[] = {
        {"first colour", kGreen, true},
        {"same colour", kGreen, false},
        {"another colour", kRed, true},
        {"same colour again", wxColour(220, 38, 38), false},
    };
    for (const Step& s : steps) {
        const int banners = banner->refreshes;
        const int children = child->refreshes;
        const int grandchildren = grandchild->refreshes;
        // SetBackgroundColour answers true even when the colour is unchanged and nothing repaints.
        EXPECT_TRUE(banner->SetBackgroundColour(s.colour)) << s.name;
        EXPECT_EQ(banner->refreshes - banners, s.repaint ? 1 : 0) << s.name;
        EXPECT_EQ(child->refreshes - children, s.repaint ? 1 : 0) << s.name;
        // Only direct children are refreshed, so the grandchild's count must not move.
        EXPECT_EQ(grandchild->refreshes, grandchildren) << s.name << ": direct children only";
        EXPECT_EQ(banner->GetBackgroundColour(), s.colour) << s.name;
    }
    EXPECT_TRUE(banner->SetBackgroundColour(kRed)) << "the current colour answers true";
}

TEST_F(IndicatorTest, BannerTextShowsTheDetailInsteadOfTheLabel) {
    auto* text = new CountingBannerText(panel);
    text->SetLabel("Connected");
    EXPECT_EQ(text->DisplayText(), "Connected");

    // After the first label is shown, setting the identical label must cost no Refresh.
    int before = text->refreshes;
    text->SetLabel("Connected");
    EXPECT_EQ(text->refreshes, before) << "the same label repaints nothing";

    // A detail takes precedence over the label in DisplayText. A label changed behind it is stored
    // but not repainted.
    text->SetDetail("Older: Paused");
    EXPECT_EQ(text->DisplayText(), "Older: Paused");
    before = text->refreshes;
    text->SetLabel("Running");
    EXPECT_EQ(text->GetLabel(), "Running");
    EXPECT_EQ(text->DisplayText(), "Older: Paused");
    EXPECT_EQ(text->refreshes, before) << "a label hidden by the detail is not repainted";

    // Clearing the detail brings the stored label back and repaints.
    text->SetDetail("");
    EXPECT_EQ(text->DisplayText(), "Running");
    EXPECT_GT(text->refreshes, before);

    before = text->refreshes;
    // A colour change repaints even though the text is unchanged.
    text->SetForegroundColour(*wxWHITE);
    EXPECT_GT(text->refreshes, before);
}

// A long banner was centred on one line and cut at both ends ("RGENCY STOP latched: release
// it and press R"), and its width pushed the jog column out of the window. The text now keeps
// its start: it wraps at blanks onto a second line that ends in an ellipsis, and its best size
// does not follow the text.
TEST_F(IndicatorTest, BannerTextKeepsTheStartOfALongTextWithinItsWidth) {
    auto* text = new BannerText(panel);
    wxClientDC dc(text);
    dc.SetFont(text->GetFont());
    const wxString latched = "EMERGENCY STOP latched: release it and press Reset";
    const wxString access = "No input device access: keys work only in this window (docs/input.md)";
    const int latchedWidth = dc.GetTextExtent(latched).x;
    struct Case {
        const char* name;
        wxString text;
        int width;
        size_t lines;
        bool ellipsized;
    };
    // The widths derive from the latched text. Its width plus 2 fits one line. Two thirds of it
    // forces a wrap. One third cannot hold the longer access text in two lines. The width of
    // "EMER" cannot hold the word "EMERGENCY".
    const Case cases[] = {
        {"fits on one line", latched, latchedWidth + 2, 1, false},
        {"wraps at a blank", latched, latchedWidth * 2 / 3, 2, false},
        {"too long for two lines", access, latchedWidth / 3, 2, true},
        {"one word wider than the line", "EMERGENCY", dc.GetTextExtent("EMER").x, 1, true},
        {"empty", "", 100, 0, false},
    };
    for (const Case& c : cases) {
        // FitLines is static, so it is measured with a client DC set to the banner's own font.
        const std::vector<wxString> lines = BannerText::FitLines(dc, c.text, c.width);
        ASSERT_EQ(c.lines, lines.size()) << c.name;
        if (lines.empty())
            continue;
        for (const wxString& line : lines)
            EXPECT_LE(dc.GetTextExtent(line).x, c.width) << c.name << ": " << line;
        // The lines are joined with single blanks so that, when nothing was cut, the join must
        // equal the original text.
        const wxString shown = wxJoin(wxArrayString(lines.size(), lines.data()), ' ', 0);
        // Only the first two characters are checked, since those are what a cut at the front would
        // lose.
        const wxString start = c.text.Left(2);
        EXPECT_TRUE(shown.StartsWith(start)) << c.name << ": the start is kept, got " << shown;
        // Either three dots or the single ellipsis character counts as the mark of a cut.
        EXPECT_EQ(c.ellipsized, lines.back().EndsWith("...") ||
                                    lines.back().EndsWith(wxString::FromUTF8("\u2026")))
            << c.name << ": " << lines.back();
        if (!c.ellipsized) {
            EXPECT_EQ(c.text, shown) << c.name << ": every word shown";
        }
    }

    // The best size is read before a long label is set, and it must stay the same afterwards.
    const wxSize best = text->GetBestSize();
    text->SetLabel(access);
    EXPECT_EQ(best, text->GetBestSize()) << "a long text does not widen the banner";
    EXPECT_GE(best.y, 2 * dc.GetCharHeight()) << "room for two lines";

    // A text cut short is whole in the tooltip; a text shown whole has none.
    for (const Case& c : {cases[1], cases[2]}) {
        text->SetSize(c.width, best.y);
        text->SetLabel(c.text);
        // Rendering into a memory bitmap runs the drawing at the case's width. Only then is the
        // tooltip checked, which holds the whole text for the cut case and nothing for the wrapped
        // one.
        wxBitmap bitmap(c.width, best.y);
        wxMemoryDC memory(bitmap);
        text->Render(memory);
        EXPECT_EQ(c.ellipsized ? c.text : wxString(), text->GetToolTipText()) << c.name;
    }
}

}  // namespace
