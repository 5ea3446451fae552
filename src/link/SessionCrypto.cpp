/*
 * Builds the session hello, checks the board's signed reply, derives the session key and tags
 * outgoing packets. The caller keeps the SessionHello from MakeHello until its reply arrives,
 * because CheckReply reads the sequence and nonce back from its packet and needs its ephemeral key
 * pair. CheckReply drops that pair on every path, so each hello serves one reply. TagPacket then
 * uses the key that a status-0 reply with a valid signature produced.
 */
#include "link/SessionCrypto.h"

#include <algorithm>
#include <cstring>

#include "link/ByteOrder.h"

namespace {

// Offset of the nonce in the hello packet; bytes 0 to 7 hold the header.
constexpr size_t kHelloNonce = 8;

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
    // On either failure the hello is left as it was.
    if (!crypto::RandomBytes(nonce.data(), nonce.size()) || !ephemeral.Generate()) return false;
    MakeHelloWith(sequence, nonce, std::move(ephemeral), hello);
    return true;
}

void SessionCrypto::MakeHelloWith(uint32_t sequence, const session::Nonce& nonce,
                                  crypto::P256KeyPair ephemeral, SessionHello& hello) {
    const WireBytes packet =
        EncodeSessionHello(sequence, nonce.data(), ephemeral.PublicPoint().data());
    std::copy(packet.begin(), packet.end(), hello.packet.begin());
    hello.ephemeral = std::move(ephemeral);
}

std::array<uint8_t, session::kTranscriptSize> SessionCrypto::Transcript(
    const uint8_t* hello, const SessionReply& reply) {
    std::array<uint8_t, session::kTranscriptSize> t{};
    uint8_t* p = t.data();
    p = std::copy_n(session::kTranscriptLabel, session::kTranscriptLabelSize, p);
    // 80 bytes: the 16-byte nonce and the 64-byte PC point. Adding the 13-byte label, the 64-byte
    // board point, two 4-byte id words and the kind byte gives 13+80+64+4+4+1 = 166.
    p = std::copy_n(hello + kHelloNonce, 80, p);
    p = std::copy(reply.ephemeralKey.begin(), reply.ephemeralKey.end(), p);
    le::PutU32(p, reply.boardIdLow);
    le::PutU32(p + 4, reply.boardIdHigh);
    p[8] = reply.identityKind;
    return t;
}

bool SessionCrypto::CheckReply(SessionHello& hello, const uint8_t* reply, size_t length,
                               HandshakeResult& result) {
    result = HandshakeResult{};
    SessionReply r;
    // The expected sequence is read back from bytes 4 to 7 of the hello packet, so a reply to any
    // other hello fails to decode.
    if (!reply || !DecodeSessionReply(reply, length, le::GetU32(hello.packet.data() + 4), r)) {
        hello.Wipe();
        return false;
    }
    result.status = r.status;
    result.sessionByte = r.sessionByte;
    result.idLow = r.boardIdLow;
    result.idHigh = r.boardIdHigh;
    result.signingKey = r.signingKey;
    // A non-zero status offers no session, yet the reply is still well formed, with signatureValid
    // and keyDerived left false.
    if (result.status != 0) {
        hello.Wipe();
        return true;
    }
    const auto transcript = Transcript(hello.packet.data(), r);
    result.signatureValid =
        VerifyP256(result.signingKey, transcript.data(), transcript.size(), r.signature);
    if (result.signatureValid) {
        // The key is derived only under a valid signature, using the 16 nonce bytes at offset 8 of
        // the hello.
        result.keyDerived =
            DeriveSessionKey(hello.ephemeral, r.ephemeralKey,
                             Slice<16>(hello.packet.data() + kHelloNonce), result.idLow,
                             result.idHigh, result.key);
    }
    // Dropped only after derivation, which needs the private key.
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
    // Runs on both paths, so the shared secret and the hashed block do not stay in these stack
    // arrays.
    crypto::SecureWipe(secret.data(), secret.size());
    crypto::SecureWipe(input.data(), input.size());
    return ok;
}

bool SessionCrypto::TagPacket(const session::SessionKey& key, uint32_t counter,
                              const uint8_t* packet, size_t length, uint8_t* out) {
    // With the 12-byte tag, a 1460-byte packet gives 1472 and passes; 1461 would give 1473 and is
    // refused.
    if (length < kPacketHeaderSize || length + kSessionTagSize > kMaxDatagramSize) return false;
    std::memcpy(out, packet, length);
    // The version byte is set before the MAC is computed, so the tag covers it.
    out[2] = kVersionTagged;
    le::PutU32(out + length, counter);
    crypto::Sha256Digest mac{};
    // The MAC covers the packet plus the 4-byte counter; only its first kTagMacSize bytes are
    // appended.
    if (!crypto::HmacSha256(key.data(), key.size(), out, length + 4, mac)) return false;
    std::memcpy(out + length + 4, mac.data(), session::kTagMacSize);
    return true;
}
