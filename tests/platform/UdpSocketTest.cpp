#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

struct UdpSocketPair : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(a.Open({kLoopback, 0}));
        ASSERT_TRUE(b.Open({kLoopback, 0}));
        ASSERT_NE(0, a.LocalEndpoint().port);
    }
    UdpSocket a, b;
};

}  // namespace

TEST(UdpSocketText, ParsesOnlyDottedQuads) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"1.2.3.4", true, 0x01020304},     {"192.168.1.50", true, 0xC0A80132},
        {"0.0.0.0", true, 0},              {"255.255.255.255", true, 0xFFFFFFFF},
        {"1.2.3", false, 0},               {"1.2.3.256", false, 0},
        {" 1.2.3.4", false, 0},            {"host", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t v = 77;
        EXPECT_EQ(c.ok, ParseIpv4Text(c.text, v)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 77u, v) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.text, FormatIpv4Text(v));
        }
    }
    uint32_t v = 0;
    EXPECT_FALSE(ParseIpv4Text(nullptr, v));
}

TEST_F(UdpSocketPair, DeliversDatagramWithTheSendersAddress) {
    const char msg[] = "hello";
    ASSERT_EQ(5, a.SendTo(msg, 5, b.LocalEndpoint()));
    ASSERT_EQ(UdpSocket::Wait::Readable, b.WaitReadable(5000));
    char buf[512];
    Ipv4Endpoint from;
    ASSERT_EQ(5, b.ReceiveFrom(buf, sizeof buf, from));
    EXPECT_EQ(0, std::memcmp(buf, msg, 5));
    EXPECT_EQ(a.LocalEndpoint(), from);
}

TEST_F(UdpSocketPair, ReadingWithNothingThereDoesNotBlock) {
    char buf[16];
    Ipv4Endpoint from;
    EXPECT_EQ(-1, b.ReceiveFrom(buf, sizeof buf, from));
    EXPECT_TRUE(b.LastErrorWouldBlock());
    EXPECT_EQ(UdpSocket::Wait::Timeout, b.WaitReadable(1));
}

TEST_F(UdpSocketPair, OversizedDatagramIsDroppedNotCut) {
    char big[600] = {};
    ASSERT_EQ(600, a.SendTo(big, sizeof big, b.LocalEndpoint()));
    ASSERT_EQ(UdpSocket::Wait::Readable, b.WaitReadable(5000));
    char buf[512];
    Ipv4Endpoint from;
    EXPECT_EQ(-1, b.ReceiveFrom(buf, sizeof buf, from));
    EXPECT_EQ(EMSGSIZE, b.LastError());
    // The next datagram is read whole.
    ASSERT_EQ(3, a.SendTo("abc", 3, b.LocalEndpoint()));
    ASSERT_EQ(UdpSocket::Wait::Readable, b.WaitReadable(5000));
    EXPECT_EQ(3, b.ReceiveFrom(buf, sizeof buf, from));
}

// Sending to 0.0.0.0 reaches this machine on Linux; it must be refused, not delivered.
TEST_F(UdpSocketPair, RefusesAddressOrPortZero) {
    const Ipv4Endpoint cases[] = {{0, b.LocalEndpoint().port}, {kLoopback, 0}};
    for (const auto& to : cases) {
        EXPECT_EQ(-1, a.SendTo("x", 1, to)) << to.address << ":" << to.port;
        EXPECT_EQ(EDESTADDRREQ, a.LastError());
    }
    EXPECT_EQ(UdpSocket::Wait::Timeout, b.WaitReadable(50));
}

TEST(UdpSocket, ClosedSocketFailsEveryOperation) {
    UdpSocket s;
    char buf[8];
    Ipv4Endpoint from;
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(-1, s.SendTo("x", 1, {kLoopback, 9}));
    EXPECT_EQ(-1, s.ReceiveFrom(buf, sizeof buf, from));
    EXPECT_EQ(UdpSocket::Wait::Error, s.WaitReadable(0));
    EXPECT_EQ(Ipv4Endpoint{}, s.LocalEndpoint());
    ASSERT_TRUE(s.Open({kLoopback, 0}));
    EXPECT_FALSE(s.Open({kLoopback, 0})) << "must be closed before it is opened again";
    s.Close();
    EXPECT_FALSE(s.IsOpen());
}

// Connected to its peer, a socket gets only the peer's datagrams: the kernel drops the others
// before they are queued, so a stranger's flood cannot fill the queue the peer's replies need.
TEST_F(UdpSocketPair, AConnectedSocketTakesOnlyItsPeersDatagrams) {
    UdpSocket stranger;
    ASSERT_TRUE(stranger.Open({kLoopback, 0}));
    ASSERT_TRUE(b.Connect(a.LocalEndpoint()));
    for (int k = 0; k < 50; ++k) ASSERT_EQ(3, stranger.SendTo("xyz", 3, b.LocalEndpoint()));
    ASSERT_EQ(5, a.SendTo("hello", 5, b.LocalEndpoint()));
    ASSERT_EQ(UdpSocket::Wait::Readable, b.WaitReadable(5000));
    char buf[16];
    Ipv4Endpoint from;
    ASSERT_EQ(5, b.ReceiveFrom(buf, sizeof buf, from)) << "the peer's datagram, none of the 50";
    EXPECT_EQ(a.LocalEndpoint(), from);
    EXPECT_EQ(-1, b.ReceiveFrom(buf, sizeof buf, from));
    EXPECT_TRUE(b.LastErrorWouldBlock());
    // It still sends to the peer by name.
    ASSERT_EQ(2, b.SendTo("ok", 2, a.LocalEndpoint()));
    ASSERT_EQ(UdpSocket::Wait::Readable, a.WaitReadable(5000));
    EXPECT_EQ(2, a.ReceiveFrom(buf, sizeof buf, from));
}

// A connected socket hears of a datagram that found no listener (ICMP port unreachable, here at
// once on loopback) and reports it on its next call, as an error of that call. The sends, reads
// and waits take the report and go on as an unconnected socket does: a board that is off for a
// moment must not make the next packet fail, nor a wait end as an error.
TEST(UdpSocketConnected, APeerWithoutAListenerCostsNoSendReadOrWait) {
    UdpSocket gone;
    ASSERT_TRUE(gone.Open({kLoopback, 0}));
    const Ipv4Endpoint nobody = gone.LocalEndpoint();
    gone.Close();
    UdpSocket s;
    ASSERT_TRUE(s.Open({kLoopback, 0}));
    ASSERT_TRUE(s.Connect(nobody));
    char buf[16];
    Ipv4Endpoint from;
    ASSERT_EQ(4, s.SendTo("ping", 4, nobody));
    EXPECT_EQ(UdpSocket::Wait::Timeout, s.WaitReadable(20)) << "the report is not an error";
    ASSERT_EQ(4, s.SendTo("ping", 4, nobody));
    EXPECT_EQ(-1, s.ReceiveFrom(buf, sizeof buf, from));
    EXPECT_TRUE(s.LastErrorWouldBlock()) << s.LastError();
    ASSERT_EQ(4, s.SendTo("ping", 4, nobody));
    EXPECT_EQ(4, s.SendTo("ping", 4, nobody)) << "the send after a report goes out";
}
