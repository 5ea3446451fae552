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
#include <vector>

#include "platform/Crypto.h"

// The identifier as the board reports it: the high word in bits 32..63, the low word below.
inline uint64_t BoardIdentifier(uint32_t low, uint32_t high) {
    return (static_cast<uint64_t>(high) << 32) | low;
}

// A short text to show the operator for a key: the first 8 bytes of its SHA-256, in hex pairs
// separated by colons ("3f:a1:...").
std::string KeyFingerprint(const crypto::P256Point& key);

// What a store holds for one board.
struct PinLookup {
    enum class State {
        None,        // no pin: the first session pins the key it meets
        Pinned,      // `key` is the board's pin
        Unreadable,  // a line that may be this board's pin cannot be read: nothing may be pinned
    };
    State state = State::None;
    crypto::P256Point key{};
    std::string problem;  // Unreadable: where and why, for the operator and the log
};

class IBoardKeyPins {
public:
    virtual ~IBoardKeyPins() = default;
    virtual PinLookup Lookup(uint64_t boardId) const = 0;
    // The pinned key, if the store holds a readable one.
    std::optional<crypto::P256Point> Find(uint64_t boardId) const {
        PinLookup l = Lookup(boardId);
        if (l.state != PinLookup::State::Pinned) return std::nullopt;
        return l.key;
    }
    // Pins the key of a board that has none yet. False when it could not be kept (StoreError
    // says why).
    virtual bool Store(uint64_t boardId, const crypto::P256Point& key) = 0;
    virtual std::string StoreError() const { return {}; }
};

// Pins for the life of the process only (tests; a client without a configured store; the
// client's memory of the keys it accepted).
class MemoryBoardKeyPins : public IBoardKeyPins {
public:
    PinLookup Lookup(uint64_t boardId) const override;
    bool Store(uint64_t boardId, const crypto::P256Point& key) override;

private:
    mutable std::mutex lock_;
    std::map<uint64_t, crypto::P256Point> pins_;
};

// Pins in a text file: comment lines start with '#'; every other line is the identifier as 16
// hex digits, a blank and the key (X then Y) as 128 hex digits. A line that does not read so is
// kept as it stands and blocks the board it names (its first field, when that is 16 hex
// digits; a line whose identifier cannot be read may be any board's, and blocks every board
// without a readable pin): a damaged pin must never let another key be pinned in its place. A
// file that exists but cannot be read blocks every board the same way. The file is rewritten
// through a temporary file that replaces it, keeping every line it holds (comments and lines it
// does not understand included), so a failed write leaves the old pins intact. A read-only file
// is not replaced.
class FileBoardKeyPins : public IBoardKeyPins {
public:
    explicit FileBoardKeyPins(std::string path = "board_keys.txt");
    PinLookup Lookup(uint64_t boardId) const override;
    bool Store(uint64_t boardId, const crypto::P256Point& key) override;
    std::string StoreError() const override;
    const std::string& Path() const { return path_; }

private:
    struct Line {
        std::string text;
        enum class Kind { Comment, Pin, Damaged } kind = Kind::Comment;
        std::optional<uint64_t> boardId;  // Pin; Damaged when its identifier reads
        crypto::P256Point key{};          // Pin
    };
    struct Contents {
        bool exists = false;
        std::string unreadable;  // the file exists and cannot be read: why
        std::vector<Line> lines;
    };
    Contents Read() const;

    const std::string path_;
    mutable std::mutex lock_;
    std::string storeError_;  // under lock_
};
