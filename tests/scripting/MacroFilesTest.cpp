// Macro file lookup: names stay inside the macros folder; M-code and event macro rules; reading
// with a byte-order mark.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "MacroTempDir.h"
#include "common/SmallDisk.h"
#include "scripting/MacroFiles.h"

namespace {

namespace fs = std::filesystem;

// Each case pairs a name with whether ResolveMacroPath must accept it. Backslashes count as
// separators too, so "..\\settings.ini" and "\\etc\\passwd" are refused like their slash forms.
// "sub/./test.lua" is accepted because it stays inside the folder. Empty, "." and ".." name no
// file in the folder and are refused.
TEST(MacroFiles, NamesThatLeaveTheFolderAreRefused) {
    MacroTempDir dir;
    const wxString folder = dir.Macros();
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"M7.lua", true},
        {"events/onConnect.lua", true},
        {"events\\onConnect.lua", true},
        {"sub/./test.lua", true},
        {"", false},
        {"../settings.ini", false},
        {"..\\settings.ini", false},
        {"events/../../x.lua", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"..", false},
        {".", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxString path;
        EXPECT_EQ(ResolveMacroPath(folder, c.name, path), c.accepted) << path;
        // An accepted name must resolve to a path under the folder. The resolved path is printed
        // on failure either way, to show where a name led.
        if (c.accepted) {
            EXPECT_TRUE(path.StartsWith(folder)) << path;
        }
    }
}

// Both links sit inside macros but point outside: M5.lua is a file link to root/outside.lua, and
// events is a directory link to root/elsewhere. The names alone are valid, so refusing them shows
// the lookups follow links rather than only read the text of the name.
TEST(MacroFiles, LinksOutOfTheFolderAreRefused) {
    MacroTempDir dir;
    dir.Write("outside.lua", "Message('outside')");
    fs::create_symlink(dir.root / "outside.lua", dir.root / "macros" / "M5.lua");
    fs::create_directories(dir.root / "elsewhere");
    dir.Write("elsewhere/onConnect.lua", "x = 1");
    // Linking the whole events folder means even a well-formed event name reaches a file outside
    // the macros folder.
    fs::create_directory_symlink(dir.root / "elsewhere", dir.root / "macros" / "events");

    wxString path;
    EXPECT_FALSE(ResolveMacroPath(dir.Macros(), "M5.lua", path));
    EXPECT_FALSE(FindMcodeMacro(dir.Macros(), 5, path));
    EXPECT_FALSE(FindEventMacro(dir.Macros(), "onConnect", path));
}

// FindMcodeMacro(n) finds only a regular M<n>.lua directly in the folder. M8.lua exists only under
// events and M9.lua is a directory, so neither counts, and 3 and -1 have no file at all.
TEST(MacroFiles, McodeMacroFiles) {
    MacroTempDir dir;
    dir.Write("macros/M7.lua", "x = 7");
    dir.Write("macros/M101.lua", "x = 101");
    dir.Write("macros/events/M8.lua", "x = 8");
    fs::create_directories(dir.root / "macros" / "M9.lua");  // a folder, not a file

    struct Case {
        int n;
        const char* file;  // nullptr: no macro
    } cases[] = {
        {7, "M7.lua"}, {101, "M101.lua"}, {8, nullptr}, {9, nullptr}, {3, nullptr}, {-1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        wxString path;
        const bool found = FindMcodeMacro(dir.Macros(), c.n, path);
        // Found must match whether the case names a file. Only the suffix is checked because the
        // temporary root differs between runs.
        EXPECT_EQ(found, c.file != nullptr);
        if (found) {
            EXPECT_TRUE(path.EndsWith(wxString("/") + c.file)) << path;
        }
    }
    // McodeMacroFileName builds the name whether or not such a file exists.
    EXPECT_EQ(McodeMacroFileName(3), "M3.lua");
}

// onConnect exists in both places and the events copy wins. onProgramEnd exists only at the top
// level and is still found there. A missing event is not found, and a name with ".." is refused.
TEST(MacroFiles, EventMacrosPreferTheEventsFolder) {
    MacroTempDir dir;
    dir.Write("macros/events/onConnect.lua", "x = 1");
    dir.Write("macros/onConnect.lua", "x = 2");
    dir.Write("macros/onProgramEnd.lua", "x = 3");

    wxString path;
    ASSERT_TRUE(FindEventMacro(dir.Macros(), "onConnect", path));
    EXPECT_TRUE(path.EndsWith("macros/events/onConnect.lua")) << path;
    ASSERT_TRUE(FindEventMacro(dir.Macros(), "onProgramEnd", path));
    EXPECT_TRUE(path.EndsWith("macros/onProgramEnd.lua")) << path;
    EXPECT_FALSE(FindEventMacro(dir.Macros(), "onProbeTrip", path));
    EXPECT_FALSE(FindEventMacro(dir.Macros(), "../onConnect", path));
}

// ReadMacroFile must hand back UTF-8 text with any byte-order mark dropped. Plain and BOM-prefixed
// UTF-8 read as the same string, UTF-16 LE is converted, and an empty file reads as "".
TEST(MacroFiles, ReadingConvertsToUtf8) {
    MacroTempDir dir;
    const std::string utf8 = "Message('máquina')\n";
    dir.Write("macros/plain.lua", utf8);
    dir.Write("macros/bom.lua", "\xEF\xBB\xBF" + utf8);
    // UTF-16 LE with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // Every character here is ASCII, so its byte followed by a zero byte is its UTF-16 LE form,
    // e.g. 'p' becomes 0x70 0x00.
    for (wchar_t ch : std::wstring(L"print(1)"))
        utf16 += {static_cast<char>(ch), '\0'};
    dir.Write("macros/utf16.lua", utf16);
    dir.Write("macros/empty.lua", "");

    struct Case {
        const char* file;
        std::string text;
    } cases[] = {
        {"plain.lua", utf8},
        {"bom.lua", utf8},
        {"utf16.lua", "print(1)"},
        {"empty.lua", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Starting from "stale" proves an empty file really overwrites the text with "" rather
        // than leaving it untouched.
        std::string text = "stale";
        ASSERT_TRUE(ReadMacroFile(dir.Macros() + "/" + c.file, text));
        EXPECT_EQ(text, c.text);
    }
}

// A file that is no text, or far too large, used to open as an empty (or frozen) editor whose
// Save then wrote over it; the same empty text ran as the event or M-code macro.
TEST(MacroFiles, FilesThatAreNoMacroAreRefusedWithTheirReason) {
    MacroTempDir dir;
    // After the two-byte mark come three bytes, an odd count, so the last UTF-16 unit is cut in
    // half.
    dir.Write("macros/cut16.lua", std::string("\xFF\xFEp\0r", 5));  // UTF-16 cut mid-character
    // The explicit length keeps the trailing zero bytes, which a plain literal would stop at.
    dir.Write("macros/nul.lua", std::string("print(1)\0\0", 10));
    // One byte over kMaxMacroFileBytes is TooLarge while exactly kMaxMacroFileBytes still reads,
    // so the limit itself is allowed.
    dir.Write("macros/huge.lua", std::string(kMaxMacroFileBytes + 1, '-'));
    dir.Write("macros/limit.lua", std::string(kMaxMacroFileBytes, '-'));
    // A directory with a .lua name exists but cannot be read as a file, giving Unreadable rather
    // than Missing.
    fs::create_directories(dir.root / "macros" / "folder.lua");
    struct Case {
        const char* file;
        MacroReadError error;
    } cases[] = {
        {"cut16.lua", MacroReadError::NotText},   {"nul.lua", MacroReadError::NotText},
        {"huge.lua", MacroReadError::TooLarge},   {"limit.lua", MacroReadError::None},
        {"missing.lua", MacroReadError::Missing}, {"folder.lua", MacroReadError::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir.root / "macros" / c.file;
        auto readAll = [](const fs::path& p) {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // The bytes are captured before the read, so the check below shows reading never changes
        // the file on disk, whatever the outcome.
        const std::string before = fs::is_regular_file(path) ? readAll(path) : "";
        std::string text = "stale";
        // The error starts as a value other than None, so the limit.lua case shows that a
        // successful read writes None.
        MacroReadError error = MacroReadError::Unreadable;
        EXPECT_EQ(c.error == MacroReadError::None,
                  ReadMacroFile(dir.Macros() + "/" + c.file, text, &error));
        EXPECT_EQ(c.error, error);
        if (c.error != MacroReadError::None) {
            // Every failure reason has a non-empty text that can be shown to the operator.
            EXPECT_FALSE(MacroReadErrorText(c.error).empty());
        }
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(before, readAll(path));
        }
    }
}

}  // namespace

namespace {

// Reads a file's bytes unchanged in binary mode; a file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shipped macros sat in resources/macros while the launcher read ./macros, and nothing
// copied them.
TEST(MacroFiles, ShippedMacrosAreInstalledOnceWithoutOverwriting) {
    MacroTempDir dir;
    dir.Write("shipped/probe_z.lua", "-- shipped probe\n");
    dir.Write("shipped/find_corner.lua", "-- shipped corner\n");
    const wxString shipped = wxString::FromUTF8((dir.root / "shipped").string());
    const wxString work = wxString::FromUTF8((dir.root / "work" / "macros").string());

    // The first install copies both shipped files and also creates the events folder under the
    // work folder.
    EXPECT_EQ(InstallShippedMacros(shipped, work), 2);
    EXPECT_TRUE(fs::is_directory(dir.root / "work" / "macros" / "events"));
    EXPECT_EQ(ReadAll(dir.root / "work" / "macros" / "probe_z.lua"), "-- shipped probe\n");

    // The operator's edits survive the next start; a deleted file comes back.
    dir.Write("work/macros/probe_z.lua", "-- mine\n");
    fs::remove(dir.root / "work" / "macros" / "find_corner.lua");
    // On the second install the edited probe_z.lua is kept and the removed find_corner.lua comes
    // back, so exactly one file is copied.
    EXPECT_EQ(InstallShippedMacros(shipped, work), 1);
    EXPECT_EQ(ReadAll(dir.root / "work" / "macros" / "probe_z.lua"), "-- mine\n");
    EXPECT_EQ(ReadAll(dir.root / "work" / "macros" / "find_corner.lua"), "-- shipped corner\n");

    // Nothing shipped: nothing copied, nothing fails.
    EXPECT_EQ(InstallShippedMacros(wxString::FromUTF8((dir.root / "none").string()), work), 0);
}

// SmallDisk gives a small filesystem that the test can fill and free. The test is skipped when
// Problem() reports it could not be made.
TEST(MacroFiles, AFullDiskLeavesNoEmptyShippedMacro) {
    MacroTempDir dir;
    const std::string shippedText(8000, '-');
    dir.Write("shipped/probe_z.lua", shippedText);
    const wxString shipped = wxString::FromUTF8((dir.root / "shipped").string());
    SmallDisk disk(32);
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const wxString work = wxString::FromUTF8((disk.Path() / "macros").string());
    fs::create_directories(disk.Path() / "macros" / "events");
    // With the disk full the 8000-byte copy cannot be written. The install reports 0 and must
    // leave neither the target nor its .tmp file behind.
    disk.Fill();

    EXPECT_EQ(InstallShippedMacros(shipped, work), 0);
    EXPECT_FALSE(fs::exists(disk.Path() / "macros" / "probe_z.lua"));
    EXPECT_FALSE(fs::exists(disk.Path() / "macros" / "probe_z.lua.tmp"));

    // With room again, the same call copies the whole text, so the failed attempt left nothing
    // that would block it.
    disk.Free();  // the next start, with room again
    EXPECT_EQ(InstallShippedMacros(shipped, work), 1);
    EXPECT_EQ(ReadAll(disk.Path() / "macros" / "probe_z.lua"), shippedText);
}

// A full disk at the first start left the shipped macros as empty files, and an existing file
// was never copied again: an empty or cut copy counts as missing, an edited one stays.
TEST(MacroFiles, ShippedMacrosReplaceOnlyEmptyOrCutCopies) {
    MacroTempDir dir;
    const std::string shippedText = "-- shipped probe\nprint(1)\n";
    dir.Write("shipped/probe_z.lua", shippedText);
    const wxString shipped = wxString::FromUTF8((dir.root / "shipped").string());
    const wxString work = wxString::FromUTF8((dir.root / "work" / "macros").string());
    const fs::path target = dir.root / "work" / "macros" / "probe_z.lua";
    // In these cases only an empty copy and one cut short, a prefix of the shipped text, are
    // replaced. A shorter edit, a longer one or an identical copy is kept.
    struct Case {
        const char* name;
        std::string present;
        bool replaced;
    } cases[] = {
        {"empty", "", true},
        {"cut short", shippedText.substr(0, 9), true},
        {"edited, shorter", "-- mine\n", false},
        {"edited, longer", shippedText + "print(2)\n", false},
        {"the same", shippedText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("work/macros/probe_z.lua", c.present);
        EXPECT_EQ(InstallShippedMacros(shipped, work), c.replaced ? 1 : 0);
        EXPECT_EQ(ReadAll(target), c.replaced ? shippedText : c.present);
        // No .tmp file may remain after any case, whether or not the file was replaced.
        EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    }
}

}  // namespace

namespace {

// ParseNewMacroName trims spaces, appends .lua only when no extension of any case is given, and
// turns backslashes into slashes. A bare event name moves into events/ whatever its letter case.
// "my_events/x" stays where typed yet counts as an event, "onConnectX" is not one, and blank input
// is refused.
TEST(MacroFiles, NewMacroNamesFollowTheTabsRules) {
    struct Case {
        const char* typed;
        bool ok;
        const char* relative;
        bool isEvent;
    } cases[] = {
        {"M100", true, "M100.lua", false},
        {"  M100.lua  ", true, "M100.lua", false},
        {"onProbeTrip", true, "events/onProbeTrip.lua", true},
        {"ONCONNECT", true, "events/ONCONNECT.lua", true},
        {"onProgramEnd.LUA", true, "events/onProgramEnd.LUA", true},
        {"sub/test.LUA", true, "sub/test.LUA", false},
        {"events\\onConnect", true, "events/onConnect.lua", true},
        {"my_events/x", true, "my_events/x.lua", true},
        {"onConnectX", true, "onConnectX.lua", false},
        {"", false, "", false},
        {"   ", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        NewMacroName name;
        ASSERT_EQ(ParseNewMacroName(wxString::FromUTF8(c.typed), name), c.ok);
        // A refused name leaves nothing to compare.
        if (!c.ok)
            continue;
        EXPECT_EQ(name.relative, c.relative);
        EXPECT_EQ(name.isEvent, c.isEvent);
    }
}

// The plain template opens with the file name and the API line, has no event note and ends in a
// blank line. The event template carries the event note followed by a blank line.
TEST(MacroFiles, NewMacroTemplate) {
    const std::string plain = NewMacroTemplate("M100.lua", false);
    EXPECT_EQ(plain.rfind("-- M100.lua\n-- API: Message(s)  print(...)\n", 0), 0u) << plain;
    EXPECT_EQ(plain.find("evento"), std::string::npos);
    EXPECT_EQ(plain.substr(plain.size() - 2), "\n\n");
    const std::string event = NewMacroTemplate("events/onConnect.lua", true);
    EXPECT_NE(event.find("-- (evento: durante un programa en marcha SOLO lectura; en idle puede "
                         "actuar)\n\n"),
              std::string::npos);
}

// Every .lua file in any letter case is listed, recursively, while notes.txt and both links
// leading outside are left out. The vector comparison also fixes the order of the list.
TEST(MacroFiles, TheListHoldsEveryLuaFileInAnyCaseAndNothingOutside) {
    MacroTempDir dir;
    dir.Write("macros/M7.lua", "");
    dir.Write("macros/events/onConnect.lua", "");
    dir.Write("macros/sub/test.LUA", "");
    dir.Write("macros/notes.txt", "");
    dir.Write("outside/secret.lua", "");
    fs::create_directory_symlink(dir.root / "outside", dir.root / "macros" / "linked");
    fs::create_symlink(dir.root / "outside" / "secret.lua", dir.root / "macros" / "link.lua");
    std::vector<wxString> relative;
    // MacroRelativeName turns each full path into the name relative to the folder, with forward
    // slashes.
    for (const wxString& path : ListMacroFiles(dir.Macros()))
        relative.push_back(MacroRelativeName(dir.Macros(), path));
    EXPECT_EQ(relative, (std::vector<wxString>{"M7.lua", "events/onConnect.lua", "sub/test.LUA"}));
}

}  // namespace
