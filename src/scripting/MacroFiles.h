#pragma once
// Where macro files are and how they are read.
//
// Every macro file lives in the macros folder of the working folder ("macros" unless the window
// set another): the M-code macros as "M<n>.lua", the event macros in its "events" folder (else
// directly in it), the probing macros "probe_z.lua" and "find_corner.lua". File names come from
// M-codes, event names and typed names, so a name is resolved only inside the folder: an
// absolute name, a ".." part, or a symbolic link leading outside is refused.
//
// Files are UTF-8 or any encoding with a byte-order mark; ReadMacroFile hands the engine UTF-8.
//
// Any thread: these functions keep no state.

#include <cstddef>
#include <string>
#include <vector>

#include <wx/string.h>

inline constexpr const char* kDefaultMacroFolder = "macros";
inline constexpr const char* kEventMacroFolder = "events";

// `folder`, or "macros" when it is empty.
wxString MacroFolderOrDefault(const wxString& folder);

// The path of `name` (relative; "/" and "\" both separate folders) inside `folder`. False when
// the name is empty or absolute, has a ".." part, or leads outside the folder through a link.
// The file need not exist.
bool ResolveMacroPath(const wxString& folder, const wxString& name, wxString& path);

// "M<n>.lua" ("M%d.lua").
wxString McodeMacroFileName(int n);

// The M-code macro of M n when its file exists.
bool FindMcodeMacro(const wxString& folder, int n, wxString& path);
// The event macro `name`: folder/events/name.lua, else folder/name.lua, when one exists.
bool FindEventMacro(const wxString& folder, const wxString& name, wxString& path);

// The macros shipped with the application (resources/macros), installed into the working
// folder's macros folder at start.
inline constexpr const char* kShippedMacroFiles[] = {"probe_z.lua", "find_corner.lua"};

// Creates `folder` and its "events" folder when missing, then copies every shipped macro whose
// file is missing there from `shippedFolder`. A file the operator may have edited is never
// overwritten; one that holds only a first part of the shipped file (empty, or cut short by a
// full disk) counts as missing. Each copy goes through a temporary file that is renamed into
// place, and is removed when the copy fails, so no empty or cut macro is left behind. Returns
// how many files were copied; a file that cannot be read or written is skipped.
int InstallShippedMacros(const wxString& shippedFolder, const wxString& folder);
// The same from the application's resources folder (FindResourceFile), when it has them.
int InstallShippedMacrosFromResources(const wxString& folder);

// A macro is a page or two of Lua; a file above this is refused unread (the editor would freeze
// on tens of megabytes).
inline constexpr std::size_t kMaxMacroFileBytes = 1024 * 1024;

enum class MacroReadError { None, Missing, Unreadable, TooLarge, NotText };

// Reads the whole file and converts it to UTF-8. False when it is missing, cannot be read, is
// larger than kMaxMacroFileBytes, or is not text in the encoding it claims (a cut UTF-16 file,
// a NUL byte); `error` then says which.
bool ReadMacroFile(const wxString& path, std::string& utf8, MacroReadError* error = nullptr);
// The reason for the operator, in the macro console's words.
wxString MacroReadErrorText(MacroReadError error);
// "message.macro_open_failed" for the file as the operator sees it named, with the reason.
wxString MacroOpenFailedText(const wxString& shownName, MacroReadError error);

// ---- The Macros tab's file rules ----

// A name typed for a new macro, after the tab's rules: "\\" and "/" both separate folders (kept
// as "/"), ".lua" is added unless the name ends with it in any case, and a bare event name
// (onConnect, onProgramStart, onProgramEnd, onProbeTrip, any case) goes into "events/".
struct NewMacroName {
    wxString relative;     // inside the macros folder, "/" between folders
    bool isEvent = false;  // an event macro: in a folder ending with "events", or an event name
};
// False for an empty (or blank) name: nothing is to be done.
bool ParseNewMacroName(const wxString& typed, NewMacroName& out);

// The text a new macro file starts with (UTF-8): its name and the API in comments, and for an
// event macro the note that it may only read while a program runs.
std::string NewMacroTemplate(const wxString& name, bool isEvent);

// Every "*.lua" file (the extension in any case) in `folder` and below, as full paths in plain
// ascending order. Links are not followed out of the folder: a file or folder that leads
// outside is left out.
std::vector<wxString> ListMacroFiles(const wxString& folder);

// `path` relative to `folder` ("events/onConnect.lua"); the path itself when it is not inside.
wxString MacroRelativeName(const wxString& folder, const wxString& path);
