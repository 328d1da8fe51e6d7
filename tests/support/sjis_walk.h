// The straightforward Shift-JIS walks from the start of a string: the oracles
// for the library's fast searches, in the tests and in the fuzz harness.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace qeltest::sjis {

inline bool lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xF5); }
inline bool trail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The first (or last) byte equal to ch that is no trail byte of a double-byte
// character; ch 0 finds the terminator.
inline int32_t walkChr(const std::string& s, uint8_t ch, bool last) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.c_str());
    int32_t found = -1;
    for (int32_t i = 0;; ++i) {
        if (p[i] == ch) {
            found = i;
            if (!last) return i;
        }
        if (p[i] == 0) return found;
        if (lead(p[i]) && trail(p[i + 1])) ++i;
    }
}

// The first (or last) byte that is in set, double-byte characters skipped whole.
inline int32_t walkSet(const std::string& s, const char* set, bool last) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.c_str());
    int32_t found = -1;
    for (int32_t i = 0; p[i] != 0; ++i) {
        if (lead(p[i]) && trail(p[i + 1])) {
            ++i;
            continue;
        }
        if (std::strchr(set, p[i]) != nullptr) {
            found = i;
            if (!last) return i;
        }
    }
    return found;
}

// The last byte equal to ch at or before pos (pos 0 or less: index 0 only;
// a pos beyond the terminator: the terminator) that is no byte of a
// double-byte character, lead and trail byte alike.
inline int32_t walkTail(const std::string& s, int32_t pos, uint8_t ch) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.c_str());
    const int64_t limit = pos <= 0 ? 0 : std::min<int64_t>(pos, int64_t(std::strlen(s.c_str())));
    int32_t found = -1;
    for (int64_t i = 0; i <= limit; ++i) {
        if (p[i] != 0 && lead(p[i]) && trail(p[i + 1])) {
            ++i;
            continue;
        }
        if (p[i] == ch) found = int32_t(i);
    }
    return found;
}

}  // namespace qeltest::sjis
