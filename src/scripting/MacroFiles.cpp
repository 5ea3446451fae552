#include "scripting/MacroFiles.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/Translation.h"

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const wxString& text) {
    return fs::path(std::string(text.utf8_str()));
}

wxString FromPath(const fs::path& path) {
    return wxString::FromUTF8(path.string());
}

// `inner` is `outer` or lies below it (both normalised).
bool IsWithin(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end())
            break;  // the empty element of a trailing separator
        if (i == inner.end() || *o != *i)
            return false;
    }
    return true;
}

bool IsRegularFile(const wxString& path) {
    std::error_code ec;
    return fs::is_regular_file(ToPath(path), ec);
}

}  // namespace

wxString MacroFolderOrDefault(const wxString& folder) {
    return folder.empty() ? wxString(kDefaultMacroFolder) : folder;
}

bool ResolveMacroPath(const wxString& folder, const wxString& name, wxString& path) {
    wxString relative = name;
    relative.Replace("\\", "/");
    if (relative.empty() || relative.StartsWith("/"))
        return false;
    const fs::path rel = ToPath(relative);
    if (rel.has_root_name() || rel.has_root_directory())
        return false;
    for (const fs::path& part : rel) {
        if (part == "..")
            return false;
    }
    const fs::path base = ToPath(MacroFolderOrDefault(folder));
    const fs::path joined = (base / rel).lexically_normal();

    // Links are followed for the parts that exist: the file must still be inside the folder.
    std::error_code ec;
    const fs::path realBase = fs::weakly_canonical(base, ec);
    if (ec)
        return false;
    const fs::path realFile = fs::weakly_canonical(joined, ec);
    if (ec || !IsWithin(realBase, realFile) || realFile == realBase)
        return false;
    path = FromPath(joined);
    return true;
}

wxString McodeMacroFileName(int n) {
    return wxString::Format("M%d.lua", n);
}

bool FindMcodeMacro(const wxString& folder, int n, wxString& path) {
    wxString candidate;
    if (n < 0 || !ResolveMacroPath(folder, McodeMacroFileName(n), candidate) ||
        !IsRegularFile(candidate))
        return false;
    path = candidate;
    return true;
}

bool FindEventMacro(const wxString& folder, const wxString& name, wxString& path) {
    const wxString fileName = name + ".lua";
    for (const wxString& relative : {wxString(kEventMacroFolder) + "/" + fileName, fileName}) {
        wxString candidate;
        if (ResolveMacroPath(folder, relative, candidate) && IsRegularFile(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

bool ReadMacroFile(const wxString& path, std::string& utf8) {
    wxFile file;
    if (!wxFile::Exists(path) || !file.Open(path, wxFile::read))
        return false;
    const wxFileOffset length = file.Length();
    if (length < 0)
        return false;
    std::vector<char> bytes(static_cast<size_t>(length));
    if (length > 0 && file.Read(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    if (bytes.empty()) {
        utf8.clear();
        return true;
    }
    const wxString text(bytes.data(), wxConvAuto(), bytes.size());
    const wxScopedCharBuffer converted = text.utf8_str();
    utf8.assign(converted.data(), converted.length());
    return true;
}

int InstallShippedMacros(const wxString& shippedFolder, const wxString& folder) {
    const wxString target = MacroFolderOrDefault(folder);
    const wxString events = target + wxFileName::GetPathSeparator() + kEventMacroFolder;
    if (!wxDirExists(events) && !wxFileName::Mkdir(events, 0777, wxPATH_MKDIR_FULL))
        return 0;
    int copied = 0;
    for (const char* name : kShippedMacroFiles) {
        const wxString from = shippedFolder + wxFileName::GetPathSeparator() + name;
        const wxString to = target + wxFileName::GetPathSeparator() + name;
        if (wxFileExists(to) || !wxFileExists(from))
            continue;
        // Not overwriting: a file that appeared meanwhile is kept.
        if (wxCopyFile(from, to, false))
            ++copied;
    }
    return copied;
}

int InstallShippedMacrosFromResources(const wxString& folder) {
    const wxString first = FindResourceFile(wxString(kDefaultMacroFolder) + "/" +
                                            kShippedMacroFiles[0]);
    if (first.empty())
        return 0;
    return InstallShippedMacros(wxFileName(first).GetPath(), folder);
}
