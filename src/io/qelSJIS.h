// Shift-JIS byte classes and the search engines behind qelBMStrStr, for the
// path code and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelkit::sjis {

// Lead bytes 0x81-0x9F and 0xE0-0xF5, trail bytes 0x40-0x7E and 0x80-0xFC.
inline constexpr bool isLead(uint8_t c) { return static_cast<uint8_t>((c ^ 0x20) - 0xA1) <= 0x34; }
inline constexpr bool isTrail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The first index of pat (m >= 2 bytes) in text (n bytes), or -1. Each
// engine gives the same answer; null where the build has no such engine.
using SubstringSearch = int64_t (*)(const uint8_t* text, size_t n, const uint8_t* pat, size_t m);
struct SubstringEngine {
    const char* name;
    SubstringSearch search;
    uint32_t features;  // the processor features it needs (qelCpuFeatures.h)
};
extern const SubstringEngine kSubstringEngines[];
extern const size_t kSubstringEngineCount;

// The first (or, with last, the last) byte of str that is in set (one to
// four bytes, no lead byte among them) and is not the second byte of a
// double-byte character; -1 when there is none. Each engine gives the same.
using SetScan = int64_t (*)(const char* str, const char* set, bool last);
struct SetScanEngine {
    const char* name;
    SetScan scan;
    uint32_t features;
};
extern const SetScanEngine kSetScanEngines[];
extern const size_t kSetScanEngineCount;

}  // namespace qelkit::sjis
