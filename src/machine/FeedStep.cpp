// One feed step: what the feed thread does in each 100 ms round.
//
// Forward, the step walks the planned list from the send position and, within the credit,
// turns straight records into batches of up to 16 entries. Dwells and M items first flush the
// batch and wait until the board has executed everything sent (lastExecSeg >= lastSentSeg);
// then a dwell sleeps and an M code runs through the session host (an M-code macro first for
// M3..M9 and M100 and above). M3, M4, M5, M7, M8, M9 and dwells take one credit; the other M
// codes take none.
//
// The send position is the first record the board has not been given yet. It moves past a
// batch's records only once that batch went out, and past an item only once the item is done,
// so an entry is never counted as sent without having been sent: a batch that fails aborts the
// job with the position still on its first record, and a batch held back because the run flags
// changed (pause, stop, cancel, safety trip) stays unsent at the send position for the resume.
// The run flags and the list generation are re-checked before every record and every batch; a
// step that finds another list generation (a new plan, a cancel, a re-injection) stops without
// touching the list, the map or the position.
//
// With the lost-entry watch on (a link that reports the board's counters) and a link that lost
// datagrams lately, a batch follows unconfirmed ones only with enough confirmed motion ahead of
// the board (SegmentLedger.h). A batch held back by that gate stays unsent at the send position
// like one held back by the flags. A run's first batch to a board that may have forgotten the
// numbers it received (a ResetController or a new session since) waits behind a marker, an
// entry of no length where the run starts, until a status shows it (SegmentLedger.h).
//
// With the lost-entry watch on, an M code that switches output 1 (M3/M4 on, M5/M30 off) holds
// the next step until a status asked for after the command shows the new state; the command is
// sent again while statuses show the old one, and the job stops after kOutputCopies copies.
//
// Aborting a job (a failed send, a refused M command, a lost entry) clears feedEnable, halts
// the reverse, sets stop, and stops the board: StopMotion and output 1 off.
//
// A stop or a trip can land between the step's check of the run flags and its send. The step
// opens the link's stop fence before it reads any flag: a batch or an output switched on (an M3)
// that would leave after a StopMotion or a ResetController is refused by the link, and the
// step ends without calling it a failed send (the stop is handled where it was made).
//
// Reverse, the step is the reverse's own (ReverseFeed.h: ReverseFeed::Step), after the same
// stop fence and the confirmation of a pending output 1 switch.
//
// Threads: feed thread only. programLock is taken only to copy a record, read or move the send
// position, empty the map and inside the flushes; never while sending, sleeping or calling the
// session host.

#include <algorithm>
#include <cmath>

#include "machine/MachineRuntime.h"
#include "machine/SegmentBatcher.h"

namespace {

// The link's stop fence, open for one feed step.
class StopFenceScope {
public:
    explicit StopFenceScope(IMotionLink& link) : link_(link) { link_.OpenStopFence(); }
    ~StopFenceScope() { link_.CloseStopFence(); }
    StopFenceScope(const StopFenceScope&) = delete;
    StopFenceScope& operator=(const StopFenceScope&) = delete;

private:
    IMotionLink& link_;
};

// Writes the credit the step consumed into itemsConsumed however the step ends.
class FeedStepCountGuard {
public:
    FeedStepCountGuard(std::atomic<int32_t>& out, int credit, const int& remaining)
        : out_(out), credit_(credit), remaining_(remaining) {}
    ~FeedStepCountGuard() { out_.store(credit_ - remaining_); }
    FeedStepCountGuard(const FeedStepCountGuard&) = delete;
    FeedStepCountGuard& operator=(const FeedStepCountGuard&) = delete;

private:
    std::atomic<int32_t>& out_;
    const int credit_;
    const int& remaining_;
};

// Milliseconds of a dwell: seconds * 1000 rounded half up, clamped to a day; nothing for 0,
// negative or not a number.
int64_t DwellMs(double seconds) {
    if (!(seconds > 0)) return 0;
    seconds = std::min(seconds, MachineRuntime::kMaxDwellSeconds);
    return static_cast<int64_t>(seconds * 1000.0 + 0.5);
}

// The S of an M command: the item's own S rounded when positive, else the spindle setting;
// never above the maximum rpm (and 24000 when that setting is unusable).
int SpindleWord(double itemS, double spindleRpm, double maxRpm) {
    if (!(maxRpm >= 1)) maxRpm = MachineRuntime::kDefaultMaxRpm;
    if (itemS > 0) return static_cast<int>(std::min(itemS, maxRpm) + 0.5);
    if (!(spindleRpm > 0)) return 0;
    return static_cast<int>(std::min(spindleRpm, maxRpm));
}

bool TakesCredit(int m) { return m == 3 || m == 4 || m == 5 || m == 7 || m == 8 || m == 9; }

bool IsStraight(const MotionSegment& r) { return r.kind == MotionSegment::kStraight && !r.mItem; }

}  // namespace

bool MachineRuntime::ForwardAllowed() const {
    return feedEnable.load() && !paused.load() && !pausePend.load() && !stopPend.load() &&
           !resetPend.load() && !closing.load() && !stop.load() && !reverse.Feeding();
}

bool MachineRuntime::SameGeneration(uint32_t generation) {
    std::lock_guard<std::mutex> lock(programLock);
    return listGeneration == generation;
}

bool MachineRuntime::AdvanceSendPosition(uint32_t generation, uint32_t to) {
    std::lock_guard<std::mutex> lock(programLock);
    if (listGeneration != generation) return false;
    sendPosition = std::min<uint32_t>(to, static_cast<uint32_t>(segments.size()));
    return true;
}

void MachineRuntime::ForgetSegmentMap(uint32_t generation) {
    std::lock_guard<std::mutex> lock(programLock);
    if (listGeneration == generation) segmentMap.clear();
}

void MachineRuntime::SleepWhileFeeding(int64_t ms) {
    while (ms > 0 && feedRun.load() && !stopPend.load() && !pausePend.load() &&
           !resetPend.load() && !closing.load()) {
        const int64_t slice = std::min<int64_t>(ms, kSleepSlice.count());
        sleep_(std::chrono::milliseconds(slice));
        ms -= slice;
    }
}

bool MachineRuntime::BatchMayGo(uint32_t generation) {
    std::lock_guard<std::mutex> lock(programLock);
    if (ledger.MarkerSeen()) numbersKnownAt_ = markerResets_;
    return listGeneration == generation &&
           ledger.MaySendMore(LinkTrusted(), ExtraLeadLocked(std::chrono::steady_clock::now()));
}

bool MachineRuntime::MarkerDue(uint32_t generation) {
    if (!WatchesLostEntries()) return false;
    std::lock_guard<std::mutex> lock(programLock);
    return listGeneration == generation && ledger.Empty() &&
           link_->NumberMemoryResets() != numbersKnownAt_;
}

bool MachineRuntime::SendMarker(const SegmentBatcher& batch) {
    const SegmentEntry& first = batch.FirstEntry();
    SegmentEntry marker;
    marker.startX = marker.endX = first.startX;
    marker.startY = marker.endY = first.startY;
    marker.startZ = marker.endZ = first.startZ;
    marker.cruiseSpeed = first.cruiseSpeed > 0 ? first.cruiseSpeed : 1;
    marker.rapid = first.rapid;
    const uint32_t resets = link_->NumberMemoryResets();
    entriesSent.fetch_add(1);
    if (!link_->SendSegmentBatch(&marker, 1)) {
        if (link_->StopFenceCrossed()) entriesSent.fetch_sub(1);
        return false;
    }
    const uint32_t sentBefore = link_->NextPacketNumber();
    std::lock_guard<std::mutex> lock(programLock);
    if (listGeneration != batch.Generation()) return true;
    // Not in the segment map: a pause before the run's first entry ran has no boundary in the
    // list, and the run starts again from its first record.
    ledger.RecordMarker(marker.number, batch.FirstIndex(), sentBefore, LinkTrusted());
    markerResets_ = resets;
    lastSentSeg.store(marker.number);
    return true;
}

bool MachineRuntime::SendForwardBatch(SegmentBatcher& batch, int& credit, bool& aborted) {
    if (batch.Empty()) return true;
    const bool marker = ForwardAllowed() && MarkerDue(batch.Generation());
    if (marker || !ForwardAllowed() || !BatchMayGo(batch.Generation())) {
        credit += static_cast<int>(batch.Count());
        // The batch waits until a status shows the marker (held back like one the gate holds).
        if (marker && !SendMarker(batch) && !link_->StopFenceCrossed()) {
            batch.Discard();
            AbortJob();
            if (sessionHost_) sessionHost_->OnCommandSendAbort();
            aborted = true;
            return false;
        }
        batch.Discard();
        return false;
    }
    if (!batch.Flush()) {
        if (link_->StopFenceCrossed()) return false;  // a stop went out first: nothing sent
        AbortJob();
        if (sessionHost_) sessionHost_->OnCommandSendAbort();
        aborted = true;
        return false;
    }
    return true;
}

bool MachineRuntime::OutputSettled(uint32_t generation, bool& aborted) {
    OutputSwitch& sw = outputSwitch_;
    if (!sw.pending) return true;
    if (sw.generation != generation) {
        // Another list (a cancel, a new plan, a re-injection): the stop and resume paths set the
        // outputs themselves.
        sw.pending = false;
        return true;
    }
    const uint32_t sequence = boardStatusSequence.load();
    if (!AnswersRequest(sequence, sw.mark)) return false;  // asked for before it
    if (((boardIo.load() & kIoOutput1) != 0) == sw.on) {
        sw.pending = false;
        return true;
    }
    // A status asked for after the switch still shows the old state: the command was lost.
    if (sw.copies >= kOutputCopies) {
        sw.pending = false;
        AbortJob();
        if (sessionHost_) sessionHost_->OnCommandSendAbort();
        aborted = true;
        return false;
    }
    if (link_->SendSetOut1(sw.on)) ++sw.copies;
    sw.mark = link_->NextPacketNumber();
    return false;
}

bool MachineRuntime::BoardCaughtUp(bool& aborted) {
    const uint32_t sent = lastSentSeg.load();
    const uint32_t executed = lastExecSeg.load();
    if (sent == 0 || executed >= sent) {
        idleStatusesSeen_ = 0;
        return true;
    }
    const uint8_t flags = boardFlags.load();
    const bool idle = (flags & kFlagIdle) && !(flags & kFlagMotionActive) &&
                      boardQueueFill.load() == 0;
    const uint32_t round = statusRounds.load();
    if (!idle) {
        idleStatusesSeen_ = 0;
    } else if (round != lastIdleRound_) {
        ++idleStatusesSeen_;
    }
    lastIdleRound_ = round;
    if (idleStatusesSeen_ >= kIdleStatusesBeforeAbandon) {
        idleStatusesSeen_ = 0;
        AbortJob();
        if (sessionHost_) sessionHost_->OnFeedWaitAbandoned(executed, sent);
        aborted = true;
    }
    return false;
}

bool MachineRuntime::RunMItem(const MotionSegment& record, uint32_t generation, int& n,
                              bool* programStop) {
    ISessionHost* host = sessionHost_;
    if (record.mItem == MotionSegment::kSpindleSpeed) {
        if (host) host->SetProgramSpindleSpeed(SpindleWord(record.s, 0, maxRpm.load()));
        return true;
    }
    const int m = record.code;
    // M0, M60 and the optional stop M1 stop the job (an optional stop the operator did not want
    // costs a Resume, one that was wanted and skipped would cost a part).
    if (m == 0 || m == 1 || m == 60) {
        if (programStop) *programStop = true;
        return true;
    }
    if (m >= 100 || (m >= 3 && m <= 9)) {
        bool failed = false;
        const bool ran = host && host->RunMcodeMacro(m, &failed);
        if (ran || m >= 100) {
            if (ran && failed) {
                // The item stays at the send position; the resume runs it again.
                link_->SendSetOut1(false);
                feedEnable.store(0);
                macroPause.store(1);
                host->MacroFallida(m);
                return false;
            }
            n -= 1;
            return true;
        }
        // A tool change without its macro: the job stops for the operator to change the tool,
        // never goes on with the old one.
        if (m == 6) {
            if (programStop) *programStop = true;
            return true;
        }
    }
    const int s = SpindleWord(record.s, spindleRpm.load(), maxRpm.load());
    if (!host || !host->ExecuteMcode(m, s)) {
        if (link_->StopFenceCrossed()) return false;  // a stop went out first: nothing sent
        AbortJob();
        if (host) host->OnCommandSendAbort();
        return false;
    }
    const bool torchOn = m == 3 || m == 4;
    if ((torchOn || m == 5 || m == 2 || m == 30) && WatchesLostEntries())
        outputSwitch_ = {true, torchOn, link_->NextPacketNumber(), generation, 1};
    if (TakesCredit(m)) {
        n -= 1;
        if (torchOn) SleepWhileFeeding(spinUpDwellMs.load());
    }
    return true;
}

void MachineRuntime::PauseAtProgramStop(uint32_t generation, uint32_t resumeIndex, int code,
                                        int line) {
    std::lock_guard<std::mutex> lock(programLock);
    if (listGeneration != generation) return;
    sendPosition = std::min<uint32_t>(resumeIndex, static_cast<uint32_t>(segments.size()));
    feedEnable.store(0);
    // The resume goes on from the send position (as after a failed M-code macro).
    macroPause.store(1);
    pauseRequestGeneration_ = generation;
    pauseRequestCode_ = code;
    pauseRequestLine_ = line;
    pauseRequest_.store(1);
}

bool MachineRuntime::Output1MayBeOn() const {
    return (boardIo.load() & kIoOutput1) != 0 || output1On.load() != 0 ||
           (outputSwitch_.pending && outputSwitch_.on);
}

bool MachineRuntime::SwitchOutput1Off(uint32_t generation) {
    ISessionHost* host = sessionHost_;
    if (!host || !host->ExecuteMcode(5, 0)) {
        AbortJob();
        if (host) host->OnCommandSendAbort();
        return false;
    }
    if (WatchesLostEntries())
        outputSwitch_ = {true, false, link_->NextPacketNumber(), generation, 1};
    return true;
}

bool MachineRuntime::BoardStandsSince(uint32_t mark) const {
    // The number first: the flags stored before it are at least as new.
    if (!AnswersRequest(boardStatusSequence.load(), mark)) return false;
    return (boardFlags.load() & kFlagMotionActive) == 0 && boardQueueFill.load() == 0;
}

bool MachineRuntime::SetProgramTorch(uint32_t generation, bool& aborted) {
    ProgramTorch torch;
    {
        std::lock_guard<std::mutex> lock(programLock);
        if (listGeneration != generation || !torchCheck_) return true;
        torch = RunStartTorchLocked(sendPosition);
    }
    // Done once it went out; a failed macro or a refused command leaves it for the resume.
    const auto done = [&] {
        torchWait_.armed = false;
        std::lock_guard<std::mutex> lock(programLock);
        if (listGeneration == generation) torchCheck_ = false;
        return !outputSwitch_.pending;
    };
    if (torch.on) {
        if ((boardIo.load() & kIoOutput1) != 0) return done();
        // Whatever went out before this run (the return to the pause point, a jog) has run
        // to its end before the torch lights.
        if (!torchWait_.armed || torchWait_.generation != generation)
            torchWait_ = {true, generation, link_->NextPacketNumber()};
        if (!BoardStandsSince(torchWait_.mark)) return false;
        int credit = 1;  // the program's M3 took its credit when it first ran
        if (!RunMItem(torch.mItem, generation, credit)) {
            aborted = stop.load() != 0;
            return false;
        }
        return done();
    }
    if (!Output1MayBeOn()) return done();
    if (!SwitchOutput1Off(generation)) {
        aborted = true;
        return false;
    }
    return done();
}

int MachineRuntime::FeedStep(int credit) {
    int n = credit;
    FeedStepCountGuard guard(itemsConsumed, credit, n);
    StopFenceScope fence(*link_);  // before any run flag is read

    if (reverse.Feeding()) {
        reverse.Step(n);
        return credit - n;
    }
    if (n <= 0 || !ForwardAllowed()) return 0;

    ISessionHost* host = sessionHost_;
    uint32_t generation = 0;
    uint32_t i = 0;
    {
        std::lock_guard<std::mutex> lock(programLock);
        generation = listGeneration;
        i = sendPosition;
    }
    SegmentBatcher batch(*this, generation);
    bool aborted = false;
    bool anchorInBatch = false;  // the batch's first entry starts at the pause anchor
    // Nothing moves on before the board shows an M code's torch switch: a lost "off" would cut
    // across the part to the next start, a lost "on" would trace the path without cutting.
    if (!OutputSettled(generation, aborted)) return 0;
    // A run's start (a job, a run from a line, a re-injection) sets output 1 as the program has
    // it there before its first entry goes out.
    if (!SetProgramTorch(generation, aborted)) return 0;

    // Sends the batch; false ends the step (held back, aborted or another list).
    auto sendBatch = [&]() {
        if (!SendForwardBatch(batch, n, aborted)) return false;
        if (anchorInBatch) {
            anchorStartForward.store(0);
            anchorInBatch = false;
        }
        return SameGeneration(generation);
    };
    // Flushes and waits for the board before an item; false ends the step.
    auto readyForItem = [&]() {
        return sendBatch() && AdvanceSendPosition(generation, i) && BoardCaughtUp(aborted);
    };

    while (n > 0) {
        if (!ForwardAllowed()) {
            n += static_cast<int>(batch.Count());
            batch.Discard();
            return credit - n;
        }
        MotionSegment record;
        bool atEnd = false;
        std::array<double, 3> anchor{};
        {
            std::lock_guard<std::mutex> lock(programLock);
            if (listGeneration != generation) {
                n += static_cast<int>(batch.Count());
                batch.Discard();
                return credit - n;
            }
            atEnd = i >= segments.size();
            if (!atEnd) record = segments[i];
            anchor = pauseAnchor;
        }
        if (atEnd) break;

        if (record.kind == MotionSegment::kItem && record.dwell) {
            if (!readyForItem()) return credit - n;
            ForgetSegmentMap(generation);
            SleepWhileFeeding(DwellMs(record.dwellSeconds));
            n -= 1;
        } else if (record.kind == MotionSegment::kItem && record.mItem) {
            if (!readyForItem()) return credit - n;
            ForgetSegmentMap(generation);
            bool programStop = false;
            if (!RunMItem(record, generation, n, &programStop)) return credit - n;
            if (programStop) {
                // The board has run everything before the stop; the resume goes on after it.
                PauseAtProgramStop(generation, i + 1, record.code, record.line);
                return credit - n;
            }
        } else if (IsStraight(record)) {
            const double fallback =
                HasPlannedSpeeds(record) ? 0.0 : [&] {
                    PlannerLimits limits;
                    if (host) host->GetPlannerLimits(&limits);
                    return FallbackSpeed(record, CurrentFeedInputs(), limits);
                }();
            SegmentEntry entry = ForwardEntry(record, fallback);
            if (batch.Empty() && anchorStartForward.load()) {
                entry.startX = static_cast<float>(anchor[0]);
                entry.startY = static_cast<float>(anchor[1]);
                entry.startZ = static_cast<float>(anchor[2]);
                anchorInBatch = true;
            }
            batch.Append(entry, i);
            n -= 1;
            ++i;
            if (batch.Full() && !sendBatch()) return credit - n;
            continue;  // the flush moves the send position past the batch
        }
        // Items done and skipped records: the position moves past them.
        ++i;
        if (batch.Empty() && !AdvanceSendPosition(generation, i)) return credit - n;
        // A torch switch made in this step (the step starts only with none pending): the next
        // step goes on once the board shows it.
        if (outputSwitch_.pending) return credit - n;
    }

    // End of the list or of the credit.
    if (sendBatch()) AdvanceSendPosition(generation, i);
    return credit - n;
}
