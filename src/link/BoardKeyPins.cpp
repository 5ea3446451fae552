/*
 * Keeps board signing-key pins in memory or in a text file. The memory store answers from a map
 * under its lock. The file store re-reads the whole file through Read on every Lookup and Store,
 * which sorts each line into a comment, a readable pin or a damaged line. Lookup returns the first
 * readable pin for the board; failing that, it reports the first damaged line that could be that
 * board's as Unreadable. Store writes the whole file again into a temporary file beside it, with
 * one line for the board in place of its old pins or at the end, and renames it over the original.
 * Any failure leaves its reason in storeError_ for StoreError.
 */
#include "link/BoardKeyPins.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Lower-case digits indexed by nibble value, shared by the fingerprint and the pin line, so Store
// writes the same form the parser reads back.
const char* kDigits = "0123456789abcdef";

// The length must match exactly: an 8-byte identifier needs 16 digits, so 15 or 17 fail and the
// line becomes damaged. Digits of either case are accepted.
bool ParseHex(const std::string& text, uint8_t* out, size_t size) {
    if (text.size() != 2 * size) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Each byte comes from a digit pair, the first digit high: "3f" gives hi 3 and lo 15, so the
    // byte is 0x3f.
    for (size_t i = 0; i < size; ++i) {
        const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

}  // namespace

// Only the first 8 of the 32 digest bytes are shown: 8 pairs joined by 7 colons, 23 characters in
// all.
std::string KeyFingerprint(const crypto::P256Point& key) {
    const auto digest = crypto::Sha256(key.data(), key.size());
    std::string s;
    for (size_t i = 0; i < 8; ++i) {
        if (i) s += ':';
        s += kDigits[digest[i] >> 4];
        s += kDigits[digest[i] & 15];
    }
    return s;
}

// A board with no entry gets the default PinLookup, whose state is None.
PinLookup MemoryBoardKeyPins::Lookup(uint64_t boardId) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto it = pins_.find(boardId);
    if (it == pins_.end()) return {};
    return {PinLookup::State::Pinned, it->second, {}};
}

bool MemoryBoardKeyPins::Store(uint64_t boardId, const crypto::P256Point& key) {
    std::lock_guard<std::mutex> g(lock_);
    // Overwrites any earlier key for the board. The memory store never reports a failure.
    pins_[boardId] = key;
    return true;
}

FileBoardKeyPins::FileBoardKeyPins(std::string path) : path_(std::move(path)) {}

namespace {

std::string Describe(int error) { return std::strerror(error); }

}  // namespace

// A missing file is not an error: exists stays false and there are no lines, so Lookup answers
// None. Any other status failure is recorded as unreadable, which blocks every board.
FileBoardKeyPins::Contents FileBoardKeyPins::Read() const {
    Contents c;
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (ec || !std::filesystem::exists(status)) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            c.unreadable = ec.message();
        return c;
    }
    c.exists = true;
    // A folder (or anything but a file) of that name holds no pins; a store then fails.
    if (!std::filesystem::is_regular_file(status)) return c;
    // errno is cleared first, so a failed open that sets no code is reported below as a permission
    // error rather than with a stale code.
    errno = 0;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        c.unreadable = Describe(errno ? errno : EACCES);
        return c;
    }
    std::string text;
    // Each line keeps its raw text, so a rewrite reproduces it unchanged. Blank lines and lines
    // starting with '#' pass through as Comment.
    while (std::getline(in, text)) {
        Line line;
        line.text = text;
        std::string body = text;
        // The trailing carriage return is dropped only for parsing, so a file with CRLF endings
        // still reads.
        if (!body.empty() && body.back() == '\r') body.pop_back();
        const size_t first = body.find_first_not_of(" \t");
        if (first == std::string::npos || body[first] == '#') {
            c.lines.push_back(std::move(line));
            continue;
        }
        std::istringstream fields(body);
        std::string idText, keyText;
        // Only the first two blank-separated fields are read; anything after the key is ignored.
        fields >> idText >> keyText;
        uint8_t id[8] = {};
        const bool idOk = ParseHex(idText, id, 8);
        uint64_t v = 0;
        // The 8 bytes are assembled high byte first, so the 16 digits read as the number they
        // spell: "00000000000000ff" gives 255.
        for (uint8_t b : id) v = (v << 8) | b;
        // The identifier is kept even when the key does not parse, so a damaged line blocks only
        // the board it names.
        if (idOk) line.boardId = v;
        line.kind = idOk && ParseHex(keyText, line.key.data(), line.key.size())
                        ? Line::Kind::Pin
                        : Line::Kind::Damaged;
        c.lines.push_back(std::move(line));
    }
    // bad() tells a real read failure apart from the normal end of file, which sets only eof and
    // fail.
    if (in.bad()) c.unreadable = "read error";
    return c;
}

// The lock covers the whole read, so a Store on this object cannot rewrite the file partway
// through the lookup.
PinLookup FileBoardKeyPins::Lookup(uint64_t boardId) const {
    std::lock_guard<std::mutex> g(lock_);
    const Contents c = Read();
    if (!c.unreadable.empty())
        return {PinLookup::State::Unreadable, {}, path_ + ": " + c.unreadable};
    const Line* damaged = nullptr;
    size_t damagedLine = 0;
    // A readable pin wins even when a damaged line that could be this board's comes earlier. Only
    // the first damaged candidate is reported, with a 1-based line number.
    for (size_t k = 0; k < c.lines.size(); ++k) {
        const Line& line = c.lines[k];
        if (line.kind == Line::Kind::Pin && line.boardId == boardId)
            return {PinLookup::State::Pinned, line.key, {}};
        // A damaged line that names this board, or names no board that can be read.
        if (line.kind == Line::Kind::Damaged && !damaged &&
            (!line.boardId || *line.boardId == boardId)) {
            damaged = &line;
            damagedLine = k + 1;
        }
    }
    if (damaged)
        return {PinLookup::State::Unreadable, {},
                path_ + ", line " + std::to_string(damagedLine) + ": \"" + damaged->text + "\""};
    return {};
}

std::string FileBoardKeyPins::StoreError() const {
    std::lock_guard<std::mutex> g(lock_);
    return storeError_;
}

// The lock is held across read, write and rename, so two Stores on this object cannot lose each
// other's line.
bool FileBoardKeyPins::Store(uint64_t boardId, const crypto::P256Point& key) {
    std::lock_guard<std::mutex> g(lock_);
    storeError_.clear();
    const Contents c = Read();
    // An unreadable file is never overwritten, since the pins it holds would be lost.
    if (!c.unreadable.empty()) {
        storeError_ = path_ + ": " + c.unreadable;
        return false;
    }
    // A file the operator made read-only is not replaced (a rename would, whatever its mode).
    std::error_code ec;
    const auto perms = std::filesystem::status(path_, ec).permissions();
    const auto writable = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                          std::filesystem::perms::others_write;
    // Both the access check for this process and the mode bits are consulted. A file with no write
    // bit for anyone is refused even where access would allow writing.
    if (c.exists && std::filesystem::is_regular_file(path_, ec) &&
        (::access(path_.c_str(), W_OK) != 0 || (perms & writable) == std::filesystem::perms::none)) {
        storeError_ = path_ + ": " + Describe(EACCES);
        return false;
    }
    // 16 digits plus the terminator. %016llx pads with zeros, so board 255 is written as fifteen
    // zeros followed by ff.
    char idText[17];
    std::snprintf(idText, sizeof idText, "%016llx", static_cast<unsigned long long>(boardId));
    std::string pinLine = std::string(idText) + ' ';
    for (uint8_t b : key) {
        pinLine += kDigits[b >> 4];
        pinLine += kDigits[b & 15];
    }
    // The temporary file sits beside the target, so the rename replaces the file in a single step.
    const std::string tmp = path_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
        if (!out) {
            storeError_ = tmp + ": " + Describe(errno ? errno : EACCES);
            return false;
        }
        // The header comment goes in only when the file is being created.
        if (!c.exists)
            out << "# Quilm: pinned board signing keys (board identifier, P-256 public key X||Y)\n";
        bool replaced = false;
        // Every pin for this board collapses into one new line at the position of the first. All
        // other lines, damaged ones included, are copied as they were read.
        for (const Line& line : c.lines) {
            if (line.kind == Line::Kind::Pin && line.boardId == boardId) {
                if (!replaced) out << pinLine << '\n';
                replaced = true;
                continue;
            }
            out << line.text << '\n';
        }
        if (!replaced) out << pinLine << '\n';
        // The flush is checked inside the scope, so a write error is caught before the rename and
        // the half-written temporary file is removed.
        out.flush();
        if (!out) {
            const int error = errno;
            out.close();
            std::remove(tmp.c_str());
            storeError_ = tmp + ": " + Describe(error ? error : EIO);
            return false;
        }
    }
    // The old file is replaced only once the new one is complete. If the rename fails, the old
    // pins stay and the temporary file is removed.
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        storeError_ = path_ + ": " + Describe(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
