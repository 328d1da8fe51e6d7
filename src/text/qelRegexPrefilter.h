// The prefilter of a compiled pattern: two positions inside every match whose
// characters must fall in small sets, scanned for many characters at a time,
// so that the automaton only runs where a match can be.
//
// A candidate is an index j of the text with text[j + offsetA] in setA and
// text[j + offsetB] in setB. Going forwards j is where a match would begin;
// going backwards it is the end of a match less one, less span (the tests
// are then taken from the end of the match). Either way the scans only
// narrow where the automaton looks: they never decide a match.
#pragma once

#include <cstdint>

#include "core/qelCpuFeatures.h"

namespace qelkit::regex {

// A set of characters as at most four ranges, each lo + [0, span].
constexpr int kTestRanges = 4;
struct UnitTest {
    uint16_t lo[kTestRanges];
    uint16_t span[kTestRanges];
    uint32_t count;
};

inline bool unitPasses(const UnitTest& t, uint16_t c) {
    for (uint32_t r = 0; r < t.count; ++r)
        if (uint16_t(c - t.lo[r]) <= t.span[r]) return true;
    return false;
}

struct Prefilter {
    bool usable;
    uint32_t offsetA;
    uint32_t offsetB;
    uint32_t span;  // the larger offset
    UnitTest a;
    UnitTest b;
};

constexpr uint32_t kNoCandidate = 0xFFFFFFFFu;

// The first candidate j at or after from with j + span < n, or kNoCandidate.
using ForwardScan = uint32_t (*)(const Prefilter& p, const uint16_t* text, uint32_t from, uint32_t n);
// The last candidate j at or below top (the caller keeps top + span inside
// the text), or kNoCandidate.
using BackwardScan = uint32_t (*)(const Prefilter& p, const uint16_t* text, uint32_t top);

extern const CodePath<ForwardScan> kForwardScanPaths[3];
extern const CodePath<BackwardScan> kBackwardScanPaths[3];

inline ForwardScan forwardScan() { return pickPath(kForwardScanPaths); }
inline BackwardScan backwardScan() { return pickPath(kBackwardScanPaths); }

// The x86 bodies, in qelRegexPrefilter_x86.cpp.
uint32_t forwardScanSse2(const Prefilter& p, const uint16_t* text, uint32_t from, uint32_t n);
uint32_t forwardScanAvx2(const Prefilter& p, const uint16_t* text, uint32_t from, uint32_t n);
uint32_t backwardScanSse2(const Prefilter& p, const uint16_t* text, uint32_t top);
uint32_t backwardScanAvx2(const Prefilter& p, const uint16_t* text, uint32_t top);

}  // namespace qelkit::regex
