/*
 * Tests the length helpers that show and read lengths in the unit picked by the global inchMode.
 * They cover formatting millimetre values with a given number of decimals, parsing typed text back
 * to millimetres, a format-then-parse round trip, and number text that ignores a decimal-comma
 * process locale. Each test sets inchMode itself before calling a helper, and the fixture puts it
 * back to millimetres afterwards.
 */
#include "core/Units.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

class Units : public ::testing::Test {
  protected:
    // Resetting here stops a test that ends in inches, or fails midway, from changing the next
    // test's results.
    void TearDown() override { inchMode = 0; }
};

TEST_F(Units, FormatInBothUnits) {
    // In inches the text carries two more decimals than asked for: 25.4 mm with 1 decimal is
    // "1.000" and 50.8 mm with 0 is "2.00". text0 is the whole-unit form, so -3.25 mm gives "-3".
    struct Case {
        uint8_t inch;
        double mm;
        int decimals;
        const char* text;
        const char* text0;
    } cases[] = {
        {0, 25.4, 1, "25.4", "25"}, {1, 25.4, 1, "1.000", "1"}, {0, -3.25, 2, "-3.25", "-3"},
        {1, 50.8, 0, "2.00", "2"},  {0, 0.0, 3, "0.000", "0"},  {1, 1000.0, 1, "39.370", "39"},
    };
    for (const auto& c : cases) {
        inchMode = c.inch;
        EXPECT_EQ(c.text, FormatLength(c.mm, c.decimals)) << c.mm << " inch=" << int(c.inch);
        EXPECT_EQ(c.text0, FormatLength0(c.mm)) << c.mm << " inch=" << int(c.inch);
        EXPECT_EQ(c.inch ? "in" : "mm", UnitSuffix());
    }
}

TEST_F(Units, ParseInBothUnits) {
    struct Case {
        uint8_t inch;
        const char* text;
        bool ok;
        double mm;
    } cases[] = {
        {0, "2", true, 2.0},    {1, "2", true, 50.8}, {0, " -1.5 ", true, -1.5},
        {1, "0.5", true, 12.7}, {0, "abc", false, 0}, {0, "", false, 0},
        {0, "2,5", false, 0},  // a decimal comma is not a number here
        {0, "nan", false, 0},   {1, "inf", false, 0}, {0, "-inf", false, 0},
        {1, "1e308", false, 0},  // finite in inches, infinite in millimetres
        {0, "3 mm", false, 0},
    };
    for (const auto& c : cases) {
        inchMode = c.inch;
        // The sentinel shows that a rejected parse leaves the output untouched.
        double mm = -999;
        EXPECT_EQ(c.ok, ParseLength(c.text, mm)) << "'" << c.text << "' inch=" << int(c.inch);
        EXPECT_DOUBLE_EQ(c.ok ? c.mm : -999, mm) << "'" << c.text << "' inch=" << int(c.inch);
    }
}

TEST_F(Units, RoundTripThroughTheDisplayUnit) {
    const double lengths[] = {0.0, 0.001, 1.0, 25.4, -12.345, 999.999, 1234.5};
    for (uint8_t inch : {uint8_t(0), uint8_t(1)}) {
        inchMode = inch;
        for (double mm : lengths) {
            double back = 0;
            ASSERT_TRUE(ParseLength(FormatLength(mm, 3), back)) << mm;
            // 3 decimals in mm, 5 in inches: both below half a micrometre after conversion.
            EXPECT_NEAR(mm, back, inch ? 0.5e-5 * kMmPerInch : 0.5e-3)
                << mm << " inch=" << int(inch);
            // ToMm reads its argument in the display unit, so in inches 25.4 becomes 645.16.
            EXPECT_DOUBLE_EQ(inch ? mm * kMmPerInch : mm, ToMm(mm));
        }
    }
}

TEST_F(Units, NumbersUseAPointUnderADecimalCommaLocale) {
    for (const char* name : {"es_ES.UTF-8", "fr_FR.UTF-8"}) {
        // GTK switches LC_NUMERIC to the user's locale; lengths must not follow it.
        if (std::setlocale(LC_ALL, name) == nullptr) {
            ADD_FAILURE() << "locale " << name << " is missing (scripts/deps installs locales-all)";
            continue;
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        EXPECT_EQ(std::string("2,5"), probe) << "the locale did not take effect: " << name;

        inchMode = 0;
        EXPECT_EQ("2.5", FormatLength(2.5, 1)) << name;
        double mm = 0;
        EXPECT_TRUE(ParseLength("2.5", mm)) << name;
        EXPECT_DOUBLE_EQ(2.5, mm) << name;
        inchMode = 1;
        // 2.5 mm is 0.0984 in, shown to three decimals as "0.098" and with a point.
        EXPECT_EQ("0.098", FormatLength(2.5, 1)) << name;
        // Going back to the C locale keeps the next locale name, and later tests, from starting
        // under a comma locale.
        std::setlocale(LC_ALL, "C");
    }
}

}  // namespace
