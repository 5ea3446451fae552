/*
 * Checks the jog panel's layout and drawing helpers against tables of inputs and exact results.
 * Each helper is a free function with no shared state, so each row calls it directly and streams
 * its input into the failure message.
 */
#include <gtest/gtest.h>

#include "input/JogControl.h"
#include "input/JogPanelLayout.h"

namespace {

TEST(JogPanelLayoutTest, ButtonWidthFollowsTheSlider) {
    struct Case {
        // A slider width of zero or less returns current unchanged. Up to 214 the width resets to
        // 66 whatever current was. Above that the rows fit 66 plus a third of the excess, capped
        // at 200: 250 gives 66 + 36 / 3 = 78, and 700 would give 66 + 486 / 3 = 228 but yields
        // 200.
        int sliderWidth, current, width;
    } cases[] = {
        {0, 90, 90},     // not laid out yet: unchanged
        {-5, 66, 66},
        {100, 120, 66},  // below 214 pixels the buttons stay 66 wide
        {213, 66, 66},
        {214, 66, 66},
        {250, 66, 78},
        {700, 66, 200},  // not 228
    };
    for (const Case& c : cases)
        EXPECT_EQ(JogButtonWidth(c.sliderWidth, c.current), c.width) << c.sliderWidth;
}

TEST(JogPanelLayoutTest, ButtonTableInListOrder) {
    const auto& specs = JogButtonSpecs();
    const int ids[] = {kJogXPlus, kJogXMinus, kJogYPlus, kJogYMinus,
                       kJogZPlus, kJogZMinus, kJogAPlus, kJogAMinus};
    // X+ takes kind 4 and X- kind 3, the right- and left-pointing triangles below. Every other
    // plus button takes kind 1, pointing up, and every minus takes kind 2, pointing down.
    const int kinds[] = {4, 3, 1, 2, 1, 2, 1, 2};
    for (size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ(specs[i].id, ids[i]) << specs[i].label;
        EXPECT_EQ(specs[i].arrowKind, kinds[i]) << specs[i].label;
    }
    EXPECT_EQ(kJogXPlus, 116);
    EXPECT_EQ(kJogAMinus, 123);
}

TEST(JogPanelLayoutTest, ArrowTriangles) {
    struct Case {
        int kind, width;
        // At width 66 the centre is 33. Kinds 1 and 2 put the apex there with the base 12 either
        // side; kinds 3 and 4 put the apex 12 off centre and the base 9 the other way. Width 2 is
        // raised to 8, so the centre is 4 and the base reaches -8.
        std::array<Point, 3> corners;
    } cases[] = {
        {1, 66, {{{33, 10}, {21, 31}, {45, 31}}}},
        {2, 66, {{{33, 34}, {21, 13}, {45, 13}}}},
        {3, 66, {{{21, 22}, {42, 10}, {42, 34}}}},
        {4, 66, {{{45, 22}, {24, 10}, {24, 34}}}},
        {1, 2, {{{4, 10}, {-8, 31}, {16, 31}}}},  // width taken as 8
    };
    for (const Case& c : cases)
        EXPECT_EQ(JogArrowTriangle(c.kind, c.width), c.corners) << c.kind << "/" << c.width;
}

TEST(JogPanelLayoutTest, InitialSpindleSlider) {
    struct Case {
        double rpm, max;
        // The value is rpm as a percentage of max, capped at 100. 100 of 24000 rpm is 0.4 % and
        // gives 0, and with max 0 the expected 25 for 6000 rpm matches a 24000 maximum.
        int value;
    } cases[] = {
        {0, 24000, 0},  // the slider showed 10 % while the spindle was set to 0 rpm
        {12000, 24000, 50}, {30000, 24000, 100}, {6000, 0, 25}, {100, 24000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(InitialSpindleSliderValue(c.rpm, c.max), c.value) << c.rpm << "/" << c.max;
}

TEST(JogPanelLayoutTest, TintAndFlatten) {
    // Two pixels: opaque black and half-transparent white.
    std::vector<uint8_t> rgb = {0, 0, 0, 255, 255, 255};
    std::vector<uint8_t> alpha = {255, 128};
    TintAndFlatten(rgb, alpha, kAccentColour, kJogBoxBackground);
    // Each channel is the accent times alpha plus the background times 255 minus alpha, divided by
    // 255 with truncation, so the opaque black pixel becomes exactly the accent.
    const std::vector<uint8_t> expected = {62,  110, 158,
                                           (62 * 128 + 223 * 127) / 255,
                                           (110 * 128 + 242 * 127) / 255,
                                           (158 * 128 + 227 * 127) / 255};
    EXPECT_EQ(rgb, expected);
    EXPECT_TRUE(alpha.empty()) << "the alpha is dropped";

    std::vector<uint8_t> opaque = {1, 2, 3};
    std::vector<uint8_t> none;
    TintAndFlatten(opaque, none, kAccentColour, kJogBoxBackground);
    EXPECT_EQ(opaque, (std::vector<uint8_t>{62, 110, 158})) << "without alpha only the tint";
}

}  // namespace
