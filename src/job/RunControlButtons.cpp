// The run buttons: Run (also Reset and Cancel), Pause (also Resume and Stop-reverse), Reverse,
// Run from line, and the two confirmations. Each request sets a pending flag and sends one
// command; OnStatusPoll settles it.

#include <wx/defs.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "job/RunControl.h"
#include "job/RunControlText.h"
#include "platform/NumberText.h"

namespace {

using runcontroltext::Printf;

// Millimetres in a log line, two decimals and a point whatever the locale: "%s" of Mm(v)
// stands where "%.2f" would follow the process locale.
std::string Mm(double value) {
    return numtext::FormatFixed(value, 2);
}

double Shown(double mm) { return inchMode ? mm / kMmPerInch : mm; }

}  // namespace

void RunControl::OnBtnRunClicked() {
    if (!rt_.connected.load()) {
        view_.ShowMessageBox("message.run_no_connection", "caption.no_connection",
                             MessageKind::Warning);
        return;
    }
    if (!rt_.run.load() && !rt_.paused.load() && !view_.CheckMotionAllowed(false)) return;

    std::shared_ptr<const std::vector<ProgramLine>> program;
    Position p;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        program = rt_.programLines.Share();
        p = {rt_.machineX, rt_.machineY, rt_.machineZ};
    }
    const std::vector<ProgramLine>& lines = *program;

    if (BoardSafetyCondition()) {
        if (eStopActive) {
            // The board would keep the reset for the release and clear the latch then with no
            // second action: the operator presses Reset once the E-stop is released.
            view_.SetBannerKey("banner.reset_estop_active");
            warn_(Tr("message.reset_estop_active"));
            return;
        }
        if (!link_.SendSimple(PacketType::ResetController)) return;
        MarkMotion();
        ArmConfirm(PacketType::ResetController);
        rt_.resetPend.store(1);
        softEStopLatch.store(0);
        view_.SetBannerKey("banner.resetting");
        return;
    }
    if (softEStopLatch.load()) {
        SendCommand(PacketType::ResetController);
        softEStopLatch.store(0);
        rt_.stop.store(0);
        rt_.resetPend.store(0);
        view_.SetBannerPanelColour(200, 200, 200);
        view_.SetBannerKey("banner.ready_reset");
        view_.SetBannerTextColour(0, 128, 0);
        view_.StartStatusColourTimer(2000);
        view_.EnablePauseButton(true);
        view_.SetPauseLabel("button.pause");
        return;
    }
    if (JogMoving()) {
        // The button keeps its Run role during a jog: no job starts while the machine still
        // moves, and there is no job to cancel.
        view_.ShowStatus("banner.run_wait_stop", kRunWaitStopBannerMs);
        return;
    }
    if (rt_.run.load() || rt_.paused.load() || rt_.reverse.Feeding()) {
        CancelRequest();
        return;
    }
    if (lines.empty()) {
        view_.ShowMessageBox("message.run_no_gcode", "caption.no_program", MessageKind::Warning);
        return;
    }
    if (ContainsThreading(lines, 0)) {
        view_.ShowMessageBox("message.threading_not_supported", "caption.unsupported_gcode",
                             MessageKind::Error);
        return;
    }
    const uint32_t generation = jobGeneration_.load();
    if (!PreRunChecklist(p.x, p.y)) return;
    // The box's event loop may have handled a trip or a disconnect meanwhile.
    if (!SameJob(generation) || !rt_.connected.load() || rt_.run.load() || rt_.paused.load() ||
        rt_.reverse.Feeding() || SafetyCondition())
        return;
    if (rt_.stop.load()) {
        if (!link_.SendSimple(PacketType::ResetController)) {
            view_.ShowMessageBox("message.reset_failed", "caption.reset_failed",
                                 MessageKind::Error);
            return;
        }
        MarkMotion();
        view_.WaitMs(kResetWaitMs);
    }
    StartJob("banner.running", wxString(), 0);
}

bool RunControl::ContainsThreading(const std::vector<ProgramLine>& lines, size_t from) const {
    for (size_t i = from; i < lines.size(); ++i) {
        const int code = lines[i].code;
        if (lines[i].hasCode && (code == 32 || code == 33 || code == 76)) return true;
    }
    return false;
}

bool RunControl::PreRunChecklist(double x, double y) {
    wxString items;
    const double axes[2] = {x, y};
    const char* letters[2] = {"X", "Y"};
    for (int i = 0; i < 2; ++i) {
        if (std::fabs(axes[i]) > kChecklistMm) {
            items += "\n  - ";
            items += TrFormat("warn.axis_not_zero", wxString(letters[i]),
                              wxString::FromUTF8(FormatShownLength(axes[i], inchMode != 0)));
        }
    }
    if (items.empty()) return true;
    const wxString message =
        Tr("warn.prerun_header") + "\n" + items + "\n\n" + Tr("warn.prerun_footer");
    if (view_.SelfTestMode()) {
        Log("DIALOGO", message);
        return true;
    }
    return view_.ShowTextBox(message, Tr("caption.run_checklist"),
                             MessageKind::WarningOkCancel) == wxOK;
}

void RunControl::StartJob(const char* bannerKey, const wxString& bannerText, int startLine) {
    ResetJob();
    linkHolds_ = 0;
    stopNotice_.clear();
    SetIndexes(startLine);
    rt_.stop.store(0);
    rt_.paused.store(0);
    rt_.ClearPendingRequests();
    rt_.feedEnable.store(1);
    view_.EnablePauseButton(true);
    if (bannerKey)
        view_.SetBannerKey(bannerKey);
    else
        view_.SetBannerText(bannerText);
    rt_.run.store(1);
    rt_.stop.store(0);
    rt_.programJob.store(1);
    StartPlanning();
}

void RunControl::CancelRequest() {
    if (linkHold_ != FeedWay::None && rt_.pausePend.load() && afterPause != AfterPause::Cancel) {
        // A hold of the lost-entry watch is pausing: the cancel question follows its
        // confirmation instead of the automatic resume (an MDI move's reset goes first).
        linkHold_ = FeedWay::None;
        if (afterPause == AfterPause::Nothing) afterPause = AfterPause::Cancel;
        view_.SetBannerKey("banner.stopping_to_cancel");
        view_.SetBannerTextColour(0, 0, 0);
        return;
    }
    if (rt_.stopPend.load() || rt_.pausePend.load() || afterPause == AfterPause::Cancel) return;
    if (mdiActive.load() && rt_.run.load() && !rt_.paused.load()) {
        // An MDI move is not a job to keep: pause it, then reset the controller.
        afterPause = AfterPause::Reset;
        rt_.pausePend.store(1);
        rt_.feedEnable.store(0);
        SendCommand(PacketType::PauseMotion);
        view_.SetBannerKey("banner.cancelling_mdi");
        view_.SetBannerTextColour(0, 0, 0);
        return;
    }
    afterPause = AfterPause::Cancel;
    if (rt_.paused.load()) {
        view_.CallAfter([this] { ConfirmCancelJob(); });
        return;
    }
    OnBtnPauseClicked();
    if (!rt_.pausePend.load()) {
        // No pause could be requested (a resume is still pending): no cancel is under way.
        afterPause = AfterPause::Nothing;
        return;
    }
    view_.SetBannerKey("banner.stopping_to_cancel");
    view_.SetBannerTextColour(0, 0, 0);
}

void RunControl::ConfirmCancelJob() {
    if (afterPause == AfterPause::Cancel) afterPause = AfterPause::Nothing;
    const uint32_t generation = jobGeneration_.load();
    const int answer = view_.ShowMessageBox("message.confirm_cancel_job", "caption.confirm_cancel",
                                            MessageKind::WarningQuestion);
    // A trip or another end of the job handled inside the box has already settled it.
    if (!SameJob(generation) || rt_.stop.load() || !rt_.connected.load()) return;
    if (answer != wxYES) {
        if (rt_.paused.load()) OnBtnPauseClicked();
        return;
    }
    view_.AbortMacro();
    SwitchOutputsOff();
    SendCommand(PacketType::ResetController);
    rt_.feedEnable.store(0);
    rt_.paused.store(0);
    rt_.run.store(0);
    rt_.stop.store(1);
    rt_.ClearPendingRequests();
    ResetJob();
    view_.SelectProgramLine(0);
    view_.EnablePauseButton(false);
    view_.SetPauseLabel("button.pause");
    view_.SetBannerKey("banner.cancelled_restart");
}

bool RunControl::ResumeAllowed() const {
    // (A verdict on a board found past entries that may be missing comes first: a resume
    // re-injects and forgets those entries.)
    return rt_.connected.load() && rt_.paused.load() && !rt_.stop.load() &&
           !rt_.pausePend.load() && !rt_.resumePend.load() && !rt_.stopPend.load() &&
           !rt_.resetPend.load() && !rt_.reverse.Feeding() && !holeVerdictPending_ &&
           !GoToZeroMoving();
}

bool RunControl::ReverseAllowed() const { return ResumeAllowed(); }

bool RunControl::ForwardIndexLocked(uint32_t& index) const {
    uint32_t found = 0;
    if (rt_.reverse.fromReverse.load() &&
        rt_.segmentMap.find(rt_.boundarySeg) == rt_.segmentMap.end()) {
        // Nothing of the current reverse executed (its batches lost, say): the board stands
        // where it started, and the forward run goes on from there. The last executed entry is
        // one sent before it (of an earlier reverse, or forward), whose place the map forgot
        // when this reverse started; the run's first record would be a jump across the part.
        if (rt_.reverse.runStart >= rt_.segments.size()) return false;
        index = rt_.reverse.runStart;
        return true;
    }
    if (!rt_.IndexOfSegment(rt_.boundarySeg, found)) {
        // Nothing of this run executed yet (its first batch lost, say): the board stands where
        // the run started, and the run starts again from its first record.
        if (rt_.runStartIndex >= rt_.segments.size()) return false;
        index = rt_.runStartIndex;
        return true;
    }
    // Held inside the segment: along it from the anchor. After a reverse the last executed
    // record was fed backwards to its start: forward along it. Otherwise the record after the
    // last executed one.
    if (boundaryInside || rt_.reverse.fromReverse.load())
        index = found;
    else
        index = std::min<uint32_t>(found + 1, static_cast<uint32_t>(rt_.segments.size()));
    return true;
}

bool RunControl::ReverseIndexLocked(uint32_t& index) const {
    uint32_t found = 0;
    if (rt_.segments.empty() || !rt_.IndexOfSegment(rt_.boundarySeg, found)) return false;
    if (boundaryInside) {
        index = found;
        return true;
    }
    if (rt_.reverse.fromReverse.load()) {
        // Nothing of this reverse executed yet (its first batch lost, say): the board stands
        // where the reverse started, and it starts again from its first record. The map holds
        // only this reverse's numbers (cleared when it started).
        if (rt_.segmentMap.find(rt_.boundarySeg) == rt_.segmentMap.end()) {
            if (rt_.reverse.runStart >= rt_.segments.size()) return false;
            index = rt_.reverse.runStart;
            return true;
        }
        // The last record fed backwards is done: the one before it is next.
        if (found == 0) return false;
        index = found - 1;
        return true;
    }
    // Forward, not inside a segment: at the end of the last executed record, or (a board that
    // dropped its queue when it stopped) inside the next one.
    index = found;
    const MotionSegment& s = rt_.segments[found];
    const auto& a = rt_.pauseAnchor;
    const double gap = std::hypot(a[0] - s.endX, a[1] - s.endY, a[2] - s.endZ);
    if (gap > 1e-3 && found + 1 < rt_.segments.size()) index = found + 1;
    return true;
}

void RunControl::OnBtnPauseClicked() {
    if (TakeOverLinkHold()) return;
    if (!rt_.connected.load() || rt_.pausePend.load() || rt_.resumePend.load() ||
        rt_.stopPend.load() || JogMoving())
        return;
    if (rt_.run.load() && !rt_.paused.load() && rt_.mcodeMacroActive.load()) {
        PauseMacro();
        return;
    }
    if (rt_.reverse.Feeding()) {
        PauseReverse();
        return;
    }
    if (!rt_.paused.load()) {
        if (rt_.run.load()) RequestPause();
        return;
    }
    Resume();
}

bool RunControl::TakeOverLinkHold() {
    if (linkHold_ == FeedWay::None || !rt_.pausePend.load() || !rt_.connected.load())
        return false;
    // A hold of the lost-entry watch is pausing: the operator's pause takes it over, so its
    // confirmation leaves the job paused instead of resuming by itself; the operator's Resume
    // re-injects from the boundary as the hold's would have. A reverse held this way goes on as
    // the operator chooses: backwards by Reverse, forward by Resume.
    linkHold_ = FeedWay::None;
    rt_.queueFlushed = 1;
    Log("LINK", "pausa del operador durante una retencion: el trabajo queda en pausa");
    view_.SetBannerKey("banner.pausing");
    return true;
}

void RunControl::PauseMacro() {
    rt_.macroStoppedByOperator.store(1);
    view_.AbortMacro();
    SendCommand(PacketType::QueueFlush);
    Log("MACRO", "PAUSE con macro en curso -> abort de la macro + parada del palpado");
    rt_.pausePend.store(1);
    rt_.feedEnable.store(0);
    rt_.macroPause.store(1);
    view_.SetBannerKey("banner.pausing");
}

void RunControl::PauseReverse() {
    rt_.reverse.Halt();
    Log("REVERSE", "btnPause durante reverse: PauseMotion (decel) -> espera boundary K");
    RequestPause();
}

void RunControl::RequestPause() {
    rt_.pausePend.store(1);
    rt_.feedEnable.store(0);
    SendCommand(PacketType::PauseMotion);
    view_.SetBannerKey("banner.pausing");
}

void RunControl::Resume() {
    const uint32_t generation = jobGeneration_.load();
    if (!ConfirmResumeAfterRezero()) return;
    if (!SameJob(generation) || !ResumeAllowed()) return;

    const ResumePlan plan = PlanResume();
    // The pause left output 1 off. Where the program has it on, the board must not go on
    // along its queue (ResumeMotion would move lit-less, or lit before the M3's dwell): the
    // job is re-injected, output 1 first (the torch check before the first entry). A pause
    // that stopped the feed at an item (a macro's, a program stop) goes on from the send
    // position with the same check.
    const bool reinjectDue =
        plan.fromRev || (!plan.macroPause && (plan.displaced || plan.flushed || plan.torchDue));
    if (reinjectDue && !plan.found) {
        Log("RESUME", "SOSPECHOSO: hacia falta re-inyectar pero el boundary no aparece; el "
                      "Resume no hace nada");
        warn_(Tr("message.resume_no_boundary"));
        return;
    }
    if (reinjectDue) {
        ResumeByReinjection(plan);
        return;
    }
    ResumeAlongQueue(plan, plan.macroPause && plan.displaced);
}

RunControl::ResumePlan RunControl::PlanResume() {
    ResumePlan plan;
    plan.macroPause = rt_.macroPause.exchange(0) != 0;
    plan.fromRev = rt_.reverse.fromReverse.load() != 0;
    plan.p = MachinePosition();
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        plan.anchor = rt_.pauseAnchor;
        plan.found = ForwardIndexLocked(plan.index);
        plan.torchDue = TorchDueLocked(plan.index, plan.found, rt_.output1On.load() != 0);
    }
    plan.dx = plan.p.x - plan.anchor[0];
    plan.dy = plan.p.y - plan.anchor[1];
    plan.dz = plan.p.z - plan.anchor[2];
    plan.displaced = plan.dx * plan.dx + plan.dy * plan.dy > kDisplacedMm * kDisplacedMm;
    if (!plan.displaced && std::fabs(plan.dz) > kDisplacedMm) {
        Log("RESUME", Printf("jog de SOLO Z en pausa (dz=%s mm): se respeta la altura "
                             "corregida, sin safe-Z",
                             Mm(plan.dz).c_str()));
    }
    plan.flushed = rt_.queueFlushed != 0;
    rt_.queueFlushed = 0;
    return plan;
}

void RunControl::ResumeByReinjection(const ResumePlan& plan) {
    const Position& p = plan.p;
    const auto& anchor = plan.anchor;
    Log(plan.fromRev ? "REVERSE" : "RESUME",
        Printf("resume-fwd: boundarySeg=%u boundaryIdx=%zu jogDisplaced=%d "
               "(dxyz=%s,%s,%s)",
               unsigned(rt_.boundarySeg), size_t(plan.index), plan.displaced ? 1 : 0,
               Mm(plan.dx).c_str(), Mm(plan.dy).c_str(), Mm(plan.dz).c_str()));
    FlushQueueAndWait();
    if (plan.displaced) {
        if (!MoveToPoint(p.x, p.y, p.z, anchor[0], anchor[1], anchor[2])) {
            // Not back at the anchor: stay paused; the next resume tries again.
            rt_.queueFlushed = 1;
            rt_.macroPause.store(plan.macroPause ? 1 : 0);
            return;
        }
        movedByHand.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.RestartFromLocked(plan.index);
        rt_.RequestTorchCheckLocked();
        rt_.anchorStartForward.store(1);
    }
    flushRestart_ = {FeedWay::Forward, plan.index};
    OwnListChange();
    link_.SendArmResumeAccel();
    MarkMotion();
    rt_.reverse.fromReverse.store(0);
    rt_.paused.store(0);
    rt_.feedEnable.store(1);
    SetPauseResumeUi(false, "banner.resuming");
}

void RunControl::ResumeAlongQueue(const ResumePlan& plan, bool returnFirst) {
    if (returnFirst) {
        const Position& p = plan.p;
        const auto& anchor = plan.anchor;
        Log("RESUME", Printf("macro-pause + jog -> safe-Z al ancla (dxyz=%s,%s,%s)",
                             Mm(plan.dx).c_str(), Mm(plan.dy).c_str(), Mm(plan.dz).c_str()));
        if (!MoveToPoint(p.x, p.y, p.z, anchor[0], anchor[1], anchor[2])) {
            rt_.queueFlushed = plan.flushed ? 1 : 0;
            rt_.macroPause.store(1);
            return;
        }
        movedByHand.store(0);
    }
    if (plan.macroPause) {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.RequestTorchCheckLocked();
    }
    rt_.resumePend.store(1);
    rt_.feedEnable.store(1);
    SendCommand(PacketType::ResumeMotion);
    SetPauseResumeUi(false, "banner.resuming");
}

bool RunControl::TorchDueLocked(uint32_t index, bool found, bool output1On) const {
    if (!found) return output1On;
    return rt_.RunStartTorchLocked(index).on != output1On;
}

void RunControl::OnBtnReverseClicked() {
    if (!ReverseAllowed()) return;
    uint32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        if (!ReverseIndexLocked(index)) return;
    }
    const uint32_t generation = jobGeneration_.load();
    if (!ConfirmResumeAfterRezero()) return;
    // An E-stop handled while the box was open must not be followed by a move.
    if (!SameJob(generation) || !ReverseAllowed()) return;

    rt_.reverse.anchorStart.store(1);
    Log("REVERSE", Printf("btnReverse: boundarySeg=%u fromRev=%d -> boundaryIdx=%zu "
                          "reverseStart=%zu",
                          unsigned(rt_.boundarySeg), rt_.reverse.fromReverse.load() ? 1 : 0,
                          size_t(index), size_t(index)));
    FlushQueueAndWait();

    const Position p = MachinePosition();
    std::array<double, 3> anchor{};
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        anchor = rt_.pauseAnchor;
    }
    const double dx = p.x - anchor[0], dy = p.y - anchor[1];
    if (dx * dx + dy * dy > kDisplacedMm * kDisplacedMm) {
        Log("REVERSE", Printf("jog en pausa: safe-Z return cur=(%s,%s,%s) -> ancla=(%s,%s,%s)",
                              Mm(p.x).c_str(), Mm(p.y).c_str(), Mm(p.z).c_str(),
                              Mm(anchor[0]).c_str(), Mm(anchor[1]).c_str(), Mm(anchor[2]).c_str()));
        if (!MoveToPoint(p.x, p.y, p.z, anchor[0], anchor[1], anchor[2])) {
            rt_.reverse.anchorStart.store(0);
            rt_.queueFlushed = 1;
            return;
        }
        movedByHand.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.segmentMap.clear();
        rt_.reverse.PlaceLocked(index);
        // The flush dropped what the forward run had sent: nothing of it is expected any more.
        rt_.ledger.Clear();
    }
    rt_.lastSentSeg.store(0);
    rt_.reverse.held.store(0);
    flushRestart_ = {FeedWay::Backward, index};
    OwnListChange();  // before the feed thread may send (reverse set)
    rt_.reverse.fromReverse.store(1);
    rt_.reverse.Go();
    rt_.paused.store(0);
    rt_.feedEnable.store(0);
    view_.SetPauseLabel("button.pause");
    view_.SetBannerKey("banner.reversing");
}

bool RunControl::ConfirmResumeAfterRezero() {
    if (!rt_.rezeroedInPause) return true;
    const Position p = MachinePosition();
    std::array<double, 3> anchor{};
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        anchor = rt_.pauseAnchor;
    }
    const double dx = p.x - anchor[0], dy = p.y - anchor[1];
    const wxString unit = UnitSuffix();
    wxString text;
    if (dx * dx + dy * dy > kDisplacedMm * kDisplacedMm) {
        text = TrFormat("message.rezero_confirm_move", Shown(settings_.safeZMm), unit,
                        Shown(anchor[0]), Shown(anchor[1]), unit, Shown(std::hypot(dx, dy)),
                        unit);
    } else {
        text = TrFormat("message.rezero_confirm_here", Shown(anchor[0]), Shown(anchor[1]), unit);
    }
    if (view_.ShowTextBox(text, Tr("caption.rezero_confirm"), MessageKind::WarningQuestion) !=
        wxYES)
        return false;
    rt_.rezeroedInPause = 0;
    return true;
}

void RunControl::OnBtnRunFromLine() {
    if (!rt_.connected.load()) {
        view_.ShowMessageBox("message.controller_not_connected", "caption.error",
                             MessageKind::Error);
        return;
    }
    if (!view_.CheckMotionAllowed(false)) return;
    if (rt_.run.load()) {
        view_.ShowMessageBox("message.run_from_line_stop_first", "caption.error",
                             MessageKind::Warning);
        return;
    }
    long n = 0;
    const wxString entry = view_.StartLineText().Strip(wxString::both);
    if (entry.empty() || !entry.ToLong(&n, 10) || n < INT32_MIN || n > INT32_MAX) {
        view_.ShowMessageBox("message.run_from_line_invalid_line", "caption.error",
                             MessageKind::Error);
        return;
    }
    // The entry holds a file line, as the list shows it; the job counts in records.
    std::shared_ptr<const std::vector<ProgramLine>> program;
    int line = -1;
    int32_t fileLine = 0, firstFileLine = 0, lastFileLine = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        program = rt_.programLines.Share();
        if (n >= 1)
            line = rt_.programLines.RecordAtFileLine(n);
        fileLine = rt_.programLines.FileLine(line);
        firstFileLine = rt_.programLines.FileLine(0);
        lastFileLine = rt_.programLines.FileLine(static_cast<int>(program->size()) - 1);
    }
    const std::vector<ProgramLine>& lines = *program;
    if (line < 0 || static_cast<size_t>(line) >= lines.size()) {
        view_.ShowTextBox(TrFormat("message.run_from_line_out_of_range", static_cast<int>(n),
                                   static_cast<int>(firstFileLine), static_cast<int>(lastFileLine)),
                          Tr("caption.error"), MessageKind::Error);
        return;
    }
    const uint32_t generation = jobGeneration_.load();
    if (view_.ShowTextBox(TrFormat("message.run_from_line_warning", static_cast<int>(fileLine),
                                   wxString::FromUTF8(lines[line].text.data(), lines[line].text.size())),
                          Tr("caption.confirm_run_from_line"),
                          MessageKind::WarningQuestion) != wxYES)
        return;
    if (!SameJob(generation) || !rt_.connected.load() || rt_.run.load()) return;
    if (ContainsThreading(lines, static_cast<size_t>(line))) {
        view_.ShowMessageBox("message.threading_not_supported", "caption.unsupported_gcode",
                             MessageKind::Error);
        return;
    }
    view_.SelectProgramLine(line);
    movedByHand.store(0);
    StartJob(nullptr, TrFormat("banner.running_from_line", static_cast<int>(fileLine)), line);
}
