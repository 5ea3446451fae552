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

}  // namespace
