#pragma once
// The board signing keys this computer trusts, one per board identifier.
//
// A session reply is signed with the key it carries, which alone proves nothing: a host on the
// LAN could answer with a key of its own. The first valid session with a board pins its key;
// later sessions with a different key for the same identifier are refused. The file-backed store
// keeps the pins in "board_keys.txt" in the working folder, beside settings.ini; an operator who
// replaced a board's key on purpose deletes that board's line.
//
// Threads: the handshake (UI thread at connect, status thread after a loss) and the settings
// display may call these from different threads; implementations lock internally.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Crypto.h"

// The identifier as the board reports it: the high word in bits 32..63, the low word below.
inline uint64_t BoardIdentifier(uint32_t low, uint32_t high) {
    return (static_cast<uint64_t>(high) << 32) | low;
}

// A short text to show the operator for a key: the first 8 bytes of its SHA-256, in hex pairs
// separated by colons ("3f:a1:...").
std::string KeyFingerprint(const crypto::P256Point& key);

class IBoardKeyPins {
public:
    virtual ~IBoardKeyPins() = default;
    virtual std::optional<crypto::P256Point> Find(uint64_t boardId) const = 0;
    // Pins the key of a board that has none yet. False when it could not be kept.
    virtual bool Store(uint64_t boardId, const crypto::P256Point& key) = 0;
};

// Pins for the life of the process only (tests; a client without a configured store).
class MemoryBoardKeyPins : public IBoardKeyPins {
public:
    std::optional<crypto::P256Point> Find(uint64_t boardId) const override;
    bool Store(uint64_t boardId, const crypto::P256Point& key) override;

private:
    mutable std::mutex lock_;
    std::map<uint64_t, crypto::P256Point> pins_;
};

// Pins in a text file: comment lines start with '#'; every other line is the identifier as 16
// hex digits, a blank and the key (X then Y) as 128 hex digits. The file is rewritten through a
// temporary file that replaces it, so a failed write leaves the old pins intact. Lines that do not
// parse are kept out of the pins (and dropped at the next write).
class FileBoardKeyPins : public IBoardKeyPins {
public:
    explicit FileBoardKeyPins(std::string path = "board_keys.txt");
    std::optional<crypto::P256Point> Find(uint64_t boardId) const override;
    bool Store(uint64_t boardId, const crypto::P256Point& key) override;
    const std::string& Path() const { return path_; }

private:
    std::map<uint64_t, crypto::P256Point> Load() const;

    const std::string path_;
    mutable std::mutex lock_;
};
