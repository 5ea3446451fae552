#pragma once
// The languages of the interface, one row each: what settings.ini stores, the texts and the
// About page in resources/, and the name the language choice shows. Every place that needs a
// language reads this table: the settings load and save, the loading of the texts, the About
// page, the settings tab's language choice and the tests of the language files.
//
// A language's index is its row. Row 0 is English: the texts every other language is loaded
// over, and what a missing file, a missing page or an unknown stored value falls back to.
//
// Adding a language: one row at the end (an existing row's index is what the running program
// holds in `languageIndex`, the end keeps them), its texts file resources/ui_<code>.ini with a
// text for every key of tests/core/translation_keys.txt, and its About page.

#include <span>

struct Language {
    const char* code;       // the value of "/General/Language" ("en")
    const char* file;       // the texts in resources/ ("ui_en.ini")
    const char* aboutPage;  // the About page in resources/ ("about_en.html")
    const char* name;       // as the language choice shows it, in the language itself (UTF-8)
};

// Every language, English first.
std::span<const Language> Languages();
// The row of an index; English for an index outside the table.
const Language& LanguageAt(int index);
// Whether `index` names a row of the table.
bool IsLanguageIndex(int index);
