#include "core/TrFormat.h"

#include <gtest/gtest.h>
#include <wx/debug.h>

#include <clocale>
#include <set>
#include <stdexcept>
#include <string>

#include "TempWorkDir.h"
#include "core/LogFile.h"

namespace {

TEST(TrFormatCheck, ConversionsAgainstArgumentKinds) {
    struct Case {
        const char* format;
        const char* kinds;
        bool ok;
    } cases[] = {
        // Plain texts and literal percent signs
        {"no conversions", "", true},
        {"100%% done", "", true},
        {"100%", "", false},   // a lone '%' at the end
        {"text", "i", false},  // an argument no conversion uses
        // Integers
        {"%d of %u", "ii", true},
        {"%5d|%-3i|%03x|%X|%o|%c", "iiiiii", true},
        {"%hd %hhu", "ii", true},
        {"%ld", "l", true},
        {"%lu %lld", "ll", true},
        {"%d", "l", false},
        {"%ld", "i", false},
        {"%d", "d", false},
        // Floating point
        {"%.3f %g %e %E %G %a %10.2F", "ddddddd", true},
        {"%+.3f mm", "d", true},
        {"%lf", "d", true},
        {"%Lf", "d", false},
        {"%f", "i", false},
        {"%f", "s", false},
        // Strings
        {"%s: %s / %s", "sss", true},
        {"%-10s|", "s", true},
        {"%s", "i", false},  // the crash this check exists for
        {"%s", "d", false},
        {"%ls", "s", false},
        {"%S", "s", false},
        // Counts
        {"%d %d", "i", false},
        {"%d", "ii", false},
        {"%s", "", false},
        // Positional arguments
        {"%2$s at %1$d", "is", true},
        {"%1$d %1$d", "i", false},  // an argument used twice
        {"%2$s", "is", false},      // argument 1 unused
        {"%3$s", "is", false},
        {"%1$d %s", "is", false},  // positional mixed with sequential
        {"%0$d", "i", false},
        // Refused outright
        {"%n", "i", false},
        {"%p", "s", false},
        {"%*d", "ii", false},
        {"%.*f", "id", false},
        {"%zu", "l", false},
        {"%1000d", "i", false},  // widths of thousands of characters
        {"%.999f", "d", true},
        {"%k", "i", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ok, trformat::FormatMatches(wxString::FromUTF8(c.format), c.kinds))
            << "format \"" << c.format << "\" kinds \"" << c.kinds << "\"";
    }
}

TEST(TrFormatCheck, ArgumentTypesMapToKinds) {
    EXPECT_EQ('i', trformat::KindOf<int>::value);
    EXPECT_EQ('i', trformat::KindOf<unsigned>::value);
    EXPECT_EQ('i', trformat::KindOf<uint8_t>::value);
    EXPECT_EQ('i', trformat::KindOf<uint16_t>::value);
    EXPECT_EQ('l', trformat::KindOf<long>::value);
    EXPECT_EQ('l', trformat::KindOf<unsigned long>::value);
    EXPECT_EQ('d', trformat::KindOf<double>::value);
    EXPECT_EQ('d', trformat::KindOf<float>::value);
    EXPECT_EQ('s', trformat::KindOf<wxString>::value);
    EXPECT_EQ('s', trformat::KindOf<std::string>::value);
    EXPECT_EQ('s', trformat::KindOf<const char*>::value);
    EXPECT_EQ('s', trformat::KindOf<const wchar_t*>::value);
}

// Every formatted key lives in one table; a key listed twice would let two callers disagree.
TEST(TrFormatCheck, TableOfFormattedKeysIsWellFormed) {
    std::set<std::string> seen;
    for (auto* k = trformat::FormattedKeysBegin(); k != trformat::FormattedKeysEnd(); ++k) {
        EXPECT_TRUE(seen.insert(k->key).second) << "listed twice: " << k->key;
        EXPECT_FALSE(std::string(k->kinds).empty()) << k->key;
        EXPECT_EQ(std::string::npos, std::string(k->kinds).find_first_not_of("ilds")) << k->key;
    }
    EXPECT_STREQ("sds", trformat::ExpectedKinds("banner.dro_rezeroed"));
    EXPECT_EQ(nullptr, trformat::ExpectedKinds("banner.running"));
}

// Formats translated texts in a working folder of its own, with the diagnostic log on, and
// counts wxWidgets assertions: a text that reached wxString::Format with the wrong conversions
// would raise one, and then crash.
class TrFormatCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        TranslationTable.clear();
        previousHandler = wxSetAssertHandler(&TrFormatCalls::CountAssert);
        asserts = 0;
        GetDiagLog().SetEnabled(true);
    }
    void TearDown() override {
        GetDiagLog().SetEnabled(false);
        wxSetAssertHandler(previousHandler);
        TranslationTable.clear();
        std::setlocale(LC_ALL, "C");
    }
    std::string DiagLogText() {
        GetDiagLog().SetEnabled(false);  // closing flushes
        const std::string text = dir.Read("Quilm_DiagLog.txt");
        GetDiagLog().SetEnabled(true);  // truncates: each read sees the lines since the last
        return text;
    }
    // Throws, so that the bad call stops before the formatting that would crash.
    static void CountAssert(const wxString&, int, const wxString&, const wxString&,
                            const wxString& msg) {
        ++asserts;
        throw std::runtime_error(std::string(msg.utf8_str()));
    }

    TempWorkDir dir;
    wxAssertHandler_t previousHandler = nullptr;
    static int asserts;
};
int TrFormatCalls::asserts = 0;

TEST_F(TrFormatCalls, GoodTextsAreFormatted) {
    TranslationTable["banner.jog_speed"] = "Jog %d%%";
    TranslationTable["message.run_from_line_warning"] = "Start at line %d:\n%s";
    TranslationTable["message.connect_found"] = "Use %2$s:%3$ld instead of %1$s?";
    TranslationTable["banner.dro_rezeroed"] = "%s %+.3f %s";

    EXPECT_EQ("Jog 40%", TrFormat("banner.jog_speed", 40));
    EXPECT_EQ("Start at line 12:\nG1 X5",
              TrFormat("message.run_from_line_warning", 12, wxString("G1 X5")));
    EXPECT_EQ("Use 192.168.1.50:2055 instead of 10.0.0.1?",
              TrFormat("message.connect_found", wxString("10.0.0.1"), "192.168.1.50", 2055L));
    EXPECT_EQ("X -0.250 mm", TrFormat("banner.dro_rezeroed", wxString("X"), -0.25, "mm"));
    EXPECT_EQ(0, asserts);
}

// A count of one takes its own text (regression: "Running (the link cost 1 holds)"), any other
// count the text with the number, in each language file as shipped.
TEST_F(TrFormatCalls, ACountOfOneTakesItsOwnTextInEveryLanguage) {
    const struct {
        const char* file;
        size_t count;
        const char* expected;
    } cases[] = {
        {"ui_en.ini", 1, "Running (the link cost 1 hold)"},
        {"ui_en.ini", 2, "Running (the link cost 2 holds)"},
        {"ui_es.ini", 1, "En marcha (el enlace costó 1 retención)"},
        {"ui_es.ini", 3, "En marcha (el enlace costó 3 retenciones)"},
        {"ui_fr.ini", 1, "En cours (la liaison a coûté 1 retenue)"},
        {"ui_fr.ini", 2, "En cours (la liaison a coûté 2 retenues)"},
    };
    for (const auto& c : cases) {
        TranslationTable.clear();
        LoadIniIntoTranslations(wxString(QUILM_SOURCE_DIR "/resources/") + c.file);
        EXPECT_EQ(wxString::FromUTF8(c.expected),
                  TrCount(c.count, "banner.link_hold_resumed_one", "banner.link_hold_resumed"))
            << c.file << ", " << c.count;
    }
    EXPECT_EQ(0, asserts);
}

// What the check accepts, wxWidgets must format without an assertion: the rarer conversions.
TEST_F(TrFormatCalls, AcceptedConversionsFormatWithoutAssertion) {
    struct Case {
        const char* text;
        const char* expected;
    } ints[] = {{"%hhu", "65"},    {"%hd", "65"}, {"%c", "A"},        {"%X", "41"},  {"%o", "101"},
                {"%05i", "00065"}, {"%'d", "65"}, {"%-4d|", "65  |"}, {"%+d", "+65"}};
    for (const auto& c : ints) {
        TranslationTable["k"] = c.text;
        try {
            EXPECT_EQ(c.expected, TrFormat("k", 65)) << c.text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.text << ": " << e.what();
        }
    }
    TranslationTable["k"] = "%lf|%e|%a|%G";
    EXPECT_EQ("0.500000|5.000000e-01|0x1p-1|0.5", TrFormat("k", 0.5, 0.5, 0.5, 0.5));
    TranslationTable["k"] = "%ld|%lu|%lld|%lx";
    EXPECT_EQ("2055|2055|2055|807", TrFormat("k", 2055L, 2055L, 2055L, 2055L));
    TranslationTable["k"] = "%2$s=%1$.1f";
    EXPECT_EQ("x=1.5", TrFormat("k", 1.5, "x"));
    EXPECT_EQ(0, asserts);
}

TEST_F(TrFormatCalls, BadTextFallsBackToTheKeyAndIsLoggedOnce) {
    // A language file put "%s" where the callers pass an int.
    TranslationTable["banner.jog_speed"] = "Jog %s";
    TranslationTable["log.gcode_after_end"] = "Ends at line %d";  // the second line is missing

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("banner.jog_speed", TrFormat("banner.jog_speed", 40));
        EXPECT_EQ("log.gcode_after_end", TrFormat("log.gcode_after_end", 7, 2));
    }
    EXPECT_EQ(0, asserts);
    const std::string log = DiagLogText();
    size_t count = 0;
    for (size_t at = log.find("[TRAD]\t"); at != std::string::npos;
         at = log.find("[TRAD]\t", at + 1))
        ++count;
    EXPECT_EQ(2u, count) << log;
    EXPECT_NE(std::string::npos, log.find("banner.jog_speed")) << log;
    EXPECT_NE(std::string::npos, log.find("Jog %s")) << log;
}

TEST_F(TrFormatCalls, MissingTextShowsTheKey) {
    EXPECT_EQ("message.ota_failed", TrFormat("message.ota_failed", wxString("timeout")));
    EXPECT_EQ(0, asserts);
    EXPECT_EQ(std::string::npos, DiagLogText().find("Texto no valido"))
        << "a missing text is no fault";
}

TEST_F(TrFormatCalls, CallerDisagreeingWithTheTableIsLogged) {
    TranslationTable["diag.l_uptime"] = "Up %d h";
    EXPECT_EQ("Up 3 h", TrFormat("diag.l_uptime", 3));  // the table says a double
    EXPECT_NE(std::string::npos, DiagLogText().find("diag.l_uptime")) << "caller/table mismatch";
}

TEST_F(TrFormatCalls, NumbersUseAPointUnderADecimalCommaLocale) {
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "es_ES.UTF-8"))
        << "locale es_ES.UTF-8 is missing (scripts/deps installs locales-all)";
    TranslationTable["diag.l_uptime"] = "Encendida hace %.2f h";
    EXPECT_EQ("Encendida hace 2.50 h", TrFormat("diag.l_uptime", 2.5));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ("2,5", probe) << "the scope must not outlive the call";
}

}  // namespace

namespace {
// The assertion counter above is what shows a bad text never reached wxString::Format; make sure
// wxWidgets does raise one for such a text in this build.
TEST_F(TrFormatCalls, UncheckedBadFormatWouldAssert) {
    const wxString bad("%s");
    EXPECT_THROW((void)wxString::Format(bad, 5), std::runtime_error);
    EXPECT_EQ(1, asserts);
}
}  // namespace
