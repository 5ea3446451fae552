#pragma once
// Reading the end of a log file for the logs tab's viewer: the whole file up to a limit, else
// its last `limit` bytes, starting at a whole UTF-8 character.

#include <wx/string.h>

#include <cstdint>
#include <string>

struct LogTail {
    bool found = false;  // the file could be opened
    uint64_t size = 0;   // the file's length in bytes
    bool cut = false;    // only the last part was read
    std::string bytes;   // what was read (a cut tail begins at a character boundary)
};

// The viewer's limit: 2 MiB.
constexpr uint64_t kLogViewerLimit = 2097152;

LogTail ReadLogTail(const std::string& path, uint64_t limit = kLogViewerLimit);

// The viewer's text control lays a line out whole: one line of megabytes (a log written without
// line ends) freezes the window for seconds. For showing only, a line longer than `maxLine`
// bytes is broken with '\n' after every `maxLine` bytes (at a character boundary); the file is
// never changed.
inline constexpr size_t kLogViewerMaxLine = 4096;
std::string BreakLongLines(const std::string& bytes, size_t maxLine = kLogViewerMaxLine);

// The viewer's text of a tail's bytes: long lines broken (BreakLongLines), read as UTF-8 (or
// whatever wxConvAuto finds), and as Latin-1 when that reads nothing, so that a log with a byte
// of another encoding still shows. Any thread.
wxString LogViewerText(const std::string& bytes);
