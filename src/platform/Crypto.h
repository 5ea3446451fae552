#pragma once
// The cryptographic primitives of the session channel and the firmware update, on OpenSSL 3.
//
// Byte forms are the wire's: a P-256 public point is X then Y, 32 bytes each, big-endian; a
// signature is r then s, 32 bytes each, big-endian; an ECDH shared secret is the big-endian
// x-coordinate of the shared point. Private keys stay inside P256KeyPair (an owned OpenSSL key
// handle) and are never copied out.
//
// Every function is safe to call from any thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace crypto {

using Sha256Digest = std::array<uint8_t, 32>;
using Md5Digest = std::array<uint8_t, 16>;
using P256Point = std::array<uint8_t, 64>;      // X || Y
using P256Signature = std::array<uint8_t, 64>;  // r || s
using P256Secret = std::array<uint8_t, 32>;     // x-coordinate of the shared point

// Bytes from the system's cryptographic generator. False when it cannot deliver.
bool RandomBytes(void* out, size_t length);

// Overwrites memory in a way the compiler does not drop.
void SecureWipe(void* data, size_t length);

Sha256Digest Sha256(const void* data, size_t length);
Md5Digest Md5(const void* data, size_t length);
// False only when the library fails.
bool HmacSha256(const void* key, size_t keyLength, const void* data, size_t length,
                Sha256Digest& out);

// True when `point` is a valid point of P-256 (on the curve, not the point at infinity).
bool IsValidP256Point(const P256Point& point);

// ECDSA P-256 over SHA-256 of `data`; false for an invalid key, a malformed signature or a
// mismatch alike.
bool VerifyP256Sha256(const P256Point& publicKey, const void* data, size_t length,
                      const P256Signature& signature);

// A P-256 key pair held in an OpenSSL key handle.
class P256KeyPair {
public:
    P256KeyPair() = default;
    ~P256KeyPair();
    P256KeyPair(P256KeyPair&& other) noexcept;
    P256KeyPair& operator=(P256KeyPair&& other) noexcept;
    P256KeyPair(const P256KeyPair&) = delete;
    P256KeyPair& operator=(const P256KeyPair&) = delete;

    // A new random key pair. False leaves this object empty.
    bool Generate();
    // The key pair of a given private scalar (big-endian, 1 <= scalar < group order): fixed
    // keys of known-answer tests and the simulator's long-term key. False leaves it empty.
    bool FromPrivateScalar(const std::array<uint8_t, 32>& scalar);
    // Drops the key (OpenSSL clears the private part when it frees it).
    void Reset();
    bool IsValid() const { return key_ != nullptr; }

    const P256Point& PublicPoint() const { return publicPoint_; }

    // ECDH with the peer's public point; the peer point is validated first. False when it is
    // not a valid point or the derivation fails.
    bool DeriveSharedSecret(const P256Point& peer, P256Secret& secret) const;

    // ECDSA signature over SHA-256 of `data`, as raw r || s.
    bool SignSha256(const void* data, size_t length, P256Signature& signature) const;

private:
    bool AdoptKey(void* key);

    void* key_ = nullptr;  // EVP_PKEY*, kept opaque so that callers see no OpenSSL header
    P256Point publicPoint_{};
};

}  // namespace crypto
