// The board's signing key in the real window: a board whose key differs from the one pinned in
// board_keys.txt is connected without a session, and the window says that motion is blocked and
// why; forgetting the pin (deleting board_keys.txt or the board's line) takes effect at the next
// Connect; a board whose key is pinned and that ends the handshake without a session is blocked
// the same way, with its own cause. Regression: a refused session read "Ready" under a green "Disconnect", the MDI and
// the jog did nothing without a word, and the connect added a "controller did not take the
// settings" warning.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "WindowRig.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"
#include "platform/Crypto.h"

namespace {

using namespace std::chrono_literals;

// The simulator's board identifier as board_keys.txt writes it.
std::string BoardIdText(WindowRig& rig) {
    const boardsim::BoardIdentity id = rig.Sim().Identity();
    char idText[17];
    std::snprintf(idText, sizeof idText, "%016llx",
                  static_cast<unsigned long long>((uint64_t{id.idHigh} << 32) | id.idLow));
    return idText;
}

// board_keys.txt in the window's folder pinning another key than the simulator's for its
// identifier.
void PinForeignKey(WindowRig& rig) {
    crypto::P256KeyPair other;
    ASSERT_TRUE(other.Generate());
    std::ofstream out(rig.Folder() / "board_keys.txt");
    out << BoardIdText(rig) << ' ';
    for (uint8_t b : other.PublicPoint()) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        out << hex;
    }
    out << '\n';
}

bool AnyContains(const std::vector<wxString>& texts, const wxString& part) {
    for (const wxString& t : texts)
        if (t.Contains(part))
            return true;
    return false;
}

// Texts up to their first placeholder: the fixed part of a formatted message.
wxString Lead(const char* key) { return Tr(key).BeforeFirst('%'); }

// After a connect without a session: the banner names the cause, the button shows a blocked
// link, and status rounds never turn the banner to "Ready".
void ExpectBlockedBanner(WindowRig& rig, const char* bannerKey) {
    wxWindow* banner = MyFrameTestAccess::BannerText(rig.Frame());
    wxWindow* connect = MyFrameTestAccess::ConnectButton(rig.Frame());
    EXPECT_TRUE(rig.PumpUntil([&] { return banner->GetLabel() == Tr(bannerKey); }, 10s))
        << banner->GetLabel();
    EXPECT_EQ(connect->GetLabel(), Tr("button.disconnect_blocked"));
    rig.PumpFor(500ms);  // status rounds: the banner never turns to "Ready"
    EXPECT_EQ(banner->GetLabel(), Tr(bannerKey));
}

// A move typed into the MDI is refused with the box `motionBoxKey`, and the machine stays.
void ExpectMoveRefused(WindowRig& rig, const char* motionBoxKey) {
    rig.asked.clear();
    rig.Type(MyFrameTestAccess::MdiEntry(rig.Frame()), "G0 X5", true);
    EXPECT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); }, 10s)) << "a refused move says so";
    EXPECT_TRUE(AnyContains(rig.asked, Tr(motionBoxKey)));
    EXPECT_LT(rig.SimPosition()[0], 0.01);
}

// One press of the red button connects again, with a session.
void ConnectAgainWithSession(WindowRig& rig) {
    MyFrame& f = rig.Frame();
    wxWindow* connect = MyFrameTestAccess::ConnectButton(f);
    rig.Click(connect);
    ASSERT_TRUE(rig.PumpUntil([&] {
        return f.Runtime().connected.load() != 0 && f.Runtime().client.SessionActive() &&
               connect->GetLabel() == Tr("button.disconnect_spaced");
    })) << connect->GetLabel();
}

// A move typed into the MDI moves the machine.
void ExpectMachineMoves(WindowRig& rig) {
    rig.Type(MyFrameTestAccess::MdiEntry(rig.Frame()), "G0 X5", true);
    EXPECT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 4.99; }, 30s))
        << "the machine moves";
}

TEST(BoardKeyWindow, ARefusedSessionSaysMotionIsBlockedAndForgettingThePinWorksAtTheNextConnect) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    PinForeignKey(rig);
    rig.asked.clear();
    ASSERT_TRUE(rig.Connect());
    EXPECT_TRUE(AnyContains(rig.asked, Lead("message.board_key_refused")));
    wxWindow* connect = MyFrameTestAccess::ConnectButton(f);
    ExpectBlockedBanner(rig, "banner.motion_blocked_key");
    EXPECT_FALSE(AnyContains(rig.warnings, Lead("message.config_readback_differs")))
        << "the settings are not pushed to a board this PC does not trust";
    rig.KeepScreenshot("board_key_refused");
    ExpectMoveRefused(rig, "message.board_key_refused_motion");

    // The operator forgets the pin and connects again, without restarting Quilm.
    std::filesystem::remove(rig.Folder() / "board_keys.txt");
    rig.Click(connect);
    ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().connected.load() == 0; }));
    rig.asked.clear();
    rig.warnings.clear();
    ASSERT_TRUE(rig.Connect());
    EXPECT_TRUE(AnyContains(rig.asked, Lead("message.board_key_pinned")));
    EXPECT_TRUE(std::filesystem::exists(rig.Folder() / "board_keys.txt")) << "the new key pinned";
    EXPECT_EQ(connect->GetLabel(), Tr("button.disconnect_spaced"));
    EXPECT_FALSE(AnyContains(rig.warnings, Lead("message.config_readback_differs")));
    rig.asked.clear();
    ExpectMachineMoves(rig);
    EXPECT_TRUE(rig.asked.empty()) << rig.asked[0];
}

// board_keys.txt holds a line for the simulator's board with one byte of its key missing (a
// file cut or mis-edited). The client used to skip the line and pin whatever key answered: now
// the connect ends without a session, the window says motion is blocked and names the line, the
// MDI refuses with the reason, nothing is pinned over the line, and once the operator deletes
// it one press of the red button connects again, pins the key and the machine moves.
TEST(BoardKeyWindow, ADamagedPinLineForThisBoardBlocksMotionUntilItIsMended) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    const auto file = rig.Folder() / "board_keys.txt";
    const std::string idText = BoardIdText(rig);
    const std::string damaged = std::string("# the plasma table's controller\n") + idText + ' ' +
                                std::string(126, 'a') + '\n';
    { std::ofstream(file) << damaged; }
    rig.asked.clear();
    ASSERT_TRUE(rig.Connect());
    EXPECT_TRUE(AnyContains(rig.asked, Lead("message.board_key_unreadable")));
    EXPECT_TRUE(AnyContains(rig.asked, "line 2")) << "the box names the line";
    ExpectBlockedBanner(rig, "banner.motion_blocked_key_unreadable");
    EXPECT_FALSE(f.Runtime().client.SessionActive());
    rig.KeepScreenshot("board_key_unreadable");
    ExpectMoveRefused(rig, "message.board_key_unreadable_motion");
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(damaged, text.str()) << "nothing pinned over the damaged line";
    }

    // The operator deletes the damaged line and presses the red button.
    { std::ofstream(file, std::ios::trunc) << "# the plasma table's controller\n"; }
    rig.asked.clear();
    ASSERT_NO_FATAL_FAILURE(ConnectAgainWithSession(rig));
    EXPECT_TRUE(AnyContains(rig.asked, Lead("message.board_key_pinned")));
    ExpectMachineMoves(rig);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(0u, text.str().find("# the plasma table's controller\n")) << "the comment is kept";
    EXPECT_NE(std::string::npos, text.str().find(idText)) << "the key pinned";
}

// What the window shows for a pinned board that ended the handshake without a session.
struct BlockedCause {
    const char* name;        // the screenshot's
    const char* connectBox;  // the box at connect
    const char* banner;
    const char* motionBox;   // the box of a refused move
};

// The first connect pins the simulator's key; `spoilHello` then spoils the next handshake, and
// the window must say that motion is blocked and why, the MDI refuses with its reason, and after
// `mendHello` one press of the red button connects again with a session, and the machine moves.
void ExpectBlockedUntilTheButtonConnectsAgain(const BlockedCause& c,
                                              const std::function<void(WindowRig&)>& spoilHello,
                                              const std::function<void(WindowRig&)>& mendHello,
                                              const char* connectedAgainShot = nullptr) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxWindow* banner = MyFrameTestAccess::BannerText(f);
    wxWindow* connect = MyFrameTestAccess::ConnectButton(f);
    ASSERT_TRUE(rig.Connect());  // the first session pins the simulator's key
    ASSERT_TRUE(f.Runtime().client.SessionActive());
    rig.Click(connect);
    ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().connected.load() == 0; }));

    spoilHello(rig);
    rig.asked.clear();
    ASSERT_TRUE(rig.Connect());
    EXPECT_TRUE(AnyContains(rig.asked, Lead(c.connectBox)));
    ExpectBlockedBanner(rig, c.banner);
    EXPECT_FALSE(f.Runtime().client.SessionActive());
    rig.KeepScreenshot(c.name);
    ExpectMoveRefused(rig, c.motionBox);

    mendHello(rig);
    rig.asked.clear();
    ASSERT_NO_FATAL_FAILURE(ConnectAgainWithSession(rig));
    EXPECT_NE(banner->GetLabel(), Tr(c.banner));
    if (connectedAgainShot) rig.KeepScreenshot(connectedAgainShot);
    ExpectMachineMoves(rig);
    EXPECT_TRUE(rig.asked.empty()) << rig.asked[0];
}

// A board whose key is pinned answers none of the connect's hellos (all lost on the way): the
// window says that motion is blocked and why, the MDI refuses with its reason, and the red
// button connects again with a new handshake. Regression: the connect went on untagged and the
// job ran without a session, with no word to the operator.
TEST(BoardKeyWindow, APinnedBoardThatAnswersNoHelloIsBlockedUntilTheButtonConnectsAgain) {
    ExpectBlockedUntilTheButtonConnectsAgain(
        {"board_hello_unanswered", "message.board_hello_unanswered", "banner.motion_blocked_hello",
         "message.board_hello_unanswered_motion"},
        [](WindowRig& rig) { rig.Sim().LoseNext(TypeByte(PacketType::SessionHello), 3); },
        [](WindowRig&) {},  // the lost hellos are used up: the next one is answered
        "board_hello_answered_again");
}

// A board whose key is pinned answers the hello but ends it without a session: it offers none
// (a status that is not 0), or its reply fails the signature. The window says that motion is
// blocked and why, the MDI refuses with its reason, and the red button connects again with a new
// handshake. Regression: such a board was used untagged, with no word to the operator.
TEST(BoardKeyWindow, APinnedBoardThatOffersNoSessionOrFailsItsSignatureIsBlockedUntilTheButtonConnectsAgain) {
    const auto offerAgain = [](WindowRig& rig) {
        rig.Session().SetOfferSessions(true);
        rig.Session().SetHelloFault(boardsim::HelloFault::None);
    };
    {
        SCOPED_TRACE("no session offered");
        ExpectBlockedUntilTheButtonConnectsAgain(
            {"board_session_declined", "message.board_hello_declined",
             "banner.motion_blocked_declined", "message.board_hello_declined_motion"},
            [](WindowRig& rig) { rig.Session().SetOfferSessions(false, 1); }, offerAgain);
    }
    {
        SCOPED_TRACE("bad signature");
        ExpectBlockedUntilTheButtonConnectsAgain(
            {"board_hello_bad_signature", "message.board_hello_bad_signature",
             "banner.motion_blocked_signature", "message.board_hello_bad_signature_motion"},
            [](WindowRig& rig) { rig.Session().SetHelloFault(boardsim::HelloFault::BadSignature); },
            offerAgain);
    }
}

}  // namespace
