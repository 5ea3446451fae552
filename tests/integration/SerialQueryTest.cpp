// The address query and the reset over a pseudo-terminal that plays the board's USB serial side.
#include <gtest/gtest.h>

#include "boardsim/SimSerial.h"
#include "integration/ConnectFixture.h"
#include "board/SerialQuery.h"
#include "core/Translation.h"

namespace {

using namespace connecttest;

// With the English texts loaded: what the operator reads in the English interface.
struct SerialBoard : ::testing::Test {
    // The English table is loaded before the simulated port starts, so every message compared
    // below is the English text. TearDown puts back the table that savedTexts copied when the
    // fixture was built, so later tests see the texts as they were.
    void SetUp() override {
        LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
        ASSERT_TRUE(board.Start());
    }
    void TearDown() override { TranslationTable = savedTexts; }
    // The pseudo-terminal's slave path is the name the code under test opens as if it were the
    // board's USB serial port.
    wxString Port() const { return board.SlavePath(); }
    // No network; the one serial port is this board's.
    ConnectEnvironment WithThisPort() {
        // Discovery starts from an environment without network, so it has to fall back to the
        // serial search. The port list is this one board's path, read again on each call.
        ConnectEnvironment env = ConnectRig::NoNetwork();
        env.serialPorts = [this] {
            wxArrayString ports;
            ports.Add(Port());
            return ports;
        };
        return env;
    }
    // This member is initialised when the fixture is constructed, which happens before SetUp loads
    // the English texts, so it holds the earlier table.
    const std::map<wxString, wxString> savedTexts = TranslationTable;
    boardsim::SimSerial board;
};

TEST_F(SerialBoard, QueryReturnsTheAddressAndPort) {
    // The boot lines come ahead of the answer, so the query has to skip text before it finds the
    // reply line.
    board.SetPreamble("ets Jun  8 2016 00:22:57\r\nrst:0x1 (POWERON_RESET)\r\nboot log QUILM\r\n");
    board.SetAnswer("QUILM IP=192.168.4.77 PORT=2056");
    wxString address, message;
    int port = 0;
    ASSERT_TRUE(QueryBoardAddressViaSerial(Port(), address, port, message)) << message;
    EXPECT_EQ("192.168.4.77", address);
    EXPECT_EQ(2056, port);
    // Queries counts what the simulated board received. GE rather than EQ allows more than one
    // request.
    EXPECT_GE(board.Queries(), 1);
}

TEST_F(SerialBoard, AnswersAreRangeChecked) {
    struct Case {
        const char* answer;
        bool found;
        const char* address;
        int port;
    } cases[] = {
        // Regression: an address number above 255 was taken modulo 256 (300 became 44).
        {"QUILM IP=10.0.0.300 PORT=2055", false, "", 0},
        {"QUILM IP=10.0.0.4 PORT=70000", true, "10.0.0.4", 70000},  // the discovery uses 2055
        {"QUILM IP=10.0.0.4 PORT=99999999999", false, "", 0},
        {"QUILM IP=10.0.0 PORT=2055", false, "", 0},
    };
    // One board serves every case, and only the answer changes. A rejected answer yields the same
    // message as silence: the port name followed by "did not answer."
    for (const Case& c : cases) {
        board.SetAnswer(c.answer);
        wxString address, message;
        int port = 0;
        // The query returns port 70000 as it was read. The 1..65535 range is applied later, by
        // discovery (see DiscoveryFallsBackToTheSerialAnswer).
        EXPECT_EQ(c.found, QueryBoardAddressViaSerial(Port(), address, port, message)) << c.answer;
        if (c.found) {
            EXPECT_EQ(c.address, address) << c.answer;
            EXPECT_EQ(c.port, port) << c.answer;
        } else {
            EXPECT_EQ(Port() + " did not answer.", message) << c.answer;
        }
    }
}

TEST(SerialReply, ParserTable) {
    struct Case {
        const char* text;
        bool needEnd;
        bool ok;
        uint32_t address;
        long port;
    } cases[] = {
        {"QUILM IP=1.2.3.4 PORT=5\r\n", true, true, 0x01020304u, 5},
        {"noise QUILM IP=1.2.3.4 PORT=2055", true, false, 0, 0},  // the number may go on
        {"noise QUILM IP=1.2.3.4 PORT=2055", false, true, 0x01020304u, 2055},
        {"QUILM IP=1.2.3.999 PORT=1\nQUILM IP=1.2.3.9 PORT=1\n", true, true, 0x01020309u, 1},
        {"QUILM IP=1.2.3.4 PORT=\n", true, false, 0, 0},
        {"QUILM IP=1.2.3.4\n", true, false, 0, 0},
        {"QUILM IP=-1.2.3.4 PORT=1\n", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        long port = 0;
        // address and port are compared only when the parse succeeds; their values after a failure
        // are not checked.
        EXPECT_EQ(c.ok, ParseSerialAddressReply(c.text, c.needEnd, address, port)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.address, address) << c.text;
            EXPECT_EQ(c.port, port) << c.text;
        }
    }
}

TEST_F(SerialBoard, FindTriesThePortsInOrder) {
    boardsim::SimSerial silent;
    ASSERT_TRUE(silent.Start());
    silent.SetSilent(true);
    board.SetAnswer("QUILM IP=10.1.2.3 PORT=2055");
    wxArrayString ports;
    ports.Add("/dev/quilm-no-such-port");
    ports.Add(silent.SlavePath());
    ports.Add(Port());
    wxString address, portName, message;
    int udpPort = 0;
    ASSERT_TRUE(FindBoardOnSerialPorts(ports, address, udpPort, portName, message));
    EXPECT_EQ("10.1.2.3", address);
    EXPECT_EQ(Port(), portName);
    EXPECT_GE(silent.Queries(), 1);

    // Removing index 2 drops the answering port and gives the not-found message. An empty list
    // gives a different message.
    ports.RemoveAt(2);
    EXPECT_FALSE(FindBoardOnSerialPorts(ports, address, udpPort, portName, message));
    EXPECT_TRUE(message.StartsWith("The controller was not found on any USB port.")) << message;
    EXPECT_FALSE(FindBoardOnSerialPorts(wxArrayString(), address, udpPort, portName, message));
    EXPECT_TRUE(message.StartsWith("No COM port was found.")) << message;
}

// Regression: the reset reported success without checking that the lines changed.
TEST_F(SerialBoard, ResetFailsOnADeviceWithoutModemLines) {
    // A pseudo-terminal has no modem lines, so the reset must fail and name RTS. A path that
    // cannot be opened reports that path instead.
    wxString error;
    EXPECT_FALSE(ResetBoardViaSerial(Port(), error));
    EXPECT_NE(wxNOT_FOUND, error.Find("RTS")) << error;
    EXPECT_FALSE(ResetBoardViaSerial("/dev/quilm-no-such-port", error));
    EXPECT_EQ("Could not open /dev/quilm-no-such-port (in use or missing).", error);
}

TEST_F(SerialBoard, ResetButtonShowsTheFailureAndClearsNothing) {
    ConnectRig rig;
    rig.LoadSettingsFile();
    const std::string before = rig.dir.Read("settings.ini");

    // With no port chosen, a single box with its caption is shown.
    rig.sequence->OnBtnSerialReset();  // no port chosen
    ASSERT_EQ(1u, rig.view.direct.size());
    EXPECT_TRUE(rig.view.direct[0].StartsWith("No COM port is chosen for the serial reset."))
        << rig.view.direct[0];
    EXPECT_EQ("Serial reset", rig.view.directCaptions[0]);

    rig.view.resetPort = Port();
    rig.view.answers = {wxNO};
    // Answering No to the question ends the reset, so only the question is added.
    rig.sequence->OnBtnSerialReset();
    ASSERT_EQ(2u, rig.view.direct.size());  // only the question
    EXPECT_TRUE(rig.view.direct[1].StartsWith("Serial reset on " + Port() + "."))
        << rig.view.direct[1];

    // Yes goes ahead with the reset and OK closes the error box. The box at index 3 is that error,
    // and neither the host state nor the settings file changes.
    rig.view.answers = {wxYES, wxOK};
    rig.sequence->OnBtnSerialReset();
    ASSERT_EQ(4u, rig.view.direct.size());
    EXPECT_EQ(MessageKind::Error, rig.view.directKinds[3]);
    EXPECT_TRUE(rig.view.direct[3].StartsWith("Could not raise the RTS line of " + Port()))
        << rig.view.direct[3];
    EXPECT_EQ(0, rig.host.clearedAfterReset);
    EXPECT_EQ(before, rig.dir.Read("settings.ini"));
}

TEST_F(SerialBoard, DiscoveryFallsBackToTheSerialAnswer) {
    ConnectRig rig(WithThisPort());
    // The port is outside 1..65535: the default port is stored.
    board.SetAnswer("QUILM IP=192.168.7.20 PORT=70000");
    // The stored address is the answer's four numbers packed with the first at the top. Because
    // port 70000 lies outside 1..65535, 2055 is stored instead.
    rig.view.answers = {wxYES, wxYES};  // search over USB, take the address
    ASSERT_TRUE(rig.sequence->DiscoverBoards());
    EXPECT_EQ(0xC0A80714u, rig.config.boardAddress);
    EXPECT_EQ(2055, rig.config.boardPort);
    ASSERT_EQ(2u, rig.view.direct.size());
    EXPECT_TRUE(rig.view.direct[1].StartsWith("The controller did not answer at "))
        << rig.view.direct[1];
}

TEST_F(SerialBoard, DiscoveryRefusesANonUnicastSerialAnswer) {
    ConnectRig rig(WithThisPort());
    const uint32_t before = rig.config.boardAddress;
    // The all-ones address is not unicast, so it is refused, the stored address stays as it was,
    // and the message names both the port and the address.
    board.SetAnswer("QUILM IP=255.255.255.255 PORT=2055");
    rig.view.answers = {wxYES, wxOK};
    EXPECT_FALSE(rig.sequence->DiscoverBoards());
    EXPECT_EQ(before, rig.config.boardAddress);
    ASSERT_EQ(2u, rig.view.direct.size());
    EXPECT_EQ("The controller on " + Port() +
                  " gave an address that cannot be used (255.255.255.255).",
              rig.view.direct[1]);
}

}  // namespace
