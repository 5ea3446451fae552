/*
 * Exercises SerialPort on a pseudo-terminal that stands in for a serial device. The tests cover
 * bytes in both directions, a quiet read, exclusive opening, refusal of plain files and missing
 * paths, and modem-line control failing where there are no such lines. ListSerialPortPaths is run
 * over a fake /dev folder to pin which names it offers and in what order.
 */
#include "platform/Serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal pair: the test holds the master, the code under test opens the slave path.
struct Pty {
    // The slave path is set only if all three pty calls succeed, so an empty slave marks a failed
    // setup.
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = ptsname(master);
    }
    ~Pty() {
        if (master >= 0)
            close(master);
    }
    int master = -1;
    std::string slave;
};

TEST(SerialPort, PseudoTerminalCarriesBytesBothWays) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slave)) << port.LastError();
    ASSERT_TRUE(port.ConfigureRaw8N1(115200)) << port.LastError();

    ASSERT_TRUE(port.Write("?", 1));
    char c = 0;
    ASSERT_EQ(1, read(pty.master, &c, 1));
    EXPECT_EQ('?', c);

    const std::string answer = "QUILM IP=10.0.0.7 PORT=2055\r\n";
    ASSERT_EQ(ssize_t(answer.size()), write(pty.master, answer.data(), answer.size()));
    char buf[256];
    std::string got;
    // The reply may arrive in pieces, so Read is repeated, up to 50 times, until the whole line is
    // in; each call must return a byte count of zero or more.
    for (int i = 0; i < 50 && got.size() < answer.size(); ++i) {
        const int n = port.Read(buf, sizeof buf, 150, 50);
        ASSERT_GE(n, 0);
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(answer, got);
}

TEST(SerialPort, ReadWithNothingComingReturnsZero) {
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slave));
    char buf[16];
    // A quiet line is not an error: Read returns 0 rather than a negative value.
    EXPECT_EQ(0, port.Read(buf, sizeof buf, 60, 20));
}

TEST(SerialPort, SecondOpenOfAHeldPortIsRefused) {
    Pty pty;
    SerialPort first, second;
    ASSERT_TRUE(first.Open(pty.slave));
    EXPECT_FALSE(second.Open(pty.slave));
    first.Close();
    // Once the first holder closes, the same path opens again.
    EXPECT_TRUE(second.Open(pty.slave)) << second.LastError();
}

TEST(SerialPort, OpenRefusesMissingPathsAndNonTerminals) {
    const fs::path plain = fs::temp_directory_path() / ("quilm-serial-" + std::to_string(getpid()));
    std::ofstream(plain) << "x";
    SerialPort port;
    // A regular file can be opened as a file but is not a terminal, so Open must refuse it.
    EXPECT_FALSE(port.Open(plain.string()));
    EXPECT_FALSE(port.Open("/dev/quilm-no-such-port"));
    fs::remove(plain);
}

// Regression: the reset reported success on a device whose modem lines never moved.
TEST(SerialPort, ModemLinesOnADeviceWithoutThemFail) {
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slave));
    // A pty has no modem lines, so setting them must fail and leave a nonzero LastError.
    EXPECT_FALSE(port.SetModemLines(true, false));
    EXPECT_NE(0, port.LastError());
}

// A fake /dev: which names are offered, in which order.
TEST(SerialPortList, UsbBridgesFirstNoDuplicatesNoBuiltInPorts) {
    const fs::path dev = fs::temp_directory_path() / ("quilm-dev-" + std::to_string(getpid()));
    fs::remove_all(dev);
    fs::create_directories(dev / "serial" / "by-id");
    // Plain empty files stand in for device nodes, so the listing is judged by file names alone.
    for (const char* name :
         {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS1", "tty0", "ttyUSB"})
        std::ofstream(dev / name) << "";
    fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Silicon_Labs_CP2102-if00");

    // The by-id link to ttyUSB0 takes ttyUSB0's place. USB bridges come before ttyACM, ttyUSB1
    // comes before ttyUSB10, and ttyS*, tty0 and a bare ttyUSB are left out.
    const std::vector<std::string> expected = {
        (dev / "serial" / "by-id" / "usb-Silicon_Labs_CP2102-if00").string(),
        (dev / "ttyUSB1").string(),
        (dev / "ttyUSB10").string(),
        (dev / "ttyACM0").string(),
    };
    EXPECT_EQ(expected, ListSerialPortPaths(dev.string()));
    fs::remove_all(dev);
    // A folder that no longer exists gives an empty list, not an error.
    EXPECT_TRUE(ListSerialPortPaths(dev.string()).empty());
}

}  // namespace
