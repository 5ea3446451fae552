#include "link/BoardKeyPins.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

const char* kDigits = "0123456789abcdef";

bool ParseHex(const std::string& text, uint8_t* out, size_t size) {
    if (text.size() != 2 * size) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < size; ++i) {
        const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

}  // namespace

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

std::optional<crypto::P256Point> MemoryBoardKeyPins::Find(uint64_t boardId) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto it = pins_.find(boardId);
    if (it == pins_.end()) return std::nullopt;
    return it->second;
}

bool MemoryBoardKeyPins::Store(uint64_t boardId, const crypto::P256Point& key) {
    std::lock_guard<std::mutex> g(lock_);
    pins_[boardId] = key;
    return true;
}

FileBoardKeyPins::FileBoardKeyPins(std::string path) : path_(std::move(path)) {}

std::map<uint64_t, crypto::P256Point> FileBoardKeyPins::Load() const {
    std::map<uint64_t, crypto::P256Point> pins;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string idText, keyText;
        uint8_t id[8];
        crypto::P256Point key{};
        if (!(fields >> idText >> keyText) || !ParseHex(idText, id, 8) ||
            !ParseHex(keyText, key.data(), key.size()))
            continue;
        uint64_t v = 0;
        for (uint8_t b : id) v = (v << 8) | b;
        pins[v] = key;
    }
    return pins;
}

std::optional<crypto::P256Point> FileBoardKeyPins::Find(uint64_t boardId) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto pins = Load();
    const auto it = pins.find(boardId);
    if (it == pins.end()) return std::nullopt;
    return it->second;
}

bool FileBoardKeyPins::Store(uint64_t boardId, const crypto::P256Point& key) {
    std::lock_guard<std::mutex> g(lock_);
    auto pins = Load();
    pins[boardId] = key;
    const std::string tmp = path_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "# Quilm: pinned board signing keys (board identifier, P-256 public key X||Y)\n";
        for (const auto& [id, k] : pins) {
            char idText[17];
            std::snprintf(idText, sizeof idText, "%016llx", static_cast<unsigned long long>(id));
            out << idText << ' ';
            for (uint8_t b : k) out << kDigits[b >> 4] << kDigits[b & 15];
            out << '\n';
        }
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
