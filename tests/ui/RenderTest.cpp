// Every control painted into a bitmap in each of its states, and once on screen through its paint
// handler: the drawing code runs in every state without a toolkit assertion or a crash, draws
// something, shows each change of state and uses the colours it was given.

#include <functional>
#include <map>
#include <set>
#include <string>

#include <wx/image.h>
#include <wx/sizer.h>

#include "UiTestSupport.h"
#include "ui/controls/BannerText.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/FlatSlider.h"
#include "ui/controls/GcodeListBox.h"
#include "ui/controls/LedIndicator.h"
#include "ui/controls/PendantOutline.h"
#include "ui/controls/RoundedBanner.h"
#include "ui/controls/RoundedCard.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/RoundedEntry.h"
#include "ui/controls/RoundedStaticBox.h"
#include "ui/controls/ThemePalette.h"
#include "ui/controls/VisibleSplitter.h"

namespace {

// Fixture that adds Place to ControlTest's panel and frame. Place only sizes a new control and
// returns the same pointer, so a control can be built, sized and captured in one expression, and
// RenderToImage always gets a fixed canvas.
class RenderTest : public ControlTest {
  protected:
    template <typename Control>
    Control* Place(Control* control, wxSize size) {
        control->SetSize(size);
        return control;
    }
};

TEST_F(RenderTest, EveryControlRendersInEachState) {
    const wxSize size(160, 48);
    // Pictures are keyed by name so the three tables below can look them up. Each name there must
    // match a key here exactly, because shot[...] with an unknown name inserts an empty image
    // instead of failing.
    std::map<std::string, wxImage> shot;

    auto* filled = Place(new FlatButton(panel, wxID_ANY, "Run"), size);
    filled->SetBackgroundColour(ThemePalette::StateGreen);
    filled->SetAccent(ThemePalette::Accent, 4);
    shot["button"] = RenderToImage(filled);
    // Entering, pressing and releasing go through SendMouse, so the button reaches its hovered and
    // pressed looks through its own mouse handling.
    SendMouse(filled, wxEVT_ENTER_WINDOW, 5, 5);
    shot["button hovered"] = RenderToImage(filled);
    SendMouse(filled, wxEVT_LEFT_DOWN, 5, 5, true);
    shot["button pressed"] = RenderToImage(filled);
    // The press is released before Disable, so the disabled picture comes from a released button
    // rather than a pressed one.
    SendMouse(filled, wxEVT_LEFT_UP, 5, 5);
    filled->Disable();
    shot["button disabled"] = RenderToImage(filled);
    // A secondary button with an empty label is checked only for drawing more than its background.
    auto* secondary = Place(new FlatButton(panel, wxID_ANY, wxString()), size);
    secondary->SetSecondary();
    shot["secondary button"] = RenderToImage(secondary);

    auto* slider = Place(new FlatSlider(panel, wxID_ANY, 10, 10, 100, "Feed"), size);
    // The slider starts at its minimum of 10; moving to 60 must change the picture.
    shot["slider at 10"] = RenderToImage(slider);
    slider->SetValue(60);
    shot["slider at 60"] = RenderToImage(slider);
    // With minimum, maximum and value all 5 and a 1×1 size, nothing can be drawn. The plain set
    // below expects a single colour, so this shot only proves the drawing code copes with an empty
    // range.
    shot["slider, empty range, tiny"] =
        RenderToImage(Place(new FlatSlider(panel, wxID_ANY, 5, 5, 5), wxSize(1, 1)));

    auto* entry = Place(new RoundedEntry(panel, wxID_ANY, "12.5"), size);
    shot["entry"] = RenderToImage(entry);
    entry->SetBackgroundColour(ThemePalette::DroBackground);
    shot["entry coloured"] = RenderToImage(entry);

    auto* choice = Place(new RoundedChoice(panel, wxID_ANY), size);
    // An empty choice with no selection must still draw its frame; appending and selecting item 0
    // must change the picture.
    shot["choice, nothing selected"] = RenderToImage(choice);
    choice->Append("Continuous");
    choice->SetSelection(0);
    shot["choice with its item"] = RenderToImage(choice);

    // The card's fill is given as White, and the fills table later expects that colour to appear.
    shot["card"] = RenderToImage(
        Place(new RoundedCard(panel, ThemePalette::White, ThemePalette::Accent, 10, 3), size));
    auto* plainBox = Place(new RoundedStaticBox(panel, wxID_ANY, "Axes"), size);
    shot["box"] = RenderToImage(plainBox);
    plainBox->SetAccent(ThemePalette::White);
    shot["box with accent"] = RenderToImage(plainBox);
    // An empty caption must look different from the "Axes" box, so the caption text is what gets
    // drawn.
    shot["box without caption"] =
        RenderToImage(Place(new RoundedStaticBox(panel, wxID_ANY, wxString()), size));
    // The box from MakeRoundedStaticBox is held to the same "draws something" check as the plain
    // box.
    shot["probe box"] = RenderToImage(Place(MakeRoundedStaticBox(panel, "Probe"), size));

    auto* led = Place(new LedIndicator(panel, "Limits"), size);
    shot["lamp off"] = RenderToImage(led);
    led->SetState(true, ThemePalette::StateGreen);
    shot["lamp on"] = RenderToImage(led);

    auto* banner = Place(new RoundedBanner(panel), size);
    shot["banner without colour"] = RenderToImage(banner);
    banner->SetBackgroundColour(ThemePalette::StateAmber);
    shot["banner amber"] = RenderToImage(banner);
    // BannerText is a child of the banner. Empty, it is in the plain set, so it must draw nothing
    // but background; setting a label must change the picture.
    auto* text = Place(new BannerText(banner), size);
    shot["banner text empty"] = RenderToImage(text);
    text->SetLabel("Program complete");
    shot["banner text"] = RenderToImage(text);

    auto* outline = Place(new PendantOutline(panel), wxSize(120, 200));
    // Models 0, 1 and 2 must each differ from the others. Model 7 is compared below and must match
    // model 1.
    for (int model : {0, 1, 2, 7}) {
        outline->SetModel(model);
        shot["pendant " + std::to_string(model)] = RenderToImage(outline);
    }

    auto* splitter = Place(new VisibleSplitter(panel), wxSize(400, 200));
    // An unsplit splitter has no sash to draw, so it is in the plain set. Splitting it at 200 must
    // add something visible.
    shot["splitter"] = RenderToImage(splitter);
    splitter->SplitVertically(new wxPanel(splitter), new wxPanel(splitter), 200);
    shot["splitter split"] = RenderToImage(splitter);

    // Each picture holds more than the cleared background, except where nothing is to be drawn.
    const std::set<std::string> plain = {"banner text empty", "slider, empty range, tiny",
                                         "splitter"};
    // ColourCount of 1 means only the cleared background is there; more than one means the control
    // drew on it.
    for (const auto& [name, image] : shot) {
        if (plain.count(name))
            EXPECT_EQ(ColourCount(image), 1u) << name;
        else
            EXPECT_GT(ColourCount(image), 1u) << name << ": only the background was drawn";
    }
    // Every change of state shows.
    const char* differ[][2] = {
        {"button", "button hovered"},
        {"button hovered", "button pressed"},
        {"button", "button disabled"},
        {"slider at 10", "slider at 60"},
        {"entry", "entry coloured"},
        {"choice, nothing selected", "choice with its item"},
        {"box", "box with accent"},
        {"box", "box without caption"},
        {"lamp off", "lamp on"},
        {"banner without colour", "banner amber"},
        {"banner text empty", "banner text"},
        {"pendant 0", "pendant 1"},
        {"pendant 0", "pendant 2"},
        {"pendant 1", "pendant 2"},
        {"splitter", "splitter split"},
    };
    // Each pair is one change of state, and the two pictures must not match.
    for (const auto& d : differ)
        EXPECT_FALSE(SamePicture(shot[d[0]], shot[d[1]])) << d[0] << " looks like " << d[1];
    EXPECT_TRUE(SamePicture(shot["pendant 1"], shot["pendant 7"]))
        << "an unknown model is drawn as the generic keyboard";
    // The fills are the colours the controls were given.
    const std::pair<const char*, wxColour> fills[] = {
        {"button", ThemePalette::StateGreen},
        {"entry coloured", ThemePalette::DroBackground},
        {"card", ThemePalette::White},
        {"box with accent", ThemePalette::White},
        {"banner amber", ThemePalette::StateAmber},
    };
    // HasColour proves the given colour actually reached the pixels, not just that something was
    // drawn.
    for (const auto& [name, colour] : fills)
        EXPECT_TRUE(HasColour(shot[name], colour)) << name << " lacks its fill";
}

// Every pixel must end up as the outline's own background colour. The outline is 23 pixels wide,
// so Render must fill its background even when it draws nothing else.
TEST_F(RenderTest, TooSmallPendantOutlineDrawsOnlyItsBackground) {
    auto* outline = new PendantOutline(panel);
    outline->SetBackgroundColour(wxColour(10, 20, 30));
    outline->SetSize(23, 100);
    // A 24-bit bitmap cleared to white first: any pixel Render leaves untouched stays white and
    // fails the check.
    wxBitmap bitmap(23, 100, 24);
    {
        // The DC lives in its own block so it releases the bitmap before ConvertToImage reads it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        outline->Render(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    // ASSERT stops at the first wrong pixel, instead of reporting up to 2300 failures.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 23; ++x)
            ASSERT_TRUE(image.GetRed(x, y) == 10 && image.GetGreen(x, y) == 20 &&
                        image.GetBlue(x, y) == 30)
                << "pixel " << x << "," << y;
}

// Real controls are laid out in a visible frame, and each is checked to receive at least one
// wxEVT_PAINT through the normal repaint path.
TEST_F(RenderTest, PaintHandlersRunOnScreen) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* card = new RoundedCard(panel, ThemePalette::White, ThemePalette::Border, 8, 1);
    auto* cardSizer = new wxBoxSizer(wxVERTICAL);
    auto* button = new FlatButton(card, wxID_ANY, "Connect");
    auto* slider = new FlatSlider(card, wxID_ANY, 50, 10, 100, "Jog Override");
    auto* entry = new RoundedEntry(card, wxID_ANY, "100", wxSize(86, 30));
    auto* choice = new RoundedChoice(card, wxID_ANY);
    choice->Append("X");
    auto* led = new LedIndicator(card, "Probe");
    for (wxWindow* w : std::initializer_list<wxWindow*>{button, slider, entry, choice, led})
        cardSizer->Add(w);
    card->SetSizer(cardSizer);
    sizer->Add(card, 1, wxEXPAND);
    auto* list = new GcodeListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 100));
    list->SetLines(ProgramListOf("G1 X10 Y20\nM30\n"));
    list->SetSelection(0);
    sizer->Add(list, 0, wxEXPAND);
    panel->SetSizer(sizer);
    // Both Layouts run so every control has its size inside the sizers before any repaint is
    // requested.
    frame->Layout();
    panel->Layout();

    // Each control's own paint handler runs after these (the event is skipped on to it).
    const std::pair<const char*, wxWindow*> controls[] = {
        {"card", card},     {"button", button}, {"slider", slider},     {"entry", entry},
        {"choice", choice}, {"lamp", led},      {"program list", list},
    };
    std::map<wxWindow*, int> paints;
    for (const auto& [name, window] : controls) {
        // Each counter is keyed by the window captured by value. Skip lets the control's own paint
        // handler still draw.
        window->Bind(wxEVT_PAINT, [&paints, w = window](wxPaintEvent& event) {
            ++paints[w];
            event.Skip();
        });
    }
    // The predicate becomes true once each of the seven controls has counted at least one paint.
    const bool allPainted = RepaintUntil(frame, [&] {
        for (const auto& [name, window] : controls)
            if (paints[window] == 0)
                return false;
        return true;
    });
    EXPECT_TRUE(allPainted);
    // Checking each control separately names the one that never painted when allPainted is false.
    for (const auto& [name, window] : controls)
        EXPECT_GT(paints[window], 0) << name << " was never painted on screen";
}

}  // namespace
