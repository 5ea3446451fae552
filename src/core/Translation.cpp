#include "core/Translation.h"

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/textfile.h>

#include "core/SettingsFiles.h"
#include "platform/AppPaths.h"

std::map<wxString, wxString> TranslationTable;
int languageIndex = 0;

std::vector<wxString> ResourceFileCandidates(const wxString& name) {
    // "Resources" and "resources" are different folders here; both are tried, as on systems
    // where they are the same folder.
    std::vector<wxString> out;
    const wxString exeDir = platform::ExecutableDir();
    if (!exeDir.empty()) {
        out.push_back(exeDir + "Resources/" + name);
        out.push_back(exeDir + "resources/" + name);
        out.push_back(exeDir + "../Resources/" + name);
        out.push_back(exeDir + "../resources/" + name);
    }
    out.push_back("Resources/" + name);
    out.push_back("resources/" + name);
    out.push_back(name);
    out.push_back(platform::InstalledResourcesDir() + name);
    return out;
}

wxString FindResourceFile(const wxString& name) {
    if (name.empty())
        return wxString();
    for (const wxString& candidate : ResourceFileCandidates(name)) {
        if (wxFileExists(candidate)) {
            // A full path, whatever the working folder does later (file URLs need one).
            wxFileName full(candidate);
            full.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
            return full.GetFullPath();
        }
    }
    return wxString();
}

wxString AboutPagePath(int language, const std::function<wxString(const wxString&)>& find) {
    const wxString name = language == 1   ? "about_es.html"
                          : language == 2 ? "about_fr.html"
                                          : "about_en.html";
    const wxString path = find(name);
    return path.empty() ? find("about_en.html") : path;
}

// Any letter case: a hand-edited "ES" must give Spanish both at start and in the settings load.
int LanguageIndexFromSetting(const wxString& value) {
    if (value.IsSameAs("es", false))
        return 1;
    if (value.IsSameAs("fr", false))
        return 2;
    return 0;
}

int ReadLanguageSetting() {
    return LanguageIndexFromSetting(ReadSettingsFile().config->Read("/General/Language", "en"));
}

void LoadTranslations() {
    TranslationTable.clear();
    LoadIniIntoTranslations(FindResourceFile("ui_en.ini"));
    if (languageIndex == 1 || languageIndex == 2) {
        wxString path = FindResourceFile(languageIndex == 1 ? "ui_es.ini" : "ui_fr.ini");
        if (path.empty())
            path = FindResourceFile("ui_en.ini");
        LoadIniIntoTranslations(path);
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
        if (i == 0 && line.StartsWith(wxString(wxUniChar(0xFEFF))))
            line.Remove(0, 1);  // BOM
        line.Trim(true);        // trailing blanks only: a leading blank stays part of the key
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        const int eq = line.Find('=');
        if (eq == wxNOT_FOUND || eq == 0)
            continue;
        wxString key = line.Left(eq);
        key.Trim(true);
        wxString text = line.Mid(eq + 1);
        text.Replace("\\n", "\n");
        if (!key.empty())
            TranslationTable[key] = text;
    }
}

wxString Tr(const wxString& key) {
    const auto it = TranslationTable.find(key);
    if (it == TranslationTable.end() || it->second.empty())
        return key;
    return it->second;
}
