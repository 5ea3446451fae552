#include "core/LogTail.h"

#include <cstdio>

LogTail ReadLogTail(const std::string& path, uint64_t limit) {
    LogTail tail;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return tail;
    tail.found = true;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        tail.size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    tail.cut = tail.size > limit;
    const uint64_t from = tail.cut ? tail.size - limit : 0;
    if (std::fseek(f, static_cast<long>(from), SEEK_SET) == 0) {
        tail.bytes.resize(tail.size - from);
        const size_t got = std::fread(tail.bytes.data(), 1, tail.bytes.size(), f);
        tail.bytes.resize(got);
    }
    std::fclose(f);
    if (tail.cut) {
        // A cut inside a multi-byte character: the character's continuation bytes go.
        size_t skip = 0;
        while (skip < tail.bytes.size() && skip < 3 &&
               (static_cast<unsigned char>(tail.bytes[skip]) & 0xC0) == 0x80)
            ++skip;
        tail.bytes.erase(0, skip);
    }
    return tail;
}
