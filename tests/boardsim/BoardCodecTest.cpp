// The simulator's codec against the hand-written golden vectors: it must read every PC packet
// the application produces and produce the board packets byte for byte.
#include "boardsim/BoardCodec.h"

#include <gtest/gtest.h>

#include "link/GoldenPackets.h"

using namespace boardsim;

namespace {

using golden::HexOf;

SimConfig GoldenSimConfig() {
    SimConfig c;
    c.address = 0x01020304;
    c.port = 2055;
    const float steps[3] = {272, 353, 1600}, speeds[3] = {12000, 12000, 4000};
    for (int i = 0; i < 3; ++i) {
        c.stepsPerMm[i] = steps[i];
        c.maxSpeedMmMin[i] = speeds[i];
        c.maxAccelMmS2[i] = 60;
    }
    c.aStepsPerDeg = 20, c.aMaxSpeedDegMin = 3600, c.aMaxAccelDegS2 = 2000;
    c.dirInverted[0] = 1, c.dirInverted[1] = 0, c.dirInverted[2] = 1;
    c.probeEnabled = 1, c.probeInverted = 1;
    c.limitEnabled[0] = 1, c.limitInverted[0] = 0;
    c.limitEnabled[1] = 0, c.limitInverted[1] = 1;
    c.limitEnabled[2] = 1, c.limitInverted[2] = 1;
    c.debounceMs = 20;
    c.estopEnabled = 1, c.estopInverted = 1;
    c.aSlave = 1, c.aSlaveInverted = 0;
    c.fw[0] = 2, c.fw[1] = 3, c.fw[2] = 4;
    c.idLow = 0xDEADBEEF, c.idHigh = 0x0000CAFE;
    return c;
}

// The golden entry 0x11 is a feed move along X alone, from (1, 2, 0.5) to (10, 2, 0.5), entering
// at 0, leaving at 2 and cruising at 10. Both the Move and the first entry of the batch must
// decode to it, so the two paths share one entry layout.
void ExpectEntryA(const SimSegment& s) {
    EXPECT_EQ(0x11u, s.number);
    EXPECT_DOUBLE_EQ(1, s.start[0]);
    EXPECT_DOUBLE_EQ(2, s.start[1]);
    EXPECT_DOUBLE_EQ(0.5, s.start[2]);
    EXPECT_DOUBLE_EQ(10, s.end[0]);
    EXPECT_DOUBLE_EQ(2, s.end[1]);
    EXPECT_DOUBLE_EQ(0.5, s.end[2]);
    EXPECT_DOUBLE_EQ(0, s.entrySpeed);
    EXPECT_DOUBLE_EQ(2, s.exitSpeed);
    EXPECT_DOUBLE_EQ(10, s.cruiseSpeed);
    EXPECT_FALSE(s.rapid);
}

// Each golden PC packet is decoded here and checked field by field against the values it was
// written from.
TEST(BoardCodec, ReadsThePcPackets) {
    Header h;
    const auto status = golden::RequestStatus();
    ASSERT_TRUE(ReadHeader(status.data(), status.size(), h));
    EXPECT_EQ(1, h.version);
    EXPECT_EQ(wire::kRequestStatus, h.type);
    EXPECT_EQ(0x01020304u, h.sequence);
    // Seven bytes is one short of the 8-byte header, so ReadHeader must refuse the buffer rather
    // than read past it.
    EXPECT_FALSE(ReadHeader(status.data(), 7, h));

    for (const auto& c : golden::kSimplePackets) {
        const auto bytes = golden::Hex(c.hex);
        ASSERT_TRUE(ReadHeader(bytes.data(), bytes.size(), h)) << int(c.type);
        EXPECT_EQ(c.type, h.type);
        EXPECT_EQ(c.sequence, h.sequence);
        // Every simple packet is a bare header with no payload.
        EXPECT_EQ(8u, bytes.size());
    }

    const auto move = golden::Move();
    // A Move is 60 bytes: the 8-byte header followed by one 52-byte entry starting at offset 8.
    ASSERT_EQ(60u, move.size());
    ExpectEntryA(ReadSegment(move.data() + 8));

    const auto batch = golden::SegmentBatchAB();
    // A batch has a 12-byte prefix with the entry count at byte 8. Its entries follow at 12 and 64
    // (12 + 52).
    ASSERT_EQ(12u + 2 * 52, batch.size());
    EXPECT_EQ(2, batch[8]);
    ExpectEntryA(ReadSegment(batch.data() + 12));
    const SimSegment b = ReadSegment(batch.data() + 64);
    EXPECT_EQ(0x12u, b.number);
    EXPECT_DOUBLE_EQ(12, b.end[1]);
    EXPECT_DOUBLE_EQ(100, b.cruiseSpeed);
    EXPECT_TRUE(b.rapid);

    // The continuous jog carries 0 steps and the stepped one carries 400. The axis is 3 with
    // direction -1 in the first and 1 with direction 1 in the second, so axis and sign are both
    // checked in two ways.
    const JogCommand j = ReadJog(golden::JogContinuous().data());
    EXPECT_EQ(3, j.axis);
    EXPECT_EQ(-1, j.direction);
    EXPECT_EQ(0, j.steps);
    EXPECT_DOUBLE_EQ(5.0, j.speedMmS);
    const JogCommand s = ReadJog(golden::JogSteps().data());
    EXPECT_EQ(1, s.axis);
    EXPECT_EQ(1, s.direction);
    EXPECT_EQ(400, s.steps);
    EXPECT_DOUBLE_EQ(12.5, s.speedMmS);

    const auto setPos = golden::SetAxisPosition();
    EXPECT_EQ(2, ReadAxisOf(setPos.data()));
    EXPECT_DOUBLE_EQ(-3.25, ReadAxisPosition(setPos.data()));
    EXPECT_EQ(1, golden::SetOut1On()[8]);
    EXPECT_EQ(0, golden::SetOut3Off()[8]);
    // The 16-bit payload value starts right after the 8-byte header.
    EXPECT_EQ(120, ReadU16At(golden::FeedOverride().data(), 8));
    EXPECT_EQ(750, ReadU16At(golden::SetSpindle().data(), 8));

    const ProbeCommand p = ReadProbe(golden::ProbeMove().data());
    EXPECT_EQ(3, p.axis);
    EXPECT_EQ(-1, p.direction);
    EXPECT_FLOAT_EQ(2.0f, p.speedMmS);
    EXPECT_FLOAT_EQ(20.0f, p.maxTravelMm);

    const auto setConfig = golden::SetConfig();
    // 92 bytes is the 8-byte header plus the 84-byte config body that WriteConfig fills below.
    ASSERT_EQ(92u, setConfig.size());
    const SimConfig c = ReadConfig(setConfig.data() + 8);
    const SimConfig g = GoldenSimConfig();
    EXPECT_EQ(g.address, c.address);
    EXPECT_EQ(2055, c.port);
    // Per-axis fields are compared inside a loop so that a failure names the axis through << i.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.stepsPerMm[i], c.stepsPerMm[i]) << i;
        EXPECT_EQ(g.maxSpeedMmMin[i], c.maxSpeedMmMin[i]) << i;
        EXPECT_EQ(g.maxAccelMmS2[i], c.maxAccelMmS2[i]) << i;
        EXPECT_EQ(g.dirInverted[i], c.dirInverted[i]) << i;
        EXPECT_EQ(g.limitEnabled[i], c.limitEnabled[i]) << i;
        EXPECT_EQ(g.limitInverted[i], c.limitInverted[i]) << i;
    }
    EXPECT_EQ(20.0f, c.aStepsPerDeg);
    EXPECT_EQ(3600.0f, c.aMaxSpeedDegMin);
    EXPECT_EQ(2000.0f, c.aMaxAccelDegS2);
    EXPECT_EQ(20, c.debounceMs);
    EXPECT_EQ(1, c.estopEnabled);
    EXPECT_EQ(1, c.aSlave);
    EXPECT_EQ(4, c.fw[2]);
    EXPECT_EQ(0xDEADBEEFu, c.idLow);
    EXPECT_EQ(0xCAFEu, c.idHigh);
}

// The values reach past single bytes and the positive range: -1, 0x01020304 across all four bytes,
// 300 and 0x102 in 16-bit fields, and 0x12345 in heapA. A field with the wrong width, byte order
// or signedness therefore changes the output.
TEST(BoardCodec, WritesTheBoardPacketsByteForByte) {
    StatusReport st;
    st.steps[0] = 1000, st.steps[1] = -1, st.steps[2] = 0x01020304, st.steps[3] = 0;
    st.flags = 0x05, st.io = 0x03, st.safety = 0x12, st.dropped = 7;
    st.queueFill = 300, st.activeSeg = 100, st.lastExecSeg = 99, st.feedMmMin = 1500;
    st.session = 0xA5;

    DiagReport d;
    d.uptimeMs = 3600000, d.heapA = 0x12345, d.heapB = 1000, d.resetCause = 4;
    d.fw[0] = 1, d.fw[1] = 2, d.fw[2] = 3;
    d.rejected = 5, d.dropped = 2, d.maxQueueFill = 256, d.pins = 0x05;
    d.repeated = 3, d.skipped = 0x102;

    // 0x7FFFFFFF is the largest int32, so the top byte is filled without the sign bit.
    const int32_t probeSteps[3] = {10, -20, 0x7FFFFFFF};

    SessionAnswer a;
    a.status = 0, a.identityKind = 1, a.sessionByte = 0x7C;
    a.idLow = 0x12345678, a.idHigh = 0x1234;
    // Each 64-byte field is filled from golden::Ramp with its own base: 0x00, 0x40, 0x80 and 0xC0.
    const auto fill = [](std::array<uint8_t, 64>& arr, uint8_t base) {
        const auto r = golden::Ramp(base);
        std::copy(r.begin(), r.end(), arr.begin());
    };
    fill(a.signingKey, 0x00);
    fill(a.opaque, 0x40);
    fill(a.ephemeralKey, 0x80);
    fill(a.signature, 0xC0);

    struct Case {
        const char* name;
        Bytes actual;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"Status", WriteStatus(0x102, st), golden::Status()},
        {"GetConfigReply", WriteConfigReply(0x0D, GoldenSimConfig()), golden::GetConfigReply()},
        {"DiagReply", WriteDiag(5, d), golden::DiagReply()},
        {"ProbeResult", WriteProbeResult(0x2A, 1, probeSteps), golden::ProbeResult()},
        {"FirmwareReply", WriteFirmwareReply(0x3E9, 2, 0, 1920), golden::FirmwareReply()},
        {"SessionReply", WriteSessionReply(0x33, a), golden::SessionReply()},
    };
    // Comparing as hex strings makes a failure print readable bytes, tagged with the case name.
    for (const auto& c : cases) EXPECT_EQ(HexOf(c.expected), HexOf(c.actual)) << c.name;
}

TEST(BoardCodec, ConfigSurvivesReadAndWriteIncludingReservedBytes) {
    auto bytes = golden::Hex(golden::kConfig);
    bytes[57] = 0x5A;  // reserved, yet compared and sent like the others
    bytes[75] = 0xA5;
    uint8_t out[84];
    // The config goes through ReadConfig and WriteConfig. All 84 bytes are then compared, so every
    // byte, reserved or not, must come through unchanged.
    WriteConfig(out, ReadConfig(bytes.data()));
    EXPECT_EQ(HexOf(bytes), HexOf(std::vector<uint8_t>(out, out + 84)));
}

}  // namespace
