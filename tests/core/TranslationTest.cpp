/*
 * Tests the translation loader: how lines of a language .ini file become table entries, and the
 * fallback from a missing or empty text to its key or to built-in English. It also covers where
 * resource files are searched, how the language choice is read from settings.ini, and which about
 * page is chosen. Each fixture test runs in its own temporary working folder, with an empty table
 * and English selected.
 */
#include "core/Translation.h"

#include <gtest/gtest.h>

#include <vector>

#include "TempWorkDir.h"
#include "core/TrFormat.h"

namespace {

// Each test gets its own working folder with a "resources/" folder for language files; the
// test binary has no resources beside it, so the working-folder candidates are the ones found.
class TranslationFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        TranslationTable.clear();
        languageIndex = 0;
    }
    // Resetting in TearDown as well as SetUp keeps the global table and language index from
    // leaking into later tests, such as AboutPage, which does not use this fixture.
    void TearDown() override {
        TranslationTable.clear();
        languageIndex = 0;
    }
    TempWorkDir dir;
};

TEST_F(TranslationFiles, LineRules) {
    // Only a leading ';' or '#' marks a comment, so "#key=x" stores nothing while "key#" is an
    // ordinary key. The last line has no newline, so a final unterminated line must still be read.
    dir.Write("one.ini",
              "; comment line\n"
              "# another comment\n"
              "#key=x\n"
              "=no key\n"
              "[Section]\n"
              "no equals sign\n"
              "greeting = Hola\n"
              " lead=x\n"
              "key#=hash in key\n"
              "line=first\\nsecond\n"
              "trail=text   \t\n"
              "eq=a=b\n"
              "crlf=windows\r\n"
              "dup=first\n"
              "dup=second\n"
              "utf=Vérifier la tôle\n"
              "last=no newline at end");
    LoadIniIntoTranslations((dir.Path() / "one.ini").string());

    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"greeting", " Hola"},  // blank after "=" belongs to the text
        {" lead", "x"},         // leading blank stays in the key
        {"key#", "hash in key"},
        {"line", "first\nsecond"},
        {"trail", "text"},
        {"eq", "a=b"},  // split at the first "="
        {"crlf", "windows"},
        {"dup", "second"},
        {"utf", "Vérifier la tôle"},
        {"last", "no newline at end"},
    };
    for (const auto& c : cases) {
        const auto it = TranslationTable.find(wxString::FromUTF8(c.key));
        ASSERT_NE(TranslationTable.end(), it) << "missing key '" << c.key << "'";
        EXPECT_EQ(wxString::FromUTF8(c.text), it->second) << "key '" << c.key << "'";
    }
    // Of the seventeen lines, only the ten keys listed may be stored. The two comments, "#key=x",
    // the section header, "=no key" and the line without '=' add nothing, and the second "dup"
    // replaces the first.
    EXPECT_EQ(std::size(cases), TranslationTable.size())
        << "comments, section headers and lines without a key must store nothing";
}

TEST_F(TranslationFiles, ByteOrderMarkIsNotPartOfTheFirstKey) {
    dir.Write("bom.ini",
              "\xEF\xBB\xBF"
              "first=1\nsecond=2\n");
    LoadIniIntoTranslations((dir.Path() / "bom.ini").string());
    // Checking the value rather than the key matters: with the mark kept, "first" would be
    // missing, and Tr would return the key "first", not "1".
    EXPECT_EQ("1", Tr("first"));
    EXPECT_EQ("2", Tr("second"));
}

TEST_F(TranslationFiles, MissingPathLoadsNothing) {
    // An empty path and a nonexistent file are both ignored without adding entries.
    LoadIniIntoTranslations("");
    LoadIniIntoTranslations((dir.Path() / "absent.ini").string());
    EXPECT_TRUE(TranslationTable.empty());
}

TEST_F(TranslationFiles, TrFallsBackToTheKey) {
    dir.Write("resources/ui_en.ini", "a=One\nb=Two\nempty=\n");
    dir.Write("resources/ui_es.ini", "a=\nb=Dos\n");
    languageIndex = 1;
    LoadTranslations();
    // The empty Spanish value is an entry that overrides the English "One", and an empty text
    // falls back to the key.
    EXPECT_EQ("a", Tr("a")) << "an empty Spanish text shows the key, not the English text";
    EXPECT_EQ("Dos", Tr("b"));
    EXPECT_EQ("empty", Tr("empty"));
    EXPECT_EQ("never.defined", Tr("never.defined"));
    // Tr must look up without inserting, unlike operator[].
    EXPECT_EQ(0u, TranslationTable.count("never.defined")) << "a lookup must not add an entry";
}

// The questions about a damaged settings.ini keep English texts of their own: without a
// language file (or with an empty or broken text) they show English, never the bare key beside
// Yes and No. Those texts are the ones of ui_en.ini.
TEST_F(TranslationFiles, SafetyQuestionsHaveBuiltInEnglish) {
    const std::vector<wxString> keys = BuiltInEnglishKeys();
    ASSERT_FALSE(keys.empty());
    for (const wxString& key : keys) {
        ASSERT_NE(nullptr, BuiltInEnglishText(key)) << key;
        EXPECT_EQ(*BuiltInEnglishText(key), Tr(key)) << key << ": no language file loaded";
    }
    EXPECT_NE(nullptr, BuiltInEnglishText("message.settings_damaged"));
    EXPECT_NE(nullptr, BuiltInEnglishText("message.settings_damaged_use_backup"));
    EXPECT_EQ(nullptr, BuiltInEnglishText("message.confirm_close_file"));
    EXPECT_EQ("message.confirm_close_file", Tr("message.confirm_close_file"));

    // Loads the shipped English file from the source tree, so each built-in copy is compared with
    // it.
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    for (const wxString& key : keys)
        EXPECT_EQ(TranslationTable[key], *BuiltInEnglishText(key)) << key << " differs from ui_en.ini";

    // An empty or broken translation of such a text gives the English one.
    TranslationTable["message.settings_damaged"] = "";
    EXPECT_EQ(*BuiltInEnglishText("message.settings_damaged"), Tr("message.settings_damaged"));
    // "%d %d" does not fit the single string argument, so TrFormat rejects it; the expected
    // "Reason: why" shows the built-in English text was formatted in its place.
    TranslationTable["message.settings_damaged"] = "%d %d";
    EXPECT_NE(wxString::npos, TrFormat("message.settings_damaged", wxString("why"))
                                  .find("Reason: why"));
}

TEST_F(TranslationFiles, MissingLanguageFileGivesEnglish) {
    dir.Write("resources/ui_en.ini", "a=One\n");
    languageIndex = 2;  // no ui_fr.ini anywhere
    LoadTranslations();
    EXPECT_EQ("One", Tr("a"));
}

TEST_F(TranslationFiles, LoadTranslationsStartsFromAnEmptyTable) {
    dir.Write("resources/ui_en.ini", "a=One\n");
    TranslationTable["stale"] = "left over";
    LoadTranslations();
    // LoadTranslations empties the table before loading, so entries from an earlier language do
    // not survive.
    EXPECT_EQ(0u, TranslationTable.count("stale"));
}

TEST_F(TranslationFiles, ResourceLookupOrderInTheWorkingFolder) {
    // "Resources" and "resources" are different folders here; the capitalised one comes first.
    const std::string base = dir.Path().string() + "/";
    dir.Write("name.txt", "bare");
    // Each write adds a higher-priority candidate: the bare working-folder file is found until
    // resources/, then Resources/, exists.
    EXPECT_EQ(base + "name.txt", FindResourceFile("name.txt"));
    dir.Write("resources/name.txt", "lower");
    EXPECT_EQ(base + "resources/name.txt", FindResourceFile("name.txt"));
    dir.Write("Resources/name.txt", "upper");
    EXPECT_EQ(base + "Resources/name.txt", FindResourceFile("name.txt"));
    EXPECT_EQ("", FindResourceFile("nothing.txt"));
}

TEST_F(TranslationFiles, ResourceCandidatesEndWithTheInstalledFolder) {
    const std::vector<wxString> c = ResourceFileCandidates("ui_en.ini");
    // Only positions 0, 3, 6 and 7 are checked; the bare name at 6 is relative to the working
    // folder, and every candidate uses forward slashes.
    ASSERT_EQ(8u, c.size());
    EXPECT_TRUE(c[0].EndsWith("/Resources/ui_en.ini")) << c[0];
    EXPECT_TRUE(c[3].EndsWith("/../resources/ui_en.ini")) << c[3];
    EXPECT_EQ("ui_en.ini", c[6]);
    EXPECT_TRUE(c[7].EndsWith("/share/quilm/ui_en.ini")) << c[7];
    for (const wxString& path : c)
        EXPECT_EQ(wxNOT_FOUND, path.Find('\\')) << path;
}

TEST_F(TranslationFiles, LanguageSetting) {
    EXPECT_EQ(0, ReadLanguageSetting()) << "no settings.ini gives English";
    struct Case {
        const char* file;
        int index;
    } cases[] = {
        {"[General]\nLanguage=es\n", 1}, {"[General]\nLanguage=fr\n", 2},
        {"[General]\nLanguage=en\n", 0}, {"[General]\nLanguage=ES\n", 1},
        {"[General]\nLanguage=de\n", 0}, {"[General]\nUnits=in\n", 0},
        {"[Other]\nLanguage=es\n", 0}, {"[General]\nLanguage=Fr\n", 2},
    };
    for (const auto& c : cases) {
        dir.Write("settings.ini", c.file);
        // Each case overwrites settings.ini. The code is matched without regard to case, and an
        // unknown code, a missing key or another section gives 0.
        EXPECT_EQ(c.index, ReadLanguageSetting()) << c.file;
    }
}

}  // namespace

namespace {

TEST(AboutPage, TheLanguagesFileElseEnglishElseNothing) {
    const struct {
        int language;
        std::vector<const char*> present;
        const char* expected;
    } rows[] = {
        {0, {"about_en.html", "about_es.html", "about_fr.html"}, "/r/about_en.html"},
        {1, {"about_en.html", "about_es.html", "about_fr.html"}, "/r/about_es.html"},
        {2, {"about_en.html", "about_es.html", "about_fr.html"}, "/r/about_fr.html"},
        {2, {"about_en.html", "about_es.html"}, "/r/about_en.html"},
        {1, {"about_fr.html"}, ""},
        {7, {"about_en.html", "about_es.html"}, "/r/about_en.html"},
    };
    for (const auto& row : rows) {
        // Stands in for the resource search: it returns a path under "/r/" for a listed name and
        // an empty string otherwise, so an empty result means no page.
        const auto find = [&](const wxString& name) {
            for (const char* p : row.present) {
                if (name == p)
                    return "/r/" + name;
            }
            return wxString();
        };
        EXPECT_EQ(wxString(row.expected), AboutPagePath(row.language, find)) << row.language;
    }
}

}  // namespace
