/*
 * Checks the session handshake against fixed known-answer vectors, then shows how single-byte
 * damage to the reply is handled. A hello built from a fixed client scalar and nonce is paired
 * with the KAT reply, and the transcript, CheckReply's result, the derived key, the board id and a
 * tagged packet are compared with the vectors. Some edits make CheckReply refuse the reply
 * outright. Others leave a reply that is accepted but derives no key.
 */
#include "link/SessionCrypto.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/Hex.h"
#include "common/SessionKat.h"
#include "link/ByteOrder.h"

using testhex::Array;
using testhex::Bytes;
using testhex::Text;

namespace {

// Rebuilds the hello that the vectors were computed from. MakeHelloWith takes the key pair by
// move, so every call builds a fresh pair.
SessionHello KatHello() {
    crypto::P256KeyPair client;
    EXPECT_TRUE(client.FromPrivateScalar(Array<32>(sessionkat::kClientScalar)));
    SessionHello hello;
    SessionCrypto::MakeHelloWith(sessionkat::kSequence, Array<16>(sessionkat::kNonce),
                                 std::move(client), hello);
    return hello;
}

// The KAT reply re-signed after `edit`, so that only the edited field is wrong.
std::vector<uint8_t> ResignedReply(const std::function<void(std::vector<uint8_t>&)>& edit) {
    auto reply = Bytes(sessionkat::kReply);
    edit(reply);
    const auto hello = Bytes(sessionkat::kHello);
    SessionReply decoded;
    EXPECT_TRUE(DecodeSessionReply(reply.data(), reply.size(), sessionkat::kSequence, decoded));
    // The transcript is built from the KAT hello bytes and the edited reply, then signed with the
    // board's signing scalar.
    const auto transcript = SessionCrypto::Transcript(hello.data(), decoded);
    crypto::P256KeyPair signer;
    EXPECT_TRUE(signer.FromPrivateScalar(Array<32>(sessionkat::kBoardSigningScalar)));
    crypto::P256Signature sig{};
    EXPECT_TRUE(signer.SignSha256(transcript.data(), transcript.size(), sig));
    // The signature is written from offset 212. The edit at 211 in the garbage-key case therefore
    // sits under a signature that verifies.
    std::copy(sig.begin(), sig.end(), reply.begin() + 212);
    return reply;
}

}  // namespace

TEST(SessionKat, HelloTranscriptKeyAndTagMatchTheIndependentVectors) {
    SessionHello hello = KatHello();
    EXPECT_EQ(sessionkat::kHello, Text(hello.packet));

    const auto reply = Bytes(sessionkat::kReply);
    SessionReply decoded;
    ASSERT_TRUE(DecodeSessionReply(reply.data(), reply.size(), sessionkat::kSequence, decoded));
    EXPECT_EQ(sessionkat::kTranscript,
              Text(SessionCrypto::Transcript(hello.packet.data(), decoded)));

    HandshakeResult result;
    ASSERT_TRUE(SessionCrypto::CheckReply(hello, reply.data(), reply.size(), result));
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(sessionkat::kSessionByte, result.sessionByte);
    EXPECT_TRUE(result.signatureValid);
    EXPECT_TRUE(result.keyDerived);
    EXPECT_EQ(sessionkat::kSessionKey, Text(result.key));
    EXPECT_EQ(sessionkat::kIdLow, result.idLow);
    EXPECT_EQ(sessionkat::kIdHigh, result.idHigh);
    // CheckReply discards the hello's ephemeral key after use. The malformed-reply test expects
    // the same after a refusal.
    EXPECT_FALSE(hello.ephemeral.IsValid()) << "the ephemeral private key must be dropped";

    const auto packet = Bytes(sessionkat::kTagPacket);
    std::vector<uint8_t> tagged(packet.size() + kSessionTagSize);
    ASSERT_TRUE(SessionCrypto::TagPacket(Array<32>(sessionkat::kSessionKey),
                                         sessionkat::kTagCounter, packet.data(), packet.size(),
                                         tagged.data()));
    EXPECT_EQ(sessionkat::kTaggedPacket, Text(tagged));
}

TEST(SessionKat, DerivedKeyUsesTheBigEndianSharedSecret) {
    crypto::P256KeyPair client, board;
    ASSERT_TRUE(client.FromPrivateScalar(Array<32>(sessionkat::kClientScalar)));
    ASSERT_TRUE(board.FromPrivateScalar(Array<32>(sessionkat::kBoardEphemeralScalar)));
    crypto::P256Secret secret{};
    ASSERT_TRUE(client.DeriveSharedSecret(board.PublicPoint(), secret));
    EXPECT_EQ(sessionkat::kSharedSecret, Text(secret));
    session::SessionKey key{};
    ASSERT_TRUE(SessionCrypto::DeriveSessionKey(client, board.PublicPoint(),
                                                Array<16>(sessionkat::kNonce), sessionkat::kIdLow,
                                                sessionkat::kIdHigh, key));
    EXPECT_EQ(sessionkat::kSessionKey, Text(key));
}

// A reply must be exactly 276 bytes, with the right magic, type and hello sequence. Otherwise
// CheckReply returns false and sets status 255.
TEST(SessionCrypto, MalformedRepliesAreRefused) {
    const auto good = Bytes(sessionkat::kReply);
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
    };
    std::vector<Case> cases = {
        {"275 bytes", {good.begin(), good.end() - 1}},
        {"277 bytes", [&] { auto r = good; r.push_back(0); return r; }()},
        {"other magic", [&] { auto r = good; r[0] ^= 1; return r; }()},
        {"other type", [&] { auto r = good; r[3] = 9; return r; }()},
        {"other sequence", [&] { auto r = good; r[4] ^= 1; return r; }()},
    };
    for (auto& c : cases) {
        // Each case needs a fresh hello, because CheckReply drops the ephemeral key even when it
        // refuses.
        SessionHello hello = KatHello();
        HandshakeResult result;
        EXPECT_FALSE(SessionCrypto::CheckReply(hello, c.reply.data(), c.reply.size(), result))
            << c.name;
        EXPECT_EQ(255, result.status) << c.name;
        EXPECT_FALSE(hello.ephemeral.IsValid()) << c.name;
    }
}

// These replies decode and CheckReply returns true, but none derives a key, and the key stays all
// zero. A nonzero status at byte 8 is passed through. An altered signature, signed byte or signing
// key does not verify. A re-signed reply with an off-curve point verifies but still yields no key.
TEST(SessionCrypto, WellFormedRepliesThatOpenNoSession) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        uint8_t status;
        bool signatureValid;
    };
    const auto good = Bytes(sessionkat::kReply);
    std::vector<Case> cases = {
        {"declined (status 1)", [&] { auto r = good; r[8] = 1; return r; }(), 1, false},
        {"declined (status 7)", [&] { auto r = good; r[8] = 7; return r; }(), 7, false},
        {"signature altered", [&] { auto r = good; r[275] ^= 1; return r; }(), 0, false},
        {"signed field altered", [&] { auto r = good; r[9] ^= 1; return r; }(), 0, false},
        {"other signing key", [&] { auto r = good; r[83] ^= 1; return r; }(), 0, false},
        // Correctly signed, but the board's ephemeral point is not on the curve.
        {"garbage ephemeral key",
         ResignedReply([](std::vector<uint8_t>& r) { r[211] ^= 1; }), 0, true},
    };
    for (auto& c : cases) {
        SessionHello hello = KatHello();
        HandshakeResult result;
        ASSERT_TRUE(SessionCrypto::CheckReply(hello, c.reply.data(), c.reply.size(), result))
            << c.name;
        EXPECT_EQ(c.status, result.status) << c.name;
        EXPECT_EQ(c.signatureValid, result.signatureValid) << c.name;
        EXPECT_FALSE(result.keyDerived) << c.name;
        EXPECT_EQ(session::SessionKey{}, result.key) << c.name;
    }
}

// MakeHello draws its own key and nonce, so two hellos with the same sequence differ. The sequence
// is little-endian at offset 4, the type is 41 at offset 3, and the public point fills the packet
// from offset 24.
TEST(SessionCrypto, FreshHellosDiffer) {
    SessionHello a, b;
    ASSERT_TRUE(SessionCrypto::MakeHello(5, a));
    ASSERT_TRUE(SessionCrypto::MakeHello(5, b));
    EXPECT_EQ(5u, le::GetU32(a.packet.data() + 4));
    EXPECT_EQ(41, a.packet[3]);
    EXPECT_NE(a.packet, b.packet);
    crypto::P256Point point{};
    std::copy(a.packet.begin() + 24, a.packet.end(), point.begin());
    EXPECT_EQ(a.ephemeral.PublicPoint(), point);
    EXPECT_TRUE(crypto::IsValidP256Point(point));
}

// Lengths 8 and 1460 are accepted and 7 and 1461 refused, so both bounds are inclusive.
TEST(SessionCrypto, TaggedPacketsStayWithinOneEthernetDatagram) {
    const session::SessionKey key{};
    struct Case {
        size_t length;
        bool ok;
    } cases[] = {{8, true}, {1460, true}, {1461, false}, {7, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> packet(c.length, 0), out(c.length + kSessionTagSize);
        EXPECT_EQ(c.ok, SessionCrypto::TagPacket(key, 1, packet.data(), c.length, out.data()))
            << c.length;
    }
}
