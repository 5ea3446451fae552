#pragma once
// The batch one feed step collects: up to 16 entries and the list index of each record, sent
// as one SegmentBatch packet. Feed thread only; a local of each step.
//
// The step records the list generation it started with. After a send, the numbers the link
// wrote into the entries are mapped to their list indexes, recorded in the lost-entry watch
// (both directions), lastSentSeg becomes the last of them (and, forward, they are written into
// the records and the send position moves past them) only when the list is still that
// generation: a list replaced while the packet was on its way is left alone.

#include <array>
#include <cstdint>

#include "link/WireProtocol.h"

class MachineRuntime;

class SegmentBatcher {
public:
    static constexpr size_t kCapacity = kMaxBatchEntries;  // 16

    SegmentBatcher(MachineRuntime& runtime, uint32_t generation)
        : runtime_(runtime), generation_(generation) {}

    uint32_t Generation() const { return generation_; }
    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == kCapacity; }
    // The list index of the first entry (the batch must not be empty).
    uint32_t FirstIndex() const { return indexes_[0]; }
    const SegmentEntry& FirstEntry() const { return entries_[0]; }
    void Append(const SegmentEntry& entry, uint32_t listIndex);
    // Drops the entries without sending them.
    void Discard() { count_ = 0; }

    // Forward: sends the entries; on success maps their numbers, writes them into the records,
    // sets lastSentSeg to the last one and moves the send position past the last entry. An
    // empty batch is true. False: the entries were not sent (they are dropped from the batch,
    // the send position still points at the first of them).
    bool Flush();
    // Reverse: sends the entries, maps their numbers, records them in the lost-entry watch and
    // sets lastSentSeg; the records keep their forward numbers.
    bool FlushReverse();

private:
    bool Send(bool forward);

    MachineRuntime& runtime_;
    uint32_t generation_;
    size_t count_ = 0;
    std::array<SegmentEntry, kCapacity> entries_{};
    std::array<uint32_t, kCapacity> indexes_{};
};
