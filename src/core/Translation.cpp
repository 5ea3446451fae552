/*
 * Finds resource files by trying a fixed list of folders, turns the stored language value into a
 * row index, and fills the global TranslationTable from key=value files: English first, then the
 * chosen language's file over it, so its entries replace the English ones and any key it lacks
 * keeps the English text. Tr reads the table and falls back to a small built-in English set, then
 * to the key itself. LoadTranslations reads languageIndex, so that must hold the chosen row before
 * the call.
 */
#include "core/Translation.h"

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/textfile.h>

#include "core/Languages.h"
#include "core/SettingsFiles.h"
#include "platform/AppPaths.h"

std::map<wxString, wxString> TranslationTable;
int languageIndex = 0;

std::vector<wxString> ResourceFileCandidates(const wxString& name) {
    // "Resources" and "resources" are different folders here; both are tried, as on systems
    // where they are the same folder.
    std::vector<wxString> out;
    const wxString exeDir = platform::ExecutableDir();
    // An empty executable folder skips the four candidates beside it, leaving the working-folder
    // ones and the installed folder.
    if (!exeDir.empty()) {
        out.push_back(exeDir + "Resources/" + name);
        out.push_back(exeDir + "resources/" + name);
        out.push_back(exeDir + "../Resources/" + name);
        out.push_back(exeDir + "../resources/" + name);
    }
    // Relative candidates resolve against whatever the working folder is when wxFileExists tests
    // them.
    out.push_back("Resources/" + name);
    out.push_back("resources/" + name);
    out.push_back(name);
    // Tried last, so a copy beside the executable or in the working folder wins over the installed
    // one.
    out.push_back(platform::InstalledResourcesDir() + name);
    return out;
}

wxString FindResourceFile(const wxString& name) {
    // An empty name gives an empty path without testing any candidate.
    if (name.empty())
        return wxString();
    for (const wxString& candidate : ResourceFileCandidates(name)) {
        if (wxFileExists(candidate)) {
            // A full path, whatever the working folder does later (file URLs need one).
            wxFileName full(candidate);
            // A relative hit such as "resources/ui_x.ini" is joined to the current working folder,
            // and an executable-relative "../Resources/" loses its "..".
            full.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
            return full.GetFullPath();
        }
    }
    return wxString();
}

wxString AboutPagePath(int language, const std::function<wxString(const wxString&)>& find) {
    const wxString path = find(LanguageAt(language).aboutPage);
    // An empty result for the chosen language's page falls back to row 0's page; if that is also
    // missing, the result is empty.
    return path.empty() ? find(LanguageAt(0).aboutPage) : path;
}

// Any letter case: a hand-edited "ES" must give Spanish both at start and in the settings load.
int LanguageIndexFromSetting(const wxString& value) {
    const std::span<const Language> languages = Languages();
    for (size_t i = 0; i < languages.size(); ++i) {
        // The false argument makes the comparison case-insensitive; the first matching row wins,
        // and no match (an empty or unknown value) gives row 0.
        if (value.IsSameAs(languages[i].code, false))
            return static_cast<int>(i);
    }
    return 0;
}

int ReadLanguageSetting() {
    // A missing key reads as "en", which goes through the same matching rule as any stored value.
    return LanguageIndexFromSetting(ReadSettingsFile().config->Read("/General/Language", "en"));
}

void LoadTranslations() {
    // Cleared first so that a second call keeps no entries from the language loaded before.
    TranslationTable.clear();
    const wxString english = FindResourceFile(LanguageAt(0).file);
    LoadIniIntoTranslations(english);
    // Index 0 is English, already loaded; an index outside the table is ignored, so only English
    // is loaded.
    if (languageIndex != 0 && IsLanguageIndex(languageIndex)) {
        const wxString path = FindResourceFile(LanguageAt(languageIndex).file);
        // A missing language file loads English again, which only rewrites the same entries.
        LoadIniIntoTranslations(path.empty() ? english : path);
    }
}

void LoadIniIntoTranslations(const wxString& path) {
    if (path.empty() || !wxFileExists(path))
        return;
    wxTextFile file;
    if (!file.Open(path, wxConvUTF8))
        return;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        wxString line = file.GetLine(i);
        // wxTextFile decodes a UTF-8 byte order mark as U+FEFF, which could only precede the first
        // line.
        if (i == 0 && line.StartsWith(wxString(wxUniChar(0xFEFF))))
            line.Remove(0, 1);  // BOM
        line.Trim(true);        // trailing blanks only: a leading blank stays part of the key
        // Comment marks count only at the very start of a line.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        const int eq = line.Find('=');
        // A line starting with '=' would give an empty key, so it is skipped.
        if (eq == wxNOT_FOUND || eq == 0)
            continue;
        // Only the first '=' splits the line, and the text keeps its leading blanks: "a = b=c"
        // gives key "a" and text " b=c".
        wxString key = line.Left(eq);
        key.Trim(true);
        wxString text = line.Mid(eq + 1);
        // A literal backslash followed by n in the file becomes a real line break.
        text.Replace("\\n", "\n");
        // A key seen again, later in the file or in a later file, replaces the earlier text.
        if (!key.empty())
            TranslationTable[key] = text;
    }
}

namespace {

// The same texts as ui_en.ini (a test keeps them equal).
const std::map<wxString, wxString>& BuiltInEnglish() {
    // A function-local static is built once, on the first call, and the language guarantees its
    // initialisation is thread-safe.
    static const std::map<wxString, wxString> texts = {
        {"caption.config_backup", "Configuration backup"},
        {"message.settings_damaged",
         "settings.ini looks incomplete or damaged at start: settings.ini.bak is NOT updated (the "
         "previous copy is kept).\n\nReason: %s\n\nSave the current settings over it? Yes: they "
         "are saved over it as usual (what could not be read is lost). No: settings.ini stays as "
         "it is and nothing is saved over it in this session."},
        {"message.settings_damaged_use_backup",
         "settings.ini looks incomplete or damaged at start: settings.ini.bak is NOT updated (the "
         "previous copy is kept).\n\nReason: %s\n\nUse the backup settings.ini.bak instead? Yes: "
         "the backup replaces settings.ini and its settings are used now; the damaged file is kept "
         "as settings.ini.damaged. No: settings.ini stays for now, and you are asked whether to "
         "save over it."},
        {"message.settings_backup_restore_failed",
         "settings.ini.bak could not be copied over settings.ini; settings.ini stays as it is."},
        {"message.settings_file_bad_line", "line %d is neither a group nor a key=value entry"},
        {"message.settings_file_cut",
         "its last line, %d, has no line end: the number on it may be cut short"},
        {"message.settings_file_fewer_keys",
         "it holds %d of the settings a save writes and settings.ini.bak holds %d: it may be cut "
         "short"},
        {"message.settings_file_not_text", "it is not a text file"},
        {"message.settings_file_too_large", "it is larger than %d KiB"},
        {"message.settings_file_unreadable", "it cannot be read"},
    };
    return texts;
}

}  // namespace

const wxString* BuiltInEnglishText(const wxString& key) {
    const auto it = BuiltInEnglish().find(key);
    // Points into the static map, so the pointer stays valid for the rest of the run.
    return it == BuiltInEnglish().end() ? nullptr : &it->second;
}

std::vector<wxString> BuiltInEnglishKeys() {
    std::vector<wxString> keys;
    for (const auto& [key, text] : BuiltInEnglish())
        keys.push_back(key);
    return keys;
}

wxString Tr(const wxString& key) {
    const auto it = TranslationTable.find(key);
    // An empty text counts as missing, so an entry "key=" falls through to the built-in English
    // text or to the key.
    if (it != TranslationTable.end() && !it->second.empty())
        return it->second;
    if (const wxString* english = BuiltInEnglishText(key))
        return *english;
    return key;
}
