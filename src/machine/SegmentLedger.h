#pragma once
// The lost-entry watch of a run (forward or reverse): the entries the PC sent since the list was
// installed or re-injected, or since the reverse started, checked against the statuses and the
// board's counters. The board runs its queue in arrival order; an entry lost on the way, or
// overtaken by a later one, is a hole, which the board crosses from the end of the entry before
// it straight to the end of the entry after it. Not thread-safe: MachineRuntime keeps it under
// programLock.
//
// Words. A batch: the entries that went out before one packet number, `sentBefore` (a reply
// numbered at or after it answers a request sent after them). `sentFrom`: the number the next
// packet was to get just before the batch went out. A handling mark (NoteHandling): the next
// packet number while a reply was handled; a request numbered at or above it went out after that
// reply, and a reply handled at a mark at or before a batch's `sentFrom` was read before the batch
// could arrive. The counters: the board's skipped numbers (a number above the highest it saw plus
// one) and dropped entries (a full queue), from DiagReply; the baseline is the reading a run's
// rises are measured from. Trusted link: one that lost no datagram lately (MachineRuntime).
//
// Rules, each with the function that carries it out:
//  1. Count (OnStatus, LostByCount). A status answering a request sent after an entry shows that
//     entry, until it is executed, among the entries waiting (queue fill). kDeficitRounds statuses
//     in a row with fewer waiting than sent: entries were lost.
//  2. Order (OnDiag, SkippedByBoard). A run's entries carry consecutive numbers, so a rise of the
//     skipped numbers above the baseline is a hole: a lost batch followed by a later one, or a
//     batch overtaken by the next.
//  3. Baseline (Record, OnDiag, SetBaseline). Trusted at the run's first entry: the latest reply
//     asked for before the first batch went out (numbers the board never got before then show as
//     a rise: a false alarm, the safe side). Otherwise, or with no such reply: the first reply
//     asked for after a status showed the first batch on the board, so a gap that batch made on
//     arrival is no hole of this run. A baseline with the counters of the run before (Clear keeps
//     its last reading) keeps that reading's handling mark: nothing rose between.
//  4. Confirmed (OnStatus, OnDiag, FirstUnconfirmed). The entries sent before a request whose
//     status showed them all (rule 1) and whose next reply showed no rise (rule 2) arrived, in
//     order. With no baseline after kStatusesWithoutDiag statuses (a board that never answers the
//     diagnostics request) the order check is given up and the count alone confirms. A run is not
//     over before every entry is confirmed (AllConfirmed) and executed (AllExecuted).
//  5. Alone first (MaySendMore, OnStatus). On any link the run's first batch of entries, and a
//     marker before it, go out alone until a status shows them on the board. A run always starts
//     from a board standing still: one status round, never a held running feed.
//  6. Marker (MachineRuntime::MarkerDue and SendMarker, RecordMarker, MarkerSeen). A board forgets
//     its numbers at ResetController and at a new session (every connect, a Run after a cancel or
//     a stop), and counts no gap at its next entry: a lost first batch would be crossed unseen. A
//     run on such a board first sends a marker, an entry of no length where the run starts; it
//     runs at once, so the board waits standing still, and the numbers after it are counted.
//  7. Holding back (MaySendMore). Nothing more goes out once entries were found lost (the hold
//     re-injects from the boundary, the fault ends the run). On a link that is not trusted a
//     further batch goes out only while every entry sent is confirmed or the confirmed entries
//     ahead of the board take kLeadSeconds, plus the PC's lateness, to run: a loss is found and the
//     machine held before the board runs out of confirmed entries. On a trusted link batches go
//     out as the credit allows (holding back would starve the board); a hole crossed is found by
//     rule 11.
//  8. Past (PastUnconfirmed, FirstMaybeMissing). The first entry neither confirmed nor proven by
//     rule 9 is the first that may be missing. A board inside it has it; one past it may have
//     crossed a hole. The range: from that entry to the board's.
//  9. Proof by reply (OnStatus's claims, SettleClaims, BaselineBeforeHoles). The board runs an
//     entry after a hole only once a later entry arrived, and that arrival raised a counter before
//     the board ran it, so before the status that placed the board there. A reply asked for after
//     that status was handled, both counters still at a baseline the board read before any batch
//     that can follow a hole arrived (the run's second, the third after a marker), proves every
//     entry up to the board arrived in order: the missing ones are ahead, the hold re-injects them.
// 10. Proof by timing (Record, HoleCrossed). Batches that went out alone (rule 5), each followed
//     only once a status that showed it was handled, reached the board before every later batch:
//     a board inside them or at their end ran nothing after a hole, whatever the skipped numbers
//     (unless a full queue dropped entries).
// 11. Verdict (HoleCrossed). A board past the first entry that may be missing: kNo where rule 10
//     or 9 covers it; kYes (the fault) on a rise of either counter (its size does not place the
//     hole: a batch that overtook others raises it as lost batches of their sizes would), the order
//     check given up, no handling mark, a baseline read too late, or kStatusesWithoutDiag statuses
//     whose replies settle nothing; otherwise kWaiting (a baseline or a reply may still come; the
//     hold goes on, its pause unsettled).
// 12. Hold (MachineRuntime::StatusThreadRound, MachineRuntime::HoldForLostEntries). The status
//     thread holds the board as soon as it finds a loss, whenever the UI thread gets to it.
//
// Invariants its tests check (tests/machine/SegmentLedgerTest.cpp):
//  - Only the first batch goes out until a status shows it; a gap made before the run is in the
//    baseline (OnlyTheFirstBatchGoesOutUntilItIsConfirmed, TheFirstBatchsOwnGapIsInTheBaseline).
//  - Not trusted: a batch follows unconfirmed ones only with the lead ahead, the extra asked
//    included (BatchesFollowUnconfirmedOnesOnlyWithALeadAhead). Trusted: batches go as the credit
//    allows, the baseline is the last reply before the run, a rise is a hole all the same
//    (OnATrustedLinkBatchesGoOutFreelyAndTheBaselineIsTheLastBeforeTheRun).
//  - Two short statuses in a row are a loss, short ones asked for before the batch are not, and
//    nothing goes out behind a hole on any link (ABatchMissingFromTwoStatusesInARowWasLost,
//    ALateRequestIsNotADeficit, ABoardThatNeverAnswersTheDiagnosticsLeavesTheCount).
//  - A skipped number is a hole; the range runs from the first unconfirmed entry to the board's
//    (ASkippedNumberIsAHoleAndTheBoardPastItIsAFault). Older and repeated replies count nothing
//    (RepliesOutOfOrderAndRepeatedAreIgnored). EveryEntryExecutedEndsTheRun.
//  - HoleCrossed is kNo only under a proof by reply or by timing, kWaiting while a reply may still
//    give one, kYes otherwise, whatever the size of a rise
//    (ABoardPastUnconfirmedEntriesCrossedAHoleOnlyWhenTheRepliesCannotProveOtherwise,
//    ARiseTheSizeOfALostBatchAheadOfTheBoardIsTheFaultAllTheSame,
//    ABoardInsideAFirstBatchProvenAloneOnTheBoardCrossedNoHoleWhateverTheRise).

#include <cstdint>
#include <deque>
#include <optional>

#include "link/WireProtocol.h"

class SegmentLedger {
public:
    static constexpr int kDeficitRounds = 2;
    static constexpr int kStatusesWithoutDiag = 20;
    // Run time of the confirmed entries ahead of the board that lets further batches follow
    // unconfirmed ones on a lossy link: the age of the status that placed the board (up to two
    // rounds), the rounds that find a loss (a diagnostics reply after the next batch arrived,
    // or two statuses short of entries), the pause reaching the board and its slow-down.
    static constexpr double kLeadSeconds = 0.4;

    // A range of list indexes, first to last, both included.
    struct IndexRange {
        uint32_t first = 0, last = 0;
    };

    // A new run (a list installed, a re-injection, a reverse). The board's counters as last
    // read are kept (rule 3).
    void Clear();
    // One entry as it went out (forward or reverse), in sending order; `seconds`: the least time
    // the board takes to run it (0 when unknown). `trustedLink`: read at the run's first entry
    // (rule 3). `sentFrom`: none when unknown (then no baseline counts as read before the batch).
    void Record(uint32_t number, uint32_t listIndex, uint32_t sentBefore, double seconds = 0,
                bool trustedLink = false, std::optional<uint32_t> sentFrom = std::nullopt);
    // The run's first entry is a marker (rule 6).
    void RecordMarker(uint32_t number, uint32_t listIndex, uint32_t sentBefore, bool trustedLink) {
        marker_ = true;
        Record(number, listIndex, sentBefore, 0, trustedLink);
    }
    bool MarkerSeen() const { return marker_ && firstSeenSeq_.has_value(); }
    // The replies handled next came in while `mark` was the number the next packet was to get.
    void NoteHandling(uint32_t mark) { handlingMark_ = mark; }
    // A status (older or repeated sequences are ignored).
    void OnStatus(uint32_t sequence, uint32_t activeSeg, uint32_t lastExecSeg, uint16_t queueFill);
    // A diagnostics reply with the board's skipped-number and dropped-entries counters.
    void OnDiag(uint32_t sequence, uint16_t skippedNumbers, uint32_t droppedEntries = 0);

    bool Empty() const { return !first_.has_value(); }
    // Entries were lost or arrived out of order.
    bool Anomaly() const { return lost_ || skipped_; }
    bool LostByCount() const { return lost_; }
    bool SkippedByBoard() const { return skipped_; }
    // A further batch may go out (rules 5 and 7); `extraLead`: the PC being late (see
    // MachineRuntime::BatchMayGo).
    bool MaySendMore(bool trustedLink = false, double extraLead = 0) const;
    // The board, standing in `activeSeg` or after `lastExecSeg`, is past the first entry that
    // may be missing (rule 8). `range` then holds the list indexes from that entry to the board's.
    bool PastUnconfirmed(uint32_t activeSeg, uint32_t lastExecSeg, IndexRange& range) const;
    // Whether the board, found there with entries missing, may have run across a hole (rule 11):
    // kNo, kWaiting (only a reply still to come can tell), kYes (the fault; `range` as for
    // PastUnconfirmed).
    enum class Crossing { kNo, kWaiting, kYes };
    Crossing HoleCrossed(uint32_t activeSeg, uint32_t lastExecSeg, IndexRange& range) const;
    // Every recorded entry has been executed.
    bool AllExecuted(uint32_t lastExecSeg) const;
    // Every recorded entry is confirmed (count and order).
    bool AllConfirmed() const { return FirstUnconfirmed() == nullptr; }

private:
    struct Entry {
        uint32_t number = 0, index = 0, sentBefore = 0;
        float seconds = 0;
    };
    // A board found at `position` in a status handled at `mark` (rule 9).
    struct Claim {
        uint32_t position = 0, mark = 0;
    };
    // The board's counters in one reply, and its handling mark when known.
    struct Counters {
        uint16_t skipped = 0;
        uint32_t dropped = 0;
        std::optional<uint32_t> mark;
        bool SameAs(const Counters& o) const {
            return skipped == o.skipped && dropped == o.dropped;
        }
    };
    // The run's first batch.
    struct FirstBatch {
        uint32_t number = 0, sentBefore = 0;
    };
    // A batch that goes out alone (rule 5), from `first` to `last`, and the handling mark of the
    // status that showed it on the board.
    struct AloneBatch {
        uint32_t first = 0, last = 0, sentBefore = 0;
        bool seen = false;
        std::optional<uint32_t> seenMark;
    };
    // The first batch that can follow a hole, as it went out (rule 9).
    struct HoleBatch {
        std::optional<uint32_t> sentFrom;
    };
    static constexpr size_t kMaxClaims = 32;
    bool Confirmed(const Entry& e) const {
        return confirmedSeq_ && AnswersRequest(*confirmedSeq_, e.sentBefore);
    }
    const Entry* FirstUnconfirmed() const;
    const Entry* FirstMaybeMissing() const;
    bool OrderWatched() const { return !orderGivenUp_; }
    bool BaselineBeforeHoles() const;
    void SetBaseline(const Counters& read);
    void SettleClaims(uint32_t diagSequence);
    // A status that answers request `sequence` shows the entries from `number` (sent before
    // `sentBefore`) on the board: the board is at or past the first, or they all wait in its
    // queue (`expected` of them after `position`, `queueFill` waiting).
    bool Shows(uint32_t sequence, uint32_t number, uint32_t sentBefore, uint32_t position,
               uint32_t expected, uint16_t queueFill) const {
        return AnswersRequest(sequence, sentBefore) &&
               (position >= number || (expected > 0 && queueFill >= expected));
    }

    std::deque<Entry> entries_;
    std::optional<FirstBatch> first_;
    std::optional<uint32_t> firstSeenSeq_;  // the status that showed the first batch on the board
    bool marker_ = false;                   // the first entry is a marker

    std::optional<uint32_t> lastStatusSeq_, lastDiagSeq_;
    uint32_t boardPosition_ = 0;  // activeSeg, else lastExecSeg, of the latest status
    std::optional<Counters> baseline_;
    bool trustedStart_ = false;    // the run's first entry went out on a trusted link
    std::optional<Counters> preRun_;  // the latest reply asked for before the run's first batch
    std::optional<uint32_t> handlingMark_;
    // The newest reply's counters; `earlier_`: those of the run before (Clear).
    std::optional<Counters> reading_, earlier_;
    // Batches as they went out (a new `sentBefore` starts one).
    int batches_ = 0;
    uint32_t lastSentBefore_ = 0, lastNumber_ = 0;
    std::optional<HoleBatch> holeBatch_;
    std::optional<AloneBatch> awaited_;  // the batch that went out alone, until the next one
    // Entries up to this number arrived before every later batch (rule 10).
    std::optional<uint32_t> arrivedFirstTo_;
    bool aloneChain_ = true;  // every batch awaited so far was proven alone
    std::deque<Claim> claims_;
    std::optional<uint32_t> gapFreeTo_;  // every entry up to this number arrived, in order
    int roundsUnsettled_ = 0;            // statuses since a reply last settled a claim
    bool droppedRose_ = false;
    int statusesWithoutDiag_ = 0;
    bool orderGivenUp_ = false;

    int deficitRounds_ = 0;
    std::optional<uint32_t> statusOkSeq_;   // the latest status that showed every entry expected
    std::optional<uint32_t> confirmedSeq_;  // entries sent before this request are confirmed

    bool lost_ = false, skipped_ = false;
};
