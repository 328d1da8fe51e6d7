// Shift-JIS byte classes and the search paths behind the Shift-JIS searches
// and qelBMStrStr, for the path code, the accelerated paths and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qelCpuFeatures.h"

namespace qelkit::sjis {

// Lead bytes 0x81-0x9F and 0xE0-0xF5, trail bytes 0x40-0x7E and 0x80-0xFC.
inline constexpr bool isLead(uint8_t c) { return static_cast<uint8_t>((c ^ 0x20) - 0xA1) <= 0x34; }
inline constexpr bool isTrail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The searches measure the text piece by piece, each piece still in the
// cache when it is searched.
inline constexpr size_t kPiece = 16384;

// The first index of pat (m >= 2 bytes) in text (n bytes), or -1. Every path
// gives the same answer.
using SubstringSearch = int64_t (*)(const uint8_t* text, size_t n, const uint8_t* pat, size_t m);
extern const CodePath<SubstringSearch> kSubstringPaths[3];

// The first (or, with last, the last) byte of str that is in set (one to
// four bytes, no lead byte among them) and is not the second byte of a
// double-byte character; -1 when there is none. Every path gives the same.
using SetScan = int64_t (*)(const char* str, const char* set, bool last);
extern const CodePath<SetScan> kSetScanPaths[3];

// ---- shared by the paths

// Up to four byte values, none of them a lead byte nor the terminator.
struct ByteSet {
    uint8_t value[4];
    unsigned count;
};
// False when set holds a lead byte, more than four bytes or none.
bool makeByteSet(const char* set, ByteSet* out);
inline bool inByteSet(const ByteSet& set, uint8_t c) {
    for (unsigned k = 0; k < set.count; ++k)
        if (set.value[k] == c) return true;
    return false;
}

// The portable paths, which the others fall back on.
int64_t horspool(const uint8_t* text, size_t n, const uint8_t* pat, size_t m);
int64_t setScanCandidates(const char* str, const char* set, bool last);

// The paths of io/qelSJIS_x86.cpp.
int64_t firstLastSse2(const uint8_t* text, size_t n, const uint8_t* pat, size_t m);
int64_t firstLastAvx2(const uint8_t* text, size_t n, const uint8_t* pat, size_t m);
int64_t setScanSse2(const char* str, const char* set, bool last);
int64_t setScanAvx2(const char* str, const char* set, bool last);

}  // namespace qelkit::sjis
