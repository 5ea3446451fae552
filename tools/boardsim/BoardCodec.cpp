/*
 * Converts between raw little-endian byte buffers and the simulator's structs for the board
 * protocol. Private helpers read and write 16-, 32- and 64-bit integers and IEEE floats one byte
 * at a time. The public functions place each field at a fixed offset. Readers take a bare pointer
 * and leave the length to the caller; only ReadHeader checks size and magic. Writers that return
 * Bytes size the vector to the full packet, zero-filled, stamp the 8-byte header through
 * WriteHeader and then fill the body, so any byte no field covers goes out as 0.
 */
#include "boardsim/BoardCodec.h"

#include <cstring>

namespace boardsim {
namespace {

// Little-endian, with p[0] as the low byte: bytes 0x34, 0x12 give 0x1234. Reading through bytes
// needs no alignment and gives the same result on any host byte order.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] + 256u * p[1]); }
uint32_t U32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Reinterprets the 32 bits as a float through memcpy, which keeps the bit pattern without breaking
// aliasing rules. F64 does the same with two 32-bit halves, low word first.
float F32(const uint8_t* p) {
    const uint32_t u = U32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
double F64(const uint8_t* p) {
    const uint64_t u = U32(p) | (uint64_t(U32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
// Put16 and Put32 mirror U16 and U32, low byte first, so a value written and read back is
// unchanged.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
    p[2] = uint8_t((v >> 16) & 0xFF);
    p[3] = uint8_t(v >> 24);
}
void PutF(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(p, u);
}

}  // namespace

namespace wire {

// Name for the receive log; any value not in the enum gives "unknown".
const char* TypeName(uint8_t type) {
    switch (type) {
        case kMove: return "Move";
        case kPause: return "PauseMotion";
        case kResume: return "ResumeMotion";
        case kStop: return "StopMotion";
        case kReset: return "ResetController";
        case kRequestStatus: return "RequestStatus";
        case kJog: return "Jog";
        case kStopJog: return "StopJog";
        case kStatusReply: return "Status";
        case kSetAxisPosition: return "SetAxisPosition";
        case kSetOut1: return "SetOut1";
        case kSetOut2: return "SetOut2";
        case kGetConfig: return "GetConfig";
        case kSetConfig: return "SetConfig";
        case kSaveConfig: return "SaveConfig";
        case kFeedOverride: return "FeedOverride";
        case kSegmentBatch: return "SegmentBatch";
        case kSetOut3: return "SetOut3";
        case kArmResumeAccel: return "ArmResumeAccel";
        case kSetSpindle: return "SetSpindle";
        case kProbeMove: return "ProbeMove";
        case kProbeResultReply: return "ProbeResult";
        case kQueueFlush: return "QueueFlush";
        case kFirmwareBegin: return "FirmwareBegin";
        case kFirmwareChunk: return "FirmwareChunk";
        case kFirmwareEnd: return "FirmwareEnd";
        case kFirmwareCancel: return "FirmwareCancel";
        case kFirmwareReplyType: return "FirmwareReply";
        case kFirmwarePackageBegin: return "FirmwarePackageBegin";
        case kDiagRequest: return "DiagRequest";
        case kDiagReplyType: return "DiagReply";
        case kSessionHello: return "SessionHello";
        case kSessionReplyType: return "SessionReply";
        default: return "unknown";
    }
}

// Linear scan of a fixed list of type numbers; every type not in the list is treated as tagged.
bool IsUntagged(uint8_t type) {
    static constexpr uint8_t kList[] = {2, 4, 6, 8, 13, 28, 29, 30, 31, 33, 35, 36, 38, 40, 41};
    for (uint8_t t : kList)
        if (t == type) return true;
    return false;
}

}  // namespace wire

// Gives false only on a null pointer, fewer than kHeader bytes or another magic, and h is then
// left untouched. Version and type are copied without any check.
bool ReadHeader(const uint8_t* p, size_t n, Header& h) {
    if (p == nullptr || n < wire::kHeader || U16(p) != wire::kMagic) return false;
    h.magic = wire::kMagic;
    h.version = p[2];
    h.type = p[3];
    h.sequence = U32(p + 4);
    return true;
}

// Needs at least kHeader writable bytes at p: magic in bytes 0-1, version in 2, type in 3 and
// sequence in 4-7.
void WriteHeader(uint8_t* p, uint8_t type, uint32_t sequence, uint8_t version) {
    Put16(p, wire::kMagic);
    p[2] = version;
    p[3] = type;
    Put32(p + 4, sequence);
}

// Reads one 52-byte entry: the number at 0, start xyz at 4-15, end xyz at 16-27, the speeds at 36,
// 40 and 44, and the rapid word at 48. Only a rapid word of exactly 1 marks a rapid; any other
// value reads as a feed move.
SimSegment ReadSegment(const uint8_t* p) {
    SimSegment s;
    s.number = U32(p);
    for (int i = 0; i < 3; ++i) {
        s.start[i] = F32(p + 4 + 4 * i);
        s.end[i] = F32(p + 16 + 4 * i);
    }
    // 28 and 32 are reserved.
    s.entrySpeed = F32(p + 36);
    s.exitSpeed = F32(p + 40);
    s.cruiseSpeed = F32(p + 44);
    s.rapid = U16(p + 48) == 1;
    return s;
}

// The 84-byte record holds the address at 0-3 and the port at 4-5. Three per-axis float arrays of
// 12 bytes each sit at 6, 18 and 30, and the rotary floats at 42-53. Then come the direction bytes
// 54-56 and single bytes. Limit enable and invert bytes interleave per axis, so axis i = 1 uses
// bytes 62 and 63.
SimConfig ReadConfig(const uint8_t* p) {
    SimConfig c;
    c.address = U32(p);
    c.port = U16(p + 4);
    for (int i = 0; i < 3; ++i) {
        c.stepsPerMm[i] = F32(p + 6 + 4 * i);
        c.maxSpeedMmMin[i] = F32(p + 18 + 4 * i);
        c.maxAccelMmS2[i] = F32(p + 30 + 4 * i);
        c.dirInverted[i] = p[54 + i];
        c.limitEnabled[i] = p[60 + 2 * i];
        c.limitInverted[i] = p[61 + 2 * i];
    }
    c.aStepsPerDeg = F32(p + 42);
    c.aMaxSpeedDegMin = F32(p + 46);
    c.aMaxAccelDegS2 = F32(p + 50);
    c.byte57 = p[57];
    c.probeEnabled = p[58];
    c.probeInverted = p[59];
    c.debounceMs = U16(p + 66);
    c.estopEnabled = p[68];
    c.estopInverted = p[69];
    c.aSlave = p[70];
    c.aSlaveInverted = p[71];
    c.fw[0] = p[72];
    c.fw[1] = p[73];
    c.fw[2] = p[74];
    c.byte75 = p[75];
    c.idLow = U32(p + 76);
    c.idHigh = U32(p + 80);
    return c;
}

// Clears all 84 bytes first, so uncovered bytes are sent as 0. The offsets match ReadConfig, so
// reading back a written record gives the same field values.
void WriteConfig(uint8_t* p, const SimConfig& c) {
    std::memset(p, 0, wire::kConfig);
    Put32(p, c.address);
    Put16(p + 4, c.port);
    for (int i = 0; i < 3; ++i) {
        PutF(p + 6 + 4 * i, c.stepsPerMm[i]);
        PutF(p + 18 + 4 * i, c.maxSpeedMmMin[i]);
        PutF(p + 30 + 4 * i, c.maxAccelMmS2[i]);
        p[54 + i] = c.dirInverted[i];
        p[60 + 2 * i] = c.limitEnabled[i];
        p[61 + 2 * i] = c.limitInverted[i];
    }
    PutF(p + 42, c.aStepsPerDeg);
    PutF(p + 46, c.aMaxSpeedDegMin);
    PutF(p + 50, c.aMaxAccelDegS2);
    p[57] = c.byte57;
    p[58] = c.probeEnabled;
    p[59] = c.probeInverted;
    Put16(p + 66, c.debounceMs);
    p[68] = c.estopEnabled;
    p[69] = c.estopInverted;
    p[70] = c.aSlave;
    p[71] = c.aSlaveInverted;
    p[72] = c.fw[0];
    p[73] = c.fw[1];
    p[74] = c.fw[2];
    p[75] = c.byte75;
    Put32(p + 76, c.idLow);
    Put32(p + 80, c.idHigh);
}

// Offsets count from the start of the packet, header included, so the body is bytes 8-19 of a
// 20-byte packet. The direction is a cast of byte 9, so 0xFF reads as -1.
JogCommand ReadJog(const uint8_t* packet) {
    JogCommand j;
    j.axis = packet[8];
    j.direction = static_cast<int8_t>(packet[9]);
    j.steps = U16(packet + 10);
    j.speedMmS = F64(packet + 12);
    return j;
}

// Bytes 10-11 are skipped. Speed and travel are floats here, unlike the double speed of a jog.
ProbeCommand ReadProbe(const uint8_t* packet) {
    ProbeCommand c;
    c.axis = packet[8];
    c.direction = static_cast<int8_t>(packet[9]);
    c.speedMmS = F32(packet + 12);
    c.maxTravelMm = F32(packet + 16);
    return c;
}

uint8_t ReadAxisOf(const uint8_t* packet) { return packet[8]; }
double ReadAxisPosition(const uint8_t* packet) { return F64(packet + 12); }
uint16_t ReadU16At(const uint8_t* packet, size_t offset) { return U16(packet + offset); }
uint32_t ReadU32At(const uint8_t* packet, size_t offset) { return U32(packet + offset); }

// Step counts are cast to unsigned so their two's complement bits go out unchanged; a receiver
// that casts back to a signed 32-bit value gets the negative count again.
Bytes WriteStatus(uint32_t sequence, const StatusReport& s) {
    Bytes b(wire::kStatus, 0);
    WriteHeader(b.data(), wire::kStatusReply, sequence);
    for (int i = 0; i < 4; ++i) Put32(&b[8 + 4 * i], static_cast<uint32_t>(s.steps[i]));
    b[24] = s.flags;
    b[25] = s.io;
    b[26] = s.safety;
    b[27] = s.dropped;
    Put16(&b[28], s.queueFill);
    Put32(&b[30], s.activeSeg);
    Put32(&b[34], s.lastExecSeg);
    Put16(&b[38], s.feedMmMin);
    b[40] = s.session;
    return b;
}

// The reply carries the GetConfig type, with the 84-byte record right after the header: 92 bytes
// in all.
Bytes WriteConfigReply(uint32_t sequence, const SimConfig& c) {
    Bytes b(wire::kHeader + wire::kConfig, 0);
    WriteHeader(b.data(), wire::kGetConfig, sequence);
    WriteConfig(b.data() + wire::kHeader, c);
    return b;
}

// Bytes 34-37 are never written and stay 0 from the vector's fill, as do the bytes after 42.
Bytes WriteDiag(uint32_t sequence, const DiagReport& d) {
    Bytes b(wire::kDiag, 0);
    WriteHeader(b.data(), wire::kDiagReplyType, sequence);
    Put32(&b[8], d.uptimeMs);
    Put32(&b[12], d.heapA);
    Put32(&b[16], d.heapB);
    b[20] = d.resetCause;
    b[21] = d.fw[0];
    b[22] = d.fw[1];
    b[23] = d.fw[2];
    Put32(&b[24], d.rejected);
    Put32(&b[28], d.dropped);
    Put16(&b[32], d.maxQueueFill);
    b[38] = d.pins;
    Put16(&b[39], d.repeated);
    Put16(&b[41], d.skipped);
    return b;
}

// Bytes 9-11 stay 0. The three step counts follow at 12, 16 and 20, which fills the 24 bytes.
Bytes WriteProbeResult(uint32_t sequence, uint8_t code, const int32_t steps[3]) {
    Bytes b(wire::kProbeResult, 0);
    WriteHeader(b.data(), wire::kProbeResultReply, sequence);
    b[8] = code;
    for (int i = 0; i < 3; ++i) Put32(&b[12 + 4 * i], static_cast<uint32_t>(steps[i]));
    return b;
}

// The offset goes to bytes 12-15; bytes 10-11 stay 0.
Bytes WriteFirmwareReply(uint32_t sequence, uint8_t status, uint8_t reason, uint32_t offset) {
    Bytes b(wire::kFirmwareReply, 0);
    WriteHeader(b.data(), wire::kFirmwareReplyType, sequence);
    b[8] = status;
    b[9] = reason;
    Put32(&b[12], offset);
    return b;
}

// Four 64-byte fields follow the identifier, at 20, 84, 148 and 212, ending exactly at the
// 276-byte size; byte 11 stays 0.
Bytes WriteSessionReply(uint32_t sequence, const SessionAnswer& a) {
    Bytes b(wire::kSessionReply, 0);
    WriteHeader(b.data(), wire::kSessionReplyType, sequence);
    b[8] = a.status;
    b[9] = a.identityKind;
    b[10] = a.sessionByte;
    Put32(&b[12], a.idLow);
    Put32(&b[16], a.idHigh);
    std::memcpy(&b[20], a.signingKey.data(), 64);
    std::memcpy(&b[84], a.opaque.data(), 64);
    std::memcpy(&b[148], a.ephemeralKey.data(), 64);
    std::memcpy(&b[212], a.signature.data(), 64);
    return b;
}

}  // namespace boardsim
