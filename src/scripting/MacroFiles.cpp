/*
 * Locates, reads, installs and lists the Lua macro files kept under one macros folder. Every name
 * that comes from outside passes through ResolveMacroPath, which refuses absolute names and ".."
 * parts and then compares link-resolved paths with IsWithin; FindMcodeMacro, FindEventMacro and
 * ListMacroFiles all build on it. ReadMacroFile loads a file whole, up to kMaxMacroFileBytes,
 * converts it to UTF-8 and reports any failure as a MacroReadError, which MacroReadErrorText turns
 * into text for the operator. InstallShippedMacros copies the shipped files through a temporary
 * file and touches only targets that are missing or hold a prefix of the shipped bytes.
 */
#include "scripting/MacroFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "core/TrFormat.h"
#include "core/Translation.h"

namespace fs = std::filesystem;

namespace {

// Builds the path from the text's UTF-8 bytes; FromPath reads path.string() back as UTF-8.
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
    // Walks both element lists in step, and every element of outer must equal inner's at the same
    // place. Example: outer "/m/" gives "/", "m", "" and inner "/m/a.lua" gives "/", "m", "a.lua".
    // The first two match, the trailing empty element ends the loop, and the result is true; inner
    // "/x" fails at "m".
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end())
            break;  // the empty element of a trailing separator
        if (i == inner.end() || *o != *i)
            return false;
    }
    return true;
}

// Any filesystem error, such as a missing or unreachable path, reads as false instead of throwing.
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
    // Backslashes become "/" first, so "events\onConnect.lua" is checked as the same folders on
    // every platform. A leading "/" is refused before the path rules run.
    relative.Replace("\\", "/");
    if (relative.empty() || relative.StartsWith("/"))
        return false;
    const fs::path rel = ToPath(relative);
    // Catches roots that the leading-slash test misses, such as a drive name on a platform that
    // has one.
    if (rel.has_root_name() || rel.has_root_directory())
        return false;
    // Any ".." element is refused, even one that would stay inside after normalising, such as
    // "a/../b.lua".
    for (const fs::path& part : rel) {
        if (part == "..")
            return false;
    }
    const fs::path base = ToPath(MacroFolderOrDefault(folder));
    // lexically_normal drops "." parts and repeated separators. This joined path is the one handed
    // back, not the link-resolved one.
    const fs::path joined = (base / rel).lexically_normal();

    // Links are followed for the parts that exist: the file must still be inside the folder.
    std::error_code ec;
    // weakly_canonical resolves links through the parts that exist and keeps the missing tail as
    // written, so a file not yet created still resolves. Example: with "macros/sub" a link to
    // "/tmp", "sub/x.lua" resolves to "/tmp/x.lua", is not within the folder, and is refused.
    const fs::path realBase = fs::weakly_canonical(base, ec);
    if (ec)
        return false;
    const fs::path realFile = fs::weakly_canonical(joined, ec);
    // A name that resolves to the folder itself is refused as well.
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
    // Negative M numbers are refused before any name is built. The file must exist as a regular
    // file; a folder of that name does not count.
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

bool ReadMacroFile(const wxString& path, std::string& utf8, MacroReadError* error) {
    auto fail = [error](MacroReadError why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    // error is reset first, so a caller that reads it after a success sees None.
    if (error != nullptr)
        *error = MacroReadError::None;
    // wxLogNull silences wx's own log messages for the rest of this function. Failures come back
    // only through the return value and error.
    wxLogNull quiet;  // the caller tells the operator
    wxFile file;
    std::error_code ec;
    // A path that exists but is not a regular file, such as a folder, is Unreadable; only a path
    // that does not exist is Missing.
    if (!IsRegularFile(path))
        return fail(fs::exists(ToPath(path), ec) ? MacroReadError::Unreadable
                                                 : MacroReadError::Missing);
    if (!file.Open(path, wxFile::read))
        return fail(MacroReadError::Unreadable);
    const wxFileOffset length = file.Length();
    if (length < 0)
        return fail(MacroReadError::Unreadable);
    // The size is checked before any buffer is allocated, so an oversize file is never read: 1 MiB
    // plus one byte already gives TooLarge.
    if (static_cast<unsigned long long>(length) > kMaxMacroFileBytes)
        return fail(MacroReadError::TooLarge);
    std::vector<char> bytes(static_cast<size_t>(length));
    // A short read counts as Unreadable, so a file that shrinks while it is read is never handed
    // on cut.
    if (length > 0 && file.Read(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return fail(MacroReadError::Unreadable);
    // An empty file is a valid empty macro. It skips the conversion, which would yield an empty
    // text and fail as NotText.
    if (bytes.empty()) {
        utf8.clear();
        return true;
    }
    // UTF-8 unless a byte-order mark says otherwise, Latin-1 for bytes that are not UTF-8; a
    // text that converts to nothing (a cut UTF-16 file) or holds a NUL byte is no macro.
    const wxString text(bytes.data(), wxConvAuto(), bytes.size());
    if (text.empty() || text.find(wxUniChar(0)) != wxString::npos)
        return fail(MacroReadError::NotText);
    // The engine gets the UTF-8 bytes of the converted text, whatever encoding the file used.
    const wxScopedCharBuffer converted = text.utf8_str();
    utf8.assign(converted.data(), converted.length());
    return true;
}

wxString MacroReadErrorText(MacroReadError error) {
    switch (error) {
        case MacroReadError::Missing:
            return Tr("message.macro_read_missing");
        case MacroReadError::Unreadable:
            return Tr("message.macro_read_unreadable");
        case MacroReadError::TooLarge:
            // The limit is shown in KiB: 1024 * 1024 / 1024 = 1024.
            return TrFormat("message.macro_read_too_large", int(kMaxMacroFileBytes / 1024));
        case MacroReadError::NotText:
            return Tr("message.macro_read_not_text");
        // None has no reason text, so the empty string below is returned for it.
        case MacroReadError::None:
            break;
    }
    return wxString();
}

wxString MacroOpenFailedText(const wxString& shownName, MacroReadError error) {
    return TrFormat("message.macro_open_failed",
                    shownName + " (" + MacroReadErrorText(error) + ")");
}

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
std::string FileBytes(const wxString& path) {
    std::ifstream in(ToPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A target that is missing, or holds only a first part of the shipped file.
bool NeedsShippedCopy(const wxString& to, const std::string& shipped) {
    std::error_code ec;
    if (!fs::exists(ToPath(to), ec))
        return true;
    // Something else at that name, such as a folder, is left alone.
    if (!IsRegularFile(to))
        return false;
    const std::string present = FileBytes(to);
    // Only a strict prefix counts. With a 500-byte shipped file, an empty target (a prefix of
    // length 0) or its first 300 bytes is replaced, while a complete copy or any edited byte keeps
    // the target.
    return present.size() < shipped.size() && shipped.compare(0, present.size(), present) == 0;
}

// Example: "macros/probe_z.lua" is written as "macros/probe_z.lua.tmp" and renamed over the target
// only when creating, writing, flushing and closing all succeeded.
bool WriteThroughTemp(const wxString& to, const std::string& bytes) {
    const wxString temp = to + ".tmp";
    bool written = false;
    {
        // The wxFile lives only in this block, so the temporary file is no longer open when it is
        // renamed or removed.
        wxFile file;
        written = file.Create(temp, true) && file.Write(bytes.data(), bytes.size()) &&
                  file.Flush() && file.Close();
    }
    if (written && wxRename(temp, to) == 0)
        return true;
    // Reached on any failure, including a failed rename, so no ".tmp" file is left behind.
    wxRemoveFile(temp);
    return false;
}

}  // namespace

int InstallShippedMacros(const wxString& shippedFolder, const wxString& folder) {
    wxLogNull quiet;  // a folder that cannot be written is told by the caller, once
    const wxString target = MacroFolderOrDefault(folder);
    const wxString events = target + wxFileName::GetPathSeparator() + kEventMacroFolder;
    // Creating "events" with wxPATH_MKDIR_FULL also creates the macros folder. If that fails,
    // nothing is copied and 0 is returned.
    if (!wxDirExists(events) && !wxFileName::Mkdir(events, 0777, wxPATH_MKDIR_FULL))
        return 0;
    int copied = 0;
    for (const char* name : kShippedMacroFiles) {
        const wxString from = shippedFolder + wxFileName::GetPathSeparator() + name;
        const wxString to = target + wxFileName::GetPathSeparator() + name;
        if (!wxFileExists(from))
            continue;
        const std::string shipped = FileBytes(from);
        // A shipped file that is empty or unreadable is skipped rather than counted.
        if (shipped.empty() || !NeedsShippedCopy(to, shipped))
            continue;
        if (WriteThroughTemp(to, shipped))
            ++copied;
    }
    return copied;
}

int InstallShippedMacrosFromResources(const wxString& folder) {
    // Only the first shipped file is looked up, and its folder is taken as the folder of every
    // shipped file.
    const wxString first = FindResourceFile(wxString(kDefaultMacroFolder) + "/" +
                                            kShippedMacroFiles[0]);
    if (first.empty())
        return 0;
    return InstallShippedMacros(wxFileName(first).GetPath(), folder);
}

bool ParseNewMacroName(const wxString& typed, NewMacroName& out) {
    wxString name = typed;
    // Trims both ends, so "  probe " and "probe" name the same file.
    name.Trim(true).Trim(false);
    if (name.empty())
        return false;
    name.Replace("\\", "/");
    // The ".lua" test ignores case: "X.LUA" is kept as typed, and "x" becomes "x.lua".
    if (!name.Lower().EndsWith(".lua"))
        name += ".lua";
    // Only the last separator matters: "a/events/x" is an event macro because its folder part
    // "a/events" ends with "events".
    const int slash = name.Find('/', true);
    bool isEvent = false;
    if (slash != wxNOT_FOUND) {
        isEvent = name.Left(slash).Lower().EndsWith(kEventMacroFolder);
    } else {
        // Drops the four characters of ".lua" and compares in lower case. "OnConnect" becomes
        // "OnConnect.lua" with base "onconnect", so it is moved to "events/OnConnect.lua".
        const wxString base = name.Left(name.length() - 4).Lower();
        for (const char* event : {"onconnect", "onprogramstart", "onprogramend", "onprobetrip"}) {
            if (base == event)
                isEvent = true;
        }
        if (isEvent)
            name = wxString(kEventMacroFolder) + "/" + name;
    }
    out.relative = name;
    out.isEvent = isEvent;
    return true;
}

std::string NewMacroTemplate(const wxString& name, bool isEvent) {
    std::string text = "-- " + std::string(name.utf8_str()) + "\n";
    text += "-- API: Message(s)  print(...)\n";
    text += "--      x,y,z = GetPos()   IsConnected() IsRunning() IsPaused() IsTorchOn() Probe()\n";
    text += "--      SetTorch(on)   MoveTo{x=,y=,z=,feed=,rapid=}   Sleep(ms)   WaitProbe(ms)\n";
    text += "--      RetryCancel(message) -> true=Retry, false=Cancel\n";
    if (isEvent)
        text += "-- (evento: durante un programa en marcha SOLO lectura; en idle puede actuar)\n";
    text += "\n";
    return text;
}

std::vector<wxString> ListMacroFiles(const wxString& folder) {
    std::vector<std::string> found;
    const fs::path base = ToPath(MacroFolderOrDefault(folder));
    std::error_code ec;
    // Folder links are not entered: the iterator does not follow them unless asked.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::string extension = path.extension().string();
        // Lower-casing the extension lets ".LUA" and ".Lua" through.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::error_code typeError;
        if (extension != ".lua" || !fs::is_regular_file(path, typeError))
            continue;
        wxString resolved;
        // Each hit is checked again by its name relative to the folder. ResolveMacroPath resolves
        // links, so a file link that points outside is dropped.
        const wxString relative = FromPath(path.lexically_relative(base));
        if (ResolveMacroPath(folder, relative, resolved))  // a file link out stays out
            found.push_back(path.string());
    }
    // Sorting the std::string forms gives plain byte order, so "M10.lua" comes before "M2.lua" and
    // upper-case names come before lower-case ones.
    std::sort(found.begin(), found.end());
    std::vector<wxString> paths;
    for (const std::string& path : found)
        paths.push_back(wxString::FromUTF8(path));
    return paths;
}

wxString MacroRelativeName(const wxString& folder, const wxString& path) {
    const fs::path base = ToPath(MacroFolderOrDefault(folder)).lexically_normal();
    const fs::path full = ToPath(path).lexically_normal();
    // The comparison is lexical only: links are not resolved, and a relative folder set against an
    // absolute path counts as outside, which returns the path unchanged. Example: folder "" and
    // "macros/events/onConnect.lua" give "events/onConnect.lua".
    if (!IsWithin(base, full))
        return path;
    return FromPath(full.lexically_relative(base));
}
