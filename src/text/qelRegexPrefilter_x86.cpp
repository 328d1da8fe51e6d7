// The prefilter scans on SSE2 and AVX2: eight or sixteen candidates at a
// time. Compiled with function-level targets; the tables in
// qelRegexPrefilter.cpp choose them only where the processor has them.
#include "text/qelRegexPrefilter.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace qelkit::regex {
namespace {

// A lane of x is in the set when, for one range, x - lo (wrapping) is at
// most span: the saturating subtraction of span then leaves zero.
struct Sse2Test {
    __m128i lo[kTestRanges];
    __m128i span[kTestRanges];
    uint32_t count;
    bool single;
};

__attribute__((target("sse2"))) inline Sse2Test sse2Test(const UnitTest& t) {
    Sse2Test v;
    v.count = t.count;
    v.single = t.count == 1 && t.span[0] == 0;
    for (uint32_t r = 0; r < t.count; ++r) {
        v.lo[r] = _mm_set1_epi16(int16_t(t.lo[r]));
        v.span[r] = _mm_set1_epi16(int16_t(t.span[r]));
    }
    return v;
}

__attribute__((target("sse2"))) inline __m128i sse2Passes(const Sse2Test& t, __m128i x) {
    if (t.single) return _mm_cmpeq_epi16(x, t.lo[0]);
    const __m128i zero = _mm_setzero_si128();
    __m128i m = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(x, t.lo[0]), t.span[0]), zero);
    for (uint32_t r = 1; r < t.count; ++r)
        m = _mm_or_si128(m, _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(x, t.lo[r]), t.span[r]), zero));
    return m;
}

struct Avx2Test {
    __m256i lo[kTestRanges];
    __m256i span[kTestRanges];
    uint32_t count;
    bool single;  // one character: a comparison does
};

__attribute__((target("avx2"))) inline Avx2Test avx2Test(const UnitTest& t) {
    Avx2Test v;
    v.count = t.count;
    v.single = t.count == 1 && t.span[0] == 0;
    for (uint32_t r = 0; r < t.count; ++r) {
        v.lo[r] = _mm256_set1_epi16(int16_t(t.lo[r]));
        v.span[r] = _mm256_set1_epi16(int16_t(t.span[r]));
    }
    return v;
}

__attribute__((target("avx2"))) inline __m256i avx2Passes(const Avx2Test& t, __m256i x) {
    if (t.single) return _mm256_cmpeq_epi16(x, t.lo[0]);
    const __m256i zero = _mm256_setzero_si256();
    __m256i m = _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(x, t.lo[0]), t.span[0]), zero);
    for (uint32_t r = 1; r < t.count; ++r)
        m = _mm256_or_si256(
            m, _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(x, t.lo[r]), t.span[r]), zero));
    return m;
}

bool scalarCandidate(const Prefilter& p, const uint16_t* text, uint32_t j) {
    return unitPasses(p.a, text[j + p.offsetA]) && unitPasses(p.b, text[j + p.offsetB]);
}

}  // namespace

__attribute__((target("sse2"))) QELKIT_ALIGN_STACK uint32_t forwardScanSse2(const Prefilter& p,
                                                                             const uint16_t* text,
                                                                             uint32_t from, uint32_t n) {
    if (n <= p.span) return kNoCandidate;
    const uint32_t end = n - p.span;
    const Sse2Test a = sse2Test(p.a), b = sse2Test(p.b);
    uint32_t j = from;
    for (; end >= 8 && j <= end - 8; j += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j + p.offsetA));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j + p.offsetB));
        const uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(sse2Passes(a, x), sse2Passes(b, y))));
        if (mask != 0) return j + uint32_t(__builtin_ctz(mask)) / 2;
    }
    for (; j < end; ++j)
        if (scalarCandidate(p, text, j)) return j;
    return kNoCandidate;
}

namespace {

// The forward loops walk one pointer over the first test's units; the second
// test's lie a fixed number of bytes away (either side), so that one pointer,
// that distance and the limit are all the loops hold: on 32-bit x86 they then
// stay in registers. The index is worked out from the pointer on the way out.
struct Walk {
    const char* base;  // the first test's unit of candidate 0
    ptrdiff_t apart;   // from there to the second test's, in bytes

    Walk(const Prefilter& p, const uint16_t* text)
        : base(reinterpret_cast<const char*>(text + p.offsetA)),
          apart((ptrdiff_t(p.offsetB) - ptrdiff_t(p.offsetA)) * ptrdiff_t(sizeof(uint16_t))) {}
    const char* at(uint32_t j) const { return base + size_t(j) * sizeof(uint16_t); }
    uint32_t index(const char* u) const { return uint32_t(size_t(u - base) / sizeof(uint16_t)); }
};

// The candidates among the sixteen whose first test reads from u on (the
// second from apart bytes further).
template <bool kSingle>
__attribute__((target("avx2"))) inline __m256i avx2Candidates(const Avx2Test& a, const Avx2Test& b,
                                                              const char* u, ptrdiff_t apart) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + apart));
    if constexpr (kSingle)
        return _mm256_and_si256(_mm256_cmpeq_epi16(x, a.lo[0]), _mm256_cmpeq_epi16(y, b.lo[0]));
    else
        return _mm256_and_si256(avx2Passes(a, x), avx2Passes(b, y));
}

__attribute__((target("avx2"))) inline uint32_t firstLane(__m256i m) {
    return uint32_t(__builtin_ctz(uint32_t(_mm256_movemask_epi8(m)))) / 2;
}

// Whether there is a candidate among the 64 from u on; at, the first.
template <bool kSingle>
__attribute__((target("avx2"))) inline bool avx2Block(const Avx2Test& a, const Avx2Test& b, const char* u,
                                                      ptrdiff_t apart, uint32_t* at) {
    const __m256i m0 = avx2Candidates<kSingle>(a, b, u, apart);
    const __m256i m1 = avx2Candidates<kSingle>(a, b, u + 32, apart);
    const __m256i m2 = avx2Candidates<kSingle>(a, b, u + 64, apart);
    const __m256i m3 = avx2Candidates<kSingle>(a, b, u + 96, apart);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
    if (_mm256_testz_si256(any, any)) return false;
    if (!_mm256_testz_si256(m0, m0))
        *at = firstLane(m0);
    else if (!_mm256_testz_si256(m1, m1))
        *at = 16 + firstLane(m1);
    else if (!_mm256_testz_si256(m2, m2))
        *at = 32 + firstLane(m2);
    else
        *at = 48 + firstLane(m3);
    return true;
}

// Two pieces a round, with one branch for both: stretches between candidates
// are often short, and a longer round would read past more of them.
template <bool kSingle>
__attribute__((target("avx2"))) inline uint32_t forwardAvx2(const Prefilter& p, const Avx2Test& a,
                                                            const Avx2Test& b, const uint16_t* text,
                                                            uint32_t from, uint32_t end) {
    const Walk w(p, text);
    const ptrdiff_t apart = w.apart;
    uint32_t j = from;
    if (end >= 32 && j <= end - 32) {
        const char* u = w.at(j);
        for (const char* last = w.at(end - 32); u <= last; u += 64) {
            const __m256i m0 = avx2Candidates<kSingle>(a, b, u, apart);
            const __m256i m1 = avx2Candidates<kSingle>(a, b, u + 32, apart);
            if (_mm256_testz_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m0, m1))) continue;
            if (!_mm256_testz_si256(m0, m0)) return w.index(u) + firstLane(m0);
            return w.index(u) + 16 + firstLane(m1);
        }
        j = w.index(u);
    }
    if (end >= 16 && j <= end - 16) {
        const __m256i m = avx2Candidates<kSingle>(a, b, w.at(j), apart);
        if (!_mm256_testz_si256(m, m)) return j + firstLane(m);
        j += 16;
    }
    for (; j < end; ++j)
        if (scalarCandidate(p, text, j)) return j;
    return kNoCandidate;
}

// When the first test is one character (the rarer one, as for a literal or
// a required character), a stretch that has gone on for a while without a
// candidate is likely to go on: the loop then looks for that character
// alone, which reads every unit of the text once rather than twice, and
// tests both only where it occurs. Where it turns out common after all, the
// loop goes back to testing both, which costs no branch that is hard to
// predict. kSingle when the second test is one character too, so that the
// loop holds no test of its own shape.
template <bool kSingle>
__attribute__((target("avx2"))) inline uint32_t forwardAvx2Gated(const Prefilter& p, const Avx2Test& a,
                                                                 const Avx2Test& b, const uint16_t* text,
                                                                 uint32_t from, uint32_t end) {
    constexpr uint32_t kEarly = 128;
    if (from >= end || end - from <= 2 * kEarly) return forwardAvx2<kSingle>(p, a, b, text, from, end);
    const uint32_t early = forwardAvx2<kSingle>(p, a, b, text, from, from + kEarly);
    if (early != kNoCandidate) return early;
    const Walk w(p, text);
    const ptrdiff_t apart = w.apart;
    const char* u = w.at(from + kEarly);
    {
        // One piece, then ahead to where the loads of the first test stay
        // within cache lines (when the text is aligned to its units at all).
        const __m256i m = avx2Candidates<kSingle>(a, b, u, apart);
        if (!_mm256_testz_si256(m, m)) return w.index(u) + firstLane(m);
        u += (32 - (reinterpret_cast<uintptr_t>(u) & 31)) & ~uintptr_t(1);
    }
    if (end < 64 || w.index(u) > end - 64) return forwardAvx2<kSingle>(p, a, b, text, w.index(u), end);
    const char* const last = w.at(end - 64);
    // Gates opened for nothing, and how many more may open before the loop
    // gives up on them: a few, and one more per 1024 units scanned.
    uint32_t idle = 0;
    uint32_t at = 0;
    for (; u <= last; u += 128) {
        const __m256i* v = reinterpret_cast<const __m256i*>(u);
        const __m256i c = a.lo[0];
        const __m256i g = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(v), c), _mm256_cmpeq_epi16(_mm256_loadu_si256(v + 1), c)),
            _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(v + 2), c), _mm256_cmpeq_epi16(_mm256_loadu_si256(v + 3), c)));
        if (__builtin_expect(_mm256_testz_si256(g, g), 1)) continue;
        if (avx2Block<kSingle>(a, b, u, apart, &at)) return w.index(u) + at;
        if (++idle > 4 + (w.index(u) - from) / 1024) break;
    }
    for (; u <= last; u += 128)
        if (avx2Block<kSingle>(a, b, u, apart, &at)) return w.index(u) + at;
    return forwardAvx2<kSingle>(p, a, b, text, w.index(u), end);
}

}  // namespace

__attribute__((target("avx2"))) QELKIT_ALIGN_STACK uint32_t forwardScanAvx2(const Prefilter& p,
                                                                             const uint16_t* text,
                                                                             uint32_t from, uint32_t n) {
    if (n <= p.span) return kNoCandidate;
    const uint32_t end = n - p.span;
    const Avx2Test a = avx2Test(p.a), b = avx2Test(p.b);
    if (a.single && b.single) return forwardAvx2Gated<true>(p, a, b, text, from, end);
    if (a.single) return forwardAvx2Gated<false>(p, a, b, text, from, end);
    return forwardAvx2<false>(p, a, b, text, from, end);
}

__attribute__((target("sse2"))) QELKIT_ALIGN_STACK uint32_t backwardScanSse2(const Prefilter& p,
                                                                              const uint16_t* text,
                                                                              uint32_t top) {
    const Sse2Test a = sse2Test(p.a), b = sse2Test(p.b);
    uint32_t j = top + 1;  // candidates below j remain
    for (; j >= 8; j -= 8) {
        const uint32_t base = j - 8;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base + p.offsetA));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base + p.offsetB));
        const uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(sse2Passes(a, x), sse2Passes(b, y))));
        if (mask != 0) return base + uint32_t(31 - __builtin_clz(mask)) / 2;
    }
    while (j > 0) {
        --j;
        if (scalarCandidate(p, text, j)) return j;
    }
    return kNoCandidate;
}

__attribute__((target("avx2"))) QELKIT_ALIGN_STACK uint32_t backwardScanAvx2(const Prefilter& p,
                                                                              const uint16_t* text,
                                                                              uint32_t top) {
    const Avx2Test a = avx2Test(p.a), b = avx2Test(p.b);
    uint32_t j = top + 1;
    for (; j >= 16; j -= 16) {
        const uint32_t base = j - 16;
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + base + p.offsetA));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + base + p.offsetB));
        const uint32_t mask =
            uint32_t(_mm256_movemask_epi8(_mm256_and_si256(avx2Passes(a, x), avx2Passes(b, y))));
        if (mask != 0) return base + uint32_t(31 - __builtin_clz(mask)) / 2;
    }
    while (j > 0) {
        --j;
        if (scalarCandidate(p, text, j)) return j;
    }
    return kNoCandidate;
}

}  // namespace qelkit::regex

#endif
