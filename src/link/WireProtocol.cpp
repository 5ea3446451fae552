/*
 * Turns the protocol's records into exact little-endian bytes and back, using the offset tables
 * below rather than struct layout. Every outgoing packet starts in NewPacket, which zero-fills the
 * buffer and writes a plain-version header, so any byte an encoder leaves unset goes out as 0.
 * EncodeSegmentEntry and EncodeMachineConfig fill the records nested inside Move, SegmentBatch and
 * SetConfig. Incoming datagrams pass DecodePacketHeader first. Each bool decoder then checks type,
 * length and, where it is given one, the expected sequence, and returns false before it writes its
 * output. Short status and configuration payloads are read from zeroed local copies.
 */
#include "link/WireProtocol.h"

#include <algorithm>
#include <cstring>

#include "link/ByteOrder.h"

namespace {

// Field offsets, from the start of the record they belong to. The static_asserts tie the last
// field of each record to the record's documented size, so a shifted field fails the build.
namespace seg {
// Offsets are relative to the entry itself. A Move places the entry right after the 8-byte header;
// a SegmentBatch places entry i at 12 + i * 52.
constexpr size_t number = 0, startX = 4, startY = 8, startZ = 12, endX = 16, endY = 20, endZ = 24,
                 reserved28 = 28, reserved32 = 32, entry = 36, exit = 40, cruise = 44, rapid = 48,
                 reserved50 = 50;
static_assert(reserved50 + 2 == kSegmentEntrySize);
}  // namespace seg

namespace cfg {
// Relative to the configuration record, which starts after the 8-byte header in SetConfig and in
// GetConfigReply. Fields are packed with no alignment, so a float can start at an even, unaligned
// offset such as 6.
constexpr size_t address = 0, port = 4, stepsX = 6, stepsY = 10, stepsZ = 14, speedX = 18,
                 speedY = 22, speedZ = 26, accelX = 30, accelY = 34, accelZ = 38, aSteps = 42,
                 aSpeed = 46, aAccel = 50, dirX = 54, dirY = 55, dirZ = 56, reserved57 = 57,
                 probeEnabled = 58, probeInverted = 59, limitXEnabled = 60, limitXInverted = 61,
                 limitYEnabled = 62, limitYInverted = 63, limitZEnabled = 64,
                 limitZInverted = 65, debounce = 66, estopEnabled = 68, estopInverted = 69,
                 aSlave = 70, aSlaveInverted = 71, fwMajor = 72, fwMinor = 73, fwPatch = 74,
                 reserved75 = 75, idLow = 76, idHigh = 80;
static_assert(idHigh + 4 == kMachineConfigSize);
}  // namespace cfg

namespace st {
// Status offsets count from the start of the datagram, so the first field sits at 8, right after
// the header.
constexpr size_t x = 8, y = 12, z = 16, a = 20, flags = 24, io = 25, safety = 26, dropped = 27,
                 qFill = 28, activeSeg = 30, lastExecSeg = 34, feed = 38, session = 40,
                 reserved41 = 41;
static_assert(reserved41 + 1 == kControllerStatusSize);
// A 40-byte status ends just before the session byte, which then reads as 0.
static_assert(session == kControllerStatusMinSize);
}  // namespace st

namespace diag {
// DiagReply offsets also count from the datagram start. Bytes 34..37 and 43..45 have no field and
// are never read.
constexpr size_t uptime = 8, heap1 = 12, heap2 = 16, resetCause = 20, fwMajor = 21, fwMinor = 22,
                 fwPatch = 23, rejected = 24, dropped = 28, maxQueue = 32, pins = 38,
                 repeated = 39, skipped = 41, unread43 = 43;
static_assert(unread43 + 3 == kBoardDiagSize);
}  // namespace diag

namespace sess {
// Four 64-byte blobs follow the two board-id words, ending at 276. Byte 11 is not read.
constexpr size_t status = 8, identityKind = 9, sessionByte = 10, idLow = 12, idHigh = 16,
                 signingKey = 20, opaque = 84, ephemeralKey = 148, signature = 212;
static_assert(signature + 64 == kSessionReplySize);
// A hello is the header, a 16-byte nonce at 8 and a 64-byte key at 24, giving 88 bytes.
constexpr size_t helloNonce = 8, helloKey = 24;
static_assert(helloKey + 64 == kSessionHelloSize);
}  // namespace sess

namespace probe {
// ProbeResult bytes 9..11 are not read. The last step count ends exactly at the minimum accepted
// length.
constexpr size_t code = 8, x = 12, y = 16, z = 20;
static_assert(z + 4 == kProbeResultMinSize);
}  // namespace probe

namespace fw {
constexpr size_t status = 8, reason = 9, offset = 12;
static_assert(offset + 4 == kFirmwareReplyMinSize);
// beginLength is the total size of a FirmwareBegin packet (32), not a field. The assert keeps the
// reserved word as the last 4 bytes of that packet.
constexpr size_t beginSize = 8, beginDigest = 12, beginReserved = 28, beginLength = 32;
static_assert(beginReserved + 4 == beginLength);
// A chunk's data follows the header plus the offset and length words, so it starts at 16.
constexpr size_t chunkOffset = 8, chunkLength = 12, chunkData = 16;
}  // namespace fw

// Sizes of the fixed-size PC packets.
constexpr size_t kMoveSize = kPacketHeaderSize + kSegmentEntrySize;
// Jog: axis at 8, direction at 9, step count at 10..11, then an 8-byte speed at 12..19.
constexpr size_t kJogSize = 20;
// Axis at 8, bytes 9..11 zero, then an 8-byte position at 12..19.
constexpr size_t kSetAxisPositionSize = 20;
// Only byte 8 (the on/off state) is written; bytes 9..11 stay zero.
constexpr size_t kSetOutputSize = 12;
constexpr size_t kSetConfigSize = kPacketHeaderSize + kMachineConfigSize;
// Header plus one 16-bit percentage.
constexpr size_t kFeedOverrideSize = 10;
// The batch header holds the entry count at byte 8; bytes 9..11 are zero and entries begin at 12.
constexpr size_t kBatchHeaderSize = 12;
// Axis, direction, then two 4-byte floats at 12 and 16.
constexpr size_t kProbeMoveSize = 20;
constexpr size_t kPackageBeginSize = kPacketHeaderSize + kFirmwarePackageHeaderSize;
// 8 + 52 = 60, 8 + 84 = 92 and 8 + 200 = 208, so any change to a record size breaks the build
// here.
static_assert(kMoveSize == 60 && kSetConfigSize == 92 && kPackageBeginSize == 208);
// A full batch is 12 + 16 * 52 = 844 bytes; adding the 12-byte session tag gives 856, well under
// kMaxDatagramSize.
static_assert(kBatchHeaderSize + kMaxBatchEntries * kSegmentEntrySize == 844);
static_assert(kBatchHeaderSize + kMaxBatchEntries * kSegmentEntrySize + kSessionTagSize == 856);

// Builds a zero-filled packet of `size` bytes whose header carries the default magic and plain
// version. Callers pass the full packet size, header included, and write only the payload fields
// they need.
WireBytes NewPacket(uint8_t type, uint32_t sequence, size_t size) {
    WireBytes out(size, 0);
    PacketHeader h;
    h.type = type;
    h.sequence = sequence;
    EncodePacketHeader(h, out.data());
    return out;
}

// A null pointer or fewer than 8 bytes fails before any byte is read.
bool HasMagic(const uint8_t* data, size_t length) {
    return data != nullptr && length >= kPacketHeaderSize && le::GetU16(data) == kLinkMagic;
}

}  // namespace

// Type 13 has one case because GetConfig and GetConfigReply share the value. Move is named
// "LoadSegment". Any value without a case, including the gaps 19..22 and 33..35, returns "?".
const char* PacketTypeName(uint8_t type) {
    switch (type) {
        case 1: return "LoadSegment";
        case 2: return "PauseMotion";
        case 3: return "ResumeMotion";
        case 4: return "StopMotion";
        case 5: return "ResetController";
        case 6: return "RequestStatus";
        case 7: return "Jog";
        case 8: return "StopJog";
        case 9: return "Status";
        case 10: return "SetAxisPosition";
        case 11: return "SetOut1";
        case 12: return "SetOut2";
        case 13: return "GetConfig";
        case 14: return "SetConfig";
        case 15: return "SaveConfig";
        case 16: return "FeedOverride";
        case 17: return "SegmentBatch";
        case 18: return "SetOut3";
        case 23: return "ArmResumeAccel";
        case 24: return "SetSpindle";
        case 25: return "ProbeMove";
        case 26: return "ProbeResult";
        case 27: return "QueueFlush";
        case 28: return "FirmwareBegin";
        case 29: return "FirmwareChunk";
        case 30: return "FirmwareEnd";
        case 31: return "FirmwareCancel";
        case 32: return "FirmwareReply";
        case 36: return "FirmwarePackageBegin";
        case 38: return "DiagRequest";
        case 39: return "DiagReply";
        case 41: return "SessionHello";
        case 42: return "SessionReply";
        default: return "?";
    }
}

// Any type missing from the list, defined or not, returns false and is therefore treated as
// tagged.
bool IsUntaggedType(uint8_t type) {
    switch (type) {
        case 2: case 4: case 6: case 8: case 13: case 28: case 29: case 30: case 31: case 33:
        case 35: case 36: case 38: case 40: case 41:
            return true;
        default:
            return false;
    }
}

// Only the type byte and the payload are examined; magic, version and sequence are not looked at.
// For example, a 12-byte SetSpindle with permille 0 returns true, while permille 1 or a
// header-only SetOut1 returns false.
bool OnlyMakesMachineSafer(const uint8_t* packet, size_t length) {
    if (length < kPacketHeaderSize) return false;
    switch (static_cast<PacketType>(packet[3])) {
        case PacketType::SetOut1:
        case PacketType::SetOut2:
        case PacketType::SetOut3:
            // The length check guarantees byte 8, the output state, is present before it is read.
            return length >= kPacketHeaderSize + 1 && packet[8] == 0;
        case PacketType::SetSpindle:
            return length >= kPacketHeaderSize + 2 && le::GetU16(packet + 8) == 0;
        case PacketType::QueueFlush:
            return true;
        default:
            return false;
    }
}

// Writes exactly 8 bytes. The caller must supply at least that much space.
void EncodePacketHeader(const PacketHeader& header, uint8_t* out) {
    le::PutU16(out, header.magic);
    out[2] = header.version;
    out[3] = header.type;
    le::PutU32(out + 4, header.sequence);
}

// On false, `out` is left as it was.
bool DecodePacketHeader(const uint8_t* data, size_t length, PacketHeader& out) {
    if (!HasMagic(data, length)) return false;
    out.magic = le::GetU16(data);
    out.version = data[2];
    out.type = data[3];
    out.sequence = le::GetU32(data + 4);
    return true;
}

// The memset zeroes the whole 52 bytes first. The explicit zero writes to the reserved words
// repeat that, so the layout stays visible in one place.
void EncodeSegmentEntry(const SegmentEntry& e, uint8_t* out) {
    std::memset(out, 0, kSegmentEntrySize);
    le::PutU32(out + seg::number, e.number);
    le::PutF32(out + seg::startX, e.startX);
    le::PutF32(out + seg::startY, e.startY);
    le::PutF32(out + seg::startZ, e.startZ);
    le::PutF32(out + seg::endX, e.endX);
    le::PutF32(out + seg::endY, e.endY);
    le::PutF32(out + seg::endZ, e.endZ);
    le::PutF32(out + seg::reserved28, 0.0f);
    le::PutF32(out + seg::reserved32, 0.0f);
    le::PutF32(out + seg::entry, e.entrySpeed);
    le::PutF32(out + seg::exit, e.exitSpeed);
    le::PutF32(out + seg::cruise, e.cruiseSpeed);
    le::PutU16(out + seg::rapid, e.rapid);
    le::PutU16(out + seg::reserved50, 0);
}

// Writes all 84 bytes. The reserved57 and reserved75 bytes are copied from the config rather than
// forced to zero.
void EncodeMachineConfig(const MachineConfig& c, uint8_t* out) {
    std::memset(out, 0, kMachineConfigSize);
    le::PutU32(out + cfg::address, c.boardAddress);
    le::PutU16(out + cfg::port, c.boardPort);
    le::PutF32(out + cfg::stepsX, c.xStepsPerMm);
    le::PutF32(out + cfg::stepsY, c.yStepsPerMm);
    le::PutF32(out + cfg::stepsZ, c.zStepsPerMm);
    le::PutF32(out + cfg::speedX, c.xMaxSpeedMmMin);
    le::PutF32(out + cfg::speedY, c.yMaxSpeedMmMin);
    le::PutF32(out + cfg::speedZ, c.zMaxSpeedMmMin);
    le::PutF32(out + cfg::accelX, c.xMaxAccelMmS2);
    le::PutF32(out + cfg::accelY, c.yMaxAccelMmS2);
    le::PutF32(out + cfg::accelZ, c.zMaxAccelMmS2);
    le::PutF32(out + cfg::aSteps, c.aStepsPerDeg);
    le::PutF32(out + cfg::aSpeed, c.aMaxSpeedDegMin);
    le::PutF32(out + cfg::aAccel, c.aMaxAccelDegS2);
    out[cfg::dirX] = c.xDirInverted;
    out[cfg::dirY] = c.yDirInverted;
    out[cfg::dirZ] = c.zDirInverted;
    out[cfg::reserved57] = c.reserved57;
    out[cfg::probeEnabled] = c.probeEnabled;
    out[cfg::probeInverted] = c.probeInverted;
    out[cfg::limitXEnabled] = c.xLimitEnabled;
    out[cfg::limitXInverted] = c.xLimitInverted;
    out[cfg::limitYEnabled] = c.yLimitEnabled;
    out[cfg::limitYInverted] = c.yLimitInverted;
    out[cfg::limitZEnabled] = c.zLimitEnabled;
    out[cfg::limitZInverted] = c.zLimitInverted;
    le::PutU16(out + cfg::debounce, c.limitDebounceMs);
    out[cfg::estopEnabled] = c.estopEnabled;
    out[cfg::estopInverted] = c.estopInverted;
    out[cfg::aSlave] = c.aSlave;
    out[cfg::aSlaveInverted] = c.aSlaveInverted;
    out[cfg::fwMajor] = c.fwMajor;
    out[cfg::fwMinor] = c.fwMinor;
    out[cfg::fwPatch] = c.fwPatch;
    out[cfg::reserved75] = c.reserved75;
    le::PutU32(out + cfg::idLow, c.boardIdLow);
    le::PutU32(out + cfg::idHigh, c.boardIdHigh);
}

// Always overwrites `out`. With null data or length 0 every field is zero and the result is 0. A
// 100-byte input uses only 84 bytes and ignores the rest.
size_t DecodeMachineConfig(const uint8_t* data, size_t length, MachineConfig& out) {
    // Decoding from a zero-padded copy gives "fields not covered are zero" for free, including
    // a field that the given bytes cover only in part.
    uint8_t b[kMachineConfigSize] = {};
    const size_t used = data ? std::min(length, kMachineConfigSize) : 0;
    if (used) std::memcpy(b, data, used);
    MachineConfig c;
    c.boardAddress = le::GetU32(b + cfg::address);
    c.boardPort = le::GetU16(b + cfg::port);
    c.xStepsPerMm = le::GetF32(b + cfg::stepsX);
    c.yStepsPerMm = le::GetF32(b + cfg::stepsY);
    c.zStepsPerMm = le::GetF32(b + cfg::stepsZ);
    c.xMaxSpeedMmMin = le::GetF32(b + cfg::speedX);
    c.yMaxSpeedMmMin = le::GetF32(b + cfg::speedY);
    c.zMaxSpeedMmMin = le::GetF32(b + cfg::speedZ);
    c.xMaxAccelMmS2 = le::GetF32(b + cfg::accelX);
    c.yMaxAccelMmS2 = le::GetF32(b + cfg::accelY);
    c.zMaxAccelMmS2 = le::GetF32(b + cfg::accelZ);
    c.aStepsPerDeg = le::GetF32(b + cfg::aSteps);
    c.aMaxSpeedDegMin = le::GetF32(b + cfg::aSpeed);
    c.aMaxAccelDegS2 = le::GetF32(b + cfg::aAccel);
    c.xDirInverted = b[cfg::dirX];
    c.yDirInverted = b[cfg::dirY];
    c.zDirInverted = b[cfg::dirZ];
    c.reserved57 = b[cfg::reserved57];
    c.probeEnabled = b[cfg::probeEnabled];
    c.probeInverted = b[cfg::probeInverted];
    c.xLimitEnabled = b[cfg::limitXEnabled];
    c.xLimitInverted = b[cfg::limitXInverted];
    c.yLimitEnabled = b[cfg::limitYEnabled];
    c.yLimitInverted = b[cfg::limitYInverted];
    c.zLimitEnabled = b[cfg::limitZEnabled];
    c.zLimitInverted = b[cfg::limitZInverted];
    c.limitDebounceMs = le::GetU16(b + cfg::debounce);
    c.estopEnabled = b[cfg::estopEnabled];
    c.estopInverted = b[cfg::estopInverted];
    c.aSlave = b[cfg::aSlave];
    c.aSlaveInverted = b[cfg::aSlaveInverted];
    c.fwMajor = b[cfg::fwMajor];
    c.fwMinor = b[cfg::fwMinor];
    c.fwPatch = b[cfg::fwPatch];
    c.reserved75 = b[cfg::reserved75];
    c.boardIdLow = le::GetU32(b + cfg::idLow);
    c.boardIdHigh = le::GetU32(b + cfg::idHigh);
    out = c;
    return used;
}

bool DecodeControllerStatus(const uint8_t* data, size_t length, ControllerStatus& out) {
    PacketHeader h;
    if (!DecodePacketHeader(data, length, h)) return false;
    // Only version 1 is accepted, so a tagged (version 2) status is dropped here. The header check
    // has already guaranteed 8 bytes, and this line raises the minimum to 40.
    if (h.type != TypeByte(PacketType::Status) || h.version != kVersionPlain ||
        length < kControllerStatusMinSize)
        return false;
    uint8_t b[kControllerStatusSize] = {};
    // A datagram longer than 42 bytes is truncated to 42. A 41-byte one fills the session byte and
    // reads reserved41 as 0.
    std::memcpy(b, data, std::min(length, kControllerStatusSize));
    ControllerStatus s;
    s.header = h;
    s.xSteps = le::GetI32(b + st::x);
    s.ySteps = le::GetI32(b + st::y);
    s.zSteps = le::GetI32(b + st::z);
    s.aSteps = le::GetI32(b + st::a);
    s.machineFlags = b[st::flags];
    s.io = b[st::io];
    s.safety = b[st::safety];
    s.droppedSegments = b[st::dropped];
    s.qFill = le::GetU16(b + st::qFill);
    s.activeSeg = le::GetU32(b + st::activeSeg);
    s.lastExecSeg = le::GetU32(b + st::lastExecSeg);
    s.feed = le::GetU16(b + st::feed);
    s.sessionByte = b[st::session];
    s.reserved41 = b[st::reserved41];
    out = s;
    return true;
}

// Example: lastAccepted 0xFFFFFFF0 and sequence 5 differ by 21 as a signed value, so the wrapped
// sequence counts as newer.
bool IsNewerStatusSequence(uint32_t sequence, uint32_t lastAccepted) {
    // 0 means nothing has been accepted yet, so any sequence passes, including 0 itself.
    if (lastAccepted == 0) return true;
    return sequence != lastAccepted && AnswersRequest(sequence, lastAccepted);
}

ConfigReplyCheck CheckGetConfigReply(const uint8_t* data, size_t length,
                                     uint32_t expectedSequence) {
    // This length test runs first so that a short datagram is reported as TooShort rather than as
    // a magic failure.
    if (data == nullptr || length < kPacketHeaderSize) return ConfigReplyCheck::TooShort;
    PacketHeader h;
    // With at least 8 bytes and a non-null pointer, DecodePacketHeader can only fail on the magic.
    if (!DecodePacketHeader(data, length, h) || h.version != kVersionPlain)
        return ConfigReplyCheck::WrongMagicOrVersion;
    // The sequence is checked before the type, so a foreign packet with the wrong sequence reports
    // WrongSequence.
    if (h.sequence != expectedSequence) return ConfigReplyCheck::WrongSequence;
    if (h.type != TypeByte(PacketType::GetConfigReply)) return ConfigReplyCheck::WrongType;
    // Any length above 8 is accepted, even one shorter than the 84-byte record.
    // DecodeGetConfigReply zero-fills what is missing.
    if (length == kPacketHeaderSize) return ConfigReplyCheck::HeaderOnly;
    return ConfigReplyCheck::Accepted;
}

size_t DecodeGetConfigReply(const uint8_t* data, size_t length, MachineConfig& out) {
    // A header-only or null reply yields an all-zero configuration and 0, matching the HeaderOnly
    // case above.
    if (data == nullptr || length <= kPacketHeaderSize) {
        out = MachineConfig{};
        return 0;
    }
    // Offsetting past the header lets DecodeMachineConfig apply its own min(length, 84) rule to
    // the payload alone.
    return DecodeMachineConfig(data + kPacketHeaderSize, length - kPacketHeaderSize, out);
}

bool DecodeProbeResult(const uint8_t* data, size_t length, uint32_t pendingSequence,
                       ProbeResult& out) {
    PacketHeader h;
    if (!DecodePacketHeader(data, length, h)) return false;
    // Since the minimum length is 24, every field below is read straight from `data` with no
    // padded copy.
    if (h.type != TypeByte(PacketType::ProbeResult) || length < kProbeResultMinSize ||
        h.sequence != pendingSequence)
        return false;
    out.header = h;
    out.resultCode = data[probe::code];
    out.xSteps = le::GetI32(data + probe::x);
    out.ySteps = le::GetI32(data + probe::y);
    out.zSteps = le::GetI32(data + probe::z);
    return true;
}

// The version is not checked. The status, reason and offset fields are copied without
// interpretation.
bool DecodeFirmwareReply(const uint8_t* data, size_t length, uint32_t expectedSequence,
                         FirmwareReply& out) {
    PacketHeader h;
    if (!DecodePacketHeader(data, length, h)) return false;
    if (h.type != TypeByte(PacketType::FirmwareReply) || length < kFirmwareReplyMinSize ||
        h.sequence != expectedSequence)
        return false;
    out.header = h;
    out.status = data[fw::status];
    out.reason = data[fw::reason];
    out.offset = le::GetU32(data + fw::offset);
    return true;
}

bool DecodeBoardDiag(const uint8_t* data, size_t length, BoardDiag& out) {
    PacketHeader h;
    if (!DecodePacketHeader(data, length, h)) return false;
    // The length must be exactly 46; a longer or shorter reply is dropped, not truncated.
    if (h.type != TypeByte(PacketType::DiagReply) || length != kBoardDiagSize) return false;
    BoardDiag d;
    d.header = h;
    d.uptimeMs = le::GetU32(data + diag::uptime);
    d.heapFirst = le::GetU32(data + diag::heap1);
    d.heapSecond = le::GetU32(data + diag::heap2);
    d.resetCause = data[diag::resetCause];
    d.fwMajor = data[diag::fwMajor];
    d.fwMinor = data[diag::fwMinor];
    d.fwPatch = data[diag::fwPatch];
    d.rejectedPackets = le::GetU32(data + diag::rejected);
    d.droppedSegments = le::GetU32(data + diag::dropped);
    d.maxQueueFill = le::GetU16(data + diag::maxQueue);
    d.inputPins = data[diag::pins];
    d.repeatedSegments = le::GetU16(data + diag::repeated);
    d.skippedSegments = le::GetU16(data + diag::skipped);
    out = d;
    return true;
}

bool DecodeSessionReply(const uint8_t* data, size_t length, uint32_t helloSequence,
                        SessionReply& out) {
    PacketHeader h;
    if (!DecodePacketHeader(data, length, h)) return false;
    // The exact length of 276 covers every fixed offset read below, including the last 64-byte
    // blob.
    if (h.type != TypeByte(PacketType::SessionReply) || length != kSessionReplySize ||
        h.sequence != helloSequence)
        return false;
    SessionReply r;
    r.header = h;
    r.status = data[sess::status];
    r.identityKind = data[sess::identityKind];
    r.sessionByte = data[sess::sessionByte];
    r.boardIdLow = le::GetU32(data + sess::idLow);
    r.boardIdHigh = le::GetU32(data + sess::idHigh);
    // Each blob is copied as raw bytes with no byte-order conversion, since keys and signatures
    // are stored big-endian.
    std::memcpy(r.signingKey.data(), data + sess::signingKey, 64);
    std::memcpy(r.opaque.data(), data + sess::opaque, 64);
    std::memcpy(r.ephemeralKey.data(), data + sess::ephemeralKey, 64);
    std::memcpy(r.signature.data(), data + sess::signature, 64);
    out = r;
    return true;
}

// Anything after the 8-byte header is ignored, so even a header-only Status counts as a reply.
bool IsDiscoveryReply(const uint8_t* data, size_t length) {
    PacketHeader h;
    return DecodePacketHeader(data, length, h) && h.version == kVersionPlain &&
           h.type == TypeByte(PacketType::Status);
}

// Produces an 8-byte packet of any type. The caller is responsible for choosing a header-only
// type.
WireBytes EncodeSimple(uint8_t type, uint32_t sequence) {
    return NewPacket(type, sequence, kPacketHeaderSize);
}

// 60 bytes: the header followed by one encoded entry.
WireBytes EncodeMove(uint32_t sequence, const SegmentEntry& entry) {
    WireBytes out = NewPacket(TypeByte(PacketType::Move), sequence, kMoveSize);
    EncodeSegmentEntry(entry, out.data() + kPacketHeaderSize);
    return out;
}

WireBytes EncodeJog(uint32_t sequence, uint8_t axis, int8_t direction, uint16_t steps,
                    double speedMmS) {
    WireBytes out = NewPacket(TypeByte(PacketType::Jog), sequence, kJogSize);
    out[8] = axis;
    // Casting -1 gives byte 0xFF on the wire; +1 gives 0x01.
    out[9] = static_cast<uint8_t>(direction);
    le::PutU16(out.data() + 10, steps);
    // The speed goes out as an 8-byte double, unlike the 4-byte floats used in segments and probe
    // moves.
    le::PutF64(out.data() + 12, speedMmS);
    return out;
}

WireBytes EncodeSetAxisPosition(uint32_t sequence, uint8_t axis, double positionMm) {
    WireBytes out =
        NewPacket(TypeByte(PacketType::SetAxisPosition), sequence, kSetAxisPositionSize);
    out[8] = axis;
    // Bytes 9..11 are not written and stay zero from NewPacket.
    le::PutF64(out.data() + 12, positionMm);
    return out;
}

// The caller's type byte is written unchecked, so any type gets a 12-byte packet carrying byte 8.
WireBytes EncodeSetOutput(uint8_t type, uint32_t sequence, bool on) {
    WireBytes out = NewPacket(type, sequence, kSetOutputSize);
    // A bool becomes exactly 0 or 1, so an "off" packet is recognised by OnlyMakesMachineSafer.
    out[8] = on ? 1 : 0;
    return out;
}

// 92 bytes: the header followed by the 84-byte configuration record.
WireBytes EncodeSetConfig(uint32_t sequence, const MachineConfig& config) {
    WireBytes out = NewPacket(TypeByte(PacketType::SetConfig), sequence, kSetConfigSize);
    EncodeMachineConfig(config, out.data() + kPacketHeaderSize);
    return out;
}

WireBytes EncodeFeedOverride(uint32_t sequence, uint16_t percent) {
    WireBytes out = NewPacket(TypeByte(PacketType::FeedOverride), sequence, kFeedOverrideSize);
    le::PutU16(out.data() + 8, percent);
    return out;
}

WireBytes EncodeSegmentBatch(uint32_t sequence, const SegmentEntry* entries, size_t count) {
    // An empty vector signals that there is nothing to send; callers must not transmit it.
    if (entries == nullptr || count == 0) return {};
    // Extra entries beyond 16 are silently left out. For example, a count of 20 sends entries
    // 0..15 in 844 bytes, and the caller must send the other 4 later.
    const size_t n = std::min(count, kMaxBatchEntries);
    WireBytes out = NewPacket(TypeByte(PacketType::SegmentBatch), sequence,
                              kBatchHeaderSize + n * kSegmentEntrySize);
    // n is at most 16, so the cast to one byte cannot truncate.
    out[8] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i)
        EncodeSegmentEntry(entries[i], out.data() + kBatchHeaderSize + i * kSegmentEntrySize);
    return out;
}

// The permille value is written as given; nothing here enforces the 0..1000 range.
WireBytes EncodeSetSpindle(uint32_t sequence, uint16_t permille) {
    WireBytes out = NewPacket(TypeByte(PacketType::SetSpindle), sequence, kSetSpindlePacketSize);
    le::PutU16(out.data() + 8, permille);
    return out;
}

// 20 bytes: axis and direction at 8 and 9, bytes 10..11 zero, then speed and maximum travel as
// 4-byte floats.
WireBytes EncodeProbeMove(uint32_t sequence, uint8_t axis, int8_t direction, float speedMmS,
                          float maxTravelMm) {
    WireBytes out = NewPacket(TypeByte(PacketType::ProbeMove), sequence, kProbeMoveSize);
    out[8] = axis;
    out[9] = static_cast<uint8_t>(direction);
    le::PutF32(out.data() + 12, speedMmS);
    le::PutF32(out.data() + 16, maxTravelMm);
    return out;
}

WireBytes EncodeFirmwareBegin(uint32_t sequence, uint32_t imageSize, const uint8_t* md5Digest16) {
    WireBytes out = NewPacket(TypeByte(PacketType::FirmwareBegin), sequence, fw::beginLength);
    le::PutU32(out.data() + fw::beginSize, imageSize);
    // With a null digest, the 16 digest bytes stay zero and the packet is still built.
    if (md5Digest16) std::memcpy(out.data() + fw::beginDigest, md5Digest16, 16);
    return out;
}

WireBytes EncodeFirmwareChunk(uint32_t sequence, uint32_t offset, const uint8_t* data,
                              size_t length) {
    // Out-of-range chunks produce an empty vector. The largest chunk, 960 bytes, makes a 976-byte
    // packet.
    if (data == nullptr || length == 0 || length > kFirmwareChunkMaxBytes) return {};
    WireBytes out =
        NewPacket(TypeByte(PacketType::FirmwareChunk), sequence, fw::chunkData + length);
    le::PutU32(out.data() + fw::chunkOffset, offset);
    // length is at most 960 after the check above, so it fits in 32 bits.
    le::PutU32(out.data() + fw::chunkLength, static_cast<uint32_t>(length));
    std::memcpy(out.data() + fw::chunkData, data, length);
    return out;
}

WireBytes EncodeFirmwarePackageBegin(uint32_t sequence, const uint8_t* packageHeader200) {
    WireBytes out =
        NewPacket(TypeByte(PacketType::FirmwarePackageBegin), sequence, kPackageBeginSize);
    // A null header pointer leaves the 200 payload bytes zero.
    if (packageHeader200)
        std::memcpy(out.data() + kPacketHeaderSize, packageHeader200, kFirmwarePackageHeaderSize);
    return out;
}

// Either pointer may be null; the matching field is then sent as zeros.
WireBytes EncodeSessionHello(uint32_t sequence, const uint8_t* nonce16,
                             const uint8_t* publicKeyXY64) {
    WireBytes out = NewPacket(TypeByte(PacketType::SessionHello), sequence, kSessionHelloSize);
    if (nonce16) std::memcpy(out.data() + sess::helloNonce, nonce16, 16);
    if (publicKeyXY64) std::memcpy(out.data() + sess::helloKey, publicKeyXY64, 64);
    return out;
}
