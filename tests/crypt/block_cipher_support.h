// Helpers shared by the tests of Arcfour, Rijndael and Blowfish.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace blocktest {

using Bytes = std::vector<uint8_t>;

// "0a1B.." to bytes; spaces are skipped.
inline Bytes fromHex(const std::string& text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace blocktest
