#pragma once
// Golden byte vectors of the board protocol, written by hand from the layout tables in
// docs/protocol.md (floats as their IEEE 754 bit patterns, little-endian). Both sides are checked
// against them: the application's encoders must produce the PC packets and its decoders must read
// the board packets; the simulator's decoders must read the PC packets and its encoders must
// produce the board packets. Keep them hand-written: deriving them from either codec would hide
// the fault they exist to catch.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace golden {

// "9A 3C 01 06" -> bytes. Spaces and '|' separate bytes and groups.
inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '|' || c == '\n') continue;
        digits += c;
        if (digits.size() == 2) {
            out.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

// Bytes as "9A 3C 01 ...", for readable failure messages.
inline std::string HexOf(const std::vector<uint8_t>& v) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : v) {
        s += d[b >> 4];
        s += d[b & 15];
        s += ' ';
    }
    return s;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Values of the fields below, for the tests that build or check the decoded records.
// Entry A: number 0x11, (1, 2, 0.5) -> (10, 2, 0.5), entry 0, exit 2, cruise 10 mm/s, feed move.
inline const char* kEntryA =
    "11 00 00 00 | 00 00 80 3F | 00 00 00 40 | 00 00 00 3F | 00 00 20 41 | 00 00 00 40 |"
    "00 00 00 3F | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 40 | 00 00 20 41 |"
    "00 00 | 00 00";
// Entry B: number 0x12, (10, 2, 0.5) -> (10, 12, 0.5), entry 2, exit 0, cruise 100 mm/s, rapid.
inline const char* kEntryB =
    "12 00 00 00 | 00 00 20 41 | 00 00 00 40 | 00 00 00 3F | 00 00 20 41 | 00 00 40 41 |"
    "00 00 00 3F | 00 00 00 00 | 00 00 00 00 | 00 00 00 40 | 00 00 00 00 | 00 00 C8 42 |"
    "01 00 | 00 00";

// MachineConfig: 1.2.3.4:2055; steps 272, 353, 1600; speeds 12000, 12000, 4000 mm/min;
// accelerations 60 mm/s^2; A 20 steps/deg, 3600 deg/min, 2000 deg/s^2; X and Z inverted;
// probe 1/1; X limit 1/0; Y limit 0/1; Z limit 1/1; debounce 20 ms; E-stop 1/1; A slave 1/0;
// firmware 2.3.4; identifier 0x0000CAFE:DEADBEEF.
inline const char* kConfig =
    "04 03 02 01 | 07 08 | 00 00 88 43 | 00 80 B0 43 | 00 00 C8 44 |"
    "00 80 3B 46 | 00 80 3B 46 | 00 00 7A 45 | 00 00 70 42 | 00 00 70 42 | 00 00 70 42 |"
    "00 00 A0 41 | 00 00 61 45 | 00 00 FA 44 |"
    "01 00 01 00 | 01 01 | 01 00 | 00 01 | 01 01 | 14 00 | 01 01 | 01 00 | 02 03 04 00 |"
    "EF BE AD DE | FE CA 00 00";

// --- PC to board ---

// RequestStatus, sequence 0x01020304.
inline std::vector<uint8_t> RequestStatus() { return Hex("9A 3C 01 06 | 04 03 02 01"); }
// Move (LoadSegment), sequence 7, entry A.
inline std::vector<uint8_t> Move() { return Hex(std::string("9A 3C 01 01 | 07 00 00 00 |") + kEntryA); }
// Jog: sequence 9, axis Z, direction -1, continuous, 5 mm/s.
inline std::vector<uint8_t> JogContinuous() {
    return Hex("9A 3C 01 07 | 09 00 00 00 | 03 | FF | 00 00 | 00 00 00 00 00 00 14 40");
}
// JogSteps: sequence 0x0A, axis X, direction +1, 400 steps, 12.5 mm/s.
inline std::vector<uint8_t> JogSteps() {
    return Hex("9A 3C 01 07 | 0A 00 00 00 | 01 | 01 | 90 01 | 00 00 00 00 00 00 29 40");
}
// SetAxisPosition: sequence 0x0B, axis Y, -3.25 mm.
inline std::vector<uint8_t> SetAxisPosition() {
    return Hex("9A 3C 01 0A | 0B 00 00 00 | 02 | 00 00 00 | 00 00 00 00 00 00 0A C0");
}
// SetOut1 on (sequence 0x0C) and SetOut3 off (sequence 0x0D).
inline std::vector<uint8_t> SetOut1On() { return Hex("9A 3C 01 0B | 0C 00 00 00 | 01 00 00 00"); }
inline std::vector<uint8_t> SetOut3Off() { return Hex("9A 3C 01 12 | 0D 00 00 00 | 00 00 00 00"); }
// SetConfig, sequence 0x0E, kConfig.
inline std::vector<uint8_t> SetConfig() { return Hex(std::string("9A 3C 01 0E | 0E 00 00 00 |") + kConfig); }
// FeedOverride 120 %, sequence 0x0F.
inline std::vector<uint8_t> FeedOverride() { return Hex("9A 3C 01 10 | 0F 00 00 00 | 78 00"); }
// SegmentBatch of entries A and B, sequence 0x10.
inline std::vector<uint8_t> SegmentBatchAB() {
    return Hex(std::string("9A 3C 01 11 | 10 00 00 00 | 02 00 00 00 |") + kEntryA + kEntryB);
}
// SetSpindle 750 thousandths, sequence 0x11.
inline std::vector<uint8_t> SetSpindle() { return Hex("9A 3C 01 18 | 11 00 00 00 | EE 02 00 00"); }
// ProbeMove: sequence 0x12, axis Z, direction -1, 2 mm/s, at most 20 mm.
inline std::vector<uint8_t> ProbeMove() {
    return Hex("9A 3C 01 19 | 12 00 00 00 | 03 | FF | 00 00 | 00 00 00 40 | 00 00 A0 41");
}
// FirmwareBegin: sequence 0x3E9, 0x12345 bytes, digest 00 01 .. 0F, bytes 28..31 reserved.
inline std::vector<uint8_t> FirmwareBegin() {
    return Hex("9A 3C 01 1C | E9 03 00 00 | 45 23 01 00 |"
               "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F | 00 00 00 00");
}
// FirmwareChunk: sequence 0x3EA, offset 960, 3 bytes AA BB CC.
inline std::vector<uint8_t> FirmwareChunk() {
    return Hex("9A 3C 01 1D | EA 03 00 00 | C0 03 00 00 | 03 00 00 00 | AA BB CC");
}
// SessionHello: sequence 0x44, nonce Ramp(0x10, 16), public key Ramp(0x50).
inline std::vector<uint8_t> SessionHello();
// FirmwarePackageBegin: sequence 0x3EB, the 200-byte package header Ramp(0x00, 200).
inline std::vector<uint8_t> FirmwarePackageBegin();
// The header-only packets: type, sequence, and the expected bytes.
struct SimpleCase {
    uint8_t type;
    uint32_t sequence;
    const char* hex;
};
inline const SimpleCase kSimplePackets[] = {
    {2, 0x21, "9A 3C 01 02 | 21 00 00 00"},          // PauseMotion
    {3, 0x22, "9A 3C 01 03 | 22 00 00 00"},          // ResumeMotion
    {4, 0x23, "9A 3C 01 04 | 23 00 00 00"},          // StopMotion
    {5, 0x24, "9A 3C 01 05 | 24 00 00 00"},          // ResetController
    {6, 0xFFFFFFFF, "9A 3C 01 06 | FF FF FF FF"},    // RequestStatus
    {8, 0x100, "9A 3C 01 08 | 00 01 00 00"},         // StopJog
    {13, 0x10000, "9A 3C 01 0D | 00 00 01 00"},      // GetConfig
    {15, 0x25, "9A 3C 01 0F | 25 00 00 00"},         // SaveConfig
    {23, 0x26, "9A 3C 01 17 | 26 00 00 00"},         // ArmResumeAccel
    {27, 0x27, "9A 3C 01 1B | 27 00 00 00"},         // QueueFlush
    {30, 0x28, "9A 3C 01 1E | 28 00 00 00"},         // FirmwareEnd
    {31, 0x29, "9A 3C 01 1F | 29 00 00 00"},         // FirmwareCancel
    {38, 0x2A, "9A 3C 01 26 | 2A 00 00 00"},         // DiagRequest
};

// --- Board to PC ---

// Status answering sequence 0x102: X 1000, Y -1, Z 0x01020304, A 0 steps; flags motion+idle
// (0x05), I/O output 1 + probe (0x03), safety limit X + latch (0x12), 7 dropped, qFill 300,
// activeSeg 100, lastExecSeg 99, feed 1500 mm/min, session byte 0xA5, reserved 0.
inline std::vector<uint8_t> Status() {
    return Hex("9A 3C 01 09 | 02 01 00 00 | E8 03 00 00 | FF FF FF FF | 04 03 02 01 |"
               "00 00 00 00 | 05 | 03 | 12 | 07 | 2C 01 | 64 00 00 00 | 63 00 00 00 | DC 05 |"
               "A5 | 00");
}
// GetConfigReply answering sequence 0x0D: header (type 13) and kConfig.
inline std::vector<uint8_t> GetConfigReply() {
    return Hex(std::string("9A 3C 01 0D | 0D 00 00 00 |") + kConfig);
}
// ProbeResult answering sequence 0x2A: contact, X 10, Y -20, Z 0x7FFFFFFF steps.
inline std::vector<uint8_t> ProbeResult() {
    return Hex("9A 3C 01 1A | 2A 00 00 00 | 01 00 00 00 | 0A 00 00 00 | EC FF FF FF |"
               "FF FF FF 7F");
}
// FirmwareReply answering sequence 0x3E9: status 2, reason 0, continue at offset 1920.
inline std::vector<uint8_t> FirmwareReply() {
    return Hex("9A 3C 01 20 | E9 03 00 00 | 02 | 00 | 00 00 | 80 07 00 00");
}
// DiagReply (sequence 5): up 3,600,000 ms; heap 0x12345 and 1000; reset cause 4 (crash);
// firmware 1.2.3; 5 rejected; 2 dropped; largest fill 256; pins 0x05; 3 repeated; 0x102 skipped.
inline std::vector<uint8_t> DiagReply() {
    return Hex("9A 3C 01 27 | 05 00 00 00 | 80 EE 36 00 | 45 23 01 00 | E8 03 00 00 | 04 |"
               "01 02 03 | 05 00 00 00 | 02 00 00 00 | 00 01 | 00 00 00 00 | 05 | 03 00 |"
               "02 01 | 00 00 00");
}
// A 64-byte block whose byte k is (base + k) mod 256, for keys and signatures.
inline std::vector<uint8_t> Ramp(uint8_t base, size_t n = 64) {
    std::vector<uint8_t> v(n);
    for (size_t k = 0; k < n; ++k) v[k] = static_cast<uint8_t>(base + k);
    return v;
}
// SessionReply answering hello 0x33: status 0, identity kind 1, session byte 0x7C, identifier
// 0x00001234:12345678; signing key Ramp(0x00), opaque Ramp(0x40), ephemeral key Ramp(0x80),
// signature Ramp(0xC0).
inline std::vector<uint8_t> SessionReply() {
    auto v = Hex("9A 3C 01 2A | 33 00 00 00 | 00 | 01 | 7C | 00 | 78 56 34 12 | 34 12 00 00");
    for (uint8_t base : {0x00, 0x40, 0x80, 0xC0}) v = Concat(v, Ramp(base));
    return v;
}

inline std::vector<uint8_t> SessionHello() {
    return Concat(Concat(Hex("9A 3C 01 29 | 44 00 00 00"), Ramp(0x10, 16)), Ramp(0x50));
}
inline std::vector<uint8_t> FirmwarePackageBegin() {
    return Concat(Hex("9A 3C 01 24 | EB 03 00 00"), Ramp(0x00, 200));
}

}  // namespace golden
