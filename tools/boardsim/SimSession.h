#pragma once
// The board's side of the session channel: its long-term signing key, the answer to a
// SessionHello, and the strict check of every packet's tag while a session is held.
//
// Written from docs/protocol.md with the simulator's own byte handling (only the elliptic-curve
// primitives of src/platform are shared, as the board's firmware shares them with any library):
//   transcript  = "QUILM-AUTH-V1" || hello nonce and PC point (80) || board ephemeral point (64)
//                 || id low (uint32 LE) || id high (uint32 LE) || identity-kind byte
//   session key = SHA-256(ECDH x-coordinate, big-endian || "QUILM-SESS-KEY1" || nonce
//                 || id low LE || id high LE)
//   tag         = packet with version 2 || counter (uint32 LE) || HMAC-SHA256(key, both)[0..7]
//
// Policy while a session is held (strict, like the firmware): a packet of a tagged type must
// carry a valid tag of that session with a counter above the last accepted one; an untagged
// packet of a tagged type, a bad tag and an old or replayed counter are rejected and counted.
// Untagged types always pass. Without a session, tagged packets (version 2) are rejected and
// plain ones pass.
//
// It is the simulator's ISessionSide (boardsim/SessionSide.h). Thread safety: every method takes
// the object's own lock (innermost: it calls nothing outside while holding it), so the
// simulator's network thread and a test steering the session may call concurrently.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boardsim/RealTime.h"
#include "boardsim/SessionSide.h"
#include "platform/Crypto.h"

namespace boardsim {

// How the board answers a hello.
enum class HelloFault {
    None,
    NoReply,           // the hello is ignored
    WrongLength,       // 275 bytes
    WrongSequence,     // the sequence of the hello plus one
    WrongType,         // type 9 instead of 42
    BadSignature,      // one bit of the signature flipped
    GarbageKey,        // correctly signed, but the ephemeral point is not on the curve
    ForeignSigningKey,  // signed (validly) with another signing key than the board's own
    OtherIdentifier     // signed, but naming another board identifier (low word + 1)
};

struct SessionCounters {
    uint32_t hellos = 0;
    uint32_t sessionsOpened = 0;
    uint32_t taggedAccepted = 0;
    uint32_t badTag = 0;
    uint32_t oldCounter = 0;           // replayed or older than the last accepted one
    uint32_t untaggedWhileActive = 0;  // a tagged type sent without a tag during a session
    uint32_t taggedWithoutSession = 0;

    uint32_t Rejected() const { return badTag + oldCounter + untaggedWhileActive + taggedWithoutSession; }
};

class SimSession : public ISessionSide {
public:
    SimSession();

    // Replaces the random long-term key (fixed keys of known-answer tests).
    bool SetSigningScalar(const std::array<uint8_t, 32>& scalar);
    // Keeps the long-term key in a file, so that every start with the same file is the same
    // board (a PC that pinned its key accepts it again): the key in the file when there is one,
    // else a new random key written to it (the private scalar as 64 hex digits on one line,
    // readable by the owner only, written through a temporary file). False, with the reason,
    // when the file holds no valid key or cannot be written; the key then stays as it was.
    bool UseKeyFile(const std::string& path, std::string* error = nullptr);
    crypto::P256Point SigningKey() const;

    void SetOfferSessions(bool offer, uint8_t declineStatus = 1);
    void SetHelloFault(HelloFault fault);
    void SetIdentityKind(uint8_t kind);

    // ISessionSide. A valid offered session replaces the one held; OnHello sends nothing for a
    // malformed hello or under the NoReply fault.
    PacketVerdict CheckPacket(const Header& header, Bytes& packet, std::string& reason) override;
    bool OnHello(const Bytes& hello, const BoardIdentity& identity, Bytes& reply) override;
    uint8_t SessionByte() const override;  // 0 without a session
    void OnRestart() override;             // the board restarted: no session

    // OnHello with a given ephemeral key and session byte (known-answer tests).
    bool AnswerHelloWith(const Bytes& hello, const BoardIdentity& identity,
                         crypto::P256KeyPair ephemeral, uint8_t sessionByte, Bytes& reply);

    // Another computer opened a session: a new key this PC does not know, another session byte.
    void TakeByOtherComputer();
    bool Active() const;
    std::optional<std::array<uint8_t, 32>> SessionKeyForTest() const;
    SessionCounters Counters() const;
    // The counter of the last tagged packet accepted in the current session (0: none yet).
    uint32_t LastCounter() const;

    // The session key the board derives (known-answer tests).
    static bool DeriveKey(const crypto::P256KeyPair& ephemeral, const crypto::P256Point& pcPoint,
                          const uint8_t* nonce16, uint32_t idLow, uint32_t idHigh,
                          std::array<uint8_t, 32>& key);
    // The 8-byte tag of a packet body with its version byte already set to 2 and the counter
    // appended (`length` includes the counter).
    static std::array<uint8_t, 8> Tag(const std::array<uint8_t, 32>& key, const uint8_t* data,
                                      size_t length);

private:
    uint8_t NextSessionByte();

    mutable PiMutex lock_;
    crypto::P256KeyPair signing_;
    crypto::P256KeyPair foreignSigning_;
    bool offer_ = true;
    uint8_t declineStatus_ = 1;
    uint8_t identityKind_ = 1;
    HelloFault fault_ = HelloFault::None;

    bool active_ = false;
    std::array<uint8_t, 32> key_{};
    uint8_t sessionByte_ = 0;
    uint8_t lastByte_ = 0;
    uint32_t lastCounter_ = 0;
    SessionCounters counters_;
};

}  // namespace boardsim
