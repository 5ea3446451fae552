#pragma once
// The session channel's cryptography: the hello, the check of the board's signed reply, the
// session key and the per-packet tag.
//
// Handshake (PC -> board SessionHello, board -> PC SessionReply):
//   hello  = header(type 41, sequence) || nonce(16) || PC ephemeral P-256 point X||Y (64)
//   The board answers with status 0 (a session is offered, anything else: none), an identity-kind
//   byte, the byte of the new session, its 48-bit identifier (two uint32 LE words), its long-term
//   signing point, its ephemeral point and an ECDSA P-256/SHA-256 signature (r||s) over
//   transcript = kTranscriptLabel(13) || hello[8..87] (nonce and PC point, 80)
//              || board ephemeral point (64) || id low (4, as on the wire) || id high (4)
//              || identity-kind byte (1)                                        = 166 bytes.
//   session key = SHA-256(shared secret || kKeyLabel(15) || nonce(16) || id low LE || id high LE)
//   where the shared secret is the 32-byte big-endian x-coordinate of the ECDH point.
//
// Tag of a packet of length L while a session is active (types outside the untagged set):
//   the packet with its version byte set to 2, then the tag counter (uint32 LE; the first tagged
//   packet after a handshake carries 1), then the first 8 bytes of HMAC-SHA256(key, those L + 4
//   bytes): L + 12 bytes in all, at most kMaxDatagramSize (1472).
//
// The signature alone proves only that the reply's sender holds the key it carries; the client
// pins that key per board identifier (BoardKeyPins) so that a different key is refused.
//
// All functions are pure and may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/WireProtocol.h"
#include "platform/Crypto.h"

namespace session {

// Shared with the board's firmware; documented in docs/protocol.md.
inline constexpr char kTranscriptLabel[] = "QUILM-AUTH-V1";
inline constexpr char kKeyLabel[] = "QUILM-SESS-KEY1";
inline constexpr size_t kTranscriptLabelSize = sizeof kTranscriptLabel - 1;
inline constexpr size_t kKeyLabelSize = sizeof kKeyLabel - 1;
static_assert(kTranscriptLabelSize == 13 && kKeyLabelSize == 15);

inline constexpr size_t kTranscriptSize = 166;
inline constexpr size_t kNonceSize = 16;
inline constexpr size_t kKeySize = 32;
inline constexpr size_t kTagMacSize = 8;  // the HMAC is cut to its first 8 bytes
static_assert(kSessionTagSize == 4 + kTagMacSize);

using SessionKey = std::array<uint8_t, kKeySize>;
using Nonce = std::array<uint8_t, kNonceSize>;

}  // namespace session

// The hello as sent, with the ephemeral key pair it belongs to (its private part never leaves the
// key handle, and Wipe drops it).
struct SessionHello {
    std::array<uint8_t, kSessionHelloSize> packet{};
    crypto::P256KeyPair ephemeral;

    void Wipe() { ephemeral.Reset(); }
};

// Outcome of SessionCrypto::CheckReply.
struct HandshakeResult {
    uint8_t status = 255;  // 255 until a reply was checked
    uint8_t sessionByte = 0;
    bool signatureValid = false;
    bool keyDerived = false;
    session::SessionKey key{};
    // What the client needs for the identity and pin checks.
    uint32_t idLow = 0;
    uint32_t idHigh = 0;
    crypto::P256Point signingKey{};

    void WipeKey() { crypto::SecureWipe(key.data(), key.size()); }
};

class SessionCrypto {
public:
    // A hello with a fresh nonce and a fresh ephemeral key pair. False when random bytes or the
    // key pair cannot be made.
    static bool MakeHello(uint32_t sequence, SessionHello& hello);
    // The same with the nonce and key pair given (known-answer tests).
    static void MakeHelloWith(uint32_t sequence, const session::Nonce& nonce,
                              crypto::P256KeyPair ephemeral, SessionHello& hello);

    // Checks a 276-byte reply against the hello. False for a malformed reply (length, magic,
    // type, sequence). True for a well-formed one: `result` then holds the status, the session
    // byte and, for status 0, whether the signature is valid and the key was derived. The hello's
    // private key is dropped in every case.
    static bool CheckReply(SessionHello& hello, const uint8_t* reply, size_t length,
                           HandshakeResult& result);

    // The 166-byte signed transcript of a hello and a (well-formed) reply.
    static std::array<uint8_t, session::kTranscriptSize> Transcript(const uint8_t* hello,
                                                                    const SessionReply& reply);

    static bool VerifyP256(const crypto::P256Point& publicKey, const void* data, size_t length,
                           const crypto::P256Signature& signature);

    // The session key from the own ephemeral key pair and the board's ephemeral point.
    static bool DeriveSessionKey(const crypto::P256KeyPair& own, const crypto::P256Point& peer,
                                 const session::Nonce& nonce, uint32_t idLow, uint32_t idHigh,
                                 session::SessionKey& key);

    // Writes the tagged form of `packet` (length bytes, at least 8) into `out`, which must hold
    // length + kSessionTagSize bytes. False when the result would exceed kMaxDatagramSize or the
    // HMAC fails; nothing useful is in `out` then.
    static bool TagPacket(const session::SessionKey& key, uint32_t counter, const uint8_t* packet,
                          size_t length, uint8_t* out);
};
