#include "machine/SegmentLedger.h"

void SegmentLedger::Record(uint32_t number, uint32_t listIndex, uint32_t sentBefore,
                           double seconds, bool trustedLink) {
    if (!haveFirst_) {
        haveFirst_ = true;
        firstNumber_ = number;
        firstSentBefore_ = sentBefore;
        trustedStart_ = trustedLink;
        if (trustedStart_ && havePreRunDiag_ && !orderGivenUp_) {
            haveBaseline_ = true;
            baseline_ = preRunSkipped_;
        }
    }
    entries_.push_back({number, listIndex, sentBefore, static_cast<float>(seconds)});
}

void SegmentLedger::OnStatus(uint32_t sequence, uint32_t activeSeg, uint32_t lastExecSeg,
                             uint16_t queueFill) {
    if (haveStatus_ && (sequence == lastStatusSeq_ || !AnswersRequest(sequence, lastStatusSeq_))) return;
    haveStatus_ = true;
    lastStatusSeq_ = sequence;
    if (!haveFirst_) return;

    if (!haveBaseline_ && !orderGivenUp_ && ++statusesWithoutDiag_ >= kStatusesWithoutDiag)
        orderGivenUp_ = true;

    // Entries after the board's position that were sent before this status was asked for.
    const uint32_t position = activeSeg != 0 ? activeSeg : lastExecSeg;
    boardPosition_ = position;
    uint32_t expected = 0;
    for (const Entry& e : entries_) {
        if (!AnswersRequest(sequence, e.sentBefore)) break;  // later entries went out after the request
        if (e.number > position) ++expected;
    }
    if (!firstSeen_ && AnswersRequest(sequence, firstSentBefore_) &&
        (position >= firstNumber_ || (expected > 0 && queueFill >= expected))) {
        firstSeen_ = true;
        firstSeenSeq_ = sequence;
    }
    if (queueFill < expected) {
        if (++deficitRounds_ >= kDeficitRounds) lost_ = true;
    } else {
        deficitRounds_ = 0;
        haveStatusOk_ = true;
        statusOkSeq_ = sequence;
        if (!OrderWatched()) {
            haveConfirmed_ = true;
            confirmedSeq_ = sequence;
        }
    }

    // Confirmed entries the board has left behind are no longer needed.
    while (!entries_.empty() && Confirmed(entries_.front()) && entries_.front().number < position)
        entries_.pop_front();
}

void SegmentLedger::OnDiag(uint32_t sequence, uint16_t skippedNumbers) {
    if (haveDiag_ && (sequence == lastDiagSeq_ || !AnswersRequest(sequence, lastDiagSeq_))) return;
    haveDiag_ = true;
    lastDiagSeq_ = sequence;
    if (orderGivenUp_) return;
    if (!haveFirst_ || !AnswersRequest(sequence, firstSentBefore_)) {
        // Asked for before the run's first batch went out: the baseline of a trusted start.
        havePreRunDiag_ = true;
        preRunSkipped_ = skippedNumbers;
        if (haveFirst_ && trustedStart_) {
            haveBaseline_ = true;
            baseline_ = skippedNumbers;
        }
        return;
    }
    if (!haveBaseline_) {
        // Asked for before the first batch was seen on the board: its own gap may be missing.
        if (!firstSeen_ || !AnswersRequest(sequence, firstSeenSeq_)) return;
        haveBaseline_ = true;
        baseline_ = skippedNumbers;
    }
    if (skippedNumbers != baseline_) {
        skipped_ = true;
        return;
    }
    // The count held at a status asked for before this reply: those entries are in order.
    if (haveStatusOk_ && AnswersRequest(sequence, statusOkSeq_) &&
        (!haveConfirmed_ || AnswersRequest(statusOkSeq_, confirmedSeq_))) {
        haveConfirmed_ = true;
        confirmedSeq_ = statusOkSeq_;
    }
}

bool SegmentLedger::MaySendMore(bool trustedLink, double extraLead) const {
    if (marker_ && !firstSeen_) return false;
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

bool SegmentLedger::PastUnconfirmed(uint32_t activeSeg, uint32_t lastExecSeg,
                                    IndexRange& range) const {
    const Entry* first = FirstUnconfirmed();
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

bool SegmentLedger::AllExecuted(uint32_t lastExecSeg) const {
    return entries_.empty() || lastExecSeg >= entries_.back().number;
}
