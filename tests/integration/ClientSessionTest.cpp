// The session channel end to end: handshake, tags the board accepts, the watch and the motion
// gate, key pinning and the handshake's fault cases.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "LinkFixture.h"

using boardsim::HelloFault;
using namespace linktest;

namespace {

// Status rounds until CheckSessionFlags has seen the board's current byte.
void WatchRounds(ControllerClient& client, int rounds, bool* recheck = nullptr) {
    for (int i = 0; i < rounds; ++i) {
        ControllerStatus st;
        ASSERT_TRUE(StatusRound(client, st));
        const bool r = client.CheckSessionFlags();
        if (recheck && r) *recheck = true;
    }
}

}  // namespace

TEST_F(SimLink, HandshakeTagsPacketsTheBoardAccepts) {
    Connect();
    ASSERT_TRUE(client.SessionActive());
    EXPECT_EQ(session->SessionByte(), client.OwnSessionByte());

    ASSERT_TRUE(client.SendFeedOverride(80));
    ASSERT_TRUE(BoardGot(PacketType::FeedOverride, 1));
    const auto feed = Received(PacketType::FeedOverride).back();
    EXPECT_TRUE(feed.tagged);
    EXPECT_TRUE(feed.accepted) << feed.reason;
    EXPECT_EQ(10u + 12u, feed.length);
    EXPECT_EQ(1u, session->LastCounter()) << "the first tagged packet carries counter 1";

    ControllerStatus st;
    ASSERT_TRUE(StatusRound(client, st));
    const auto request = Received(PacketType::RequestStatus).back();
    EXPECT_FALSE(request.tagged);
    EXPECT_EQ(8u, request.length);
    EXPECT_TRUE(request.accepted);
    EXPECT_EQ(session->SessionByte(), st.sessionByte);
    EXPECT_FALSE(client.CheckSessionFlags());

    ASSERT_TRUE(client.SendJog(Axis::X, -1, 600));
    ASSERT_TRUE(BoardGot(PacketType::Jog, 1));
    EXPECT_TRUE(Received(PacketType::Jog).back().accepted);
    EXPECT_EQ(2u, session->LastCounter());
    EXPECT_EQ(0u, session->Counters().Rejected());
}

TEST_F(SimLink, TaggedPacketsUpTo1460BytesAreSentLongerOnesRefused) {
    Connect();
    ASSERT_TRUE(client.SessionActive());
    for (size_t length : {size_t{1460}, size_t{1461}}) {
        std::vector<uint8_t> packet(length, 0);
        packet[0] = 0x9A;
        packet[1] = 0x3C;
        packet[2] = 1;
        packet[3] = TypeByte(PacketType::FeedOverride);
        const int sent = client.Send(packet.data(), packet.size());
        if (length == 1460) {
            EXPECT_EQ(1460, sent);
        } else {
            EXPECT_EQ(-1, sent);
        }
    }
    ASSERT_TRUE(BoardGot(PacketType::FeedOverride, 1));
    EXPECT_EQ(1472u, Received(PacketType::FeedOverride).back().length);
    // The refused packet still used a counter: the next one the board sees is 3.
    ASSERT_TRUE(client.SendFeedOverride(100));
    ASSERT_TRUE(BoardGot(PacketType::FeedOverride, 2));
    EXPECT_TRUE(Received(PacketType::FeedOverride).back().accepted);
    EXPECT_EQ(3u, session->LastCounter());
}

TEST_F(SimLink, BoardRestartClosesTheGateAndTheRehandshakeReopensIt) {
    Connect();
    ASSERT_TRUE(client.SessionActive());
    sim.Restart();

    bool recheck = false;
    WatchRounds(client, ControllerClient::kSessionChangeStatuses, &recheck);
    EXPECT_TRUE(recheck) << "the loss, once the statuses agree on it, asks for a handshake at once";
    EXPECT_TRUE(client.SessionLostFlag());
    EXPECT_TRUE(client.MotionBlocked("Jog"));
    EXPECT_FALSE(client.SendJog(Axis::Y, 1, 600));
    EXPECT_FALSE(client.SendSetOut1(true));
    EXPECT_TRUE(client.SendSetOut1(false)) << "switching off never passes the gate";

    ASSERT_TRUE(client.Handshake());
    EXPECT_FALSE(client.SessionLostFlag());
    EXPECT_FALSE(client.MotionBlocked("Jog"));
    WatchRounds(client, 2);
    EXPECT_FALSE(client.SessionLostFlag());
    ASSERT_TRUE(client.SendJog(Axis::Y, 1, 600));
    ASSERT_TRUE(BoardGot(PacketType::Jog, 1));
    EXPECT_TRUE(Received(PacketType::Jog).back().accepted);
    EXPECT_TRUE(Received(PacketType::Jog).back().tagged);
}

TEST_F(SimLink, NoReplyWhileTheSessionIsLostKeepsTheGateClosed) {
    Connect();
    sim.Restart();
    session->SetHelloFault(HelloFault::NoReply);
    bool recheck = false;
    WatchRounds(client, ControllerClient::kSessionChangeStatuses, &recheck);
    ASSERT_TRUE(recheck);
    EXPECT_FALSE(client.Handshake()) << "no reply while the session is lost";
    EXPECT_TRUE(client.SessionLostFlag());
    EXPECT_TRUE(client.MotionBlocked("SegmentBatch"));
}

TEST_F(SimLink, AnotherComputersSessionClosesTheGate) {
    Connect();
    session->TakeByOtherComputer();
    WatchRounds(client, ControllerClient::kSessionChangeStatuses);
    EXPECT_TRUE(client.OtherSessionFlag());
    EXPECT_FALSE(client.SessionLostFlag());
    EXPECT_TRUE(client.MotionBlocked("LoadSegment"));
    SegmentEntry e;
    EXPECT_FALSE(client.SendSegmentBatch(&e, 1));
    EXPECT_FALSE(client.SendResumeMotion());

    // Switching an output off passes this computer's gate, but it is a tagged type: the strict
    // board rejects it, because the tag is not the other computer's.
    sim.ClearRecords();
    EXPECT_TRUE(client.SendSetOut1(false));
    ASSERT_TRUE(BoardGot(PacketType::SetOut1, 1));
    EXPECT_FALSE(Received(PacketType::SetOut1).back().accepted);
    EXPECT_EQ(1u, session->Counters().badTag);

    // Only a new handshake (or a reconnect) opens the gate again.
    ASSERT_TRUE(client.Handshake());
    EXPECT_FALSE(client.OtherSessionFlag());
    EXPECT_FALSE(client.MotionBlocked("Jog"));
}

// Connecting while another computer held the board never set the other-session flag.
TEST_F(SimLink, ConnectingWhileAnotherComputerHoldsTheBoardBlocksMotion) {
    session->TakeByOtherComputer();
    session->SetOfferSessions(false);
    Connect();
    EXPECT_FALSE(client.SessionActive());
    WatchRounds(client, ControllerClient::kSessionChangeStatuses);
    EXPECT_TRUE(client.OtherSessionFlag());
    EXPECT_TRUE(client.MotionBlocked("Jog"));
}

TEST_F(SimLink, HandshakeFaultsLeaveAWorkingUntaggedLink) {
    const struct {
        const char* name;
        HelloFault fault;
    } cases[] = {
        {"no reply", HelloFault::NoReply},       {"wrong length", HelloFault::WrongLength},
        {"wrong sequence", HelloFault::WrongSequence}, {"wrong type", HelloFault::WrongType},
        {"bad signature", HelloFault::BadSignature},   {"garbage key", HelloFault::GarbageKey},
    };
    for (const auto& c : cases) {
        session->SetHelloFault(c.fault);
        Reconnect();
        EXPECT_FALSE(client.SessionActive()) << c.name;
        EXPECT_FALSE(client.MotionBlocked("Jog")) << c.name;
        sim.ClearRecords();
        ASSERT_TRUE(client.SendFeedOverride(70)) << c.name;
        ASSERT_TRUE(BoardGot(PacketType::FeedOverride, 1)) << c.name;
        const auto feed = Received(PacketType::FeedOverride).back();
        EXPECT_FALSE(feed.tagged) << c.name;
        EXPECT_TRUE(feed.accepted) << c.name << ": " << feed.reason;
    }
}

// Only status 1 was taken as "no session offered"; any non-zero status means it.
TEST_F(SimLink, AnyNonZeroReplyStatusOffersNoSession) {
    session->SetOfferSessions(false, 7);
    Connect();
    EXPECT_FALSE(client.SessionActive());
    EXPECT_FALSE(client.MotionBlocked("Jog"));
    ASSERT_TRUE(client.SendFeedOverride(70));
    ASSERT_TRUE(BoardGot(PacketType::FeedOverride, 1));
    EXPECT_FALSE(Received(PacketType::FeedOverride).back().tagged);
}

// The signature was checked against the key carried in the same reply, proving nothing.
TEST_F(SimLink, ReplySignedWithAnotherKeyIsRefusedOncePinned) {
    LogFile diag(0, true, false, ::testing::TempDir() + "quilm_pin_diag.txt");
    ControllerClient watched(diag);
    ASSERT_NO_FATAL_FAILURE(Reconnect(watched));
    ASSERT_TRUE(watched.SessionActive()) << "the first session pins the key";
    const SigningKeyReport first = watched.LastSigningKeyReport();
    EXPECT_EQ(SigningKeyReport::Outcome::Pinned, first.outcome);
    EXPECT_EQ(KeyFingerprint(session->SigningKey()), first.fingerprint);

    ASSERT_NO_FATAL_FAILURE(Reconnect(watched));
    EXPECT_TRUE(watched.SessionActive());
    EXPECT_EQ(SigningKeyReport::Outcome::Matches, watched.LastSigningKeyReport().outcome);

    session->SetHelloFault(HelloFault::ForeignSigningKey);
    ASSERT_NO_FATAL_FAILURE(Reconnect(watched));
    EXPECT_FALSE(watched.SessionActive());
    EXPECT_EQ(SigningKeyReport::Outcome::Refused, watched.LastSigningKeyReport().outcome);
    watched.Close();
    diag.SetEnabled(false);

    std::ifstream in(diag.Path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("[AVISO]\tAUTH: la placa")) << text.str();
}

// A failing reply after a session loss silently reopened the gate.
TEST_F(SimLink, FailedRehandshakeAfterALossKeepsMotionBlocked) {
    Connect();
    ASSERT_TRUE(client.SessionActive());
    sim.Restart();
    bool recheck = false;
    WatchRounds(client, ControllerClient::kSessionChangeStatuses, &recheck);
    ASSERT_TRUE(recheck);

    for (HelloFault fault : {HelloFault::ForeignSigningKey, HelloFault::BadSignature,
                             HelloFault::GarbageKey}) {
        session->SetHelloFault(fault);
        EXPECT_TRUE(client.Handshake());
        EXPECT_TRUE(client.SessionLostFlag()) << static_cast<int>(fault);
        EXPECT_TRUE(client.MotionBlocked("Jog")) << static_cast<int>(fault);
    }
    session->SetOfferSessions(false);
    session->SetHelloFault(HelloFault::None);
    EXPECT_TRUE(client.Handshake());
    EXPECT_TRUE(client.MotionBlocked("Jog")) << "a board that declines after a loss stays blocked";

    session->SetOfferSessions(true);
    ASSERT_TRUE(client.Handshake());
    EXPECT_FALSE(client.MotionBlocked("Jog"));
    EXPECT_TRUE(client.SessionActive());
}

// The pins as the client uses them, with board_keys.txt in a folder of the test's own.
struct SimLinkWithPinFile : SimLink {
    void SetUp() override {
        SimLink::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("quilm_client_pins_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        pins = std::make_unique<FileBoardKeyPins>((dir / "board_keys.txt").string());
        client.SetKeyPins(pins.get());
    }
    void TearDown() override {
        SimLink::TearDown();
        client.SetKeyPins(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string BoardIdText() const {
        const boardsim::BoardIdentity id = sim.Identity();
        char text[17];
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>((uint64_t{id.idHigh} << 32) | id.idLow));
        return text;
    }
    std::filesystem::path dir;
    std::unique_ptr<FileBoardKeyPins> pins;
};

// The pin could not be stored (board_keys.txt is a folder): the report says so instead of
// "pinned", and the key is kept for the process: a board with another key is refused at the
// next connect, where it was trusted again (the pins were read from the file at every
// handshake, none kept).
TEST_F(SimLinkWithPinFile, APinThatCannotBeStoredIsSaidSoAndKeptForTheProcess) {
    std::filesystem::create_directory(dir / "board_keys.txt");
    Connect();
    EXPECT_TRUE(client.SessionActive()) << "the session itself is sound";
    const SigningKeyReport report = client.LastSigningKeyReport();
    EXPECT_EQ(SigningKeyReport::Outcome::PinNotStored, report.outcome);
    EXPECT_NE(std::string::npos, report.detail.find("board_keys.txt")) << report.detail;
    EXPECT_FALSE(SigningKeyReport::BlocksMotion(report.outcome));

    Reconnect();
    EXPECT_EQ(SigningKeyReport::Outcome::Matches, client.LastSigningKeyOutcome());
    session->SetHelloFault(HelloFault::ForeignSigningKey);
    Reconnect();
    EXPECT_FALSE(client.SessionActive());
    EXPECT_EQ(SigningKeyReport::Outcome::Refused, client.LastSigningKeyOutcome());
}

// A line for this board that does not read (one byte of the key missing) made the client pin
// whatever key answered. It blocks motion now, with the line named, and the file is left as it
// was; mended, the next connect matches.
TEST_F(SimLinkWithPinFile, ADamagedLineForThisBoardBlocksMotionInsteadOfRepinning) {
    Connect();
    ASSERT_EQ(SigningKeyReport::Outcome::Pinned, client.LastSigningKeyOutcome());
    const auto file = dir / "board_keys.txt";
    std::string text;
    {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const size_t at = text.find(BoardIdText());
    ASSERT_NE(std::string::npos, at);
    std::string damaged = text;
    damaged.erase(at + 17, 2);  // the key's first byte
    { std::ofstream(file, std::ios::trunc) << damaged; }

    // A new process: nothing accepted in memory yet.
    ControllerClient fresh;
    fresh.SetKeyPins(pins.get());
    ASSERT_NO_FATAL_FAILURE(Reconnect(fresh));
    EXPECT_FALSE(fresh.SessionActive());
    const SigningKeyReport report = fresh.LastSigningKeyReport();
    EXPECT_EQ(SigningKeyReport::Outcome::PinUnreadable, report.outcome);
    EXPECT_TRUE(SigningKeyReport::BlocksMotion(report.outcome));
    EXPECT_NE(std::string::npos, report.detail.find("line 2")) << report.detail;
    {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_EQ(damaged, all.str()) << "nothing pinned over it";
    }

    { std::ofstream(file, std::ios::trunc) << text; }
    ASSERT_NO_FATAL_FAILURE(Reconnect(fresh));
    EXPECT_TRUE(fresh.SessionActive());
    EXPECT_EQ(SigningKeyReport::Outcome::Matches, fresh.LastSigningKeyOutcome());
    fresh.Close();
}

TEST_F(SimLink, ReplyWithAnotherIdentifierThanGetConfigsIsRefused) {
    session->SetHelloFault(HelloFault::OtherIdentifier);
    Connect();
    EXPECT_FALSE(client.SessionActive());

    // Without a GetConfig since Open the identifier is unknown: no session either.
    session->SetHelloFault(HelloFault::None);
    client.Close();
    ASSERT_TRUE(client.Open("127.0.0.1", sim.Port()));
    ASSERT_TRUE(client.Handshake());
    EXPECT_FALSE(client.SessionActive());
}

// Statuses travel untagged: a device that forges the board's address can send one with another
// session byte, and a single such status used to close the gate (a job then stopped on its next
// batch). A board that restarted or gave its session to another computer shows the new byte in
// every status from then on; a forged status is followed by the board's own, still showing this
// session. So a new byte counts once kSessionChangeStatuses statuses in a row show it, across
// that many status requests.
TEST_F(RawLink, ASessionByteThatOnlySomeStatusesShowIsNotTheBoards) {
    const auto request = [&] { return BoardReadsRequest(); };
    const auto take = [&](int statuses) {
        for (int k = 0; k < statuses; ++k) {
            ControllerStatus st;
            ASSERT_TRUE(WaitStatus(client, st)) << "status " << k;
        }
    };
    constexpr uint8_t kOther = 0x37;  // this PC holds no session here: byte 0 is its own
    // A forged status between the board's, at every round: never counted.
    for (int round = 0; round < 6; ++round) {
        const uint32_t between = client.TakePacketNumbers(1);  // a number another packet took
        const uint32_t asked = request();
        BoardSends(RawStatus(between, round, kOther));
        BoardSends(RawStatus(asked, round, 0));
        take(2);
        EXPECT_FALSE(client.CheckSessionFlags());
        EXPECT_FALSE(client.OtherSessionFlag()) << "round " << round;
    }
    // A burst of forged statuses within one round: not counted either.
    {
        const uint32_t first = client.TakePacketNumbers(3);
        const uint32_t asked = request();
        for (uint32_t k = 0; k < 3; ++k) BoardSends(RawStatus(first + k, 10, kOther));
        take(3);
        client.CheckSessionFlags();
        EXPECT_FALSE(client.OtherSessionFlag()) << "a burst in one round";
        BoardSends(RawStatus(asked, 10, 0));
        take(1);
    }
    // The board itself shows another computer's session: counted at the last of the statuses.
    for (int k = 1; k <= ControllerClient::kSessionChangeStatuses; ++k) {
        BoardSends(RawStatus(request(), 20 + k, kOther));
        take(1);
        client.CheckSessionFlags();
        EXPECT_EQ(k == ControllerClient::kSessionChangeStatuses, client.OtherSessionFlag())
            << "status " << k;
    }
    EXPECT_TRUE(client.MotionBlocked("SegmentBatch"));
}
