#pragma once
// The lost-entry watch of a run, forward or reverse: the entries the PC sent since the list was
// installed or re-injected, or since the reverse started, checked against what the statuses and
// the board's counters say.
//
// The board runs its queue in arrival order. An entry lost on the way, or overtaken by a later
// one, is a hole: the board goes straight from the end of the entry before it to the end of the
// entry after it, across the part. The watch finds holes from two kinds of evidence:
//   - Count: a status that answers a request sent after an entry went out must show that entry,
//     when it is not yet executed, among the entries waiting (queue fill: the entries after the
//     one in progress). Two such statuses in a row with fewer entries waiting than sent: entries
//     were lost.
//   - Order: the board counts the segment numbers it skipped (a number above the highest it has
//     seen plus one; DiagReply). The entries of one run carry consecutive numbers, so a rise of
//     that counter during the run means a hole in the board's queue: a lost batch followed by a
//     later one, or a batch overtaken by the next.
// Holding back: a batch that follows unconfirmed ones may be the one that makes a hole (when one
// of those was lost). On a link that has lost datagrams lately (the status thread tracks its
// requests that got no reply), a further batch goes out only while every entry sent is
// confirmed, or the confirmed entries between the board and the first unconfirmed one take at
// least kLeadSeconds to run: a lost batch is then found, and the machine held, before the board
// can run out of confirmed entries and go on into a later batch. On a link that has lost
// nothing lately the batches go out as the credit allows: holding back there would starve the
// board at high entry rates (a batch runs out before a status can confirm it), and a hole the
// board went past is still found and named (PastUnconfirmed). Once entries were found lost
// nothing more goes out (the hold re-injects from the boundary, the fault ends the run), and the
// status thread holds the board as soon as it finds the loss (MachineRuntime::StatusRound),
// whenever the UI thread gets to it. On any link the run's first batch of entries (and a
// marker before it) goes out alone until a status shows it on the board: every run (a job, a
// re-injection, a reverse, the forward run after it) starts from a board standing still, so
// this costs one status round at its start, and the board then had that batch before every
// later one (HoleCrossed). A running feed is never held back for it.
//
// The skipped-number counter's baseline: on a trusted link, the latest diagnostics reply asked
// for before the run's first batch went out (numbers taken earlier that the board never got
// then show as a rise: a false alarm, on the safe side). Otherwise, or when no such reply came,
// the first reply asked for after a status showed the run's first batch on the board (in its
// queue, in progress or executed): a gap that batch itself made on arrival is then no hole of
// this run. On a link that lost datagrams lately the first batch goes out alone until it is
// confirmed, so no later batch can run across a loss of the first.
//
// A board forgets the numbers it received at ResetController and at a new session (every
// connect, every Run after a cancel or a stop): the first entry it gets after that counts no
// gap, so a lost first batch followed by the next one would be crossed unseen. A run that starts
// on such a board first sends a marker: one entry of no length where the run starts, alone;
// the run's batches follow once a status shows it on the board (it runs at once, so the board
// waits standing still, never in the middle of a cut). The numbers after it are then counted: a
// lost first batch shows as skipped numbers, held before the board reaches it on a lossy link,
// found and named on a trusted one, as any other lost batch.
//
// Confirmed entries: those sent before a request whose status showed them all (count) and whose
// following diagnostics reply showed no new skipped number (order). They arrived, and in order.
// The first entry after them is the first that may be missing. A board standing inside an entry
// has that entry; a board that went past the first unconfirmed entry may have crossed a hole
// (PastUnconfirmed). A board that never answers the diagnostics request leaves only the count
// (after kStatusesWithoutDiag statuses the order check is given up and the gate opens).
//
// Past is not always crossed (HoleCrossed). The board runs an entry after a hole only once an
// entry after the hole arrived, and that arrival raised its skipped-number counter (or, when a
// full queue dropped entries, its dropped-entries counter) before the board ran it, so before
// the status that shows the board there. So when only the count found entries missing, a
// diagnostics reply asked for after that status came in (NoteHandling), with both counters as
// at the baseline, proves every entry up to the board's position arrived, in order: the missing
// ones are after the board, and the hold re-injects them. Until such a reply comes the verdict
// waits (the hold goes on, the pause is not settled); kStatusesWithoutDiag statuses with no reply
// that settles it, a rise of either counter, an order check given up, or a baseline that may
// have been read after a batch that could follow a hole (it must have come in before the run's
// second batch went out, the third after a marker; a reading of the run before with the same
// counters counts as that early; a baseline still to come is waited for as long as the order
// check waits for its first reply) leave the old verdict: the fault. The size of a rise does not
// say where the hole is: a batch that overtook the ones before it raises the counter by their
// numbers, as lost batches of the same sizes ahead of the board would, and the board ran it
// first. So a rise is the fault wherever the board stands past the first entry that may be
// missing, with one exception proven by timing, not by counting: the batches that went out
// alone (the marker, the run's first batch of entries), each followed only after a status that
// showed it on the board came in (its handling mark at or before the next batch's `sentFrom`).
// They reached the board before every later batch, and its queue runs in arrival order, so a
// board inside them or at their end ran nothing after a hole, whatever the counters say (unless
// a full queue dropped entries). A board gone on into a later batch keeps the rules above.
//
// Sequence numbers: a status or diagnostics reply carries the number of the request it answers;
// an entry remembers `sentBefore`, the packet number that followed its batch, so a reply
// numbered at or after it answers a request sent after the entry, and `sentFrom`, the number
// the next packet was to get just before its batch went out: a reply handled while the next
// number was at most that was read by the board before the batch could arrive.
//
// Not thread-safe: MachineRuntime keeps it under programLock.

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
    // read are kept: a baseline of the new run that agrees with them was read that early.
    void Clear();
    // One entry as it went out (forward or reverse), in sending order; `seconds`: the least time the board
    // takes to run it (0 when unknown). `trustedLink`: the link has lost nothing lately (read
    // at the run's first entry, for the counter's baseline). `sentFrom`: the number the next
    // packet was to get just before its batch went out (none: unknown, and no baseline counts
    // as read before the batch).
    void Record(uint32_t number, uint32_t listIndex, uint32_t sentBefore, double seconds = 0,
                bool trustedLink = false, std::optional<uint32_t> sentFrom = std::nullopt);
    // The run's first entry is a marker (a zero-length entry where the run starts, sent alone
    // to a board that forgot its numbers): nothing more goes out until a status shows it.
    void RecordMarker(uint32_t number, uint32_t listIndex, uint32_t sentBefore, bool trustedLink) {
        marker_ = true;
        Record(number, listIndex, sentBefore, 0, trustedLink);
    }
    bool MarkerSeen() const { return marker_ && firstSeen_; }
    // The replies handled next came in while `mark` was the number the next packet was to get:
    // a request numbered `mark` or above went out after them.
    void NoteHandling(uint32_t mark) {
        haveHandling_ = true;
        handlingMark_ = mark;
    }
    // A status (older or repeated sequences are ignored).
    void OnStatus(uint32_t sequence, uint32_t activeSeg, uint32_t lastExecSeg, uint16_t queueFill);
    // A diagnostics reply with the board's skipped-number and dropped-entries counters.
    void OnDiag(uint32_t sequence, uint16_t skippedNumbers, uint32_t droppedEntries = 0);

    bool Empty() const { return !haveFirst_; }
    // Entries were lost or arrived out of order.
    bool Anomaly() const { return lost_ || skipped_; }
    bool LostByCount() const { return lost_; }
    bool SkippedByBoard() const { return skipped_; }
    // A further batch may go out: no entry was found lost, and the link has lost nothing
    // lately, everything sent is confirmed, or the board has enough confirmed entries ahead of
    // it: kLeadSeconds and `extraLead` more (the PC being late: see MachineRuntime::BatchMayGo).
    bool MaySendMore(bool trustedLink = false, double extraLead = 0) const;
    // The board, standing in `activeSeg` or after `lastExecSeg`, is past the first entry that
    // may be missing. `range` then holds the list indexes from that entry to the board's.
    bool PastUnconfirmed(uint32_t activeSeg, uint32_t lastExecSeg, IndexRange& range) const;
    // Whether the board, found there with entries missing, may have run across a hole: kNo
    // (it is before the first entry that may be missing, or every entry up to it is proven to
    // have arrived in order), kWaiting (only a diagnostics reply still to come can tell), kYes
    // (the fault; `range` as for PastUnconfirmed).
    enum class Crossing { kNo, kWaiting, kYes };
    Crossing HoleCrossed(uint32_t activeSeg, uint32_t lastExecSeg, IndexRange& range) const;
    // Every recorded entry has been executed.
    bool AllExecuted(uint32_t lastExecSeg) const;
    // Every recorded entry is confirmed (count and order): a run is not over before, since a
    // hole the board went past may still show in a later reply.
    bool AllConfirmed() const { return FirstUnconfirmed() == nullptr; }

private:
    struct Entry {
        uint32_t number = 0, index = 0, sentBefore = 0;
        float seconds = 0;
    };
    // A board found at `position` in a status handled at `mark` (NoteHandling).
    struct Claim {
        uint32_t position = 0, mark = 0;
    };
    static constexpr size_t kMaxClaims = 32;
    bool Confirmed(const Entry& e) const { return haveConfirmed_ && AnswersRequest(confirmedSeq_, e.sentBefore); }
    const Entry* FirstUnconfirmed() const;
    // The first entry neither confirmed nor proven gap-free (SettleClaims): the first that may be
    // missing.
    const Entry* FirstMaybeMissing() const;
    bool OrderWatched() const { return !orderGivenUp_; }
    // The baseline was read by the board before any batch that can follow a hole arrived.
    bool BaselineBeforeHoles() const;
    void SetBaseline(uint16_t skipped, uint32_t dropped, bool handled, uint32_t mark);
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
    bool haveFirst_ = false;
    uint32_t firstNumber_ = 0, firstSentBefore_ = 0;
    bool firstSeen_ = false;  // a status showed the first batch on the board
    bool marker_ = false;     // the first entry is a marker
    uint32_t firstSeenSeq_ = 0;

    bool haveStatus_ = false, haveDiag_ = false;
    uint32_t lastStatusSeq_ = 0, lastDiagSeq_ = 0;
    uint32_t boardPosition_ = 0;  // activeSeg, else lastExecSeg, of the latest status
    bool haveBaseline_ = false;
    uint16_t baseline_ = 0;
    uint32_t baselineDropped_ = 0;
    bool baselineMarked_ = false;  // the handling mark of the baseline's reply is known
    uint32_t baselineMark_ = 0;
    bool trustedStart_ = false;  // the run's first entry went out on a trusted link
    bool havePreRunDiag_ = false;  // a reply asked for before the run's first batch
    uint16_t preRunSkipped_ = 0;
    uint32_t preRunDropped_ = 0;
    bool preRunMarked_ = false;
    uint32_t preRunMark_ = 0;

    bool haveHandling_ = false;
    uint32_t handlingMark_ = 0;
    // The newest reply's counters and handling mark; `earlier`: those of the run before.
    struct Reading {
        bool have = false;
        uint16_t skipped = 0;
        uint32_t dropped = 0;
        bool marked = false;
        uint32_t mark = 0;
    };
    Reading reading_, earlier_;
    // Batches as they went out (a new `sentBefore` starts one); the first that can follow a
    // hole is the second of the run, the third after a marker.
    int batches_ = 0;
    uint32_t lastSentBefore_ = 0, lastNumber_ = 0;
    bool holeBatchSeen_ = false;
    std::optional<uint32_t> holeBatchFrom_;
    // The batches that go out alone (the marker, then the first batch of entries): the next
    // batch waits until a status shows the one awaited on the board. When that status came in
    // before the next batch went out, the board had the awaited batch before every later one.
    struct AloneBatch {
        bool have = false;
        uint32_t first = 0, last = 0, sentBefore = 0;
        bool seen = false, marked = false;
        uint32_t mark = 0;  // when the status that showed it came in (NoteHandling)
    };
    AloneBatch awaited_;
    bool haveArrivedFirst_ = false;
    uint32_t arrivedFirstTo_ = 0;  // entries up to this one arrived before every later batch
    bool aloneChain_ = true;       // every batch awaited so far was proven alone
    std::deque<Claim> claims_;
    bool haveGapFree_ = false;
    uint32_t gapFreeTo_ = 0;  // every entry up to this number arrived, in order
    int roundsUnsettled_ = 0;  // statuses since a reply last settled a claim
    bool droppedRose_ = false;
    int statusesWithoutDiag_ = 0;
    bool orderGivenUp_ = false;

    int deficitRounds_ = 0;
    bool haveStatusOk_ = false;
    uint32_t statusOkSeq_ = 0;
    bool haveConfirmed_ = false;
    uint32_t confirmedSeq_ = 0;

    bool lost_ = false, skipped_ = false;
};
