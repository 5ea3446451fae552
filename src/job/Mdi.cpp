// One MDI line (G0 or G1 to a point) and its history. Idle, the line becomes a small job that
// the feed thread streams; during a pause it is one straight Move packet, and the job's resume
// returns to the anchor and re-injects.

#include <wx/defs.h>

#include <cmath>
#include <mutex>

#include "core/Units.h"
#include "gcode/GcodeParser.h"
#include "gcode/Planner.h"
#include "job/RunControl.h"

// Runs the MDI box's line after checks in order: connection, motion allowed, then any safety
// condition, pending request, reverse feed or non-paused run, all refused with the same
// running-program box.
void RunControl::ExecuteMdi() {
    if (!rt_.connected.load()) {
        view_.ShowMessageBox("message.process_no_connection", "caption.no_connection",
                             MessageKind::Warning);
        return;
    }
    if (!view_.CheckMotionAllowed(false)) return;
    // A pause still pending is not yet a pause, so both the idle and the paused path refuse it
    // above.
    const bool pausedMode = rt_.paused.load() && !rt_.pausePend.load();
    if (SafetyCondition() || rt_.pausePend.load() || rt_.resumePend.load() ||
        rt_.stopPend.load() || rt_.resetPend.load() || rt_.reverse.Feeding() ||
        (rt_.run.load() && !pausedMode)) {
        view_.ShowMessageBox("message.edit_program_running", "caption.program_running",
                             MessageKind::Warning);
        return;
    }
    // Trimmed and uppercased, and kept in that form for the history; an empty box does nothing.
    const wxString text = view_.MdiText().Strip(wxString::both).Upper();
    if (text.empty()) return;

    GcodeParser parser;
    parser.SetSafeZ(static_cast<float>(settings_.safeZMm));
    parser.SetDefaultInch(inchMode != 0);
    parser.SetMachineFeedInForce(true);  // a G1 without F runs with the feed box
    const std::vector<ProgramLine> lines = parser.ParseText(text.utf8_string());
    // Parse errors or bad arcs are shown to the operator and end the MDI.
    if (view_.LogParseWarnings(parser)) return;

    const MessageKind box = MessageKind::Warning;
    if (lines.empty()) {
        view_.ShowMessageBox("message.mdi_invalid", "caption.mdi", box);
        return;
    }
    // Only the first parsed line is used; it must be G0 or G1, with no M codes and at least one
    // axis word.
    const ProgramLine& l = lines.front();
    if (!l.hasCode || (l.code != 0 && l.code != 1)) {
        view_.ShowMessageBox("message.mdi_only_g0_g1", "caption.mdi", box);
        return;
    }
    if (!l.mCodes.empty()) {
        view_.ShowMessageBox("message.mdi_no_mcodes", "caption.mdi", box);
        return;
    }
    if (!l.hasX && !l.hasY && !l.hasZ) {
        view_.ShowMessageBox("message.mdi_no_axis", "caption.mdi", box);
        return;
    }
    // A positive F updates the shared feed at once, before the same-position check below.
    if (l.hasF && l.f > 0) rt_.feedMmMin.store(l.f);

    const Position p = MachinePosition();
    MotionSegment s;
    s.kind = MotionSegment::kStraight;
    s.code = l.code;
    s.line = -1;
    s.startX = static_cast<float>(p.x);
    s.startY = static_cast<float>(p.y);
    s.startZ = static_cast<float>(p.z);
    s.endX = l.hasX ? l.x : s.startX;
    s.endY = l.hasY ? l.y : s.startY;
    s.endZ = l.hasZ ? l.z : s.startZ;
    const double dx = s.endX - s.startX, dy = s.endY - s.startY, dz = s.endZ - s.startZ;
    s.length = static_cast<float>(s.Length());
    // G1 runs at the feed box value in mm/min turned into mm/s, at least 1 mm/min: 600 gives 10.
    // G0 takes the largest feed the limits allow in this direction.
    s.cruiseSpeed = static_cast<float>(
        l.code == 1 ? std::max(rt_.feedMmMin.load(), 1.0) / 60.0
                    : MaxFeedForMove(FeedLimits(), dx, dy, dz));
    // The float ends are compared exactly: an axis word equal to the current position counts as no
    // move.
    if (s.endX == s.startX && s.endY == s.startY && s.endZ == s.startZ) {
        view_.ShowMessageBox("message.mdi_same_position", "caption.mdi", MessageKind::Information);
        return;
    }

    if (pausedMode) {
        Log("MDI", wxString::Format("MDI en pausa: %s (el trabajo se conserva; el Resume volvera "
                                    "al ancla)",
                                    text));
        // The paused job's queued motion is flushed first; the single packet then goes straight
        // out without planning.
        FlushQueueAndWait();
        rt_.queueFlushed = 1;
        movedByHand.store(1);
        if (!SendSegment(s)) {
            view_.ShowMessageBox("message.send_x_movement_error", "caption.error",
                                 MessageKind::Error);
            return;
        }
    } else {
        // Idle: the segment is planned with the run limits as a one-segment program, and a
        // planning failure sends nothing.
        std::vector<MotionSegment> list = Planner::BuildSegments({s});
        if (!Planner::PlanMotion(list, RunLimits())) {
            Log("MDI", "limites del planificador invalidos: no se envia nada");
            return;
        }
        // An MDI line is a job of its own.
        ResetJob();
        rt_.stop.store(0);
        rt_.paused.store(0);
        rt_.ClearPendingRequests();
        {
            std::lock_guard<std::mutex> lock(rt_.programLock);
            rt_.InstallSegmentsLocked(std::move(list));
        }
        OwnListChange();  // before the feed thread may send (feedEnable set)
        rt_.feedEnable.store(1);
        mdiActive.store(1);
        afterPause = AfterPause::Nothing;
        movedByHand.store(1);
        // run goes on last, after the list, feedEnable and mdiActive are set.
        rt_.run.store(1);
        rt_.stop.store(0);
    }

    // Newest first, with no limit and no removal of repeats; the box is emptied only after a
    // successful send.
    mdiHistory_.insert(mdiHistory_.begin(), text);
    view_.ShowMdiHistory(mdiHistory_);
    view_.SetMdiText(wxString());
}

void RunControl::OnMdiHistorySelect(int index) {
    if (index < 0 || static_cast<size_t>(index) >= mdiHistory_.size()) return;
    view_.SetMdiText(mdiHistory_[index]);
}

// The entry is put in the box and run as if typed, through the same checks.
void RunControl::OnMdiHistoryActivate(int index) {
    if (index < 0 || static_cast<size_t>(index) >= mdiHistory_.size()) return;
    view_.SetMdiText(mdiHistory_[index]);
    ExecuteMdi();
}
