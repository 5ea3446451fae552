// Status handling: one call per status round decodes the latest status and settles the
// requests of the run buttons. See RunControl.h for the rules on evidence and jobs.

#include <wx/defs.h>
#include <wx/time.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/TrFormat.h"
#include "core/Translation.h"
#include "job/RunControl.h"
#include "job/RunControlText.h"
#include "machine/FeedOverride.h"

using runcontroltext::Printf;

bool RunControl::FreshEvidence(const ControllerStatus& status) const {
    return AnswersRequest(status.header.sequence, motionMark_);
}

RunControl::FeedProgress RunControl::ReadFeedProgress() {
    FeedProgress progress;
    progress.reverseArrived = rt_.reverse.AtStart();
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        progress.sendPosition = rt_.sendPosition;
        progress.listSize = rt_.segments.size();
        progress.mapSize = rt_.segmentMap.size();
        progress.generation = rt_.listGeneration;
        // The planning thread installs its plan and leaves the planning state under this lock.
        progress.planning = planning_.load() != 0;
    }
    progress.lastSentSeg = rt_.lastSentSeg.load();
    progress.reverseStart = rt_.reverse.next.load();
    return progress;
}

void RunControl::OwnListChange() { lastProgress_ = ReadFeedProgress(); }

void RunControl::OnStatusPoll() {
    if (rt_.closing.load() || !rt_.connected.load()) return;

    const FeedProgress progress = TakeFeedProgress();
    const ControllerStatus st = link_.LastStatus();
    // Nothing to decide before the link's first status (the poll timer can fire between the
    // connect and the first status round): the empty record has no idle bit, and reading it
    // would show a job running for a moment.
    if (st.header.type != TypeByte(PacketType::Status)) return;
    // A stop of the program (M0 and the like) asked for by the feed thread: its PauseMotion
    // goes out before this status is read, so only later statuses count as evidence for it.
    TakeProgramStop();
    StatusRound round = ReadBoardFlags(st, progress);
    const bool deadManTrip = DeadManTripped(st);
    LogDroppedChords(st);
    round.axes = ReadPositions(st);
    ReadActiveEntry(st);

    // Lost entries, a restarted board, and the commands still to be confirmed.
    WatchLink(st);
    ConfirmCommands(st);

    // Safety trip, once per stop.
    if ((SafetyCondition() || deadManTrip) && !rt_.stop.load()) SafetyTrip();

    // The pending requests, each settled on this status's evidence.
    SettleStop(round);
    round.nowMs = view_.SteadyNowMs();
    SettlePause(round);
    SettleReverseAtStart(round);
    SettleResume(round);
    SettleReset(round);
    SettleAbort();
    if (stepTargetValid.load() && round.stillAndIdle) stepTargetValid.store(0);
    SettleProgramEnd(round);

    view_.FireMacroEvents();
    view_.UpdateRunUi(0);
    view_.BlinkTick();
    ShowFeedReadOut(round);
    LogStatusLine(round);
    WatchUnderrun(round);
    CheckRunStateCombo();
}

RunControl::FeedProgress RunControl::TakeFeedProgress() {
    // The feed thread's progress, read before anything is decided: a batch it sent since the
    // last round (forward or reverse) moves the evidence mark past it. The arrival flag is read
    // first, so the batch that ended the reverse is in the snapshot.
    const FeedProgress progress = ReadFeedProgress();
    if (!(progress == lastProgress_)) {
        lastProgress_ = progress;
        MarkMotion();
    }
    return progress;
}

RunControl::StatusRound RunControl::ReadBoardFlags(const ControllerStatus& st,
                                                   const FeedProgress& progress) {
    StatusRound round{st, progress};
    round.fresh = FreshEvidence(st);
    motionActive = (st.machineFlags & kFlagMotionActive) != 0;
    boardJogging = (st.machineFlags & kFlagJogging) != 0;
    round.idle = (st.machineFlags & kFlagIdle) != 0;
    round.held = (st.machineFlags & kFlagHeld) != 0;
    // Idle evidence counts only from a status asked for after the last motion packet.
    round.stillAndIdle = !motionActive && round.idle && round.fresh;
    rt_.output1On.exchange((st.io & kIoOutput1) ? 1 : 0);
    rt_.probeInput.exchange((st.io & kIoProbe) ? 1 : 0);
    rt_.boardSafety.store(st.safety);
    eStopActive = (st.safety & kSafetyEStop) != 0;
    eStopLatched = (st.safety & kSafetyEStopLatched) != 0;
    limitActive[0] = (st.safety & kSafetyLimitX) != 0;
    limitActive[1] = (st.safety & kSafetyLimitY) != 0;
    limitActive[2] = (st.safety & kSafetyLimitZ) != 0;
    return round;
}

bool RunControl::DeadManTripped(const ControllerStatus& st) {
    // The board cut the motion because it lost this computer. A job under way ends as on a
    // safety trip, so the feed thread stops streaming into a stopped board.
    bool deadManTrip = false;
    if (st.safety & kSafetyDeadMan) {
        if (!deadManSeen) {
            deadManSeen = true;
            if (rt_.run.load() || rt_.paused.load()) {
                Log("LINK", "el firmware corto por perdida de enlace con el PC (dead-man)");
                view_.SetBannerKey("banner.link_lost");
                deadManTrip = true;
            }
        }
    } else {
        deadManSeen = false;
    }
    return deadManTrip;
}

void RunControl::LogDroppedChords(const ControllerStatus& st) {
    if (st.droppedSegments == lastDropCount) return;
    if (st.droppedSegments > lastDropCount) {
        Log("DROP", Printf("el firmware ha DESCARTADO cuerdas (total %u desde el arranque%s): "
                           "la pieza puede salir con un salto",
                           unsigned(st.droppedSegments),
                           st.droppedSegments == 255 ? "+, saturado" : ""));
    }
    lastDropCount = st.droppedSegments;
}

PlannerAxisValues RunControl::ReadPositions(const ControllerStatus& st) {
    const PlannerAxisValues axes = axes_.Snapshot();
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        if (axes.xStepsPerMm > 0) rt_.machineX = st.xSteps / double(axes.xStepsPerMm);
        if (axes.yStepsPerMm > 0) rt_.machineY = st.ySteps / double(axes.yStepsPerMm);
        if (axes.zStepsPerMm > 0) rt_.machineZ = st.zSteps / double(axes.zStepsPerMm);
    }
    const double aSteps = rt_.machineConfig.aStepsPerDeg;
    positionA = st.aSteps / (aSteps > 1e-6 ? aSteps : 1.0);
    return axes;
}

void RunControl::ReadActiveEntry(const ControllerStatus& st) {
    rt_.activeSeg.exchange(st.activeSeg);
    rt_.lastExecSeg.exchange(st.lastExecSeg);

    // The current line and motion code: those of the entry the board runs, when it is one of
    // the list's.
    int code = -1;
    int line = 0;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        const auto it = rt_.segmentMap.find(st.activeSeg);
        if (it != rt_.segmentMap.end() && it->second < rt_.segments.size()) {
            const MotionSegment& s = rt_.segments[it->second];
            line = s.line;
            code = s.code;
            found = true;
        }
    }
    if (found) {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        currentLine_ = line;
    }
    rt_.activeCode.store(code);
}

void RunControl::SettleStop(const StatusRound& round) {
    if (!rt_.stopPend.load() || !round.stillAndIdle) return;
    rt_.stopPend.store(0);
    rt_.stop.store(1);
    rt_.run.store(0);
    rt_.paused.store(0);
    rt_.feedEnable.store(0);
    ResetJob();
    view_.SetBannerKey("banner.cancelled_restart");
    view_.SetBannerTextColour(0, 0, 0);
}

void RunControl::SettlePause(const StatusRound& round) {
    const ControllerStatus& st = round.status;
    const int64_t now = round.nowMs;
    if (!rt_.pausePend.load()) pauseDark_ = PauseDark{};

    // The 800 ms rule: a board standing idle that long (on fresh evidence) has paused, whether
    // or not it reports the held bit.
    bool confirmedByTime = false;
    if (rt_.pausePend.load() && !round.held && round.stillAndIdle) {
        if (!pauseIdleSince_)
            pauseIdleSince_ = now;
        else if (now - *pauseIdleSince_ >= kPauseIdleConfirmMs)
            confirmedByTime = true;
    } else {
        pauseIdleSince_.reset();
    }

    // A board found past entries that may be missing: the pause settles once the verdict is in
    // (its confirmation re-injects a link hold, which would forget the entries in question).
    // The board stands: output 1 goes off, and the pause settles once a status shows it off.
    if (rt_.pausePend.load() && (round.held || confirmedByTime) && !holeVerdictPending_ &&
        Output1OffForPause(st))
        ConfirmPause(st, confirmedByTime);

    // Pause not confirmed while the board keeps moving.
    if (rt_.pausePend.load() && !rt_.paused.load() && motionActive) {
        if (!pauseMovingSince_)
            pauseMovingSince_ = now;
        else if (now - *pauseMovingSince_ >= kPauseNotConfirmedMs)
            view_.SetBannerKey("banner.pause_not_confirmed");
    } else {
        pauseMovingSince_.reset();
    }
}

void RunControl::SettleReverseAtStart(const StatusRound& round) {
    const ControllerStatus& st = round.status;
    // The reverse reached the program start: a pause there. Every entry sent must have been
    // executed: a board idle short of the last one lost entries on the way and stands
    // elsewhere (the lost-entry watch holds and goes on backwards from there).
    const uint32_t reverseLastSent = rt_.lastSentSeg.load();
    const bool reverseAllRun = reverseLastSent == 0 || st.lastExecSeg >= reverseLastSent;
    if (!(round.progress.reverseArrived && rt_.reverse.AtStart() && round.stillAndIdle &&
          reverseAllRun && !rt_.pausePend.load()))
        return;
    rt_.reverse.ForgetArrival();
    rt_.reverse.fromReverse.store(1);
    rt_.boundarySeg = st.lastExecSeg;
    boundaryInside = false;
    const Position p = MachinePosition();
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.pauseAnchor = {p.x, p.y, p.z};
    }
    Log("REVERSE", Printf("reverse-at-start -> pausa-en-inicio: lastExecSeg=%u",
                          unsigned(st.lastExecSeg)));
    rt_.HoldFeed();
    SetPauseResumeUi(true, "banner.paused_resume");
}

void RunControl::SettleResume(const StatusRound& round) {
    // The held bit cleared.
    if (!rt_.resumePend.load() || round.held) return;
    rt_.resumePend.store(0);
    rt_.paused.store(0);
    rt_.feedEnable.store(1);
    SetPauseResumeUi(false, "banner.running_short");
}

void RunControl::SettleReset(const StatusRound& round) {
    if (!(rt_.resetPend.load() && round.status.safety == 0 && !SafetyCondition() &&
          round.stillAndIdle))
        return;
    rt_.resetPend.store(0);
    rt_.stop.store(0);
    rt_.ClearPendingRequests();
    rt_.feedEnable.store(1);
    view_.EnableRunButton(true);
    view_.SetPauseLabel("button.pause");
    view_.SetBannerKey("banner.ready_reset");
    view_.SetBannerTextColour(0, 128, 0);
    view_.StartStatusColourTimer(2000);
}

void RunControl::SettleAbort() {
    if (!rt_.stop.load()) return;
    rt_.run.store(0);
    rt_.paused.store(0);
    rt_.feedEnable.store(0);
}

void RunControl::SettleProgramEnd(const StatusRound& round) {
    const ControllerStatus& st = round.status;
    const bool idle = round.idle;
    const bool fresh = round.fresh;
    // From the snapshot taken with the evidence mark: a batch sent since then is not yet
    // covered by this status.
    const bool unsent = round.progress.sendPosition < round.progress.listSize;
    // Planning as it stood with that list: read later, a plan installed meanwhile would look
    // neither planned nor unsent, and the job would end before its first entry went out.
    const bool planning = round.progress.planning;

    // Program end: the board idle (on fresh evidence) with every segment sent and no plan
    // still being built. A job that is pausing, paused, resuming or reversing is held, not
    // ended, even when the board stands idle with nothing queued.
    const bool jobHeld = rt_.pausePend.load() || rt_.paused.load() || rt_.resumePend.load() ||
                         rt_.reverse.Feeding() || rt_.reverse.AtStart() ||
                         rt_.PauseRequested();
    if (rt_.stop.load() || stepTargetValid.load() || (jobHeld && rt_.run.load())) return;
    const bool wasRunning = rt_.run.load() != 0;
    // An idle status asked for before the last motion packet does not end a job.
    const bool staleIdle = idle && !fresh && wasRunning;
    // Every entry sent must have been executed: a board idle short of the last entry sent
    // lost the tail on the way. The lost-entry watch re-sends it (a hold and a
    // re-injection); a tail still missing after kIdleStatusesBeforeAbandon idle statuses
    // fails the job. Either way the job never ends as complete.
    const uint32_t lastSent = rt_.lastSentSeg.load();
    const bool tailMissing = lastSent != 0 && st.lastExecSeg < lastSent;
    const bool running = motionActive || unsent || planning || ledgerUnfinished_ ||
                         tailMissing || ((!idle || staleIdle) && !rt_.stopPend.load());
    const bool standingShort = wasRunning && tailMissing && fresh && round.stillAndIdle &&
                               st.qFill == 0 && !unsent && !planning;
    // Counted once per status: the poll may run more often than statuses come in (a timer
    // that fires late twice in a row, or a caller polling faster), and counting polls would
    // abandon the job before the lost-entry watch has had the statuses it needs.
    if (!standingShort) {
        tailIdleStatuses_ = 0;
    } else if (st.header.sequence != tailIdleStatusSeq_) {
        tailIdleStatusSeq_ = st.header.sequence;
        ++tailIdleStatuses_;
    }
    if (tailIdleStatuses_ >= MachineRuntime::kIdleStatusesBeforeAbandon) {
        JobIncomplete(st.lastExecSeg, lastSent);
        return;
    }
    rt_.run.store(running ? 1 : 0);
    if (wasRunning && !running) {
        mdiActive.store(0);
        rt_.programJob.store(0);
        jogMotion.store(0);
    }
}

void RunControl::ShowFeedReadOut(const StatusRound& round) {
    // mm/min: while the board moves, the feed it reports (the override applied by the board);
    // otherwise the feed the next items run at, the stored feed as the override scales it (the
    // field follows the override slider).
    double feed = rt_.feedMmMin.load() * FeedOverrideFactor(rt_.feedOverridePercent.load());
    if (rt_.run.load()) {
        feed = round.status.feed;
        if (rt_.activeCode.load() == 0) {
            const double vx = round.axes.xMaxSpeedMmMin, vy = round.axes.yMaxSpeedMmMin;
            if (vx > 0 && vy > 0)
                feed = std::min(vx, vy);
            else if (vx > 0)
                feed = vx;
            else if (vy > 0)
                feed = vy;
        }
    }
    view_.ShowFeed(feed);
}

void RunControl::LogStatusLine(const StatusRound& round) {
    if (!rt_.run.load() || !DiagOn()) return;
    const ControllerStatus& st = round.status;
    if (!firstStatusLineMs_) firstStatusLineMs_ = round.nowMs;
    Log("STATUS", Printf("%lld\t%u\t%d\t%d\t%d\t%u\t%u\t%u\t%u\t%u",
                         static_cast<long long>(round.nowMs - *firstStatusLineMs_),
                         unsigned(st.header.sequence), int(st.xSteps), int(st.ySteps),
                         int(st.zSteps), unsigned(st.activeSeg), unsigned(st.lastExecSeg),
                         unsigned(st.qFill), unsigned(st.machineFlags), unsigned(st.feed)));
}

void RunControl::WatchUnderrun(const StatusRound& round) {
    // The board runs its queue dry while entries wait here.
    const ControllerStatus& st = round.status;
    const uint32_t sendPosition = round.progress.sendPosition;
    const size_t listSize = round.progress.listSize;
    const bool unsent = sendPosition < listSize;
    if (rt_.run.load() && !rt_.paused.load() && !rt_.stopPend.load() && !rt_.resetPend.load() &&
        motionActive && st.qFill == 0 && unsent) {
        if (!underrunLogged) {
            underrunLogged = true;
            if (DiagOn()) {
                Log("UNDERRUN",
                    Printf("ms=%lld  activeSeg=%u  lastExecSeg=%u  lastSentSeg=%u  "
                           "pendingPc=%zu/%zu  feed=%umm/min  motionActive=%d",
                           static_cast<long long>(wxGetUTCTimeMillis().GetValue()),
                           unsigned(st.activeSeg), unsigned(st.lastExecSeg),
                           unsigned(rt_.lastSentSeg.load()), listSize - sendPosition, listSize,
                           unsigned(st.feed), motionActive ? 1 : 0));
            }
        }
    } else if (st.qFill > 1) {
        underrunLogged = false;
    }
}

void RunControl::TakeProgramStop() {
    int code = 0, line = 0;
    if (!rt_.TakePauseRequest(code, line)) return;
    int fileLine = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        fileLine = rt_.programLines.FileLine(line);
    }
    Log("PAUSE", Printf("M%d en la linea %d: el programa se detiene (pausa)", code, fileLine));
    PauseRunningJob();
    if (!rt_.pausePend.load() && !rt_.paused.load()) return;  // nothing to pause
    programStopBanner_ = ProgramStopText(code, line);
    view_.SetBannerText(programStopBanner_);
}

// `line` is the stop's record; the banner names its file line, as the list shows it.
wxString RunControl::ProgramStopText(int code, int line) {
    std::shared_ptr<const ProgramLines::List> program;
    int fileLine = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLinesLock);
        program = rt_.programLines.Share();
        fileLine = rt_.programLines.FileLine(line);
    }
    const ProgramLines::List& lines = *program;
    wxString text;
    if (line >= 0 && static_cast<size_t>(line) < lines.size()) {
        std::string_view source = lines[static_cast<size_t>(line)].text;
        while (!source.empty() && (source.back() == '\r' || source.back() == ' '))
            source.remove_suffix(1);
        text = wxString::FromUTF8(source.data(), source.size());
        if (text.empty() && !source.empty())
            text = wxString(source.data(), wxConvISO8859_1, source.size());
    }
    if (code != 6)
        return TrFormat("banner.program_stop", code, fileLine, text);
    // The tool the change asks for: the T word in force at the M6.
    wxString tool = Tr("banner.tool_change_no_t");
    for (size_t k = std::min(static_cast<size_t>(std::max(line, 0)) + 1, lines.size()); k-- > 0;) {
        if (lines[k].hasT) {
            tool = wxString::Format("T%d", lines[k].t);
            break;
        }
    }
    return TrFormat("banner.tool_change_stop", tool, fileLine, text);
}

void RunControl::SwitchOutputsOff() {
    link_.SendSetOutput(1, false);
    link_.SendSetOutput(2, false);
    link_.SendSetOutput(3, false);
    rt_.output1On.store(0);
    rt_.output2On.store(0);
    rt_.output3On.store(0);
}

void RunControl::SafetyTrip() {
    rt_.feedEnable.store(0);
    SendCommand(PacketType::StopMotion);
    SwitchOutputsOff();
    view_.AbortMacro();
    rt_.feedEnable.store(0);
    rt_.stop.store(1);
    rt_.run.store(0);
    rt_.paused.store(0);
    rt_.ClearPendingRequests();
    ResetJob();
}

bool RunControl::Output1OffForPause(const ControllerStatus& st) {
    const bool on = (st.io & kIoOutput1) != 0;
    PauseDark& d = pauseDark_;
    if (d.active && !AnswersRequest(st.header.sequence, d.mark)) return false;  // asked before it
    if (!on) {
        d.active = false;
        return true;
    }
    if (d.copies >= MachineRuntime::kOutputCopies) {
        Log("PAUSE", Printf("SetOut1 OFF de la pausa sin efecto tras %d copias: trabajo detenido",
                            d.copies));
        d = PauseDark{};
        SafetyTrip();
        stopNotice_ = Tr("banner.pause_output_not_off");
        view_.SetBannerText(stopNotice_);
        warn_(Tr("message.pause_output_not_off"));
        return false;
    }
    if (d.copies == 0)
        Log("PAUSE", "la placa se detuvo con la salida 1 encendida: SetOut1 OFF antes de la pausa");
    link_.SendSetOutput(1, false);
    d.active = true;
    d.mark = link_.NextPacketNumber();
    ++d.copies;
    return false;
}

void RunControl::ConfirmPause(const ControllerStatus& st, bool byTime) {
    pauseIdleSince_.reset();
    pauseDark_ = PauseDark{};
    if (afterPause == AfterPause::Reset) {
        // The cancel of an MDI move: the board is stopped by a controller reset.
        afterPause = AfterPause::Nothing;
        rt_.pausePend.store(0);
        rt_.stopPend.store(1);
        rt_.feedEnable.store(0);
        SendCommand(PacketType::ResetController);
        rt_.lastSentSeg.store(0);
        return;
    }
    rt_.pausePend.store(0);
    rt_.paused.store(1);
    rt_.feedEnable.store(0);
    rt_.queueFlushed = byTime ? 1 : 0;
    rt_.reverse.ForgetArrival();
    // Held inside a segment: the boundary is that segment, not the one before it.
    boundaryInside = st.activeSeg != 0 && st.activeSeg != st.lastExecSeg;
    if (boundaryInside) {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        uint32_t index = 0;
        boundaryInside = rt_.IndexOfSegment(st.activeSeg, index);
    }
    rt_.boundarySeg = boundaryInside ? st.activeSeg : st.lastExecSeg;
    const Position p = MachinePosition();
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        rt_.pauseAnchor = {p.x, p.y, p.z};
    }
    Log("REVERSE", Printf("pausa confirmada: lastExecSeg=%u activeSeg=%u fromRev=%d qFill=%u",
                          unsigned(st.lastExecSeg), unsigned(st.activeSeg),
                          rt_.reverse.fromReverse.load() ? 1 : 0, unsigned(st.qFill)));
    SetPauseResumeUi(true, "banner.paused_resume");
    // A hole in the board's queue: whatever the pause was confirmed by, the resume re-injects.
    if (LedgerAnomaly()) rt_.queueFlushed = 1;
    if (afterPause == AfterPause::Cancel) {
        linkHold_ = FeedWay::None;
        view_.CallAfter([this] { ConfirmCancelJob(); });
    } else if (linkHold_ != FeedWay::None) {
        view_.CallAfter([this] { ResumeAfterHold(); });
    }
}

void RunControl::CheckRunStateCombo() {
    const RunFlags flags = ReadFlags();
    const RunState state = DeriveRunState(flags);
    if (state != previousRunState_)
        Log("FSM", Printf("%s -> %s", RunStateName(previousRunState_), RunStateName(state)));
    if (state == RunState::Incoherente && !(flags == previousRunFlags_)) {
        Log("FSM", Printf("combo FANTASMA: run=%d stop=%d paused=%d pausePend=%d resumePend=%d "
                          "stopPend=%d resetPend=%d reverse=%d",
                          flags.run, flags.stop, flags.paused, flags.pausePend, flags.resumePend,
                          flags.stopPend, flags.resetPend, flags.reverse));
    }
    previousRunState_ = state;
    previousRunFlags_ = flags;
}
