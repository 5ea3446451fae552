/*
 * Implements the board's session side: a long-term P-256 signing key (random, fixed, or kept in a
 * key file), the signed answer to a SessionHello with an optional deliberate fault, and the tag
 * and counter check of incoming packets. OnHello draws an ephemeral key and a session byte and
 * hands them to AnswerHelloWith, which builds and signs the transcript and, only when no fault is
 * set, derives the key with DeriveKey and makes it the active session. CheckPacket then accepts
 * tagged packets under that key with rising counters and strips their tags; OnRestart drops the
 * session. All state sits behind lock_.
 */
#include "boardsim/SimSession.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "boardsim/BoardCodec.h"

namespace boardsim {
namespace {

// Both labels are hashed without their terminating zero, hence sizes one below sizeof.
constexpr char kTranscriptLabel[] = "QUILM-AUTH-V1";  // 13 bytes, shared with the PC
constexpr char kKeyLabel[] = "QUILM-SESS-KEY1";       // 15 bytes
constexpr size_t kTranscriptLabelSize = sizeof kTranscriptLabel - 1;
constexpr size_t kKeyLabelSize = sizeof kKeyLabel - 1;
static_assert(kTranscriptLabelSize == 13 && kKeyLabelSize == 15);
// A tagged packet ends in a 4-byte counter followed by an 8-byte tag.
constexpr size_t kTag = 12;

// Little-endian: 0x12345678 is stored as 78 56 34 12.
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Label (13) || hello bytes 8..87, the nonce and PC point (80) || board ephemeral point (64) ||
// both id words (8) || kind byte, 166 bytes in all; the hello must be of full length.
std::vector<uint8_t> Transcript(const uint8_t* hello, const crypto::P256Point& ephemeral,
                                uint32_t idLow, uint32_t idHigh, uint8_t identityKind) {
    std::vector<uint8_t> t(kTranscriptLabel, kTranscriptLabel + kTranscriptLabelSize);
    t.insert(t.end(), hello + 8, hello + 88);
    t.insert(t.end(), ephemeral.begin(), ephemeral.end());
    uint8_t ids[8];
    PutLe32(ids, idLow);
    PutLe32(ids + 4, idHigh);
    t.insert(t.end(), ids, ids + 8);
    t.push_back(identityKind);
    return t;
}

}  // namespace

SimSession::SimSession() {
    // Every board starts with a random key; foreignSigning_ is used only by the ForeignSigningKey
    // fault.
    signing_.Generate();
    foreignSigning_.Generate();
}

bool SimSession::SetSigningScalar(const std::array<uint8_t, 32>& scalar) {
    std::lock_guard<PiMutex> g(lock_);
    return signing_.FromPrivateScalar(scalar);
}

namespace {

// Accepts exactly 64 characters, read as 32 two-digit hex bytes in order.
bool ParseScalar(const std::string& text, std::array<uint8_t, 32>& scalar) {
    if (text.size() != 64) return false;
    for (size_t i = 0; i < 32; ++i) {
        unsigned byte = 0;
        if (std::sscanf(text.c_str() + 2 * i, "%2x", &byte) != 1) return false;
        scalar[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

bool WriteScalar(const std::string& path, const std::array<uint8_t, 32>& scalar) {
    // Written to a side file and renamed over the target, so an existing key file is only ever
    // replaced by a complete one.
    const std::string tmp = path + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (out == nullptr) return false;
    // Restricted before any key byte is written.
    chmod(tmp.c_str(), 0600);  // a private key
    for (uint8_t b : scalar) std::fprintf(out, "%02x", b);
    const bool written = std::fprintf(out, "\n") == 1 && std::fflush(out) == 0;
    // A failed write, flush, close or rename removes the side file and reports failure.
    if (std::fclose(out) != 0 || !written || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SimSession::UseKeyFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::array<uint8_t, 32> scalar{};
    // A file that opens is never overwritten, even when its key is unusable; the caller gets the
    // error instead.
    if (std::ifstream in(path); in) {
        std::string line;
        // Only the first line counts; trailing carriage returns and spaces are trimmed.
        std::getline(in, line);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Checked on a key of its own first: a refused scalar would leave the board keyless.
        crypto::P256KeyPair check;
        const bool set = ParseScalar(line, scalar) && check.FromPrivateScalar(scalar) &&
                         SetSigningScalar(scalar);
        // The scalar and its text are wiped whether or not the key was taken.
        crypto::SecureWipe(scalar.data(), scalar.size());
        crypto::SecureWipe(line.data(), line.size());
        if (!set)
            return fail("the key file " + path + " holds no valid key (delete it for a new one)");
        return true;
    }
    // A random scalar; the rare one outside 1..order-1 is drawn again.
    crypto::P256KeyPair fresh;
    // At most eight draws; an invalid draw leaves fresh invalid, so the loop draws again.
    for (int attempt = 0; attempt < 8 && !fresh.IsValid(); ++attempt) {
        if (!crypto::RandomBytes(scalar.data(), scalar.size()))
            return fail("no random bytes for a new key");
        fresh.FromPrivateScalar(scalar);
    }
    if (!fresh.IsValid()) return fail("no valid new key");
    // The file is written before the key is switched, so when saving fails the board keeps its old
    // key.
    if (!WriteScalar(path, scalar)) {
        crypto::SecureWipe(scalar.data(), scalar.size());
        return fail("cannot write the key file " + path);
    }
    const bool set = SetSigningScalar(scalar);
    crypto::SecureWipe(scalar.data(), scalar.size());
    return set || fail("no valid new key");
}

crypto::P256Point SimSession::SigningKey() const {
    std::lock_guard<PiMutex> g(lock_);
    return signing_.PublicPoint();
}

void SimSession::SetOfferSessions(bool offer, uint8_t declineStatus) {
    std::lock_guard<PiMutex> g(lock_);
    offer_ = offer;
    declineStatus_ = declineStatus;
}

void SimSession::SetHelloFault(HelloFault fault) {
    std::lock_guard<PiMutex> g(lock_);
    fault_ = fault;
}

void SimSession::SetIdentityKind(uint8_t kind) {
    std::lock_guard<PiMutex> g(lock_);
    identityKind_ = kind;
}

// Counts 1..255 and wraps from 255 to 1, skipping 0, which SessionByte reports when no session is
// held. The caller holds lock_.
uint8_t SimSession::NextSessionByte() {
    lastByte_ = static_cast<uint8_t>(lastByte_ + 1);
    if (lastByte_ == 0) lastByte_ = 1;
    return lastByte_;
}

bool SimSession::OnHello(const Bytes& hello, const BoardIdentity& identity, Bytes& reply) {
    crypto::P256KeyPair ephemeral;
    // The ephemeral key is generated outside the lock, and the lock is released again before
    // AnswerHelloWith, which takes it itself.
    if (!ephemeral.Generate()) return false;
    uint8_t byte;
    {
        std::lock_guard<PiMutex> g(lock_);
        byte = NextSessionByte();
    }
    return AnswerHelloWith(hello, identity, std::move(ephemeral), byte, reply);
}

bool SimSession::AnswerHelloWith(const Bytes& hello, const BoardIdentity& identity,
                                 crypto::P256KeyPair ephemeral, uint8_t sessionByte,
                                 Bytes& reply) {
    std::lock_guard<PiMutex> g(lock_);
    const uint8_t* data = hello.data();
    // Only a SessionHello of exactly wire::kHello bytes is answered; anything else returns false
    // and is not counted.
    Header h;
    if (!ReadHeader(data, hello.size(), h) || h.type != wire::kSessionHello ||
        hello.size() != wire::kHello)
        return false;
    // Counted before the NoReply fault, so ignored hellos still show in the counters.
    ++counters_.hellos;
    if (fault_ == HelloFault::NoReply) return false;

    SessionAnswer a;
    a.identityKind = identityKind_;
    a.idLow = identity.idLow + (fault_ == HelloFault::OtherIdentifier ? 1 : 0);
    a.idHigh = identity.idHigh;
    // A declined hello is answered with declineStatus_ and session byte 0, with no key or
    // signature filled in.
    a.status = offer_ ? 0 : declineStatus_;
    a.sessionByte = offer_ ? sessionByte : 0;
    std::array<uint8_t, 32> key{};
    bool opens = false;
    if (offer_) {
        crypto::P256Point pcPoint;
        // The PC's point sits at hello bytes 24..87, right after its 16-byte nonce at 8..23.
        std::memcpy(pcPoint.data(), data + 24, 64);
        a.ephemeralKey = ephemeral.PublicPoint();
        // The flip happens before signing, so the signature is valid over the damaged point.
        if (fault_ == HelloFault::GarbageKey) a.ephemeralKey[63] ^= 1;
        const crypto::P256KeyPair& signer =
            fault_ == HelloFault::ForeignSigningKey ? foreignSigning_ : signing_;
        a.signingKey = signer.PublicPoint();
        const auto t = Transcript(data, a.ephemeralKey, a.idLow, a.idHigh, identityKind_);
        crypto::P256Signature sig{};
        if (!signer.SignSha256(t.data(), t.size(), sig)) return false;
        a.signature = sig;
        // Unlike GarbageKey, this flip comes after signing and breaks the signature itself.
        if (fault_ == HelloFault::BadSignature) a.signature[40] ^= 1;
        // Any fault keeps the session from opening, so a faulted answer never replaces the session
        // already held.
        opens = fault_ == HelloFault::None &&
                DeriveKey(ephemeral, pcPoint, data + 8, a.idLow, a.idHigh, key);
    }
    const uint32_t seq = fault_ == HelloFault::WrongSequence ? h.sequence + 1 : h.sequence;
    reply = WriteSessionReply(seq, a);
    // Both faults alter the reply after it is built: byte 3 gets the status reply type, or the
    // final byte is dropped.
    if (fault_ == HelloFault::WrongType) reply[3] = wire::kStatusReply;
    if (fault_ == HelloFault::WrongLength) reply.pop_back();

    // A new session restarts the counter, so its first tagged packet may carry any counter from 1.
    if (opens) {
        active_ = true;
        key_ = key;
        sessionByte_ = sessionByte;
        lastCounter_ = 0;
        ++counters_.sessionsOpened;
    }
    crypto::SecureWipe(key.data(), key.size());
    return true;
}

bool SimSession::DeriveKey(const crypto::P256KeyPair& ephemeral, const crypto::P256Point& pcPoint,
                           const uint8_t* nonce16, uint32_t idLow, uint32_t idHigh,
                           std::array<uint8_t, 32>& key) {
    crypto::P256Secret secret{};
    // A failed ECDH returns false, and the hello is answered without opening a session.
    if (!ephemeral.DeriveSharedSecret(pcPoint, secret)) return false;
    std::vector<uint8_t> block(secret.begin(), secret.end());
    block.insert(block.end(), kKeyLabel, kKeyLabel + kKeyLabelSize);
    block.insert(block.end(), nonce16, nonce16 + 16);
    uint8_t ids[8];
    PutLe32(ids, idLow);
    PutLe32(ids + 4, idHigh);
    block.insert(block.end(), ids, ids + 8);
    key = crypto::Sha256(block.data(), block.size());
    // The secret and the block that holds it are wiped before returning.
    crypto::SecureWipe(secret.data(), secret.size());
    crypto::SecureWipe(block.data(), block.size());
    return true;
}

std::array<uint8_t, 8> SimSession::Tag(const std::array<uint8_t, 32>& key, const uint8_t* data,
                                       size_t length) {
    crypto::Sha256Digest mac{};
    // The HMAC covers the whole given range; only its first 8 bytes are kept.
    crypto::HmacSha256(key.data(), key.size(), data, length, mac);
    std::array<uint8_t, 8> tag;
    std::memcpy(tag.data(), mac.data(), tag.size());
    return tag;
}

PacketVerdict SimSession::CheckPacket(const Header& h, Bytes& packet, std::string& reason) {
    std::lock_guard<PiMutex> g(lock_);
    const bool taggedType = !wire::IsUntagged(h.type);
    // Any version other than 2 is plain: it passes unless a session is held and its type is one
    // that must be tagged.
    if (h.version != 2) {
        if (active_ && taggedType) {
            ++counters_.untaggedWhileActive;
            reason = "sin etiqueta con sesion activa";
            return PacketVerdict::Rejected;
        }
        return PacketVerdict::Plain;
    }
    // A version-2 packet without a session is refused whatever its type.
    if (!active_) {
        ++counters_.taggedWithoutSession;
        reason = "etiqueta sin sesion";
        return PacketVerdict::Rejected;
    }
    const size_t length = packet.size();
    // Anything shorter than a header plus counter and tag cannot hold a tag.
    if (length < wire::kHeader + kTag) {
        ++counters_.badTag;
        reason = "etiqueta incompleta";
        return PacketVerdict::Rejected;
    }
    // The tag covers everything before the final 8 bytes, that is the packet including its
    // counter.
    const size_t body = length - 8;  // packet and counter
    const auto want = Tag(key_, packet.data(), body);
    if (std::memcmp(want.data(), packet.data() + body, want.size()) != 0) {
        ++counters_.badTag;
        reason = "etiqueta incorrecta";
        return PacketVerdict::Rejected;
    }
    const uint32_t counter = ReadU32At(packet.data(), length - kTag);
    // The tag is checked first, so a packet with a bad tag never moves the counter. Counters must
    // rise strictly: after 5, another 5 is refused, 7 accepted, then 6 refused.
    if (counter <= lastCounter_) {
        ++counters_.oldCounter;
        reason = "contador repetido o antiguo";
        return PacketVerdict::Rejected;
    }
    lastCounter_ = counter;
    ++counters_.taggedAccepted;
    // Strips counter and tag and rewrites byte 2 from 2 to 1, so the rest of the simulator handles
    // a version-1 packet.
    packet.resize(length - kTag);
    packet[2] = 1;
    return PacketVerdict::Verified;
}

void SimSession::OnRestart() {
    std::lock_guard<PiMutex> g(lock_);
    active_ = false;
    crypto::SecureWipe(key_.data(), key_.size());
    sessionByte_ = 0;
    lastCounter_ = 0;
}

void SimSession::TakeByOtherComputer() {
    std::lock_guard<PiMutex> g(lock_);
    active_ = true;
    // A random key, so packets tagged with the previous session's key fail from now on.
    crypto::RandomBytes(key_.data(), key_.size());
    sessionByte_ = NextSessionByte();
    lastCounter_ = 0;
}

uint8_t SimSession::SessionByte() const {
    std::lock_guard<PiMutex> g(lock_);
    return sessionByte_;
}

bool SimSession::Active() const {
    std::lock_guard<PiMutex> g(lock_);
    return active_;
}

// Only while a session is held; otherwise nullopt.
std::optional<std::array<uint8_t, 32>> SimSession::SessionKeyForTest() const {
    std::lock_guard<PiMutex> g(lock_);
    if (!active_) return std::nullopt;
    return key_;
}

uint32_t SimSession::LastCounter() const {
    std::lock_guard<PiMutex> g(lock_);
    return lastCounter_;
}

SessionCounters SimSession::Counters() const {
    std::lock_guard<PiMutex> g(lock_);
    return counters_;
}

}  // namespace boardsim
