// The Shift-JIS set scans and the substring search on SSE2 and AVX2, with
// function-level targets, so that the library still runs on processors
// without them; io/qelSJIS.cpp chooses them only where cpuid has them.
#include "core/qelCpuFeatures.h"
#include "core/qelScan.h"
#include "io/qelSJIS.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace qelkit::sjis {

namespace {

const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The bytes of v that lie in lo..hi, as a vector of 0xFF and 0.
__attribute__((target("sse2"))) inline __m128i inRange(__m128i v, uint8_t lo, uint8_t hi) {
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    const __m128i width = _mm_set1_epi8(static_cast<char>(hi - lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, width), t);
}

// Scans s[0, n) (s[n] is readable) for bytes of the set that are not the
// second byte of a double-byte character; *trail tells whether s[0] is one,
// and on return whether s[n] is. The first match, or the last with last set.
//
// Per block: C marks the lead bytes followed by a trail byte. Within a run of
// such bytes the characters pair up from the run's start (a run starts at a
// character boundary, its previous byte starting no character that reaches
// into it), so the characters start at the even offsets of each run; adding
// a run's start bit to the run clears it and so picks out the runs that
// start at even positions.
__attribute__((target("sse2"))) QELKIT_ALIGN_STACK int64_t scanSse2(const uint8_t* s, size_t n, bool* trail,
                                                                     bool last, const ByteSet& set) {
    __m128i want[4];
    for (unsigned k = 0; k < 4; ++k) want[k] = _mm_set1_epi8(static_cast<char>(set.value[k < set.count ? k : 0]));
    int64_t found = -1;
    uint32_t carry = *trail ? 1u : 0u;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        __m128i eq = _mm_cmpeq_epi8(a, want[0]);
        for (unsigned k = 1; k < set.count; ++k) eq = _mm_or_si128(eq, _mm_cmpeq_epi8(a, want[k]));
        uint32_t match = static_cast<uint32_t>(_mm_movemask_epi8(eq));
        const __m128i lead = inRange(_mm_xor_si128(a, _mm_set1_epi8(0x20)), 0xA1, 0xD5);
        const __m128i trailNext = _mm_or_si128(inRange(b, 0x40, 0x7E), inRange(b, 0x80, 0xFC));
        const uint32_t c = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(lead, trailNext))) & ~carry;
        if (c != 0) {
            const uint32_t starts = c & ~(c << 1);
            const uint32_t evenRuns = c & ~(c + (starts & 0x5555u));
            const uint32_t pairs = (evenRuns & 0x5555u) | (c & ~evenRuns & 0xAAAAu);
            match &= ~((pairs << 1) | carry);
            carry = (pairs >> 15) & 1u;
        } else {
            match &= ~carry;
            carry = 0;
        }
        match &= 0xFFFFu;
        if (match != 0) {
            if (!last) return static_cast<int64_t>(i) + __builtin_ctz(match);
            found = static_cast<int64_t>(i) + 31 - __builtin_clz(match);
        }
    }
    bool tr = carry != 0;
    for (; i < n; ++i) {
        if (tr) {
            tr = false;
            continue;
        }
        if (inByteSet(set, s[i])) {
            if (!last) return static_cast<int64_t>(i);
            found = static_cast<int64_t>(i);
        }
        tr = isLead(s[i]) && isTrail(s[i + 1]);
    }
    *trail = tr;
    return found;
}

// The lead bytes 0x81-0x9F and 0xE0-0xF5: the xor makes them 0xA1-0xD5 and
// the subtraction moves that range to the bottom of the signed bytes, below
// -75, so one signed comparison tells.
__attribute__((target("avx2"))) inline __m256i leadBytes(__m256i v) {
    const __m256i x = _mm256_sub_epi8(_mm256_xor_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(0x21));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(-75), x);
}

// The second bytes of the double-byte characters of a block, from its lead
// bytes, when the block's first byte starts a character.
//
// A run of lead bytes starts at a character boundary (the byte in front of it
// is no lead byte and so ends a character), and every lead byte is a trail
// byte too, so the pairs inside a run follow from its start alone: the bytes
// at odd distances from the start are second bytes, and so is the byte behind
// a run of odd length. Adding the starts of the runs that begin at odd
// positions to the runs carries them to their ends, which turns the parity of
// those runs over in one step.
template <class Word>
inline Word secondBytes(Word lead) {
    constexpr Word kEven = static_cast<Word>(0x5555555555555555ull);
    const Word follows = lead << 1;
    const Word evenRuns = (lead & ~kEven & ~follows) + lead;
    return (kEven ^ (evenRuns << 1)) & follows;
}

// When the block's first byte is the second byte of a character that began
// in the block before, the parity of the block's first run of lead bytes (or,
// without one, of that byte alone) is turned over: the bits from 0 up to the
// byte behind the run.
template <class Word>
inline Word firstRun(Word lead) {
    return (lead + 1) ^ lead;
}

// All ones when the top bit of w is set, else 0.
template <class Word>
inline Word topBitMask(Word w) {
    return static_cast<Word>(0) - (w >> (8 * sizeof(Word) - 1));
}

// The word the pairs are worked out in, one bit per byte of a block. On
// 32-bit x86 a 64-bit mask takes two registers and every addition and shift
// on it a carry, and with the set, the lead-byte constants, the block and the
// carry the loop no longer fits the eight registers: blocks there are 32 bytes
// with 32-bit masks.
#if defined(__x86_64__)
using Word = uint64_t;
#else
using Word = uint32_t;
#endif
constexpr size_t kBlock = 8 * sizeof(Word);
constexpr size_t kVectors = kBlock / 32;

// The vectors of an aligned block. The helpers that go into the scan are
// exempt from the address checks as the scan is: their local arrays would
// otherwise carry scope markers into a frame that is never checked or cleared.
struct Block {
    __m256i v[kVectors];
};

__attribute__((target("avx2"), always_inline, no_sanitize("address"))) inline Block loadBlock(const uint8_t* p) {
    Block b;
    for (size_t k = 0; k < kVectors; ++k) b.v[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    return b;
}

// Masks of 0xFF/0 bytes, one per vector of a block, into one bit per byte.
__attribute__((target("avx2"), always_inline, no_sanitize("address")))
inline Word bits(const __m256i (&m)[kVectors]) {
    Word w = 0;
    for (size_t k = 0; k < kVectors; ++k) w |= Word(static_cast<uint32_t>(_mm256_movemask_epi8(m[k]))) << (32 * k);
    return w;
}

// The bytes of the block equal to one of the values.
template <unsigned N>
__attribute__((target("avx2"), always_inline, no_sanitize("address")))
inline Word equalBits(const Block& b, const __m256i (&want)[N]) {
    __m256i m[kVectors];
    for (size_t k = 0; k < kVectors; ++k) {
        m[k] = _mm256_cmpeq_epi8(b.v[k], want[0]);
        for (unsigned i = 1; i < N; ++i) m[k] = _mm256_or_si256(m[k], _mm256_cmpeq_epi8(b.v[k], want[i]));
    }
    return bits(m);
}

// The scan in one pass over aligned blocks, for a set of Trails values that
// can be second bytes and Others that cannot. An aligned block never crosses
// a page, so the block that holds the terminator can be read whole; the bytes
// behind the terminator (and in front of the string) are masked out. Blocks
// go two at a time, with one test for both, taken only where a terminator or
// a match is.
//
// The pairs are worked out from the lead bytes alone, without asking whether
// the byte behind the last lead byte of a run is a trail byte: where it is
// not, it is taken for the second byte of a character although it stands
// alone. That is harmless for a byte that cannot be a trail byte anyway, so
// only the set's trail-byte values are masked by the pairs; the others count
// wherever they stand, and the byte after such a wrongly paired one starts a
// character either way, as it is no lead byte.
template <unsigned Trails, unsigned Others>
struct SetScanAvx2 {
    __m256i wantTrail[Trails ? Trails : 1], wantOther[Others ? Others : 1];
    // All ones when the next block's first byte is a second byte, else 0.
    Word carry = 0;

    // The matches of the block at p, in front of any terminator or not; the
    // bits outside valid are no part of the string.
    __attribute__((target("avx2,bmi,bmi2"), always_inline, no_sanitize("address")))
    inline Word matches(const uint8_t* p, Word valid) {
        const Block b = loadBlock(p);
        Word match = 0;
        if constexpr (Trails != 0) {
            const Word t = equalBits(b, wantTrail);
            __m256i lead[kVectors];
            for (size_t k = 0; k < kVectors; ++k) lead[k] = leadBytes(b.v[k]);
            // The carry enters last, so that all that waits for the block
            // before is a few operations.
            const Word leads = bits(lead) & valid;
            const Word hidden = secondBytes(leads) ^ (firstRun(leads) & carry);
            carry = topBitMask(leads & ~hidden);
            match = t & ~hidden;
        }
        if constexpr (Others != 0) match |= equalBits(b, wantOther);
        return match & valid;
    }

    // Nonzero when the block at p (or the two blocks from p) hold a zero byte.
    __attribute__((target("avx2,bmi,bmi2"), always_inline, no_sanitize("address")))
    static inline uint32_t anyZero(const uint8_t* p, size_t blocks) {
        __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
        for (size_t k = 32; k < blocks * kBlock; k += 32)
            v = _mm256_min_epu8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + k)));
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    }

    // Takes the matches m of the block at p (bits outside valid no part of
    // the string) for the answer: true when the scan ends here, with the
    // index in *result.
    __attribute__((target("avx2,bmi,bmi2"), always_inline, no_sanitize("address")))
    inline bool settle(const uint8_t* p, Word m, Word valid, int64_t* result) {
        const Block b = loadBlock(p);
        __m256i zeros[kVectors];
        for (size_t k = 0; k < kVectors; ++k) zeros[k] = _mm256_cmpeq_epi8(b.v[k], _mm256_setzero_si256());
        const Word z = bits(zeros) & valid;
        m &= ~z & (z - 1);  // in front of the first terminator; all without one
        if (m != 0) {
            // Negative in the first block, which begins in front of the string.
            const int64_t base = static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)) - static_cast<int64_t>(start);
            if (!last) {
                *result = base + std::countr_zero(m);
                return true;
            }
            found = base + int64_t(kBlock - 1) - std::countl_zero(m);
        }
        *result = found;
        return z != 0;
    }

    uintptr_t start;
    bool last;
    int64_t found = -1;
};

template <unsigned Trails, unsigned Others>
__attribute__((target("avx2,bmi,bmi2"), no_sanitize("address"))) QELKIT_ALIGN_STACK int64_t scanAvx2(
    const char* str, const uint8_t* trailValues, const uint8_t* otherValues, bool last) {
    using Scan = SetScanAvx2<Trails, Others>;
    Scan scan;
    for (unsigned k = 0; k < Trails; ++k) scan.wantTrail[k] = _mm256_set1_epi8(static_cast<char>(trailValues[k]));
    for (unsigned k = 0; k < Others; ++k) scan.wantOther[k] = _mm256_set1_epi8(static_cast<char>(otherValues[k]));
    scan.start = reinterpret_cast<uintptr_t>(str);
    scan.last = last;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(scan.start & ~uintptr_t(kBlock - 1));
    constexpr Word kAll = ~Word(0);
    int64_t result;
    // The first block, which may begin in front of the string.
    const Word valid = kAll << (scan.start & (kBlock - 1));
    const Word m0 = scan.matches(block, valid);
    if ((m0 | Scan::anyZero(block, 1)) != 0 && scan.settle(block, m0, valid, &result)) return result;
    block += kBlock;
    // An odd block, so that the rest go in pairs from a boundary of two
    // blocks (a pair never crosses a page then either).
    if (reinterpret_cast<uintptr_t>(block) & kBlock) {
        const Word m = scan.matches(block, kAll);
        if ((m | Scan::anyZero(block, 1)) != 0 && scan.settle(block, m, kAll, &result)) return result;
        block += kBlock;
    }
    for (;; block += 2 * kBlock) {
        const Word m1 = scan.matches(block, kAll);
        const Word m2 = scan.matches(block + kBlock, kAll);
        if ((m1 | m2 | Scan::anyZero(block, 2)) == 0) continue;
        if (scan.settle(block, m1, kAll, &result) || scan.settle(block + kBlock, m2, kAll, &result)) return result;
    }
}

using ScanAvx2 = int64_t (*)(const char*, const uint8_t*, const uint8_t*, bool);

// One scan for each split of up to four values, by Trails * 5 + Others.
template <size_t... I>
constexpr auto scanAvx2Table(std::index_sequence<I...>) {
    return std::array<ScanAvx2, sizeof...(I)>{scanAvx2<I / 5, I % 5>...};
}
constexpr auto kScanAvx2 = scanAvx2Table(std::make_index_sequence<25>());

int64_t scanAvx2(const char* str, const ByteSet& set, bool last) {
    uint8_t trails[4], others[4];
    unsigned t = 0, o = 0;
    for (unsigned k = 0; k < set.count; ++k) {
        if (isTrail(set.value[k]))
            trails[t++] = set.value[k];
        else
            others[o++] = set.value[k];
    }
    return kScanAvx2[t * 5 + o](str, trails, others, last);
}

// The scan over the whole string, piece by piece as the substring search
// does.
int64_t scanPiecesSse2(const char* str, const ByteSet& set, bool last) {
    const uint8_t* s = bytes(str);
    bool trail = false;
    int64_t found = -1;
    for (size_t pos = 0;; pos += kPiece) {
        const size_t len = terminatorWithin(str + pos, kPiece);
        const int64_t at = scanSse2(s + pos, len, &trail, last, set);
        if (at >= 0) {
            found = static_cast<int64_t>(pos) + at;
            if (!last) return found;
        }
        if (len < kPiece) return found;
    }
}

// The full comparisons of the candidates in a mask of window positions from i.
int64_t verifyCandidates(const uint8_t* text, size_t i, uint32_t mask, const uint8_t* pat, size_t m) {
    while (mask != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (std::memcmp(text + i + bit + 1, pat + 1, m - 2) == 0) return static_cast<int64_t>(i + bit);
        mask &= mask - 1;
    }
    return -1;
}

// The same on 32 window positions at a time, two blocks per round.
__attribute__((target("avx2"))) inline uint32_t candidatesAvx2(const uint8_t* text, size_t i, size_t m,
                                                               __m256i first, __m256i lastByte) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + m - 1));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, lastByte))));
}

}  // namespace

int64_t setScanSse2(const char* str, const char* set, bool last) {
    ByteSet bs;
    return makeByteSet(set, &bs) ? scanPiecesSse2(str, bs, last) : setScanCandidates(str, set, last);
}

int64_t setScanAvx2(const char* str, const char* set, bool last) {
    ByteSet bs;
    return makeByteSet(set, &bs) ? scanAvx2(str, bs, last) : setScanCandidates(str, set, last);
}

// Sixteen window positions at a time: a position is a candidate when both its
// first and its last byte agree with the pattern's, which on text is rare
// enough that the full comparison hardly ever runs. Every load stays inside
// the text; the last positions go to Horspool.
__attribute__((target("sse2"))) QELKIT_ALIGN_STACK int64_t firstLastSse2(const uint8_t* text,
                                                                           size_t n,
                                                                           const uint8_t* pat,
                                                                           size_t m) {
    if (m > n) return -1;
    const __m128i first = _mm_set1_epi8(static_cast<char>(pat[0]));
    const __m128i lastByte = _mm_set1_epi8(static_cast<char>(pat[m - 1]));
    size_t i = 0;
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
        const int64_t at = verifyCandidates(text, i, mask, pat, m);
        if (at >= 0) return at;
    }
    const int64_t rest = horspool(text + i, n - i, pat, m);
    return rest < 0 ? -1 : static_cast<int64_t>(i) + rest;
}

__attribute__((target("avx2"))) QELKIT_ALIGN_STACK int64_t firstLastAvx2(const uint8_t* text, size_t n,
                                                                          const uint8_t* pat, size_t m) {
    if (m > n) return -1;
    const __m256i first = _mm256_set1_epi8(static_cast<char>(pat[0]));
    const __m256i lastByte = _mm256_set1_epi8(static_cast<char>(pat[m - 1]));
    size_t i = 0;
    for (; i + m - 1 + 64 <= n; i += 64) {
        const uint32_t lo = candidatesAvx2(text, i, m, first, lastByte);
        const uint32_t hi = candidatesAvx2(text, i + 32, m, first, lastByte);
        if ((lo | hi) == 0) continue;
        int64_t at = verifyCandidates(text, i, lo, pat, m);
        if (at < 0) at = verifyCandidates(text, i + 32, hi, pat, m);
        if (at >= 0) return at;
    }
    const int64_t rest = firstLastSse2(text + i, n - i, pat, m);
    return rest < 0 ? -1 : static_cast<int64_t>(i) + rest;
}

}  // namespace qelkit::sjis

#endif
