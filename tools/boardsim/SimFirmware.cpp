/*
 * Simulates the board's firmware update receiver on a BoardSimulator. The constructor routes the
 * five firmware packet types to OnBegin, OnChunk, OnEnd and OnCancel, and each handler adds one
 * FirmwareReply to the handler context. A transfer runs Begin (checked by Refusal), then chunks in
 * strict offset order, then End, which compares the MD5 of the collected image with the digest
 * kept at Begin and, on a match, asks the simulator to restart with the new version. The transfer
 * state in t_ and digest_ is guarded by lock_, so tests can steer it and read copies while the
 * handlers run.
 */
#include "boardsim/SimFirmware.h"

#include <algorithm>
#include <cstring>

#include "platform/Crypto.h"

namespace boardsim {

namespace {

// Inclusive bounds for the announced image size, checked for both begin kinds.
constexpr uint32_t kImageMin = 4096;
constexpr uint32_t kImageMax = 3342336;
constexpr size_t kPackageHeader = 200;
// Largest data length of one chunk; a chunk packet is 16 bytes of fields followed by exactly that
// many data bytes.
constexpr size_t kChunkMax = 960;

// FirmwareReply status values; the reasons below go in the reason field of a status-1 reply.
constexpr uint8_t kOk = 0, kRefused = 1, kResumeAt = 2, kNotInUpdate = 3;
constexpr uint8_t kVerifyFailed = 4, kVerified = 5;

constexpr uint8_t kBusyMoving = 1, kOutputOn = 2, kQueued = 3, kAlarm = 4, kBadSize = 5;
constexpr uint8_t kPackageOnly = 7, kOtherBoard = 9, kOlder = 10, kBadFormat = 11;

// Every type the constructor installs, so the destructor removes the same set.
constexpr uint8_t kTypes[] = {wire::kFirmwareBegin, wire::kFirmwarePackageBegin,
                              wire::kFirmwareChunk, wire::kFirmwareEnd, wire::kFirmwareCancel};

// True when a sorts before b, comparing major, minor and patch bytes in turn: 1.2.9 is older than
// 1.3.0.
bool VersionOlder(const uint8_t* a, const uint8_t* b) {
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

}  // namespace

SimFirmware::SimFirmware(BoardSimulator& sim) : sim_(sim) {
    sim_.SetHandler(wire::kFirmwareBegin,
                    [this](const Header& h, const Bytes& p, auto& c) { return OnBegin(h, p, c); });
    sim_.SetHandler(wire::kFirmwarePackageBegin,
                    [this](const Header& h, const Bytes& p, auto& c) { return OnBegin(h, p, c); });
    sim_.SetHandler(wire::kFirmwareChunk,
                    [this](const Header& h, const Bytes& p, auto& c) { return OnChunk(h, p, c); });
    sim_.SetHandler(wire::kFirmwareEnd,
                    [this](const Header& h, const Bytes&, auto& c) { return OnEnd(h, c); });
    sim_.SetHandler(wire::kFirmwareCancel,
                    [this](const Header& h, const Bytes&, auto& c) { return OnCancel(h, c); });
}

SimFirmware::~SimFirmware() {
    for (uint8_t type : kTypes)
        sim_.SetHandler(type, nullptr);
}

// Offsets are erased when used, so each one loses a single chunk; adding the same offset twice
// still loses it once.
void SimFirmware::LoseChunkAt(uint32_t offset) {
    std::lock_guard<std::mutex> g(lock_);
    loseAt_.insert(offset);
}

void SimFirmware::RequirePackage(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    requirePackage_ = on;
}

FirmwareTransfer SimFirmware::Transfer() const {
    std::lock_guard<std::mutex> g(lock_);
    return t_;
}

// Returns 0 to accept, or the first reason that applies in this order: machine state comes first,
// so a moving machine reports 1 even when the image is also malformed. Called with lock_ held.
uint8_t SimFirmware::Refusal(const Header& h, const Bytes& p, const BoardState& state) const {
    const StatusReport& s = state.status;
    if (s.flags & 0x01)
        return kBusyMoving;
    if (state.outputs[0] || state.outputs[1] || state.outputs[2] || state.spindlePermille)
        return kOutputOn;
    if (s.queueFill > 0)
        return kQueued;
    if (s.safety & 0x1F)
        return kAlarm;
    if (h.type == wire::kFirmwareBegin) {
        // A raw begin carries its size at packet byte 8 and its digest at bytes 12..27.
        if (p.size() < 32)
            return kBadFormat;
        const uint32_t size = ReadU32At(p.data(), 8);
        if (size < kImageMin || size > kImageMax)
            return kBadSize;
        if (requirePackage_)
            return kPackageOnly;
        return 0;
    }
    // A package begin carries the 200-byte header right after the wire header: magic, format 1,
    // version at 8..10, target board at 12..19, size at 20 repeated at 24, digest at 28..43.
    if (p.size() < wire::kHeader + kPackageHeader)
        return kBadFormat;
    const uint8_t* hdr = p.data() + wire::kHeader;
    const uint32_t size = ReadU32At(hdr, 20);
    if (std::memcmp(hdr, "TRQ1", 4) != 0 || ReadU32At(hdr, 4) != 1 || ReadU32At(hdr, 24) != size)
        return kBadFormat;
    if (size < kImageMin || size > kImageMax)
        return kBadSize;
    const uint32_t targetLow = ReadU32At(hdr, 12), targetHigh = ReadU32At(hdr, 16);
    // A target of zero in both words means any board; otherwise both words must match this board's
    // identifier.
    if ((targetLow || targetHigh) &&
        (targetLow != state.config.idLow || targetHigh != state.config.idHigh))
        return kOtherBoard;
    if (VersionOlder(hdr + 8, state.diag.fw))
        return kOlder;
    return 0;
}

bool SimFirmware::OnBegin(const Header& h, const Bytes& p, BoardSimulator::HandlerContext& c) {
    std::lock_guard<std::mutex> g(lock_);
    // Every firmware packet is logged, refused or not, and the log survives the reset below.
    t_.sequences.push_back(h.sequence);
    const uint8_t reason = Refusal(h, p, c.state);
    // A refused begin leaves a transfer already in progress untouched; only lastRefusal changes.
    if (reason != 0) {
        t_.lastRefusal = reason;
        c.replies.push_back(WriteFirmwareReply(h.sequence, kRefused, reason, 0));
        return true;
    }
    const bool package = h.type == wire::kFirmwarePackageBegin;
    const uint8_t* hdr = p.data() + wire::kHeader;
    // An accepted begin replaces the previous transfer, keeping only the sequence log.
    FirmwareTransfer fresh;
    fresh.sequences = std::move(t_.sequences);
    t_ = std::move(fresh);
    t_.begun = true;
    t_.package = package;
    t_.size = ReadU32At(package ? hdr + 20 : p.data() + 8, 0);
    if (package) {
        std::memcpy(digest_.data(), hdr + 28, 16);
        std::copy(hdr + 8, hdr + 11, t_.newVersion.begin());
    } else {
        std::memcpy(digest_.data(), p.data() + 12, 16);
    }
    t_.image.reserve(t_.size);
    c.replies.push_back(WriteFirmwareReply(h.sequence, kOk, 0, 0));
    return true;
}

bool SimFirmware::OnChunk(const Header& h, const Bytes& p, BoardSimulator::HandlerContext& c) {
    std::lock_guard<std::mutex> g(lock_);
    t_.sequences.push_back(h.sequence);
    // Chunks before any begin, after an end or cancel, or shorter than their 16 bytes of fields
    // get status 3 with offset 0.
    if (!t_.begun || p.size() < 16) {
        c.replies.push_back(WriteFirmwareReply(h.sequence, kNotInUpdate, 0, 0));
        return true;
    }
    ++t_.chunks;
    const uint32_t offset = ReadU32At(p.data(), 8);
    const uint32_t length = ReadU32At(p.data(), 12);
    // The 64-bit sum keeps a huge offset from wrapping: with size 4096, offset 3500 and length 960
    // reach 4460, past the end, so status 3 with the current offset.
    if (length == 0 || length > kChunkMax || p.size() != 16 + size_t(length) ||
        offset + uint64_t(length) > t_.size) {
        c.replies.push_back(WriteFirmwareReply(h.sequence, kNotInUpdate, 0, t_.received));
        return true;
    }
    // The sender is told where to resume: with 1920 bytes received, a chunk at 2880 gets status 2
    // and offset 1920.
    if (offset != t_.received) {
        ++t_.resumes;
        c.replies.push_back(WriteFirmwareReply(h.sequence, kResumeAt, 0, t_.received));
        return true;
    }
    // A lost chunk is still answered with status 0, but received does not advance, so the
    // following chunk gets a resume reply.
    if (!loseAt_.erase(offset)) {
        t_.image.insert(t_.image.end(), p.begin() + 16, p.end());
        t_.received += length;
    }
    c.replies.push_back(WriteFirmwareReply(h.sequence, kOk, 0, t_.received));
    return true;
}

bool SimFirmware::OnEnd(const Header& h, BoardSimulator::HandlerContext& c) {
    std::lock_guard<std::mutex> g(lock_);
    t_.sequences.push_back(h.sequence);
    if (!t_.begun) {
        c.replies.push_back(WriteFirmwareReply(h.sequence, kNotInUpdate, 0, 0));
        return true;
    }
    const crypto::Md5Digest md5 = crypto::Md5(t_.image.data(), t_.image.size());
    // The transfer ends here whatever the result; after a failed verification only a new begin
    // continues.
    t_.begun = false;
    // A short image and a digest mismatch both give status 4 with the bytes received.
    if (t_.received != t_.size || std::memcmp(md5.data(), digest_.data(), 16) != 0) {
        t_.verifyFailed = true;
        c.replies.push_back(WriteFirmwareReply(h.sequence, kVerifyFailed, 0, t_.received));
        return true;
    }
    // A package's version was taken at begin; a raw image supplies its own or, failing that, the
    // installed version with its patch byte raised (255 wraps to 0).
    if (!t_.package) {
        if (t_.image.size() >= 9 && std::memcmp(t_.image.data(), "QSIMFW", 6) == 0) {
            std::copy(t_.image.begin() + 6, t_.image.begin() + 9, t_.newVersion.begin());
        } else {
            std::copy(c.state.diag.fw, c.state.diag.fw + 3, t_.newVersion.begin());
            ++t_.newVersion[2];
        }
    }
    t_.verified = true;
    c.replies.push_back(WriteFirmwareReply(h.sequence, kVerified, 0, t_.received));
    // The restart and the version to come back with go through the context for the simulator to
    // act on.
    c.restartAfter = true;
    c.restartCause = 3;
    c.firmwareAfterRestart = t_.newVersion;
    return true;
}

bool SimFirmware::OnCancel(const Header& h, BoardSimulator::HandlerContext& c) {
    std::lock_guard<std::mutex> g(lock_);
    t_.sequences.push_back(h.sequence);
    // Always answered 0, even without a transfer; the partial image stays in t_ until the next
    // begin.
    t_.begun = false;
    t_.cancelled = true;
    c.replies.push_back(WriteFirmwareReply(h.sequence, kOk, 0, 0));
    return true;
}

}  // namespace boardsim
