/*
 * Ties numtext's parsing and formatting to the point separator and to printf %g style output,
 * including when the process locale uses a decimal comma. It also checks that ParseDouble accepts
 * exactly one finite number, allowing surrounding spaces and a sign.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>

#include "common/ScopedLocale.h"

TEST(NumberText, ParsesWithPointWhateverTheLocale) {
    // Under a decimal-comma locale the C library's strtod would stop at the point.
    ScopedLocale spanish(LC_NUMERIC, "es_ES.UTF-8");
    // If the locale can't be set, the test fails and names it, rather than passing without testing
    // anything.
    ASSERT_TRUE(spanish.Active()) << spanish.Missing();
    double v = 0;
    EXPECT_TRUE(numtext::ParseDouble("2.5", v));
    EXPECT_DOUBLE_EQ(2.5, v);
    EXPECT_EQ("0.08", numtext::FormatG(0.08));
    EXPECT_EQ("-0.25", numtext::FormatFixed(-0.25, 2));
}

TEST(NumberText, RefusesWhatIsNotOneFiniteNumber) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},  {" -3.5 ", true, -3.5}, {"+4", true, 4},    {"1e3", true, 1000},
        {"", false, 0},    {"abc", false, 0},      {"2,5", false, 0},  {"nan", false, 0},
        {"inf", false, 0}, {"1e999", false, 0},    {"1.5x", false, 0}, {"+-1", false, 0},
    };
    for (const auto& c : cases) {
        // The -77 sentinel shows that a refused text leaves the output variable untouched.
        double v = -77;
        EXPECT_EQ(c.ok, numtext::ParseDouble(c.text, v)) << c.text;
        EXPECT_DOUBLE_EQ(c.ok ? c.value : -77, v) << c.text;
    }
}

TEST(NumberText, FormatsLikePrintfG) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{12000, "12000"},   {0.08, "0.08"},           {1e-6, "1e-06"},
                 {17.778, "17.778"}, {1234567, "1.23457e+06"}, {-0.5, "-0.5"}};
    // As with %g at six significant digits, 1234567 needs seven digits and so switches to exponent
    // form, while 12000 stays plain; 1e-6 has exponent -6, below -4, so it is printed in
    // scientific form.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, numtext::FormatG(c.v)) << c.v;
}
