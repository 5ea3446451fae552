/*
 * Table tests for three colour helpers. ScaleColour multiplies each channel by a factor,
 * truncates, clamps to 0–255 and returns an opaque colour. ReadableTextColour gives white text
 * only when the fill's luminance is below the threshold, and dark text at or above it. SameColour
 * compares validity and all four channels.
 */
#include <gtest/gtest.h>

#include "ui/controls/ThemePalette.h"

namespace {

TEST(ScaleColour, ScalesTruncatesAndClampsEachChannel) {
    struct Case {
        const char* name;
        wxColour in;
        double factor;
        wxColour out;
    };
    // 100×0.9=90, 200×0.9=180, 250×0.9=225. 250×1.08=270 clamps to 255. 255×0.55=140.25 gives 140,
    // 1×0.55 gives 0, 3×0.55=1.65 gives 1. Any alpha comes back as 255.
    const Case cases[] = {
        {"pressed shade", {100, 200, 250}, 0.9, {90, 180, 225}},
        {"hover shade clamps at 255", {100, 200, 250}, 1.08, {108, 216, 255}},
        {"truncates toward zero", {255, 1, 3}, 0.55, {140, 0, 1}},
        {"negative factor gives black", {10, 20, 30}, -1.0, {0, 0, 0}},
        {"huge factor gives white", {1, 1, 1}, 1e30, {255, 255, 255}},
        {"alpha becomes opaque", {10, 20, 30, 40}, 1.0, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        const wxColour got = ScaleColour(c.in, c.factor);
        // The colour actually produced is printed, since SameColour alone would only report a
        // mismatch.
        EXPECT_TRUE(SameColour(got, c.out)) << c.name << ": got " << got.GetAsString().utf8_string();
    }
}

TEST(ReadableTextColour, WhiteOnlyBelowTheThreshold) {
    const wxColour white(255, 255, 255);
    const wxColour dark(31, 42, 55);
    struct Case {
        const char* name;
        wxColour fill;
        double threshold;
        wxColour text;
    };
    // 0.62 is the threshold used for button fills, and 0.5 for entry fills.
    const Case cases[] = {
        // Grey g has luminance g / 255: 158 is just below 0.62, 159 just above.
        {"button, grey just below 0.62", {158, 158, 158}, 0.62, white},
        {"button, grey just above 0.62", {159, 159, 159}, 0.62, dark},
        {"entry, grey just below 0.5", {127, 127, 127}, 0.5, white},
        {"entry, grey just above 0.5", {128, 128, 128}, 0.5, dark},
        // Fills whose luminance is exactly the threshold, where a floating-point sum lands a
        // hair below it.
        {"button, luminance exactly 0.62", {16, 254, 37}, 0.62, dark},
        {"entry, luminance exactly 0.5", {0, 204, 68}, 0.5, dark},
        {"accent fill", ThemePalette::Accent, 0.62, white},
        {"white fill", ThemePalette::White, 0.62, dark},
        {"amber reset fill", ThemePalette::StateAmber, 0.62, dark},
        {"green run fill", ThemePalette::StateGreen, 0.62, white},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameColour(ReadableTextColour(c.fill, c.threshold), c.text)) << c.name;
}

TEST(SameColour, ComparesValidityAndAllFourChannels) {
    EXPECT_TRUE(SameColour(wxColour(), wxColour()));
    // An invalid colour never equals a valid one, even black.
    EXPECT_FALSE(SameColour(wxColour(), wxColour(0, 0, 0)));
    EXPECT_FALSE(SameColour(wxColour(1, 2, 3, 255), wxColour(1, 2, 3, 254)));
    // A colour built without alpha has alpha 255, so it matches an explicit 255.
    EXPECT_TRUE(SameColour(wxColour(1, 2, 3), wxColour(1, 2, 3, 255)));
}

}  // namespace
