#pragma once
// The reverse: the job fed backwards along its planned list, from where a pause left the board
// toward the program's start. Its state lives here; run control starts, holds and ends it (the
// Reverse and Pause buttons, the lost-entry watch, the settling of the arrival), the feed
// thread feeds it (Step, one batch at a time like a forward step).
//
// How a reverse goes:
//   1. Start. From a settled pause run control flushes the board's queue, brings the machine back
//      to the pause anchor when it was jogged away, empties the segment map and the lost-entry
//      watch, places the reverse on the list index of the pause boundary (PlaceLocked: `next`
//      there, the speeds' memory emptied, `runStart` kept for a start-over) with `anchorStart`
//      set, and sets it going (Go). The first entry starts at the pause anchor, every later one
//      at the end of its record; each runs from its record's end to its start, with speeds of
//      its own (FeedSpeeds.h: ComputeReverseSpeeds, which `memory` carries from entry to entry).
//   2. Dark. A reverse never moves lit. The pause before it settled with output 1 off; should
//      output 1 be on all the same (lit by hand in the pause, or a switch on not yet seen off),
//      the step sends what it has, waits for the board to execute it and switches output 1 off
//      as the program's M5 does; the reverse goes on only once output 1 may no longer be on
//      (MachineRuntime::Output1MayBeOn: a status shows it off; with the lost-entry watch on,
//      MachineRuntime::OutputSettled confirms the switch first). So a reverse crosses no rapid
//      and no M5 region lit, and no cut either: M items and dwells are passed over, only
//      straight records are fed.
//   3. The watch's gate. Reverse batches are recorded in the lost-entry watch and pass its gate
//      as forward ones do (MachineRuntime::BatchMayGo, SegmentLedger.h). A batch held back, by
//      the gate or because the reverse was halted meanwhile (a pause), is put back: `next` on
//      its first record, the speeds' memory and `anchorStart` as they were before it, its credit
//      returned, so that the next step feeds it again. While `held` is set (run control waits
//      for the board to show a queue flush sent again) nothing is fed. A hold of the watch
//      pauses the reverse and goes on backwards from the boundary once the pause settled
//      (RunControl::HoldForLostEntries, ResumeAfterHold); a lost queue flush starts it over
//      from where it started, `held` until the board shows the flush sent again
//      (RunControl::StartOverAfterLostFlush, ConfirmCommands).
//   4. Reaching the start. Once the list's first record went out the phase becomes AtStart.
//      Run control pauses there when a fresh status shows the board still and idle with every
//      reverse entry executed (RunControl::SettleReverseAtStart): `fromReverse` set, the
//      boundary the last executed entry. A send that fails, or a list that ended under the
//      reverse, halts it (Off) instead.
//   5. After it. A pause during a reverse (Halt, then the pause's own confirmation) and the
//      arrival at the start both leave `fromReverse` set: the boundary was fed backwards, so
//      Resume goes forward along it (RunControl::ForwardIndexLocked) and Reverse goes on with
//      the record before it (RunControl::ReverseIndexLocked); where nothing of this reverse
//      ran, both start from `runStart`.
//
// Threads (what writes what):
//   - The phase: run control (UI thread) sets it going (Go), halts it (Halt), forgets an
//     arrival (ForgetArrival) and ends it with the job (Clear); the feed thread halts it (a
//     failed send, the list's end, MachineRuntime::AbortJob) and marks the arrival (Arrive).
//     Any thread reads it. Halt and ForgetArrival change only the phase they name, so the two
//     threads never undo each other's step.
//   - `next`: run control places it (PlaceLocked) while no step of the reverse runs (the phase
//     Off, or `held` set with a new list generation); the feed thread moves it backwards.
//   - `anchorStart`: set by run control, taken by the feed thread at the first entry.
//   - `held`, `fromReverse`, `runStart`: run control only (the feed thread reads `held`).
//   - `memory`: under the runtime's programLock (run control empties it, the feed thread
//     carries it).

#include <array>
#include <atomic>
#include <cstdint>

#include "gcode/MotionSegment.h"
#include "gcode/PlannerLimits.h"
#include "machine/FeedSpeeds.h"
#include "machine/SegmentBatcher.h"

class MachineRuntime;

class ReverseFeed {
public:
    enum class Phase : uint8_t {
        Off = 0,      // no reverse
        Feeding = 1,  // entries are fed backwards (the run state's "Retrocediendo")
        AtStart = 2,  // every entry back to the list's first record went out
    };

    explicit ReverseFeed(MachineRuntime& runtime) : rt_(runtime) {}
    ReverseFeed(const ReverseFeed&) = delete;
    ReverseFeed& operator=(const ReverseFeed&) = delete;

    // ---- The phase (any thread) ----
    Phase CurrentPhase() const { return static_cast<Phase>(phase_.load()); }
    bool Feeding() const { return CurrentPhase() == Phase::Feeding; }
    bool AtStart() const { return CurrentPhase() == Phase::AtStart; }
    // Feeding or at the start: the reverse holds the job.
    bool Underway() const { return CurrentPhase() != Phase::Off; }

    // ---- Run control (UI thread) ----
    // The reverse starts at list index `index`: `next` and `runStart` there, the speeds' memory
    // emptied. Caller holds the runtime's programLock.
    void PlaceLocked(uint32_t index);
    // The feed thread feeds it from `next` at its next step.
    void Go() { phase_.store(static_cast<uint8_t>(Phase::Feeding)); }
    // The job ended (ResetJob): no reverse, nothing of one left.
    void Clear();
    // The arrival at the start is taken (the pause there, or a pause that settled first).
    void ForgetArrival() { TakePhase(Phase::AtStart); }

    // ---- Either thread ----
    // Stops the feeding (a pause, a hold, an aborted job); an arrival is kept. True when it was
    // feeding.
    bool Halt() { return TakePhase(Phase::Feeding); }

    // ---- Feed thread ----
    // One reverse feed step within `credit` (taken off as entries are appended; a batch put
    // back returns its share). Called by MachineRuntime::FeedStep while Feeding.
    void Step(int& credit);
    // Every entry back to the list's first record went out.
    void Arrive() { phase_.store(static_cast<uint8_t>(Phase::AtStart)); }

    // ---- State ----
    std::atomic<uint32_t> next{0};        // list index of the next record to feed backwards
    std::atomic<uint8_t> held{0};         // nothing is fed while set (a flush to be shown)
    std::atomic<uint8_t> anchorStart{0};  // the next entry starts at the pause anchor
    // The pause the job stands in ended a reverse (paused during it, or at the start).
    std::atomic<uint8_t> fromReverse{0};
    uint32_t runStart = 0;  // UI thread: the list index the current reverse started from
    ReverseMemory memory;   // under programLock: the last entry fed (its direction and exit)

private:
    // What one step works with: its list generation, the reverse feed and the planner's
    // limits, the batch it fills and what a put-back restores (the speeds' memory and the
    // anchor as the batch's first record found them).
    struct Pass {
        Pass(MachineRuntime& runtime, uint32_t generation) : generation(generation),
                                                            batch(runtime, generation) {}
        uint32_t generation;
        double feedMmS = 0;
        PlannerLimits limits;
        SegmentBatcher batch;
        ReverseMemory batchMemory;
        bool batchUsedAnchor = false;
    };
    // The record at `next`, as the step reads it under programLock.
    struct Record {
        uint32_t index = 0;
        MotionSegment segment{};
        MotionSegment before{};  // the nearest straight record before it
        bool hasBefore = false;
        bool useAnchor = false;
        std::array<double, 3> anchor{};
        ReverseMemory memory;
    };
    enum class Read { Record, ListEnded, OtherList };

    bool TakePhase(Phase from) {
        uint8_t expected = static_cast<uint8_t>(from);
        return phase_.compare_exchange_strong(expected, static_cast<uint8_t>(Phase::Off));
    }
    // Feeding, not held, and no stop, reset or close pending.
    bool Allowed() const;

    // The steps of Step, in order.
    void Feed(int& credit);
    void OpenPass(Pass& pass) const;
    Read ReadRecord(Pass& pass, bool output1MayBeOn, Record& out);
    // Output 1 may be on before a straight record: the batch goes out, and output 1 off once
    // the board ran it (the record waits at `next` for the next step).
    void DarkFirst(Pass& pass, int& credit);
    // The record's entry, from its end (or the anchor) to its start, into the batch. False:
    // another list.
    bool AppendEntry(Pass& pass, const Record& record, int& credit);
    // Sends the batch; false ends the step. `requireReverse`: held back (put back) when the
    // reverse was halted meanwhile, as a forward step holds back on its flags.
    bool SendBatch(Pass& pass, int& credit, bool requireReverse);
    void PutBack(Pass& pass, int& credit);
    // Past the list's first record: the last batch out, then AtStart.
    void ReachStart(Pass& pass, int& credit);
    // `next` on the record before `index`; false when the list is no longer the pass's.
    bool StepBack(const Pass& pass, uint32_t index);

    MachineRuntime& rt_;
    std::atomic<uint8_t> phase_{static_cast<uint8_t>(Phase::Off)};
};
