#pragma once
// The main window as the run display (`IRunDisplayView`) sees it (UI thread).

#include <wx/colour.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "job/RunDisplay.h"

class MyFrame;
class wxWindow;

// The toolkit colour of a run-display colour (a theme role or RGB).
wxColour ToWxColour(DisplayColour colour);

class FrameRunDisplayView final : public IRunDisplayView {
  public:
    explicit FrameRunDisplayView(MyFrame& f);

    bool HasButton(RunButton button) override;
    wxString ButtonLabel(RunButton button) override;
    void SetButtonLabel(RunButton button, const wxString& label) override;
    void EnableButton(RunButton button, bool on) override;
    void StyleButton(RunButton button, DisplayColour colour, bool blink) override;
    // The button drawn inactive and deaf to presses (FlatButton::SetInactive) until the hold
    // timer ends.
    void HoldButton(RunButton button, int ms) override;
    // A hold of HoldButton is running on `button` (the window tests wait it out).
    bool ButtonHeld(RunButton button) const;

    bool HasBanner() override;
    bool HasBannerPanel() override;
    wxString BannerLabel() override;
    void SetBannerLabel(const wxString& text) override;
    DisplayColour BannerTextColour() override;
    void SetBannerTextColour(DisplayColour colour) override;
    DisplayColour BannerPanelColour() override;
    void SetBannerPanelColour(DisplayColour colour) override;
    void StartBannerSafetyBlink() override;
    void SetBannerDetail(const wxString& text) override;
    void StartStatusColourTimer(int ms) override;

    void SetOutputBlinking(int output, bool on) override;
    void SetLed(RunLed led, bool on, DisplayColour colour) override;
    void SetTrueRpmText(const wxString& text) override;
    void ShowReadout(int index, const wxString& text) override;
    void SetReadoutsStale(bool stale) override;
    void SetStartLineText(const wxString& text) override;
    int ProgramListCount() override;
    int ProgramListSelection() override;
    void SelectAndShowProgramLine(int line) override;
    bool HasFeedEntry() override;
    void SetFeedEntryColour(DisplayColour colour) override;
    bool HasSpindleControls() override;
    bool SpindleEntryHasFocus() override;
    wxString SpindleEntryText() override;
    void SetSpindleEntryText(const wxString& text) override;
    void SetSpindleEntryColour(DisplayColour colour) override;
    int SpindleSliderValue() override;
    int SnapSpindleSlider(int value) override;
    void SetSpindleSliderValue(int value) override;
    void RefreshPreview() override;

    bool ProbeMacroBusy() override;
    int64_t SteadyNowMs() override;

  private:
    wxWindow* Button(RunButton button) const;

    MyFrame& f_;
    wxTimer holdTimer_;
    RunButton heldButton_ = RunButton::Run;
};
