/*
 * Checks the crypto wrappers against fixed expected values: SHA-256 and MD5 digests, HMAC-SHA-256,
 * random bytes, memory wiping, and P-256 key derivation, ECDH and ECDSA. The hex helpers go both
 * ways: Array<N> turns a hex string into an N-byte array and Text turns bytes back into hex, so
 * every result is compared as a hex string. The P-256 constants are shared across tests: two
 * scalars, their 64-byte public points, the secret they agree on and one signature made outside
 * this code. Refusals are checked as carefully as successes: bad scalars, off-curve points and
 * altered signatures must all fail.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "common/Hex.h"

using namespace crypto;
using testhex::Array;
using testhex::Text;

namespace {

// An arbitrary pair of P-256 scalars with their public points and shared secret, computed
// independently of this code (Python's cryptography package). A's scalar is the P-256 test key of
// RFC 6979, whose public point is published there.
const auto kScalarA = Array<32>("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
const auto kScalarB = Array<32>("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534");
// Public points are 64 bytes with no prefix byte; the off-curve case below relies on the last byte
// belonging to Y.
const char* kPublicA =
    "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
    "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";
const char* kPublicB =
    "ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b230"
    "28af61281fd35e2fa7002523acc85a429cb06ee6648325389f59edfce1405141";
const char* kSecretAB = "61ed340baf7e777622b489e33c4e0f4bb8ef79ec6ab3b2f8781de517b8fd4f2b";
// A's signature of "sample" made by that other implementation (r || s).
const char* kSignatureSample =
    "ac2bd335b2957587e7d082f1a2e998034e6d6355ca25e25082f75eb2e90fe1ed"
    "e68d7b1b55c84701a9e11fbe0538ad9ffdb3c74fec72429f8147862f9662a7f0";

}  // namespace

// The empty input with length 0 checks that a zero-length buffer still gives the digest of nothing
// rather than failing.
TEST(Crypto, DigestsMatchPublishedVectors) {
    struct Case {
        const char* name;
        std::string got;
        const char* want;
    } cases[] = {
        {"SHA-256 abc", Text(Sha256("abc", 3)),
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA-256 empty", Text(Sha256("", 0)),
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"MD5 abc", Text(Md5("abc", 3)), "900150983cd24fb0d6963f7d28e17f72"},
        {"MD5 empty", Text(Md5("", 0)), "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, c.got) << c.name;
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
    // The first key is 20 bytes of 0x0b, built with the count constructor because it cannot be
    // written as a plain string literal.
    const std::string key1(20, '\x0b');
    struct Case {
        const char* name;
        std::string key, data;
        const char* want;
    } cases[] = {
        {"case 1", key1, "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    };
    for (const auto& c : cases) {
        Sha256Digest mac{};
        // HmacSha256 reports success as a bool and writes into mac; ASSERT ends the whole test on
        // a failure, so later cases do not run.
        ASSERT_TRUE(HmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac))
            << c.name;
        EXPECT_EQ(c.want, Text(mac)) << c.name;
    }
}

// Two 32-byte draws are equal by chance with odds of 2^-256, so equality means the generator
// returned constant or unfilled output.
TEST(Crypto, RandomBytesAreNotConstant) {
    std::array<uint8_t, 32> a{}, b{};
    ASSERT_TRUE(RandomBytes(a.data(), a.size()));
    ASSERT_TRUE(RandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
}

TEST(Crypto, SecureWipeZeroes) {
    std::array<uint8_t, 16> secret;
    // The fill is non-zero so that a wipe that did nothing would leave bytes the loop below
    // catches.
    secret.fill(0xA5);
    SecureWipe(secret.data(), secret.size());
    for (uint8_t b : secret) EXPECT_EQ(0, b);
}

TEST(Crypto, KeyFromScalarGivesThePublishedPublicPoint) {
    P256KeyPair a;
    ASSERT_TRUE(a.FromPrivateScalar(kScalarA));
    EXPECT_EQ(kPublicA, Text(a.PublicPoint()));
}

// A refused scalar must also leave the key pair invalid, so a caller that ignores the return value
// cannot go on to use it.
TEST(Crypto, RefusesScalarsOutsideTheGroup) {
    const struct {
        const char* name;
        std::array<uint8_t, 32> scalar;
    } cases[] = {
        {"zero", {}},
        {"group order",
         Array<32>("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551")},
        {"all ones", Array<32>("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")},
    };
    for (const auto& c : cases) {
        P256KeyPair k;
        EXPECT_FALSE(k.FromPrivateScalar(c.scalar)) << c.name;
        EXPECT_FALSE(k.IsValid()) << c.name;
    }
}

// One side parses the constant point and the other uses PublicPoint(), so both the parsing and the
// export feed the same agreement.
TEST(Crypto, EcdhGivesTheBigEndianXCoordinateOnBothSides) {
    P256KeyPair a, b;
    ASSERT_TRUE(a.FromPrivateScalar(kScalarA));
    ASSERT_TRUE(b.FromPrivateScalar(kScalarB));
    P256Secret ab{}, ba{};
    ASSERT_TRUE(a.DeriveSharedSecret(Array<64>(kPublicB), ab));
    ASSERT_TRUE(b.DeriveSharedSecret(a.PublicPoint(), ba));
    EXPECT_EQ(kSecretAB, Text(ab));
    EXPECT_EQ(ab, ba);
}

TEST(Crypto, EcdhRefusesPeerPointsOffTheCurve) {
    P256KeyPair a;
    ASSERT_TRUE(a.Generate());
    auto offCurve = Array<64>(kPublicB);
    // Flipping the lowest bit of the last byte changes Y alone, which is enough to leave the
    // curve.
    offCurve[63] ^= 1;
    const struct {
        const char* name;
        P256Point point;
    } cases[] = {{"zeros", {}}, {"y flipped", offCurve}};
    // Both the standalone check and DeriveSharedSecret must refuse each point.
    for (const auto& c : cases) {
        P256Secret s{};
        EXPECT_FALSE(IsValidP256Point(c.point)) << c.name;
        EXPECT_FALSE(a.DeriveSharedSecret(c.point, s)) << c.name;
    }
}

TEST(Crypto, VerifiesSignaturesOfAnotherImplementationAndRefusesAlteredOnes) {
    const auto pub = Array<64>(kPublicA);
    const auto sig = Array<64>(kSignatureSample);
    EXPECT_TRUE(VerifyP256Sha256(pub, "sample", 6, sig));

    // Each refused call below changes exactly one input from the accepted call: data, s, the whole
    // signature, or the key.
    auto badS = sig;
    badS[63] ^= 1;
    P256Signature zero{};
    auto otherKey = Array<64>(kPublicB);
    EXPECT_FALSE(VerifyP256Sha256(pub, "samplf", 6, sig)) << "other data";
    EXPECT_FALSE(VerifyP256Sha256(pub, "sample", 6, badS)) << "altered s";
    EXPECT_FALSE(VerifyP256Sha256(pub, "sample", 6, zero)) << "zero signature";
    EXPECT_FALSE(VerifyP256Sha256(otherKey, "sample", 6, sig)) << "other key";
    EXPECT_FALSE(VerifyP256Sha256(P256Point{}, "sample", 6, sig)) << "invalid key";
}

TEST(Crypto, OwnSignaturesVerify) {
    P256KeyPair k;
    ASSERT_TRUE(k.Generate());
    P256Signature sig{};
    ASSERT_TRUE(k.SignSha256("transcript", 10, sig));
    EXPECT_TRUE(VerifyP256Sha256(k.PublicPoint(), "transcript", 10, sig));

    // The moved-from pair must become invalid while the new owner keeps the key and can still
    // sign.
    P256KeyPair moved = std::move(k);
    EXPECT_FALSE(k.IsValid());
    EXPECT_TRUE(moved.SignSha256("x", 1, sig));
}
