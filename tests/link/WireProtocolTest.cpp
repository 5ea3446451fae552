/*
 * Checks the board link's wire format against golden byte strings. Encoders get fixed inputs (two
 * segment entries and a machine config built here) and must match their golden packet byte for
 * byte. Decoders get golden replies and then truncated or single-byte-patched copies, which shows
 * the lengths, magic, version, type and sequence values each one accepts. Further tests cover
 * status-sequence ordering across the wrap, the untagged packet types, and which packets only make
 * the machine safer.
 */
#include "link/WireProtocol.h"

#include <gtest/gtest.h>

#include "link/GoldenPackets.h"

namespace {

using golden::HexOf;

// Equal vectors, shown as hex when they differ.
#define EXPECT_BYTES(expected, actual) EXPECT_EQ(HexOf(expected), HexOf(actual))

// EntryA and EntryB meet at (10, 2) and differ in number, speeds and rapid flag. The golden Move
// and SegmentBatchAB bytes use exactly these values, so changing any of them breaks the match.
SegmentEntry EntryA() {
    SegmentEntry e;
    e.number = 0x11;
    e.startX = 1, e.startY = 2, e.startZ = 0.5f;
    e.endX = 10, e.endY = 2, e.endZ = 0.5f;
    e.entrySpeed = 0, e.exitSpeed = 2, e.cruiseSpeed = 10;
    e.rapid = 0;
    return e;
}

SegmentEntry EntryB() {
    SegmentEntry e;
    e.number = 0x12;
    e.startX = 10, e.startY = 2, e.startZ = 0.5f;
    e.endX = 10, e.endY = 12, e.endZ = 0.5f;
    e.entrySpeed = 2, e.exitSpeed = 0, e.cruiseSpeed = 100;
    e.rapid = 1;
    return e;
}

// Mostly distinct field values, so a field encoded at the wrong offset shows up in the golden
// SetConfig bytes. The decoded GetConfig reply must equal this same value.
MachineConfig GoldenConfig() {
    MachineConfig c;
    c.boardAddress = (1u << 24) | (2u << 16) | (3u << 8) | 4u;  // 1.2.3.4
    c.boardPort = 2055;
    c.xStepsPerMm = 272, c.yStepsPerMm = 353, c.zStepsPerMm = 1600;
    c.xMaxSpeedMmMin = 12000, c.yMaxSpeedMmMin = 12000, c.zMaxSpeedMmMin = 4000;
    c.xMaxAccelMmS2 = 60, c.yMaxAccelMmS2 = 60, c.zMaxAccelMmS2 = 60;
    c.aStepsPerDeg = 20, c.aMaxSpeedDegMin = 3600, c.aMaxAccelDegS2 = 2000;
    c.xDirInverted = 1, c.yDirInverted = 0, c.zDirInverted = 1;
    c.probeEnabled = 1, c.probeInverted = 1;
    c.xLimitEnabled = 1, c.xLimitInverted = 0;
    c.yLimitEnabled = 0, c.yLimitInverted = 1;
    c.zLimitEnabled = 1, c.zLimitInverted = 1;
    c.limitDebounceMs = 20;
    c.estopEnabled = 1, c.estopInverted = 1;
    c.aSlave = 1, c.aSlaveInverted = 0;
    c.fwMajor = 2, c.fwMinor = 3, c.fwPatch = 4;
    c.boardIdLow = 0xDEADBEEF, c.boardIdHigh = 0x0000CAFE;
    return c;
}

// Each case pairs one encoder call with its golden packet, and SCOPED_TRACE names the failing
// case. The header-only packets in kSimplePackets are checked after them.
TEST(WireEncode, PcPacketsMatchTheGoldenBytes) {
    const uint8_t digest[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8_t chunk[3] = {0xAA, 0xBB, 0xCC};
    const auto packageHeader = golden::Ramp(0x00, 200);
    const auto nonce = golden::Ramp(0x10, 16);
    const auto key = golden::Ramp(0x50);
    const SegmentEntry ab[2] = {EntryA(), EntryB()};
    struct Case {
        const char* name;
        WireBytes actual;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"RequestStatus", EncodeSimple(6, 0x01020304), golden::RequestStatus()},
        {"Move", EncodeMove(7, EntryA()), golden::Move()},
        {"Jog", EncodeJog(9, 3, -1, 0, 5.0), golden::JogContinuous()},
        {"JogSteps", EncodeJog(0x0A, 1, +1, 400, 12.5), golden::JogSteps()},
        {"SetAxisPosition", EncodeSetAxisPosition(0x0B, 2, -3.25), golden::SetAxisPosition()},
        {"SetOut1", EncodeSetOutput(11, 0x0C, true), golden::SetOut1On()},
        {"SetOut3", EncodeSetOutput(18, 0x0D, false), golden::SetOut3Off()},
        {"SetConfig", EncodeSetConfig(0x0E, GoldenConfig()), golden::SetConfig()},
        {"FeedOverride", EncodeFeedOverride(0x0F, 120), golden::FeedOverride()},
        {"SegmentBatch", EncodeSegmentBatch(0x10, ab, 2), golden::SegmentBatchAB()},
        {"SetSpindle", EncodeSetSpindle(0x11, 750), golden::SetSpindle()},
        {"ProbeMove", EncodeProbeMove(0x12, 3, -1, 2.0f, 20.0f), golden::ProbeMove()},
        {"FirmwareBegin", EncodeFirmwareBegin(0x3E9, 0x12345, digest), golden::FirmwareBegin()},
        {"FirmwareChunk", EncodeFirmwareChunk(0x3EA, 960, chunk, 3), golden::FirmwareChunk()},
        {"FirmwarePackageBegin", EncodeFirmwarePackageBegin(0x3EB, packageHeader.data()),
         golden::FirmwarePackageBegin()},
        {"SessionHello", EncodeSessionHello(0x44, nonce.data(), key.data()),
         golden::SessionHello()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_BYTES(c.expected, c.actual);
    }
    for (const auto& c : golden::kSimplePackets) {
        SCOPED_TRACE(PacketTypeName(c.type));
        EXPECT_BYTES(golden::Hex(c.hex), EncodeSimple(c.type, c.sequence));
    }
}

// Sixteen entries encode to 844 bytes. A request for 20 is clamped to 16, which the count byte at
// offset 8 shows, and 844 plus kSessionTagSize gives 856. Zero entries or a null pointer produce
// an empty vector.
TEST(WireEncode, BatchSizesAndLimits) {
    std::vector<SegmentEntry> entries(20, EntryA());
    EXPECT_EQ(844u, EncodeSegmentBatch(1, entries.data(), 16).size());
    // A request for more than 16 entries sends 16.
    const WireBytes capped = EncodeSegmentBatch(1, entries.data(), 20);
    EXPECT_EQ(844u, capped.size());
    EXPECT_EQ(16, capped[8]);
    EXPECT_EQ(844u + kSessionTagSize, 856u);
    EXPECT_TRUE(EncodeSegmentBatch(1, entries.data(), 0).empty());
    EXPECT_TRUE(EncodeSegmentBatch(1, nullptr, 3).empty());

    // The array is one byte past kFirmwareChunkMaxBytes, so the over-limit call still points at
    // real bytes. A chunk packet is a 16-byte header plus 1 to 960 data bytes.
    const uint8_t data[kFirmwareChunkMaxBytes + 1] = {};
    EXPECT_EQ(16u + 960u, EncodeFirmwareChunk(1, 0, data, 960).size());
    EXPECT_TRUE(EncodeFirmwareChunk(1, 0, data, 961).empty());
    EXPECT_TRUE(EncodeFirmwareChunk(1, 0, data, 0).empty());
}

TEST(WireEncode, AddressAndPortTravelLittleEndian) {
    uint8_t b[kMachineConfigSize];
    EncodeMachineConfig(GoldenConfig(), b);
    EXPECT_EQ(golden::Hex("04 03 02 01 07 08"), std::vector<uint8_t>(b, b + 6));
}

TEST(WireDecode, StatusFieldsFromTheGoldenBytes) {
    ControllerStatus s;
    ASSERT_TRUE(DecodeControllerStatus(golden::Status().data(), 42, s));
    EXPECT_EQ(0x102u, s.header.sequence);
    EXPECT_EQ(1000, s.xSteps);
    EXPECT_EQ(-1, s.ySteps);
    EXPECT_EQ(0x01020304, s.zSteps);
    EXPECT_EQ(0, s.aSteps);
    EXPECT_EQ(kFlagMotionActive | kFlagIdle, s.machineFlags);
    EXPECT_EQ(kIoOutput1 | kIoProbe, s.io);
    EXPECT_EQ(kSafetyLimitX | kSafetyEStopLatched, s.safety);
    EXPECT_EQ(7, s.droppedSegments);
    EXPECT_EQ(300, s.qFill);
    EXPECT_EQ(100u, s.activeSeg);
    EXPECT_EQ(99u, s.lastExecSeg);
    EXPECT_EQ(1500, s.feed);
    EXPECT_EQ(0xA5, s.sessionByte);
}

// A status needs at least 40 bytes. With 41 bytes the session byte is kept, with 40 it reads as 0,
// and reserved byte 41 is taken only from a full 42-byte status. Patching the magic (offset 0),
// the version (2) or the type (3) drops the status.
TEST(WireDecode, StatusAcceptanceByLengthVersionAndType) {
    struct Case {
        const char* name;
        size_t length;
        int patchOffset;  // -1: none
        uint8_t patchValue;
        bool accepted;
        uint8_t sessionByte;  // when accepted
    } cases[] = {
        {"full 42 bytes", 42, -1, 0, true, 0xA5},
        {"41 bytes keeps the session byte", 41, -1, 0, true, 0xA5},
        {"40 bytes reads session byte 0", 40, -1, 0, true, 0},
        {"39 bytes is dropped", 39, -1, 0, false, 0},
        {"7 bytes is dropped", 7, -1, 0, false, 0},
        {"version 2 is dropped", 42, 2, 2, false, 0},
        {"another type is dropped", 42, 3, 13, false, 0},
        {"another magic is dropped", 42, 0, 0x9B, false, 0},
    };
    for (const auto& c : cases) {
        auto bytes = golden::Status();
        bytes[41] = 0x77;  // reserved: must read as 0 when missing
        if (c.patchOffset >= 0) bytes[c.patchOffset] = c.patchValue;
        ControllerStatus s;
        // Starts at 0xEE so that the 40-byte case proves the decoder writes 0 instead of keeping
        // the old value.
        s.sessionByte = 0xEE;
        EXPECT_EQ(c.accepted, DecodeControllerStatus(bytes.data(), c.length, s)) << c.name;
        if (c.accepted) {
            EXPECT_EQ(c.sessionByte, s.sessionByte) << c.name;
            EXPECT_EQ(c.length == 42 ? 0x77 : 0, s.reserved41) << c.name;
            EXPECT_EQ(1500, s.feed) << c.name;
        }
    }
}

// A sequence is newer when sequence minus last, taken unsigned, is between 1 and 2^31 - 1, and a
// last of 0 accepts both 5 and 0. Across the wrap, 2 - 0xFFFFFFFE = 4 modulo 2^32, so 2 is newer.
// A lead of exactly 2^31 counts as behind.
TEST(WireDecode, StatusSequenceOrdering) {
    struct Case {
        uint32_t sequence, last;
        bool newer;
    } cases[] = {
        {5, 0, true},            // nothing accepted yet: any sequence
        {0, 0, true},
        {6, 5, true},
        {5, 5, false},           // a repeat
        {4, 5, false},           // older
        {5 + 0x7FFFFFFFu, 5, true},
        {5 + 0x80000000u, 5, false},  // 2^31 ahead counts as behind
        {2, 0xFFFFFFFEu, true},  // across the wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.newer, IsNewerStatusSequence(c.sequence, c.last))
            << c.sequence << " after " << c.last;
}

// The golden reply gives 84 config bytes after its 8-byte header, and the result must equal
// GoldenConfig.
TEST(WireDecode, ConfigReplyChecksAndPartialCopy) {
    const auto reply = golden::GetConfigReply();
    MachineConfig c;
    ASSERT_EQ(ConfigReplyCheck::Accepted, CheckGetConfigReply(reply.data(), reply.size(), 0x0D));
    EXPECT_EQ(84u, DecodeGetConfigReply(reply.data(), reply.size(), c));
    EXPECT_EQ(GoldenConfig(), c);

    // A 50-byte reply fills the first 42 bytes (up to the Z acceleration) and leaves the rest 0.
    EXPECT_EQ(42u, DecodeGetConfigReply(reply.data(), 50, c));
    MachineConfig expected;
    const MachineConfig g = GoldenConfig();
    expected.boardAddress = g.boardAddress;
    expected.boardPort = g.boardPort;
    expected.xStepsPerMm = g.xStepsPerMm, expected.yStepsPerMm = g.yStepsPerMm;
    expected.zStepsPerMm = g.zStepsPerMm;
    expected.xMaxSpeedMmMin = g.xMaxSpeedMmMin, expected.yMaxSpeedMmMin = g.yMaxSpeedMmMin;
    expected.zMaxSpeedMmMin = g.zMaxSpeedMmMin;
    expected.xMaxAccelMmS2 = g.xMaxAccelMmS2, expected.yMaxAccelMmS2 = g.yMaxAccelMmS2;
    expected.zMaxAccelMmS2 = g.zMaxAccelMmS2;
    EXPECT_EQ(expected, c);

    // Each defect has its own result: fewer than 8 bytes, a wrong magic (offset 1) or version
    // (offset 2), a sequence other than the one requested, or a wrong type (offset 3). Exactly 8
    // bytes gives HeaderOnly.
    struct Case {
        const char* name;
        size_t length;
        int patchOffset;
        uint8_t patchValue;
        uint32_t expectedSequence;
        ConfigReplyCheck check;
    } cases[] = {
        {"short", 7, -1, 0, 0x0D, ConfigReplyCheck::TooShort},
        {"magic", 92, 1, 0x3D, 0x0D, ConfigReplyCheck::WrongMagicOrVersion},
        {"version", 92, 2, 2, 0x0D, ConfigReplyCheck::WrongMagicOrVersion},
        {"sequence", 92, -1, 0, 0x0E, ConfigReplyCheck::WrongSequence},
        {"type", 92, 3, 9, 0x0D, ConfigReplyCheck::WrongType},
        {"header only", 8, -1, 0, 0x0D, ConfigReplyCheck::HeaderOnly},
    };
    for (const auto& k : cases) {
        auto bytes = reply;
        if (k.patchOffset >= 0) bytes[k.patchOffset] = k.patchValue;
        EXPECT_EQ(k.check, CheckGetConfigReply(bytes.data(), k.length, k.expectedSequence))
            << k.name;
    }
}

// A probe result must answer sequence 0x2A, 23 bytes are too few, and the version byte is ignored.
// A firmware reply must answer its own sequence, and 15 bytes are too few. A diagnostics reply
// must be exactly 46 bytes. A session reply must be exactly kSessionReplySize bytes and answer
// hello 0x33.
TEST(WireDecode, ProbeFirmwareDiagAndSessionReplies) {
    ProbeResult p;
    auto probe = golden::ProbeResult();
    ASSERT_TRUE(DecodeProbeResult(probe.data(), probe.size(), 0x2A, p));
    EXPECT_EQ(kProbeContact, p.resultCode);
    EXPECT_EQ(10, p.xSteps);
    EXPECT_EQ(-20, p.ySteps);
    EXPECT_EQ(0x7FFFFFFF, p.zSteps);
    EXPECT_FALSE(DecodeProbeResult(probe.data(), probe.size(), 0x29, p)) << "older ProbeMove";
    EXPECT_FALSE(DecodeProbeResult(probe.data(), 23, 0x2A, p)) << "23 bytes";
    probe[2] = 2;  // the version is not checked
    EXPECT_TRUE(DecodeProbeResult(probe.data(), probe.size(), 0x2A, p));

    FirmwareReply f;
    const auto fwReply = golden::FirmwareReply();
    ASSERT_TRUE(DecodeFirmwareReply(fwReply.data(), fwReply.size(), 0x3E9, f));
    EXPECT_EQ(2, f.status);
    EXPECT_EQ(0, f.reason);
    EXPECT_EQ(1920u, f.offset);
    EXPECT_FALSE(DecodeFirmwareReply(fwReply.data(), 15, 0x3E9, f));
    EXPECT_FALSE(DecodeFirmwareReply(fwReply.data(), fwReply.size(), 0x3EA, f));

    BoardDiag d;
    auto diag = golden::DiagReply();
    ASSERT_TRUE(DecodeBoardDiag(diag.data(), diag.size(), d));
    EXPECT_EQ(3600000u, d.uptimeMs);
    EXPECT_EQ(0x12345u, d.heapFirst);
    EXPECT_EQ(1000u, d.heapSecond);
    EXPECT_EQ(4, d.resetCause);
    EXPECT_EQ(1, d.fwMajor);
    EXPECT_EQ(2, d.fwMinor);
    EXPECT_EQ(3, d.fwPatch);
    EXPECT_EQ(5u, d.rejectedPackets);
    EXPECT_EQ(2u, d.droppedSegments);
    EXPECT_EQ(256, d.maxQueueFill);
    EXPECT_EQ(0x05, d.inputPins);
    EXPECT_EQ(3, d.repeatedSegments);
    EXPECT_EQ(0x102, d.skippedSegments);
    diag.push_back(0);
    EXPECT_FALSE(DecodeBoardDiag(diag.data(), diag.size(), d)) << "47 bytes";
    EXPECT_FALSE(DecodeBoardDiag(diag.data(), 45, d)) << "45 bytes";

    SessionReply r;
    auto sess = golden::SessionReply();
    ASSERT_EQ(kSessionReplySize, sess.size());
    ASSERT_TRUE(DecodeSessionReply(sess.data(), sess.size(), 0x33, r));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(1, r.identityKind);
    EXPECT_EQ(0x7C, r.sessionByte);
    EXPECT_EQ(0x12345678u, r.boardIdLow);
    EXPECT_EQ(0x1234u, r.boardIdHigh);
    EXPECT_EQ(golden::Ramp(0x00), std::vector<uint8_t>(r.signingKey.begin(), r.signingKey.end()));
    EXPECT_EQ(golden::Ramp(0x80),
              std::vector<uint8_t>(r.ephemeralKey.begin(), r.ephemeralKey.end()));
    EXPECT_EQ(golden::Ramp(0xC0), std::vector<uint8_t>(r.signature.begin(), r.signature.end()));
    EXPECT_FALSE(DecodeSessionReply(sess.data(), 275, 0x33, r)) << "275 bytes";
    sess.push_back(0);
    EXPECT_FALSE(DecodeSessionReply(sess.data(), 277, 0x33, r)) << "277 bytes";
    EXPECT_FALSE(DecodeSessionReply(sess.data(), 276, 0x34, r)) << "other hello";
}

// A header needs 8 bytes. IsDiscoveryReply accepts those 8 bytes alone, so the status packet
// passes, but a version of 2 does not.
TEST(WireDecode, HeaderAndDiscoveryRecognition) {
    const auto status = golden::Status();
    PacketHeader h;
    EXPECT_FALSE(DecodePacketHeader(status.data(), 7, h));
    ASSERT_TRUE(DecodePacketHeader(status.data(), 8, h));
    EXPECT_EQ(kLinkMagic, h.magic);
    EXPECT_EQ(9, h.type);
    EXPECT_TRUE(IsDiscoveryReply(status.data(), 8)) << "whatever follows";
    auto v2 = status;
    v2[2] = 2;
    EXPECT_FALSE(IsDiscoveryReply(v2.data(), v2.size())) << "version 2";
}

// All 256 type values are checked, so adding or removing one untagged type fails the test. Type 19
// has no name and reads as "?".
TEST(WireProtocol, UntaggedSetAndNames) {
    const int untagged[] = {2, 4, 6, 8, 13, 28, 29, 30, 31, 33, 35, 36, 38, 40, 41};
    for (int t = 0; t < 256; ++t) {
        bool expected = false;
        for (int u : untagged) expected = expected || (u == t);
        EXPECT_EQ(expected, IsUntaggedType(static_cast<uint8_t>(t))) << "type " << t;
    }
    EXPECT_STREQ("RequestStatus", PacketTypeName(6));
    EXPECT_STREQ("SegmentBatch", PacketTypeName(17));
    EXPECT_STREQ("QueueFlush", PacketTypeName(27));
    EXPECT_STREQ("?", PacketTypeName(19));
}

// What a board that lost the session takes untagged: only what switches off or stops.
TEST(WireProtocol, OnlyTheOffCommandsMakeTheMachineSafer) {
    // An output-off packet cut to its 8-byte header, so the state byte that would show "off" is
    // missing.
    const WireBytes shortOff = [] {
        WireBytes p = EncodeSetOutput(11, 1, false);
        p.resize(8);
        return p;
    }();
    const struct {
        const char* what;
        WireBytes packet;
        bool safer;
    } cases[] = {
        {"output 1 off", EncodeSetOutput(11, 1, false), true},
        {"output 2 off", EncodeSetOutput(12, 1, false), true},
        {"output 3 off", EncodeSetOutput(18, 1, false), true},
        {"output 1 on", EncodeSetOutput(11, 1, true), false},
        {"spindle 0", EncodeSetSpindle(1, 0), true},
        {"spindle 500", EncodeSetSpindle(1, 500), false},
        {"queue flush", EncodeSimple(27, 1), true},
        {"reset", EncodeSimple(5, 1), false},
        {"resume", EncodeSimple(3, 1), false},
        {"an output packet without its state byte", shortOff, false},
    };
    // Output types 11, 12 and 18 switched off, spindle 0 and type 27 count as safer. Switching on,
    // a nonzero spindle, type 5 and type 3 do not.
    for (const auto& c : cases)
        EXPECT_EQ(c.safer, OnlyMakesMachineSafer(c.packet.data(), c.packet.size())) << c.what;
}

}  // namespace
