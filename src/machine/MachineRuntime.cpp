#include "machine/MachineRuntime.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

void RealSleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// A status round drains at most this many of the board's datagrams, so a flood cannot hold the
// thread. Datagrams from anyone else do not count against it (the link's socket lets none
// through; should one come, it has a bound of its own).
constexpr int kMaxDrain = 256;
constexpr int kMaxForeignDrain = 4096;

}  // namespace

MachineRuntime::MachineRuntime()
    : ownLink_(std::make_unique<ControllerMotionLink>(client)),
      link_(ownLink_.get()),
      crashLog_(FeedCrashLog),
      sleep_(RealSleep) {}

MachineRuntime::MachineRuntime(IMotionLink& link, LogFile& crashLog)
    : link_(&link), crashLog_(crashLog), sleep_(RealSleep) {}

MachineRuntime::~MachineRuntime() {
    // Close joins the threads before this runs; joining here as well keeps a forgotten stop
    // from terminating the process.
    StopThreads();
    eventSink_ = nullptr;
    client.Close();
}

// ---- Threads ---------------------------------------------------------------------------------

void MachineRuntime::StartThreads() {
    if (statusThread_.joinable() || feedThread_.joinable()) return;  // still running
    statusMisses.store(0);
    // Requests of an earlier connection are not answered on this one; a status that answers
    // none of this one's counts what went out from the start.
    requestMarks_.clear();
    lastAnswered_ = RequestMark{0, std::chrono::steady_clock::now(), entriesSent.load()};
    statusRun.store(1);
    statusThread_ = std::thread(&MachineRuntime::StatusThread, this);
    feedRun.store(1);
    {
        std::lock_guard<std::mutex> lock(feedDoneMutex_);
        feedDone_ = false;
    }
    feedThread_ = std::thread(&MachineRuntime::FeedThread, this, feedGeneration_.fetch_add(1) + 1);
}

void MachineRuntime::StopThreads() {
    StopFeedThread();
    StopStatusThread();
}

void MachineRuntime::StopFeedThread() {
    {
        // Under the wake mutex, so the thread cannot miss the drop between its check and its
        // wait.
        std::lock_guard<std::mutex> lock(feedWakeMutex_);
        feedRun.store(0);
    }
    feedWake_.notify_all();
    if (!feedThread_.joinable()) return;
    if (feedThread_.get_id() == std::this_thread::get_id()) return;  // cannot join itself
    // A callback of the feed step (an M-code macro) may be waiting for this very thread.
    if (sessionHost_) sessionHost_->ReleaseFeedWaits();
    {
        std::unique_lock<std::mutex> lock(feedDoneMutex_);
        if (!feedDoneWake_.wait_for(lock, std::chrono::milliseconds(kFeedStopWaitMs),
                                    [this] { return feedDone_; })) {
            lock.unlock();
            crashLog_.LogText("FeedThread: no se detuvo en " + std::to_string(kFeedStopWaitMs) +
                              " ms (un macro M no se detiene); se abandona");
            feedGeneration_.fetch_add(1);
            feedThread_.detach();
            return;
        }
    }
    feedThread_.join();
}

void MachineRuntime::StopStatusThread() {
    {
        std::lock_guard<std::mutex> lock(statusWakeMutex_);
        statusRun.store(0);
    }
    statusWake_.notify_all();
    if (!statusThread_.joinable()) return;
    if (statusThread_.get_id() == std::this_thread::get_id()) return;
    statusThread_.join();
}

bool MachineRuntime::HoldFeed() {
    paused.store(1);
    const bool wasEnabled = feedEnable.exchange(0) != 0;
    rezeroedInPause = 0;
    return wasEnabled;
}

void MachineRuntime::Post(int code) {
    if (eventSink_) eventSink_(code);
}

std::chrono::steady_clock::time_point NextStatusDeadline(
    std::chrono::steady_clock::time_point last, std::chrono::steady_clock::time_point now,
    std::chrono::steady_clock::duration period) {
    const auto next = last + period;
    // More than a whole period behind (a long handshake, a starved thread): the rounds missed
    // are not made up in a burst; the schedule starts again from now.
    return now - next > period ? now : next;
}

void MachineRuntime::StatusThread() {
    auto deadline = std::chrono::steady_clock::now() + kStatusPeriod;
    while (statusRun.load()) {
        {
            std::unique_lock<std::mutex> lock(statusWakeMutex_);
            while (statusRun.load() &&
                   statusWake_.wait_until(lock, deadline) != std::cv_status::timeout) {
            }
        }
        if (!statusRun.load()) break;
        NoteStatusLateness(std::chrono::steady_clock::now() - deadline);
        StatusThreadRound();
        // A fixed schedule: the next round is due a period after this one was, however long
        // the round took.
        deadline = NextStatusDeadline(deadline, std::chrono::steady_clock::now(), kStatusPeriod);
    }
}

MachineRuntime::StatusPosition MachineRuntime::LatestStatusPosition() const {
    std::lock_guard<std::mutex> lock(statusPositionLock_);
    return statusPosition_;
}

// The status thread's round (the UI thread's handling of the status it keeps is
// RunControl::OnStatusPoll): ask, drain, feed the lost-entry watch, then take the status.
void MachineRuntime::StatusThreadRound() {
    if (closing.load() || !connected.load()) return;
    NoteLinkExchanges();
    AskBoard();
    const BoardReplies replies = DrainReplies();
    StoreBoardCounters(replies.diags);
    if (FeedLostEntryWatch(replies)) HoldForLostEntries();
    if (!replies.latest) {
        CountMissedStatus();
        return;
    }
    WatchSessionFlags();
    TakeStatus(*replies.latest, replies.sentBeforeLatest);
}

void MachineRuntime::AskBoard() {
    // Entries sent after this request may or may not be in the queue fill its reply reports.
    requestMarks_.push_back(
        {link_->NextPacketNumber(), std::chrono::steady_clock::now(), entriesSent.load()});
    if (requestMarks_.size() > kMaxUnansweredRequests) requestMarks_.pop_front();
    link_->RequestStatus();  // a lost request shows as a miss
    // The board's counters beside the status while a job runs, entries are watched or wait to
    // be sent: the lost-entry watch reads the skipped numbers (from a reply asked for before a
    // run's first batch on), the status handling the time since the board started.
    if (link_->ReportsBoardCounters()) {
        bool watching = run.load() != 0;
        if (!watching) {
            std::lock_guard<std::mutex> lock(programLock);
            watching = !ledger.Empty() || sendPosition < segments.size();
        }
        if (watching) link_->RequestDiag();
    }
}

MachineRuntime::BoardReplies MachineRuntime::DrainReplies() {
    // Drain, so that the newest status is the one kept.
    BoardReplies replies;
    replies.sentBeforeLatest = entriesSent.load();
    replies.askedAtLatest = std::chrono::steady_clock::now();
    ControllerStatus status{};
    for (int k = 0, foreign = 0; k < kMaxDrain && foreign < kMaxForeignDrain;) {
        const PollResult r = link_->PollStatus(status);
        if (r == PollResult::Nothing) break;
        if (r == PollResult::Foreign) {
            ++foreign;
            continue;
        }
        ++k;
        if (r == PollResult::Status) {
            replies.latest = status;
            // The count taken at the request this status answers: what went out since may not
            // be in its queue fill yet.
            const RequestMark answered = NoteAnswer(status.header.sequence);
            replies.askedAtLatest = answered.askedAt;
            replies.sentBeforeLatest = answered.sentBefore;
        }
    }
    // Every diagnostics reply the drain read, oldest first: the watch takes its baseline from
    // the one asked for before a run's first batch, which may have come in with a later one.
    for (BoardDiag diag;
         replies.diags.size() < static_cast<size_t>(kMaxDrain) && link_->TakeDiag(diag);)
        replies.diags.push_back(diag);
    return replies;
}

void MachineRuntime::StoreBoardCounters(const std::vector<BoardDiag>& diags) {
    // The newest answer by its request's number, not by arrival: a reply overtaken by a later
    // one tells of the board as it was before that one.
    for (const BoardDiag& diag : diags) {
        const uint32_t previous = diagSequence.load();
        if (previous != 0 && (diag.header.sequence == previous ||
                              !AnswersRequest(diag.header.sequence, previous)))
            continue;
        boardSkipped.store(diag.skippedSegments);
        boardUptimeMs.store(diag.uptimeMs);
        diagSequence.store(diag.header.sequence);
    }
}

bool MachineRuntime::FeedLostEntryWatch(const BoardReplies& replies) {
    if (!replies.latest && replies.diags.empty()) return false;
    // These replies came in before this number was taken: a request numbered above it went out
    // after them (the lost-entry watch's proof that a board past unconfirmed entries crossed no
    // hole).
    const bool counters = link_->ReportsBoardCounters();
    const uint32_t handled = counters ? link_->NextPacketNumber() : 0;
    std::lock_guard<std::mutex> lock(programLock);
    if (counters) ledger.NoteHandling(handled);
    if (replies.latest) {
        const ControllerStatus& latest = *replies.latest;
        ledger.OnStatus(latest.header.sequence, latest.activeSeg, latest.lastExecSeg,
                        latest.qFill);
        boardPlacedAt_ = replies.askedAtLatest;
    }
    for (const BoardDiag& diag : replies.diags)
        ledger.OnDiag(diag.header.sequence, diag.skippedSegments, diag.droppedSegments);
    const bool anomaly = ledger.Anomaly();
    if (anomaly) NoteLinkLoss();
    return anomaly;
}

void MachineRuntime::CountMissedStatus() {
    if (statusMisses.fetch_add(1) + 1 >= kMissesBeforeLinkLost) {
        statusMisses.store(0);
        Post(kWorkerLinkLost);
    }
}

void MachineRuntime::WatchSessionFlags() {
    const bool otherBefore = link_->OtherSessionFlag();
    if (link_->CheckSessionFlags()) {
        link_->Handshake();
    } else if (!otherBefore && link_->OtherSessionFlag()) {
        Post(kWorkerSessionTaken);
    }
}

void MachineRuntime::TakeStatus(const ControllerStatus& latest, uint64_t sentBeforeLatest) {
    statusMisses.store(0);
    // The board's free room, less what went out since the request: the feed thread sends on
    // this credit at once, and entries still on their way must not be counted twice.
    const uint64_t inFlight = entriesSent.load() - sentBeforeLatest;
    const int free = kMaxCredit - std::min<int>(latest.qFill, kMaxCredit);
    sendCredit.store(static_cast<int32_t>(
        std::max<int64_t>(0, free - static_cast<int64_t>(std::min<uint64_t>(inFlight, kMaxCredit)))));
    // The feed step's wait before dwells and M codes reads these; the status handling on the
    // UI thread stores the same values from its own copy.
    {
        std::lock_guard<std::mutex> lock(statusPositionLock_);
        statusPosition_ = {latest.xSteps, latest.ySteps, latest.zSteps, latest.lastExecSeg, true};
    }
    activeSeg.store(latest.activeSeg);
    lastExecSeg.store(latest.lastExecSeg);
    boardFlags.store(latest.machineFlags);
    boardQueueFill.store(latest.qFill);
    boardIo.store(latest.io);
    boardStatusSequence.store(latest.header.sequence);
    {
        // The feed thread sends on the fresh credit at once. The round counter is its wake
        // condition; taking the mutex orders the store before its check.
        std::lock_guard<std::mutex> lock(feedWakeMutex_);
        statusRounds.fetch_add(1);
    }
    feedWake_.notify_one();
    Post(kWorkerStatusReceived);
}

MachineRuntime::RequestMark MachineRuntime::NoteAnswer(uint32_t sequence) {
    if (!link_->NumbersPackets()) {
        // Each status answers the oldest request still open.
        if (!requestMarks_.empty()) {
            lastAnswered_ = requestMarks_.front();
            requestMarks_.pop_front();
        }
        return lastAnswered_;
    }
    // The requests marked at or before the reply's number: the newest is the one it answers;
    // the older ones will never be answered (the link passes only newer statuses).
    uint32_t answered = 0;
    while (!requestMarks_.empty() && AnswersRequest(sequence, requestMarks_.front().mark)) {
        lastAnswered_ = requestMarks_.front();
        requestMarks_.pop_front();
        ++answered;
    }
    if (answered >= 2) {
        unansweredRequests_.fetch_add(answered - 1);
        NoteLinkLoss();
    }
    return lastAnswered_;
}

// Entries were lost: the board is held here, at once, and not only once run control has seen
// the loss on the UI thread. That thread settles the hold (its own pause, confirmed, then the
// re-injection from the boundary) when it handles the status; a window thread that is late (a
// loaded machine, a busy toolkit or display) must cost time, never let the board run on across
// the hole while nobody holds it. Only in a job under way (forward or reverse) with no request
// of run control pending, the state in which run control holds the job (or stops it, when the
// board is past the hole) once it sees the loss: its own pause, resume, stop or reset decides
// otherwise, and once it holds (pausePend) this stops. Sent again at every round until then: a
// lost pause is harmless to repeat, and a pause left unsent is a board that may reach the
// hole. No such pause can follow a re-injection: that starts only after run control's pause
// was confirmed by a status this thread had not read yet, and the re-injection empties the
// watch first.
void MachineRuntime::HoldForLostEntries() {
    if (!run.load() || stop.load() || paused.load() || pausePend.load() || resumePend.load() ||
        stopPend.load() || resetPend.load())
        return;
    if (link_->SendPauseMotion()) lostEntryPauses_.fetch_add(1);
}

void MachineRuntime::NoteStatusLateness(std::chrono::steady_clock::duration late) {
    using std::chrono::microseconds;
    const int64_t now = std::chrono::duration_cast<microseconds>(late).count();
    const int64_t before = statusLateUs_.load() - microseconds(kLatenessDecay).count();
    statusLateUs_.store(std::max<int64_t>({0, now, before}));
}

// A batch that follows unconfirmed ones on a lossy link needs the board to have kLeadSeconds of
// confirmed entries ahead of it, reckoned from where the latest status placed it, with that
// status at most two rounds old and the rounds that find a loss on time. A PC that is late
// costs lead, never the job: the board has moved on since that status was asked for, by the
// time beyond those two rounds, and a status thread that was late lately may be as late again
// in finding a loss and holding the board. Both are added to the lead asked for (the board may
// then wait for confirmation, standing still: time, not a hole).
double MachineRuntime::ExtraLeadLocked(std::chrono::steady_clock::time_point now) const {
    double extra = statusLateUs_.load() / 1e6;
    if (boardPlacedAt_ != std::chrono::steady_clock::time_point{}) {
        const double age = std::chrono::duration<double>(now - boardPlacedAt_).count() -
                           2 * std::chrono::duration<double>(kStatusPeriod).count();
        if (age > 0) extra += age;
    }
    return extra;
}

// The link's own requests that got no reply (a hello or GetConfig of the connect asked again, a
// handshake after a loss) are datagrams lost lately, as an unanswered status request is: counted
// from this round on and forgotten after kTrustRounds statuses the same way.
void MachineRuntime::NoteLinkExchanges() {
    const uint32_t exchanges = link_->UnansweredExchanges();
    if (exchanges == exchangesSeen_.load()) return;
    NoteLinkLoss();
    exchangesSeen_.store(exchanges);
}

void MachineRuntime::NoteLinkLoss() {
    linkLossRound_.store(statusRounds.load());
    linkLossSeen_.store(1);
}

bool MachineRuntime::WaitFeedWake(std::chrono::steady_clock::time_point deadline,
                                  uint32_t seenRound) {
    std::unique_lock<std::mutex> lock(feedWakeMutex_);
    feedWake_.wait_until(lock, deadline,
                         [&] { return !feedRun.load() || statusRounds.load() != seenRound; });
    return feedRun.load() != 0;
}

void MachineRuntime::FeedThread(uint32_t generation) {
    while (feedRun.load() && feedGeneration_.load() == generation) {
        const uint32_t seen = statusRounds.load();
        // Batches go out back to back while there is credit and something to send; each send
        // waits out the link's pacing itself.
        while (feedRun.load() && feedGeneration_.load() == generation && FeedRound() > 0) {
        }
        if (feedGeneration_.load() != generation) return;  // left behind; a newer thread feeds
        if (!WaitFeedWake(std::chrono::steady_clock::now() + kFeedPeriod, seen)) break;
    }
    if (feedGeneration_.load() != generation) return;
    std::lock_guard<std::mutex> lock(feedDoneMutex_);
    feedDone_ = true;
    feedDoneWake_.notify_all();
}

int MachineRuntime::FeedRound() {
    if (!connected.load() || pausePend.load() || stopPend.load() || resetPend.load() ||
        closing.load())
        return 0;
    if (!reverse.Feeding() && (!feedEnable.load() || paused.load())) return 0;
    // One batch per round: the credit is taken off as each batch goes out, so a status that
    // arrives meanwhile starts from what is really on the way.
    const int credit = std::min<int>(sendCredit.load(), kMaxBatchEntries);
    if (credit < 1) return 0;

    itemsConsumed.store(0);
    try {
        FeedStep(credit);
        const int consumed = itemsConsumed.load();
        if (consumed >= 1) sendCredit.fetch_sub(consumed);
        return consumed;
    } catch (const std::exception& e) {
        crashLog_.LogText(std::string("FeedThread exception: ") + e.what());
        AbortJob();
    } catch (...) {
        crashLog_.LogText("FeedThread unknown exception");
        AbortJob();
    }
    return 0;
}

void MachineRuntime::AbortJob() {
    // Flags first, so that nothing more is fed while the board is being stopped.
    feedEnable.store(0);
    reverse.Halt();
    stop.store(1);
    link_->SendStopMotion();
    link_->SendSetOut1(false);
    output1On.store(0);
}

// ---- Program block ---------------------------------------------------------------------------

bool MachineRuntime::IndexOfSegment(uint32_t segment, uint32_t& index) const {
    if (segment == 0) return false;
    const auto hit = segmentMap.find(segment);
    if (hit != segmentMap.end() && hit->second < segments.size()) {
        index = hit->second;
        return true;
    }
    return segments.FindLastSegmentNumber(segment, index);
}

void MachineRuntime::InstallSegmentsLocked(const std::vector<MotionSegment>& list) {
    InstallSegmentsLocked(SegmentList(list));
}

void MachineRuntime::InstallSegmentsLocked(SegmentList list) {
    segments = std::move(list);
    sendPosition = 0;
    segmentMap.clear();
    ledger.Clear();
    lastSentSeg.store(0);
    listStartTorch = ProgramTorch{};
    torchCheck_ = false;
    runStartIndex = 0;
    ++listGeneration;
}

void MachineRuntime::ClearSegmentsLocked() { InstallSegmentsLocked(SegmentList()); }

void MachineRuntime::RestartFromLocked(uint32_t index) {
    sendPosition = std::min<uint32_t>(index, static_cast<uint32_t>(segments.size()));
    runStartIndex = sendPosition;
    segmentMap.clear();
    ledger.Clear();
    lastSentSeg.store(0);
    ++listGeneration;
}

bool MachineRuntime::TakePauseRequest(int& code, int& line) {
    if (pauseRequest_.exchange(0) == 0) return false;
    std::lock_guard<std::mutex> lock(programLock);
    if (pauseRequestGeneration_ != listGeneration) return false;
    code = pauseRequestCode_;
    line = pauseRequestLine_;
    return true;
}

namespace {

// The M items that switch output 1: 1 on (M3, M4), 0 off (M5, M30, M2), -1 any other record.
int TorchSwitchOf(const MotionSegment& r) {
    if (r.kind != MotionSegment::kItem || !r.mItem) return -1;
    if (r.code == 3 || r.code == 4) return 1;
    if (r.code == 5 || r.code == 30 || r.code == 2) return 0;
    return -1;
}

}  // namespace

MachineRuntime::ProgramTorch MachineRuntime::ProgramTorchAtLocked(uint32_t index) const {
    // The speed the spindle runs at there: an S word after the M3 changed it.
    bool speedChanged = false;
    float speed = 0;
    for (uint32_t k = std::min<uint32_t>(index, static_cast<uint32_t>(segments.size())); k-- > 0;) {
        const MotionSegment& r = segments[k];
        if (!speedChanged && r.kind == MotionSegment::kItem &&
            r.mItem == MotionSegment::kSpindleSpeed) {
            speedChanged = true;
            speed = r.s;
        }
        const int sw = TorchSwitchOf(r);
        if (sw == 1) {
            ProgramTorch torch{true, r};
            if (speedChanged) torch.mItem.s = speed;
            return torch;
        }
        if (sw == 0) return {};
    }
    ProgramTorch torch = listStartTorch;
    if (torch.on && speedChanged) torch.mItem.s = speed;
    return torch;
}

MachineRuntime::ProgramTorch MachineRuntime::RunStartTorchLocked(uint32_t index) const {
    for (uint32_t k = index; k < segments.size(); ++k) {
        const MotionSegment& r = segments[k];
        if (TorchSwitchOf(r) >= 0) return {};
        if (r.kind == MotionSegment::kStraight && !r.mItem) break;
    }
    return ProgramTorchAtLocked(index);
}

FeedInputs MachineRuntime::CurrentFeedInputs() const {
    FeedInputs f;
    f.perRevMode = feedPerRevMode.load() != 0;
    f.feedMmMin = feedMmMin.load();
    f.feedPerRevMm = feedPerRevMm.load();
    f.commandedSpindleRpm = commandedSpindleRpm.load();
    return f;
}
