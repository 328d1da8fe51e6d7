// The library's inner copy: short copies inline, long ones to the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qelkit {

// Copies up to 64 bytes with a pair of overlapping fixed-size moves, which the
// compiler turns into a few unaligned loads and stores: for the short copies
// that dominate the library's own use, that saves the call into the C library.
inline void copyShort(uint8_t* d, const uint8_t* s, size_t n) {
    if (n >= 32) {
        std::memcpy(d, s, 32);
        std::memcpy(d + n - 32, s + n - 32, 32);
    } else if (n >= 16) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    }
}

// Copies n bytes between areas that do not overlap.
inline void copyBytes(void* dst, const void* src, size_t n) {
    if (n <= 64)
        copyShort(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), n);
    else
        std::memcpy(dst, src, n);
}

// The copy as the last step of an operation that then succeeds: short copies
// inline, long ones a tail call, so that the caller needs no stack frame.
[[gnu::noinline]] inline int copyLongThenZero(void* dst, const void* src, size_t n) {
    std::memcpy(dst, src, n);
    return 0;
}

inline int copyThenZero(void* dst, const void* src, size_t n) {
    if (n > 64) return copyLongThenZero(dst, src, n);
    copyShort(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), n);
    return 0;
}

}  // namespace qelkit
