// The immediate entries, the probe page's lengths and hint, the units and language choices, and
// the capture grids' layouts.

#include <gtest/gtest.h>

#include <set>

#include "core/Translation.h"
#include "core/Units.h"
#include "settings/RemoteKeypad.h"
#include "settings/SettingsEntries.h"

namespace {

class SettingsEntriesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    }
    static void TearDownTestSuite() { TranslationTable.clear(); }
    void SetUp() override {
        inchMode = 0;
        languageIndex = 0;
    }
    void TearDown() override {
        inchMode = 0;
        languageIndex = 0;
    }
};

TEST_F(SettingsEntriesTest, ImmediateEntriesTakeOnlyUsableValues) {
    using E = ImmediateEntry;
    struct Case {
        E entry;
        const char* text;
        bool inches;
        std::optional<double> want;
    };
    const Case cases[] = {
        {E::SafeZ, "12.5", false, 12.5},
        {E::SafeZ, "12.5", true, 317.5},
        {E::SafeZ, "0", false, std::nullopt},
        {E::SafeZ, "-3", false, std::nullopt},
        {E::SafeZ, "nan", false, std::nullopt},
        {E::SafeZ, "inf", false, std::nullopt},
        {E::SafeZ, "1e39", false, std::nullopt},
        {E::SafeZ, "1001", false, std::nullopt},
        {E::SafeZ, "12,5", false, std::nullopt},
        {E::JunctionDeviation, "0.05", false, 0.05},
        {E::JunctionDeviation, "11", false, std::nullopt},
        {E::Jerk, "15000", false, 15000},
        {E::Jerk, "1e9", false, std::nullopt},
        {E::MaxRpm, "24000", false, 24000},
        {E::MaxRpm, "24000", true, 24000},  // not a length
        {E::MaxRpm, "0", false, std::nullopt},
        {E::MaxRpm, "inf", false, std::nullopt},
        {E::MaxRpm, "1e39", false, std::nullopt},
        {E::MaxRpm, "250000", false, std::nullopt},
        {E::SpinUpDwell, "0", false, 0},
        {E::SpinUpDwell, "1500", false, 1500},
        {E::SpinUpDwell, "1.5", false, std::nullopt},
        {E::SpinUpDwell, "-1", false, std::nullopt},
        {E::SpinUpDwell, "99999999999", false, std::nullopt},
        {E::SpinUpDwell, "600001", false, std::nullopt},
        {E::SpinUpDwell, "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        inchMode = c.inches ? 1 : 0;
        const std::optional<double> got = ParseImmediateEntry(c.entry, c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
        }
    }
}

TEST_F(SettingsEntriesTest, ProbeLengthsAcceptEmptyAndNonNegativeOnly) {
    double mm = 7;
    EXPECT_TRUE(ParseEntryLength("  ", mm));
    EXPECT_EQ(mm, 0);
    EXPECT_TRUE(ParseEntryLength(" 2.5 ", mm));
    EXPECT_EQ(mm, 2.5);
    for (const char* bad : {"-1", "abc", "nan", "inf"}) {
        mm = 7;
        EXPECT_FALSE(ParseEntryLength(bad, mm)) << bad;
        EXPECT_EQ(mm, 7) << bad;
    }
}

TEST_F(SettingsEntriesTest, PreparationHintShowsTheDistancesOnlyWithAUsableDiameter) {
    struct Case {
        const char* name;
        std::optional<wxString> diameter;
        const char* offsetX;
        const char* offsetY;
        const char* wantX;
        const char* wantY;
    };
    const Case cases[] = {
        {"diameter 3, offsets 0 and 0.5", wxString("3"), "0", "0.5", "8 mm", "8.5 mm"},
        {"empty offsets count as 0", wxString("3"), "", " ", "8 mm", "8 mm"},
        {"empty diameter", wxString(""), "0", "0", "--", "--"},
        {"diameter 0", wxString("0"), "0", "0", "--", "--"},
        {"no diameter entry", std::nullopt, "0", "0", "--", "--"},
        {"negative offset", wxString("3"), "-1", "0", "--", "--"},
        {"huge diameter", wxString("1e308"), "0", "1e308", "--", "--"},
    };
    for (const Case& c : cases) {
        const wxString want = ProbePrepLine("X", c.wantX) + "\n" + ProbePrepLine("Y", c.wantY);
        EXPECT_EQ(ProbePrepHint(c.diameter, c.offsetX, c.offsetY), want) << c.name;
    }
    EXPECT_EQ(ProbePrepLine("X", "8 mm"), "X: 8 mm from the X edge");
}

// The notices only follow a save that went through, and only for a real change.
TEST_F(SettingsEntriesTest, UnitsAndLanguageNoticesFollowASuccessfulSave) {
    SettingsValues values;
    bool saveOk = true;
    int saves = 0;
    std::vector<wxString> notices;
    SettingsChoices choices(
        values, [&] { ++saves; return saveOk; },
        [&](const wxString& key, const wxString&) { notices.push_back(key); });

    choices.OnUnitsChanged(1);
    EXPECT_EQ(values.pendingUnits, std::optional<bool>(true));
    EXPECT_EQ(notices, std::vector<wxString>{"dialog.units_saved.message"});
    choices.OnUnitsChanged(0);  // back to the running unit before a restart
    EXPECT_FALSE(values.pendingUnits.has_value());
    EXPECT_EQ(notices.size(), 1u) << "no notice for going back";
    EXPECT_EQ(inchMode, 0) << "the running unit does not change";

    saveOk = false;
    choices.OnUnitsChanged(1);
    EXPECT_EQ(notices.size(), 1u) << "a refused save claims nothing";
    choices.OnLanguageChanged(2);
    EXPECT_EQ(languageIndex, 2);
    EXPECT_EQ(notices.size(), 1u);

    saveOk = true;
    choices.OnLanguageChanged(2);
    EXPECT_EQ(notices.size(), 1u) << "the language in use: saved, no notice";
    choices.OnLanguageChanged(7);
    EXPECT_EQ(languageIndex, 0);
    EXPECT_EQ(notices.back(), "dialog.language_saved.message");
    EXPECT_EQ(saves, 6);
}

TEST(RemoteKeypad, EachLayoutFitsItsGridAndBindsASlotOnce) {
    struct Case {
        int type;
        int columns;
        int rows;
        int cellWidth;
    };
    for (const Case c : {Case{kRemoteXhcWhb02, 5, 9, 52}, Case{kRemoteGenericKeyboard, 4, 5, 64},
                         Case{kRemoteCncRemote, 3, 9, 52}}) {
        const KeypadLayout& l = RemoteKeypadLayout(c.type);
        EXPECT_EQ(l.columns, c.columns) << c.type;
        EXPECT_EQ(l.cellWidth, c.cellWidth) << c.type;
        std::set<int> slots;
        std::set<std::pair<int, int>> covered;
        int maxRow = 0;
        for (const KeypadCell& cell : l.cells) {
            for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
                for (int col = cell.column; col < cell.column + cell.columnSpan; ++col) {
                    EXPECT_LT(col, l.columns) << c.type << " " << cell.caption;
                    EXPECT_TRUE(covered.insert({r, col}).second)
                        << c.type << ": two cells on " << r << "," << col;
                }
            maxRow = std::max(maxRow, cell.row + cell.rowSpan);
            if (cell.capture) {
                EXPECT_TRUE(slots.insert(static_cast<int>(cell.slot)).second)
                    << c.type << ": slot bound twice by " << cell.caption;
            }
            EXPECT_NE(*cell.help, 0) << c.type << " " << cell.caption << " has no tooltip";
        }
        EXPECT_EQ(maxRow, c.rows) << c.type;
    }
    EXPECT_EQ(&RemoteKeypadLayout(9), &RemoteKeypadLayout(kRemoteXhcWhb02));
    const KeypadColour stop = KeypadCellColour(BindingSlot::Stop);
    EXPECT_EQ(stop.r, 220);
    EXPECT_EQ(stop.g, 70);
}

}  // namespace
