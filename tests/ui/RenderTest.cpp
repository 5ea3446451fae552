// Every control painted once into a bitmap, and once on screen through its paint handler: the
// drawing code must run in every state without a toolkit assertion or a crash.

#include <functional>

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

class RenderTest : public ControlTest {
  protected:
    template <typename Control>
    Control* Place(Control* control, wxSize size) {
        control->SetSize(size);
        RenderToBitmap(control);
        return control;
    }
};

TEST_F(RenderTest, EveryControlRendersInEachState) {
    const wxSize size(160, 48);

    auto* filled = Place(new FlatButton(panel, wxID_ANY, "Run"), size);
    filled->SetBackgroundColour(ThemePalette::StateGreen);
    filled->SetAccent(ThemePalette::Accent, 4);
    SendMouse(filled, wxEVT_ENTER_WINDOW, 5, 5);
    RenderToBitmap(filled);
    SendMouse(filled, wxEVT_LEFT_DOWN, 5, 5, true);
    RenderToBitmap(filled);
    SendMouse(filled, wxEVT_LEFT_UP, 5, 5);
    filled->Disable();
    RenderToBitmap(filled);
    auto* secondary = Place(new FlatButton(panel, wxID_ANY, wxString()), size);
    secondary->SetSecondary();
    RenderToBitmap(secondary);

    auto* slider = Place(new FlatSlider(panel, wxID_ANY, 10, 10, 100, "Feed"), size);
    slider->SetValue(11);
    RenderToBitmap(slider);
    Place(new FlatSlider(panel, wxID_ANY, 5, 5, 5), wxSize(1, 1));  // empty range, tiny

    auto* entry = Place(new RoundedEntry(panel, wxID_ANY, "12.5"), size);
    entry->SetBackgroundColour(ThemePalette::DroBackground);
    RenderToBitmap(entry);

    auto* choice = Place(new RoundedChoice(panel, wxID_ANY), size);
    RenderToBitmap(choice);  // nothing selected
    choice->Append("Continuous");
    RenderToBitmap(choice);

    Place(new RoundedCard(panel, ThemePalette::White, ThemePalette::Accent, 10, 3), size);
    auto* plainBox = Place(new RoundedStaticBox(panel, wxID_ANY, "Axes"), size);
    plainBox->SetAccent(ThemePalette::OuterBackground);
    RenderToBitmap(plainBox);
    Place(new RoundedStaticBox(panel, wxID_ANY, wxString()), size);
    Place(MakeRoundedStaticBox(panel, "Probe"), size);

    auto* led = Place(new LedIndicator(panel, "Limits"), size);
    led->SetState(true, ThemePalette::StateGreen);
    RenderToBitmap(led);

    auto* banner = Place(new RoundedBanner(panel), size);  // no colour yet
    banner->SetBackgroundColour(ThemePalette::StateAmber);
    RenderToBitmap(banner);
    auto* text = Place(new BannerText(banner), size);
    text->SetLabel("Program complete");
    RenderToBitmap(text);

    auto* outline = new PendantOutline(panel);
    for (int model : {0, 1, 2, 7})
        Place(outline, wxSize(120, 200))->SetModel(model);

    auto* splitter = Place(new VisibleSplitter(panel), wxSize(400, 200));
    splitter->SplitVertically(new wxPanel(splitter), new wxPanel(splitter), 200);
    RenderToBitmap(splitter);
}

TEST_F(RenderTest, TooSmallPendantOutlineDrawsOnlyItsBackground) {
    auto* outline = new PendantOutline(panel);
    outline->SetBackgroundColour(wxColour(10, 20, 30));
    outline->SetSize(23, 100);
    wxBitmap bitmap(23, 100, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        outline->Render(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 23; ++x)
            ASSERT_TRUE(image.GetRed(x, y) == 10 && image.GetGreen(x, y) == 20 &&
                        image.GetBlue(x, y) == 30)
                << "pixel " << x << "," << y;
}

TEST_F(RenderTest, PaintHandlersRunOnScreen) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* card = new RoundedCard(panel, ThemePalette::White, ThemePalette::Border, 8, 1);
    auto* cardSizer = new wxBoxSizer(wxVERTICAL);
    cardSizer->Add(new FlatButton(card, wxID_ANY, "Connect"));
    cardSizer->Add(new FlatSlider(card, wxID_ANY, 50, 10, 100, "Jog Override"));
    cardSizer->Add(new RoundedEntry(card, wxID_ANY, "100", wxSize(86, 30)));
    auto* choice = new RoundedChoice(card, wxID_ANY);
    choice->Append("X");
    cardSizer->Add(choice);
    cardSizer->Add(new LedIndicator(card, "Probe"));
    card->SetSizer(cardSizer);
    sizer->Add(card, 1, wxEXPAND);
    auto* list = new GcodeListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 100));
    wxArrayString lines;
    lines.push_back("G1 X10 Y20");
    lines.push_back("M30");
    list->SetLines(std::move(lines));
    list->SetSelection(0);
    sizer->Add(list, 0, wxEXPAND);
    panel->SetSizer(sizer);
    frame->Layout();
    panel->Layout();
    frame->Refresh();
    frame->Update();
    wxTheApp->Yield(true);
    SUCCEED();
}

}  // namespace
