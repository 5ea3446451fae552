#include "link/SessionCrypto.h"

#include <algorithm>
#include <cstring>

#include "link/ByteOrder.h"

namespace session {

bool IsUntaggedType(uint8_t type) {
    switch (type) {
        case 2: case 4: case 6: case 8: case 13: case 28: case 29: case 30: case 31:
        case 33: case 35: case 36: case 38: case 40: case 41:
            return true;
        default:
            return false;
    }
}

}  // namespace session

namespace {

constexpr uint16_t kLinkMagic = 0x3C9A;
constexpr uint8_t kTypeHello = 41;
constexpr uint8_t kTypeReply = 42;

// Offsets inside the hello and the reply.
constexpr size_t kHelloNonce = 8;
constexpr size_t kHelloPoint = 24;
constexpr size_t kReplyStatus = 8;
constexpr size_t kReplyIdentityKind = 9;
constexpr size_t kReplySessionByte = 10;
constexpr size_t kReplyIdLow = 12;
constexpr size_t kReplyIdHigh = 16;
constexpr size_t kReplySigningKey = 20;
constexpr size_t kReplyEphemeralKey = 148;
constexpr size_t kReplySignature = 212;

template <size_t N>
std::array<uint8_t, N> Slice(const uint8_t* p) {
    std::array<uint8_t, N> a;
    std::memcpy(a.data(), p, N);
    return a;
}

}  // namespace

bool SessionCrypto::MakeHello(uint32_t sequence, SessionHello& hello) {
    session::Nonce nonce{};
    crypto::P256KeyPair ephemeral;
    if (!crypto::RandomBytes(nonce.data(), nonce.size()) || !ephemeral.Generate()) return false;
    MakeHelloWith(sequence, nonce, std::move(ephemeral), hello);
    return true;
}

void SessionCrypto::MakeHelloWith(uint32_t sequence, const session::Nonce& nonce,
                                  crypto::P256KeyPair ephemeral, SessionHello& hello) {
    uint8_t* p = hello.packet.data();
    le::PutU16(p, kLinkMagic);
    p[2] = 1;
    p[3] = kTypeHello;
    le::PutU32(p + 4, sequence);
    std::copy(nonce.begin(), nonce.end(), p + kHelloNonce);
    const crypto::P256Point& point = ephemeral.PublicPoint();
    std::copy(point.begin(), point.end(), p + kHelloPoint);
    hello.ephemeral = std::move(ephemeral);
}

std::array<uint8_t, session::kTranscriptSize> SessionCrypto::Transcript(const uint8_t* hello,
                                                                        const uint8_t* reply) {
    std::array<uint8_t, session::kTranscriptSize> t{};
    uint8_t* p = t.data();
    p = std::copy_n(session::kTranscriptLabel, session::kTranscriptLabelSize, p);
    p = std::copy_n(hello + kHelloNonce, 80, p);
    p = std::copy_n(reply + kReplyEphemeralKey, 64, p);
    p = std::copy_n(reply + kReplyIdLow, 4, p);
    p = std::copy_n(reply + kReplyIdHigh, 4, p);
    *p = reply[kReplyIdentityKind];
    return t;
}

bool SessionCrypto::CheckReply(SessionHello& hello, const uint8_t* reply, size_t length,
                               HandshakeResult& result) {
    result = HandshakeResult{};
    if (!reply || length != session::kReplySize || le::GetU16(reply) != kLinkMagic ||
        reply[3] != kTypeReply || le::GetU32(reply + 4) != le::GetU32(hello.packet.data() + 4)) {
        hello.Wipe();
        return false;
    }
    result.status = reply[kReplyStatus];
    result.sessionByte = reply[kReplySessionByte];
    result.idLow = le::GetU32(reply + kReplyIdLow);
    result.idHigh = le::GetU32(reply + kReplyIdHigh);
    result.signingKey = Slice<64>(reply + kReplySigningKey);
    if (result.status != 0) {
        hello.Wipe();
        return true;
    }
    const auto transcript = Transcript(hello.packet.data(), reply);
    result.signatureValid = VerifyP256(result.signingKey, transcript.data(), transcript.size(),
                                       Slice<64>(reply + kReplySignature));
    if (result.signatureValid) {
        result.keyDerived = DeriveSessionKey(
            hello.ephemeral, Slice<64>(reply + kReplyEphemeralKey),
            Slice<16>(hello.packet.data() + kHelloNonce), result.idLow, result.idHigh, result.key);
    }
    hello.Wipe();
    return true;
}

bool SessionCrypto::VerifyP256(const crypto::P256Point& publicKey, const void* data,
                               size_t length, const crypto::P256Signature& signature) {
    return crypto::VerifyP256Sha256(publicKey, data, length, signature);
}

bool SessionCrypto::DeriveSessionKey(const crypto::P256KeyPair& own, const crypto::P256Point& peer,
                                     const session::Nonce& nonce, uint32_t idLow, uint32_t idHigh,
                                     session::SessionKey& key) {
    // SHA-256 over the shared secret followed by the 39-byte block.
    std::array<uint8_t, 32 + session::kKeyLabelSize + session::kNonceSize + 8> input{};
    crypto::P256Secret secret{};
    bool ok = own.DeriveSharedSecret(peer, secret);
    if (ok) {
        uint8_t* p = std::copy(secret.begin(), secret.end(), input.data());
        p = std::copy_n(session::kKeyLabel, session::kKeyLabelSize, p);
        p = std::copy(nonce.begin(), nonce.end(), p);
        le::PutU32(p, idLow);
        le::PutU32(p + 4, idHigh);
        key = crypto::Sha256(input.data(), input.size());
    }
    crypto::SecureWipe(secret.data(), secret.size());
    crypto::SecureWipe(input.data(), input.size());
    return ok;
}

bool SessionCrypto::TagPacket(const session::SessionKey& key, uint32_t counter,
                              const uint8_t* packet, size_t length, uint8_t* out) {
    if (length < 8 || length + session::kTagOverhead > session::kMaxTaggedPacket) return false;
    std::memcpy(out, packet, length);
    out[2] = session::kTaggedVersion;
    le::PutU32(out + length, counter);
    crypto::Sha256Digest mac{};
    if (!crypto::HmacSha256(key.data(), key.size(), out, length + 4, mac)) return false;
    std::memcpy(out + length + 4, mac.data(), session::kTagMacSize);
    return true;
}
