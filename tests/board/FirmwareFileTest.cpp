// The firmware update's file checks (nothing may be sent for a refused file) and its exchange.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "link/ControllerClient.h"
#include "board/FirmwareUpdate.h"

namespace {

namespace fs = std::filesystem;

// Writes little-endian: byte i takes bits 8i to 8i+7, so 0x01020304 at offset 0 is stored as 04 03
// 02 01.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Builds a 200-byte header followed by imageSize bytes, all filled with 0x5A. The magic goes at 0,
// version 1 at 4, and the two sizes at 20 and 24. Package(5000, 5000) is 5200 bytes, and extra
// adds bytes past the image.
std::vector<uint8_t> Package(uint32_t imageSize, uint32_t secondSize, size_t extra = 0) {
    std::vector<uint8_t> b(200 + imageSize + extra, 0x5A);
    std::memcpy(b.data(), "TRQ1", 4);
    PutU32(b, 4, 1);
    PutU32(b, 20, imageSize);
    PutU32(b, 24, secondSize);
    return b;
}

// A client opened towards a socket that plays a silent board, and a folder for the files.
struct FirmwareFiles : ::testing::Test {
    void SetUp() override {
        // The folder name carries the process id and the test's name, so separate processes and
        // tests each write into their own folder.
        dir = fs::temp_directory_path() /
              ("quilm-fw-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ASSERT_TRUE(board.Open({0x7F000001, 0}));
        ASSERT_TRUE(client.Open("127.0.0.1", board.LocalEndpoint().port));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    // Waits up to 50 ms for any datagram. A positive answer also consumes one datagram from the
    // socket.
    bool BoardGotAnything() {
        uint8_t buf[2048];
        Ipv4Endpoint from;
        return board.WaitReadable(50) == UdpSocket::Wait::Readable &&
               board.ReceiveFrom(buf, sizeof buf, from) >= 0;
    }
    fs::path dir;
    UdpSocket board;
    ControllerClient client;
};

TEST_F(FirmwareFiles, RefusedFilesSendNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"small.bin", std::vector<uint8_t>(4095, 1),
         "el fichero no parece una imagen de firmware valida (tamano fuera de rango)"},
        {"big.bin", std::vector<uint8_t>(3342337, 1),
         "el fichero no parece una imagen de firmware valida (tamano fuera de rango)"},
        {"small.trq", std::vector<uint8_t>(4295, 1), "el paquete TRQ no tiene un tamano valido"},
        {"sizes-differ.trq", Package(5000, 5001),
         "el paquete TRQ esta corrupto o no corresponde a este formato"},
        {"extra-byte.TRQ", Package(5000, 5000, 1),
         "el paquete TRQ esta corrupto o no corresponde a este formato"},
        {"bad-magic.trq",
         [] {
             auto b = Package(5000, 5000);
             b[3] = '2';
             return b;
         }(),
         "el paquete TRQ esta corrupto o no corresponde a este formato"},
        {"bad-version.trq",
         [] {
             auto b = Package(5000, 5000);
             b[4] = 2;
             return b;
         }(),
         "el paquete TRQ esta corrupto o no corresponde a este formato"},
    };
    for (Case& c : cases) {
        std::string error;
        // Each refused file is written to disk first, so the refusal comes from its contents or
        // name, not from a missing file.
        EXPECT_FALSE(UpdateFirmware(client, Write(c.name, c.bytes), nullptr, error)) << c.name;
        EXPECT_EQ(c.error, error) << c.name;
        // A refused file must not reach the board at all, so the silent socket must still be
        // empty.
        EXPECT_FALSE(BoardGotAnything()) << c.name;
    }
    std::string error;
    // A path that does not exist gets its own message, distinct from every content error above.
    EXPECT_FALSE(UpdateFirmware(client, (dir / "missing.bin").string(), nullptr, error));
    EXPECT_EQ("no se puede abrir el fichero de firmware", error);
}

// Only a final ".trq" in any letter case makes a package; a bare "trq", ".trqx" or ".trq.bin" is
// read as a raw image.
TEST(FirmwareKind, PackageOnlyForTrqEndingInAnyCase) {
    struct Case {
        const char* path;
        FirmwareFileKind kind;
    } cases[] = {
        {"fw.trq", FirmwareFileKind::Package},  {"/a/b/FW.TRQ", FirmwareFileKind::Package},
        {"fw.Trq", FirmwareFileKind::Package},  {"fw.trq.bin", FirmwareFileKind::RawImage},
        {"fw.bin", FirmwareFileKind::RawImage}, {"trq", FirmwareFileKind::RawImage},
        {"a.trqx", FirmwareFileKind::RawImage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, FirmwareKindOf(c.path)) << c.path;
}

TEST(FirmwareReasons, KnownAndUnknownCodes) {
    EXPECT_STREQ("la maquina no esta parada", FirmwareUpdater::ReasonText(1));
    EXPECT_STREQ("la placa no tiene identidad criptografica", FirmwareUpdater::ReasonText(12));
    EXPECT_STREQ("motivo desconocido", FirmwareUpdater::ReasonText(0));
    EXPECT_STREQ("motivo desconocido", FirmwareUpdater::ReasonText(13));
}

// Reply bytes: four fixed leading bytes, the sequence little-endian at 4 and the status at 8. A
// length below 16 cuts it short.
std::vector<uint8_t> Reply(uint32_t sequence, uint8_t status, size_t length = 16) {
    std::vector<uint8_t> r(length, 0);
    r[0] = 0x9A, r[1] = 0x3C, r[2] = 1, r[3] = 32;
    PutU32(r, 4, sequence);
    r[8] = status;
    return r;
}

// Only a reply of the board itself, to this packet, ends the exchange.
TEST(FirmwareExchange, TakesOnlyTheBoardsMatchingReply) {
    UdpSocket board, stranger, updater;
    ASSERT_TRUE(board.Open({0x7F000001, 0}));
    ASSERT_TRUE(stranger.Open({0x7F000001, 0}));
    ASSERT_TRUE(updater.Open({0x7F000001, 0}));
    const Ipv4Endpoint boardAt = board.LocalEndpoint();
    const Ipv4Endpoint updaterAt = updater.LocalEndpoint();

    // Plays the board: once the packet arrives, it answers three times with replies that must be
    // ignored, and only then with the good one.
    std::thread peer([&] {
        uint8_t buf[64];
        Ipv4Endpoint from;
        if (board.WaitReadable(5000) != UdpSocket::Wait::Readable)
            return;
        board.ReceiveFrom(buf, sizeof buf, from);
        const auto forged = Reply(77, 0);
        // Same sequence 77 and a valid shape, but it comes from a socket other than the board, so
        // the source alone must make it fail.
        stranger.SendTo(forged.data(), forged.size(), updaterAt);  // another host
        const auto stale = Reply(76, 9);
        board.SendTo(stale.data(), stale.size(), from);  // an older packet's reply
        const auto shortOne = Reply(77, 9, 15);
        board.SendTo(shortOne.data(), shortOne.size(), from);  // too short
        const auto good = Reply(77, 5);
        board.SendTo(good.data(), good.size(), from);
    });
    // Bytes 4 to 7 hold 77 little-endian, the sequence that Exchange is told to expect.
    uint8_t packet[8] = {0x9A, 0x3C, 1, 30, 77, 0, 0, 0};
    uint8_t reply[16] = {};
    EXPECT_TRUE(FirmwareUpdater::Exchange(updater, boardAt, packet, sizeof packet, 77, reply, 6));
    peer.join();
    // Status 5 is carried only by the last reply, so the ignored ones (status 0 or 9) did not end
    // the exchange.
    EXPECT_EQ(5, reply[8]);
}

}  // namespace
