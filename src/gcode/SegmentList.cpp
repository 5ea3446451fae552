/*
 * Stores motion records in a compact two-level form and rebuilds them on read. push_back asks
 * FitsCompact whether a record can be rebuilt from the slot before it. A compact record joins or
 * opens a run in stretches_; any other record opens a one-record stretch and is copied into
 * whole_. Every record gets a slot in a fixed-size block from NewSlot. Reads find the stretch with
 * StretchOf and rebuild the record in Decode, so the three stores must stay in step: each index
 * has exactly one slot, and each stretch's first is the index of its first record.
 */
#include "gcode/SegmentList.h"

#include "platform/LargeBlock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Bytes mapped per slot, equal to sizeof(Slot) as the header checks, so one block of kBlockSlots
// slots maps 2^18 x 24 = 6291456 bytes.
constexpr size_t kSlotBytes = 24;

// Compares bit patterns rather than values, so -0.0 does not match 0.0 and a NaN matches only the
// same NaN; this is what lets a compact record decode bit for bit as it was stored.
bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

}  // namespace

// Unmaps the full block size that MapLargeBlock was asked for, even when the block is only partly
// filled.
void SegmentList::BlockFree::operator()(Slot* block) const {
    platform::UnmapLargeBlock(block, kBlockSlots * kSlotBytes);
}

SegmentList::SegmentList(const std::vector<MotionSegment>& records) {
    for (const MotionSegment& r : records)
        push_back(r);
}

// The members start empty, so the clear() inside the assignment has nothing to free.
SegmentList::SegmentList(const SegmentList& other) {
    *this = other;
}

SegmentList& SegmentList::operator=(const SegmentList& other) {
    if (this == &other)
        return *this;
    // Drops this list's own blocks and tables first; every block is then mapped anew rather than
    // reused.
    clear();
    for (size_t b = 0; b < other.blocks_.size(); ++b) {
        // Each block is mapped the way NewSlot maps it: the first on small pages (second argument
        // false), later ones with huge pages asked for.
        blocks_.emplace_back(
            static_cast<Slot*>(platform::MapLargeBlock(kBlockSlots * kSlotBytes, b > 0)));
        // Only the slots in use are copied: with 300000 records, block 0 copies 262144 slots and
        // block 1 copies 300000 - 262144 = 37856.
        const size_t used = std::min(kBlockSlots, other.count_ - (b << kBlockShift));
        std::memcpy(blocks_.back().get(), other.blocks_[b].get(), used * sizeof(Slot));
    }
    // Whole records keep their whole_ index in the slot number, and whole_ is copied in the same
    // order, so those indices stay valid in the copy.
    stretches_ = other.stretches_;
    whole_ = other.whole_;
    count_ = other.count_;
    originX_ = other.originX_, originY_ = other.originY_, originZ_ = other.originZ_;
    return *this;
}

void SegmentList::clear() {
    blocks_.clear();
    stretches_.clear();
    // shrink_to_fit also gives back any capacity reserved by ReserveStretches, so a cleared list
    // that is reused has to reserve again.
    stretches_.shrink_to_fit();
    whole_.clear();
    whole_.shrink_to_fit();
    count_ = 0;
    originX_ = originY_ = originZ_ = 0;
}

void SegmentList::ReserveStretches(size_t count) {
    // Never shrinks the table; asking for a count at or below the current capacity does nothing.
    if (count <= stretches_.capacity())
        return;
    stretches_.reserve(count);
    // The advice covers the whole reserved capacity, not just the stretches already filled.
    platform::AdviseHugePages(stretches_.data(), stretches_.capacity() * sizeof(Stretch));
}

SegmentList::Slot& SegmentList::NewSlot() {
    // A new block is needed when count_ has reached a multiple of kBlockSlots; for example, count_
    // 262144 with one block maps the second.
    if ((count_ >> kBlockShift) >= blocks_.size()) {
        // The first block of a list stays on small pages: most lists (a move, an MDI line) are
        // short and would hold a whole huge page for a few records.
        blocks_.emplace_back(static_cast<Slot*>(
            platform::MapLargeBlock(kBlockSlots * kSlotBytes, !blocks_.empty())));
    }
    return SlotAt(count_++);
}

// A record is compact only if Decode can rebuild every field from the slot before it, its stretch
// and its own slot; any other record is stored whole.
bool SegmentList::FitsCompact(const MotionSegment& r) const {
    if (r.kind != MotionSegment::kStraight || r.mItem != 0 || r.dwell != 0)
        return false;
    if (!SameBits(r.i, 0) || !SameBits(r.j, 0) || !SameBits(r.r, 0) || !SameBits(r.sweep, 0) ||
        !SameBits(r.dwellSeconds, 0) || !SameBits(r.s, 0))
        return false;
    // The code must fit the int16_t field of Stretch; a record with code 40000 is stored whole.
    if (r.code < std::numeric_limits<int16_t>::min() ||
        r.code > std::numeric_limits<int16_t>::max())
        return false;
    float sx = originX_, sy = originY_, sz = originZ_, entry = 0;
    // For the first record the start is compared with itself and always passes, but its entry
    // speed must still be 0, the value Decode gives index 0.
    if (count_ > 0) {
        const Slot& before = SlotAt(count_ - 1);
        sx = before.endX, sy = before.endY, sz = before.endZ, entry = before.exitSpeed;
    } else {
        sx = r.startX, sy = r.startY, sz = r.startZ;  // the first record sets the origin
    }
    // The stored length must equal the float of Length() taken from the ends, because Decode
    // recomputes the length instead of storing it.
    return SameBits(r.startX, sx) && SameBits(r.startY, sy) && SameBits(r.startZ, sz) &&
           SameBits(r.entrySpeed, entry) &&
           SameBits(r.length, static_cast<float>(r.Length()));
}

void SegmentList::push_back(const MotionSegment& record) {
    // Indices are kept as uint32_t in Stretch::first and in slot numbers, so the list refuses to
    // grow past that range.
    if (count_ >= std::numeric_limits<uint32_t>::max())
        throw std::length_error("segment list full");
    // Checked before the origin is set; when the list is empty, FitsCompact uses the record's own
    // start.
    const bool compact = FitsCompact(record);
    if (count_ == 0)
        originX_ = record.startX, originY_ = record.startY, originZ_ = record.startZ;
    const uint32_t index = static_cast<uint32_t>(count_);
    if (compact) {
        // A compact record extends the last stretch only if that stretch is compact and has the
        // same line and code, and this record has no stop-before flag, because a stretch keeps
        // stopBefore for its first record only.
        const bool joins = !stretches_.empty() && stretches_.back().whole == 0 &&
                           stretches_.back().line == record.line &&
                           stretches_.back().code == record.code && record.stopBefore == 0;
        if (!joins) {
            stretches_.push_back(
                {index, record.line, static_cast<int16_t>(record.code), record.stopBefore, 0});
        }
    } else {
        // A whole record always gets its own one-record stretch, so the compact record after it
        // opens a new stretch even when the line is the same.
        stretches_.push_back({index, record.line, 0, 0, 1});
        whole_.push_back(record);
    }
    // Whole records get a slot too: its end and exit speed are what the next compact record is
    // checked against and decoded from.
    Slot& slot = NewSlot();
    slot.endX = record.endX, slot.endY = record.endY, slot.endZ = record.endZ;
    slot.exitSpeed = record.exitSpeed;
    slot.cruiseSpeed = record.cruiseSpeed;
    // For a whole record the slot number is its index in whole_; its real segment number lives in
    // the whole_ copy.
    slot.number = compact ? record.segmentNumber : static_cast<uint32_t>(whole_.size() - 1);
}

size_t SegmentList::StretchOf(size_t index) const {
    // Finds the last stretch whose first is at or below index; with firsts 0, 5, 6 and index 5,
    // upper_bound stops at 6 and the result is stretch 1. Stretch 0 always starts at 0, so every
    // index below size() lands in a stretch.
    const auto after = std::upper_bound(stretches_.begin(), stretches_.end(), index,
                                        [](size_t i, const Stretch& s) { return i < s.first; });
    return static_cast<size_t>(after - stretches_.begin()) - 1;
}

MotionSegment SegmentList::Decode(size_t stretch, size_t index) const {
    const Stretch& g = stretches_[stretch];
    const Slot& slot = SlotAt(index);
    if (g.whole)
        return whole_[slot.number];
    MotionSegment r;
    r.kind = MotionSegment::kStraight;
    r.code = g.code;
    r.line = g.line;
    // Only the stretch's first record carries the stop-before flag; records could join the stretch
    // only with a flag of 0.
    r.stopBefore = index == g.first ? g.stopBefore : 0;
    if (index > 0) {
        const Slot& before = SlotAt(index - 1);
        r.startX = before.endX, r.startY = before.endY, r.startZ = before.endZ;
        r.entrySpeed = before.exitSpeed;
    } else {
        // Index 0 starts at the origin saved by the first push_back and enters at 0, matching what
        // FitsCompact required.
        r.startX = originX_, r.startY = originY_, r.startZ = originZ_;
        r.entrySpeed = 0;
    }
    r.endX = slot.endX, r.endY = slot.endY, r.endZ = slot.endZ;
    r.exitSpeed = slot.exitSpeed;
    r.cruiseSpeed = slot.cruiseSpeed;
    r.segmentNumber = slot.number;
    r.length = static_cast<float>(r.Length());
    return r;
}

MotionSegment SegmentList::operator[](size_t index) const {
    return Decode(StretchOf(index), index);
}

MotionSegment SegmentList::at(size_t index) const {
    // Checks the index against count_ before decoding; operator[] does no such check.
    if (index >= count_)
        throw std::out_of_range("segment list index");
    return (*this)[index];
}

uint32_t SegmentList::SegmentNumber(size_t index) const {
    const Slot& slot = SlotAt(index);
    // A whole record's segment number lives in its whole_ copy; a compact record's lives in the
    // slot itself.
    return stretches_[StretchOf(index)].whole ? whole_[slot.number].segmentNumber : slot.number;
}

void SegmentList::SetSegmentNumber(size_t index, uint32_t number) {
    Slot& slot = SlotAt(index);
    if (stretches_[StretchOf(index)].whole)
        whole_[slot.number].segmentNumber = number;
    else
        slot.number = number;
}

bool SegmentList::FindLastSegmentNumber(uint32_t number, uint32_t& index) const {
    // Walks the stretches and then their records from the end, so the first match found is the
    // last record with that number. The cost is linear in the records, unlike an indexed read, and
    // index is written only on a match.
    for (size_t g = stretches_.size(); g-- > 0;) {
        const size_t first = stretches_[g].first;
        // A stretch ends where the next one starts; the last stretch ends at count_.
        const size_t end = g + 1 < stretches_.size() ? stretches_[g + 1].first : count_;
        for (size_t k = end; k-- > first;) {
            const uint32_t n =
                stretches_[g].whole ? whole_[SlotAt(k).number].segmentNumber : SlotAt(k).number;
            if (n == number) {
                index = static_cast<uint32_t>(k);
                return true;
            }
        }
    }
    return false;
}

std::vector<MotionSegment> SegmentList::ToVector() const {
    std::vector<MotionSegment> out;
    out.reserve(count_);
    // ForEach decodes stretch by stretch, so there is no StretchOf search for each record.
    ForEach([&](const MotionSegment& r) { out.push_back(r); });
    return out;
}

size_t SegmentList::MemoryBytes() const {
    // Counts only filled slots, stretches and whole records, not the mapped size of partly filled
    // blocks or unused vector capacity.
    return count_ * sizeof(Slot) + stretches_.size() * sizeof(Stretch) +
           whole_.size() * sizeof(MotionSegment);
}
