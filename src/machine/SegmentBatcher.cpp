#include "machine/SegmentBatcher.h"

#include <algorithm>
#include <cmath>

#include "machine/MachineRuntime.h"

namespace {

// The least time the board takes to run a feed entry: its length at the fastest of its speeds,
// raised by a feed override above 100 %. Rapids count 0 (the board may run them faster).
double LeastSeconds(const SegmentEntry& e, int overridePercent) {
    if (e.rapid) return 0;
    const double dx = e.endX - e.startX, dy = e.endY - e.startY, dz = e.endZ - e.startZ;
    const double v = std::max({e.entrySpeed, e.exitSpeed, e.cruiseSpeed}) *
                     std::max(100, overridePercent) / 100.0;
    return v > 0 ? std::sqrt(dx * dx + dy * dy + dz * dz) / v : 0;
}

}  // namespace

void SegmentBatcher::Append(const SegmentEntry& entry, uint32_t listIndex) {
    if (count_ >= kCapacity) return;  // callers flush at 16; never overwrite an entry
    entries_[count_] = entry;
    entries_[count_].number = 0;  // the link numbers the entries
    indexes_[count_] = listIndex;
    ++count_;
}

bool SegmentBatcher::Flush() { return Send(true); }

bool SegmentBatcher::FlushReverse() { return Send(false); }

bool SegmentBatcher::Send(bool forward) {
    if (count_ == 0) return true;
    const size_t count = count_;
    count_ = 0;
    // Counted before the send: the status thread must never see the entries in neither the
    // queue fill nor this count.
    runtime_.entriesSent.fetch_add(count);
    // The batch's packet is numbered after this one: a reply handled before it was read by the
    // board before the batch could arrive.
    const uint32_t sentFrom = runtime_.link_->NextPacketNumber();
    if (!runtime_.link_->SendSegmentBatch(entries_.data(), count)) {
        // Refused by the stop fence: nothing went out.
        if (runtime_.link_->StopFenceCrossed()) runtime_.entriesSent.fetch_sub(count);
        return false;
    }
    // A reply numbered from here on answers a request sent after this batch.
    const uint32_t sentBefore = runtime_.link_->NextPacketNumber();
    // Both directions are watched: a lost reverse batch makes a hole just as a forward one.
    const bool watch = runtime_.link_->ReportsBoardCounters();
    const bool trusted = runtime_.LinkTrusted();
    const int overridePercent = runtime_.feedOverridePercent.load();

    std::lock_guard<std::mutex> lock(runtime_.programLock);
    if (runtime_.listGeneration != generation_) return true;  // sent, but the list is another
    auto& list = runtime_.segments;
    uint32_t lastNumber = 0;
    uint32_t nextPosition = 0;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t index = indexes_[k];
        if (index >= list.size()) continue;
        const uint32_t number = entries_[k].number;
        runtime_.segmentMap[number] = index;
        if (forward) list.SetSegmentNumber(index, number);
        if (watch)
            runtime_.ledger.Record(number, index, sentBefore,
                                   LeastSeconds(entries_[k], overridePercent), trusted, sentFrom);
        lastNumber = number;
        nextPosition = index + 1;
    }
    // Both directions: the wait for the board before a torch switch reads it.
    if (lastNumber != 0) runtime_.lastSentSeg.store(lastNumber);
    if (forward && nextPosition > runtime_.sendPosition) runtime_.sendPosition = nextPosition;
    return true;
}
