#include "core/LogTail.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TempWorkDir.h"

namespace {

TEST(LogTailTest, WholeUpToTheLimitThenTheLastPart) {
    TempWorkDir dir;
    const struct {
        uint64_t size;
        bool cut;
    } rows[] = {{0, false}, {10, false}, {kLogViewerLimit, false}, {kLogViewerLimit + 1, true}};
    for (const auto& row : rows) {
        std::string text(row.size, 'a');
        if (row.size > 0)
            text.front() = 'F';  // the first byte, dropped from a cut tail
        if (row.size > 1)
            text.back() = 'L';
        std::ofstream("log.txt", std::ios::binary | std::ios::trunc) << text;
        const LogTail tail = ReadLogTail("log.txt");
        EXPECT_TRUE(tail.found);
        EXPECT_EQ(row.size, tail.size);
        EXPECT_EQ(row.cut, tail.cut) << row.size;
        EXPECT_EQ(row.cut ? text.substr(text.size() - kLogViewerLimit) : text, tail.bytes)
            << row.size;
    }
}

TEST(LogTailTest, MissingFileIsNotFound) {
    TempWorkDir dir;
    const LogTail tail = ReadLogTail("Quilm_MandoLog.txt");
    EXPECT_FALSE(tail.found);
    EXPECT_TRUE(tail.bytes.empty());
}

TEST(LogTailTest, ACutInsideACharacterStartsAtTheNextOne) {
    TempWorkDir dir;
    // "x", "ñ" (C3 B1), "end": a limit of 4 cuts between C3 and B1.
    std::ofstream("log.txt", std::ios::binary) << "x\xc3\xb1" "end";
    const LogTail tail = ReadLogTail("log.txt", 4);
    EXPECT_TRUE(tail.cut);
    EXPECT_EQ("end", tail.bytes);
    const LogTail whole = ReadLogTail("log.txt", 5);
    EXPECT_EQ("\xc3\xb1" "end", whole.bytes);
}

}  // namespace

// Breaking long lines for the viewer: every byte kept, a break after each full run of the limit,
// never inside a UTF-8 character, and short lines untouched.
TEST(LogTailTest, LongLinesAreBrokenForTheViewerOnly) {
    const std::string e = "\xC3\xA9";  // one two-byte character
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"short lines stay", "ab\ncd\n", "ab\ncd\n"},
        {"exactly the limit", "abcd", "abcd"},
        {"a line end at the limit", "abcd\nef", "abcd\nef"},
        {"one over", "abcde", "abcd\ne"},
        {"several runs", "abcdefghij", "abcd\nefgh\nij"},
        {"the count starts again after a line end", "ab\nabcdef", "ab\nabcd\nef"},
        {"a character across the limit moves whole", "abc" + e + "d", "abc" + e + "\nd"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BreakLongLines(c.in, 4), c.out) << c.name;
}

// The viewer's text: UTF-8 read as such, a byte of another encoding read as Latin-1 rather than
// showing nothing, long lines broken.
TEST(LogTailTest, TheViewerShowsEveryLogAsText) {
    const struct {
        const char* name;
        std::string bytes;
        wxString text;
    } cases[] = {
        {"UTF-8", "caf\xc3\xa9\n", wxString::FromUTF8("caf\xc3\xa9\n")},
        {"Latin-1", "caf\xe9\n", wxString::FromUTF8("caf\xc3\xa9\n")},
        {"empty", "", wxString()},
        {"a long line broken", std::string(kLogViewerMaxLine + 1, 'a'),
         wxString('a', kLogViewerMaxLine) + "\na"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogViewerText(c.bytes), c.text) << c.name;
}
