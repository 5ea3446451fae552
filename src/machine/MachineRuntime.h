#pragma once
// The run-time block shared by the UI, status, feed and planning threads: the board
// configuration, the run flags, the loaded program and machine position, the board link, the
// planned segment list with its send position and segment-number map, the send credit, and the
// two worker threads with their wake locks. MyFrame holds exactly one for its whole life.
//
// The status thread (StatusThread) runs a round (StatusThreadRound) every 50 ms: it requests a
// status, drains the link so the newest status is kept, watches the session, sets the send credit
// to 255 minus the board's queue fill and posts WorkerEvent codes through the event sink. The feed thread
// (FeedThread) wakes at each fresh status (at the latest every 100 ms) and runs feed steps
// (FeedStep, in FeedStep.cpp) of one batch each, back to back, while the credit lasts and a
// step makes progress; the link's pacing after each batch (20 ms) is then what sets the rate,
// 16 entries per 20 ms. The status thread's wait is never shortened by a notification; only
// stopping the threads ends one early.
//
// The credit is the board's free queue room (255 minus its queue fill) less the entries sent
// since the request that status answers (entriesSent), since those may not be in the fill yet;
// each feed round takes off what it consumed. A reply often arrives a round after its request,
// so each request keeps its own count, and a status is matched by its sequence number to the
// request it answers; the requests before it are taken away with it (their replies were lost or
// overtaken), so they never hold the credit down.
//
// Threads and locks:
// - Run flags, the credit, lastSentSeg/lastExecSeg/activeSeg, the feed values the feed thread
//   reads (feedMmMin, spindleRpm, the feed state, spinUpDwellMs, maxRpm), statusMisses and the
//   thread run flags are atomics: any thread reads them.
// - Who writes the run flags (run, stop, paused, pausePend, resumePend, stopPend, resetPend,
//   the reverse's phase, programJob): run control, on the UI thread (RunControl.h; HoldFeed is
//   its call, and the program load's stop in ProgramFile clears run and paused). The feed
//   thread writes only what stops or holds the feed where it stands: AbortJob (stop set,
//   feedEnable cleared, the reverse halted), a failed macro and a program stop (feedEnable
//   cleared, macroPause set), and the reverse's own halt and arrival (ReverseFeed.h). The
//   status thread writes none; it asks the board for a pause itself (HoldForLostEntries) and
//   leaves the flags to run control. The window clears feedEnable once more when it closes.
// - programLinesLock guards programLines and the machine position (UI, planning and status
//   handling).
// - programLock guards the program block (segment list, send position, segment map, list
//   generation), pauseAnchor and the reverse's speed memory (ReverseFeed.h says who writes
//   the rest of the reverse's state). The feed thread holds it only for short copies
//   and writes, never while a packet is sent, a macro runs or it sleeps.
// - statusPositionLock_ guards the status position copy (LatestStatusPosition): written by the
//   status thread, read by a macro's thread, held only for the copy.
// - Each wake mutex is held only for its thread's wait itself.
// - No two of these locks are ever held together, and none is held while a packet is sent.
// - machineConfig, boundarySeg, queueFlushed and rezeroedInPause belong to the UI thread.
// - The session host, the event sink and the sleep function are set by the UI thread before
//   StartThreads and not changed while the threads run.
//
// The list generation: every replacement of the list or jump of the send position by another
// thread (a new plan, a cancel or safety trip, an MDI install, a re-injection) goes through
// InstallSegmentsLocked, ClearSegmentsLocked or RestartFromLocked, which change the generation.
// A feed step remembers the generation it started with and stops, touching nothing, when it
// finds another.
//
// Who calls what: StartThreads, StopThreads and HoldFeed are UI-thread calls;
// StatusThreadRound and FeedRound are the bodies of one round (the threads call them; tests may
// call them while no thread runs); FeedStep and the reverse's Step (ReverseFeed.h) run on the
// feed thread only; IndexOfSegment is called with programLock held by any thread.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/LogFile.h"
#include "core/MachineConfig.h"
#include "link/ControllerClient.h"
#include "machine/FeedSpeeds.h"
#include "machine/MotionLink.h"
#include "machine/ReverseFeed.h"
#include "machine/SegmentLedger.h"
#include "gcode/MotionSegment.h"
#include "gcode/SegmentList.h"
#include "gcode/ProgramLine.h"
#include "machine/SessionHost.h"
#include "machine/WorkerEvent.h"

class SegmentBatcher;

// When the status thread's next round is due after the one due at `last`: `last` + `period`
// (a fixed schedule that does not drift with the time each round takes), or `now` when that
// lies more than a whole period in the past.
std::chrono::steady_clock::time_point NextStatusDeadline(
    std::chrono::steady_clock::time_point last, std::chrono::steady_clock::time_point now,
    std::chrono::steady_clock::duration period);

class MachineRuntime {
public:
    using EventSink = std::function<void(int)>;
    using SleepFunction = std::function<void(std::chrono::milliseconds)>;

    static constexpr auto kStatusPeriod = std::chrono::milliseconds(50);
    static constexpr auto kFeedPeriod = std::chrono::milliseconds(100);
    static constexpr int kMissesBeforeLinkLost = 10;
    static constexpr int kMaxCredit = 255;
    // Dwell and spin-up sleeps run in slices of at most this, so a pause, stop, reset or close
    // ends them quickly.
    static constexpr auto kSleepSlice = std::chrono::milliseconds(20);
    static constexpr double kMaxDwellSeconds = 86400;  // a day
    static constexpr double kDefaultMaxRpm = 24000;
    // The wait before a dwell or M code gives up after the board reported idle in this many
    // successive new statuses with entries still unexecuted (the board dropped one).
    static constexpr int kIdleStatusesBeforeAbandon = 10;
    // Copies of an M code's output 1 switch sent before the job is stopped as not confirmed
    // (each after a status that still shows the old state).
    static constexpr int kOutputCopies = 5;

    // The product: the link is the runtime's own ControllerClient; the crash log FeedCrashLog.
    MachineRuntime();
    // Tests: the status and feed threads use `link`; exceptions go to `crashLog`.
    MachineRuntime(IMotionLink& link, LogFile& crashLog);
    ~MachineRuntime();
    MachineRuntime(const MachineRuntime&) = delete;
    MachineRuntime& operator=(const MachineRuntime&) = delete;

    // ---- Wiring (UI thread, before StartThreads) ----
    void SetSessionHost(ISessionHost* host) { sessionHost_ = host; }
    void SetEventSink(EventSink sink) { eventSink_ = std::move(sink); }
    // The dwell and spin-up sleeps go through this (tests record them instead of sleeping).
    void SetSleepFunction(SleepFunction sleep) { sleep_ = std::move(sleep); }

    // ---- Threads ----
    void StartThreads();
    // Stops and joins the feed thread, then the status thread. A feed-thread callback waiting
    // for the UI thread is released first (ISessionHost::ReleaseFeedWaits). Called from the
    // feed thread itself it only clears the run flags and leaves the join to a later call.
    // The feed thread is waited for at most kFeedStopWaitMs: one held in a callback that does
    // not return (an M-code macro that does not stop) is reported in the crash log and left
    // behind, so that the window can still close; it ends by itself if the callback returns.
    static constexpr int kFeedStopWaitMs = 3000;
    void StopThreads();
    // Sets paused, clears feedEnable and rezeroedInPause; returns feedEnable's previous value.
    bool HoldFeed();

    void StatusThread();
    // `generation` is the start it belongs to: a thread left behind that comes back after a
    // newer start ends at once.
    void FeedThread(uint32_t generation);
    // One round of each thread after its wait. The status thread's round asks the board,
    // drains its replies into the lost-entry watch and sets the credit (the UI thread's status
    // poll, which reads the status it kept, is RunControl::OnStatusPoll). A feed round runs one
    // step within min(credit, 16) and returns the credit it consumed.
    void StatusThreadRound();
    int FeedRound();
    // The feed thread's wait until `deadline` or a status round after `seenRound`
    // (statusRounds); false when feedRun dropped.
    bool WaitFeedWake(std::chrono::steady_clock::time_point deadline, uint32_t seenRound);

    // ---- Feed stepping (feed thread; FeedStep.cpp, the reverse in ReverseFeed.cpp) ----
    int FeedStep(int credit);
    // Caller holds programLock. Segment 0 is never found.
    bool IndexOfSegment(uint32_t segment, uint32_t& index) const;

    // ---- Program block mutators (caller holds programLock) ----
    // Installs a new list: send position 0, map emptied, lastSentSeg 0, new generation.
    void InstallSegmentsLocked(SegmentList list);
    void InstallSegmentsLocked(const std::vector<MotionSegment>& list);
    // Empties the list and the map, send position and lastSentSeg 0, new generation.
    void ClearSegmentsLocked();
    // Re-injection: send position at `index` (at most the list size), map emptied,
    // lastSentSeg 0, new generation.
    void RestartFromLocked(uint32_t index);

    // ---- Output 1 as the program has it (caller holds programLock) ----
    // The torch (or spindle) output in force while a record runs: switched on by the last M3/M4
    // before it, off by the last M5/M30/M2, and otherwise as it stood at the list's first record
    // (listStartTorch). `mItem`: the M item that switched it on.
    struct ProgramTorch {
        bool on = false;
        MotionSegment mItem{};
    };
    ProgramTorch ProgramTorchAtLocked(uint32_t index) const;
    // Output 1 as a run starting at `index` must have it before its first motion: the program's
    // state there, except that an M item switching output 1 between `index` and the next
    // straight record does the switching itself (an M5 there would put out a torch lit for
    // nothing, a pierce where nothing is cut; an M3 there lights it with its own item).
    ProgramTorch RunStartTorchLocked(uint32_t index) const;
    // The next forward step first brings output 1 to the program's state at the send position
    // (RunStartTorchLocked), confirmed like an M code's switch: on through the program's own M3
    // (its macro, its confirmation, its spin-up dwell), off over a rapid region. It lights only
    // once a status asked for after the step first saw the request shows the board standing
    // with its queue empty: a return to the pause point sent before the resume runs dark. Run
    // control asks for it when a program run starts (Run, Run from line), at every
    // re-injection and at the resume of a pause that stopped the feed at an item.
    void RequestTorchCheckLocked() { torchCheck_ = true; }

    // ---- Program stops (M0 and the like) ----
    // Feed thread, inside a feed step at a stop item of the program, once the board has
    // executed everything sent: the send position becomes `resumeIndex` (normally past the
    // item), the feed stops, and run control is asked to pause the job (it takes the request at
    // its next status round, TakePauseRequest, and pauses as the Pause button does; the pause
    // settles dark like every pause). The resume goes on from the send position: the board
    // stood with nothing queued, so nothing is re-injected and the item never runs twice.
    // Nothing when the list is no longer `generation`. `code` and `line`: the M code and the
    // program line of the stop, for the operator.
    void PauseAtProgramStop(uint32_t generation, uint32_t resumeIndex, int code, int line);
    // UI thread (run control): takes a stop asked for by PauseAtProgramStop; false when there is
    // none, or when it belongs to a list replaced since (a cancel, a trip, a new job).
    bool TakePauseRequest(int& code, int& line);
    // A stop is asked for and not yet taken: the job is held, not ended.
    bool PauseRequested() const { return pauseRequest_.load() != 0; }

    // The feed values the fallback speeds read, as one copy.
    FeedInputs CurrentFeedInputs() const;
    // Drops the operator's pending pause, resume and stop requests (a job starts or ends).
    void ClearPendingRequests() {
        pausePend.store(0);
        resumePend.store(0);
        stopPend.store(0);
    }
    // An output is on or the spindle was commanded to turn.
    bool AnyOutputOn() const {
        return output1On.load() != 0 || output2On.load() != 0 || output3On.load() != 0 ||
               commandedSpindleRpm.load() > 0;
    }
    // Whether the lost-entry watch runs (the link reports the board's counters).
    bool WatchesLostEntries() const { return link_->ReportsBoardCounters(); }
    // The link has lost nothing lately: no status request and none of the link's own requests
    // (the connect's hellos and GetConfig: IMotionLink::UnansweredExchanges) went unanswered,
    // and no entry was found lost, in the last kTrustRounds statuses. The lost-entry watch
    // holds batches back only on a link that is not trusted (SegmentLedger.h). A request of the
    // link the status thread has not counted yet is a loss already.
    static constexpr uint32_t kTrustRounds = 200;
    bool LinkTrusted() const {
        if (link_->UnansweredExchanges() != exchangesSeen_.load()) return false;
        return !linkLossSeen_.load() || statusRounds.load() - linkLossRound_.load() > kTrustRounds;
    }
    // Requests the status thread saw go unanswered (lost either way, or overtaken).
    uint32_t UnansweredRequests() const { return unansweredRequests_.load(); }
    // PauseMotions the status thread sent itself for entries found missing.
    uint32_t LostEntryPauses() const { return lostEntryPauses_.load(); }

    // ==== Fields ====
    MachineConfig machineConfig{};  // UI thread

    std::atomic<uint8_t> connected{0}, run{0}, stop{0}, paused{0};
    std::atomic<uint8_t> connecting{0};  // a connect attempt runs
    std::atomic<uint8_t> output1On{0};
    std::atomic<uint8_t> probeInput{0};
    std::atomic<uint8_t> output2On{0}, output3On{0};
    std::atomic<uint8_t> feedEnable{1};
    std::atomic<uint8_t> pausePend{0}, resumePend{0}, stopPend{0}, resetPend{0};

    std::atomic<double> spindleRpm{0};   // rpm; S of M codes without their own S
    std::atomic<double> feedMmMin{10.0};  // mm/min: programmed feed, reverse feed
    std::atomic<int32_t> jogPercent{100}, spindleOverridePercent{100}, feedOverridePercent{100};
    // The feed state the fallback speeds read (written by the UI and planning threads).
    std::atomic<uint8_t> feedPerRevMode{0};
    std::atomic<double> feedPerRevMm{1.0};
    std::atomic<double> commandedSpindleRpm{0};
    std::atomic<double> maxRpm{kDefaultMaxRpm};  // "/Spindle/MaxRpm": the largest S sent
    std::atomic<int32_t> spinUpDwellMs{0};        // wait after M3 and M4 ("/Spindle/DwellMs")

    // Under programLinesLock.
    std::mutex programLinesLock;
    double machineZ = 0, machineY = 0, machineX = 0;  // mm
    ProgramLines programLines;

    ControllerClient client;

    // Under programLock.
    std::mutex programLock;
    SegmentList segments;
    uint32_t sendPosition = 0;  // index of the next record to send
    std::unordered_map<uint32_t, uint32_t> segmentMap;  // segment number -> list index
    uint32_t listGeneration = 0;
    std::array<double, 3> pauseAnchor{0, 0, 0};  // X, Y, Z mm
    // The forward entries of the current run, for the lost-entry watch (SegmentLedger.h): the
    // feed thread records what it sends, the status thread gives it each status and
    // diagnostics reply, run control reads its verdict. Only kept when the link reports the
    // board's counters; cleared with every new generation.
    SegmentLedger ledger;
    // Output 1 as the program has it at the list's first record: off for a run from the start,
    // the M3 before the start line for a run from a line inside an M3 region. Kept by a new plan
    // of the same job, cleared with the list.
    ProgramTorch listStartTorch;
    // The list index the current forward run started from: 0 for a new plan, the index of a
    // re-injection. A pause before the board executed anything of the run has its boundary
    // there.
    uint32_t runStartIndex = 0;

    std::atomic<int32_t> sendCredit{0};
    std::atomic<uint32_t> lastSentSeg{0};
    std::atomic<uint32_t> activeSeg{0}, lastExecSeg{0};
    // The newest status's position and last executed segment as one copy, stored by the status
    // thread before lastExecSeg: whoever has seen lastExecSeg reach a segment and then takes
    // this copy gets a position at least as new as that segment's end (the machine position
    // above follows only when the UI thread handles the status). `valid` once a status came.
    struct StatusPosition {
        int32_t xSteps = 0, ySteps = 0, zSteps = 0;  // motor steps
        uint32_t lastExecSeg = 0;
        bool valid = false;
    };
    StatusPosition LatestStatusPosition() const;
    std::atomic<int32_t> activeCode{-1};
    std::atomic<int32_t> statusMisses{0};
    // Copies of the latest status that the feed step reads (written by the status thread).
    std::atomic<uint8_t> boardFlags{0};
    std::atomic<uint16_t> boardQueueFill{0};
    // The latest status's I/O byte and the number of the request it answers (the I/O byte is
    // stored first, so a number read is never newer than the byte read after it).
    std::atomic<uint8_t> boardIo{0};
    std::atomic<uint32_t> boardStatusSequence{0};
    std::atomic<uint32_t> statusRounds{0};  // statuses accepted by the status thread
    std::atomic<uint64_t> entriesSent{0};   // entries handed to the link, forward and reverse
    // The board's counters from the latest diagnostics reply (asked for beside each status
    // while `run` is set): the request's sequence (0: none yet), skipped segment numbers and
    // the time since the board started. Written by the status thread.
    std::atomic<uint32_t> diagSequence{0};
    std::atomic<uint16_t> boardSkipped{0};
    std::atomic<uint32_t> boardUptimeMs{0};

    std::atomic<uint8_t> closing{0};
    // The reverse: its phase, where it feeds next and what it leaves for the run after it.
    ReverseFeed reverse{*this};
    uint32_t boundarySeg = 0;               // UI thread
    uint8_t queueFlushed = 0, rezeroedInPause = 0;  // UI thread
    // The next forward entry starts at the pause anchor (a re-injection).
    std::atomic<uint8_t> anchorStartForward{0};
    std::atomic<int32_t> itemsConsumed{0};
    std::atomic<uint8_t> statusRun{0}, feedRun{0};
    std::atomic<uint8_t> macroPause{0};
    // An M-code macro of the running program executes (set by the feed thread once the macro
    // engine is claimed, cleared when the macro ended). Run control's Pause reads it to abort the
    // macro and marks macroStoppedByOperator, which the feed thread takes after the macro.
    std::atomic<uint8_t> mcodeMacroActive{0}, macroStoppedByOperator{0};
    // A program job (Run, Run from line) is under way: set when run control starts one, cleared
    // when it ends, is cancelled or trips. Unlike `run` it does not follow jogs, MDI lines or a
    // macro's own moves; the program start and end events follow it.
    std::atomic<uint8_t> programJob{0};
    // The safety byte of the latest status (E-stop, latch, limits, dead-man; UI thread writes).
    std::atomic<uint8_t> boardSafety{0};

private:
    friend class SegmentBatcher;
    friend class ReverseFeed;

    void Post(int code);
    // Sleeps `ms` in slices while the feed may go on (no pause, stop, reset or close).
    void SleepWhileFeeding(int64_t ms);
    // The forward step may go on: flags allow it and the list is still `generation`.
    bool ForwardAllowed() const;
    bool SameGeneration(uint32_t generation);
    // The list is still `generation` and the lost-entry watch lets another batch go.
    bool BatchMayGo(uint32_t generation);
    // The run's first batch is about to go to a board that may have forgotten its numbers
    // (SegmentLedger.h): a marker goes first.
    bool MarkerDue(uint32_t generation);
    // Sends the marker where the batch's first entry starts and records it. False: the send
    // failed (or the stop fence refused it).
    bool SendMarker(const SegmentBatcher& batch);
    // Sends the batch when the step may still go on (the flags and the list generation are
    // re-checked first). Held back: the entries stay unsent at the send position and false is
    // returned with `aborted` clear. A failed send aborts the job (`aborted` set).
    bool SendForwardBatch(SegmentBatcher& batch, int& credit, bool& aborted);
    // The send position becomes `to` when the list is still `generation`.
    bool AdvanceSendPosition(uint32_t generation, uint32_t to);
    // The board has executed everything sent; otherwise tracks how long it stood idle and
    // abandons the job after kIdleStatusesBeforeAbandon idle statuses (`aborted` set).
    bool BoardCaughtUp(bool& aborted);
    // Output 1 switched by an M code is settled: no switch is waiting, or a status asked for
    // after the command shows it. Otherwise the command is sent again at each status that still
    // shows the old state, and after kOutputCopies copies the job is stopped (`aborted` set).
    bool OutputSettled(uint32_t generation, bool& aborted);
    // Stops the job: no further feeding, stop set, the board's queue stopped and output 1 off.
    void AbortJob();
    // One M item of the program: its macro (M3..M9, M100 and above), else the M command through
    // the session host, the output 1 switch to confirm and the spin-up dwell. `n`: the credit,
    // less what the item takes. False ends the step (a failed macro pauses, a refused command
    // aborts). A program stop (M0, M1, M60, and M6 without an M6 macro) runs no command: it
    // sets *programStop (when given), and the caller stops the job at it.
    bool RunMItem(const MotionSegment& record, uint32_t generation, int& n,
                  bool* programStop = nullptr);
    // Output 1 may be on: the latest status shows it, run control last saw it on, or a switch
    // on is waiting for its confirmation.
    bool Output1MayBeOn() const;
    // The torch check of a forward run's start (RequestTorchCheckLocked). False ends the step:
    // a switch went out and waits for its confirmation, or the M item ended the step.
    bool SetProgramTorch(uint32_t generation, bool& aborted);
    // Switches output 1 off as the program's M5 does (the session host's M5: output and spindle),
    // to be confirmed before anything moves on.
    bool SwitchOutput1Off(uint32_t generation);
    bool torchCheck_ = false;  // under programLock
    // Feed thread only: the packet number after which the board must be seen standing before
    // the torch check lights output 1, taken when the step first saw the check (its list
    // generation beside it).
    struct TorchWait {
        bool armed = false;
        uint32_t generation = 0;
        uint32_t mark = 0;
    };
    TorchWait torchWait_;
    // The board stands with its queue empty in a status asked for after `mark`.
    bool BoardStandsSince(uint32_t mark) const;
    // A program stop asked for by the feed thread (PauseAtProgramStop), taken by run control.
    std::atomic<uint8_t> pauseRequest_{0};
    uint32_t pauseRequestGeneration_ = 0;  // under programLock
    int pauseRequestCode_ = 0, pauseRequestLine_ = 0;  // under programLock
    void ForgetSegmentMap(uint32_t generation);

    void StopFeedThread();
    void StopStatusThread();

    std::unique_ptr<ControllerMotionLink> ownLink_;
    IMotionLink* link_;
    LogFile& crashLog_;
    ISessionHost* sessionHost_ = nullptr;
    EventSink eventSink_;
    SleepFunction sleep_;

    std::mutex statusWakeMutex_;
    std::condition_variable statusWake_;
    std::mutex feedWakeMutex_;
    std::condition_variable feedWake_;
    std::thread statusThread_, feedThread_;
    std::atomic<uint32_t> feedGeneration_{0};
    // The current feed thread has left its loop (the bounded wait of StopFeedThread).
    std::mutex feedDoneMutex_;
    std::condition_variable feedDoneWake_;
    bool feedDone_ = true;

    // Status thread only: each status request not yet answered, oldest first: the packet
    // number ahead of it (the request got that number or a later one, below the next request's
    // mark), when it was sent, and entriesSent then (the entries sent after it may or may not be
    // in the queue fill its reply reports). A status takes away the request it answers and every
    // older one: a lost or overtaken reply leaves nothing behind that would count entries the
    // board ran long ago as still on their way.
    static constexpr size_t kMaxUnansweredRequests = 256;
    struct RequestMark {
        uint32_t mark = 0;
        std::chrono::steady_clock::time_point askedAt{};
        uint64_t sentBefore = 0;
    };
    std::deque<RequestMark> requestMarks_;
    // Status thread only: the request the latest status answered (a status that answers none of
    // the open ones, one sent before the threads started, counts from there: the safe side).
    RequestMark lastAnswered_{};
    mutable std::mutex statusPositionLock_;  // guards statusPosition_ only, held for the copy
    StatusPosition statusPosition_;
    // Takes away the request a status with `sequence` answers and the older ones, which will
    // never be answered (the link passes only newer statuses), counting those; returns the
    // request it answers. On a link that does not number its packets a status answers the oldest
    // request still open.
    RequestMark NoteAnswer(uint32_t sequence);
    void NoteLinkLoss();
    // The steps of StatusThreadRound, in its order (status thread only).
    struct BoardReplies {
        std::optional<ControllerStatus> latest;  // the newest status the drain read
        // entriesSent and the time at the request that status answers
        uint64_t sentBeforeLatest = 0;
        std::chrono::steady_clock::time_point askedAtLatest{};
        std::vector<BoardDiag> diags;  // oldest first
    };
    void AskBoard();  // the status request, and the diagnostics request while entries are watched
    BoardReplies DrainReplies();
    void StoreBoardCounters(const std::vector<BoardDiag>& diags);  // the newest by number
    // Gives the replies to the lost-entry watch; true when it found entries missing.
    bool FeedLostEntryWatch(const BoardReplies& replies);
    void CountMissedStatus();  // posts kWorkerLinkLost after kMissesBeforeLinkLost in a row
    void WatchSessionFlags();  // a board restarted (handshake) or taken by another computer
    // The credit, the status copies, the feed thread's wake and kWorkerStatusReceived.
    void TakeStatus(const ControllerStatus& latest, uint64_t sentBeforeLatest);
    // Status thread: the lost-entry watch found entries missing (see StatusThreadRound).
    void HoldForLostEntries();
    std::atomic<uint8_t> linkLossSeen_{0};
    std::atomic<uint32_t> linkLossRound_{0};
    std::atomic<uint32_t> unansweredRequests_{0};
    // The link's UnansweredExchanges as the status thread last counted it (NoteLinkExchanges).
    std::atomic<uint32_t> exchangesSeen_{0};
    void NoteLinkExchanges();
    std::atomic<uint32_t> lostEntryPauses_{0};
    // How late the status thread's rounds were lately (the worst, less kLatenessDecay a round),
    // in microseconds; written by the status thread, read by the feed thread.
    static constexpr auto kLatenessDecay = std::chrono::microseconds(2500);
    std::atomic<int64_t> statusLateUs_{0};
    void NoteStatusLateness(std::chrono::steady_clock::duration late);
    // Under programLock: when the status that last placed the board in the lost-entry watch was
    // asked for (the board was there then or later).
    std::chrono::steady_clock::time_point boardPlacedAt_{};
    // Caller holds programLock. The lead a lossy link needs beyond SegmentLedger::kLeadSeconds.
    double ExtraLeadLocked(std::chrono::steady_clock::time_point now) const;

    // Under programLock: NumberMemoryResets when a status last showed a marker on the board
    // (the board holds numbers of this session since), and at the marker in flight.
    uint32_t numbersKnownAt_ = 0;
    uint32_t markerResets_ = 0;

    // Feed thread only: the idle watch of the wait before a dwell or an M code.
    int idleStatusesSeen_ = 0;
    uint32_t lastIdleRound_ = 0;
    // Feed thread only: output 1 switched by an M code (M3/M4 on, M5/M30 off) and not yet seen
    // in a status asked for after the command (`mark`: the packet number after it).
    struct OutputSwitch {
        bool pending = false;
        bool on = false;
        uint32_t mark = 0;
        uint32_t generation = 0;
        int copies = 0;
    };
    OutputSwitch outputSwitch_;
};
