/*
 * Converts between hex text and bytes for test vectors. Bytes skips spaces and newlines, pairs the
 * digits high nibble first, and throws invalid_argument on any other character or on an odd digit
 * count. Array<N> builds on Bytes and demands exactly N bytes. Text writes two lowercase digits
 * for each byte.
 */
#pragma once
// Hex text to bytes and back, for test vectors written as the documents write them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testhex {

inline std::vector<uint8_t> Bytes(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("not a hex digit");
    };
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n') continue;
        const int v = nibble(c);
        if (high < 0) {
            high = v;
        } else {
            // The two digits form one byte, high nibble first: "3f" gives 3 << 4 | 15 = 63.
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A lone trailing digit throws instead of being dropped: "abc" fails.
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

template <size_t N>
std::array<uint8_t, N> Array(std::string_view hex) {
    const auto v = Bytes(hex);
    if (v.size() != N) throw std::invalid_argument("hex vector of the wrong length");
    std::array<uint8_t, N> a{};
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}

template <class Container>
std::string Text(const Container& bytes) {
    // The output is always lowercase, so vectors written in uppercase compare unequal to Text
    // output as strings.
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace testhex
