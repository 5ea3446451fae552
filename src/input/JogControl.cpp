/*
 * Turns the jog panel's buttons, sliders and fields into link packets and runtime values. A jog
 * press passes the connection, motion and safety checks. It then either starts a continuous jog,
 * which a release or capture loss ends with StopJog, or a step jog. A step jog is a Jog packet of
 * motor steps while paused, otherwise one straight segment chained from stepTarget_. The output,
 * spindle and feed-override handlers write the runtime's atomics, refresh the view and send the
 * matching packet, and SetSpindle turns the override-scaled rpm into a permille of MaxRpm.
 */
#include "input/JogControl.h"

#include <algorithm>
#include <cmath>

#include "core/TrFormat.h"
#include "core/Units.h"
#include "machine/FeedOverride.h"
#include "platform/NumberText.h"

namespace {

// Axis 1 to 4 in button order (X, Y, Z, A) and direction +1 or -1; axis 0 marks an id outside the
// jog buttons.
struct ButtonMove {
    int axis;
    int direction;
};

// Axis and direction of a jog button id; axis 0 for an id that is not one.
ButtonMove MoveOfButton(int id) {
    if (id < kJogXPlus || id > kJogAMinus)
        return {0, 0};
    // Ids come in plus/minus pairs per axis: kJogYMinus is index 3, so axis 3 / 2 + 1 = 2, and an
    // odd index gives direction -1.
    const int index = id - kJogXPlus;
    return {index / 2 + 1, index % 2 == 0 ? +1 : -1};
}

// Whitespace is cut from both ends before the text reaches the number parsers.
std::string Trimmed(const wxString& text) {
    wxString t = text;
    t.Trim(true).Trim(false);
    return t.ToStdString();
}

}  // namespace

// Clamps, then rounds the offset from minimum to the nearest whole step: 10..100 step 10 turns 37
// into 10 + lround(2.7) * 10 = 40. The second clamp catches a rounded value past maximum, e.g. 100
// with step 20 gives 10 + 5 * 20 = 110, clamped back to 100.
int SnapSliderValue(int value, int minimum, int maximum, int step) {
    value = std::clamp(value, minimum, maximum);
    if (step > 1)
        value = minimum + static_cast<int>(std::lround(double(value - minimum) / step)) * step;
    return std::clamp(value, minimum, maximum);
}

JogControl::JogControl(MachineRuntime& runtime, IJogLink& link, IJogView& view,
                       IJogMachineState& state, const PlannerAxisLimits& axes)
    : rt_(runtime), link_(link), view_(view), state_(state), axes_(axes) {}

double JogControl::JogFeed(int axis) const {
    const PlannerAxisValues a = axes_.Snapshot();
    double speed = 0;
    switch (axis) {
        case 1: speed = a.xMaxSpeedMmMin; break;
        case 2: speed = a.yMaxSpeedMmMin; break;
        case 3: speed = a.zMaxSpeedMmMin; break;
        default:
            speed = std::min({a.xMaxSpeedMmMin, a.yMaxSpeedMmMin, a.zMaxSpeedMmMin});
            break;
    }
    // At jogPercent 50 and an X maximum of 3000 mm/min this gives 1500; the floor of 1 keeps the
    // feed positive when the percent or the limit is zero.
    return std::max(1.0, rt_.jogPercent.load() / 100.0 * speed);
}

double JogControl::JogFeedA() const {
    return std::max(1.0, rt_.jogPercent.load() / 100.0 * rt_.machineConfig.aMaxSpeedDegMin);
}

bool JogControl::ProgramRunning() const {
    return rt_.run.load() != 0 && rt_.paused.load() == 0;
}

bool JogControl::RefusesJogWhileMoving() {
    if (!ProgramRunning())
        return false;
    if (!state_.JobUnderWay())
        view_.ShowStatus("banner.jog_wait_stop", kWaitStopBannerMs);
    return true;
}

bool JogControl::JogGateOpen() const {
    const SafetyFlags s = state_.Safety();
    return Connected() && !ProgramRunning() && !s.eStopActive && !s.eStopLatched &&
           !s.softEStopLatch;
}

bool JogControl::OutputGateOpen() const {
    const SafetyFlags s = state_.Safety();
    return Connected() && !s.eStopActive && !s.eStopLatched && !s.limitActive[0] &&
           !s.limitActive[1] && !s.limitActive[2] && !s.softEStopLatch;
}

int JogControl::JogMode() const {
    const int mode = view_.JogMode();
    return mode < 0 ? 0 : mode;
}

// Reads the raw selection rather than JogMode(), so the index is checked here: -1 or anything past
// 3 shows the continuous banner.
void JogControl::ShowJogModeBanner() {
    static const char* const kKeys[] = {"banner.jog_cont", "banner.jog_step_x1",
                                        "banner.jog_step_x10", "banner.jog_step_x100"};
    const int mode = view_.JogMode();
    view_.ShowStatus(kKeys[mode >= 0 && mode <= 3 ? mode : 0], 3000);
}

// With the flag cleared, the next unpaused step jog starts from the reported machine position
// instead of stepTarget_.
void JogControl::ForgetStepTarget() { state_.SetStepTargetValid(false); }

void JogControl::JogSteps(int axis, int direction) {
    if (!JogGateOpen())
        return;
    const int mode = JogMode();
    // Mode 1, 2, 3 give 1, 10, 100 motor steps; continuous mode gives 0, so nothing is sent.
    const uint16_t steps = mode == 1 ? 1 : mode == 2 ? 10 : mode == 3 ? 100 : 0;
    if (steps == 0 || direction == 0)
        return;
    const int8_t dir = direction > 0 ? 1 : -1;

    if (rt_.paused.load() != 0) {
        // In a pause the board's queue holds the rest of the job: jog by motor steps with a Jog
        // packet rather than a Move that would queue behind it.
        const double feed = JogFeed(axis);
        // A closed link or the client's session gate ends the jog here with no diagnostic line and
        // no hand-move mark.
        if (!link_.IsOpen() || link_.MotionBlocked("JogSteps"))
            return;
        // The packet takes mm/s: a feed of 1500 mm/min goes out as 25.
        const int sent =
            link_.SendJogSteps(static_cast<Axis>(axis), dir, steps, feed / 60.0);
        view_.DiagLine("CONN", wxString::Format("TX JogSteps eje=%u dir=%+d N=%u  %dB  sent=%d",
                                                unsigned(axis), int(dir), unsigned(steps), 20,
                                                sent));
        // Only a complete 20-byte packet marks the motion as the hand's; a partial or failed send
        // leaves run control's state as it was.
        if (sent == 20)
            state_.SetMovedByHand();
        return;
    }
    // Unpaused, only X, Y and Z are stepped, as a straight segment in millimetres.
    if (axis < 1 || axis > 3)
        return;
    const float spm[3] = {rt_.machineConfig.xStepsPerMm, rt_.machineConfig.yStepsPerMm,
                          rt_.machineConfig.zStepsPerMm};
    // A zero, negative or NaN steps-per-mm fails this test, so no segment of undefined length is
    // built.
    if (!(spm[axis - 1] > 0))
        return;
    // 10 steps at -1 on an axis with 200 steps/mm move -0.05 mm.
    const double d = steps * dir / double(spm[axis - 1]);  // mm
    std::array<double, 3> start = stepTarget_;
    // While the last target is still valid, the board has not yet reported a stop with an empty
    // queue. The new step then starts at that target; otherwise it starts at the machine position,
    // read under programLinesLock.
    if (!state_.StepTargetValid()) {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        start = {rt_.machineX, rt_.machineY, rt_.machineZ};
    }
    std::array<double, 3> end = start;
    end[axis - 1] += d;

    MotionSegment record;
    record.startX = float(start[0]);
    record.startY = float(start[1]);
    record.startZ = float(start[2]);
    record.endX = float(end[0]);
    record.endY = float(end[1]);
    record.endZ = float(end[2]);
    // Entry and exit speeds of 0 make the segment start and end at rest, cruising at the jog feed
    // in mm/s.
    record.entrySpeed = 0;
    record.exitSpeed = 0;
    record.cruiseSpeed = float(JogFeed(axis) / 60.0);
    record.code = 0;
    record.line = -1;
    record.kind = MotionSegment::kStraight;
    // The target advances only after the segment was sent, so after a failed send the next step
    // starts from the previous end.
    if (!link_.SendSegment(record))
        return;
    stepTarget_ = end;
    state_.SetStepTargetValid(true);
    state_.SetMovedByHand();
}

void JogControl::OnJogButtonDown(int id) {
    if (!Connected()) {
        view_.ShowMessageBox("message.no_connection_generic", "caption.jogging", MessageKind::Warning);
        return;
    }
    if (!view_.CheckMotionAllowed(true))
        return;
    const SafetyFlags s = state_.Safety();
    // RefusesJogWhileMoving comes last in the condition, so its banner shows only when no E-stop
    // or latch already refused the press.
    if (s.eStopActive || s.eStopLatched || s.softEStopLatch || RefusesJogWhileMoving())
        return;
    const ButtonMove move = MoveOfButton(id);
    if (move.axis == 0)
        return;
    // A step mode jogs once per press and only on X, Y, Z; an A button does nothing then.
    // buttonJogRunning_ stays false, so the release sends no StopJog.
    if (JogMode() >= 1 && JogMode() <= 3) {
        if (move.axis <= 3)
            JogSteps(move.axis, move.direction);
        return;
    }
    double feed = 0;
    if (move.axis == 4) {
        if (rt_.machineConfig.aSlave != 0)
            return;  // A follows X as a gantry twin: it is not jogged on its own
        feed = JogFeedA();
    } else {
        feed = JogFeed(move.axis);
    }
    state_.SetMovedByHand();
    const bool sent =
        link_.SendJog(static_cast<Axis>(move.axis), static_cast<int8_t>(move.direction), feed);
    // Even a send reported as failed may have reached the board: the release stops it anyway.
    buttonJogRunning_ = true;
    // The warning names the button id and the feed asked for.
    if (!sent)
        view_.Warn(TrFormat("log.jog_start_error", id, feed));
}

void JogControl::OnJogButtonUp(int id) {
    if (MoveOfButton(id).axis == 0)
        return;
    const bool continuous = JogMode() == 0;
    // In continuous mode every release of a jog button sends StopJog, even when no jog started. In
    // a step mode only a jog that began continuous is stopped, which covers the mode changing
    // while the button is held.
    if (!continuous && !buttonJogRunning_)
        return;  // a step jog ends by itself
    buttonJogRunning_ = false;
    SendStopJogOrWarn();
}

void JogControl::OnJogButtonCaptureLost() {
    // Only the running flag decides here; the jog mode is not consulted.
    if (!buttonJogRunning_)
        return;
    buttonJogRunning_ = false;
    SendStopJogOrWarn();
}

void JogControl::SendStopJogOrWarn() {
    if (!link_.SendSimple(PacketType::StopJog))
        view_.Warn(Tr("log.jog_stop_error"));
}

void JogControl::ShowJogSpeedBanner() {
    view_.ShowStatusText(TrFormat("banner.jog_speed", int(rt_.jogPercent.load())), 1500);
}

void JogControl::OnBtnJogSpeedUp() {
    const int percent = rt_.jogPercent.load();
    // Steps of 10 up to 100; at 100 the value and panel stay as they are, yet the banner still
    // shows.
    if (percent < 100) {
        rt_.jogPercent = std::min(100, percent + 10);
        view_.ShowJogPercent(rt_.jogPercent.load());
    }
    ShowJogSpeedBanner();
}

void JogControl::OnBtnJogSpeedDown() {
    const int percent = rt_.jogPercent.load();
    // Steps of 10 down to 10, the same way.
    if (percent > 10) {
        rt_.jogPercent = std::max(10, percent - 10);
        view_.ShowJogPercent(rt_.jogPercent.load());
    }
    ShowJogSpeedBanner();
}

void JogControl::OnJogSpeedSlider(int value) {
    // The slider value is snapped to 10..100 in steps of 10 before it is stored: 44 becomes 40.
    rt_.jogPercent = SnapSliderValue(value, 10, 100, 10);
    view_.ShowJogPercent(rt_.jogPercent.load());
}

void JogControl::OnBtnResetSpeed() {
    rt_.jogPercent = 100;
    view_.ShowJogPercent(100);
}

void JogControl::OnBtnOut(int output) {
    if (output < 1 || output > 3)
        return;
    if (!Connected()) {
        view_.ShowMessageBox("message.no_connection_generic", "caption.no_connection",
                             MessageKind::Warning);
        return;
    }
    std::atomic<uint8_t>& flag =
        output == 1 ? rt_.output1On : output == 2 ? rt_.output2On : rt_.output3On;
    // The press toggles: the output's current flag decides whether this switches it on or off.
    const bool on = flag.load() == 0;
    // The gate keeps an output from being switched on under a trip; switching one off is what
    // the operator wants most then, so it always passes.
    if (on && !OutputGateOpen())
        return;
    // The flag changes only after the link accepted the command, so a refused send leaves it as it
    // was.
    if (!link_.SendSetOutput(output, on))
        return;
    flag.exchange(on ? 1 : 0);
    // Output 1 also carries the spindle speed: switching it on sends the stored spindleRpm, and
    // off sends 0.
    if (output == 1)
        SetSpindle(on ? rt_.spindleRpm.load() : 0.0);
}

bool JogControl::ExecuteMcode(int code, int s) {
    bool ok = true;
    switch (code) {
        case 3:
        case 4:
            ok = link_.SendSetOutput(1, true);
            // The flag and spindle speed follow only a sent command; a failed send returns false
            // with both unchanged.
            if (ok) {
                rt_.output1On = 1;
                SetSpindle(s);
            }
            break;
        case 5:
        case 2:
        case 30:
            ok = link_.SendSetOutput(1, false);
            if (ok) {
                rt_.output1On = 0;
                SetSpindle(0);
            }
            // Outputs 2 and 3 are cleared only in the runtime; no command goes out for them.
            if (code == 2 || code == 30) {
                rt_.output2On = 0;
                rt_.output3On = 0;
            }
            break;
        default:
            break;
    }
    return ok;
}

void JogControl::SetProgramSpindleSpeed(int s) {
    if (rt_.output1On.load() != 0)
        SetSpindle(s);
}

double JogControl::MaxRpm() const {
    const double max = rt_.maxRpm.load();
    return max <= 1 ? kDefaultMaxRpm : max;
}

void JogControl::SetSpindle(double rpm) {
    if (!Connected())
        return;
    // The rpm is scaled by the spindle override and stored as commandedSpindleRpm whenever
    // connected, even if the link then turns out closed.
    double effective = rpm > 0 ? rt_.spindleOverridePercent.load() / 100.0 * rpm : 0.0;
    effective = std::max(0.0, effective);
    rt_.commandedSpindleRpm = effective;
    // 12000 rpm at 110% with a 24000 maximum gives 13200 / 24000 = 0.55, sent as 550; any speed
    // above the maximum is clamped to 1000.
    const double fraction = std::min(1.0, std::max(0.0, effective / MaxRpm()));
    const auto permille = static_cast<uint16_t>(fraction * 1000 + 0.5);
    if (!link_.IsOpen())
        return;
    // Switching the spindle off is never blocked.
    if (permille != 0 && link_.MotionBlocked("SetSpindle"))
        return;
    link_.SendSetSpindle(std::min<uint16_t>(permille, 1000));
}

void JogControl::SetSpindleRpm(double rpm) {
    const double max = MaxRpm();
    // The rpm is clamped to 0..MaxRpm, and the slider percent is rounded from it: 6000 of 24000
    // shows 25.
    rt_.spindleRpm = std::min(max, std::max(0.0, rpm));
    SetSpindle(rt_.spindleRpm.load());
    view_.ShowSpindleRpm(rt_.spindleRpm.load(),
                         static_cast<int>(rt_.spindleRpm.load() / max * 100 + 0.5));
}

// The slider value is a percent of MaxRpm: 50 with the default maximum asks for 12000 rpm.
void JogControl::OnSpindleSlider(int value) { SetSpindleRpm(value / 100.0 * MaxRpm()); }

void JogControl::OnSpindleRpmEntry(const wxString& text) {
    double value = 0;
    // Text that does not parse changes nothing, but focus returns to the preview either way.
    if (numtext::ParseDouble(Trimmed(text), value))
        SetSpindleRpm(value);
    view_.FocusPreview();
}

void JogControl::OnSpindleRpmText(const wxString& text) {
    double value = 0;
    // Unlike the entry, the text is not trimmed and the value is stored without the MaxRpm clamp;
    // only negative or unparsable text is ignored.
    if (!numtext::ParseDouble(text.ToStdString(), value) || value < 0)
        return;
    rt_.spindleRpm = value;
    view_.ShowSpindleRpmText(value);
    SetSpindle(value);
}

void JogControl::OnSpindleOverrideText(const wxString& text) {
    wxString digits = text;
    digits.Replace("%", "");
    long value = 0;
    // The percent sign is removed before parsing. A value outside 10..200 keeps the old override,
    // but the field is still rewritten and the spindle resent with the stored value.
    if (numtext::ParseLong(digits.ToStdString(), value) && value >= 10 && value <= 200)
        rt_.spindleOverridePercent = static_cast<int32_t>(value);
    ApplySpindleOverride();
}

void JogControl::OnBtnSpindleOverrideStep(int delta) {
    const int percent = rt_.spindleOverridePercent.load();
    // Steps of 10 inside 10..200; at a bound the value stays, but the field and spindle are
    // refreshed anyway.
    if (delta > 0 && percent < 200)
        rt_.spindleOverridePercent = percent + 10;
    else if (delta < 0 && percent > 10)
        rt_.spindleOverridePercent = percent - 10;
    ApplySpindleOverride();
}

void JogControl::ApplySpindleOverride() {
    view_.ShowSpindleOverride(wxString::Format("%d%%", int(rt_.spindleOverridePercent.load())));
    SetSpindle(rt_.spindleRpm.load());
}

wxString JogControl::RescaleFeedText(const wxString& text, int oldPercent, int newPercent) {
    wxString t = text;
    // Unit suffixes are removed before parsing. The number is divided back to the unscaled feed,
    // multiplied by the new factor, and rounded to whole units.
    t.Replace("mm/min", "");
    t.Replace("in/min", "");
    double value = 0;
    if (!numtext::ParseDouble(Trimmed(t), value))
        return text;
    const double scaled =
        value / FeedOverrideFactor(oldPercent) * FeedOverrideFactor(newPercent);
    return wxString::FromUTF8(numtext::FormatFixed(scaled, 0));
}

void JogControl::ShowFeedAtNewOverride(int oldPercent) {
    // While the board moves the field shows its feed: rescaled here until the next status.
    // Otherwise the field shows the feed the next items will run at, from the stored feed (a
    // rescaled text would drift with the rounding of each step).
    if (rt_.run.load())
        view_.SetFeedText(RescaleFeedText(view_.FeedText(), oldPercent,
                                          rt_.feedOverridePercent.load()));
    else
        view_.SetFeedText(FormatLength0(rt_.feedMmMin.load() * FeedOverrideFactor(rt_.feedOverridePercent.load())));
}

void JogControl::OnFeedOverrideSlider(int value) {
    const int old = rt_.feedOverridePercent.load();
    // The new override is stored and shown first; without a connection only the runtime and the
    // field change.
    rt_.feedOverridePercent = value;
    ShowFeedAtNewOverride(old);
    if (Connected())
        link_.SendFeedOverride(static_cast<uint16_t>(value));
}

void JogControl::StepFeedOverride(int delta) {
    if (!view_.HasFeedOverrideSlider())
        return;
    const int old = rt_.feedOverridePercent.load();
    // Snapped to 10..100 in steps of 5: 73 plus 5 becomes 80. The slider is set even when the
    // value did not change, and only then does the method stop before the field and the send.
    const int value = SnapSliderValue(old + delta, 10, 100, 5);
    view_.SetFeedOverrideSlider(value);
    rt_.feedOverridePercent = value;
    if (value == old)
        return;
    ShowFeedAtNewOverride(old);
    if (Connected())
        link_.SendFeedOverride(static_cast<uint16_t>(value));
}

void JogControl::OnFeedEntry(const wxString& text) {
    double shownMm = 0;
    // A zero, negative or unparsable entry leaves the stored feed and the field as they are. A
    // valid entry is written back through FormatLength0, so the field shows it in the normalised
    // form.
    if (ParseLength(Trimmed(text), shownMm) && shownMm > 0) {
        // The field shows the feed as the override scales it, so a typed feed is that one: the
        // stored feed is it without the override, converted from the display unit once.
        rt_.feedMmMin = shownMm / FeedOverrideFactor(rt_.feedOverridePercent.load());
        view_.SetFeedText(FormatLength0(shownMm));
    }
    view_.FocusPreview();
}
