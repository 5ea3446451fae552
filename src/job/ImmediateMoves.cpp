// Immediate moves: single Move packets outside a planned program (the safe-Z return to the
// pause anchor, go to zero).

#include <wx/defs.h>

#include <cmath>
#include <mutex>

#include "core/TrFormat.h"
#include "gcode/Planner.h"
#include "job/RunControl.h"
#include "link/WireProtocol.h"
#include "machine/SingleMove.h"

// Sends one segment as a single Move packet at the current feed and limits. MarkMotion runs
// whether or not the packet went out, and a failure is logged, when a warning sink is set, with
// the segment's X and Z ends and the speed SingleMoveSpeed gives it.
bool RunControl::SendSegment(MotionSegment& record) {
    const FeedInputs feed = Feed();
    const PlannerLimits limits = FeedLimits();
    const bool sent = link_.SendSingleMove(record, feed, limits);
    MarkMotion();
    if (!sent && warn_) {
        warn_(TrFormat("log.segment_send_error", double(record.startX), double(record.endX),
                       double(record.startZ), double(record.endZ),
                       SingleMoveSpeed(record, feed, limits)));
    }
    return sent;
}

bool RunControl::MoveToPoint(double fromX, double fromY, double fromZ, double toX, double toY,
                             double toZ) {
    // Disconnected: nothing is marked or sent. Otherwise the planner splits the move into legs
    // around settings_.safeZMm, and the loop below sends them in order.
    if (!rt_.connected.load()) return false;
    movedByHand.store(1);
    std::vector<MotionSegment> legs = Planner::MakeSafeMove(FeedLimits(), fromX, fromY, fromZ, toX,
                                                            toY, toZ, settings_.safeZMm);
    // A leg that did not go out ends the move: travelling on below the safe height would cut.
    for (MotionSegment& leg : legs)
        if (!SendSegment(leg)) return false;
    return true;
}

void RunControl::OnBtnGoToZero() {
    if (!rt_.connected.load()) {
        view_.ShowMessageBox("message.controller_not_connected", "caption.no_connection",
                             MessageKind::Warning);
        return;
    }
    if (!view_.CheckMotionAllowed(false)) return;
    if (SafetyCondition()) return;
    // A running job refuses the move; a paused one is allowed and handled below.
    if (rt_.run.load() && !rt_.paused.load()) {
        view_.ShowMessageBox("message.goto_zero_stop_or_pause", "caption.program_running",
                             MessageKind::Warning);
        return;
    }
    // Taken before the modal box so that SameJob can tell afterwards whether the job was replaced
    // while the box was open.
    const uint32_t generation = jobGeneration_.load();
    if (view_.ShowMessageBox("message.goto_zero_confirm", "caption.confirm_movement",
                             MessageKind::WarningQuestion) != wxYES)
        return;
    // Whatever was handled while the box was open decides again.
    if (!SameJob(generation) || !rt_.connected.load() || SafetyCondition() ||
        (rt_.run.load() && !rt_.paused.load()) || rt_.pausePend.load() || rt_.resumePend.load() ||
        rt_.stopPend.load() || rt_.resetPend.load() || rt_.reverse.Feeding())
        return;

    // Paused: the firmware's queued job motion is flushed before the move goes out, and
    // queueFlushed marks that the queue no longer holds it.
    if (rt_.run.load() && rt_.paused.load()) {
        Log("GOTOZERO", "en pausa: flush de la cola del firmware (el trabajo se conserva)");
        FlushQueueAndWait();
        rt_.queueFlushed = 1;
    }
    movedByHand.store(1);
    const Position p = MachinePosition();
    std::vector<MotionSegment> legs =
        Planner::MakeSafeMove(FeedLimits(), p.x, p.y, p.z, 0, 0, 0, settings_.safeZMm);
    for (MotionSegment& leg : legs) {
        if (!SendSegment(leg)) {
            // A failed leg names its axis: any XY change beyond 1e-9 reports the X error, a Z-only
            // leg the Z error, and the later legs are not sent.
            const bool xy = std::fabs(leg.endX - leg.startX) > 1e-9 ||
                            std::fabs(leg.endY - leg.startY) > 1e-9;
            view_.ShowMessageBox(xy ? "message.send_x_movement_error"
                                    : "message.send_z_movement_error",
                                 "caption.error", MessageKind::Error);
            return;
        }
    }
    // The status round at the send lets GoToZeroMoving ignore a status taken before the board had
    // the move.
    goToZeroRound_.store(rt_.statusRounds.load());
    goToZeroMoving_.store(1);
    view_.SetBannerKey("banner.moving_to_zero");
    view_.RefreshPreview();
}

bool RunControl::GoToZeroMoving() const {
    if (goToZeroMoving_.load() == 0)
        return false;
    // The status after the send's round may have been taken before the board had the move.
    const bool idleSince = rt_.statusRounds.load() > goToZeroRound_.load() + 1 &&
                           (rt_.boardFlags.load() & kFlagIdle) != 0;
    // Example: sent in round 10, an idle flag in round 11 is ignored and one in round 12 ends the
    // move; a lost connection ends it at once.
    if (idleSince || !rt_.connected.load()) {
        goToZeroMoving_.store(0);
        return false;
    }
    return true;
}
