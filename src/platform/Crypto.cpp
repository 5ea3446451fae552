/*
 * Wraps OpenSSL for the program's hashing and P-256 needs: random bytes, wiping, SHA-256, MD5,
 * HMAC-SHA-256, point checks, ECDSA verification, and a key-pair class for ECDH and signing.
 * Points are 64 bytes X||Y and signatures 64 bytes r||s, each half 32 bytes big-endian; the code
 * converts to OpenSSL's 0x04-prefixed points and DER signatures. Every incoming public point
 * passes PublicKey, which rejects points off the curve. P256KeyPair owns one EVP_PKEY and a cached
 * public point, which Reset and AdoptKey keep in step.
 */
#include "platform/Crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <memory>
#include <utility>
#include <vector>

namespace crypto {
namespace {

// Owners for the OpenSSL objects used below, so that every early return frees what it made.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    // BN_clear_free wipes the number before freeing it, which matters when it holds a private
    // scalar.
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
    void operator()(BN_CTX* p) const { BN_CTX_free(p); }
    void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

constexpr const char* kGroupName = "prime256v1";

// key_ is kept as void*; this casts it back to the OpenSSL key type.
EVP_PKEY* Key(void* p) { return static_cast<EVP_PKEY*>(p); }

// An EVP_PKEY from params (a public key, or a key pair when `selection` says so).
Owned<EVP_PKEY> KeyFromParams(OSSL_PARAM* params, int selection) {
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params) != 1)
        return nullptr;
    return Owned<EVP_PKEY>(key);
}

// The uncompressed encoding 04 || X || Y that OpenSSL takes for a public point.
std::array<uint8_t, 65> Uncompressed(const P256Point& point) {
    std::array<uint8_t, 65> enc{};
    enc[0] = 0x04;
    std::copy(point.begin(), point.end(), enc.begin() + 1);
    return enc;
}

// A validated public key; null for anything that is not a point of the curve.
Owned<EVP_PKEY> PublicKey(const P256Point& point) {
    const auto enc = Uncompressed(point);
    Owned<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    // The group name tells OpenSSL which curve the 65-byte encoding belongs to.
    if (!bld ||
        OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroupName, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, enc.data(),
                                         enc.size()) != 1)
        return nullptr;
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld.get()));
    if (!params) return nullptr;
    Owned<EVP_PKEY> key = KeyFromParams(params.get(), EVP_PKEY_PUBLIC_KEY);
    if (!key) return nullptr;
    Owned<EVP_PKEY_CTX> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // EVP_PKEY_public_check tests the point against the curve; a failure gives null, like a failed
    // import.
    if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
    return key;
}

// Writes X and Y as 32-byte big-endian halves; BN_bn2binpad left-pads short values with zeros and
// fails if a value would need more than 32 bytes.
bool ExportPublicPoint(EVP_PKEY* key, P256Point& out) {
    BIGNUM* x = nullptr;
    BIGNUM* y = nullptr;
    const bool got = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &x) == 1 &&
                     EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &y) == 1;
    // Owned after both calls, so x and y are freed even when only the first get succeeded.
    Owned<BIGNUM> ox(x), oy(y);
    return got && BN_bn2binpad(x, out.data(), 32) == 32 && BN_bn2binpad(y, out.data() + 32, 32) == 32;
}

// len receives the digest size; out must hold the full digest of md (32 bytes for SHA-256, 16 for
// MD5).
bool Digest(const EVP_MD* md, const void* data, size_t length, uint8_t* out) {
    unsigned int len = 0;
    return EVP_Digest(data, length, out, &len, md, nullptr) == 1;
}

}  // namespace

bool RandomBytes(void* out, size_t length) {
    return RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(length)) == 1;
}

// OPENSSL_cleanse is a wipe that the compiler may not remove as a dead store.
void SecureWipe(void* data, size_t length) { OPENSSL_cleanse(data, length); }

Sha256Digest Sha256(const void* data, size_t length) {
    Sha256Digest d{};
    Digest(EVP_sha256(), data, length, d.data());
    return d;
}

Md5Digest Md5(const void* data, size_t length) {
    Md5Digest d{};
    Digest(EVP_md5(), data, length, d.data());
    return d;
}

bool HmacSha256(const void* key, size_t keyLength, const void* data, size_t length,
                Sha256Digest& out) {
    unsigned int len = 0;
    // True only when HMAC succeeded and wrote a full 32-byte tag.
    return HMAC(EVP_sha256(), key, static_cast<int>(keyLength),
                static_cast<const unsigned char*>(data), length, out.data(), &len) != nullptr &&
           len == out.size();
}

bool IsValidP256Point(const P256Point& point) { return PublicKey(point) != nullptr; }

bool VerifyP256Sha256(const P256Point& publicKey, const void* data, size_t length,
                      const P256Signature& signature) {
    Owned<EVP_PKEY> key = PublicKey(publicKey);
    if (!key) return false;
    Owned<ECDSA_SIG> sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only on success; on failure they are still held
    // here and are freed (BN_free accepts null).
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    // OpenSSL verifies DER signatures, so the fixed r||s form is re-encoded; i2d allocates der.
    const int derLen = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLen <= 0) return false;
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(
        der, [](unsigned char* p) { OPENSSL_free(p); });
    Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
    // EVP_DigestVerify hashes data with SHA-256 and checks the DER signature in one call; any
    // result but 1 is a rejection.
    return md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(md.get(), der, static_cast<size_t>(derLen),
                            static_cast<const unsigned char*>(data), length) == 1;
}

P256KeyPair::~P256KeyPair() { Reset(); }

P256KeyPair::P256KeyPair(P256KeyPair&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), publicPoint_(other.publicPoint_) {}

P256KeyPair& P256KeyPair::operator=(P256KeyPair&& other) noexcept {
    if (this != &other) {
        Reset();
        key_ = std::exchange(other.key_, nullptr);
        publicPoint_ = other.publicPoint_;
    }
    return *this;
}

void P256KeyPair::Reset() {
    EVP_PKEY_free(Key(key_));
    key_ = nullptr;
    // The cached point is zeroed so that an empty pair exposes no stale public key.
    publicPoint_.fill(0);
}

// Takes ownership of key in every case: when the export fails it frees the key, so callers must
// not touch it afterwards.
bool P256KeyPair::AdoptKey(void* key) {
    // Reset before the export, so a failure leaves the pair empty rather than holding the previous
    // key.
    Reset();
    P256Point point{};
    if (!ExportPublicPoint(Key(key), point)) {
        EVP_PKEY_free(Key(key));
        return false;
    }
    key_ = key;
    publicPoint_ = point;
    return true;
}

bool P256KeyPair::Generate() {
    Reset();
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_group_name(ctx.get(), kGroupName) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1)
        return false;
    return AdoptKey(key);
}

bool P256KeyPair::FromPrivateScalar(const std::array<uint8_t, 32>& scalar) {
    Reset();
    Owned<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    Owned<BN_CTX> bnCtx(BN_CTX_new());
    Owned<BIGNUM> priv(BN_bin2bn(scalar.data(), 32, nullptr));
    if (!group || !bnCtx || !priv) return false;
    // A valid private scalar lies in 1..n-1, n being the group order; zero, or anything from n up,
    // is refused.
    if (BN_is_zero(priv.get()) || BN_cmp(priv.get(), EC_GROUP_get0_order(group.get())) >= 0)
        return false;
    Owned<EC_POINT> pub(EC_POINT_new(group.get()));
    std::array<uint8_t, 65> enc{};
    // The public point priv·G is computed and pushed with the scalar so that the imported pair is
    // complete.
    if (!pub ||
        EC_POINT_mul(group.get(), pub.get(), priv.get(), nullptr, nullptr, bnCtx.get()) != 1 ||
        EC_POINT_point2oct(group.get(), pub.get(), POINT_CONVERSION_UNCOMPRESSED, enc.data(),
                           enc.size(), bnCtx.get()) != enc.size())
        return false;
    Owned<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    if (!bld ||
        OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroupName, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, enc.data(),
                                         enc.size()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()) != 1)
        return false;
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld.get()));
    if (!params) return false;
    Owned<EVP_PKEY> key = KeyFromParams(params.get(), EVP_PKEY_KEYPAIR);
    // release hands the key to AdoptKey, which frees it itself if the export fails.
    return key && AdoptKey(key.release());
}

bool P256KeyPair::DeriveSharedSecret(const P256Point& peer, P256Secret& secret) const {
    if (!key_) return false;
    Owned<EVP_PKEY> peerKey = PublicKey(peer);
    if (!peerKey) return false;
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, Key(key_), nullptr));
    size_t len = 0;
    // set_peer_ex with 1 also has OpenSSL validate the peer key; the first derive only reports the
    // length, which must be the 32 bytes of the secret.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer_ex(ctx.get(), peerKey.get(), 1) != 1 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1 || len != secret.size())
        return false;
    return EVP_PKEY_derive(ctx.get(), secret.data(), &len) == 1 && len == secret.size();
}

bool P256KeyPair::SignSha256(const void* data, size_t length, P256Signature& signature) const {
    if (!key_) return false;
    Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
    size_t derLen = 0;
    // The first sign call with a null buffer reports the largest DER length; the second writes the
    // signature and sets derLen to its real length.
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, Key(key_)) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &derLen, static_cast<const unsigned char*>(data),
                       length) != 1)
        return false;
    std::vector<unsigned char> der(derLen);
    if (EVP_DigestSign(md.get(), der.data(), &derLen, static_cast<const unsigned char*>(data),
                       length) != 1)
        return false;
    const unsigned char* p = der.data();
    // The DER signature is parsed back into r and s to produce the fixed 64-byte r||s form that
    // VerifyP256Sha256 takes.
    Owned<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)));
    if (!sig) return false;
    const BIGNUM* r = ECDSA_SIG_get0_r(sig.get());
    const BIGNUM* s = ECDSA_SIG_get0_s(sig.get());
    return BN_bn2binpad(r, signature.data(), 32) == 32 &&
           BN_bn2binpad(s, signature.data() + 32, 32) == 32;
}

}  // namespace crypto
