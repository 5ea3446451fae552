#pragma once
// Known-answer vectors of the session channel, shared by the client's and the simulator's suites.
//
// Computed by make_session_kat.py (beside this file) with an implementation independent of ours,
// from the documented layout: the fixed keys, nonce and identifier below pin the hello, the
// signed transcript, the shared secret (big-endian x-coordinate), the session key and the tag of
// one packet. The reply's signature is one valid ECDSA signature by the board signing key over
// the transcript (ECDSA is randomised, so any valid one serves; this one is fixed here).

#include <cstdint>

namespace sessionkat {

inline constexpr uint32_t kSequence = 0x01020304;
inline constexpr uint32_t kIdLow = 0x89ABCDEF;
inline constexpr uint32_t kIdHigh = 0x00004567;
inline constexpr uint8_t kIdentityKind = 0x01;
inline constexpr uint8_t kSessionByte = 0x5A;
inline constexpr uint32_t kTagCounter = 1;  // the tag of kTagPacket is the first after a handshake

inline constexpr const char* kClientScalar =
    "1f2e3d4c5b6a79880123456789abcdeffedcba98765432100f1e2d3c4b5a6978";
inline constexpr const char* kBoardEphemeralScalar =
    "2468ace013579bdf2468ace013579bdf2468ace013579bdf2468ace013579bdf";
inline constexpr const char* kBoardSigningScalar =
    "0c0ffee0deadbeef0c0ffee0deadbeef0c0ffee0deadbeef0c0ffee0deadbeef";
inline constexpr const char* kNonce =
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
inline constexpr const char* kHello =
    "9a3c012904030201a0a1a2a3a4a5a6a7a8a9aaabacadaeaf5e247613ba8ed01c"
    "a47ffe036046edfa596517db67d04e7889e2bd3b39787dda9087d626af7f0713"
    "53a7fb7219688d3b259b01693f322e87dfe580dee83f0027";
inline constexpr const char* kReply =
    "9a3c012a0403020100015a00efcdab8967450000da13d8ae951a9b3ebc8148d5"
    "7734b053961010303005600bad0ccd1d775b8cd2e97e911166bd33a89fafe464"
    "94760d310315b1ff2ca380756874668fe2d1b9cc000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000071aab3296e2f2cd1267ab243"
    "26e2ae6a745f46e97a8ebb192c87be37581e0e348e2abe32c4ec035d53f74352"
    "fb695082df92028f20f761e0a5e75af9324c16712ab1b9d3128d00c4f7c941b7"
    "fdb19f30a2a3accb2cd9f94d0976299667826217fc6d34f2c4c0bd1b2f41dd93"
    "c6dde0c25fa641e45fd8cbe5d658108b7664c530";
inline constexpr const char* kTranscript =
    "5155494c4d2d415554482d5631a0a1a2a3a4a5a6a7a8a9aaabacadaeaf5e2476"
    "13ba8ed01ca47ffe036046edfa596517db67d04e7889e2bd3b39787dda9087d6"
    "26af7f071353a7fb7219688d3b259b01693f322e87dfe580dee83f002771aab3"
    "296e2f2cd1267ab24326e2ae6a745f46e97a8ebb192c87be37581e0e348e2abe"
    "32c4ec035d53f74352fb695082df92028f20f761e0a5e75af9324c1671efcdab"
    "896745000001";
inline constexpr const char* kSharedSecret =
    "7dc43bbf3d040c864bcf95b5c5f09b0f3b2221cf70dbd1703a087c80fdf11a6e";
inline constexpr const char* kSessionKey =
    "2075d4cbac3728f6b760767fbe1e0dfc2defeba3b3c0f4c773baccc6848d87e2";
inline constexpr const char* kTagPacket =
    "9a3c010307000000";
inline constexpr const char* kTaggedPacket =
    "9a3c020307000000010000009777d6ceef5f683a";

}  // namespace sessionkat
