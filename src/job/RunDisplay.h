#pragma once
// The run display: once per status (RunControl::OnStatusPoll, through IRunView::UpdateRunUi) it
// brings the run-related controls of the main window in line with the run flags and the last
// status: the Run, Pause and Reverse buttons, the banner and its history, the program-complete
// banner, the output buttons, the LEDs, the read-outs, the current line, the feed and spindle
// entries and the preview. It never sends anything and never changes a run flag; it only clears
// `mdiActive` and `programEndSeen`.
//
// Buttons are restyled only when their computed state changes (the stored states start at values
// that never match, so the first refresh applies every one); texts and colours are set only when
// they differ from what the control shows.
//
// Threads: UpdateRunUi and the status-line members run on the UI thread; MarkProgramEnd is called
// by the feed thread (M2, M30), ClearProgramComplete by run control's StartPlanning.

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <deque>

#include "job/BannerHistory.h"
#include "machine/MachineRuntime.h"
#include "job/RunControl.h"

// A colour of the window: a theme colour by name, or RGB.
struct DisplayColour {
    enum class Theme : uint8_t {
        None,
        StateGreen,
        StateRed,
        StateAmber,
        StateDarkYellow,
        StateBlue,
        ButtonFace
    };
    Theme theme = Theme::None;
    uint8_t r = 0, g = 0, b = 0;

    static constexpr DisplayColour Rgb(uint8_t r, uint8_t g, uint8_t b) {
        return {Theme::None, r, g, b};
    }
    static constexpr DisplayColour Of(Theme t) { return {t, 0, 0, 0}; }
    bool operator==(const DisplayColour&) const = default;
};

enum class RunButton { Run, Pause, Reverse };
enum class RunLed { Probe, Limits, EStop };

// What the run display needs of the main window. MyFrame implements it; tests fake it. Every
// setter repaints its control.
class IRunDisplayView {
  public:
    virtual ~IRunDisplayView() = default;

    virtual bool HasButton(RunButton button) = 0;
    virtual wxString ButtonLabel(RunButton button) = 0;
    virtual void SetButtonLabel(RunButton button, const wxString& label) = 0;
    virtual void EnableButton(RunButton button, bool on) = 0;
    // Stops the button's blink ("btnRun", "btnPause", "btnReverse") without restoring colours,
    // then gives it `colour`, or with `blink` starts an endless blink between `colour` and white.
    virtual void StyleButton(RunButton button, DisplayColour colour, bool blink) = 0;
    // Draws the button inactive and lets it ignore clicks for `ms`, then makes it clickable
    // again; a second hold restarts the time.
    virtual void HoldButton(RunButton button, int ms) = 0;

    virtual bool HasBanner() = 0;
    virtual bool HasBannerPanel() = 0;
    virtual wxString BannerLabel() = 0;
    virtual void SetBannerLabel(const wxString& text) = 0;
    virtual DisplayColour BannerTextColour() = 0;  // as RGB
    virtual void SetBannerTextColour(DisplayColour colour) = 0;
    virtual DisplayColour BannerPanelColour() = 0;  // as RGB
    virtual void SetBannerPanelColour(DisplayColour colour) = 0;
    // The safety blink under the key "banner": the panel between (255, 70, 0) and white, the
    // text between white and black, 10 changes each, then grey (200, 200, 200) and black. A
    // start while the blink still runs is ignored (BlinkList::Start).
    virtual void StartBannerSafetyBlink() = 0;
    virtual void SetBannerDetail(const wxString& text) = 0;  // the history's secondary text
    virtual void StartStatusColourTimer(int ms) = 0;

    virtual void SetOutputBlinking(int output, bool on) = 0;  // 1..3 (MyFrame::SetBlinking)
    virtual void SetLed(RunLed led, bool on, DisplayColour colour) = 0;
    virtual void SetTrueRpmText(const wxString& text) = 0;
    // Read-out 0..3 (X, Y, Z, A); set only when it differs and has no focus (SetLabelIfChanged).
    virtual void ShowReadout(int index, const wxString& text) = 0;
    // Every read-out drawn as a value no status confirms any more (greyed), or as a live one.
    virtual void SetReadoutsStale(bool stale) = 0;
    virtual void SetStartLineText(const wxString& text) = 0;
    virtual int ProgramListCount() = 0;
    virtual int ProgramListSelection() = 0;
    virtual void SelectAndShowProgramLine(int line) = 0;
    virtual bool HasFeedEntry() = 0;
    virtual void SetFeedEntryColour(DisplayColour colour) = 0;
    virtual bool HasSpindleControls() = 0;
    virtual bool SpindleEntryHasFocus() = 0;
    virtual wxString SpindleEntryText() = 0;
    virtual void SetSpindleEntryText(const wxString& text) = 0;
    virtual void SetSpindleEntryColour(DisplayColour colour) = 0;
    virtual int SpindleSliderValue() = 0;
    virtual int SnapSpindleSlider(int value) = 0;       // FlatSlider::SnapValue
    virtual void SetSpindleSliderValue(int value) = 0;  // no event
    virtual void RefreshPreview() = 0;

    virtual bool ProbeMacroBusy() = 0;
    // Steady milliseconds (never the wall clock: a clock set back must not hold a status text).
    virtual int64_t SteadyNowMs() = 0;
};

// A job's length for the operator: "42 s", "3 min 07 s", "1 h 02 min 09 s" (rounded seconds).
wxString ElapsedText(double seconds);

class RunDisplay {
  public:
    static constexpr size_t kHistoryMax = kBannerHistoryMax;
    static constexpr int kProgramCompleteMs = 3000;
    // A change of the run button's role (Run, Cancel, Reset) holds it this long: a click aimed
    // at the old role (Reset as the limit clears) never does what the new one does (start the
    // program).
    static constexpr int kRoleChangeHoldMs = 1000;

    RunDisplay(MachineRuntime& runtime, RunControl& runControl, IRunDisplayView& view);

    void UpdateRunUi();
    // The link to the board was lost and the window disconnected: the banner says so (no status
    // round runs to say it), and the read-outs are marked stale until the next status.
    void ShowLinkLost();

    void MarkProgramEnd() { programEndSeen_.store(1); }        // any thread
    void ClearProgramComplete() { programEndSeen_.store(0); }  // StartPlanning

    // ---- The status line: the one owner of the banner's timed texts and its history (UI
    // thread) ----
    // A transient text in the banner, black, kept for `ms` before the idle text may replace it.
    void ShowStatus(const wxString& text, int ms);
    // The end of the program-complete hold (the status-colour timer): the text turns black when
    // idle and safe.
    void StatusColourExpired();
    // One wheel step over the banner: back (rotation > 0) or forward through the history, shown
    // as the banner's secondary text. False when there is no history (the event goes on).
    bool ScrollHistory(int rotation);
    wxString FormatBannerHistory(int offset) const;
    bool statusColourHold = false;
    int64_t statusUntilMs = 0;  // steady clock
    std::deque<wxString> bannerHistory;
    int bannerHistoryOffset = 0;
    wxString lastBannerText;

  private:
    bool Safety() const;
    // A reverse under way, its last entries sent included.
    bool Reversing() const;
    int RestingState() const;
    void RunButtonStep();
    void ProgramCompleteStep(bool safety);
    void BannerStep(bool safety);
    void HistoryStep(bool safety);
    void ShowHistoryDetail();
    void ReadoutStep();
    void PauseButtonStep();
    void ReverseButtonStep();
    void SpindleStep();
    // The file line of a record, as the list shows it (empty for no record).
    wxString FileLineText(int record);
    void SetBannerIfDifferent(const wxString& text);
    void SetPanelIfDifferent(DisplayColour c);
    void SetTextColourIfDifferent(DisplayColour c);

    MachineRuntime& rt_;
    RunControl& rc_;
    IRunDisplayView& view_;

    std::atomic<uint8_t> programEndSeen_{0};
    int runState_ = -1, pauseState_ = -1, reverseState_ = -1, feedColourCode_ = -2,
        spindleColour_ = -1;
    bool wasRunning_ = false;
    int64_t jobStartMs_ = 0;  // steady clock, when the run flag last went up
    bool readoutsStale_ = false;
    int statusRestingState_ = 0;  // RestingState() when the timed status was shown
    double drawnX_ = 0, drawnY_ = 0;
    wxString jogNotice_;  // a status shown during a jog's motion, kept until the motion ends
};
