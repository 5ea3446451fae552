// The session channel end to end: handshake, tags the board accepts, the watch and the motion
// gate, key pinning and the handshake's fault cases.

#include <fstream>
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
    WatchRounds(client, 2, &recheck);
    EXPECT_TRUE(recheck) << "the first loss asks for a handshake at once";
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
    WatchRounds(client, 1, &recheck);
    ASSERT_TRUE(recheck);
    EXPECT_FALSE(client.Handshake()) << "no reply while the session is lost";
    EXPECT_TRUE(client.SessionLostFlag());
    EXPECT_TRUE(client.MotionBlocked("SegmentBatch"));
}

TEST_F(SimLink, AnotherComputersSessionClosesTheGate) {
    Connect();
    session->TakeByOtherComputer();
    WatchRounds(client, 2);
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
    WatchRounds(client, 2);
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
    ASSERT_TRUE(watched.Open("127.0.0.1", sim.Port()));
    MachineConfig board{};
    ASSERT_TRUE(integrationtest::AskConfig(watched, board));
    ASSERT_TRUE(watched.Handshake());
    ASSERT_TRUE(watched.SessionActive()) << "the first session pins the key";
    const SigningKeyReport first = watched.LastSigningKeyReport();
    EXPECT_EQ(SigningKeyReport::Outcome::Pinned, first.outcome);
    EXPECT_EQ(KeyFingerprint(session->SigningKey()), first.fingerprint);

    watched.Close();
    ASSERT_TRUE(watched.Open("127.0.0.1", sim.Port()));
    ASSERT_TRUE(integrationtest::AskConfig(watched, board));
    ASSERT_TRUE(watched.Handshake());
    EXPECT_TRUE(watched.SessionActive());
    EXPECT_EQ(SigningKeyReport::Outcome::Matches, watched.LastSigningKeyReport().outcome);

    session->SetHelloFault(HelloFault::ForeignSigningKey);
    watched.Close();
    ASSERT_TRUE(watched.Open("127.0.0.1", sim.Port()));
    ASSERT_TRUE(integrationtest::AskConfig(watched, board));
    ASSERT_TRUE(watched.Handshake());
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
    WatchRounds(client, 1, &recheck);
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
