/*
 * Converts between dotted IPv4 text and host-order uint32 addresses, and decides whether an
 * address can belong to a board. ParseIPv4 wraps TryParseIPv4, FormatIPv4 undoes it byte by byte
 * through Octet, and IsUsableBoardAddress checks a parsed address against fixed ranges and the
 * local interfaces' broadcast addresses.
 */
#include "board/BoardAddress.h"

#include <string>

namespace {

unsigned Octet(uint32_t address, int shift) {
    return (address >> shift) & 0xFFu;
}

}  // namespace

bool TryParseIPv4(const wxString& text, uint32_t& address) {
    const std::string s = text.ToStdString();
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    };
    skipBlanks();
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= s.size() || s[i] != '.')
                return false;
            ++i;
        }
        unsigned number = 0;
        int digits = 0;
        // The loop stops at a fourth digit so that the check below refuses it, and the number
        // never overflows: "1234" is refused, while "010" reads as 10.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            number = number * 10 + unsigned(s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        value = (value << 8) | number;
    }
    skipBlanks();
    if (i != s.size())
        return false;
    address = value;
    return true;
}

uint32_t ParseIPv4(const wxString& text) {
    uint32_t address = 0;
    return TryParseIPv4(text, address) ? address : 0;
}

wxString FormatIPv4(uint32_t address) {
    return wxString::Format("%u.%u.%u.%u", Octet(address, 24), Octet(address, 16),
                            Octet(address, 8), Octet(address, 0));
}

bool IsUsableBoardAddress(uint32_t address, AddressOrigin origin,
                          const std::vector<IPv4Interface>& localInterfaces) {
    const unsigned first = Octet(address, 24);
    if (first == 0)
        return false;
    if (first == 127)
        return origin == AddressOrigin::Configured;
    if (first >= 224)
        return false;  // multicast, reserved, limited broadcast
    for (const IPv4Interface& i : localInterfaces) {
        // /31 and /32 networks have no broadcast address.
        if (i.mask >= 0xFFFFFFFEu)
            continue;
        if (address == (i.address | ~i.mask))
            return false;
    }
    return true;
}
