// What run control does about a lossy link, once per status round:
//
// - Lost entries (SegmentLedger.h finds them): while the board has not reached the first entry
//   that may be missing, the job is held with a pause and, once the pause is confirmed, resumed
//   by re-injection from the boundary (flush, the first entry from the anchor), so the board
//   gets the program again from where it stands and no hole is ever cut across. A board that
//   already went past that entry may have cut across the hole: the job stops as a fault and the
//   operator is told which program lines were not cut as programmed (Reverse or Run from line
//   mend them). When only the count found entries missing, past is not proof yet: the verdict
//   waits for the diagnostics reply that shows whether the board's queue was free of holes up
//   to where it stood (SegmentLedger::HoleCrossed); meanwhile the hold goes on and its pause is
//   not settled, so nothing re-injects or resumes before the verdict. A pause or a paused job
//   with a hole in the queue resumes by re-injection.
// - A board that restarted during a job has an empty queue and forgot the job: the job ends like
//   a trip and nothing more is sent into it. It takes two signs of the three: the time since
//   start went back in the newest diagnostics reply, the last executed segment fell back to 0,
//   the board lost the session. A late, reordered or stray reply alone never ends a job.
// - Commands whose loss leaves the machine wrong are confirmed by the statuses that follow and
//   sent again while a status that answers a request made after them does not show them:
//   PauseMotion (held, or idle), ResumeMotion (held cleared), StopMotion (still, queue empty),
//   QueueFlush (held cleared), ResetController (latch cleared, or idle after a reset-stop),
//   output 1 off (its I/O bit). Outputs 2 and 3 have no status bit: after a stop they are sent
//   off again at the next two rounds. Every one of them is harmless when repeated. The link
//   being declared lost (ten silent rounds) ends all of it with the disconnect.
// - Spindle off (SetSpindle 0, whoever sent it): the board reports no spindle speed, so no status
//   can show it. It is sent again at each status that answers a request made after its latest
//   copy, until kSpindleOffCopies copies were each followed by an answered round. A copy is lost
//   with the link's loss rate p on its own, all of them with p^5 (3e-7 at 5 %). A speed sent
//   meanwhile ends the repeats: a repeat never overtakes it (ControllerClient::RepeatSpindleOff).
// - A lost flush at the start of a re-injection, a reverse, or the forward run after a reverse
//   left the board held with its old queue, and what was fed since queued behind it: the flush
//   sent again would drop that too. The feed starts over from its boundary, held until the board
//   shows the flush (StartOverAfterLostFlush).

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/TrFormat.h"
#include "core/Translation.h"
#include "job/RunControl.h"
#include "job/RunControlText.h"

namespace {

using runcontroltext::Printf;

constexpr int kSpindleOffCopies = 5;

}  // namespace

bool RunControl::LedgerAnomaly() {
    std::lock_guard<std::mutex> lock(rt_.programLock);
    return rt_.ledger.Anomaly();
}

void RunControl::WatchLink(const ControllerStatus& st) {
    WatchSessionDeclined(st);
    const bool jobUnderWay = (rt_.run.load() || rt_.paused.load()) && !rt_.stop.load();

    if (BoardRestartSigns(st) && jobUnderWay) {
        BoardRestarted();
        return;
    }

    const bool wasPending = holeVerdictPending_;
    holeVerdictPending_ = false;
    if (!rt_.WatchesLostEntries()) return;
    bool anomaly = false, past = false, lostByCount = false, pending = false;
    int firstLine = -1, lastLine = -1;
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        const SegmentLedger& ledger = rt_.ledger;  // fed by the status thread
        anomaly = ledger.Anomaly();
        lostByCount = ledger.LostByCount();
        SegmentLedger::IndexRange range;
        const SegmentLedger::Crossing crossing =
            anomaly ? ledger.HoleCrossed(st.activeSeg, st.lastExecSeg, range)
                    : SegmentLedger::Crossing::kNo;
        past = crossing == SegmentLedger::Crossing::kYes;
        pending = crossing == SegmentLedger::Crossing::kWaiting;
        if (past) {
            const auto line = [&](uint32_t index) {
                return index < rt_.segments.size() ? rt_.segments[index].line : -1;
            };
            // A reverse runs the list backwards: its range goes down.
            firstLine = std::min(line(range.first), line(range.last));
            lastLine = std::max(line(range.first), line(range.last));
        }
        // Executed is not enough: a board faster than the plan may have run across a lost
        // batch and on to the end before the reply that shows the skip came in.
        ledgerUnfinished_ = !ledger.AllExecuted(st.lastExecSeg) || !ledger.AllConfirmed();
    }
    if (!anomaly || !jobUnderWay || rt_.stopPend.load() || rt_.resetPend.load()) return;
    if (past) {
        HoleFault(firstLine, lastLine);
        return;
    }
    holeVerdictPending_ = pending;
    if (pending && !wasPending)
        Log("LINK", "la placa paso entradas sin confirmar: se espera el diagnostico que diga si "
                    "cruzo un hueco");
    if (rt_.paused.load()) {
        rt_.queueFlushed = 1;  // the queue holds a hole: the resume re-injects
        return;
    }
    if (rt_.pausePend.load() || rt_.resumePend.load()) return;  // settled at the confirmation
    HoldForLostEntries(lostByCount ? "entradas enviadas que no llegaron a la cola"
                                   : "la placa conto numeros de segmento saltados");
}

bool RunControl::BoardRestartSigns(const ControllerStatus& st) {
    // The board's time since start went back in the newest diagnostics reply (the status
    // thread keeps the newest by its request's number; an overtaken reply never counts).
    const uint32_t diagSeq = rt_.diagSequence.load();
    if (diagSeq != 0 && diagSeq != lastDiagSeen_) {
        lastDiagSeen_ = diagSeq;
        const uint32_t uptime = rt_.boardUptimeMs.load();
        if (haveUptime_ && uptime < lastUptimeMs_) restartSigns_.uptimeBack = true;
        haveUptime_ = true;
        lastUptimeMs_ = uptime;
    }
    // A board only counts its executed segments from 0 again after a restart (the link to a
    // board that reports its counters; the recording fakes number freely).
    if (rt_.WatchesLostEntries() && lastExecSeen_ != 0 && st.lastExecSeg == 0 &&
        st.activeSeg == 0)
        restartSigns_.counterZero = true;
    lastExecSeen_ = st.lastExecSeg;
    // Counted, not read as a flag: the status thread restores the session at once.
    const uint32_t losses = rt_.client.SessionLosses();
    if (losses != sessionLossesSeen_) restartSigns_.sessionLost = true;
    sessionLossesSeen_ = losses;
    const bool sessionLost = restartSigns_.sessionLost || rt_.client.SessionLostFlag();
    // Two signs, so that one stray or late reply never ends a job.
    const RestartSigns& r = restartSigns_;
    return (r.uptimeBack && (r.counterZero || sessionLost)) || (r.counterZero && sessionLost);
}

void RunControl::WatchSessionDeclined(const ControllerStatus& st) {
    const bool declined = rt_.client.SessionDeclinedAfterLoss();
    const bool told = sessionDeclinedSeen_;
    sessionDeclinedSeen_ = declined;
    if (!declined || told) return;
    Log("LINK", Printf("la placa perdio la sesion y no ofrece otra: movimiento bloqueado; parada "
                       "y salidas apagadas sin firmar (salida 1 %s)",
                       (st.io & kIoOutput1) ? "activa" : "apagada"));
    // Motion is blocked for good, so nothing may stay on, whatever the PC thinks is on (outputs
    // 2 and 3 report no state): the trip's stop and outputs off go out untagged, output 1 off
    // is confirmed by the statuses that follow (ConfirmCommands), and the banner keeps the
    // notice while the job stays stopped.
    const bool spindle = rt_.commandedSpindleRpm.load() > 0;
    SafetyTrip();
    if (spindle) {
        rt_.client.SendSetSpindle(0);
        rt_.commandedSpindleRpm.store(0);
    }
    stopNotice_ = Tr("banner.session_lost_declined");
    view_.SetBannerKey("banner.session_lost_declined");
    warn_(Tr("message.session_lost_declined"));
}

void RunControl::HoldForLostEntries(const char* why) {
    ++linkHolds_;
    // A reverse (still feeding, or every entry back to the start sent) is held as the Pause
    // button holds it and goes on backwards from its boundary.
    linkHold_ = rt_.reverse.Underway() ? FeedWay::Backward : FeedWay::Forward;
    rt_.reverse.Halt();
    Log("LINK", Printf("retencion %d: %s; pausa y re-inyeccion desde el limite%s", linkHolds_, why,
                       linkHold_ == FeedWay::Backward ? " (reverse)" : ""));
    rt_.pausePend.store(1);
    rt_.feedEnable.store(0);
    SendCommand(PacketType::PauseMotion);
    view_.SetBannerText(TrFormat("banner.link_hold", linkHolds_));
}

void RunControl::ResumeAfterHold() {
    if (linkHold_ == FeedWay::None) return;
    const bool reverse = linkHold_ == FeedWay::Backward;
    linkHold_ = FeedWay::None;
    if (!ResumeAllowed()) return;
    rt_.queueFlushed = 1;
    if (reverse)
        OnBtnReverseClicked();  // on backwards from the boundary
    else
        OnBtnPauseClicked();  // the resume: a re-injection from the boundary
    if (rt_.paused.load()) {
        // The boundary is not in the list: the job stays paused for the operator.
        warn_(Tr("message.link_hold_not_resumed"));
        return;
    }
    view_.SetBannerText(LinkHoldsResumedText());
    warn_(TrFormat("message.link_holds", linkHolds_));
}

wxString RunControl::LinkHoldsResumedText() const {
    return TrCount(static_cast<size_t>(std::max(linkHolds_, 0)), "banner.link_hold_resumed_one",
                   "banner.link_hold_resumed");
}

void RunControl::HoleFault(int firstLine, int lastLine) {
    Log("LINK", Printf("hueco ejecutado: la placa paso por entradas que podian faltar; lineas %d a "
                       "%d quizas no cortadas como programadas",
                       firstLine, lastLine));
    SafetyTrip();
    // The operator reads the lines in the file's numbering, as the list shows them.
    int32_t firstFileLine = 0, lastFileLine = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        firstFileLine = rt_.programLines.FileLine(firstLine);
        lastFileLine = rt_.programLines.FileLine(lastLine);
    }
    if (firstFileLine == 0 || lastFileLine == 0) {
        firstFileLine = firstLine + 1;
        lastFileLine = lastLine + 1;
    }
    stopNotice_ = TrFormat("banner.link_hole_fault", static_cast<int>(firstFileLine),
                           static_cast<int>(lastFileLine));
    view_.SetBannerText(stopNotice_);
    warn_(TrFormat("message.link_hole_fault", static_cast<int>(firstFileLine),
                   static_cast<int>(lastFileLine)));
}

void RunControl::JobIncomplete(uint32_t lastExecSeg, uint32_t lastSentSeg) {
    tailIdleStatuses_ = 0;
    Log("LINK", Printf("la placa quedo parada sin ejecutar todo lo enviado (ultima ejecutada %u, "
                       "ultima enviada %u): trabajo detenido, no terminado",
                       unsigned(lastExecSeg), unsigned(lastSentSeg)));
    SafetyTrip();
    stopNotice_ = TrFormat("banner.job_incomplete", lastExecSeg, lastSentSeg);
    view_.SetBannerText(stopNotice_);
    warn_(TrFormat("warn.feed_wait_abandoned", lastExecSeg, lastSentSeg));
}

void RunControl::BoardRestarted() {
    Log("LINK", "la placa se reinicio durante el trabajo: trabajo terminado, nada mas se envia");
    SafetyTrip();
    stopNotice_ = Tr("banner.board_restarted");
    view_.SetBannerKey("banner.board_restarted");
    warn_(Tr("message.board_restarted"));
}

// ---------------------------------------------------------------------------------------------
// Command confirmation

RunControl::Confirm& RunControl::ConfirmOf(PacketType command) {
    switch (command) {
        case PacketType::PauseMotion: return pauseConfirm_;
        case PacketType::ResumeMotion: return resumeConfirm_;
        case PacketType::StopMotion: return stopConfirm_;
        case PacketType::ResetController: return resetConfirm_;
        case PacketType::QueueFlush: return flushConfirm_;
        default: return otherConfirm_;
    }
}

bool RunControl::ResendDue(PacketType command, const ControllerStatus& st) {
    Confirm& c = ConfirmOf(command);
    if (!c.active || !AnswersRequest(st.header.sequence, c.mark)) return false;
    // A stop goes again at the first status that does not show it; the others get a round more
    // (a pause takes a while to slow down, a reply may overtake its request).
    const int rounds = command == PacketType::StopMotion ? 1 : 2;
    if (++c.rounds < rounds) return false;
    c.rounds = 0;
    return true;
}

void RunControl::ConfirmSpindleOff(const ControllerStatus& st) {
    const uint32_t packet = link_.SpindleOffPacket();
    if (packet != spindleOffPacket_) {
        // A new spindle off (or a speed after it: packet 0): counted from its first copy.
        spindleOffPacket_ = packet;
        spindleOffCopies_ = 0;
    }
    if (packet == 0 || spindleOffCopies_ >= kSpindleOffCopies ||
        !AnswersRequest(st.header.sequence, packet + 1))
        return;
    if (++spindleOffCopies_ >= kSpindleOffCopies) return;
    if (spindleOffCopies_ == 1)
        Log("LINK", Printf("SetSpindle 0: la placa no informa del husillo; se repite hasta %d copias",
                           kSpindleOffCopies));
    if (link_.RepeatSpindleOff()) spindleOffPacket_ = link_.SpindleOffPacket();
}

void RunControl::ConfirmCommands(const ControllerStatus& st) {
    if (st.header.sequence == lastConfirmSeq_) return;  // each status once
    lastConfirmSeq_ = st.header.sequence;
    ConfirmSpindleOff(st);
    const bool moving = (st.machineFlags & kFlagMotionActive) != 0;
    const bool idle = (st.machineFlags & kFlagIdle) != 0;
    const bool held = (st.machineFlags & kFlagHeld) != 0;
    const bool output1 = (st.io & kIoOutput1) != 0;
    auto resend = [&](PacketType command, const char* name) {
        Log("LINK", Printf("%s sin efecto en la placa: se reenvia", name));
        SendCommand(command);
    };

    // Pause: held, or standing idle (the 800 ms rule), settles it; a board that slows down
    // has it.
    if (!rt_.pausePend.load()) {
        pauseConfirm_.active = false;
    } else if (!held && moving && pauseConfirm_.active &&
               AnswersRequest(st.header.sequence, pauseConfirm_.mark)) {
        const bool slowing = st.feed < pauseFeed_;
        pauseFeed_ = st.feed;
        if (slowing)
            pauseConfirm_.rounds = 0;
        else if (ResendDue(PacketType::PauseMotion, st))
            resend(PacketType::PauseMotion, "PauseMotion");
    }

    // Resume: the held bit clears.
    if (!rt_.resumePend.load()) {
        resumeConfirm_.active = false;
    } else if (held && ResendDue(PacketType::ResumeMotion, st)) {
        resend(PacketType::ResumeMotion, "ResumeMotion");
    }

    // Stop: still with an empty queue and output 1 off, whoever stopped the job (a trip, a
    // fault, the feed thread's abort, a cancel).
    const bool stop = rt_.stop.load() != 0;
    if (stop && !stopSeen_ && !stopConfirm_.active) {
        MarkMotion();
        ArmConfirm(PacketType::StopMotion);
    }
    if (stop && !stopSeen_) outputsOffRepeats_ = 2;
    stopSeen_ = stop;
    if (!stop) {
        stopConfirm_.active = false;
        outputsOffRepeats_ = 0;
    } else if (stopConfirm_.active && AnswersRequest(st.header.sequence, stopConfirm_.mark)) {
        if (output1) {
            Log("LINK", "SetOut1 OFF sin efecto en la placa: se reenvia");
            link_.SendSetOutput(1, false);
        }
        if (outputsOffRepeats_ > 0) {
            --outputsOffRepeats_;
            link_.SendSetOutput(2, false);
            link_.SendSetOutput(3, false);
        }
        if (moving || st.qFill > 0) {
            if (ResendDue(PacketType::StopMotion, st)) resend(PacketType::StopMotion, "StopMotion");
        } else if (!output1 && outputsOffRepeats_ == 0) {
            stopConfirm_.active = false;
        }
    }

    // Reset: the latch clears (the E-stop input at rest), or the board stands idle after a
    // reset that stops a job. An E-stop pressed again ends a pending reset: repeated, it would
    // clear the latch at the release with no second action of the operator.
    if (rt_.resetPend.load() && (st.safety & kSafetyEStop)) {
        rt_.resetPend.store(0);
        Log("LINK", "ResetController: la parada de emergencia sigue pulsada; no se repite");
        view_.SetBannerKey("banner.reset_estop_active");
    }
    if (!rt_.resetPend.load() && !rt_.stopPend.load()) {
        resetConfirm_.active = false;
    } else {
        const bool latchLeft = (st.safety & kSafetyEStopLatched) && !(st.safety & kSafetyEStop);
        const bool notStopped = rt_.stopPend.load() && (held || !idle);
        if ((rt_.resetPend.load() ? latchLeft : notStopped) &&
            ResendDue(PacketType::ResetController, st))
            resend(PacketType::ResetController, "ResetController");
    }

    // Queue flush: the held bit clears (a job running or reversing on a held board never moves).
    if (flushConfirm_.active && AnswersRequest(st.header.sequence, flushConfirm_.mark)) {
        const bool waiting = rt_.paused.load() || rt_.pausePend.load() || rt_.resumePend.load();
        if (!held) {
            flushConfirm_.active = false;
            flushRestart_.way = FeedWay::None;
            if (feedHeldForFlush_) {
                // The flush took effect: the entries sent again go out now, after it.
                feedHeldForFlush_ = false;
                rt_.reverse.held.store(0);
                if (!rt_.stop.load() && !waiting && !rt_.reverse.Feeding()) rt_.feedEnable.store(1);
            }
        } else if (!waiting && (rt_.run.load() || rt_.reverse.Feeding()) &&
                   ResendDue(PacketType::QueueFlush, st)) {
            StartOverAfterLostFlush();
            resend(PacketType::QueueFlush, "QueueFlush");
        }
    }
}

void RunControl::StartOverAfterLostFlush() {
    if (flushRestart_.way == FeedWay::None) return;
    const uint32_t index = flushRestart_.index;
    if (flushRestart_.way == FeedWay::Backward) {
        // Still reversing, or every entry back to the start already sent.
        if (!rt_.reverse.Feeding() && !rt_.reverse.AtStart()) return;
        rt_.reverse.held.store(1);
        {
            std::lock_guard<std::mutex> lock(rt_.programLock);
            rt_.RestartFromLocked(rt_.sendPosition);  // a new generation: a step under way stops
            rt_.reverse.PlaceLocked(index);
            rt_.reverse.anchorStart.store(1);
        }
        rt_.reverse.Go();
    } else {
        if (rt_.reverse.Feeding()) return;
        rt_.feedEnable.store(0);
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.RestartFromLocked(index);
        rt_.RequestTorchCheckLocked();
        rt_.anchorStartForward.store(1);
    }
    Log("LINK", Printf("QueueFlush perdido: %s desde el limite (indice %u) en cuanto la placa "
                       "muestre el vaciado",
                       flushRestart_.way == FeedWay::Backward ? "el reverse vuelve a empezar"
                                             : "la re-inyeccion vuelve a empezar",
                       unsigned(index)));
    OwnListChange();
    feedHeldForFlush_ = true;
}
