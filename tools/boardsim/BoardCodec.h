#pragma once
// The simulator's own codec of the board protocol: it decodes what the PC sends and encodes what
// the board answers. It is written from the protocol tables (docs/protocol.md) independently of
// the application's link library, on purpose: a field that one side gets wrong must make a test
// fail rather than pass on both sides.
//
// All multi-byte fields are little-endian; reserved bytes are written as 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace boardsim {

using Bytes = std::vector<uint8_t>;

namespace wire {
constexpr uint16_t kMagic = 0x3C9A;
constexpr size_t kHeader = 8;
constexpr size_t kEntry = 52;
constexpr size_t kConfig = 84;
constexpr size_t kStatus = 42;
constexpr size_t kDiag = 46;
constexpr size_t kHello = 88;
constexpr size_t kSessionReply = 276;
constexpr size_t kProbeResult = 24;
constexpr size_t kFirmwareReply = 16;
constexpr size_t kMaxBatch = 16;

// Packet types as the board sees them.
enum Type : uint8_t {
    kMove = 1,
    kPause = 2,
    kResume = 3,
    kStop = 4,
    kReset = 5,
    kRequestStatus = 6,
    kJog = 7,
    kStopJog = 8,
    kStatusReply = 9,
    kSetAxisPosition = 10,
    kSetOut1 = 11,
    kSetOut2 = 12,
    kGetConfig = 13,
    kSetConfig = 14,
    kSaveConfig = 15,
    kFeedOverride = 16,
    kSegmentBatch = 17,
    kSetOut3 = 18,
    kArmResumeAccel = 23,
    kSetSpindle = 24,
    kProbeMove = 25,
    kProbeResultReply = 26,
    kQueueFlush = 27,
    kFirmwareBegin = 28,
    kFirmwareChunk = 29,
    kFirmwareEnd = 30,
    kFirmwareCancel = 31,
    kFirmwareReplyType = 32,
    kFirmwarePackageBegin = 36,
    kDiagRequest = 38,
    kDiagReplyType = 39,
    kSessionHello = 41,
    kSessionReplyType = 42,
};

// Short name of a type for the receive log ("Move", "SegmentBatch", ...; "type<N>" otherwise).
const char* TypeName(uint8_t type);
// The types that travel without the session tag even while a session is active.
bool IsUntagged(uint8_t type);
}  // namespace wire

struct Header {
    uint16_t magic = wire::kMagic;
    uint8_t version = 1;
    uint8_t type = 0;
    uint32_t sequence = 0;
};
// False under 8 bytes or with another magic.
bool ReadHeader(const uint8_t* p, size_t n, Header& h);
void WriteHeader(uint8_t* p, uint8_t type, uint32_t sequence, uint8_t version = 1);

// One SegmentEntry as the board reads it (floats widened to double; mm and mm/s).
struct SimSegment {
    uint32_t number = 0;
    double start[3] = {0, 0, 0};
    double end[3] = {0, 0, 0};
    double entrySpeed = 0, exitSpeed = 0, cruiseSpeed = 0;
    bool rapid = false;
};
SimSegment ReadSegment(const uint8_t* p);

// The board's configuration record.
struct SimConfig {
    uint32_t address = 0;  // first dotted number in the top byte
    uint16_t port = 0;
    float stepsPerMm[3] = {272, 353, 1600};
    float maxSpeedMmMin[3] = {12000, 12000, 4000};
    float maxAccelMmS2[3] = {60, 60, 60};
    float aStepsPerDeg = 17.778f, aMaxSpeedDegMin = 3600, aMaxAccelDegS2 = 2000;
    uint8_t dirInverted[3] = {0, 0, 0};
    uint8_t byte57 = 0;
    uint8_t probeEnabled = 1, probeInverted = 1;
    uint8_t limitEnabled[3] = {1, 1, 1};
    uint8_t limitInverted[3] = {1, 1, 1};
    uint16_t debounceMs = 20;
    uint8_t estopEnabled = 1, estopInverted = 1;
    uint8_t aSlave = 1, aSlaveInverted = 0;
    uint8_t fw[3] = {0, 0, 0};
    uint8_t byte75 = 0;
    uint32_t idLow = 0, idHigh = 0;
};
SimConfig ReadConfig(const uint8_t* p);   // 84 bytes
void WriteConfig(uint8_t* p, const SimConfig& c);  // 84 bytes

// Fields of a Jog, SetAxisPosition, SetOutN, FeedOverride, SetSpindle and ProbeMove packet.
struct JogCommand {
    uint8_t axis = 0;
    int8_t direction = 0;
    uint16_t steps = 0;     // 0 = continuous
    double speedMmS = 0;
};
JogCommand ReadJog(const uint8_t* packet);
struct ProbeCommand {
    uint8_t axis = 0;
    int8_t direction = 0;
    float speedMmS = 0;
    float maxTravelMm = 0;
};
ProbeCommand ReadProbe(const uint8_t* packet);
uint8_t ReadAxisOf(const uint8_t* packet);           // SetAxisPosition byte 8
double ReadAxisPosition(const uint8_t* packet);      // SetAxisPosition bytes 12..19
uint16_t ReadU16At(const uint8_t* packet, size_t offset);
uint32_t ReadU32At(const uint8_t* packet, size_t offset);

// The status as the board builds it.
struct StatusReport {
    int32_t steps[4] = {0, 0, 0, 0};
    uint8_t flags = 0, io = 0, safety = 0, dropped = 0;
    uint16_t queueFill = 0;
    uint32_t activeSeg = 0, lastExecSeg = 0;
    uint16_t feedMmMin = 0;
    uint8_t session = 0;
};
// The full 42-byte status; a caller that wants a short one truncates it.
Bytes WriteStatus(uint32_t sequence, const StatusReport& s);
Bytes WriteConfigReply(uint32_t sequence, const SimConfig& c);

struct DiagReport {
    uint32_t uptimeMs = 0, heapA = 0, heapB = 0;
    uint8_t resetCause = 1;
    uint8_t fw[3] = {0, 0, 0};
    uint32_t rejected = 0, dropped = 0;
    uint16_t maxQueueFill = 0;
    uint8_t pins = 0;
    uint16_t repeated = 0, skipped = 0;
};
Bytes WriteDiag(uint32_t sequence, const DiagReport& d);
Bytes WriteProbeResult(uint32_t sequence, uint8_t code, const int32_t steps[3]);
Bytes WriteFirmwareReply(uint32_t sequence, uint8_t status, uint8_t reason, uint32_t offset);

struct SessionAnswer {
    uint8_t status = 1;  // 0 = a session is offered
    uint8_t identityKind = 0;
    uint8_t sessionByte = 0;
    uint32_t idLow = 0, idHigh = 0;
    std::array<uint8_t, 64> signingKey{}, opaque{}, ephemeralKey{}, signature{};
};
Bytes WriteSessionReply(uint32_t sequence, const SessionAnswer& a);

}  // namespace boardsim
