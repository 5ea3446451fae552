// The LAN discovery on real broadcasts: the PC and the boards are hosts in network namespaces of
// their own, joined by veth pairs; nothing can leave this machine. Skipped where namespaces
// cannot be made (they need root).
#include <gtest/gtest.h>

#include "board/BoardAddress.h"
#include "boardsim/SimDiscovery.h"
#include "boardsim/SimSerial.h"
#include "common/NetNamespace.h"
#include "core/Translation.h"
#include "integration/ConnectFixture.h"
#include "board/Discovery.h"

namespace {

using namespace connecttest;

// /28 networks: the host-by-host sweep stays short. The kernel's neighbour table is shared by
// every namespace, and parallel runs sweeping whole /24s would overflow it.
constexpr uint32_t kMask28 = 0xFFFFFFF0u;

// A board host: the simulator on the board's address (port 2055 inside its own namespace) and
// the broadcast responder beside it.
struct BoardHost {
    BoardHost(const nstest::Namespace& ns, uint32_t address) : ns(ns), address(address) {
        boardsim::SimOptions o;
        o.address = FormatIPv4(address).ToStdString();
        o.port = 2055;
        o.deadManMs = 0;
        sim = std::make_unique<boardsim::BoardSimulator>(o);
        responder = std::make_unique<boardsim::SimDiscovery>(*sim, address, kMask28);
    }
    bool Start() {
        return ns.Run([&] { return sim->Start() && responder->Start(); });
    }
    ~BoardHost() {
        responder->Stop();
        sim->Stop();
    }
    const nstest::Namespace& ns;
    uint32_t address;
    std::unique_ptr<boardsim::BoardSimulator> sim;
    std::unique_ptr<boardsim::SimDiscovery> responder;
};

ConnectEnvironment LiveInterfaces(int collectMs = 900) {
    ConnectEnvironment e;
    e.interfaces = EnumerateIPv4Interfaces;  // called inside the PC's namespace
    e.serialPorts = [] { return wxArrayString(); };
    e.discoveryCollectMs = collectMs;
    return e;
}

struct LanDiscovery : ::testing::Test {
    void SetUp() override {
        SKIP_WITHOUT_NAMESPACES();
        ASSERT_TRUE(pc.Ok());
    }
    nstest::Namespace pc;
};

TEST_F(LanDiscovery, OneBoardIsFoundByBroadcastAndConnected) {
    nstest::Namespace b1;
    ASSERT_TRUE(nstest::Link(pc, "10.77.1.1/28", b1, "10.77.1.2/28"));
    BoardHost board(b1, 0x0A4D0102);
    ASSERT_TRUE(board.Start());

    ConnectRig rig(LiveInterfaces());
    rig.LoadSettingsFile();
    rig.config.boardAddress = 0x0A4D0109;  // 10.77.1.9: nobody there
    rig.config.boardPort = 2055;
    rig.view.answers = {wxYES};
    pc.Run([&] { rig.sequence->OnBtnConnect(); });

    EXPECT_TRUE(rig.host.connected) << rig.dir.Read("discover_log.txt");
    EXPECT_EQ(0x0A4D0102u, rig.config.boardAddress);
    EXPECT_EQ(2055, rig.config.boardPort);
    ASSERT_EQ(1u, rig.view.direct.size());
    EXPECT_NE(wxNOT_FOUND, rig.view.direct[0].Find("message.connect_found"));
    EXPECT_TRUE(rig.view.choices.empty());
    EXPECT_GE(board.responder->Answered(), 1);  // the broadcast was heard, not only the sweep

    const std::string report = rig.dir.Read("discover_log.txt");
    EXPECT_NE(std::string::npos, report.find("[iface] ")) << report;
    EXPECT_NE(std::string::npos, report.find("[rx] de 10.77.1.2:2055")) << report;
    EXPECT_NE(std::string::npos, report.find("controladoras=1")) << report;
    rig.sequence->OnDisconnected();
}

// Two boards, each on a network of its own behind one of the PC's two interfaces.
struct TwoBoards : LanDiscovery {
    void SetUp() override {
        LanDiscovery::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(nstest::Link(pc, "10.77.1.1/28", b1, "10.77.1.2/28"));
        ASSERT_TRUE(nstest::Link(pc, "10.77.2.1/28", b2, "10.77.2.2/28"));
        first = std::make_unique<BoardHost>(b1, 0x0A4D0102);
        second = std::make_unique<BoardHost>(b2, 0x0A4D0202);
        ASSERT_TRUE(first->Start() && second->Start());
    }
    void TearDown() override {
        first.reset();
        second.reset();
    }
    nstest::Namespace b1, b2;
    std::unique_ptr<BoardHost> first, second;
};

TEST_F(TwoBoards, OfferedAsAChoice) {
    ConnectRig rig(LiveInterfaces());
    rig.config.boardPort = 2055;
    rig.view.choose = 1;
    rig.view.answers = {wxYES};
    ASSERT_TRUE(pc.Run([&] { return rig.sequence->DiscoverBoards(); }));

    ASSERT_EQ(2u, rig.view.choices.size());
    // The boards come in the order they answered; the second line is the one taken.
    const wxString chosen = rig.view.choices[1];
    const uint32_t expected = chosen.StartsWith("10.77.1.2") ? 0x0A4D0102u : 0x0A4D0202u;
    EXPECT_TRUE(chosen == "10.77.1.2 : 2055" || chosen == "10.77.2.2 : 2055") << chosen;
    EXPECT_NE(rig.view.choices[0], chosen);
    EXPECT_EQ(expected, rig.config.boardAddress);
    EXPECT_EQ(expected, rig.view.shownAddress);
}

TEST_F(TwoBoards, ChoiceCancelledKeepsTheAddress) {
    ConnectRig rig(LiveInterfaces());
    const uint32_t before = rig.config.boardAddress;
    rig.view.choose = -1;
    EXPECT_FALSE(pc.Run([&] { return rig.sequence->DiscoverBoards(); }));
    EXPECT_EQ(before, rig.config.boardAddress);
    EXPECT_TRUE(rig.view.direct.empty());
}

TEST_F(LanDiscovery, NoBoardOffersTheSerialQuery) {
    nstest::Namespace empty;
    ASSERT_TRUE(nstest::Link(pc, "10.77.3.1/28", empty, "10.77.3.2/28"));
    boardsim::SimSerial usb;
    ASSERT_TRUE(usb.Start());
    usb.SetAnswer("QUILM IP=10.77.3.10 PORT=2055");

    ConnectEnvironment env = LiveInterfaces();
    env.serialPorts = [&] {
        wxArrayString ports;
        ports.Add(usb.SlavePath());
        return ports;
    };
    ConnectRig rig(env);
    rig.LoadSettingsFile();
    const auto savedTexts = TranslationTable;
    TranslationTable["message.discover_none"] = "none on:\n%s\nfactory %s:%ld";
    TranslationTable["message.discover_not_at"] = "not at %s:%ld";
    rig.config.boardAddress = 0x0A4D0309;  // 10.77.3.9
    rig.config.boardPort = 2055;
    // Search over USB: yes; take the address found there: yes. Nobody answers there either.
    rig.view.answers = {wxYES, wxYES, wxOK};
    pc.Run([&] { rig.sequence->OnBtnConnect(); });
    TranslationTable = savedTexts;

    EXPECT_FALSE(rig.host.connected);
    ASSERT_EQ(2u, rig.view.direct.size());
    // The address that was tried comes first, then what the network showed.
    EXPECT_TRUE(rig.view.direct[0].StartsWith("not at 10.77.3.9:2055\nnone on:\n"))
        << rig.view.direct[0];
    EXPECT_NE(wxNOT_FOUND, rig.view.direct[0].Find("factory 192.168.1.50:2055"));
    EXPECT_NE(wxNOT_FOUND, rig.view.direct[0].Find("10.77.3.1 / 255.255.255.240"));
    EXPECT_NE(wxNOT_FOUND, rig.view.direct[1].Find("message.connect_found"));
    EXPECT_EQ(std::vector<std::string>{"message.controller_not_found"}, rig.view.boxKeys);
    EXPECT_EQ(0x0A4D030Au, rig.config.boardAddress);
    EXPECT_TRUE(rig.view.Has("failed"));
    const std::string report = rig.dir.Read("discover_log.txt");
    EXPECT_NE(std::string::npos, report.find("controladoras=0")) << report;
}

TEST_F(LanDiscovery, WideSubnetGetsOnlyTheBroadcasts) {
    nstest::Namespace b1;
    ASSERT_TRUE(nstest::Link(pc, "10.78.0.1/16", b1, "10.78.0.2/16"));
    wxString report;
    const auto boards =
        pc.Run([&] { return DiscoverControllers({2055}, report, EnumerateIPv4Interfaces(), 200); });
    EXPECT_TRUE(boards.empty());
    EXPECT_NE(wxNOT_FOUND, report.Find("enviados=2 ")) << report;
    EXPECT_NE(wxNOT_FOUND, report.Find("(subred mas ancha que /24")) << report;
}

TEST(DiscoveryPorts, ConfiguredFirstThenTheDefaultOnce) {
    EXPECT_EQ((std::vector<uint16_t>{2055}), DiscoveryPorts(2055));
    EXPECT_EQ((std::vector<uint16_t>{2055}), DiscoveryPorts(0));
    EXPECT_EQ((std::vector<uint16_t>{3000, 2055}), DiscoveryPorts(3000));
}

}  // namespace
