// The shared holder of a loaded program: a reader's share outlives every later load and close,
// and the holder reads the list it holds now.

#include <gtest/gtest.h>

#include "gcode/GcodeParser.h"
#include "gcode/ProgramLine.h"

namespace {

std::vector<ProgramLine> Parse(const char* text) {
    GcodeParser parser;
    return parser.ParseText(text);
}

TEST(ProgramLinesTest, AShareKeepsItsLinesAfterTheHolderMovesOn) {
    ProgramLines holder;
    EXPECT_TRUE(holder.empty());
    EXPECT_EQ(holder.size(), 0u);
    EXPECT_TRUE(holder.Share()->empty()) << "an empty holder shares an empty list";

    holder = Parse("G1 X1 F100\nG1 X2\nG1 X3\n");
    const auto first = holder.Share();
    ASSERT_EQ(first->size(), 3u);
    EXPECT_EQ(&(*first)[0], &holder[0]) << "shared, not copied";

    holder = Parse("G0 Y9\n");  // a load
    ASSERT_EQ(holder.size(), 1u);
    EXPECT_EQ(holder[0].text, "G0 Y9");
    const auto second = holder.Share();

    holder.clear();  // a close
    EXPECT_TRUE(holder.empty());
    EXPECT_EQ(holder.begin(), holder.end());

    // Each share still reads its own program, text included.
    ASSERT_EQ(first->size(), 3u);
    EXPECT_EQ((*first)[2].text, "G1 X3");
    EXPECT_FLOAT_EQ((*first)[2].x, 3.0f);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].text, "G0 Y9");
}

TEST(ProgramLinesTest, SwapHandsTheListOverWithoutACopy) {
    ProgramLines holder;
    holder = Parse("G1 X1 F100\nG1 X2\n");
    const ProgramLine* address = &holder[0];
    ProgramLines old;
    old.swap(holder);
    EXPECT_TRUE(holder.empty());
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(&old[0], address);
    const std::vector<ProgramLine>& asVector = old;
    EXPECT_EQ(asVector.size(), 2u);
    EXPECT_EQ(&old.Lines(), &asVector);
}

// The operator's line numbers are the file's: blank lines hold no record but keep their number,
// whatever ends the lines (LF, CR LF, a lone CR), from memory or from a file's text.
TEST(ProgramLinesTest, RecordsKnowTheirFileLines) {
    const struct {
        const char* name;
        const char* text;
        bool fromFile;
        std::vector<int32_t> fileLines;
    } rows[] = {
        {"no blank line", "G0 X1\nG0 X2\nG0 X3\n", false, {1, 2, 3}},
        {"blank lines and blanks", "\nG0 X1\n\n   \nG0 X2\n\t\nG0 X3", false, {2, 5, 7}},
        {"CR LF from memory", "G0 X1\r\n\r\nG0 X2\r\n", false, {1, 3}},
        {"CR LF from a file", "G0 X1\r\n\r\nG0 X2\r\n", true, {1, 3}},
        {"lone carriage returns", "G0 X1\r\rG0 X2\rG0 X3\n", true, {1, 3, 4}},
        {"a line of only a comment holds no record", "(start)\n\nG0 X1 ; go\n", false, {3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        GcodeParser parser;
        std::vector<ProgramLine> lines =
            r.fromFile ? parser.ParseFileText(r.text) : parser.ParseText(r.text);
        EXPECT_EQ(RecordFileLines(lines), r.fileLines);
        ProgramLines holder;
        holder = std::move(lines);
        for (size_t k = 0; k < r.fileLines.size(); ++k) {
            EXPECT_EQ(holder.FileLine(static_cast<int>(k)), r.fileLines[k]);
            EXPECT_EQ(holder.RecordAtFileLine(r.fileLines[k]), static_cast<int>(k));
        }
        EXPECT_EQ(holder.FileLine(-1), 0);
        EXPECT_EQ(holder.FileLine(static_cast<int>(r.fileLines.size())), 0);
        EXPECT_EQ(holder.RecordAtFileLine(r.fileLines.back() + 1), -1);
    }
    // A line without a record runs from the next record; records made by hand count 1, 2, ...
    ProgramLines holder;
    holder = Parse("G0 X1\n\n\nG0 X2\n");
    EXPECT_EQ(holder.RecordAtFileLine(2), 1);
    EXPECT_EQ(holder.RecordAtFileLine(0), 0);
    EXPECT_TRUE(RecordFileLines({}).empty());
    std::vector<ProgramLine> byHand(3);
    EXPECT_EQ(RecordFileLines(byHand), (std::vector<int32_t>{1, 2, 3}));
    holder.clear();
    EXPECT_EQ(holder.FileLine(0), 0);
}

}  // namespace
