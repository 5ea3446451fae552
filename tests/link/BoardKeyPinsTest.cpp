/*
 * Tests FileBoardKeyPins, which keeps one public key per board in a text file, each line a
 * 16-hex-digit board identifier, a space and 128 hex digits of key. Lookup reports a board as
 * Pinned, None or Unreadable, with a problem naming the line. Find gives the key or nothing, and
 * Store writes the file through a temporary file at path + ".tmp", returning false and keeping its
 * reason in StoreError when it cannot. Each test works on a file in its own temporary folder.
 * KeyFingerprint is checked for its shape.
 */
#include "link/BoardKeyPins.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Every byte of the key equals fill, so the file writes it as that byte's two hex digits repeated,
// for example KeyOf(0x66) as 128 '6' characters.
crypto::P256Point KeyOf(uint8_t fill) {
    crypto::P256Point k;
    k.fill(fill);
    return k;
}

// The folder name joins the run's random seed with the test name, so tests never share a file.
// TearDown removes the folder and everything in it.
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
        // Inside this block the first object is destroyed before the second one opens the same
        // path, so the pins that follow are read back from the file.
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

// What the file holds for a board, line by line. A line that does not read and names this board
// (or names no board that can be read: it may be this one's) used to be skipped, and the next
// handshake pinned whatever key answered: it is Unreadable now, and names the line.
TEST_F(FilePins, EachBoardsPinAsTheFileHoldsIt) {
    // keyB, 128 'b' digits, reads as KeyOf(0xBB). A damaged line counts against board 7 when it
    // names board 7, or when its identifier cannot be read, since that line could be board 7's. A
    // damaged line naming board 8 does not affect board 7.
    const std::string keyB(128, 'b'), keyC(128, 'c');
    const struct {
        const char* name;
        std::string file;
        uint64_t board;
        PinLookup::State state;
        const char* problem;  // part of the reason, for Unreadable
    } rows[] = {
        {"a readable pin", "0000000000000009 " + keyB + "\n", 9, PinLookup::State::Pinned, ""},
        {"CR LF line ends", "# pins\r\n0000000000000009 " + keyB + "\r\n", 9,
         PinLookup::State::Pinned, ""},
        {"no line for the board", "0000000000000009 " + keyB + "\n", 7, PinLookup::State::None, ""},
        {"comments and blank lines only", "# comment\n\n   \n", 7, PinLookup::State::None, ""},
        {"this board's key one digit short",
         "# comment\n0000000000000007 " + std::string(127, 'a') + "\n", 7,
         PinLookup::State::Unreadable, "line 2"},
        {"this board's line without a key", "0000000000000007\n", 7, PinLookup::State::Unreadable,
         "line 1"},
        {"another board's damaged line", "0000000000000008 " + std::string(127, 'a') + "\n", 7,
         PinLookup::State::None, ""},
        {"a line whose identifier does not read", "000000000000007 " + keyC + "\n", 7,
         PinLookup::State::Unreadable, "line 1"},
        {"a readable pin beside a line that names no board",
         "zz not a pin\n0000000000000009 " + keyB + "\n", 9, PinLookup::State::Pinned, ""},
    };
    for (const auto& row : rows) {
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << row.file; }
        FileBoardKeyPins pins(path);
        const PinLookup got = pins.Lookup(row.board);
        EXPECT_EQ(row.state, got.state) << row.name;
        if (row.state == PinLookup::State::Pinned) {
            EXPECT_EQ(KeyOf(0xBB), got.key) << row.name;
        }
        if (row.state == PinLookup::State::Unreadable) {
            EXPECT_NE(std::string::npos, got.problem.find(row.problem))
                << row.name << ": " << got.problem;
        }
    }
}

// A rewrite deleted the operator's comments and every line it could not read.
TEST_F(FilePins, ARewriteKeepsCommentsAndLinesItDoesNotUnderstand) {
    // The file holds a comment, a line one digit short for board 8 and a good line for board 9.
    // Storing board 6 must append its line and leave the rest byte for byte as it was.
    const std::string before = "# the board on the plasma table, renewed in May\n"
                               "0000000000000008 " + std::string(127, 'a') + "\n" +
                               "0000000000000009 " + std::string(128, 'b') + "\n";
    { std::ofstream(path, std::ios::binary) << before; }
    FileBoardKeyPins pins(path);
    ASSERT_TRUE(pins.Store(6, KeyOf(0x66)));
    std::ifstream in(path, std::ios::binary);
    std::stringstream after;
    after << in.rdbuf();
    EXPECT_EQ(before + "0000000000000006 " + std::string(128, '6') + "\n", after.str());
    EXPECT_EQ(KeyOf(0x66), pins.Find(6));
    EXPECT_EQ(KeyOf(0xBB), pins.Find(9));
}

// A store that cannot keep the pin says so, with the reason, and changes nothing.
TEST_F(FilePins, AStoreThatFailsSaysWhy) {
    // Two rows make the path unwritable, once as a folder and once as a read-only file. The failed
    // store must name board_keys.txt in its reason, must not make board 5 findable and must leave
    // no .tmp behind.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } rows[] = {
        {"board_keys.txt is a folder",
         [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"board_keys.txt is read-only",
         [](const std::string& p) {
             std::ofstream(p) << "# kept as it is\n";
             std::filesystem::permissions(p, std::filesystem::perms::owner_read);
         }},
    };
    for (const auto& row : rows) {
        // remove_all clears whatever the previous row left at the path, including a folder.
        std::filesystem::remove_all(path);
        row.make(path);
        FileBoardKeyPins pins(path);
        EXPECT_FALSE(pins.Store(5, KeyOf(0x55))) << row.name;
        EXPECT_NE(std::string::npos, pins.StoreError().find("board_keys.txt"))
            << row.name << ": " << pins.StoreError();
        EXPECT_FALSE(pins.Find(5)) << row.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << row.name;
        // Full permissions come back, so the next row's remove_all and TearDown can delete the
        // file.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
}

// A store that cannot write must say so, and leave the pins it had.
TEST_F(FilePins, FailedWriteReportsAndKeepsTheFile) {
    FileBoardKeyPins pins(path);
    ASSERT_TRUE(pins.Store(5, KeyOf(0x55)));
    // A folder at the temporary path makes the second store fail while the file from the first
    // store stays.
    std::filesystem::create_directory(path + ".tmp");  // the temporary file cannot be created
    EXPECT_FALSE(pins.Store(6, KeyOf(0x66)));
    std::filesystem::remove(path + ".tmp");
    // After the failure, board 5 still has its key and board 6 has none.
    EXPECT_EQ(KeyOf(0x55), pins.Find(5));
    EXPECT_FALSE(pins.Find(6));
}

// 23 characters are eight two-digit pairs with seven ':' separators between them, the first at
// index 2. Keys that differ in every byte give different fingerprints.
TEST(KeyFingerprint, IsEightHexPairsOfTheKeysDigest) {
    const std::string f = KeyFingerprint(KeyOf(0));
    EXPECT_EQ(23u, f.size());
    EXPECT_NE(f, KeyFingerprint(KeyOf(1)));
    EXPECT_EQ(':', f[2]);
}
