/*
 * Checks the simulated board's session layer against fixed vectors from sessionkat. The KatBoard
 * fixture answers the known hello in SetUp with fixed scalars, so every TEST_F starts with a
 * session already open. Its Tagged helper builds packets the way the PC tags them, and Check
 * parses the header and passes the packet to CheckPacket. Each test uses fresh SimSession objects
 * and covers one area: the known reply, key and tag; the packet verdicts and fault counters; how a
 * session ends; the hello fault knobs; a board that declines sessions; and reuse of the key file.
 */
#include "boardsim/SimSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/Hex.h"
#include "common/SessionKat.h"

using boardsim::BoardIdentity;
using boardsim::HelloFault;
using boardsim::PacketVerdict;
using boardsim::SimSession;
using testhex::Array;
using testhex::Bytes;
using testhex::Text;

namespace {

// The identity takes its two halves from the vectors; its third field is zeroed.
const BoardIdentity kKatBoard{sessionkat::kIdLow, sessionkat::kIdHigh, {0, 0, 0}};

// EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros may only be used in functions
// that return void.
crypto::P256KeyPair KatBoardEphemeral() {
    crypto::P256KeyPair k;
    EXPECT_TRUE(k.FromPrivateScalar(Array<32>(sessionkat::kBoardEphemeralScalar)));
    return k;
}

// A board holding the KAT session, answered to the KAT hello.
struct KatBoard : ::testing::Test {
    // The signing scalar and identity kind are set before the hello is answered, because the reply
    // bytes are later compared with the known answer.
    void SetUp() override {
        ASSERT_TRUE(board.SetSigningScalar(Array<32>(sessionkat::kBoardSigningScalar)));
        board.SetIdentityKind(sessionkat::kIdentityKind);
        hello = Bytes(sessionkat::kHello);
        // The ephemeral key and session byte are fixed here, so every byte of the reply except the
        // signature is predictable.
        ASSERT_TRUE(board.AnswerHelloWith(hello, kKatBoard, KatBoardEphemeral(),
                                          sessionkat::kSessionByte, reply));
    }
    // A failed header parse is recorded, but CheckPacket still runs. The rejection reason is
    // thrown away, so only the verdict is tested.
    PacketVerdict Check(std::vector<uint8_t> packet) {
        boardsim::Header h;
        EXPECT_TRUE(boardsim::ReadHeader(packet.data(), packet.size(), h));
        std::string reason;
        return board.CheckPacket(h, packet, reason);
    }
    // A packet tagged as the PC tags it, written here from the documented layout.
    std::vector<uint8_t> Tagged(std::vector<uint8_t> packet, uint32_t counter) const {
        // Byte 2 is set before the tag is computed, so the tag covers it. The counter is then
        // appended lowest byte first: counter 5 adds 05 00 00 00.
        packet[2] = 2;
        for (int i = 0; i < 4; ++i) packet.push_back(static_cast<uint8_t>(counter >> (8 * i)));
        // The tag covers the header, the body and the counter, and is appended after them.
        const auto tag = SimSession::Tag(Array<32>(sessionkat::kSessionKey), packet.data(),
                                         packet.size());
        packet.insert(packet.end(), tag.begin(), tag.end());
        return packet;
    }
    SimSession board;
    std::vector<uint8_t> hello, reply;
};

const std::vector<uint8_t> kResume = {0x9A, 0x3C, 1, 3, 7, 0, 0, 0};         // tagged type
const std::vector<uint8_t> kRequestStatus = {0x9A, 0x3C, 1, 6, 8, 0, 0, 0};  // untagged type



TEST_F(KatBoard, KnownAnswerReplyKeyAndTag) {
    // Everything but the randomised signature is the known answer.
    const auto want = Bytes(sessionkat::kReply);
    ASSERT_EQ(want.size(), reply.size());
    // Only the first 212 bytes are compared, as hex text so that a mismatch prints readably. The
    // remaining 64 bytes of the 276-byte reply are the signature, and it changes from run to run.
    EXPECT_EQ(Text(std::vector<uint8_t>(want.begin(), want.begin() + 212)),
              Text(std::vector<uint8_t>(reply.begin(), reply.begin() + 212)));
    crypto::P256Signature sig;
    std::memcpy(sig.data(), reply.data() + 212, 64);
    const auto transcript = Bytes(sessionkat::kTranscript);
    // Since the signature is not fixed, it is checked by verifying it against the known transcript
    // with the board's public key.
    EXPECT_TRUE(crypto::VerifyP256Sha256(board.SigningKey(), transcript.data(), transcript.size(),
                                         sig));

    ASSERT_TRUE(board.SessionKeyForTest());
    EXPECT_EQ(sessionkat::kSessionKey, Text(*board.SessionKeyForTest()));
    EXPECT_EQ(sessionkat::kSessionByte, board.SessionByte());

    auto tagged = Bytes(sessionkat::kTaggedPacket);
    boardsim::Header h;
    ASSERT_TRUE(boardsim::ReadHeader(tagged.data(), tagged.size(), h));
    std::string reason;
    EXPECT_EQ(PacketVerdict::Verified, board.CheckPacket(h, tagged, reason));
    // The test expects CheckPacket to change the packet in place, through the reference it is
    // given.
    EXPECT_EQ(Bytes(sessionkat::kTagPacket), tagged) << "the tag is stripped for the handlers";
}

// The order of the steps matters. Counter 2 is accepted, so a second 2 and then a 1 fail as old. A
// bad tag on counter 5 is refused, yet a later jump to 9 is accepted. The totals follow from this:
// 2 accepted, 2 old, 1 bad tag and 1 untagged. The plain RequestStatus is not counted as untagged.
TEST_F(KatBoard, StrictPolicyRejectsAndCountsEveryFault) {
    auto badTag = Tagged(kResume, 5);
    // Flipping the lowest bit of the last tag byte is enough to make the tag fail.
    badTag.back() ^= 1;
    struct Step {
        const char* name;
        std::vector<uint8_t> packet;
        PacketVerdict verdict;
    } steps[] = {
        {"counter 2", Tagged(kResume, 2), PacketVerdict::Verified},
        {"replayed counter 2", Tagged(kResume, 2), PacketVerdict::Rejected},
        {"older counter 1", Tagged(kResume, 1), PacketVerdict::Rejected},
        {"bad tag", badTag, PacketVerdict::Rejected},
        {"untagged ResumeMotion", kResume, PacketVerdict::Rejected},
        {"untagged RequestStatus", kRequestStatus, PacketVerdict::Plain},
        {"counter jumps to 9", Tagged(kResume, 9), PacketVerdict::Verified},
    };
    for (const auto& s : steps) EXPECT_EQ(s.verdict, Check(s.packet)) << s.name;
    const auto c = board.Counters();
    EXPECT_EQ(2u, c.taggedAccepted);
    EXPECT_EQ(2u, c.oldCounter);
    EXPECT_EQ(1u, c.badTag);
    EXPECT_EQ(1u, c.untaggedWhileActive);
}

TEST_F(KatBoard, RestartAndAnotherComputerEndThisSession) {
    // After a restart there is no session: the session byte is 0, a tagged packet is refused and
    // counted, and the untagged ResumeMotion is accepted as plain.
    board.OnRestart();
    EXPECT_EQ(0, board.SessionByte());
    EXPECT_EQ(PacketVerdict::Rejected, Check(Tagged(kResume, 2)));
    EXPECT_EQ(1u, board.Counters().taggedWithoutSession);
    EXPECT_EQ(PacketVerdict::Plain, Check(kResume));

    // Another computer now holds a session, with a nonzero byte and a different key, so a tag made
    // with this test's key fails.
    board.TakeByOtherComputer();
    EXPECT_NE(0, board.SessionByte());
    EXPECT_EQ(PacketVerdict::Rejected, Check(Tagged(kResume, 3)))
        << "this computer's key is not the other computer's";
}

// A normal reply is 276 bytes of type 42 that echoes the hello's sequence. Each fault changes at
// most one of these, and in every faulty case no session opens.
TEST(SimSessionHello, FaultKnobsShapeTheReply) {
    const auto hello = Bytes(sessionkat::kHello);
    struct Case {
        const char* name;
        HelloFault fault;
        bool replies;
        size_t length;
        uint8_t type;
        uint32_t sequence;
        bool opens;
    } cases[] = {
        {"none", HelloFault::None, true, 276, 42, sessionkat::kSequence, true},
        {"no reply", HelloFault::NoReply, false, 0, 0, 0, false},
        {"wrong length", HelloFault::WrongLength, true, 275, 42, sessionkat::kSequence, false},
        {"wrong sequence", HelloFault::WrongSequence, true, 276, 42, sessionkat::kSequence + 1,
         false},
        {"wrong type", HelloFault::WrongType, true, 276, 9, sessionkat::kSequence, false},
        {"bad signature", HelloFault::BadSignature, true, 276, 42, sessionkat::kSequence, false},
        {"garbage key", HelloFault::GarbageKey, true, 276, 42, sessionkat::kSequence, false},
        {"foreign key", HelloFault::ForeignSigningKey, true, 276, 42, sessionkat::kSequence,
         false},
        {"other identifier", HelloFault::OtherIdentifier, true, 276, 42, sessionkat::kSequence,
         false},
    };
    for (const auto& c : cases) {
        SimSession board;
        board.SetHelloFault(c.fault);
        std::vector<uint8_t> reply;
        // ASSERT_EQ stops the whole table at the first case whose reply/no-reply result is wrong,
        // because the checks that follow would read an empty reply.
        ASSERT_EQ(c.replies, board.OnHello(hello, kKatBoard, reply)) << c.name;
        EXPECT_EQ(c.opens, board.Active()) << c.name;
        if (!c.replies) continue;
        EXPECT_EQ(c.length, reply.size()) << c.name;
        EXPECT_EQ(c.type, reply[3]) << c.name;
        // The sequence is read as a 32-bit value starting at byte 4 of the reply.
        EXPECT_EQ(c.sequence, boardsim::ReadU32At(reply.data(), 4)) << c.name;
    }
}

TEST(SimSessionHello, DecliningBoardOffersNoSession) {
    const auto hello = Bytes(sessionkat::kHello);
    SimSession board;
    // When sessions are declined, the second argument comes back at byte 8 of the reply.
    board.SetOfferSessions(false, 3);
    std::vector<uint8_t> reply;
    ASSERT_TRUE(board.OnHello(hello, kKatBoard, reply));
    EXPECT_EQ(3, reply[8]);
    EXPECT_FALSE(board.Active());
}

// The key file: a second start with the same file signs with the same key (a PC that pinned it
// accepts the board again); a file that holds no key is refused and changes nothing.
TEST(SimSessionKeyFile, TheSameFileGivesTheSameKeyAndABadFileIsRefused) {
    char folder[] = "/tmp/quilm-simkey-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/key.txt";

    SimSession first;
    std::string error;
    ASSERT_TRUE(first.UseKeyFile(path, &error)) << error;
    struct stat st{};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // Only the low nine permission bits are compared, so the file type bits in st_mode are
    // ignored.
    EXPECT_EQ(0600u, st.st_mode & 0777) << "a private key is the owner's only";
    SimSession second;
    ASSERT_TRUE(second.UseKeyFile(path, &error)) << error;
    EXPECT_EQ(first.SigningKey(), second.SigningKey());
    // A SimSession given no file makes its own key, which differs from the one stored in the file.
    EXPECT_NE(SimSession().SigningKey(), first.SigningKey()) << "without the file: a new key";

    const struct {
        const char* name;
        const char* content;
    } bad[] = {
        {"empty", ""},
        {"too short", "0123\n"},
        {"not hex", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\n"},
        {"zero scalar", "0000000000000000000000000000000000000000000000000000000000000000\n"},
    };
    // Each bad content overwrites the same file. The error text must name the path, and the
    // session keeps the key it had before.
    for (const auto& b : bad) {
        FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, out);
        std::fputs(b.content, out);
        std::fclose(out);
        SimSession session;
        const crypto::P256Point before = session.SigningKey();
        error.clear();
        EXPECT_FALSE(session.UseKeyFile(path, &error)) << b.name;
        EXPECT_NE(std::string::npos, error.find(path)) << b.name << ": " << error;
        EXPECT_EQ(session.SigningKey(), before) << b.name;
    }
    // The folder is removed only after the file, because rmdir fails on a folder that is not
    // empty.
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
