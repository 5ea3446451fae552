// The jog and I/O panel (the right-hand column of the main tab: outputs, input lamps, the jog
// grid with its speed controls, spindle and probe), the action bar under the notebook (connect,
// the status banner, the feed override, Run, Pause, Reverse), the read-out cards of the main tab
// and the pictures they show.

#include "ui/JogPanel.h"

#include <wx/bmpbuttn.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include "core/Translation.h"
#include "core/Units.h"
#include "ui/JogInputs.h"
#include "ui/MainTab.h"
#include "ui/MyFrame.h"
#include "ui/SettingsTab.h"
#include "ui/controls/BannerText.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/FlatSlider.h"
#include "ui/controls/JogButton.h"
#include "ui/controls/LedIndicator.h"
#include "ui/controls/RoundedBanner.h"
#include "ui/controls/RoundedCard.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/RoundedEntry.h"
#include "ui/controls/RoundedStaticBox.h"
#include "ui/controls/ThemePalette.h"

namespace {

// The output buttons and override steppers are blue. The inputs box, probe box and feed card share
// one background. The spindle box has its own background. Both the spindle slider and the
// jog-speed slider are filled green.
const wxColour kOutputsBlue{62, 110, 158};
const wxColour kInputsBackground{226, 234, 247};
const wxColour kSpindleBackground{209, 250, 229};
const wxColour kSliderGreen{22, 163, 74};

// Default family and normal style; bold is asked for only by the feed entry below.
wxFont PointFont(int points, bool bold = false) {
    return wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                  bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
}

// A group box of the jog card in its box sizer.
RoundedStaticBoxSizer* MakeBox(wxWindow* parent, const wxString& caption, int orient,
                               const wxColour& background) {
    // The box takes the colour as both fill and accent. Widgets that belong inside it must be
    // created with GetStaticBox() of the returned sizer as their parent.
    auto* box = new RoundedStaticBox(parent, wxID_ANY, caption);
    box->SetBackgroundColour(background);
    box->SetAccent(background);
    return new RoundedStaticBoxSizer(box, orient);
}

// The jog column's width, pixels.
constexpr int kJogColumnWidth = 320;

// Widens `button` to hold its label and the widest of the texts of `keys`, with a small margin.
void FitLabels(wxWindow* button, std::initializer_list<const char*> keys) {
    // It measures in the button's current font, so the font must be set before the call, as
    // MakeFlat does. For example, with a 70 px label and a widest key text of 90 px, the minimum
    // width becomes the larger of the old one and 110. It only ever widens.
    wxClientDC dc(button);
    dc.SetFont(button->GetFont());
    int widest = dc.GetTextExtent(button->GetLabel()).x;
    for (const char* key : keys)
        widest = std::max(widest, dc.GetTextExtent(Tr(key)).x);
    const wxSize min = button->GetMinSize();
    button->SetMinSize(wxSize(std::max(min.x, widest + 20), min.y));
}

// `size` is the button's smallest size; a label that needs more widens it.
FlatButton* MakeFlat(wxWindow* parent, const wxString& label, const wxColour& fill, int points,
                     const wxSize& size = wxDefaultSize) {
    auto* button = new FlatButton(parent, wxID_ANY, label, wxDefaultPosition, size);
    button->SetBackgroundColour(fill);
    button->SetFont(PointFont(points));
    // The given size becomes the minimum only when passed; FitLabels with no keys then widens it
    // to the label's own width plus 20.
    if (size != wxDefaultSize)
        button->SetMinSize(size);
    FitLabels(button, {});
    return button;
}

wxTextCtrl* MakeSmallText(wxWindow* parent, const wxString& value, int width, long style) {
    // The width is fixed and the height is left at the default.
    auto* text = new wxTextCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxSize(width, -1),
                                style, wxDefaultValidator, "text");
    return text;
}

}  // namespace

wxBitmap MakeJogButtonBitmap(const wxColour& background, const wxColour& colour, int arrowKind,
                             int width, const wxString& label) {
    // The clamp to 8 keeps the rounded rectangle's width (width - 4) positive. At width 80 the
    // rectangle spans x 2 to 78 and y 2 to 42, and a label is centred at x 40, y 22, the middle of
    // that rectangle.
    width = std::max(8, width);
    wxBitmap bitmap(width, kJogButtonHeight, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    // Without a graphics context the bitmap stays plain background, with no face or arrow.
    if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)}) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(colour));
        gc->DrawRoundedRectangle(2, 2, width - 4, 40, 9);
        if (!label.empty()) {
            gc->SetFont(wxFont(wxFontInfo(wxSize(0, 22)).Bold()), *wxWHITE);
            double w = 0, h = 0;
            gc->GetTextExtent(label, &w, &h);
            gc->DrawText(label, width / 2.0 - w / 2, 22 - h / 2);
        } else {
            // JogArrowTriangle supplies the three corners for this arrow kind at this width; they
            // are filled white on the coloured face.
            const auto corners = JogArrowTriangle(arrowKind, width);
            wxGraphicsPath path = gc->CreatePath();
            path.MoveToPoint(corners[0].x, corners[0].y);
            path.AddLineToPoint(corners[1].x, corners[1].y);
            path.AddLineToPoint(corners[2].x, corners[2].y);
            path.CloseSubpath();
            gc->SetBrush(*wxWHITE_BRUSH);
            gc->FillPath(path);
        }
    }
    // The bitmap is released from the memory DC before it is returned, as wxWidgets requires
    // before a bitmap is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap LoadResourceBitmap(const wxString& fileName) {
    // An empty path or a failed load gives an invalid bitmap; speedButton below falls back to a
    // plain square in that case.
    const wxString path = FindResourceFile(fileName);
    if (path.empty())
        return wxBitmap();
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG) || !image.IsOk())
        return wxBitmap();
    // wxImage keeps three RGB bytes per pixel and a separate one-byte alpha plane. A 24 by 24
    // picture has 576 pixels, so 1728 RGB bytes and 576 alpha bytes.
    const size_t pixels = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
    std::vector<uint8_t> rgb(image.GetData(), image.GetData() + pixels * 3);
    std::vector<uint8_t> alpha;
    // An image without alpha passes an empty alpha vector.
    if (image.HasAlpha())
        alpha.assign(image.GetAlpha(), image.GetAlpha() + pixels);
    TintAndFlatten(rgb, alpha, kAccentColour, kJogBoxBackground);
    // The RGB that TintAndFlatten leaves is written back and the alpha is then dropped, so the
    // bitmap shows exactly those bytes, fully opaque.
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    if (image.HasAlpha())
        image.ClearAlpha();
    return wxBitmap(image);
}

wxPanel* MyFrame::MakeReadoutCard(wxWindow* parent, int height, const wxFont& font,
                                  wxTextCtrl*& text) {
    auto* card = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    // This paint style is needed for wxAutoBufferedPaintDC and keeps the toolkit from erasing the
    // card; the paint handler below draws all of it.
    card->SetBackgroundStyle(wxBG_STYLE_PAINT);
    card->SetMinSize(wxSize(100, height));
    // The caller receives the text control through `text`; it starts as "0000.00".
    text = new wxTextCtrl(card, wxID_ANY, "0000.00", wxDefaultPosition, wxDefaultSize,
                          wxTE_PROCESS_ENTER | wxTE_CENTRE | wxBORDER_NONE, wxDefaultValidator,
                          "text");
    text->SetFont(font);
    text->SetBackgroundColour(ThemePalette::DroBackground);
    text->SetForegroundColour(ThemePalette::DroText);
    auto* box = new wxBoxSizer(wxVERTICAL);
    // Two equal stretch spacers centre the text vertically at any card height, with 8 px on each
    // side.
    box->AddStretchSpacer(1);
    box->Add(text, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    box->AddStretchSpacer(1);
    card->SetSizer(box);
    card->Bind(wxEVT_PAINT, [card](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(card);
        // White goes down first so the corners outside the radius-9 rectangle show white. The
        // rectangle's fill matches the text control's background, so the entry blends into the
        // card.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)}) {
            const wxSize size = card->GetClientSize();
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(ThemePalette::DroBackground));
            gc->DrawRoundedRectangle(0, 0, size.x, size.y, 9);
        }
    });
    return card;
}

void MyFrame::BuildJogPanel(wxGridBagSizer* root) {
    JogPanelControls& p = jogPanel;
    const SettingsValues& settings = settingsStore.Values();

    // 1. The jog card.
    auto* card = new RoundedCard(this, ThemePalette::White, ThemePalette::Accent, 10, 3);
    p.jogCard = card;
    // One width whatever the banner, the tabs or the language hold, narrow enough for a
    // 1024-pixel screen: the boxes below fit into it (the lamps wrap, the buttons share it).
    card->SetMinSize(wxSize(kJogColumnWidth, -1));
    auto* cardGrid = new wxGridBagSizer(5, 5);

    // 2a. Outputs.
    RoundedStaticBoxSizer* outputs =
        MakeBox(card, Tr("jog.outputs"), wxVERTICAL, ThemePalette::White);
    // Every widget of a group box is created with that box as its parent, here and in the boxes
    // below.
    wxWindow* outBox = outputs->GetStaticBox();
    auto* outGrid = new wxGridBagSizer(6, 5);
    const wxFont smallFont = PointFont(8);
    // Pointers to the frame's three output-button members, so the loop can store each new button
    // in its member.
    wxWindow** outButtons[3] = {&out1Button, &out2Button, &out3Button};
    const char* const outLabels[3] = {"Out1 (F5)", "Out2 (F6)", "Out3 (F7)"};
    for (int i = 0; i < 3; ++i) {
        FlatButton* button = MakeFlat(outBox, outLabels[i], kOutputsBlue, 8);
        button->SetAccent(kOutputsBlue, 4);
        wxClientDC dc(button);
        dc.SetFont(smallFont);
        // This replaces the minimum MakeFlat set: the label's width in the same 8-point font plus
        // 16, and a height of 30.
        button->SetMinSize(wxSize(dc.GetTextExtent(outLabels[i]).x + 16, 30));
        *outButtons[i] = button;
        outGrid->Add(button, wxGBPosition(0, i), wxGBSpan(1, 1), wxEXPAND);
    }
    // Rows 2 to 5: built and hidden (nothing the operator reaches changes the override).
    std::vector<wxWindow*> hidden;
    // Each widget added through this lambda is recorded, so it can be taken out of layout after
    // the grid is complete.
    auto addHidden = [&](wxWindow* w, int row, int col, int span = 1) {
        outGrid->Add(w, wxGBPosition(row, col), wxGBSpan(1, span), wxEXPAND);
        hidden.push_back(w);
    };
    addHidden(new wxStaticText(outBox, wxID_ANY, Tr("label.spindle_rpm")), 2, 0);
    // The hidden RPM and override widgets still get their handlers at the end of this method.
    p.spindleRpmText = MakeSmallText(outBox, "0", 60, wxTE_PROCESS_ENTER | wxTE_CENTRE);
    addHidden(p.spindleRpmText, 2, 1);
    addHidden(new wxStaticText(outBox, wxID_ANY, Tr("label.true_rpm")), 3, 0);
    wxTextCtrl* trueRpm = MakeSmallText(outBox, "0", 60, wxTE_READONLY);
    trueRpm->SetForegroundColour(wxColour(125, 125, 125));
    trueRpmText = trueRpm;
    addHidden(trueRpm, 3, 1);
    addHidden(new wxStaticText(outBox, wxID_ANY, Tr("label.spindle_override")), 4, 0, 3);
    auto* overrideRow = new wxBoxSizer(wxHORIZONTAL);
    p.spindleOverrideDown = MakeFlat(outBox, "-", kOutputsBlue, 10, wxSize(36, 30));
    p.spindleOverrideText = MakeSmallText(outBox, "100%", 60, wxTE_PROCESS_ENTER | wxTE_CENTRE);
    p.spindleOverrideText->SetFont(PointFont(14));
    p.spindleOverrideUp = MakeFlat(outBox, "+", kOutputsBlue, 10, wxSize(36, 30));
    for (wxWindow* w : {p.spindleOverrideDown, static_cast<wxWindow*>(p.spindleOverrideText),
                        p.spindleOverrideUp}) {
        overrideRow->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        hidden.push_back(w);
    }
    outGrid->Add(overrideRow, wxGBPosition(5, 0), wxGBSpan(1, 3));
    // The three output buttons in row 0 share the box's width equally.
    for (int c = 0; c < 3; ++c)
        outGrid->AddGrowableCol(c);
    outputs->Add(outGrid, 0, wxEXPAND | wxALL, 2);
    for (wxWindow* w : hidden) {
        // Most hidden widgets leave outGrid here. The three override widgets sit in overrideRow
        // instead, so outGrid's Detach returns false and overrideRow's removes them. They stay
        // children of outBox and keep their pointers, but take no space once detached and hidden.
        outGrid->Detach(w) || overrideRow->Detach(w);
        w->Hide();
    }

    // 2b. Inputs.
    RoundedStaticBoxSizer* inputs =
        MakeBox(card, Tr("jog.inputs"), wxHORIZONTAL, kInputsBackground);
    wxWindow* inBox = inputs->GetStaticBox();
    eStopLed = new LedIndicator(inBox, Tr("jog.lamp_estop"));
    limitsLed = new LedIndicator(inBox, Tr("jog.lamp_limits"));
    probeLed = new LedIndicator(inBox, Tr("jog.lamp_probe"));
    // Long lamp names (Spanish, French) go onto a second row rather than widen the column.
    auto* lamps = new wxWrapSizer(wxHORIZONTAL);
    // With a 6 px margin on every side, a lamp that does not fit wraps to the next row.
    for (LedIndicator* led : {eStopLed, limitsLed, probeLed})
        lamps->Add(led, 0, wxALL, 6);
    inputs->Add(lamps, 1, wxEXPAND);

    // 2c. The jog box.
    RoundedStaticBoxSizer* jogs =
        MakeBox(card, Tr("jog.controls"), wxVERTICAL, ToColour(kJogBoxBackground));
    wxWindow* jogBox = jogs->GetStaticBox();
    auto* jogGrid = new wxGridBagSizer(2, 2);
    // Grid cells of X+, X-, Y+, Y-, Z+, Z-, A+, A- (the spec list's order).
    static const wxGBPosition kCells[8] = {{1, 2}, {1, 0}, {0, 1}, {2, 1},
                                           {0, 2}, {2, 2}, {0, 0}, {2, 0}};
    const auto& specs = JogButtonSpecs();
    for (size_t i = 0; i < specs.size(); ++i) {
        const JogButtonSpec& spec = specs[i];
        // Every button starts at kJogButtonStartWidth; OnJogCardSize redraws all of them once the
        // slider's width is known.
        auto* button = new JogButton(
            jogBox, spec.id,
            MakeJogButtonBitmap(ToColour(kJogBoxBackground), ToColour(spec.colour),
                                spec.arrowKind, kJogButtonStartWidth, spec.label));
        p.jogButtons.push_back(button);
        jogGrid->Add(button, kCells[i], wxGBSpan(1, 1), wxALIGN_CENTER);
    }
    p.jogModeChoice = new RoundedChoice(jogBox, wxID_ANY, wxSize(64, 30));
    for (const char* item : kJogModeItems)
        p.jogModeChoice->Append(item);
    // The first of kJogModeItems is selected at start.
    p.jogModeChoice->SetSelection(0);
    p.jogModeChoice->SetToolTip(Tr("tooltip.jog_mode"));
    jogGrid->Add(p.jogModeChoice, wxGBPosition(1, 1), wxGBSpan(1, 1), wxALIGN_CENTER);
    // What the step modes count: motor steps, not millimetres.
    auto* stepUnit = new wxStaticText(jogBox, wxID_ANY, Tr("jog.step_modes"));
    stepUnit->SetFont(PointFont(8));
    stepUnit->SetForegroundColour(ThemePalette::TextMuted);
    stepUnit->SetToolTip(Tr("tooltip.jog_mode"));
    // Under the 3 by 3 grid, row 3 holds this note, row 4 the speed stepper and row 5 the reset
    // button, each spanning or filling all three columns.
    jogGrid->Add(stepUnit, wxGBPosition(3, 0), wxGBSpan(1, 3), wxALIGN_CENTER);

    auto speedButton = [&](const char* file) {
        wxBitmap picture = LoadResourceBitmap(file);
        if (!picture.IsOk()) {  // a missing picture: a plain button that still works
            // A 24 by 24 square in the jog box's background keeps the button clickable without its
            // picture.
            picture = wxBitmap(24, 24, 24);
            wxMemoryDC dc(picture);
            dc.SetBackground(wxBrush(ToColour(kJogBoxBackground)));
            dc.Clear();
        }
        auto* button = new wxBitmapButton(jogBox, wxID_ANY, picture, wxDefaultPosition,
                                          wxDefaultSize, wxBORDER_NONE, wxDefaultValidator,
                                          "button");
        button->SetBackgroundColour(ToColour(kJogBoxBackground));
        return button;
    };
    p.jogSpeedDownButton = speedButton("minus.png");
    jogSpeedEntry = new wxTextCtrl(jogBox, kJogSpeedEntryId, "100%", wxDefaultPosition,
                                   wxSize(76, -1), wxTE_PROCESS_ENTER | wxTE_CENTRE,
                                   wxDefaultValidator, "text");
    jogSpeedEntry->SetFont(PointFont(14));
    p.jogSpeedUpButton = speedButton("plus.png");
    jogGrid->Add(p.jogSpeedDownButton, wxGBPosition(4, 0), wxGBSpan(1, 1), wxALIGN_CENTER);
    jogGrid->Add(jogSpeedEntry, wxGBPosition(4, 1), wxGBSpan(1, 1), wxALIGN_CENTER);
    jogGrid->Add(p.jogSpeedUpButton, wxGBPosition(4, 2), wxGBSpan(1, 1), wxALIGN_CENTER);
    p.resetSpeedButton = MakeFlat(jogBox, Tr("button.reset_speed"), ThemePalette::Accent, 13, wxSize(60, 40));
    jogGrid->Add(p.resetSpeedButton, wxGBPosition(5, 0), wxGBSpan(1, 3), wxEXPAND);
    jogs->Add(jogGrid, 0, wxALIGN_CENTER | wxALL, 2);
    // The slider starts at the runtime's jog percentage, with a range of 10 to 100 in steps of 10.
    p.jogSpeedSlider = new FlatSlider(jogBox, wxID_ANY, runtime.jogPercent.load(), 10, 100,
                                      Tr("jog.speed_slider"));
    p.jogSpeedSlider->SetStep(10);
    p.jogSpeedSlider->SetFillColour(kSliderGreen);
    jogs->Add(p.jogSpeedSlider, 0, wxEXPAND | wxALL, 4);

    // 2d. Spindle.
    RoundedStaticBoxSizer* spindle =
        MakeBox(card, Tr("jog.spindle"), wxVERTICAL, kSpindleBackground);
    wxWindow* spindleBox = spindle->GetStaticBox();
    auto* rpmRow = new wxBoxSizer(wxHORIZONTAL);
    p.spindleRpmEntry = new RoundedEntry(spindleBox, wxID_ANY, "0", wxSize(110, 36));
    p.spindleRpmEntry->SetFont(PointFont(18));
    p.spindleRpmEntry->SetBackgroundColour(ThemePalette::White);
    p.spindleRpmEntry->SetEntryToolTip(Tr("tooltip.spindle_rpm"));
    rpmRow->Add(p.spindleRpmEntry, 0, wxALIGN_CENTER_VERTICAL);
    rpmRow->Add(new wxStaticText(spindleBox, wxID_ANY, Tr("label.rpm")), 0,
                wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    spindle->Add(rpmRow, 0, wxALL, 2);
    // The range is 0 to 100; its start is derived from the current spindle RPM and the maximum
    // RPM.
    p.spindleSlider = new FlatSlider(
        spindleBox, wxID_ANY, InitialSpindleSliderValue(runtime.spindleRpm.load(),
                                                        runtime.maxRpm.load()),
        0, 100);
    p.spindleSlider->SetFillColour(kSliderGreen);
    p.spindleSlider->SetToolTip(Tr("tooltip.spindle_slider"));
    spindle->Add(p.spindleSlider, 0, wxEXPAND | wxALL, 4);

    // 2e. Probe.
    RoundedStaticBoxSizer* probe = MakeBox(card, Tr("jog.probe"), wxHORIZONTAL, kInputsBackground);
    wxWindow* probeBox = probe->GetStaticBox();
    probeZButton = MakeFlat(probeBox, Tr("button.probe_z"), ThemePalette::Teal, 11, wxSize(60, 32));
    findCornerButton =
        MakeFlat(probeBox, Tr("button.find_corner"), ThemePalette::Accent, 11, wxSize(60, 32));

    // Wide enough for the inch form (three decimals and more) without clipping. The store
    // fills and reads it by its role, the find-corner handler reads it by name.
    p.findCornerDiameterEntry = new RoundedEntry(
        probeBox, wxID_ANY, ::FormatLength(settings.findCornerDiameterMm, 2), wxSize(68, 32));
    p.findCornerDiameterEntry->SetEntryToolTip(Tr("tooltip.find_corner_diameter"));
    // The frame keeps the inner text control, and the settings map holds the same control under
    // its role.
    findCornerDiameterEntry = p.findCornerDiameterEntry->GetTextCtrl();
    settingsControls[SettingsControl::FindCornerDiameterEntry] = findCornerDiameterEntry;
    auto* unitText = new wxStaticText(probeBox, wxID_ANY, UnitSuffix());
    // When the settings tab does not exist yet, this label is not registered with it.
    if (settingsTab != nullptr)
        settingsTab->AddUnitLabel(unitText, "%s");
    probe->Add(probeZButton, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    probe->Add(findCornerButton, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    probe->Add(new wxStaticText(probeBox, wxID_ANY, "D"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    probe->Add(p.findCornerDiameterEntry, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    probe->Add(unitText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);

    // The five boxes stack in rows 0 to 4 of a single growable column, so each takes the card's
    // full width.
    int row = 0;
    for (wxSizer* box : {static_cast<wxSizer*>(outputs), static_cast<wxSizer*>(inputs),
                         static_cast<wxSizer*>(jogs), static_cast<wxSizer*>(spindle),
                         static_cast<wxSizer*>(probe)})
        cardGrid->Add(box, wxGBPosition(row++, 0), wxGBSpan(1, 1), wxEXPAND);
    cardGrid->AddGrowableCol(0);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);
    cardBox->Add(cardGrid, 1, wxEXPAND | wxALL, 10);
    card->SetSizer(cardBox);
    // The jog card goes in row 0, column 1 of the window's root grid.
    root->Add(card, wxGBPosition(0, 1), wxGBSpan(1, 1), wxEXPAND);

    // 3. The action bar.
    auto* bar = new RoundedCard(this, ThemePalette::White, ThemePalette::Accent, 10, 3);
    bar->SetMinSize(wxSize(-1, 70));
    auto* barGrid = new wxGridBagSizer(0, 8);
    connectButton = MakeFlat(bar, Tr("button.connect"), ThemePalette::Accent, 12, wxSize(110, 40));
    auto* banner = new RoundedBanner(bar);
    bannerPanel = banner;
    auto* bannerLabel = new BannerText(banner);
    bannerLabel->SetFont(PointFont(12));
    bannerText = bannerLabel;
    auto* bannerBox = new wxBoxSizer(wxHORIZONTAL);
    // The text takes the banner's whole width and wraps or ends in an ellipsis inside it.
    bannerBox->Add(bannerLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    banner->SetSizer(bannerBox);
    // The wheel is bound on both the banner and its label because wxWidgets mouse events do not
    // travel up to the parent window.
    banner->Bind(wxEVT_MOUSEWHEEL, &MyFrame::OnBannerWheel, this);
    bannerLabel->Bind(wxEVT_MOUSEWHEEL, &MyFrame::OnBannerWheel, this);

    auto* feedCard = new RoundedCard(bar, kInputsBackground, ThemePalette::Border, 8, 1);
    p.feedOverrideSlider = new FlatSlider(feedCard, wxID_ANY, runtime.feedOverridePercent.load(),
                                          10, 100, Tr("jog.feed_override"));
    p.feedOverrideSlider->SetStep(5);
    p.feedOverrideSlider->SetToolTip(Tr("tooltip.feed_override_percentage"));
    p.feedOverrideSlider->SetBackgroundColour(kInputsBackground);
    // The feed override slider moves in steps of 5 between 10 and 100, starting from the runtime's
    // feed override.
    p.feedOverrideSlider->SetMinSize(wxSize(170, 40));  // its caption and value side by side
    auto* feed = new RoundedEntry(feedCard, wxID_ANY, ::FormatLength0(0), wxSize(86, 36));
    feed->SetFont(PointFont(15, true));
    feed->SetBackgroundColour(ThemePalette::White);
    feedEntry = feed->GetTextCtrl();
    // The unit label begins as the unit suffix plus "/min", the same text its registered format
    // "%s/min" produces.
    p.feedUnitText = new wxStaticText(feedCard, wxID_ANY, UnitSuffix() + "/min");
    if (settingsTab != nullptr)
        settingsTab->AddUnitLabel(p.feedUnitText, "%s/min");
    auto* feedBox = new wxBoxSizer(wxHORIZONTAL);
    feedBox->Add(p.feedOverrideSlider, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    feedBox->Add(feed, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    feedBox->Add(p.feedUnitText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    feedCard->SetSizer(feedBox);

    runButton = MakeFlat(bar, Tr("button.run"), ThemePalette::StateGreen, 12, wxSize(100, 40));
    pauseButton =
        MakeFlat(bar, Tr("button.pause"), ThemePalette::StateDarkYellow, 12, wxSize(100, 40));
    // Pause and Reverse start disabled; only Connect and Run are usable when the bar first shows.
    pauseButton->Enable(false);
    reverseButton = MakeFlat(bar, Tr("button.reverse"), ThemePalette::Accent, 12, wxSize(100, 40));
    reverseButton->Enable(false);
    // Each wide enough for every label it shows, so a state change never moves the bar.
    FitLabels(connectButton, {"button.connect", "button.connecting", "button.connect_spaced",
                              "button.disconnect_spaced"});
    FitLabels(runButton, {"button.run", "button.cancel", "button.reset"});
    FitLabels(pauseButton, {"button.pause", "button.pausing", "button.resume"});
    FitLabels(reverseButton, {"button.reverse"});
    int column = 0;
    // The bar's columns are 0 Connect, 1 banner, 2 feed card, 3 Run, 4 Pause and 5 Reverse, all in
    // row 0.
    for (wxWindow* w : {connectButton, static_cast<wxWindow*>(banner),
                        static_cast<wxWindow*>(feedCard), runButton, pauseButton, reverseButton})
        barGrid->Add(w, wxGBPosition(0, column++), wxGBSpan(1, 1),
                     wxEXPAND | wxALIGN_CENTER_VERTICAL);
    barGrid->AddGrowableRow(0);
    // Only the banner's column takes extra width, so the buttons and the feed card stay at their
    // minimum. The growable row lets every control fill the bar's height.
    barGrid->AddGrowableCol(1, 4);
    auto* barBox = new wxBoxSizer(wxVERTICAL);
    barBox->Add(barGrid, 1, wxEXPAND | wxALL, 8);
    bar->SetSizer(barBox);
    p.actionBar = bar;

    // The handlers this panel binds itself; the buttons' are bound with the frame's.
    p.spindleRpmEntry->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) {
        jogInputs->jog.OnSpindleRpmEntry(e.GetString());
    });
    p.spindleSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
        jogInputs->jog.OnSpindleSlider(e.GetInt());
    });
    p.spindleRpmText->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) {
        jogInputs->jog.OnSpindleRpmText(e.GetString());
    });
    p.spindleOverrideText->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) {
        jogInputs->jog.OnSpindleOverrideText(e.GetString());
    });
    // The hidden override steppers move the spindle override by 10 per press, down or up.
    p.spindleOverrideDown->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        jogInputs->jog.OnBtnSpindleOverrideStep(-10);
    });
    p.spindleOverrideUp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        jogInputs->jog.OnBtnSpindleOverrideStep(+10);
    });
    p.feedOverrideSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
        jogInputs->jog.OnFeedOverrideSlider(e.GetInt());
    });
    feed->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) {
        jogInputs->jog.OnFeedEntry(e.GetString());
    });
    p.resetSpeedButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        jogInputs->jog.OnBtnResetSpeed();
    });
    p.jogSpeedSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
        jogInputs->jog.OnJogSpeedSlider(e.GetInt());
    });
    p.jogModeChoice->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        jogInputs->jog.ShowJogModeBanner();
    });
    // A change in the card's size can change the jog slider's width, which sets the jog button
    // width.
    card->Bind(wxEVT_SIZE, &MyFrame::OnJogCardSize, this);

    // The About page last; the optional tabs follow their settings from the start, inserted
    // before it (Macros, then Logs).
    BuildAboutPage();
    ShowMacrosTab(ReadMacroEditorSetting());
    ShowLogsTab(ReadLogsTabSetting());
}

void MyFrame::OnJogCardSize(wxSizeEvent& event) {
    // Skip lets the default size handling and sizer layout go on as well.
    event.Skip();
    JogPanelControls& p = jogPanel;
    // Until the slider and the buttons exist there is nothing to resize.
    if (p.jogSpeedSlider == nullptr || p.jogButtons.empty())
        return;
    // The width comes from the slider's client width and the current button width. An unchanged
    // width redraws nothing, so repeated size events cost no bitmap work.
    const int width = JogButtonWidth(p.jogSpeedSlider->GetClientSize().x, p.jogButtonWidth);
    if (width == p.jogButtonWidth)
        return;
    p.jogButtonWidth = width;
    const auto& specs = JogButtonSpecs();
    // The loop stops at the shorter of the button and spec lists.
    for (size_t i = 0; i < p.jogButtons.size() && i < specs.size(); ++i)
        p.jogButtons[i]->SetBitmap(MakeJogButtonBitmap(ToColour(kJogBoxBackground),
                                                       ToColour(specs[i].colour),
                                                       specs[i].arrowKind, width, specs[i].label));
    // Layout lets the grid take the new bitmap sizes.
    p.jogCard->Layout();
}
