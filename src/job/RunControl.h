#pragma once
// Run control: the status handling that settles every run-control request, the run buttons
// (Run, which is also Reset and Cancel; Pause, which is also Resume and Stop-reverse; Reverse;
// Run from line), the planning of a run on its own thread, and the immediate moves (the safe-Z
// return, go to zero, one MDI line with its history). MyFrame owns one and forwards its handlers
// here; the window is reached only through IRunView, the board through IRunLink.
//
// How a job moves:
//   - A button only requests: it sets a pending flag and sends a command. OnStatusPoll, on
//     evidence from the board, turns the pending flag into the settled state. Nothing else
//     confirms a pause, stop, reset or resume.
//   - A job is one generation (jobGeneration). Starting or ending a job (Run, Run from line, an
//     idle MDI line, cancel, safety trip, stop completion) goes through ResetJob, which clears
//     every per-job flag, empties the segment list and starts a new generation. A plan built
//     for an older generation is dropped, never installed. While a plan is being built the job
//     is "planning": the program-end rule leaves `run` set. A plan goes into the list in
//     stretches whose speeds are settled (they end where the machine stands at rest, or inside
//     a long run where nothing later can change them): the first one is sent while the rest is
//     still being planned and appended behind it (same generation, the records already there
//     never change), so the feed, the reverse and a re-injection work on a list that may still
//     grow at its end. Planning is thousands of times faster than the board runs a stretch.
//   - Evidence that the board stands idle (program end, the 800 ms pause rule, stop and reset
//     completion, arrival at the start of a reverse) counts only from a status that answers a
//     request made after the last motion packet: a status carries the number of the request it
//     answers, and motionMark is the packet number that followed the last motion packet.
//   - Pause boundary: when the board holds inside segment k (activeSeg k, not yet executed), the
//     job resumes or reverses along k from the anchor; otherwise from the record after (forward)
//     or at (reverse) the last executed one. The first re-injected entry starts at the anchor.
//   - A paused machine holds nothing lit: a pause settles only once the board stands with
//     output 1 off (switched off and confirmed by the status), so jogs, MDI moves and the way
//     back in a pause run dark. The resume sets output 1 as the program has it where the job
//     goes on before any motion: where the program has it on, by re-injection (the feed's torch
//     check runs the program's own M3 with its dwell before the first entry); in a rapid
//     region the plain resume goes on dark. A reverse runs dark.
//   - Handlers that ask the operator re-check the job after the answer (a trip may have been
//     handled inside the box) before anything is sent.
//
// Threads and locks: every method runs on the UI thread except PlanningThread (its own thread,
// started by StartPlanning, joined before the next one and by JoinPlanning). The planning thread
// reads under programLinesLock and installs and appends its stretches under programLock, each
// alone. currentLine and
// startLine are guarded by the runtime's programLinesLock. No lock is held while a packet is sent.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "link/WireProtocol.h"
#include "machine/MachineRuntime.h"
#include "gcode/FeedState.h"
#include "gcode/MotionSegment.h"
#include "gcode/PlannerLimits.h"
#include "job/RunControlLink.h"
#include "job/RunState.h"
#include "job/RunView.h"

// Settings values that run control reads ("/Motion/...").
struct RunSettings {
    double safeZMm = 5.0;
    double junctionDeviationMm = kDefaultJunctionDeviationMm;
    bool sCurveEnabled = false;
    double jerkMmS3 = kDefaultJerkMmS3;
};

class RunControl {
public:
    using LogSink = std::function<void(const char* tag, const wxString& text)>;

    static constexpr int64_t kPauseIdleConfirmMs = 800;
    static constexpr int64_t kPauseNotConfirmedMs = 1500;
    static constexpr int kFlushWaitMs = 40;
    static constexpr int kResetWaitMs = 50;
    static constexpr double kDisplacedMm = 0.05;  // a jog in pause farther than this returns
    static constexpr double kChecklistMm = 0.1;   // the pre-run checklist warns beyond this
    static constexpr int kRunWaitStopBannerMs = 3000;  // Run clicked while a jog still moves

    RunControl(MachineRuntime& runtime, IRunLink& link, IRunView& view, PlannerAxisLimits& axes);
    ~RunControl();
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    void SetSettings(const RunSettings& settings) { settings_ = settings; }
    // Diagnostic lines go here (the product: LogTagged).
    void SetLogSink(LogSink sink) { log_ = std::move(sink); }
    // Whether the diagnostic log is on (STATUS and UNDERRUN lines).
    void SetDiagEnabled(std::function<bool()> enabled) { diagEnabled_ = std::move(enabled); }
    // Called on the planning thread just before each stretch of a plan is published, with the
    // stretch's number: 0 installs the job's list, the later ones are appended to it (tests
    // hold the thread there to act while a plan is in flight).
    void SetBeforePublish(std::function<void(size_t stretch)> hook) {
        beforePublish_ = std::move(hook);
    }
    // The planned records a stretch holds at least (it ends at the first stretch end of the
    // plan after that many, IPlanSink): the first one small, so that the job starts at once, the later ones larger, so
    // that the list's lock is taken seldom.
    static constexpr size_t kFirstStretchRecords = 4096;
    static constexpr size_t kStretchRecords = 65536;
    // Tests: other stretch sizes (at least 1 record each).
    void SetStretchRecords(size_t first, size_t later) {
        firstStretchRecords_ = first;
        stretchRecords_ = later;
    }
    // Warnings for the operator (the product: WarnAndLog).
    void SetWarnSink(std::function<void(const wxString&)> sink) { warn_ = std::move(sink); }

    // ---- Status handling ----
    // The UI thread's status poll (the window's status timer): reads the status the status
    // thread kept (MachineRuntime::StatusThreadRound asks the board and drains the link) and
    // settles the run's requests on it.
    void OnStatusPoll();
    void CheckRunStateCombo();
    RunState CurrentRunState() const { return previousRunState_; }

    // ---- Run buttons ----
    void OnBtnRunClicked();
    void OnBtnPauseClicked();
    void OnBtnReverseClicked();
    void OnBtnRunFromLine();
    void ConfirmCancelJob();
    bool ConfirmResumeAfterRezero();

    // ---- Planning ----
    void StartPlanning();
    // `limits` were taken on the UI thread when the planning started. Builds and plans the
    // program in stretches of settled speeds (Planner::BuildPlan, IPlanSink): the
    // first one installs the job's list and the feed sends it while the rest is planned and
    // appended behind it. The job stays "planning" until the last stretch is in the list.
    void PlanningThread(uint32_t generation, const PlannerLimits& limits);
    // Output 1 as the program has it at the start line: on after an M3/M4 before it (with that
    // M item, to run again before the first cut), off after an M5/M30/M2 or none.
    MachineRuntime::ProgramTorch TorchBeforeStartLine();
    void JoinPlanning();
    bool Planning() const { return planning_.load() != 0; }
    uint32_t JobGeneration() const { return jobGeneration_.load(); }

    // ---- Immediate moves ----
    // The three-leg move over the safe height; false at the first leg that could not be sent
    // (the later legs are not sent).
    bool MoveToPoint(double fromX, double fromY, double fromZ, double toX, double toY,
                     double toZ);
    // MyFrame::SendSegment: one straight record as one Move packet (also the step jogs); a
    // failure is warned about here.
    bool SendSegment(MotionSegment& record);
    void OnBtnGoToZero();
    void ExecuteMdi();
    void OnMdiHistorySelect(int index);
    void OnMdiHistoryActivate(int index);
    const std::vector<wxString>& MdiHistory() const { return mdiHistory_; }

    // ---- Job ----
    // Clears every per-job flag, the plan in flight and the segment list; new generation.
    void ResetJob();
    // For a link that closed or a board that was reset under the job: every run flag and
    // pending request cleared without a word to the board, then ResetJob.
    void AbandonJob();
    // A firmware update must wait: a job runs, is paused or pausing, a safety input or latch
    // is active, or the torch output is on.
    bool BusyForFirmwareUpdate() const;
    // Whether a job holds the machine for `use`: JobHolds (RunState.h) on the run flags as they
    // stand now. The window and its adapters ask here and never read the runtime's run flags
    // themselves; run control is the one that writes them. Any thread.
    bool BusyFor(JobUse use) const { return JobHolds(ReadFlags(), use); }
    // A program job (Run, Run from line) or an MDI line is under way (the jog keys wait).
    bool JobUnderWay() const { return rt_.programJob.load() != 0 || mdiActive.load() != 0; }
    // The one way to pause the job from anywhere but the run buttons (a macro, a program
    // stop, the remote): pauses a running job that is not already pausing, as the Pause button
    // does. UI thread; the feed thread asks through MachineRuntime::PauseAtProgramStop. Every
    // pause settles dark (Output1OffForPause).
    void PauseRunningJob();

    // Program-line indexes (under the runtime's programLinesLock).
    int CurrentLine();
    int StartLine();

    // ---- State shared with the window, the input and the macro parts (UI thread) ----
    bool eStopActive = false, eStopLatched = false;
    bool limitActive[3] = {false, false, false};
    bool boardJogging = false;
    bool motionActive = false;
    double positionA = 0;  // degrees
    std::atomic<uint8_t> softEStopLatch{0};
    std::atomic<uint8_t> stepTargetValid{0};
    // What follows the pause under way: nothing (a plain pause), the cancel question (Cancel),
    // or a controller reset (Reset: the cancel of an MDI move).
    enum class AfterPause : uint8_t { Nothing, Cancel, Reset };
    AfterPause afterPause = AfterPause::Nothing;
    std::atomic<uint8_t> mdiActive{0};
    std::atomic<uint8_t> movedByHand{0};
    // The board's motion is a jog's: a Jog or a step jog went out (the jog paths set it with
    // movedByHand). Cleared when that motion ends and when run control sends motion of its own
    // (MarkMotion).
    std::atomic<uint8_t> jogMotion{0};
    // `run` is set by a jog's motion alone: no program job, MDI line, pause or reverse. A jog is
    // no job: the run button keeps its Run role meanwhile, and a click on it waits for the stop.
    bool JogMoving() const;
    // A go to zero went out and no status taken after it has shown the board idle yet: the job
    // it interrupted (paused) is neither resumed nor reversed meanwhile, and the run buttons
    // offer neither. Any thread.
    bool GoToZeroMoving() const;
    bool deadManSeen = false;
    uint8_t lastDropCount = 0;
    bool underrunLogged = false;
    // Whether the pause boundary lies inside boundarySeg (the board held inside it).
    bool boundaryInside = false;
    // Holds the link cost the current job: lost or out-of-order entries found before the board
    // reached them, each mended by a pause and a re-injection.
    int LinkHolds() const { return linkHolds_; }
    // "Running (the link cost N holds)", with its own text for one hold.
    wxString LinkHoldsResumedText() const;
    // What the banner says while the job stands stopped by a link fault (a hole crossed, a
    // restarted board, a tail never run); empty otherwise. Cleared when the next job starts.
    const wxString& StopNotice() const { return stopNotice_; }
    // The banner of a program stop (M0, M1, M60, M6) while the job pauses or stands paused at
    // it; empty when the pause is no program stop.
    const wxString& ProgramStopBanner() const { return programStopBanner_; }

    // The run flags as they stand now (any thread may read them).
    RunFlags ReadFlags() const;

private:
    struct Position {
        double x = 0, y = 0, z = 0;
    };

    void Log(const char* tag, const wxString& text);
    bool DiagOn() const { return diagEnabled_ && diagEnabled_(); }
    bool SafetyCondition() const;   // E-stop, latch, a limit or the software latch
    bool BoardSafetyCondition() const;  // E-stop, latch or a limit
    Position MachinePosition();
    FeedInputs Feed() const;
    PlannerLimits FeedLimits() const;
    PlannerLimits RunLimits() const;
    void SendCommand(PacketType type);  // a motion command: the evidence mark moves past it
    void MarkMotion();
    bool FreshEvidence(const ControllerStatus& status) const;
    void FlushQueueAndWait();
    void SetPauseResumeUi(bool resumeLabel, const char* bannerKey);
    void SetIndexes(int line);

    // Planning parts. What a plan starts from, taken under programLinesLock: the program
    // (shared, not copied), start line, position and feed state.
    struct PlanShare {
        std::shared_ptr<const std::vector<ProgramLine>> lines;
        int start = 0;
        Position position;
        FeedState feed;
        double rpm = 0;
    };
    PlanShare SharePlanInputs();
    // The feed state at the program's end, for the fallback speeds and MDI.
    void WriteBackFeedState(const FeedState& feed);
    // One stretch into the runtime's list under programLock: the first installs the list, a
    // later one is appended when the list is still the one this plan filled (`published`
    // records). `last` leaves the planning state with it. False, touching nothing, when the
    // job or the list is no longer this plan's.
    bool PublishStretch(uint32_t generation, const MachineRuntime::ProgramTorch& torch,
                        size_t reserve, const std::vector<MotionSegment>& records, bool first,
                        bool last, size_t& published);

    // Every output off on the wire and in the flags, so the lamps stay true to the board.
    void SwitchOutputsOff();
    // Status steps.
    void SafetyTrip();
    // The lost-entry watch and the board-restart check (RunControlLinkWatch.cpp): holds the job
    // before the board reaches a hole, ends it as a fault when it went past one, ends it like a
    // trip when the board restarted.
    void WatchLink(const ControllerStatus& status);
    bool LedgerAnomaly();
    void HoldForLostEntries(const char* why);
    void ResumeAfterHold();
    void HoleFault(int firstLine, int lastLine);
    void BoardRestarted();
    // The board lost this computer's session and answered the new hello without one
    // (ControllerClient::SessionDeclinedAfterLoss): once, the board is stopped like a trip (the
    // stop and the outputs off go out untagged, which such a board takes; a job under way ends),
    // and the operator is told that motion stays blocked and output 1 may still be on.
    void WatchSessionDeclined(const ControllerStatus& status);
    // Reads this status's and the newest diagnostics reply's signs of a restart; true when two
    // of them agree.
    bool BoardRestartSigns(const ControllerStatus& status);
    // The board stands idle short of the last entry sent and nothing mended it: the job is
    // stopped like a trip and the operator told; it never ends as complete.
    void JobIncomplete(uint32_t lastExecSeg, uint32_t lastSentSeg);
    // Commands whose loss leaves the machine wrong are sent again while the statuses that
    // follow do not show them (RunControlLinkWatch.cpp). `fresh`: the status answers a request
    // made after the last motion packet.
    void ConfirmCommands(const ControllerStatus& status);
    void ConfirmSpindleOff(const ControllerStatus& status);
    // The flush of a re-injection or a reverse did not take: what went out since is queued
    // behind the old entries and would be wiped by the flush sent again. The feed stops and
    // starts over from the boundary (flushRestart_), held until the board shows the flush.
    void StartOverAfterLostFlush();
    // Counts the statuses that answer a request made after `command` went out and still do not
    // show it; true when it is due to be sent again.
    bool ResendDue(PacketType command, const ControllerStatus& status);
    void ConfirmPause(const ControllerStatus& status, bool byTime);
    // A pause holds nothing lit: once the board stands, output 1 goes off before the pause
    // settles. True when this status shows it off (asked for after the last switch sent);
    // otherwise the switch goes out, again at each such status that still shows it on, and
    // after MachineRuntime::kOutputCopies copies the job is stopped like a trip.
    bool Output1OffForPause(const ControllerStatus& status);
    // Output 1 must change before the job goes on from list index `index` (found): the
    // program has it on there, or it is on where the program has it off. programLock held.
    bool TorchDueLocked(uint32_t index, bool found, bool output1On) const;
    // Re-injection and reverse indexes from the pause boundary (programLock held).
    bool ForwardIndexLocked(uint32_t& index) const;
    bool ReverseIndexLocked(uint32_t& index) const;

    // Run button parts.
    // The Pause button's steps (OnBtnPauseClicked), in the order it tries them: an operator's
    // pause takes over a hold of the lost-entry watch; a running M-code macro is aborted and the
    // job paused; a reverse is halted and paused; a running job is paused; a paused one resumes.
    bool TakeOverLinkHold();
    void PauseMacro();
    void PauseReverse();
    void RequestPause();  // the pending pause, the feed held and PauseMotion sent
    void Resume();
    // What the resume goes on from, taken once: the pause's kind, the machine against the
    // anchor, the re-injection index (found) and whether output 1 must change there.
    struct ResumePlan {
        bool macroPause = false, fromRev = false;
        Position p;
        std::array<double, 3> anchor{};
        uint32_t index = 0;
        bool found = false, torchDue = false;
        double dx = 0, dy = 0, dz = 0;
        bool displaced = false;  // jogged farther than kDisplacedMm in X/Y
        bool flushed = false;    // the board's queue was flushed in the pause
    };
    ResumePlan PlanResume();
    // The job goes on from the boundary: the queue flushed, the machine back at the anchor,
    // the list restarted there with the torch check, the feed let go.
    void ResumeByReinjection(const ResumePlan& plan);
    // The board goes on along its own queue (ResumeMotion); `returnFirst`: back to the anchor
    // over the safe height first (a macro's pause with the machine jogged away).
    void ResumeAlongQueue(const ResumePlan& plan, bool returnFirst);
    void CancelRequest();
    bool PreRunChecklist(double x, double y);
    bool ContainsThreading(const std::vector<ProgramLine>& lines, size_t from) const;
    // One job-start routine for Run, Run from line: ResetJob, the start line, the flags, planning.
    void StartJob(const char* bannerKey, const wxString& bannerText, int startLine);
    // The job is still the one a handler saw before it asked the operator.
    bool SameJob(uint32_t generation) const { return jobGeneration_.load() == generation; }
    bool ResumeAllowed() const;
    bool ReverseAllowed() const;

    MachineRuntime& rt_;
    IRunLink& link_;
    IRunView& view_;
    PlannerAxisLimits& axes_;
    RunSettings settings_;
    LogSink log_;
    std::function<bool()> diagEnabled_;
    std::function<void(const wxString&)> warn_;
    std::function<void(size_t)> beforePublish_;
    size_t firstStretchRecords_ = kFirstStretchRecords;
    size_t stretchRecords_ = kStretchRecords;

    // Job.
    std::atomic<uint32_t> jobGeneration_{1};
    std::atomic<uint8_t> planning_{0};
    std::thread planningThread_;
    // What the feed thread has done, as the status handling last saw it: any change means
    // it sent something.
    struct FeedProgress {
        uint32_t sendPosition = 0;
        size_t listSize = 0;
        size_t mapSize = 0;
        uint32_t generation = 0;
        uint32_t lastSentSeg = 0;
        uint32_t reverseStart = 0;
        bool reverseArrived = false;
        // A plan was still being built: read with the list, so a plan installed after the
        // snapshot counts as being built, never as an empty list with nothing left to send.
        bool planning = false;
        // The list's size is left out: only the planning thread changes it without a new
        // generation (a stretch appended), and that sends nothing.
        bool operator==(const FeedProgress& o) const {
            return sendPosition == o.sendPosition && mapSize == o.mapSize &&
                   generation == o.generation && lastSentSeg == o.lastSentSeg &&
                   reverseStart == o.reverseStart && reverseArrived == o.reverseArrived &&
                   planning == o.planning;
        }
    };
    FeedProgress ReadFeedProgress();
    // The list was changed here, not by a send of the feed thread: no new evidence mark.
    void OwnListChange();

    // The steps of one status round, in the order OnStatusPoll runs them
    // (RunControlStatus.cpp). What the steps share: the status, the feed's progress taken with
    // the evidence mark, and what the status says of the board's motion.
    struct StatusRound {
        const ControllerStatus& status;
        FeedProgress progress;
        bool fresh = false;         // answers a request made after the last motion packet
        bool idle = false;          // the board's idle bit
        bool held = false;          // the board's held bit
        bool stillAndIdle = false;  // not moving, idle, and fresh
        PlannerAxisValues axes{};   // as the positions were read with
        int64_t nowMs = 0;          // steady ms, taken before the pause rules
    };
    // Reads the feed's progress; a change since the last round moves the evidence mark.
    FeedProgress TakeFeedProgress();
    // The board's flags, I/O and safety inputs into the shared state.
    StatusRound ReadBoardFlags(const ControllerStatus& status, const FeedProgress& progress);
    // True once when the board reports the dead-man cut during a job.
    bool DeadManTripped(const ControllerStatus& status);
    void LogDroppedChords(const ControllerStatus& status);
    PlannerAxisValues ReadPositions(const ControllerStatus& status);
    // The board's segment counters, and the line and motion code of the entry it runs.
    void ReadActiveEntry(const ControllerStatus& status);
    // Each turns its pending request into the settled state on this round's evidence.
    void SettleStop(const StatusRound& round);
    void SettlePause(const StatusRound& round);  // held, or the 800 ms rule
    void SettleReverseAtStart(const StatusRound& round);
    void SettleResume(const StatusRound& round);
    void SettleReset(const StatusRound& round);
    void SettleAbort();
    // A program stop asked for by the feed thread (MachineRuntime::PauseAtProgramStop) becomes
    // the pause of PauseRunningJob, with a banner that names the line and asks for Resume.
    void TakeProgramStop();
    // The banner of a program stop: the M code, the line (its row in the G-code list) and its
    // text; for M6 the T word in force.
    wxString ProgramStopText(int code, int line);
    // Ends the job when the board stands idle with everything sent, executed and confirmed;
    // fails it when the board stays idle short of the last entry sent.
    void SettleProgramEnd(const StatusRound& round);
    void ShowFeedReadOut(const StatusRound& round);
    void LogStatusLine(const StatusRound& round);  // the diagnostic STATUS line
    void WatchUnderrun(const StatusRound& round);   // the diagnostic UNDERRUN line, once
    // Packet number after the last motion packet (the feed thread's batches seen through
    // FeedProgress).
    uint32_t motionMark_ = 0;
    FeedProgress lastProgress_;

    // Lost entries and board restarts.
    int linkHolds_ = 0;
    wxString stopNotice_;
    // The banner of the program stop being paused at, shown until its resume (empty: none).
    wxString programStopBanner_;
    // The feed since the last queue flush of a re-injection or a reverse: where it starts over,
    // and in which direction, when the board shows that flush lost; the feed is then held until
    // the board shows the flush sent again.
    // Which way a held or restarted feed goes on (None: nothing held, nothing armed).
    enum class FeedWay : uint8_t { None, Forward, Backward };
    struct FlushRestart {
        FeedWay way = FeedWay::None;
        uint32_t index = 0;
    };
    FlushRestart flushRestart_;
    bool feedHeldForFlush_ = false;
    // A hold of the watch is pausing (its confirmation resumes), and which way it goes on:
    // Backward when it held a reverse.
    FeedWay linkHold_ = FeedWay::None;
    uint32_t lastDiagSeen_ = 0;    // diagnostics reply last read
    bool haveUptime_ = false;
    uint32_t lastUptimeMs_ = 0;
    uint32_t lastExecSeen_ = 0;    // lastExecSeg of the previous status
    struct RestartSigns {
        bool uptimeBack = false, counterZero = false, sessionLost = false;
    };
    uint32_t sessionLossesSeen_ = 0;
    bool sessionDeclinedSeen_ = false;  // WatchSessionDeclined has told it
    RestartSigns restartSigns_;  // seen during the current job
    bool ledgerUnfinished_ = false;  // entries of the run are not executed or not confirmed yet
    // The board was found past entries that may be missing, and only a diagnostics reply still
    // to come can tell whether it crossed a hole: no pause settles, no resume goes, until then.
    bool holeVerdictPending_ = false;
    // The go to zero under way (GoToZeroMoving): set when its legs went out, with the status
    // round of that moment; latched off once a later status shows the board idle.
    mutable std::atomic<uint8_t> goToZeroMoving_{0};
    std::atomic<uint32_t> goToZeroRound_{0};
    int tailIdleStatuses_ = 0;       // fresh idle statuses short of the last entry sent
    uint32_t tailIdleStatusSeq_ = 0; // the last status counted in tailIdleStatuses_

    // Command confirmation: per command, the packet number after its last send and the fresh
    // statuses since that did not show it.
    struct Confirm {
        uint32_t mark = 0;
        int rounds = 0;
        bool active = false;
    };
    Confirm& ConfirmOf(PacketType command);
    // Starts watching `command` (just sent, motionMark_ past it).
    void ArmConfirm(PacketType command);
    Confirm pauseConfirm_, resumeConfirm_, stopConfirm_, resetConfirm_, flushConfirm_,
        otherConfirm_;
    uint32_t pauseFeed_ = 0;  // the board's feed at the last status while a pause is pending
    // The pause's own output 1 off (Output1OffForPause): the packet number after its latest
    // copy, and the copies sent.
    struct PauseDark {
        bool active = false;
        uint32_t mark = 0;
        int copies = 0;
    };
    PauseDark pauseDark_;
    bool stopSeen_ = false;
    int outputsOffRepeats_ = 0;  // outputs 2 and 3 have no status bit: sent again this often
    uint32_t spindleOffPacket_ = 0;  // the spindle off being repeated (its latest copy)
    int spindleOffCopies_ = 0;       // its copies followed by an answered status round
    uint32_t lastConfirmSeq_ = 0;

    // Pause timers (steady ms).
    std::optional<int64_t> pauseIdleSince_, pauseMovingSince_;

    // Under the runtime's programLinesLock.
    int currentLine_ = 0;
    int startLine_ = 0;

    RunState previousRunState_ = RunState::Parado;
    RunFlags previousRunFlags_{};
    std::optional<int64_t> firstStatusLineMs_;

    std::vector<wxString> mdiHistory_;
};
