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

}  // namespace
