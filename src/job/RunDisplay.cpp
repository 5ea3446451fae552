#include "job/RunDisplay.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "job/RunState.h"
#include "link/MotionGate.h"
#include "link/WireProtocol.h"
#include "platform/NumberText.h"

namespace {

using Theme = DisplayColour::Theme;
constexpr DisplayColour kWhite = DisplayColour::Rgb(255, 255, 255);
constexpr DisplayColour kBlack = DisplayColour::Rgb(0, 0, 0);
constexpr DisplayColour kGrey = DisplayColour::Rgb(200, 200, 200);

wxString Fixed(double value, int decimals) {
    return wxString::FromUTF8(numtext::FormatFixed(value, decimals));
}
wxString Length(double mm) {
    return wxString::FromUTF8(FormatShownLength(mm, inchMode != 0));
}

}  // namespace

RunDisplay::RunDisplay(MachineRuntime& runtime, RunControl& runControl, IRunDisplayView& view)
    : rt_(runtime), rc_(runControl), view_(view) {}

bool RunDisplay::Reversing() const {
    // Once every entry back to the program's start is sent the feed's reverse flag is down, but
    // the board still runs them backwards until it stands at the start (a pause asked meanwhile
    // is a pause like any other).
    return rt_.reverse.Feeding() || (rt_.reverse.AtStart() && !rt_.pausePend.load());
}

bool RunDisplay::Safety() const {
    return rc_.eStopActive || rc_.eStopLatched || rc_.softEStopLatch.load() || rc_.limitActive[0] ||
           rc_.limitActive[1] || rc_.limitActive[2];
}

void RunDisplay::UpdateRunUi() {
    // Called once per status: the read-outs are the board's again.
    if (readoutsStale_) {
        readoutsStale_ = false;
        view_.SetReadoutsStale(false);
    }
    const bool safety = Safety();
    RunButtonStep();
    ProgramCompleteStep(safety);
    if (view_.HasBanner()) {
        BannerStep(safety);
        HistoryStep(safety);
    }
    view_.SetTrueRpmText(Fixed(rt_.commandedSpindleRpm.load(), 1));
    // Output 1 as the board reports it: `output1On` is also written by the feed thread when it
    // sends a switch, ahead of the board, and during a reverse it read off while the board
    // still had the output on. Outputs 2 and 3 appear in no status.
    view_.SetOutputBlinking(1, (rt_.boardIo.load() & kIoOutput1) != 0);
    view_.SetOutputBlinking(2, rt_.output2On.load() != 0);
    view_.SetOutputBlinking(3, rt_.output3On.load() != 0);
    const DisplayColour red = DisplayColour::Rgb(220, 38, 38);
    view_.SetLed(RunLed::Probe, rt_.probeInput.load() != 0, DisplayColour::Rgb(34, 197, 94));
    view_.SetLed(RunLed::Limits, rc_.limitActive[0] || rc_.limitActive[1] || rc_.limitActive[2],
                 red);
    view_.SetLed(RunLed::EStop, rc_.eStopActive || rc_.eStopLatched || rc_.softEStopLatch.load(),
                 red);
    ReadoutStep();
    if (rt_.run.load() && !rt_.paused.load()) {
        const int line = rc_.CurrentLine();
        view_.SetStartLineText(FileLineText(line));
        if (line >= 0 && line < view_.ProgramListCount() && line != view_.ProgramListSelection())
            view_.SelectAndShowProgramLine(line);
    }
    PauseButtonStep();
    ReverseButtonStep();
    if (view_.HasFeedEntry()) {
        const int code = rt_.activeCode.load();
        if (code != feedColourCode_) {
            feedColourCode_ = code;
            view_.SetFeedEntryColour(code == 0                ? DisplayColour::Rgb(255, 215, 80)
                                     : code >= 1 && code <= 3 ? DisplayColour::Rgb(120, 220, 120)
                                                              : kWhite);
        }
    }
    SpindleStep();
    double x, y;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        x = rt_.machineX;
        y = rt_.machineY;
    }
    if (x != drawnX_ || y != drawnY_) {
        drawnX_ = x;
        drawnY_ = y;
        view_.RefreshPreview();
    }
}

// The run button's role follows the run state: Run when idle, Reset under a safety condition,
// Cancel while a program or an MDI line runs, is paused or reverses. A jog's motion is no job: it
// leaves the Run role (Cancel would offer to cancel a job that does not exist). Cancel is red in
// each of its states, Run green, Reset amber; a change of role holds the button for
// kRoleChangeHoldMs.
void RunDisplay::RunButtonStep() {
    if (!rt_.run.load())
        rc_.mdiActive.store(0);
    if (!rc_.boardJogging && !rc_.JogMoving())
        jogNotice_.clear();
    if (!view_.HasButton(RunButton::Run))
        return;
    const int state = Safety()                                    ? 3
                      : rt_.paused.load() || rt_.pausePend.load() ? 2
                      : rt_.reverse.Feeding()                        ? 4
                      : rt_.run.load() && !rc_.JogMoving()        ? 1
                                                                  : 0;
    if (state == runState_)
        return;
    runState_ = state;
    static const char* const labels[] = {"button.run", "button.cancel", "button.cancel",
                                         "button.reset", "button.cancel"};
    static const Theme looks[] = {Theme::StateGreen, Theme::StateRed, Theme::StateRed,
                                  Theme::StateAmber, Theme::StateRed};
    const wxString label = Tr(labels[state]);
    const bool roleChanged = view_.ButtonLabel(RunButton::Run) != label;
    view_.SetButtonLabel(RunButton::Run, label);
    view_.StyleButton(RunButton::Run, DisplayColour::Of(looks[state]), false);
    if (roleChanged)
        view_.HoldButton(RunButton::Run, kRoleChangeHoldMs);
}

// The end of a program is seen two ways. The current line reaching the list's last line needs a
// status taken while the board executes that line's last entry; a short last move, or a
// program that ends with an item (M5 switches the torch off: the board never reports it as the
// active entry), passes between two statuses, and a program without M2 or M30 then ended on a
// grey "Ready". So the end also counts when every record of the list was sent and the board has
// executed the last entry sent.
void RunDisplay::ProgramCompleteStep(bool safety) {
    bool atEnd = false;
    if (!rc_.movedByHand.load()) {
        int lastLine = -1;
        bool any = false;
        bool allSent = false;
        {
            std::lock_guard<std::mutex> lock(rt_.programLock);
            any = !rt_.segments.empty();
            if (any)
                lastLine = rt_.segments.back().line;
            allSent = any && rt_.sendPosition >= rt_.segments.size();
        }
        const uint32_t lastSent = rt_.lastSentSeg.load();
        const bool allExecuted = allSent && lastSent != 0 && rt_.lastExecSeg.load() >= lastSent;
        atEnd = allExecuted || (any && lastLine >= 0 && rc_.CurrentLine() >= lastLine);
    }
    const bool run = rt_.run.load();
    if (run && !wasRunning_)
        jobStartMs_ = view_.SteadyNowMs();
    // The job ended (completed, cancelled or stopped): the start-line entry shows the line it
    // ended at, not the one of the last status before the end.
    if (wasRunning_ && !run)
        view_.SetStartLineText(FileLineText(rc_.CurrentLine()));
    if (wasRunning_ && !run && !rt_.paused.load() && !rt_.stop.load() && !safety &&
        (programEndSeen_.load() || atEnd)) {
        programEndSeen_.store(0);
        if (view_.HasBanner() && view_.HasBannerPanel()) {
            view_.SetBannerLabel(
                TrFormat("banner.program_complete_in",
                         ElapsedText(static_cast<double>(view_.SteadyNowMs() - jobStartMs_) / 1000)));
            view_.SetBannerTextColour(kWhite);
            view_.SetBannerPanelColour(DisplayColour::Of(Theme::StateGreen));
            statusColourHold = true;
            view_.StartStatusColourTimer(kProgramCompleteMs);
        }
    }
    wasRunning_ = run;
}

wxString ElapsedText(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    const long hours = total / 3600, minutes = (total / 60) % 60, secs = total % 60;
    if (hours > 0)
        return wxString::Format("%ld h %02ld min %02ld s", hours, minutes, secs);
    if (minutes > 0)
        return wxString::Format("%ld min %02ld s", minutes, secs);
    return wxString::Format("%ld s", secs);
}

wxString RunDisplay::FileLineText(int record) {
    int32_t fileLine = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        fileLine = rt_.programLines.FileLine(record);
    }
    return fileLine > 0 ? wxString::Format("%d", static_cast<int>(fileLine)) : wxString();
}

void RunDisplay::SetBannerIfDifferent(const wxString& text) {
    if (view_.BannerLabel() != text)
        view_.SetBannerLabel(text);
}
void RunDisplay::SetPanelIfDifferent(DisplayColour c) {
    if (view_.HasBannerPanel() && view_.BannerPanelColour() != c)
        view_.SetBannerPanelColour(c);
}
void RunDisplay::SetTextColourIfDifferent(DisplayColour c) {
    if (view_.BannerTextColour() != c)
        view_.SetBannerTextColour(c);
}

// The states in which the operator jogs, rezeroes or types while the state's own text stays
// up: a job paused (not reversing) and a job cancelled or stopped. 0 for every other state.
int RunDisplay::RestingState() const {
    if (Safety())
        return 0;
    if (rt_.stop.load())
        return 2;
    if (rt_.paused.load() && !rt_.reverse.Feeding())
        return 1;
    return 0;
}

// A state's own text (safety, cancel, pause, jogging, running) replaces a timed status at
// once, and then the status has nothing left to hold: once the state ends the idle text comes
// back at the next round instead of a stale "Running the program" staying up until the status's
// time runs out. A status shown during a pause or after a cancel (the jog speed, the jog mode,
// a text field holding the keys, a re-zero) answers what the operator just did in that state:
// it keeps its time over the state's text, which comes back when the time is out.
void RunDisplay::BannerStep(bool safety) {
    if (statusColourHold && !safety)
        return;
    const int resting = RestingState();
    if (resting != 0 && resting == statusRestingState_ && view_.SteadyNowMs() < statusUntilMs)
        return;
    if (Safety() || rt_.stop.load() || rt_.paused.load() || rc_.boardJogging || rt_.run.load())
        statusUntilMs = 0;
    const bool anyLimit = rc_.limitActive[0] || rc_.limitActive[1] || rc_.limitActive[2];
    if (rc_.eStopActive || rc_.softEStopLatch.load() || rc_.eStopLatched) {
        statusColourHold = false;
        SetBannerIfDifferent(Tr(rc_.eStopLatched && !rc_.eStopActive && !rc_.softEStopLatch.load()
                                    ? "banner.estop_latched"
                                    : "banner.estop"));
        view_.StartBannerSafetyBlink();
    } else if (anyLimit) {
        wxString text = Tr("banner.limit");
        const char* axes[] = {"X ", "Y ", "Z "};
        for (int i = 0; i < 3; ++i) {
            if (rc_.limitActive[i])
                text += axes[i];
        }
        SetBannerIfDifferent(text);
        view_.StartBannerSafetyBlink();
    } else if (rt_.stop.load()) {
        // A job stopped by a link fault keeps saying why, and which lines it spoilt.
        if (rc_.StopNotice().empty()) {
            SetBannerIfDifferent(Tr("banner.cancelled_jog_allowed"));
        } else {
            SetBannerIfDifferent(rc_.StopNotice());
            SetPanelIfDifferent(DisplayColour::Of(DisplayColour::Theme::StateAmber));
            SetTextColourIfDifferent(kBlack);
        }
    } else if (rt_.pausePend.load() && rc_.afterPause != RunControl::AfterPause::Nothing) {
        // A cancel decelerates through a pause first: the banner says so until the board stops,
        // not "Running the program".
        SetBannerIfDifferent(Tr(rc_.afterPause == RunControl::AfterPause::Reset
                                    ? "banner.cancelling_mdi"
                                    : "banner.stopping_to_cancel"));
        SetPanelIfDifferent(kGrey);
        SetTextColourIfDifferent(kBlack);
    } else if (Reversing()) {
        // Before the pause row: a reverse runs from a pause with the pause flag still set.
        SetBannerIfDifferent(Tr("banner.reversing"));
        SetPanelIfDifferent(DisplayColour::Rgb(219, 234, 254));
        SetTextColourIfDifferent(DisplayColour::Rgb(30, 64, 175));
    } else if ((rt_.paused.load() || rt_.pausePend.load()) && !rc_.ProgramStopBanner().empty()) {
        // A program stop says which line stopped and that Resume goes on.
        SetBannerIfDifferent(rc_.ProgramStopBanner());
        SetPanelIfDifferent(DisplayColour::Of(DisplayColour::Theme::StateAmber));
        SetTextColourIfDifferent(kBlack);
    } else if (rt_.paused.load()) {
        SetBannerIfDifferent(Tr("banner.paused_jog_allowed"));
    } else if (view_.ProbeMacroBusy()) {
        // A probing macro moves the machine with run set: it says so, not "Running the program".
        SetBannerIfDifferent(Tr("banner.probing"));
        SetPanelIfDifferent(kGrey);
        SetTextColourIfDifferent(kBlack);
    } else if (rc_.boardJogging || rc_.JogMoving()) {
        // A jog's motion, its deceleration and a step jog included, is no program running.
        SetBannerIfDifferent(jogNotice_.empty() ? Tr("banner.jogging") : jogNotice_);
        SetPanelIfDifferent(kGrey);
        SetTextColourIfDifferent(kBlack);
    } else if (rt_.run.load()) {
        // A job the link has cost holds says how many.
        SetBannerIfDifferent(rc_.LinkHolds() > 0
                                 ? rc_.LinkHoldsResumedText()
                                 : Tr("banner.running"));
        SetPanelIfDifferent(DisplayColour::Rgb(222, 247, 229));
        SetTextColourIfDifferent(DisplayColour::Rgb(22, 101, 52));
    } else if (const auto key = rt_.client.LastSigningKeyOutcome();
               rt_.connected.load() != 0 && SigningKeyReport::BlocksMotion(key)) {
        // Connected without a session: "Ready" would promise motion the board will not take.
        SetBannerIfDifferent(Tr(BlockedKeyTextsFor(key).banner));
        SetPanelIfDifferent(DisplayColour::Of(DisplayColour::Theme::StateAmber));
        SetTextColourIfDifferent(kBlack);
    } else if (view_.ProbeMacroBusy() || view_.SteadyNowMs() >= statusUntilMs) {
        const wxString text = Tr(view_.ProbeMacroBusy() ? "banner.probing" : "banner.idle");
        SetPanelIfDifferent(kGrey);
        if (view_.BannerLabel() != text) {
            view_.SetBannerLabel(text);
            view_.SetBannerTextColour(kBlack);
        }
    }
}

void RunDisplay::HistoryStep(bool safety) {
    if (safety)
        bannerHistoryOffset = 0;
    const wxString text = view_.BannerLabel();
    if (text != lastBannerText)
        NoteBannerText(bannerHistory, lastBannerText, bannerHistoryOffset, text);
    ShowHistoryDetail();
}

void RunDisplay::ShowHistoryDetail() {
    view_.SetBannerDetail(bannerHistoryOffset > 0 && !bannerHistory.empty()
                              ? FormatBannerHistory(bannerHistoryOffset)
                              : wxString());
}

wxString RunDisplay::FormatBannerHistory(int offset) const {
    return ::FormatBannerHistory(bannerHistory, offset, lastBannerText);
}

void RunDisplay::ShowStatus(const wxString& text, int ms) {
    if (!view_.HasBanner())
        return;
    view_.SetBannerLabel(text);
    view_.SetBannerTextColour(kBlack);
    statusUntilMs = view_.SteadyNowMs() + ms;
    statusRestingState_ = RestingState();
    // While a jog moves the jogging row would replace the text at the next round: it stands
    // for that row until the motion ends (a jog or Run refused until the stop says why).
    if (rc_.boardJogging || rc_.JogMoving())
        jogNotice_ = text;
}

void RunDisplay::ShowLinkLost() {
    readoutsStale_ = true;
    view_.SetReadoutsStale(true);
    if (!view_.HasBanner())
        return;
    statusColourHold = false;
    statusUntilMs = 0;
    view_.SetBannerLabel(Tr("banner.controller_link_lost"));
    view_.SetBannerTextColour(kBlack);
    SetPanelIfDifferent(DisplayColour::Of(Theme::StateAmber));
}

void RunDisplay::StatusColourExpired() {
    if (view_.HasBanner() && !rt_.run.load() && !Safety())
        view_.SetBannerTextColour(kBlack);
    statusColourHold = false;
}

bool RunDisplay::ScrollHistory(int rotation) {
    if (bannerHistory.empty())
        return false;
    bannerHistoryOffset =
        StepBannerHistoryOffset(bannerHistoryOffset, bannerHistory.size(), rotation);
    ShowHistoryDetail();
    return true;
}

void RunDisplay::ReadoutStep() {
    double x, y, z;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        x = rt_.machineX;
        y = rt_.machineY;
        z = rt_.machineZ;
    }
    view_.ShowReadout(0, Length(x));
    view_.ShowReadout(1, Length(y));
    view_.ShowReadout(2, Length(z));
    switch (rt_.machineConfig.aSlave) {
        case 1:
            view_.ShowReadout(3, Length(x));
            break;
        case 2:
            view_.ShowReadout(3, Length(y));
            break;
        case 3:
            view_.ShowReadout(3, Length(z));
            break;
        default:
            view_.ShowReadout(3, wxString::FromUTF8(FormatLengthValue(rc_.positionA)));
            break;
    }
}

void RunDisplay::PauseButtonStep() {
    // A go to zero from a pause is no job to resume until it has ended: no Resume meanwhile.
    const bool toZero = rc_.GoToZeroMoving();
    const bool paused = rt_.paused.load() && !toZero, pausePend = rt_.pausePend.load();
    // A jog's motion is no job to pause.
    const bool busy = rt_.connected.load() && !toZero &&
                      ((rt_.run.load() && !rc_.JogMoving()) || paused || pausePend ||
                       rt_.resumePend.load());
    if (!view_.HasButton(RunButton::Pause))
        return;
    const wxString label = Tr(paused      ? "button.resume"
                              : pausePend ? "button.pausing"
                                          : "button.pause");
    if (view_.ButtonLabel(RunButton::Pause) != label)
        view_.SetButtonLabel(RunButton::Pause, label);
    const int state = !busy ? 0 : paused || pausePend ? 2 : 1;
    if (state == pauseState_)
        return;
    pauseState_ = state;
    view_.EnableButton(RunButton::Pause, busy);
    view_.StyleButton(RunButton::Pause,
                      DisplayColour::Of(state == 0 ? Theme::ButtonFace : Theme::StateDarkYellow),
                      state == 2);
}

void RunDisplay::ReverseButtonStep() {
    if (!view_.HasButton(RunButton::Reverse))
        return;
    const bool reverse = Reversing();
    const bool enabled = rt_.connected.load() && rt_.paused.load() && !reverse &&
                         !rt_.pausePend.load() && !rt_.resumePend.load() && !rt_.stopPend.load() &&
                         !rt_.resetPend.load() && !rc_.GoToZeroMoving();
    const int state = reverse ? 2 : enabled ? 1 : 0;
    if (state == reverseState_)
        return;
    reverseState_ = state;
    view_.EnableButton(RunButton::Reverse, enabled);
    view_.StyleButton(RunButton::Reverse,
                      DisplayColour::Of(state == 0 ? Theme::ButtonFace : Theme::StateBlue),
                      state == 2);
}

void RunDisplay::SpindleStep() {
    if (!view_.HasSpindleControls())
        return;
    const double rpm = rt_.commandedSpindleRpm.load();
    const double maxRpm =
        rt_.maxRpm.load() > 1 ? rt_.maxRpm.load() : MachineRuntime::kDefaultMaxRpm;
    const wxString text = Fixed(rpm, 0);
    if (!view_.SpindleEntryHasFocus() && view_.SpindleEntryText() != text)
        view_.SetSpindleEntryText(text);
    // Clamped before the conversion: a huge or non-finite value must not overflow the int.
    double percent = rpm / maxRpm * 100 + 0.5;
    percent = std::isfinite(percent) ? std::clamp(percent, 0.0, 1e6) : 0.0;
    const int slider = view_.SnapSpindleSlider(std::max(10, static_cast<int>(percent)));
    if (slider != view_.SpindleSliderValue())
        view_.SetSpindleSliderValue(slider);
    const int colour = rt_.output1On.load() ? 1 : 0;
    if (colour != spindleColour_) {
        spindleColour_ = colour;
        view_.SetSpindleEntryColour(colour ? DisplayColour::Rgb(120, 220, 120) : kWhite);
    }
}
