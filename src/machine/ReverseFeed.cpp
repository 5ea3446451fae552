// The reverse feed step (ReverseFeed.h): from `next` backwards, one straight record at a time,
// into a batch of up to 16 entries, until the credit is used, the reverse is halted or the
// list's first record went out. programLock is taken only to read a record, carry the speeds'
// memory and move `next`; never while sending or calling the session host.

#include "machine/ReverseFeed.h"

#include <mutex>

#include "machine/MachineRuntime.h"

namespace {

bool IsStraight(const MotionSegment& r) { return r.kind == MotionSegment::kStraight && !r.mItem; }

}  // namespace

void ReverseFeed::PlaceLocked(uint32_t index) {
    memory = ReverseMemory{};
    next.store(index);
    runStart = index;
}

void ReverseFeed::Clear() {
    phase_.store(static_cast<uint8_t>(Phase::Off));
    fromReverse.store(0);
    anchorStart.store(0);
    held.store(0);
    runStart = 0;
}

bool ReverseFeed::Allowed() const {
    return Feeding() && !held.load() && !rt_.stopPend.load() && !rt_.resetPend.load() &&
           !rt_.closing.load();
}

void ReverseFeed::Step(int& credit) {
    if (credit <= 0 || !Allowed()) return;
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        generation = rt_.listGeneration;
    }
    bool aborted = false;
    // The reverse's own switch off (DarkFirst) is confirmed before anything else goes out.
    if (rt_.OutputSettled(generation, aborted)) Feed(credit);
}

void ReverseFeed::Feed(int& credit) {
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        generation = rt_.listGeneration;
    }
    Pass pass(rt_, generation);
    OpenPass(pass);

    bool listEnded = false;
    while (credit > 0 && Feeding()) {
        if (!Allowed()) break;
        const bool mayBeOn = rt_.Output1MayBeOn();
        Record record;
        const Read read = ReadRecord(pass, mayBeOn, record);
        if (read == Read::OtherList) return;
        if (read == Read::ListEnded) {
            listEnded = true;
            break;
        }
        if (IsStraight(record.segment)) {
            if (mayBeOn) {
                DarkFirst(pass, credit);
                return;
            }
            if (!AppendEntry(pass, record, credit)) return;
            if (pass.batch.Full() && !SendBatch(pass, credit, true)) return;
        }
        if (record.index == 0) {
            ReachStart(pass, credit);
            return;
        }
        if (!StepBack(pass, record.index)) return;
    }
    // The credit is used up, the list ended under the reverse (which is halted then), or the
    // reverse was halted (the batch is put back).
    SendBatch(pass, credit, !listEnded);
}

void ReverseFeed::OpenPass(Pass& pass) const {
    double feedMmMinNow = rt_.feedMmMin.load();
    if (!(feedMmMinNow >= 1)) feedMmMinNow = 1;
    pass.feedMmS = feedMmMinNow / 60.0;
    if (rt_.sessionHost_) rt_.sessionHost_->GetPlannerLimits(&pass.limits);
}

ReverseFeed::Read ReverseFeed::ReadRecord(Pass& pass, bool output1MayBeOn, Record& out) {
    std::lock_guard<std::mutex> lock(rt_.programLock);
    if (rt_.listGeneration != pass.generation) return Read::OtherList;
    const SegmentList& segments = rt_.segments;
    out.index = next.load();
    if (out.index >= segments.size()) {
        Halt();
        return Read::ListEnded;
    }
    out.segment = segments[out.index];
    for (uint32_t k = out.index; k-- > 0;) {
        if (IsStraight(segments[k])) {
            out.before = segments[k];
            out.hasBefore = true;
            break;
        }
    }
    out.memory = memory;
    if (IsStraight(out.segment) && !output1MayBeOn) {
        out.useAnchor = anchorStart.exchange(0) != 0;
        out.anchor = rt_.pauseAnchor;
        if (pass.batch.Empty()) {
            pass.batchMemory = out.memory;
            pass.batchUsedAnchor = out.useAnchor;
        }
    }
    return Read::Record;
}

void ReverseFeed::DarkFirst(Pass& pass, int& credit) {
    // The pause before the reverse switched output 1 off already; this catches an output lit
    // by hand in the pause.
    if (!SendBatch(pass, credit, true)) return;
    bool aborted = false;
    if (rt_.BoardCaughtUp(aborted)) rt_.SwitchOutput1Off(pass.generation);
}

bool ReverseFeed::AppendEntry(Pass& pass, const Record& record, int& credit) {
    const MotionSegment& s = record.segment;
    double sx = s.endX, sy = s.endY, sz = s.endZ;
    if (record.useAnchor) {
        sx = record.anchor[0];
        sy = record.anchor[1];
        sz = record.anchor[2];
    }
    ReverseMemory carried = record.memory;
    const ReverseSpeeds v =
        ComputeReverseSpeeds(s, sx, sy, sz, s.startX, s.startY, s.startZ,
                             record.hasBefore ? &record.before : nullptr, pass.feedMmS,
                             pass.limits, carried);
    {
        std::lock_guard<std::mutex> lock(rt_.programLock);
        if (rt_.listGeneration != pass.generation) return false;
        memory = carried;
    }
    SegmentEntry e;
    e.startX = static_cast<float>(sx);
    e.startY = static_cast<float>(sy);
    e.startZ = static_cast<float>(sz);
    e.endX = s.startX;
    e.endY = s.startY;
    e.endZ = s.startZ;
    e.entrySpeed = static_cast<float>(v.entry);
    e.exitSpeed = static_cast<float>(v.exit);
    e.cruiseSpeed = static_cast<float>(v.cruise);
    e.rapid = s.code == 0 ? 1 : 0;
    pass.batch.Append(e, record.index);
    credit -= 1;
    return true;
}

bool ReverseFeed::SendBatch(Pass& pass, int& credit, bool requireReverse) {
    if (pass.batch.Empty()) return true;
    const bool allowed = requireReverse ? Allowed()
                                        : (!rt_.stopPend.load() && !rt_.resetPend.load() &&
                                           !rt_.closing.load());
    // The lost-entry watch's gate holds it back as a forward batch (SegmentLedger.h).
    if (!allowed || !rt_.BatchMayGo(pass.generation)) {
        PutBack(pass, credit);
        return false;
    }
    if (!pass.batch.FlushReverse()) {
        if (rt_.link_->StopFenceCrossed()) return false;  // a stop went out first
        Halt();
        if (rt_.sessionHost_) rt_.sessionHost_->OnReverseSendFailed();
        return false;
    }
    return true;
}

void ReverseFeed::PutBack(Pass& pass, int& credit) {
    credit += static_cast<int>(pass.batch.Count());
    const uint32_t first = pass.batch.FirstIndex();
    pass.batch.Discard();
    std::lock_guard<std::mutex> lock(rt_.programLock);
    if (rt_.listGeneration != pass.generation) return;
    next.store(first);
    memory = pass.batchMemory;
    if (pass.batchUsedAnchor) anchorStart.store(1);
}

void ReverseFeed::ReachStart(Pass& pass, int& credit) {
    if (!SendBatch(pass, credit, true)) return;
    Arrive();
}

bool ReverseFeed::StepBack(const Pass& pass, uint32_t index) {
    std::lock_guard<std::mutex> lock(rt_.programLock);
    if (rt_.listGeneration != pass.generation) return false;
    next.store(index - 1);
    return true;
}
