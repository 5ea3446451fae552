#include "link/BoardKeyPins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

crypto::P256Point KeyOf(uint8_t fill) {
    crypto::P256Point k;
    k.fill(fill);
    return k;
}

struct FilePins : ::testing::Test {
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("quilm_pins_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        path = (dir / "board_keys.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string path;
};

}  // namespace

TEST_F(FilePins, PinsSurviveANewStoreAndKeepOtherBoards) {
    {
        FileBoardKeyPins pins(path);
        EXPECT_FALSE(pins.Find(0x4567'89ABCDEF));
        ASSERT_TRUE(pins.Store(0x4567'89ABCDEF, KeyOf(0x11)));
        ASSERT_TRUE(pins.Store(0x1, KeyOf(0x22)));
    }
    FileBoardKeyPins again(path);
    EXPECT_EQ(KeyOf(0x11), again.Find(0x4567'89ABCDEF));
    EXPECT_EQ(KeyOf(0x22), again.Find(0x1));
    EXPECT_FALSE(again.Find(0x2));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(FilePins, DamagedLinesAreIgnored) {
    {
        std::ofstream out(path);
        out << "# comment\n"
            << "zz not a pin\n"
            << "0000000000000007 " << std::string(127, 'a') << "\n"  // key one digit short
            << "0000000000000009 " << std::string(128, 'b') << "\n";
    }
    FileBoardKeyPins pins(path);
    EXPECT_FALSE(pins.Find(7));
    EXPECT_EQ(KeyOf(0xBB), pins.Find(9));
}

// A store that cannot write must say so, and leave the pins it had.
TEST_F(FilePins, FailedWriteReportsAndKeepsTheFile) {
    FileBoardKeyPins pins(path);
    ASSERT_TRUE(pins.Store(5, KeyOf(0x55)));
    std::filesystem::create_directory(path + ".tmp");  // the temporary file cannot be created
    EXPECT_FALSE(pins.Store(6, KeyOf(0x66)));
    std::filesystem::remove(path + ".tmp");
    EXPECT_EQ(KeyOf(0x55), pins.Find(5));
    EXPECT_FALSE(pins.Find(6));
}

TEST(KeyFingerprint, IsEightHexPairsOfTheKeysDigest) {
    const std::string f = KeyFingerprint(KeyOf(0));
    EXPECT_EQ(23u, f.size());
    EXPECT_NE(f, KeyFingerprint(KeyOf(1)));
    EXPECT_EQ(':', f[2]);
}
