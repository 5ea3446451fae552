/*
 * Maps the run display's abstract buttons, banner, LEDs, readouts and colours onto the main
 * window's widgets. RunButton values pick the run, pause or reverse button through Button, and
 * ToWxColour turns DisplayColour values into toolkit colours. Blinking goes through BlinkList
 * under one key per button. A single one-shot timer implements HoldButton and releases whichever
 * button was held last. Missing widgets make setters do nothing and getters return empty or
 * neutral values; the spindle and probe-macro calls answer fixed values.
 */
#include "ui/views/RunDisplayAdapter.h"

#include <wx/settings.h>
#include <wx/textctrl.h>

#include <chrono>

#include "ui/BlinkList.h"
#include "ui/MyFrame.h"
#include "ui/ToolpathPreview.h"
#include "ui/TrLabel.h"
#include "ui/controls/BannerText.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/GcodeListBox.h"
#include "ui/controls/LedIndicator.h"
#include "ui/controls/ThemePalette.h"
#include "ui/views/ViewHelpers.h"

namespace {

DisplayColour FromWxColour(const wxColour& c) {
    // Rebuilt from plain RGB, so a theme role read back from a widget returns as its RGB value.
    return DisplayColour::Rgb(c.Red(), c.Green(), c.Blue());
}

const char* BlinkKey(RunButton button) {
    switch (button) {
        case RunButton::Run:
            return "btnRun";
        case RunButton::Pause:
            return "btnPause";
        case RunButton::Reverse:
            return "btnReverse";
    }
    // An enum value outside the three cases gets an empty key.
    return "";
}

}  // namespace

wxColour ToWxColour(DisplayColour colour) {
    using Theme = DisplayColour::Theme;
    switch (colour.theme) {
        case Theme::StateGreen:
            return ThemePalette::StateGreen;
        case Theme::StateRed:
            return ThemePalette::StateRed;
        case Theme::StateAmber:
            return ThemePalette::StateAmber;
        case Theme::StateDarkYellow:
            return ThemePalette::StateDarkYellow;
        case Theme::StateBlue:
            return ThemePalette::StateBlue;
        case Theme::ButtonFace:
            return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        case Theme::None:
            break;
    }
    // Theme::None, and any value not listed, uses the colour's own r, g and b.
    return wxColour(colour.r, colour.g, colour.b);
}

wxWindow* FrameRunDisplayView::Button(RunButton button) const {
    switch (button) {
        case RunButton::Run:
            return f_.runButton;
        case RunButton::Pause:
            return f_.pauseButton;
        case RunButton::Reverse:
            return f_.reverseButton;
    }
    // Null for any other value, and also for a button the frame has not built.
    return nullptr;
}

FrameRunDisplayView::FrameRunDisplayView(MyFrame& f) : f_(f) {
    // At expiry the timer releases whatever heldButton_ names, so HoldButton must record the
    // button before it starts the timer.
    holdTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (auto* button = dynamic_cast<FlatButton*>(Button(heldButton_)))
            button->SetInactive(false);
    });
}

bool FrameRunDisplayView::HasButton(RunButton button) { return Button(button) != nullptr; }

wxString FrameRunDisplayView::ButtonLabel(RunButton button) {
    wxWindow* w = Button(button);
    return w != nullptr ? w->GetLabel() : wxString();
}

void FrameRunDisplayView::SetButtonLabel(RunButton button, const wxString& label) {
    SetLabelIfChanged(Button(button), label);
}

void FrameRunDisplayView::EnableButton(RunButton button, bool on) {
    if (wxWindow* w = Button(button))
        w->Enable(on);
}

void FrameRunDisplayView::StyleButton(RunButton button, DisplayColour colour, bool blink) {
    wxWindow* w = Button(button);
    if (w == nullptr)
        return;
    // Any running blink under the button's key is stopped before the new fill is set; when blink
    // is set, the blink is restarted from that fill.
    BlinkList::Stop(BlinkKey(button), false);
    const wxColour fill = ToWxColour(colour);
    w->SetBackgroundColour(fill);
    if (blink)
        BlinkList::Start(BlinkKey(button), w, fill, *wxWHITE, -1, false, fill);
    Repaint(w);
}

void FrameRunDisplayView::HoldButton(RunButton button, int ms) {
    auto* w = dynamic_cast<FlatButton*>(Button(button));
    if (w == nullptr)
        return;
    // There is only one timer. If it is running for another button, that button is released now,
    // because the timer will release only the newly held one. For example, holding Run for 500 ms
    // and then Pause for 300 ms releases Run at once and Pause 300 ms later.
    if (holdTimer_.IsRunning() && heldButton_ != button)
        if (auto* other = dynamic_cast<FlatButton*>(Button(heldButton_)))
            other->SetInactive(false);
    heldButton_ = button;
    w->SetInactive(true);
    // StartOnce restarts a running timer, so holding the same button again extends the hold to ms
    // from now.
    holdTimer_.StartOnce(ms);
}

bool FrameRunDisplayView::ButtonHeld(RunButton button) const {
    // True only while the one-shot timer is still running for this button.
    return holdTimer_.IsRunning() && heldButton_ == button;
}

bool FrameRunDisplayView::HasBanner() { return f_.bannerText != nullptr; }

bool FrameRunDisplayView::HasBannerPanel() { return f_.bannerPanel != nullptr; }

wxString FrameRunDisplayView::BannerLabel() {
    return f_.bannerText != nullptr ? f_.bannerText->GetLabel() : wxString();
}

void FrameRunDisplayView::SetBannerLabel(const wxString& text) {
    SetLabelIfChanged(f_.bannerText, text);
}

DisplayColour FrameRunDisplayView::BannerTextColour() {
    return f_.bannerText != nullptr ? FromWxColour(f_.bannerText->GetForegroundColour())
                                    : DisplayColour();
}

void FrameRunDisplayView::SetBannerTextColour(DisplayColour colour) {
    if (f_.bannerText == nullptr)
        return;
    f_.bannerText->SetForegroundColour(ToWxColour(colour));
    f_.bannerText->Refresh();
}

DisplayColour FrameRunDisplayView::BannerPanelColour() {
    return f_.bannerPanel != nullptr ? FromWxColour(f_.bannerPanel->GetBackgroundColour())
                                     : DisplayColour();
}

void FrameRunDisplayView::SetBannerPanelColour(DisplayColour colour) {
    SetColours(f_.bannerPanel, ToWxColour(colour));
}

void FrameRunDisplayView::StartBannerSafetyBlink() {
    const wxColour grey(200, 200, 200);
    // The panel and the text blink under the same "banner" key, which
    // FrameRunView::SetBannerPanelColour stops.
    if (f_.bannerPanel != nullptr)
        BlinkList::Start("banner", f_.bannerPanel, wxColour(255, 70, 0), *wxWHITE, 10, false,
                         grey);
    if (f_.bannerText != nullptr)
        BlinkList::Start("banner", f_.bannerText, *wxWHITE, *wxBLACK, 10, true, *wxBLACK);
}

void FrameRunDisplayView::SetBannerDetail(const wxString& text) {
    // Only a BannerText has a detail line; a plain widget, or a text equal to the current detail,
    // is left alone.
    if (auto* banner = dynamic_cast<BannerText*>(f_.bannerText); banner != nullptr &&
                                                                 banner->GetDetail() != text)
        banner->SetDetail(text);
}

// Unlike the run view's call of the same name, this only starts the frame's timer and raises no
// hold flag.
void FrameRunDisplayView::StartStatusColourTimer(int ms) { f_.statusColourTimer.StartOnce(ms); }

void FrameRunDisplayView::SetOutputBlinking(int output, bool on) {
    // Outputs are numbered 1 to 3: output 2 uses "ledOut2" and out2Button. Any other number is
    // ignored.
    static const char* const keys[] = {"ledOut1", "ledOut2", "ledOut3"};
    wxWindow* const buttons[] = {f_.out1Button, f_.out2Button, f_.out3Button};
    if (output >= 1 && output <= 3)
        f_.SetBlinking(keys[output - 1], buttons[output - 1], on);
}

void FrameRunDisplayView::SetLed(RunLed led, bool on, DisplayColour colour) {
    // Probe and Limits pick their own lamps; every other value falls through to the E-stop lamp.
    LedIndicator* lamp = led == RunLed::Probe    ? f_.probeLed
                         : led == RunLed::Limits ? f_.limitsLed
                                                 : f_.eStopLed;
    if (lamp != nullptr)
        lamp->SetState(on, ToWxColour(colour));
}

void FrameRunDisplayView::SetTrueRpmText(const wxString& text) {
    SetLabelIfChanged(f_.trueRpmText, text);
}

void FrameRunDisplayView::ShowReadout(int index, const wxString& text) {
    if (index >= 0 && index < 4)
        SetLabelIfChanged(f_.droTexts[static_cast<size_t>(index)], text);
}

void FrameRunDisplayView::SetReadoutsStale(bool stale) {
    // Every readout present is recoloured and null slots are skipped, so stale readings stand out
    // in the stale text colour.
    for (wxTextCtrl* readout : f_.droTexts) {
        if (readout == nullptr)
            continue;
        readout->SetForegroundColour(stale ? ThemePalette::DroStaleText : ThemePalette::DroText);
        readout->Refresh();
    }
}

void FrameRunDisplayView::SetStartLineText(const wxString& text) {
    // The text is compared first so an equal value is not set again; ChangeValue sends no text
    // event.
    if (f_.startLineEntry != nullptr && f_.startLineEntry->GetValue() != text)
        f_.startLineEntry->ChangeValue(text);
}

int FrameRunDisplayView::ProgramListCount() {
    return f_.gcodeList != nullptr ? static_cast<int>(f_.gcodeList->GetItemCount()) : 0;
}

int FrameRunDisplayView::ProgramListSelection() {
    return f_.gcodeList != nullptr ? f_.gcodeList->GetSelection() : -1;
}

void FrameRunDisplayView::SelectAndShowProgramLine(int line) {
    if (f_.gcodeList == nullptr)
        return;
    f_.gcodeList->SetSelection(line);  // scrolls the row into view
    // The stored line is what the preview host reports as SelectedLine, so the refreshed preview
    // highlights the same line.
    f_.selectedLine = line;
    RefreshPreviewCanvas(f_.previewCanvas);
}

bool FrameRunDisplayView::HasFeedEntry() { return f_.feedEntry != nullptr; }

void FrameRunDisplayView::SetFeedEntryColour(DisplayColour colour) {
    SetColours(f_.feedEntry, ToWxColour(colour));
}

// The spindle entry and slider belong to the jog panel; until it builds them there is nothing
// to show.
bool FrameRunDisplayView::HasSpindleControls() { return false; }
bool FrameRunDisplayView::SpindleEntryHasFocus() { return false; }
wxString FrameRunDisplayView::SpindleEntryText() { return {}; }
void FrameRunDisplayView::SetSpindleEntryText(const wxString&) {}
void FrameRunDisplayView::SetSpindleEntryColour(DisplayColour) {}
int FrameRunDisplayView::SpindleSliderValue() { return 0; }
int FrameRunDisplayView::SnapSpindleSlider(int value) { return value; }
void FrameRunDisplayView::SetSpindleSliderValue(int) {}

void FrameRunDisplayView::RefreshPreview() {
    // Refresh(false) asks for a repaint without erasing the background first.
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->Refresh(false);
}

// The probing macros report their busy state through the macro side once it is wired here.
bool FrameRunDisplayView::ProbeMacroBusy() { return false; }

int64_t FrameRunDisplayView::SteadyNowMs() {
    // Milliseconds since the steady clock's own epoch; only the difference between two readings
    // has meaning.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
