/*
 * Reads a log's tail for the viewer and turns it into showable text. ReadLogTail measures the
 * file, reads at most limit bytes from its end and drops the leading continuation bytes of a cut
 * character. BreakLongLines and LogViewerText then make lines the text control can lay out.
 */
#include "core/LogTail.h"

#include <wx/convauto.h>
#include <wx/strconv.h>

#include <cstdio>

LogTail ReadLogTail(const std::string& path, uint64_t limit) {
    LogTail tail;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return tail;
    tail.found = true;
    // If seeking fails, size stays 0 and nothing is read, yet found remains true.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        tail.size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    tail.cut = tail.size > limit;
    const uint64_t from = tail.cut ? tail.size - limit : 0;
    if (std::fseek(f, static_cast<long>(from), SEEK_SET) == 0) {
        tail.bytes.resize(tail.size - from);
        const size_t got = std::fread(tail.bytes.data(), 1, tail.bytes.size(), f);
        // Shrinks to what was actually read when the file got shorter meanwhile.
        tail.bytes.resize(got);
    }
    std::fclose(f);
    if (tail.cut) {
        // A cut inside a multi-byte character: the character's continuation bytes go.
        size_t skip = 0;
        // A UTF-8 character has at most three continuation bytes, so at most three are dropped.
        while (skip < tail.bytes.size() && skip < 3 &&
               (static_cast<unsigned char>(tail.bytes[skip]) & 0xC0) == 0x80)
            ++skip;
        tail.bytes.erase(0, skip);
    }
    return tail;
}

std::string BreakLongLines(const std::string& bytes, size_t maxLine) {
    if (maxLine == 0)
        return bytes;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / maxLine + 1);
    size_t run = 0;  // bytes since the last line end
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A break goes before a character's first byte, never inside a UTF-8 sequence.
        if (run >= maxLine && c != '\n' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out += '\n';
            run = 0;
        }
        out += c;
        run = c == '\n' ? 0 : run + 1;
    }
    return out;
}

wxString LogViewerText(const std::string& bytes) {
    const std::string shown = BreakLongLines(bytes);
    wxString text(shown.data(), wxConvAuto(), shown.size());
    if (text.empty() && !shown.empty())
        text = wxString(shown.data(), wxConvISO8859_1, shown.size());
    return text;
}
