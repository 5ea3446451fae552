// The shipped language files against the keys the application uses and the arguments its
// callers pass.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TempWorkDir.h"
#include "core/Languages.h"
#include "core/TrFormat.h"
#include "core/Translation.h"

namespace {

// Every language's texts file (core/Languages.h), English first.
std::vector<std::string> LanguageFiles() {
    std::vector<std::string> files;
    for (const Language& language : Languages())
        files.push_back(language.file);
    return files;
}

std::vector<std::string> UsedKeys() {
    std::ifstream in(QUILM_SOURCE_DIR "/tests/core/translation_keys.txt");
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#')
            keys.push_back(line);
    }
    return keys;
}

std::map<wxString, wxString> LoadOnly(const std::string& file) {
    TranslationTable.clear();
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/" + file);
    std::map<wxString, wxString> table = TranslationTable;
    TranslationTable.clear();
    return table;
}

// Calls TrFormat with sample arguments of the kinds the key's callers pass.
wxString FormatWithSamples(const wxString& key, const std::string& kinds) {
    const wxString s("S");
    if (kinds == "i")
        return TrFormat(key, 7);
    if (kinds == "ii")
        return TrFormat(key, 7, 8u);
    if (kinds == "iii")
        return TrFormat(key, 1u, 2u, 3u);
    if (kinds == "id")
        return TrFormat(key, 7, 2.5);
    if (kinds == "is")
        return TrFormat(key, 7, s);
    if (kinds == "iis")
        return TrFormat(key, 7, 8, s);
    if (kinds == "d")
        return TrFormat(key, 2.5);
    if (kinds == "ddddd")
        return TrFormat(key, 1.0, 2.0, 3.0, 4.0, 5.0);
    if (kinds == "dds")
        return TrFormat(key, 1.0, 2.0, s);
    if (kinds == "dsddsds")
        return TrFormat(key, 1.0, s, 2.0, 3.0, s, 4.0, s);
    if (kinds == "s")
        return TrFormat(key, s);
    if (kinds == "ss")
        return TrFormat(key, s, s);
    if (kinds == "sss")
        return TrFormat(key, s, s, s);
    if (kinds == "sd")
        return TrFormat(key, s, 2.5);
    if (kinds == "ssss")
        return TrFormat(key, s, s, s, s);
    if (kinds == "sds")
        return TrFormat(key, s, -0.25, "mm");
    if (kinds == "si")
        return TrFormat(key, s, 7);
    if (kinds == "sis")
        return TrFormat(key, s, 7, s);
    if (kinds == "ssi")
        return TrFormat(key, s, s, 7);
    if (kinds == "sii")
        return TrFormat(key, s, 7, 8);
    if (kinds == "ssl")
        return TrFormat(key, s, s, 2055L);
    if (kinds == "sl")
        return TrFormat(key, s, 2055L);
    ADD_FAILURE() << "no sample arguments for kinds '" << kinds << "' (key " << key << ")";
    return key;
}

TEST(LanguageFiles, EveryUsedKeyHasATextInEveryLanguage) {
    const std::vector<std::string> keys = UsedKeys();
    ASSERT_GT(keys.size(), 250u) << "the key list fixture did not load";
    const std::set<std::string> known(keys.begin(), keys.end());
    for (const std::string& file : LanguageFiles()) {
        const auto table = LoadOnly(file);
        for (const std::string& key : keys) {
            const auto it = table.find(wxString::FromUTF8(key));
            EXPECT_TRUE(it != table.end() && !it->second.empty())
                << file << ": no text for " << key;
        }
        for (const auto& [key, text] : table) {
            EXPECT_EQ(1u, known.count(std::string(key.utf8_str())))
                << file << ": " << key << " is not a key the application uses";
        }
    }
}

// English words were left in the Spanish and French interfaces ("Outputs", "Spindle",
// "Reverse" beside translated texts). A Spanish or French text that is the English text word for
// word passes only when every word in it is one the languages share: a name, a unit or a word
// spelt the same (printf conversions, numbers and signs are not words).
TEST(LanguageFiles, NoEnglishTextIsLeftInTheOtherLanguages) {
    const std::set<std::string> shared = {
        // names and abbreviations
        "Quilm", "G", "code", "MDI", "Firmware", "Logs", "Macros", "Jog", "STOP", "KB",
        // units
        "deg", "min", "s", "rpm",
        // words spelt the same in the language beside English
        "Error", "General", "Reset", "Stop", "Pause", "Port", "active", "cause"};
    const std::vector<std::string> files = LanguageFiles();
    const auto english = LoadOnly(files.front());
    const std::regex conversion("%[-+ #0-9.$]*[a-zA-Z%]");
    const std::regex word("[A-Za-z]+");
    for (const std::string& file : std::vector<std::string>(files.begin() + 1, files.end())) {
        const auto table = LoadOnly(file);
        for (const auto& [key, text] : table) {
            const auto en = english.find(key);
            if (en == english.end() || en->second != text)
                continue;
            const std::string plain =
                std::regex_replace(std::string(text.utf8_str()), conversion, " ");
            for (std::sregex_iterator w(plain.begin(), plain.end(), word), end; w != end; ++w) {
                // A lone axis letter (X, Y, Z, A) is a name too.
                if (w->str().size() == 1 && std::string("XYZA").find(w->str()) != std::string::npos)
                    continue;
                EXPECT_EQ(1u, shared.count(w->str()))
                    << file << ": " << key << "=" << text << " is the English text (\"" << w->str()
                    << "\" is not a word the languages share)";
            }
        }
    }
}

TEST(LanguageFiles, ConversionsMatchWhatTheCallersPass) {
    const std::vector<std::string> keys = UsedKeys();
    const std::set<std::string> known(keys.begin(), keys.end());
    for (auto* k = trformat::FormattedKeysBegin(); k != trformat::FormattedKeysEnd(); ++k)
        EXPECT_EQ(1u, known.count(k->key)) << "formatted key missing from the key list: " << k->key;

    for (const std::string& file : LanguageFiles()) {
        const auto table = LoadOnly(file);
        for (const auto& [key, text] : table) {
            const char* kinds = trformat::ExpectedKinds(key);
            if (kinds != nullptr) {
                EXPECT_TRUE(trformat::FormatMatches(text, kinds))
                    << file << ": " << key << "=" << text << " does not take '" << kinds << "'";
            } else {
                // Shown through Tr as it stands: a '%' would appear literally or, if the text
                // were ever formatted, be a conversion without an argument.
                EXPECT_EQ(wxNOT_FOUND, text.Find('%')) << file << ": " << key << "=" << text;
            }
        }
    }
}

TEST(LanguageFiles, EveryFormattedTextFormatsInEveryLanguage) {
    for (const std::string& file : LanguageFiles()) {
        TranslationTable = LoadOnly(file);
        for (auto* k = trformat::FormattedKeysBegin(); k != trformat::FormattedKeysEnd(); ++k) {
            const wxString text = FormatWithSamples(k->key, k->kinds);
            EXPECT_NE(k->key, text) << file << ": " << k->key << " fell back to its key";
        }
        TranslationTable.clear();
    }
}

// A language file edited with wrong conversions in every formatted text must not crash: each
// text falls back to its key, or to its built-in English text where it has one.
TEST(LanguageFiles, BadFormatsInALanguageFileFallBackToTheKey) {
    TempWorkDir dir;
    std::string content = "; every formatted key with conversions its callers do not pass\n";
    const char* bad[] = {"%s %s %s %s %s %s %s %s", "%d %n", "%p", "%f %f %f %f %f %f %f %f", "%"};
    int i = 0;
    for (auto* k = trformat::FormattedKeysBegin(); k != trformat::FormattedKeysEnd(); ++k, ++i)
        content += std::string(k->key) + "=" + bad[i % std::size(bad)] + "\n";
    dir.Write("resources/ui_en.ini", content);
    languageIndex = 0;
    LoadTranslations();
    for (auto* k = trformat::FormattedKeysBegin(); k != trformat::FormattedKeysEnd(); ++k) {
        const wxString shown = FormatWithSamples(k->key, k->kinds);
        if (BuiltInEnglishText(k->key) == nullptr) {
            EXPECT_EQ(k->key, shown) << k->key;
        } else {
            EXPECT_NE(k->key, shown) << k->key;
            EXPECT_EQ(wxString::npos, shown.find('%')) << k->key << ": " << shown;
        }
    }
    TranslationTable.clear();
}

// A key written in the code but missing from the key list (and so, maybe, from the language
// files) showed the bare key to the operator.
TEST(LanguageFiles, EveryKeyWrittenInTheSourcesIsListed) {
    const std::vector<std::string> keys = UsedKeys();
    const std::set<std::string> known(keys.begin(), keys.end());
    const std::regex literal(
        "\"((?:caption|message|banner|button|settings|tooltip|log|dialog|diag|warn|label|tab|"
        "units|choice|jog|about)\\.[a-z0-9_.]+)\"");
    // File names that share the key shape.
    const std::set<std::string> notKeys = {"settings.ini", "settings.ini.tmp", "settings.ini.bak",
                                            "settings.ini.bak.1", "settings.ini.damaged"};
    size_t seen = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(QUILM_SOURCE_DIR "/src")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
            const std::string key = (*m)[1];
            if (notKeys.count(key) != 0 || key.back() == '.')
                continue;
            ++seen;
            EXPECT_TRUE(known.count(key) != 0)
                << key << " in " << entry.path().filename() << " is not in translation_keys.txt";
        }
    }
    EXPECT_GT(seen, 100u) << "the source scan found almost no keys";
}

}  // namespace
