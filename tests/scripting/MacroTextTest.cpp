// A macro's bytes on their way to the window: what is not UTF-8 becomes replacement characters.

#include <gtest/gtest.h>

#include "scripting/MacroText.h"

namespace {

TEST(MacroText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;  // UTF-8
    };
    const Case cases[] = {
        {"plain text", "abc", "abc"},
        {"two, three and four byte characters", "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a byte that begins nothing",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a character cut off at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a lead byte followed by plain text",
         "\xC3"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        {"an overlong form", "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a zero byte is kept", std::string("a\0b", 3), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString text = FromMacroUtf8(c.bytes);
        if (c.expected == nullptr) {
            ASSERT_EQ(text.length(), 3u);
            EXPECT_EQ(text[1], wxUniChar(0));
            continue;
        }
        EXPECT_EQ(text, wxString::FromUTF8(c.expected));
    }
}

TEST(MacroText, LastCharsKeepsTheEnd) {
    EXPECT_EQ(LastChars("abcdef", 6), "abcdef");
    EXPECT_EQ(LastChars("abcdef", 2), "...ef");
    EXPECT_EQ(LastChars("", 0), "");
}

// The console's trim: whole lines go from its start until the added text fits under the kept
// size; without a line end in time, or for an added text that takes it all, the whole console.
TEST(MacroText, ConsoleCutDropsWholeOldLines) {
    const struct {
        const char* name;
        const char* console;
        size_t added;
        size_t cut;
    } cases[] = {
        // keep 8 in all
        {"room for the added text", "ab\ncd\n", 2, 0},
        {"the first line goes", "abcd\nefgh\n", 2, 5},
        {"the cut moves on to the next line end", "abcdefgh\nij\n", 2, 9},
        {"no line end after the cut", "abcdefghijkl", 2, 12},
        {"the added text takes it all", "ab\ncd\n", 8, 6},
        {"an empty console", "", 8, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleCut(c.console, c.added, 8), c.cut) << c.name;
}

}  // namespace
