#include "machine/SegmentLedger.h"

#include <algorithm>

void SegmentLedger::Clear() {
    const std::optional<Counters> last = reading_ ? reading_ : earlier_;
    *this = SegmentLedger();
    earlier_ = last;
}

void SegmentLedger::Record(uint32_t number, uint32_t listIndex, uint32_t sentBefore,
                           double seconds, bool trustedLink, std::optional<uint32_t> sentFrom) {
    if (!first_) {
        first_ = FirstBatch{number, sentBefore};
        trustedStart_ = trustedLink;
        if (trustedStart_ && preRun_ && !orderGivenUp_) SetBaseline(*preRun_);
    }
    if (batches_ == 0 || sentBefore != lastSentBefore_) {
        // The batch after one that went out alone: the board had that one before every later
        // batch when the status that showed it came in before this one went out (rule 10).
        if (awaited_) {
            aloneChain_ = aloneChain_ && awaited_->seen && awaited_->seenMark && sentFrom &&
                          AnswersRequest(*sentFrom, *awaited_->seenMark);
            if (aloneChain_) arrivedFirstTo_ = awaited_->last;
            awaited_.reset();
        }
        ++batches_;
        lastSentBefore_ = sentBefore;
        // The marker and the run's first batch of entries go out alone (rule 5).
        if (batches_ <= (marker_ ? 2 : 1))
            awaited_ = AloneBatch{number, number, sentBefore, false, std::nullopt};
        // A batch after a marker went out once the marker was seen on the board: the first
        // that can follow a hole is the one after it.
        if (batches_ == (marker_ ? 3 : 2)) holeBatch_ = HoleBatch{sentFrom};
    }
    lastNumber_ = number;
    if (awaited_) awaited_->last = number;
    entries_.push_back({number, listIndex, sentBefore, static_cast<float>(seconds)});
}

void SegmentLedger::SetBaseline(const Counters& read) {
    // A later reading with the same counters keeps the earlier one's mark: nothing rose between
    // (the last reading of the run before too: a reverse, a re-injection, the next job).
    std::optional<uint32_t> mark = read.mark;
    if (earlier_ && earlier_->mark && earlier_->SameAs(read))
        mark = earlier_->mark;
    else if (baseline_ && baseline_->SameAs(read))
        mark = baseline_->mark;
    baseline_ = Counters{read.skipped, read.dropped, mark};
}

bool SegmentLedger::BaselineBeforeHoles() const {
    // (A counter at its top cannot show a rise.)
    if (!baseline_ || !baseline_->mark || baseline_->skipped == 0xFFFF) return false;
    // Not recorded yet: a board found in it is not in the entries recorded (SettleClaims).
    if (!holeBatch_) return true;
    return holeBatch_->sentFrom && AnswersRequest(*holeBatch_->sentFrom, *baseline_->mark);
}

void SegmentLedger::OnStatus(uint32_t sequence, uint32_t activeSeg, uint32_t lastExecSeg,
                             uint16_t queueFill) {
    if (lastStatusSeq_ &&
        (sequence == *lastStatusSeq_ || !AnswersRequest(sequence, *lastStatusSeq_)))
        return;
    lastStatusSeq_ = sequence;
    if (!first_) return;

    if (!baseline_ && !orderGivenUp_ && ++statusesWithoutDiag_ >= kStatusesWithoutDiag)
        orderGivenUp_ = true;

    // Entries after the board's position that were sent before this status was asked for.
    const uint32_t position = activeSeg != 0 ? activeSeg : lastExecSeg;
    boardPosition_ = position;
    // Where the board stands, to be proven free of holes by a later reply (rule 9).
    const bool proven = gapFreeTo_ && position <= *gapFreeTo_;
    if (!proven && handlingMark_ && position >= first_->number &&
        (claims_.empty() || position > claims_.back().position) && claims_.size() < kMaxClaims)
        claims_.push_back({position, *handlingMark_});
    if (!proven && !claims_.empty()) ++roundsUnsettled_;
    uint32_t expected = 0;
    for (const Entry& e : entries_) {
        // Later entries went out after the request.
        if (!AnswersRequest(sequence, e.sentBefore)) break;
        if (e.number > position) ++expected;
    }
    if (!firstSeenSeq_ &&
        Shows(sequence, first_->number, first_->sentBefore, position, expected, queueFill))
        firstSeenSeq_ = sequence;
    if (awaited_ && !awaited_->seen &&
        Shows(sequence, awaited_->first, awaited_->sentBefore, position, expected, queueFill)) {
        awaited_->seen = true;
        awaited_->seenMark = handlingMark_;
    }
    // The count (rule 1).
    if (queueFill < expected) {
        if (++deficitRounds_ >= kDeficitRounds) lost_ = true;
    } else {
        deficitRounds_ = 0;
        statusOkSeq_ = sequence;
        if (!OrderWatched()) confirmedSeq_ = sequence;
    }

    // Confirmed entries the board has left behind are no longer needed.
    while (!entries_.empty() && Confirmed(entries_.front()) && entries_.front().number < position)
        entries_.pop_front();
}

void SegmentLedger::OnDiag(uint32_t sequence, uint16_t skippedNumbers, uint32_t droppedEntries) {
    if (lastDiagSeq_ && (sequence == *lastDiagSeq_ || !AnswersRequest(sequence, *lastDiagSeq_)))
        return;
    lastDiagSeq_ = sequence;
    const Counters read{skippedNumbers, droppedEntries, handlingMark_};
    reading_ = read;
    if (orderGivenUp_) return;
    if (!first_ || !AnswersRequest(sequence, first_->sentBefore)) {
        // Asked for before the run's first batch went out: the baseline of a trusted start.
        preRun_ = read;
        if (first_ && trustedStart_) SetBaseline(read);
        return;
    }
    if (!baseline_) {
        // Asked for before the first batch was seen on the board: its own gap may be missing.
        if (!firstSeenSeq_ || !AnswersRequest(sequence, *firstSeenSeq_)) return;
        SetBaseline(read);
    }
    if (droppedEntries != baseline_->dropped) droppedRose_ = true;
    // The order (rule 2).
    if (skippedNumbers != baseline_->skipped) {
        skipped_ = true;
        return;
    }
    // The count held at a status asked for before this reply: those entries are in order.
    if (statusOkSeq_ && AnswersRequest(sequence, *statusOkSeq_) &&
        (!confirmedSeq_ || AnswersRequest(*statusOkSeq_, *confirmedSeq_)))
        confirmedSeq_ = statusOkSeq_;
    if (!droppedRose_) SettleClaims(sequence);
}

void SegmentLedger::SettleClaims(uint32_t diagSequence) {
    // No rise since a baseline read before any batch that can follow a hole arrived, in a
    // reply asked for after the status came in: every entry up to the board's position then
    // arrived, in order (a later entry's arrival past a hole would have raised a counter
    // before the board could run it).
    if (!BaselineBeforeHoles()) return;
    bool settled = false;
    while (!claims_.empty() && AnswersRequest(diagSequence, claims_.front().mark)) {
        const Claim claim = claims_.front();
        if (claim.position > lastNumber_) break;  // in a batch sent but not recorded yet
        claims_.pop_front();
        gapFreeTo_ = gapFreeTo_ ? std::max(*gapFreeTo_, claim.position) : claim.position;
        settled = true;
    }
    if (settled) roundsUnsettled_ = 0;
}

bool SegmentLedger::MaySendMore(bool trustedLink, double extraLead) const {
    // A batch that goes out alone is followed only once a status shows it on the board, on a
    // trusted link too (rule 5).
    if (awaited_ && !awaited_->seen) return false;
    // The queue holds a hole: whatever follows only gives the board more to run across it.
    if (Anomaly()) return false;
    if (trustedLink) return true;
    const Entry* first = FirstUnconfirmed();
    if (!first) return true;
    double lead = 0;
    for (const Entry& e : entries_) {
        if (&e == first) break;
        if (e.number > boardPosition_) lead += e.seconds;
    }
    return lead >= kLeadSeconds + extraLead;
}

const SegmentLedger::Entry* SegmentLedger::FirstUnconfirmed() const {
    for (const Entry& e : entries_)
        if (!Confirmed(e)) return &e;
    return nullptr;
}

const SegmentLedger::Entry* SegmentLedger::FirstMaybeMissing() const {
    // Entries proven to have arrived in order are not missing either.
    for (const Entry& e : entries_)
        if (!Confirmed(e) && !(gapFreeTo_ && e.number <= *gapFreeTo_)) return &e;
    return nullptr;
}

bool SegmentLedger::PastUnconfirmed(uint32_t activeSeg, uint32_t lastExecSeg,
                                    IndexRange& range) const {
    const Entry* first = FirstMaybeMissing();
    if (!first) return false;
    // Inside an entry the board has it; after an executed one it may have crossed what followed.
    const bool past = activeSeg != 0 ? activeSeg > first->number : lastExecSeg >= first->number;
    if (!past) return false;
    const uint32_t position = activeSeg != 0 ? activeSeg : lastExecSeg;
    range.first = first->index;
    range.last = entries_.back().index;
    for (const Entry& e : entries_) {
        if (e.number > position) break;
        range.last = e.index;
    }
    return true;
}

SegmentLedger::Crossing SegmentLedger::HoleCrossed(uint32_t activeSeg, uint32_t lastExecSeg,
                                                   IndexRange& range) const {
    if (!PastUnconfirmed(activeSeg, lastExecSeg, range)) return Crossing::kNo;
    // Inside (or at the end of) entries that arrived before every later batch, the board ran
    // nothing after a hole, whatever the counters say (rule 10).
    const uint32_t position = activeSeg != 0 ? activeSeg : lastExecSeg;
    if (arrivedFirstTo_ && !droppedRose_ && position <= *arrivedFirstTo_) return Crossing::kNo;
    // A counter rose, or no reply can prove the queue free of holes up to the board. (With no
    // baseline yet, one may still come: the order check gives up waiting for it in time.)
    if (skipped_ || droppedRose_ || !OrderWatched() || !handlingMark_ ||
        (baseline_ && !BaselineBeforeHoles()))
        return Crossing::kYes;
    // Where in doubt the fault stays: replies that settle nothing for as long as the order
    // check waits for a first one.
    if (roundsUnsettled_ >= kStatusesWithoutDiag) return Crossing::kYes;
    return Crossing::kWaiting;
}

bool SegmentLedger::AllExecuted(uint32_t lastExecSeg) const {
    return entries_.empty() || lastExecSeg >= entries_.back().number;
}
