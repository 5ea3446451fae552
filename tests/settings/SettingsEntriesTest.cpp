// The immediate entries, the probe page's lengths and hint, the units and language choices, and
// the capture grids' layouts.

#include <gtest/gtest.h>

#include <set>

#include "core/Translation.h"
#include "core/Units.h"
#include "settings/RemoteKeypad.h"
#include "settings/SettingsEntries.h"

namespace {

// Loads the English translations once for the whole suite, since the refusal reasons and hints
// compare against translated text. Before and after each test it resets the globals inchMode and
// languageIndex, which the parsers read and the tests set, so no unit or language carries over
// into the next test.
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
    // Inch cases are multiplied by 25.4 into millimetres: 12.5 in gives 317.5 and a jerk of 100
    // in/s³ gives 2540. MaxRpm is not a length, so the same text gives the same value in either
    // unit. A comma decimal such as "12,5" is refused.
    const Case cases[] = {
        {E::SafeZ, "12.5", false, 12.5},
        {E::SafeZ, "12.5", true, 317.5},
        {E::SafeZ, "0", false, std::nullopt},
        {E::SafeZ, "-3", false, std::nullopt},
        {E::SafeZ, "nan", false, std::nullopt},
        {E::SafeZ, "inf", false, std::nullopt},
        {E::SafeZ, "1e39", false, std::nullopt},
        {E::SafeZ, "5000", false, 5000},  // the file's range: what it loads, the tab takes
        {E::SafeZ, "10001", false, std::nullopt},
        {E::SafeZ, "12,5", false, std::nullopt},
        {E::JunctionDeviation, "0.05", false, 0.05},
        {E::JunctionDeviation, "11", false, std::nullopt},
        {E::JunctionDeviation, "0.00005", false, std::nullopt},  // the file refuses it
        {E::Jerk, "15000", false, 15000},
        {E::Jerk, "5e8", false, 5e8},
        {E::Jerk, "2e9", false, std::nullopt},
        {E::Jerk, "0.5", false, std::nullopt},
        {E::Jerk, "100", true, 2540},  // in/s³
        {E::MaxRpm, "24000", false, 24000},
        {E::MaxRpm, "24000", true, 24000},  // not a length
        {E::MaxRpm, "0", false, std::nullopt},
        {E::MaxRpm, "0.5", false, std::nullopt},  // the load would make it 24000
        {E::MaxRpm, "inf", false, std::nullopt},
        {E::MaxRpm, "1e39", false, std::nullopt},
        {E::MaxRpm, "500000", false, 500000},
        {E::MaxRpm, "1e9", false, std::nullopt},
        {E::SpinUpDwell, "0", false, 0},
        {E::SpinUpDwell, "1500", false, 1500},
        {E::SpinUpDwell, "1.5", false, std::nullopt},
        {E::SpinUpDwell, "-1", false, std::nullopt},
        {E::SpinUpDwell, "99999999999", false, std::nullopt},
        {E::SpinUpDwell, "600001", false, std::nullopt},
        {E::SpinUpDwell, "", false, std::nullopt},
    };
    // inchMode is set before each parse because ParseImmediateEntry reads it to decide whether to
    // convert.
    for (const Case& c : cases) {
        inchMode = c.inches ? 1 : 0;
        const std::optional<double> got = ParseImmediateEntry(c.entry, c.text);
        // Presence is asserted first, so *c.want is only read when both sides hold a value.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
        }
    }
}

// Done with an entry: the text still showing the value in use changes nothing; a usable one is
// the new value; any other is refused with the field, the text and the range in the display
// unit.
TEST_F(SettingsEntriesTest, ACommittedEntryIsTakenOrRefusedWithItsReason) {
    using E = ImmediateEntry;
    using O = EntryCommit::Outcome;
    struct Case {
        const char* name;
        E entry;
        const char* text;
        bool inches;
        double current;
        O outcome;
        double value;
        const char* reason;
    };
    // Untouched means the text still reads as the current value in the display unit. For example,
    // " 0.080 " trimmed equals 0.08, and 40 mm shows as 1.575 in. Only refusals carry a reason;
    // the others expect an empty one.
    const Case cases[] = {
        {"untouched", E::JunctionDeviation, " 0.080 ", false, 0.08, O::Untouched, 0, ""},
        {"untouched in inches", E::SafeZ, "1.575", true, 40, O::Untouched, 0, ""},
        {"a new value", E::MaxRpm, "30000", false, 24000, O::Accepted, 30000, ""},
        {"letters", E::JunctionDeviation, "abc", false, 0.08, O::Refused, 0,
         "Junction dev. (mm): \u201cabc\u201d is not accepted (allowed: 0.0001 to 10 mm)."},
        {"too large", E::MaxRpm, "1e9", false, 24000, O::Refused, 0,
         "Max RPM: \u201c1e9\u201d is not accepted (allowed: 1 to 1000000 rpm)."},
        {"negative dwell", E::SpinUpDwell, "-500", false, 0, O::Refused, 0,
         "Spin-up (ms): \u201c-500\u201d is not accepted (allowed: a whole number from 0 to "
         "600000 ms)."},
        {"in inches", E::SafeZ, "0", true, 40, O::Refused, 0,
         "Safe Z (in): \u201c0\u201d is not accepted (allowed: 0.0000393701 to 393.7 in)."},
    };
    for (const Case& c : cases) {
        inchMode = c.inches ? 1 : 0;
        const EntryCommit got = CommitImmediateEntry(c.entry, c.text, c.current);
        EXPECT_EQ(got.outcome, c.outcome) << c.name;
        // The value is checked only for Accepted, because the other rows put 0 in that column.
        if (c.outcome == O::Accepted) {
            EXPECT_DOUBLE_EQ(got.value, c.value) << c.name;
        }
        EXPECT_EQ(got.reason, wxString::FromUTF8(c.reason)) << c.name;
    }
}

// A blank text is taken as 0. On any refusal the output is left as it was (7 stays 7), so the
// caller keeps its previous length.
TEST_F(SettingsEntriesTest, ProbeLengthsAcceptEmptyAndNonNegativeOnly) {
    double mm = 7;
    EXPECT_TRUE(ParseEntryLength("  ", mm));
    EXPECT_EQ(mm, 0);
    EXPECT_TRUE(ParseEntryLength(" 2.5 ", mm));
    EXPECT_EQ(mm, 2.5);
    for (const char* bad : {"-1", "abc", "nan", "inf", "10001"}) {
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
    // With diameter 3 and offset 0 the distance is 8 mm, and an offset of 0.5 makes it 8.5 mm. A
    // missing, empty or zero diameter, a negative offset, or values as large as 1e308 each give
    // "--" on both lines.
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
    // The save callback counts calls and returns saveOk. The notice callback records only the
    // notice key, which lets the test see exactly which notices followed which saves.
    SettingsValues values;
    bool saveOk = true;
    int saves = 0;
    std::vector<wxString> notices;
    SettingsChoices choices(
        values, [&] { ++saves; return saveOk; },
        [&](const wxString& key, const wxString&) { notices.push_back(key); });

    // Picking inches sets a pending unit and gives the notice. Going back to the running unit
    // clears the pending unit without a notice, and inchMode itself never changes before a
    // restart.
    choices.OnUnitsChanged(1);
    EXPECT_EQ(values.pendingUnits, std::optional<bool>(true));
    EXPECT_EQ(notices, std::vector<wxString>{"dialog.units_saved.message"});
    choices.OnUnitsChanged(0);  // back to the running unit before a restart
    EXPECT_FALSE(values.pendingUnits.has_value());
    EXPECT_EQ(notices.size(), 1u) << "no notice for going back";
    EXPECT_EQ(inchMode, 0) << "the running unit does not change";

    saveOk = false;
    // With the save failing, no notice appears. The language index still becomes 2, because the
    // choice is applied even when its save is refused.
    choices.OnUnitsChanged(1);
    EXPECT_EQ(notices.size(), 1u) << "a refused save claims nothing";
    choices.OnLanguageChanged(2);
    EXPECT_EQ(languageIndex, 2);
    EXPECT_EQ(notices.size(), 1u);

    saveOk = true;
    choices.OnLanguageChanged(2);
    EXPECT_EQ(notices.size(), 1u) << "the language in use: saved, no notice";
    // Index 7 leaves languageIndex at 0 and still counts as a change, so the language notice
    // follows. Each of the six choice calls saved once, including the step back and the language
    // already in use.
    choices.OnLanguageChanged(7);
    EXPECT_EQ(languageIndex, 0);
    EXPECT_EQ(notices.back(), "dialog.language_saved.message");
    EXPECT_EQ(saves, 6);
}

// For each layout, every grid position a cell spans goes into a set, so a failed insert means two
// cells overlap. Each column must lie inside the grid, and the lowest row reached must equal the
// expected row count. Capture cells must each bind a distinct slot, and every cell needs a
// non-empty tooltip.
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
    // An unlisted type such as 9 returns the very same layout object as the XHC layout, as the
    // address comparison shows.
    EXPECT_EQ(&RemoteKeypadLayout(9), &RemoteKeypadLayout(kRemoteXhcWhb02));
    // Only the red and green parts of the Stop colour are checked.
    const KeypadColour stop = KeypadCellColour(BindingSlot::Stop);
    EXPECT_EQ(stop.r, 220);
    EXPECT_EQ(stop.g, 70);
}

}  // namespace
