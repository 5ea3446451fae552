#pragma once
// The planned program as the feed thread sends it: a list of MotionSegment records, millions of
// them for a large program, kept in a compact form.
//
// Most records of a planned program are plain straight records (arc chords above all) that start
// where the record before them ends and enter at the speed the record before them leaves with.
// Such a record keeps only its end point, exit speed, cruise speed and segment number (24 bytes);
// its start and entry speed are read from the record before it (the list's first record starts
// at the first point stored and enters at 0), its length is recomputed from its ends, and its
// line, code and stop-before flag are kept once for each stretch of records that share them.
// Every other record (items, a record whose start or entry speed differs from what the one before
// it gives, arc records, a chord that still carries its radius, ...) is kept whole. Either way a
// record reads back exactly as it was stored, bit for bit.
//
// Records are stored in blocks of a fixed size that are never moved, so appending never copies
// the list; blocks after the first ask the kernel for huge pages (platform/LargeBlock.h).
//
// Reading a record by index searches its stretch (logarithmic in the stretches); the feed thread
// reads a few hundred records a second. Walking the whole list goes through ForEach.
//
// Threads: none of its own; the owner guards the list (MachineRuntime: programLock).

#include "gcode/MotionSegment.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class SegmentList {
  public:
    SegmentList() = default;
    explicit SegmentList(const std::vector<MotionSegment>& records);
    SegmentList(const SegmentList& other);
    SegmentList& operator=(const SegmentList& other);
    SegmentList(SegmentList&&) noexcept = default;
    SegmentList& operator=(SegmentList&&) noexcept = default;
    ~SegmentList() = default;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The record at `index` (< size()), as it was appended (with its segment number as set since).
    MotionSegment operator[](size_t index) const;
    // The same, throwing std::out_of_range past the end.
    MotionSegment at(size_t index) const;
    MotionSegment back() const { return (*this)[count_ - 1]; }

    void push_back(const MotionSegment& record);
    void clear();
    // Room for this many stretches (runs of records that share a line, or one whole record), so
    // that the stretch table of a large program is not grown and copied; only what is filled
    // takes memory.
    void ReserveStretches(size_t count);

    // The segment number field of one record (< size()).
    uint32_t SegmentNumber(size_t index) const;
    void SetSegmentNumber(size_t index, uint32_t number);
    // The last record, searching from the end, whose segment number is `number`.
    bool FindLastSegmentNumber(uint32_t number, uint32_t& index) const;

    // Calls f(const MotionSegment&) for every record in order.
    template <typename F>
    void ForEach(F&& f) const {
        for (size_t g = 0; g < stretches_.size(); ++g) {
            const size_t end = g + 1 < stretches_.size() ? stretches_[g + 1].first : count_;
            for (size_t k = stretches_[g].first; k < end; ++k)
                f(Decode(g, k));
        }
    }
    std::vector<MotionSegment> ToVector() const;

    // Bytes the records fill (blocks as far as they are filled, stretches, whole records).
    size_t MemoryBytes() const;
    // Records kept whole.
    size_t WholeRecords() const { return whole_.size(); }

  private:
    // A compact record; a record kept whole has its end and exit here too (the next record reads
    // them) and its index in whole_ as the number.
    struct Slot {
        float endX, endY, endZ;
        float exitSpeed;
        float cruiseSpeed;
        uint32_t number;
    };
    static_assert(sizeof(Slot) == 24);
    // Records first.. (up to the next stretch) share these; stopBefore is that of the first only.
    struct Stretch {
        uint32_t first;
        int32_t line;
        int16_t code;
        uint8_t stopBefore;
        uint8_t whole;  // one record, kept whole
    };

    // 2^18 slots: 6 MiB, three huge pages exactly.
    static constexpr size_t kBlockShift = 18;
    static constexpr size_t kBlockSlots = size_t(1) << kBlockShift;
    struct BlockFree {
        void operator()(Slot* block) const;
    };
    using Block = std::unique_ptr<Slot[], BlockFree>;

    Slot& SlotAt(size_t index) { return blocks_[index >> kBlockShift][index & (kBlockSlots - 1)]; }
    const Slot& SlotAt(size_t index) const {
        return blocks_[index >> kBlockShift][index & (kBlockSlots - 1)];
    }
    size_t StretchOf(size_t index) const;
    MotionSegment Decode(size_t stretch, size_t index) const;
    bool FitsCompact(const MotionSegment& record) const;
    Slot& NewSlot();

    std::vector<Block> blocks_;
    std::vector<Stretch> stretches_;
    std::vector<MotionSegment> whole_;
    size_t count_ = 0;
    float originX_ = 0, originY_ = 0, originZ_ = 0;  // start of the first record
};
