#pragma once
// The board wire protocol: one packet per UDP datagram, PC to board on the board's port (2055 by
// default), the board answering to the sender's address and port.
//
// Every packet opens with the 8-byte PacketHeader. All multi-byte fields are little-endian and
// the records are packed (no padding); reserved bytes are written as 0 and never read. The
// structs below are the in-memory form only: they are never sent or received as raw memory. The
// Encode* functions build the exact bytes field by field and the Decode* functions read them back,
// so struct layout and host byte order never reach the wire (docs/protocol.md has the tables).
//
// Direction: this is the application's side. It encodes what the PC sends and decodes what the
// board sends; the board simulator (tools/boardsim) has a codec of its own, written separately
// from the same tables, so that a wrong byte on either side fails a test.
//
// Each decoder applies its receiver's acceptance rule (length, magic, version, sequence) and
// returns false for a datagram that rule drops. Every decoder first requires a full header with
// the link magic; what else it checks is written above it.
//
// Speeds inside SegmentEntry are mm/s; positions are machine coordinates in mm; the board reports
// positions in motor steps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/MachineConfig.h"

using WireBytes = std::vector<uint8_t>;

inline constexpr uint16_t kLinkMagic = 0x3C9A;  // bytes 9A 3C on the wire
inline constexpr uint8_t kVersionPlain = 1;
inline constexpr uint8_t kVersionTagged = 2;  // the packet carries the session tag

inline constexpr size_t kPacketHeaderSize = 8;
inline constexpr size_t kSegmentEntrySize = 52;
inline constexpr size_t kMachineConfigSize = 84;
inline constexpr size_t kControllerStatusSize = 42;
inline constexpr size_t kControllerStatusMinSize = 40;  // shorter statuses are dropped
inline constexpr size_t kBoardDiagSize = 46;
inline constexpr size_t kSetSpindlePacketSize = 12;
inline constexpr size_t kSessionHelloSize = 88;
inline constexpr size_t kSessionReplySize = 276;
inline constexpr size_t kProbeResultMinSize = 24;
inline constexpr size_t kFirmwareReplyMinSize = 16;
inline constexpr size_t kFirmwarePackageHeaderSize = 200;
inline constexpr size_t kFirmwareChunkMaxBytes = 960;
inline constexpr size_t kMaxBatchEntries = 16;
inline constexpr size_t kLinkReceiveBufferSize = 512;  // nothing the PC expects is longer
// The session tag appended to a tagged packet: uint32 tag counter, then 8 bytes of HMAC.
inline constexpr size_t kSessionTagSize = 12;
inline constexpr size_t kMaxDatagramSize = 1472;  // a tagged packet must fit in this

enum class PacketType : uint8_t {
    Move = 1,  // logged as "LoadSegment"
    PauseMotion = 2,
    ResumeMotion = 3,
    StopMotion = 4,
    ResetController = 5,
    RequestStatus = 6,
    Jog = 7,  // continuous ("Jog") or stepped ("JogSteps")
    StopJog = 8,
    Status = 9,
    SetAxisPosition = 10,
    SetOut1 = 11,
    SetOut2 = 12,
    GetConfig = 13,
    GetConfigReply = 13,  // the board's answer carries the request's type
    SetConfig = 14,
    SaveConfig = 15,
    FeedOverride = 16,
    SegmentBatch = 17,
    SetOut3 = 18,
    ArmResumeAccel = 23,
    SetSpindle = 24,
    ProbeMove = 25,
    ProbeResult = 26,
    QueueFlush = 27,
    FirmwareBegin = 28,
    FirmwareChunk = 29,
    FirmwareEnd = 30,
    FirmwareCancel = 31,
    FirmwareReply = 32,
    FirmwarePackageBegin = 36,
    DiagRequest = 38,
    DiagReply = 39,
    SessionHello = 41,
    SessionReply = 42,
};

inline constexpr uint8_t TypeByte(PacketType t) { return static_cast<uint8_t>(t); }

// The packet's name as the protocol table gives it ("RequestStatus", "SegmentBatch", "Status",
// ...); type 13 is "GetConfig" in both directions; "?" for a type the protocol does not define.
const char* PacketTypeName(uint8_t type);

// Types that are never tagged, even while a session is active: 2, 4, 6, 8, 13, 28, 29, 30, 31,
// 33, 35, 36, 38, 40, 41. Every other type is tagged while a session is active.
bool IsUntaggedType(uint8_t type);
// A packet that can only make the machine safer: an output switched off (SetOut1, SetOut2,
// SetOut3 with state 0), spindle 0, a queue flush. (StopMotion and PauseMotion are untagged
// types anyway.) A board that lost this computer's session takes them untagged
// (ControllerClient::SessionDeclinedAfterLoss).
bool OnlyMakesMachineSafer(const uint8_t* packet, size_t length);

struct PacketHeader {
    uint16_t magic = kLinkMagic;
    uint8_t version = kVersionPlain;
    uint8_t type = 0;
    uint32_t sequence = 0;
};

// The header of the datagram, or false when it is shorter than 8 bytes or has another magic
// (every receiver drops such a datagram first).
bool DecodePacketHeader(const uint8_t* data, size_t length, PacketHeader& out);
void EncodePacketHeader(const PacketHeader& header, uint8_t* out);

// One motion segment on the wire (52 bytes; one per Move packet, up to 16 per SegmentBatch).
struct SegmentEntry {
    uint32_t number = 0;  // segment number; 0 means "none" and is never sent
    float startX = 0, startY = 0, startZ = 0;  // mm, machine coordinates
    float endX = 0, endY = 0, endZ = 0;        // mm
    float entrySpeed = 0;   // mm/s
    float exitSpeed = 0;    // mm/s
    float cruiseSpeed = 0;  // mm/s
    uint16_t rapid = 0;     // 1 = G0, 0 = feed move
};
static_assert(std::is_trivially_copyable_v<SegmentEntry>);

void EncodeSegmentEntry(const SegmentEntry& entry, uint8_t* out);  // writes 52 bytes

// MachineConfig (core/MachineConfig.h) on the wire: 84 bytes.
void EncodeMachineConfig(const MachineConfig& config, uint8_t* out);  // writes 84 bytes
// Reads the first min(length, 84) bytes as the start of the record; the fields that those bytes
// do not cover completely are zero. Returns the number of bytes used.
size_t DecodeMachineConfig(const uint8_t* data, size_t length, MachineConfig& out);

// Machine flags (status byte 24).
inline constexpr uint8_t kFlagMotionActive = 0x01;
inline constexpr uint8_t kFlagJogging = 0x02;
inline constexpr uint8_t kFlagIdle = 0x04;  // queue empty and standing still
inline constexpr uint8_t kFlagHeld = 0x08;  // a commanded pause has been reached
// I/O (status byte 25).
inline constexpr uint8_t kIoOutput1 = 0x01;
inline constexpr uint8_t kIoProbe = 0x02;
// Safety (status byte 26).
inline constexpr uint8_t kSafetyEStop = 0x01;
inline constexpr uint8_t kSafetyLimitX = 0x02;
inline constexpr uint8_t kSafetyLimitY = 0x04;
inline constexpr uint8_t kSafetyLimitZ = 0x08;
inline constexpr uint8_t kSafetyEStopLatched = 0x10;
inline constexpr uint8_t kSafetyDeadMan = 0x20;  // the board stopped: no packet from the PC

// The answer to each RequestStatus (42 bytes, header included).
struct ControllerStatus {
    PacketHeader header;  // type 9, version 1, sequence of the request it answers
    int32_t xSteps = 0, ySteps = 0, zSteps = 0, aSteps = 0;  // motor steps
    uint8_t machineFlags = 0;
    uint8_t io = 0;
    uint8_t safety = 0;
    uint8_t droppedSegments = 0;  // since the board started, saturating at 255
    uint16_t qFill = 0;           // segments waiting in the board's queue
    uint32_t activeSeg = 0;       // segment being executed; 0 = none
    uint32_t lastExecSeg = 0;     // last segment executed; 0 = none
    uint16_t feed = 0;            // mm/min as the board reports it
    uint8_t sessionByte = 0;      // 0 = the board holds no session
    uint8_t reserved41 = 0;
};
static_assert(std::is_trivially_copyable_v<ControllerStatus>);

// Accepts a Status of version 1 and at least 40 bytes; a 40- or 41-byte status reads its missing
// bytes as 0 (a 40-byte one therefore reports session byte 0).
bool DecodeControllerStatus(const uint8_t* data, size_t length, ControllerStatus& out);

// A reply carrying `reply` answers a request numbered `mark` or later: packet numbers wrap, so
// they are compared as a signed 32-bit difference.
inline bool AnswersRequest(uint32_t reply, uint32_t mark) {
    return static_cast<int32_t>(reply - mark) >= 0;
}

// Which accepted status the client keeps: the first one (lastAccepted 0), or one whose sequence
// differs from the last accepted one and lies after it as a signed 32-bit difference. A repeated
// sequence, or one 2^31 or more ahead, is dropped.
bool IsNewerStatusSequence(uint32_t sequence, uint32_t lastAccepted);

// GetConfigReply: the checks in the order the connect sequence logs them.
enum class ConfigReplyCheck {
    Accepted,
    TooShort,               // under 8 bytes
    WrongMagicOrVersion,    // another magic, or version other than 1
    WrongSequence,          // not the sequence of the GetConfig
    WrongType,              // not type 13
    HeaderOnly,             // exactly 8 bytes: the board has no configuration to give
};
ConfigReplyCheck CheckGetConfigReply(const uint8_t* data, size_t length, uint32_t expectedSequence);
// The configuration in an accepted GetConfigReply: min(length - 8, 84) payload bytes, the rest
// zero (a 50-byte reply fills the first 42 bytes). Returns the number of payload bytes used.
size_t DecodeGetConfigReply(const uint8_t* data, size_t length, MachineConfig& out);

struct ProbeResult {
    PacketHeader header;  // sequence of the ProbeMove it answers
    uint8_t resultCode = 0;  // 1 = the probe made contact; other codes are the board's
    int32_t xSteps = 0, ySteps = 0, zSteps = 0;  // motor steps at the end of the probing move
};
inline constexpr uint8_t kProbeContact = 1;
// Accepts type 26 of at least 24 bytes with the sequence of the pending ProbeMove; the version
// is not checked.
bool DecodeProbeResult(const uint8_t* data, size_t length, uint32_t pendingSequence,
                       ProbeResult& out);

struct FirmwareReply {
    PacketHeader header;
    uint8_t status = 0;
    uint8_t reason = 0;
    uint32_t offset = 0;  // where the board wants the image to continue
};
// Accepts type 32 of at least 16 bytes with the expected sequence.
bool DecodeFirmwareReply(const uint8_t* data, size_t length, uint32_t expectedSequence,
                         FirmwareReply& out);

// The whole 46-byte DiagReply.
struct BoardDiag {
    PacketHeader header;  // type 39
    uint32_t uptimeMs = 0;
    uint32_t heapFirst = 0;
    uint32_t heapSecond = 0;
    uint8_t resetCause = 0;  // 1 power-on, 3 software reset, 4 crash, 9 brown-out
    uint8_t fwMajor = 0, fwMinor = 0, fwPatch = 0;
    uint32_t rejectedPackets = 0;
    uint32_t droppedSegments = 0;
    uint16_t maxQueueFill = 0;
    uint8_t inputPins = 0;  // bits 0, 1, 2: active when set
    uint16_t repeatedSegments = 0;
    uint16_t skippedSegments = 0;
};
static_assert(std::is_trivially_copyable_v<BoardDiag>);
// Accepts exactly 46 bytes of type 39; version and sequence are not checked.
bool DecodeBoardDiag(const uint8_t* data, size_t length, BoardDiag& out);

// The board's answer to a SessionHello (276 bytes). Keys are P-256 points, X then Y, each 32
// bytes big-endian; the signature is r then s, 32 bytes each, big-endian.
struct SessionReply {
    PacketHeader header;  // type 42, sequence of the hello
    uint8_t status = 0;   // 0 = a session is offered
    uint8_t identityKind = 0;
    uint8_t sessionByte = 0;
    uint32_t boardIdLow = 0;
    uint32_t boardIdHigh = 0;
    std::array<uint8_t, 64> signingKey{};    // bytes 20..83
    std::array<uint8_t, 64> opaque{};        // bytes 84..147, not used by the session channel
    std::array<uint8_t, 64> ephemeralKey{};  // bytes 148..211
    std::array<uint8_t, 64> signature{};     // bytes 212..275
};
// Accepts exactly 276 bytes of type 42 carrying the hello's sequence.
bool DecodeSessionReply(const uint8_t* data, size_t length, uint32_t helloSequence,
                        SessionReply& out);

// LAN discovery recognises a board by magic, version 1 and type 9 alone, whatever follows.
bool IsDiscoveryReply(const uint8_t* data, size_t length);

// --- Packets the PC sends. Each returns the complete untagged datagram. ---

// The header-only packets: PauseMotion, ResumeMotion, StopMotion, ResetController,
// RequestStatus, StopJog, GetConfig, SaveConfig, ArmResumeAccel, QueueFlush, FirmwareEnd,
// FirmwareCancel, DiagRequest.
WireBytes EncodeSimple(uint8_t type, uint32_t sequence);
WireBytes EncodeMove(uint32_t sequence, const SegmentEntry& entry);
// axis 1 X, 2 Y, 3 Z, 4 A; direction +1 or -1; steps 0 = continuous, else motor steps.
WireBytes EncodeJog(uint32_t sequence, uint8_t axis, int8_t direction, uint16_t steps,
                    double speedMmS);
WireBytes EncodeSetAxisPosition(uint32_t sequence, uint8_t axis, double positionMm);
// SetOut1, SetOut2 or SetOut3 (the type selects the output).
WireBytes EncodeSetOutput(uint8_t type, uint32_t sequence, bool on);
WireBytes EncodeSetConfig(uint32_t sequence, const MachineConfig& config);
WireBytes EncodeFeedOverride(uint32_t sequence, uint16_t percent);
// min(count, 16) entries; empty for a null array or count 0.
WireBytes EncodeSegmentBatch(uint32_t sequence, const SegmentEntry* entries, size_t count);
// Thousandths of the configured maximum spindle speed, 0..1000.
WireBytes EncodeSetSpindle(uint32_t sequence, uint16_t permille);
WireBytes EncodeProbeMove(uint32_t sequence, uint8_t axis, int8_t direction, float speedMmS,
                          float maxTravelMm);
// 32 bytes: image size, MD5 digest; bytes 28..31 are reserved and written as 0.
WireBytes EncodeFirmwareBegin(uint32_t sequence, uint32_t imageSize, const uint8_t* md5Digest16);
// 16 + length bytes; empty unless 1 <= length <= 960.
WireBytes EncodeFirmwareChunk(uint32_t sequence, uint32_t offset, const uint8_t* data,
                              size_t length);
WireBytes EncodeFirmwarePackageBegin(uint32_t sequence, const uint8_t* packageHeader200);
WireBytes EncodeSessionHello(uint32_t sequence, const uint8_t* nonce16,
                             const uint8_t* publicKeyXY64);
