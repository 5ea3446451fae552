// The lost-entry watch on its own: entries recorded as a feed would send them, statuses and
// diagnostics replies as a board would answer.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "machine/SegmentLedger.h"

namespace {

// A run of batches of 16 entries numbered from 101, list indexes from 0; each batch goes out
// before packet `sentBefore` (10, 20, 30, ...). Each entry takes at least 8 ms (125 entries/s),
// so 50 confirmed entries ahead of the board make the lead of a lossy link.
struct LedgerRun {
    SegmentLedger ledger;
    uint32_t nextNumber = 101, nextIndex = 0, packet = 0;
    bool trusted = false;  // the link has lost nothing lately

    void Batch(int count = 16) {
        const uint32_t from = packet + 1;  // the next packet number as the batch goes out
        packet += 10;
        for (int k = 0; k < count; ++k)
            ledger.Record(nextNumber++, nextIndex++, packet, 0.008, trusted, from);
    }
    bool MaySendMore() const { return ledger.MaySendMore(trusted); }
    // A status and the diagnostics reply that follows it, both asked for at `at`.
    void Round(uint32_t at, uint32_t active, uint32_t lastExec, uint16_t fill, uint16_t skipped) {
        ledger.OnStatus(at, active, lastExec, fill);
        ledger.OnDiag(at + 1, skipped);
    }
    // A status or a diagnostics reply that came in while the next packet number was `mark`.
    void Status(uint32_t at, uint32_t active, uint16_t fill, uint32_t mark) {
        ledger.NoteHandling(mark);
        ledger.OnStatus(at, active, active - 1, fill);
    }
    void Diag(uint32_t at, uint16_t skipped, uint32_t dropped, uint32_t mark) {
        ledger.NoteHandling(mark);
        ledger.OnDiag(at, skipped, dropped);
    }
};

TEST(SegmentLedger, OnlyTheFirstBatchGoesOutUntilItIsConfirmed) {
    LedgerRun r;
    EXPECT_TRUE(r.ledger.MaySendMore()) << "nothing sent yet";
    r.Batch();
    EXPECT_FALSE(r.ledger.MaySendMore());
    r.Round(5, 0, 0, 0, 7);  // asked for before the batch went out: says nothing about it
    EXPECT_FALSE(r.ledger.MaySendMore());
    r.Round(12, 101, 0, 15, 7);  // the board runs entry 101 with 15 waiting
    EXPECT_TRUE(r.ledger.MaySendMore());
    EXPECT_FALSE(r.ledger.Anomaly()) << "a gap made before the run is the baseline, not a hole";
}

// Close to the board every batch waits for the one before it; with enough confirmed entries
// ahead of the board they go out freely.
TEST(SegmentLedger, BatchesFollowUnconfirmedOnesOnlyWithALeadAhead) {
    LedgerRun r;
    r.Batch();
    r.Round(12, 101, 0, 15, 0);
    uint32_t at = 22;
    uint16_t waiting = 15;
    for (int k = 0; k < 3; ++k) {
        r.Batch();
        EXPECT_FALSE(r.ledger.MaySendMore()) << "batch " << k + 2 << " with too short a lead";
        waiting += 16;
        r.Round(at, 101, 0, waiting, 0);
        at += 10;
        EXPECT_TRUE(r.ledger.MaySendMore());
    }
    r.Batch();  // 63 confirmed entries ahead of the board: half a second
    EXPECT_TRUE(r.ledger.MaySendMore());
    // A PC that is late (the status that placed the board is old, the status thread was late)
    // asks for that much more lead.
    EXPECT_TRUE(r.ledger.MaySendMore(false, 0.1));
    EXPECT_FALSE(r.ledger.MaySendMore(false, 0.2));
    r.Batch();
    EXPECT_TRUE(r.ledger.MaySendMore());
}

// A request that overtook the first batch once set the baseline before that batch's own gap.
TEST(SegmentLedger, TheFirstBatchsOwnGapIsInTheBaseline) {
    LedgerRun r;
    r.Batch();
    r.Round(12, 0, 0, 0, 7);  // the batch is not on the board yet
    r.Round(22, 101, 0, 15, 9);  // it arrived after numbers the board never got
    EXPECT_FALSE(r.ledger.Anomaly());
    EXPECT_TRUE(r.ledger.MaySendMore());
    r.Round(32, 102, 101, 14, 9);
    EXPECT_FALSE(r.ledger.Anomaly());
}

// A link that lost nothing lately: batches follow one another as the credit allows, the baseline
// is the last reply asked for before the run, and a rise after it is a hole all the same.
TEST(SegmentLedger, OnATrustedLinkBatchesGoOutFreelyAndTheBaselineIsTheLastBeforeTheRun) {
    LedgerRun r;
    r.trusted = true;
    r.ledger.OnDiag(4, 3);  // asked for before the run
    r.Batch();
    EXPECT_FALSE(r.MaySendMore()) << "the first batch goes out alone until a status shows it";
    r.ledger.OnStatus(12, 0, 0, 16);  // all of it waits in the queue
    EXPECT_TRUE(r.MaySendMore());
    r.ledger.OnDiag(7, 5);  // asked for before the first batch went out, answered after
    r.Batch();
    r.Batch();
    EXPECT_TRUE(r.MaySendMore());
    r.ledger.OnStatus(24, 101, 0, 47);
    r.ledger.OnDiag(25, 5);
    EXPECT_FALSE(r.ledger.Anomaly()) << "the baseline is the latest reply before the run";
    EXPECT_FALSE(r.ledger.MaySendMore(false)) << "31 confirmed entries ahead: short of the lead of a lossy link";
    r.ledger.OnStatus(34, 102, 101, 46);
    r.ledger.OnDiag(35, 5);
    EXPECT_TRUE(r.ledger.MaySendMore(false)) << "all confirmed";

    LedgerRun hole;
    hole.trusted = true;
    hole.ledger.OnDiag(4, 3);
    hole.Batch();
    hole.Batch();  // lost
    hole.Batch();
    hole.ledger.OnDiag(25, 19);
    EXPECT_TRUE(hole.ledger.SkippedByBoard()) << "a hole made before any status saw the run";
    SegmentLedger::IndexRange range;
    ASSERT_TRUE(hole.ledger.PastUnconfirmed(0, 101, range));
    EXPECT_EQ(range.first, 0u) << "nothing is confirmed: the hole may follow the first entry";
}

TEST(SegmentLedger, ABatchMissingFromTwoStatusesInARowWasLost) {
    LedgerRun r;
    r.Batch();
    r.Round(12, 101, 0, 15, 0);
    r.Batch();  // 117..132, lost
    r.Batch();  // 133..148, arrived
    // One status that misses it may be a request that overtook the batch.
    r.ledger.OnStatus(35, 102, 101, 14 + 16);
    EXPECT_FALSE(r.ledger.Anomaly());
    r.ledger.OnStatus(45, 103, 102, 13 + 16);
    EXPECT_TRUE(r.ledger.LostByCount());
    SegmentLedger::IndexRange range;
    EXPECT_FALSE(r.ledger.PastUnconfirmed(103, 102, range)) << "the board is before the hole";
    EXPECT_FALSE(r.ledger.MaySendMore(false)) << "nothing more goes out behind a hole";
    EXPECT_FALSE(r.ledger.MaySendMore(true)) << "nor on a trusted link";
}

TEST(SegmentLedger, ALateRequestIsNotADeficit) {
    LedgerRun r;
    r.Batch();
    r.Round(12, 101, 0, 15, 0);
    r.Batch();
    // Asked for before the second batch went out: its entries are not expected yet.
    r.ledger.OnStatus(15, 102, 101, 14);
    r.ledger.OnStatus(16, 102, 101, 14);
    EXPECT_FALSE(r.ledger.Anomaly());
    r.ledger.OnStatus(25, 103, 102, 13 + 16);
    EXPECT_FALSE(r.ledger.Anomaly());
}

TEST(SegmentLedger, ASkippedNumberIsAHoleAndTheBoardPastItIsAFault) {
    LedgerRun r;
    r.Batch();
    r.Round(12, 101, 0, 15, 0);
    r.Batch();  // 117..132
    r.Round(25, 103, 102, 13 + 16, 0);  // confirmed up to 132
    r.Batch();  // 133..148: overtaken by the next
    r.Batch();  // 149..164
    r.Round(45, 110, 109, 6 + 32 + 16, 16);
    EXPECT_TRUE(r.ledger.SkippedByBoard());
    SegmentLedger::IndexRange range;
    EXPECT_FALSE(r.ledger.PastUnconfirmed(131, 130, range));
    EXPECT_FALSE(r.ledger.PastUnconfirmed(133, 132, range)) << "inside the first unconfirmed one";
    ASSERT_TRUE(r.ledger.PastUnconfirmed(0, 133, range));
    EXPECT_EQ(range.first, 32u);
    EXPECT_EQ(range.last, 32u);
    ASSERT_TRUE(r.ledger.PastUnconfirmed(150, 149, range));
    EXPECT_EQ(range.first, 32u);
    EXPECT_EQ(range.last, 49u);
}

TEST(SegmentLedger, RepliesOutOfOrderAndRepeatedAreIgnored) {
    LedgerRun r;
    r.Batch();
    r.Round(12, 101, 0, 15, 0);
    r.Batch();
    r.ledger.OnStatus(30, 102, 101, 14);  // deficit: the second batch is not there
    r.ledger.OnStatus(30, 102, 101, 14);  // the same status again counts once
    r.ledger.OnStatus(25, 102, 101, 14);  // an older one does not count
    EXPECT_FALSE(r.ledger.Anomaly());
    r.ledger.OnDiag(31, 0);
    r.ledger.OnDiag(20, 5);  // older than the last: ignored
    EXPECT_FALSE(r.ledger.Anomaly());
}

TEST(SegmentLedger, EveryEntryExecutedEndsTheRun) {
    LedgerRun r;
    EXPECT_TRUE(r.ledger.AllExecuted(0));
    r.Batch(4);
    r.Round(12, 101, 0, 3, 0);
    EXPECT_FALSE(r.ledger.AllExecuted(103));
    r.Round(22, 0, 104, 0, 0);
    EXPECT_TRUE(r.ledger.AllExecuted(104));
    EXPECT_FALSE(r.ledger.Anomaly());
}

TEST(SegmentLedger, ABoardThatNeverAnswersTheDiagnosticsLeavesTheCount) {
    LedgerRun r;
    r.Batch();
    for (uint32_t k = 0; k < SegmentLedger::kStatusesWithoutDiag; ++k)
        r.ledger.OnStatus(12 + k, 101, 0, 15);
    EXPECT_TRUE(r.ledger.MaySendMore());
    r.Batch();
    r.ledger.OnStatus(40, 102, 101, 14);
    r.ledger.OnStatus(41, 102, 101, 14);
    EXPECT_TRUE(r.ledger.LostByCount());
}

// The board found past entries that may be missing, when only the count found them missing:
// three batches went out back to back on a trusted link (101..116, 117..132, 133..140; the
// last one lost) and the board ran into the first two before any reply confirmed them. Its
// arrival past a hole would have raised a counter before the board ran it, so a reply asked for
// after the status that placed the board, with the counters as at the baseline, proves the
// queue free of holes up to it: a hold, no fault. Anything less leaves the fault.
struct CrossingCase {
    const char* name;
    bool marker;      // the run starts with a marker (a board that forgot its numbers)
    uint32_t baselineMark;  // when the baseline reply came in (the next packet number then)
    bool baseline;    // a reply gives the baseline before the statuses
    std::function<void(LedgerRun&)> then;
    uint32_t boardAt;  // the entry the board stands in at the end
    SegmentLedger::Crossing expected;
    bool cleared = false;  // the ledger was cleared (a new list, a reverse) after that reply
};

TEST(SegmentLedger, ABoardPastUnconfirmedEntriesCrossedAHoleOnlyWhenTheRepliesCannotProveOtherwise) {
    using C = SegmentLedger::Crossing;
    const auto rise = [](uint16_t skipped, uint32_t dropped) {
        return [=](LedgerRun& r) { r.Diag(47, skipped, dropped, 56); };
    };
    const CrossingCase cases[] = {
        {"a reply asked for after the status that placed the board, no rise: a hold", false, 5,
         true, rise(3, 0), 110, C::kNo},
        {"the same with the counters read alike before the run's list was installed (a reverse)",
         false, 5, true, rise(3, 0), 110, C::kNo, true},
        {"the same after a marker (the baseline came in after the first batch went out)", true,
         8, true, rise(3, 0), 110, C::kNo},
        {"a reply asked for before that status came in tells nothing yet", false, 5, true,
         [](LedgerRun& r) { r.Diag(45, 3, 0, 56); }, 110, C::kWaiting},
        {"no reply yet at all", false, 5, true, [](LedgerRun&) {}, 110, C::kWaiting},
        {"the skipped numbers rose: the fault", false, 5, true, rise(11, 0), 110, C::kYes},
        {"a full queue dropped entries: the fault", false, 5, true, rise(3, 2), 110, C::kYes},
        {"the board ran on after the proof: a newer reply is awaited", false, 5, true,
         [](LedgerRun& r) {
             r.Diag(47, 3, 0, 56);
             r.Status(54, 114, 18, 56);
         },
         114, C::kWaiting},
        {"... and it proves the queue free of holes up to there", false, 5, true,
         [](LedgerRun& r) {
             r.Diag(47, 3, 0, 56);
             r.Status(54, 114, 18, 56);
             r.Diag(57, 3, 0, 66);
         },
         114, C::kNo},
        {"no reply settles anything for as long as the order check waits: the fault", false, 5,
         true,
         [](LedgerRun& r) {
             for (uint32_t k = 0; k < SegmentLedger::kStatusesWithoutDiag; ++k)
                 r.Status(54 + 10 * k, 110, 22, 56 + 10 * k);
         },
         110, C::kYes},
        {"a baseline that came in after the second batch went out proves nothing", false, 15,
         true, rise(3, 0), 110, C::kYes},
        {"no baseline yet (its reply is late): waits", false, 5, false, [](LedgerRun&) {}, 110,
         C::kWaiting},
        {"... and it comes with the counters read before the run's list was installed", false, 5,
         false, [](LedgerRun& r) { r.Diag(7, 3, 0, 56); r.Diag(47, 3, 0, 56); }, 110, C::kNo,
         true},
        {"a board that answers no diagnostics request: the fault", false, 5, false,
         [](LedgerRun& r) {
             for (uint32_t k = 0; k < SegmentLedger::kStatusesWithoutDiag; ++k)
                 r.Status(54 + 10 * k, 110, 22, 56 + 10 * k);
         },
         110, C::kYes},
        {"a board still inside the first entry is before any hole", false, 5, true,
         [](LedgerRun&) {}, 101, C::kNo},
    };
    for (const CrossingCase& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerRun r;
        r.trusted = !c.marker;
        if (c.marker) {
            r.ledger.RecordMarker(100, 0, 3, false);
            r.Status(4, 100, 0, 5);  // the marker is on the board
            r.Diag(6, 3, 0, c.baselineMark);
        } else if (c.cleared || (c.baseline && c.baselineMark < 10)) {
            r.Diag(4, 3, 0, c.baselineMark);  // asked for and handled before the run
            if (c.cleared) r.ledger.Clear();  // ... and before its list was installed
        }
        r.Batch();
        r.Batch();
        r.Batch(8);  // lost
        if (!c.marker && c.baseline && c.baselineMark >= 10)
            r.Diag(7, 3, 0, c.baselineMark);  // asked for before the run, handled late
        if (c.cleared && c.baseline) r.Diag(7, 3, 0, 25);  // the same counters, handled late
        r.Status(34, 105, 27, 36);  // 35 entries expected after 105, 27 waiting
        r.Status(44, 110, 22, 46);
        ASSERT_TRUE(r.ledger.LostByCount());
        ASSERT_FALSE(r.ledger.SkippedByBoard());
        c.then(r);
        SegmentLedger::IndexRange range;
        EXPECT_EQ(r.ledger.HoleCrossed(c.boardAt, c.boardAt - 1, range), c.expected);
        if (c.expected == C::kYes) {
            EXPECT_EQ(range.first, 0u) << "nothing is proven";
        }
    }
}

// The board found inside entries not yet confirmed, with the skipped numbers risen by exactly
// what lost batches ahead of it would make: the size of a rise does not place the hole. A batch
// that overtook the ones before it raises the counter by their numbers, batches of the same
// sizes, and the board runs it first (its queue is in arrival order), then the late ones: it
// crossed. Each row is a story in which the board crossed nothing and its twin in which it
// crossed; both give the same replies, so both are the fault.
struct RiseCase {
    const char* name;
    std::vector<int> batches;  // sizes, numbered from 101, back to back on a trusted link
    uint32_t boardAt;          // the entry the board stands in
    uint16_t waiting;          // the queue fill behind it
    uint16_t rise;             // of the skipped numbers since the baseline
};

TEST(SegmentLedger, ARiseTheSizeOfALostBatchAheadOfTheBoardIsTheFaultAllTheSame) {
    const RiseCase cases[] = {
        {"the second of three lost, the board in the first; or the second came before the first",
         {16, 16, 8}, 105, 11 + 8, 16},
        {"the second and the fourth of five lost, the board in the first; or the second came "
         "before the first and the fourth was lost",
         {16, 16, 16, 16, 16}, 105, 11 + 16 + 16, 32},
        {"the third of four lost, the board in the second; or the second came before the first "
         "and the last two were lost",
         {16, 16, 16, 16}, 120, 12 + 16, 16},
    };
    for (const RiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerRun r;
        r.trusted = true;
        r.Diag(4, 3, 0, 4);  // the baseline, asked for and handled before the run
        for (int size : c.batches) r.Batch(size);
        const uint32_t at = r.packet + 4;  // asked for after the last batch went out
        r.Status(at, c.boardAt, c.waiting, at + 2);
        r.Status(at + 10, c.boardAt, c.waiting, at + 12);
        r.Diag(at + 13, static_cast<uint16_t>(3 + c.rise), 0, at + 22);
        ASSERT_TRUE(r.ledger.LostByCount());
        ASSERT_TRUE(r.ledger.SkippedByBoard());
        SegmentLedger::IndexRange range;
        EXPECT_EQ(r.ledger.HoleCrossed(c.boardAt, c.boardAt - 1, range),
                  SegmentLedger::Crossing::kYes);
        EXPECT_EQ(range.first, 0u) << "nothing is proven";
        EXPECT_EQ(range.last, c.boardAt - 101);
    }
}

}  // namespace

namespace {

// The run's first batch went out alone, and a status that showed it on the board came in before
// the second went out: the board had it before every later batch, whatever those did on the way.
// Then the second (16) is lost and the third (8) arrives, the board's skipped numbers 16 up: a
// board found inside the first batch, or standing at its end, crossed nothing (a hold, no fault);
// one that went on into a later batch keeps the rule for unconfirmed entries (a rise: the fault).
// Without the proof by timing (the status came in after the second batch went out) the rise is
// the fault wherever the board stands past the first entry.
struct AloneCase {
    const char* name;
    bool marker;  // the run starts with a marker, also sent alone
    bool provenAlone;  // the status that showed the first batch came in before the second went out
    uint32_t active, lastExec;  // where the board is found
    uint16_t waiting;           // the queue fill behind it
    uint32_t dropped;           // the dropped-entries counter (0 at the baseline)
    SegmentLedger::Crossing expected;
};

}  // namespace

TEST(SegmentLedger, ABoardInsideAFirstBatchProvenAloneOnTheBoardCrossedNoHoleWhateverTheRise) {
    using C = SegmentLedger::Crossing;
    const AloneCase cases[] = {
        {"inside the first batch", false, true, 105, 104, 11 + 8, 0, C::kNo},
        {"in the first batch's last entry", false, true, 116, 115, 8, 0, C::kNo},
        {"standing at the first batch's end", false, true, 0, 116, 8, 0, C::kNo},
        {"the same after a marker", true, true, 105, 104, 11 + 8, 0, C::kNo},
        {"in the first entry after the first batch (the third batch's, the second lost)", false,
         true, 133, 116, 7, 0, C::kYes},
        {"inside the second batch (it arrived; the rise is elsewhere)", false, true, 120, 119,
         12 + 8, 0, C::kYes},
        {"a full queue dropped entries: the fault", false, true, 105, 104, 11 + 8, 2, C::kYes},
        {"the status came in after the second batch went out: nothing proven", false, false, 105,
         104, 11 + 8, 0, C::kYes},
    };
    for (const AloneCase& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerRun r;
        r.trusted = true;
        r.Diag(4, 3, 0, 4);  // the baseline, asked for and handled before the run
        if (c.marker) {
            r.ledger.RecordMarker(100, 0, 6, true);
            EXPECT_FALSE(r.MaySendMore());
            r.Status(7, 100, 0, 8);  // the board runs the marker
            EXPECT_TRUE(r.MaySendMore());
            r.packet = 8;
        }
        r.Batch();  // 101..116
        EXPECT_FALSE(r.MaySendMore()) << "the first batch goes out alone, on a trusted link too";
        const uint32_t at = r.packet + 2;  // a status asked for after it went out
        if (!c.provenAlone) r.Batch();  // 117..132, out before that status came in
        r.Status(at, 101, 15, at + 2);
        if (c.provenAlone) {
            EXPECT_TRUE(r.MaySendMore()) << "the status shows it on the board";
            r.packet = at + 2;  // the next batch goes out after that status came in
            r.Batch();  // 117..132: lost (or it arrived, the third batch overtaking it)
        }
        r.Batch(8);  // 133..140
        const uint32_t next = r.packet + 2;
        for (uint32_t k = 0; k < 2; ++k) {
            r.ledger.NoteHandling(next + 10 * k + 2);
            r.ledger.OnStatus(next + 10 * k, c.active, c.lastExec, c.waiting);
        }
        r.Diag(next + 11, 3 + 16, c.dropped, next + 20);
        ASSERT_TRUE(r.ledger.SkippedByBoard());
        SegmentLedger::IndexRange range;
        EXPECT_EQ(r.ledger.HoleCrossed(c.active, c.lastExec, range), c.expected);
        EXPECT_FALSE(r.MaySendMore()) << "nothing more goes out behind a hole";
    }
}
