/*
 * Turns zero buttons and typed read-out values into SetAxisPosition commands, and decides from the
 * run, pause and pending flags in MachineRuntime whether each may go through. Both UI handlers
 * check the connection and then call RezeroAxis. RezeroAxis either sends the command at once,
 * refuses it, or, in a settled pause with a typed X, Y or Z value, hands over to
 * ApplyAxisPosition. That method reads the old coordinate, flushes the board's queue and sends the
 * new position. It then polls the status until the step counter matches, and only then shifts
 * pauseAnchor and sets rezeroedInPause.
 */
#include "input/AxisZeroing.h"

#include <wx/defs.h>

#include <cmath>
#include <string>

#include "core/TrFormat.h"
#include "core/Units.h"
#include "platform/NumberText.h"

namespace {

const char* AxisLetter(int axis) {
    // 1, 2 and 3 give X, Y and Z; any other value, 4 included, gives A.
    return axis == 1 ? "X" : axis == 2 ? "Y" : axis == 3 ? "Z" : "A";
}

// How long, in ms, the status notice for an axis set outside a pause stays up.
constexpr int kAxisSetBannerMs = 4000;

// Uses the same axis mapping as AxisLetter, for the caption of the confirmation box.
const char* ZeroCaptionKey(int axis) {
    return axis == 1   ? "caption.zero_axis_x"
           : axis == 2 ? "caption.zero_axis_y"
           : axis == 3 ? "caption.zero_axis_z"
                       : "caption.zero_axis_a";
}

// Millimetres in a log line, three decimals and a point whatever the locale; `sign` writes a
// '+' before a value that is not negative, as "%+.3f" does.
wxString Mm(double value, bool sign = false) {
    const std::string text = numtext::FormatFixed(value, 3);
    // signbit keeps -0.0 from getting a '+'; with sign set, 0.25 shows as +0.250 and -1.5 as
    // -1.500.
    return wxString::FromUTF8((sign && !std::signbit(value) ? "+" : "") + text);
}

}  // namespace

AxisZeroing::AxisZeroing(MachineRuntime& runtime, IJogLink& link, IJogView& view,
                         IJogMachineState& state, const PlannerAxisLimits& axes)
    : rt_(runtime), link_(link), view_(view), state_(state), axes_(axes) {}

void AxisZeroing::OnBtnZeroAxis(int axis) {
    if (!Connected()) {
        view_.ShowMessageBox("message.no_connection_generic", "caption.no_connection",
                             MessageKind::Warning);
        return;
    }
    // A new zero moves every coordinate of the program: asked first (a typed value is typed on
    // purpose). Only where it would be set: a job running or paused refuses it unasked.
    const bool wouldSet = rt_.run.load() == 0 && rt_.paused.load() == 0 && rt_.pausePend.load() == 0;
    // When wouldSet is false no question is asked, and RezeroAxis gives the refusal: either a job
    // is running, or it is a pause that a zero button (typed false) cannot use.
    if (wouldSet && view_.ShowMessageBox("message.zero_axis_confirm", ZeroCaptionKey(axis),
                                         MessageKind::Question) != wxYES)
        return;
    RezeroAxis(0.0f, axis, false);
}

void AxisZeroing::OnDroValueEntered(int axis, const wxString& text) {
    double number = 0;
    // The text is parsed before the connection is checked, so invalid text gives a warning even
    // with no board connected.
    if (!numtext::ParseDouble(text.ToStdString(), number)) {
        view_.Warn(Tr("log.invalid_value"));
        return;
    }
    if (!Connected()) {
        view_.ShowMessageBox("message.no_connection_generic", "caption.axis_position",
                             MessageKind::Warning);
        return;
    }
    // In inch mode the typed number is converted to millimetres, so 2 becomes 2 x kMmPerInch; the
    // board always gets millimetres.
    const double mm = inchMode ? number * kMmPerInch : number;
    RezeroAxis(static_cast<float>(mm), axis, true);
}

void AxisZeroing::RezeroAxis(float valueMm, int axis, bool typed) {
    // Checked again because RezeroAxis is public and can be called without going through the
    // handlers.
    if (!Connected()) {
        view_.ShowMessageBox("message.no_connection_generic", "caption.no_connection",
                             MessageKind::Warning);
        return;
    }
    // Axis 4 is A; values outside 1..4 are dropped without a message.
    if (axis < 1 || axis > 4)
        return;
    // A new zero under a running job (or one reversing along its path) shifts the rest of the
    // cut by the difference: refused, whichever way it was asked for.
    if (rt_.run.load() != 0 && rt_.paused.load() == 0 && rt_.pausePend.load() == 0) {
        view_.ShowMessageBox("message.no_rezero_running", "caption.axis_position",
                             MessageKind::Warning);
        return;
    }
    // After the refusal above, no pause flag set here means run is also 0, so with no job the
    // command is sent directly.
    if (rt_.paused.load() == 0 && rt_.pausePend.load() == 0) {
        if (!link_.SendSetAxisPosition(static_cast<Axis>(axis), valueMm)) {
            view_.Warn(TrFormat("log.set_axis_position_error", axis, double(valueMm)));
            return;
        }
        // Said, so that a click that changed every coordinate does not pass unnoticed. A is
        // in degrees; X, Y and Z in the display unit.
        const wxString value = axis == 4 ? wxString::FromUTF8(numtext::FormatFixed(valueMm, 3))
                                         : FormatLength(valueMm, 3);
        view_.ShowStatusText(TrFormat("banner.axis_set", wxString(AxisLetter(axis)), value,
                                      axis == 4 ? wxString("deg") : UnitSuffix()),
                             kAxisSetBannerMs);
        return;
    }
    // A pause counts as settled only when no pause, resume, stop or reset is pending, reverse is
    // not feeding and no M-code macro is active.
    const bool settledPause = rt_.paused.load() != 0 && rt_.pausePend.load() == 0 &&
                              rt_.resumePend.load() == 0 && rt_.stopPend.load() == 0 &&
                              rt_.resetPend.load() == 0 && !rt_.reverse.Feeding() &&
                              !state_.McodeMacroActive();
    // Zero buttons (typed false) and the A axis are refused here, even in a settled pause.
    if (settledPause && typed && axis <= 3) {
        ApplyAxisPosition(valueMm, axis);
        return;
    }
    view_.ShowMessageBox("message.no_rezero_pausing", "caption.axis_position", MessageKind::Warning);
}

void AxisZeroing::ApplyAxisPosition(float valueMm, int axis) {
    if (axis < 1 || axis > 3)
        return;
    const double value = valueMm;
    double old = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        // The old coordinate is read before anything is sent; the anchor is later shifted by the
        // difference from this value.
        old = axis == 1 ? rt_.machineX : axis == 2 ? rt_.machineY : rt_.machineZ;
    }
    // The queue is flushed and given kFlushWaitMs before the new position is sent, and
    // queueFlushed marks the flush in the shared runtime.
    link_.SendSimple(PacketType::QueueFlush);
    view_.WaitMs(kFlushWaitMs);
    rt_.queueFlushed = 1;
    if (!link_.SendSetAxisPosition(static_cast<Axis>(axis), value)) {
        view_.Warn(TrFormat("log.set_axis_position_error", axis, value));
        return;
    }

    const PlannerAxisValues limits = axes_.Snapshot();
    const double spm = axis == 1 ? limits.xStepsPerMm
                       : axis == 2 ? limits.yStepsPerMm
                                   : limits.zStepsPerMm;
    double read = old;
    bool confirmed = false;
    // Polls up to kConfirmReads statuses; with 80 steps/mm, a value of 10 mm is confirmed once the
    // counter reads 800 steps, which is 10.000 mm and within kConfirmToleranceMm.
    for (int i = 0; i < kConfirmReads && !confirmed; ++i) {
        view_.WaitMs(kConfirmIntervalMs);
        const ControllerStatus status = link_.LastStatus();
        // With no steps-per-mm setting, read stays at the old coordinate, so the check passes only
        // if the old value is already within tolerance of the new one.
        if (spm > 0) {
            const int32_t steps =
                axis == 1 ? status.xSteps : axis == 2 ? status.ySteps : status.zSteps;
            read = steps / spm;
        }
        confirmed = std::fabs(read - value) < kConfirmToleranceMm;
    }
    // On failure the anchor and rezeroedInPause are left as they were, although the position
    // command was already sent.
    if (!confirmed) {
        view_.DiagLine("REZERO",
                       wxString::Format("%s: la placa NO confirma el contador nuevo (pedido "
                                        "%s, lee %s); el ancla NO se toca",
                                        AxisLetter(axis), Mm(value), Mm(read)));
        view_.ShowMessageBox("message.rezero_not_confirmed", "caption.axis_position",
                             MessageKind::Warning);
        return;
    }
    // The shift uses the counter as read, not the value asked for; for example, old 12.3 and read
    // 10.02 add -2.28 to the pause anchor.
    const double delta = read - old;
    double anchorBefore = 0, anchorAfter = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        anchorBefore = rt_.pauseAnchor[axis - 1];
        anchorAfter = anchorBefore + delta;
        rt_.pauseAnchor[axis - 1] = anchorAfter;
    }
    rt_.rezeroedInPause = 1;
    view_.DiagLine("REZERO", wxString::Format("%s en pausa: %s -> %s (%s mm); ancla %s -> %s",
                                              AxisLetter(axis), Mm(old), Mm(read), Mm(delta, true),
                                              Mm(anchorBefore), Mm(anchorAfter)));
    // The notice shows the shift rather than the new value, converted to inches in inch mode.
    const double shown = inchMode ? delta / kMmPerInch : delta;
    view_.ShowStatusText(
        TrFormat("banner.dro_rezeroed", wxString(AxisLetter(axis)), shown, UnitSuffix()),
        kRezeroBannerMs);
}
