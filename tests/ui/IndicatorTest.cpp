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
    auto* led = new CountingLed(panel, "Probe");
    EXPECT_FALSE(led->IsOn());
    EXPECT_TRUE(SameColour(led->GetOnColour(), kRed));
    for (const Step& s : steps) {
        const int before = led->refreshes;
        led->SetState(s.on, s.colour);
        EXPECT_EQ(led->refreshes - before, s.repaint ? 1 : 0) << s.name;
        EXPECT_EQ(led->IsOn(), s.on) << s.name;
        EXPECT_TRUE(SameColour(led->GetOnColour(), s.storedColour)) << s.name;
    }
}

TEST_F(IndicatorTest, LampHeightIs24UpToA16PixelTextElseTextPlus8) {
    bool sawSmall = false;
    bool sawLarge = false;
    for (int points : {7, 9, 20, 28}) {
        auto* led = new LedIndicator(panel, "E-Stop");
        led->SetFont(wxFont(wxFontInfo(points)));
        wxClientDC dc(led);
        dc.SetFont(led->GetFont());
        const wxSize text = dc.GetTextExtent("E-Stop");
        const wxSize best = led->GetBestSize();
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
        EXPECT_TRUE(banner->SetBackgroundColour(s.colour)) << s.name;
        EXPECT_EQ(banner->refreshes - banners, s.repaint ? 1 : 0) << s.name;
        EXPECT_EQ(child->refreshes - children, s.repaint ? 1 : 0) << s.name;
        EXPECT_EQ(grandchild->refreshes, grandchildren) << s.name << ": direct children only";
        EXPECT_EQ(banner->GetBackgroundColour(), s.colour) << s.name;
    }
    EXPECT_TRUE(banner->SetBackgroundColour(kRed)) << "the current colour answers true";
}

TEST_F(IndicatorTest, BannerTextShowsTheDetailInsteadOfTheLabel) {
    auto* text = new CountingBannerText(panel);
    text->SetLabel("Connected");
    EXPECT_EQ(text->DisplayText(), "Connected");

    int before = text->refreshes;
    text->SetLabel("Connected");
    EXPECT_EQ(text->refreshes, before) << "the same label repaints nothing";

    text->SetDetail("Older: Paused");
    EXPECT_EQ(text->DisplayText(), "Older: Paused");
    before = text->refreshes;
    text->SetLabel("Running");
    EXPECT_EQ(text->GetLabel(), "Running");
    EXPECT_EQ(text->DisplayText(), "Older: Paused");
    EXPECT_EQ(text->refreshes, before) << "a label hidden by the detail is not repainted";

    text->SetDetail("");
    EXPECT_EQ(text->DisplayText(), "Running");
    EXPECT_GT(text->refreshes, before);

    before = text->refreshes;
    text->SetForegroundColour(*wxWHITE);
    EXPECT_GT(text->refreshes, before);
}

TEST_F(IndicatorTest, BannerTextBestSizeFollowsTheShownText) {
    auto* text = new BannerText(panel);
    wxClientDC dc(text);
    dc.SetFont(text->GetFont());
    EXPECT_EQ(text->GetBestSize(), dc.GetTextExtent(" ")) << "empty text measures a blank";
    text->SetLabel("Program complete");
    EXPECT_EQ(text->GetBestSize(), dc.GetTextExtent("Program complete"));
    text->SetDetail("A much longer history entry for the banner");
    EXPECT_EQ(text->GetBestSize(), dc.GetTextExtent("A much longer history entry for the banner"));
}

}  // namespace
