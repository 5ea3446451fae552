#pragma once
// Translations, the resources-folder lookup and the language setting.
//
// TranslationTable maps keys ("message.run_no_gcode", "banner.running", ...) to the texts of the
// loaded language files: English first, then the chosen language over it (core/Languages.h). It is filled once on the
// UI thread while the main window is built and only read afterwards. A missing or empty text
// shows the key itself.

#include <wx/string.h>

#include <functional>
#include <map>
#include <vector>

// Process-wide, fixed for the run once the main window is built.
extern std::map<wxString, wxString> TranslationTable;
extern int languageIndex;  // a row of Languages() (core/Languages.h); 0 English

// Absolute path of the first existing candidate for a resource file, or an empty string.
wxString FindResourceFile(const wxString& name);
// The candidates FindResourceFile tries, in order: beside the executable ("Resources/",
// "resources/", "../Resources/", "../resources/"), the working folder ("Resources/",
// "resources/", the bare name), then the installed resources folder.
std::vector<wxString> ResourceFileCandidates(const wxString& name);
// The About page's file for a language index (its row's page; English's for an index outside
// the table), looked up with `find`; the English page when that language has none; empty when
// neither exists.
wxString AboutPagePath(int language,
                       const std::function<wxString(const wxString&)>& find = FindResourceFile);
// "/General/Language" of settings.ini in the working folder as a language index (0 without the
// file).
int ReadLanguageSetting();
// Maps a stored language value to its index (the row whose code it is, in any letter case; 0
// for any other value), the one rule used everywhere it is read.
int LanguageIndexFromSetting(const wxString& value);
// Clears the table and loads English, then the language of `languageIndex` over it.
void LoadTranslations();
// Adds or replaces the entries of one language file; nothing when the path is empty or missing.
void LoadIniIntoTranslations(const wxString& path);

// The text for a key, or the key itself when it has no text. The questions whose answer can
// lose settings (a damaged settings.ini at start) and their reasons have built-in English texts
// instead: a missing or broken language file must never leave the operator guessing at Yes
// and No beside a bare key.
wxString Tr(const wxString& key);
// The built-in English text of one of those keys, or null for any other key.
const wxString* BuiltInEnglishText(const wxString& key);
// Every key with a built-in English text (the texts equal those of ui_en.ini).
std::vector<wxString> BuiltInEnglishKeys();
