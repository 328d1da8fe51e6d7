// The block-sort (Burrows-Wheeler) transform and its inverse, in place.
//
// Rotations are ordered by suffix sorting. A block that repeats a shorter
// word u k times has every rotation k times; its rows are those of u, each
// repeated, which keeps equal rotations in position order. A word that does
// not repeat has one least rotation, a Lyndon word, and the rotations of a
// Lyndon word sort exactly as its suffixes do (a suffix that is a prefix of
// another is the smaller either way, since no proper suffix of a Lyndon word
// is a prefix of it). So the transform is: least rotation, suffix array of it
// by induced sorting (SA-IS), then the last column read off.
#include <qelkit/qelcompress.h>
#include <qelkit/qelcore.h>

#include <cstring>

namespace {

// ------------------------------------------------------ induced sorting

// Suffix array of s[0..n) where s[n-1] is a unique smallest symbol 0 and
// every symbol is below k.

constexpr uint32_t kEmpty = 0xFFFFFFFFu;

// The suffix types, a bit each (1 = S, 0 = L): an eighth of a byte array, so
// that the random lookups of the inducing passes stay in the cache.
struct Types {
    uint8_t* bits;
    bool operator[](uint32_t i) const { return (bits[i >> 3] >> (i & 7)) & 1; }
    void set(uint32_t i) { bits[i >> 3] |= uint8_t(1u << (i & 7)); }
    // Left-most S: S-type after an L-type; both bits with one load.
    bool lms(uint32_t i) const {
        if (i == 0) return false;
        const uint32_t at = (i - 1) >> 3;
        const uint32_t pair = (uint32_t(bits[at]) | uint32_t(bits[at + 1]) << 8) >> ((i - 1) & 7);
        return (pair & 3) == 2;
    }
};

inline uint32_t typeBytes(uint32_t n) { return n / 8 + 2; }  // one spare for lms()

template <class Sym>
void countSymbols(const Sym* s, uint32_t n, uint32_t k, uint32_t* counts) {
    std::memset(counts, 0, k * sizeof(uint32_t));
    for (uint32_t i = 0; i < n; ++i) ++counts[s[i]];
}

inline void buckets(const uint32_t* counts, uint32_t k, uint32_t* bkt, bool end) {
    uint32_t sum = 0;
    for (uint32_t c = 0; c < k; ++c) {
        sum += counts[c];
        bkt[c] = end ? sum : sum - counts[c];
    }
}

// Takes nothing from the final pass; the top level's last pass hands every
// row's suffix and the symbol before it to the transform instead.
struct NoRows {
    void operator()(uint32_t, uint32_t, uint32_t) const {}
};

template <class Sym, class Rows = NoRows>
void induce(const Sym* s, uint32_t* sa, Types t, uint32_t n, uint32_t k, const uint32_t* counts,
            uint32_t* bkt, Rows rows = Rows()) {
    // Left to right, the L-type suffixes. Every entry met here is an LMS or an
    // L-type suffix j + 1, so its predecessor j is L-type exactly when
    // s[j] >= s[j + 1]: no type lookup.
    // The scans read sa in order but the symbols before its entries at random:
    // those are fetched a few dozen entries ahead (a stale entry there only
    // costs a useless fetch).
    constexpr uint32_t kAhead = 32;
    buckets(counts, k, bkt, false);
    for (uint32_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const uint32_t ahead = sa[i + kAhead];
            if (ahead != kEmpty && ahead > 0) __builtin_prefetch(&s[ahead - 1]);
        }
        const uint32_t j = sa[i];
        if (j != kEmpty && j > 0 && s[j - 1] >= s[j]) sa[bkt[s[j - 1]]++] = j - 1;
    }
    buckets(counts, k, bkt, true);
    for (uint32_t i = n; i-- > 0;) {
        if (i >= kAhead) {
            const uint32_t ahead = sa[i - kAhead];
            if (ahead != kEmpty && ahead > 0) {
                __builtin_prefetch(&s[ahead - 1]);
                __builtin_prefetch(&t.bits[(ahead - 1) >> 3]);
            }
        }
        // Right to left, every entry is final when the scan reaches it.
        const uint32_t j = sa[i];
        if (j != kEmpty && j > 0) {
            const uint32_t before = s[j - 1];
            rows(i, j, before);
            if (t[j - 1]) sa[--bkt[before]] = j - 1;
        } else {
            rows(i, j, 0);
        }
    }
}

// Scratch: type bits and two arrays of k words (counts, buckets) for this
// level; each recursion takes its own beyond them.
template <class Sym, class Rows = NoRows>
void sais(const Sym* s, uint32_t* sa, uint32_t n, uint32_t k, uint8_t* typeBits, uint32_t* scratch,
          Rows rows = Rows()) {
    uint32_t* counts = scratch;
    uint32_t* bkt = scratch + k;
    std::memset(typeBits, 0, typeBytes(n));
    Types t{typeBits};
    t.set(n - 1);
    bool next = true;  // the type of i + 1
    for (uint32_t i = n - 1; i-- > 0;) {
        next = s[i] < s[i + 1] || (s[i] == s[i + 1] && next);
        if (next) t.set(i);
    }
    countSymbols(s, n, k, counts);

    // Stage 1: sort the LMS substrings.
    buckets(counts, k, bkt, true);
    for (uint32_t i = 0; i < n; ++i) sa[i] = kEmpty;
    for (uint32_t i = 1; i < n; ++i)
        if (t.lms(i)) sa[--bkt[s[i]]] = i;
    induce(s, sa, t, n, k, counts, bkt);

    uint32_t n1 = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (t.lms(sa[i])) sa[n1++] = sa[i];

    // Name them: equal LMS substrings share a name.
    for (uint32_t i = n1; i < n; ++i) sa[i] = kEmpty;
    uint32_t name = 0;
    uint32_t prev = kEmpty;
    for (uint32_t i = 0; i < n1; ++i) {
        const uint32_t pos = sa[i];
        bool diff = false;
        for (uint32_t d = 0; d < n; ++d) {
            if (prev == kEmpty || s[pos + d] != s[prev + d] || t[pos + d] != t[prev + d]) {
                diff = true;
                break;
            }
            if (d > 0 && (t.lms(pos + d) || t.lms(prev + d))) break;
        }
        if (diff) {
            ++name;
            prev = pos;
        }
        sa[n1 + pos / 2] = name - 1;
    }
    for (uint32_t i = n, j = n; i-- > n1;)
        if (sa[i] != kEmpty) sa[--j] = sa[i];

    // Stage 2: the order of the LMS suffixes, recursively if names repeat.
    uint32_t* s1 = sa + n - n1;
    uint32_t* sa1 = sa;
    if (name < n1) {
        sais<uint32_t>(s1, sa1, n1, name, typeBits + typeBytes(n), scratch + 2 * k);
    } else {
        for (uint32_t i = 0; i < n1; ++i) sa1[s1[i]] = i;
    }

    // Stage 3: induce the whole order from the sorted LMS suffixes.
    buckets(counts, k, bkt, true);
    for (uint32_t i = 1, j = 0; i < n; ++i)
        if (t.lms(i)) s1[j++] = i;
    for (uint32_t i = 0; i < n1; ++i) sa1[i] = s1[sa1[i]];
    for (uint32_t i = n1; i < n; ++i) sa[i] = kEmpty;
    for (uint32_t i = n1; i-- > 0;) {
        const uint32_t j = sa[i];
        sa[i] = kEmpty;
        sa[--bkt[s[j]]] = j;
    }
    induce(s, sa, t, n, k, counts, bkt, rows);
}

// ------------------------------------------------------ the transform

// The smallest p with block = u^(n/p), |u| = p (p = n when it repeats nothing).
uint32_t primitiveLength(const uint8_t* b, uint32_t n, uint32_t* fail) {
    fail[0] = 0;
    for (uint32_t i = 1, k = 0; i < n; ++i) {
        while (k > 0 && b[i] != b[k]) k = fail[k - 1];
        if (b[i] == b[k]) ++k;
        fail[i] = k;
    }
    const uint32_t period = n - fail[n - 1];
    return n % period == 0 ? period : n;
}

// Start of the least rotation of b[0..n).
uint32_t leastRotation(const uint8_t* b, uint32_t n) {
    uint32_t i = 0, j = 1, k = 0;
    while (i < n && j < n && k < n) {
        const uint32_t a = i + k, c = j + k;  // below 2n
        const uint8_t x = b[a < n ? a : a - n];
        const uint8_t y = b[c < n ? c : c - n];
        if (x == y) {
            ++k;
            continue;
        }
        if (x > y)
            i += k + 1;
        else
            j += k + 1;
        if (i == j) ++j;
        k = 0;
    }
    return i < j ? i : j;
}

}  // namespace

namespace qelkit {

// Scratch for the encoder of a block of n bytes: the suffix array (n + 1
// words), the symbols (n + 1 of 16 bits), the type bits of every recursion
// level (each level at most half the one above: below n/4 + 64 bytes in
// all) and two arrays of alphabet size per level (257 words at the top, at
// most n/2 below, halving: below 2n + 600 words in all).
QEL_RESULT blockSortEncode(uint8_t* buf, uint32_t len, uint32_t* primaryIndex) {
    const uint64_t n1 = uint64_t(len) + 1;
    const uint64_t scratchWords = 2 * n1 + 600;
    const uint64_t typeSpace = n1 / 4 + 64;
    const uint64_t bytes = n1 * 4 + scratchWords * 4 + n1 * 2 + typeSpace;
    if (bytes > 0xFFFFFFFFull) return eqelOutOfMemory;
    auto* work = static_cast<uint8_t*>(qelAllocateFast(uint32_t(bytes)));
    if (work == nullptr) return eqelOutOfMemory;
    auto* sa = reinterpret_cast<uint32_t*>(work);
    auto* bkt = sa + n1;
    auto* sym = reinterpret_cast<uint16_t*>(bkt + scratchWords);
    auto* types = reinterpret_cast<uint8_t*>(sym + n1);

    const uint32_t p = primitiveLength(buf, len, sa);
    const uint32_t repeat = len / p;
    const uint32_t shift = leastRotation(buf, p);
    for (uint32_t i = shift; i < p; ++i) sym[i - shift] = uint16_t(buf[i] + 1);
    for (uint32_t i = 0; i < shift; ++i) sym[p - shift + i] = uint16_t(buf[i] + 1);
    sym[p] = 0;
    // Row r of the rotations is entry r + 1 (entry 0 is the sentinel); the
    // original block starts at position p - shift of the least rotation.
    // Each row's last byte is the symbol before its suffix (for position 0
    // the last symbol), written repeat times.
    const uint32_t origin = (p - shift) % p;
    const uint8_t lastSymbol = uint8_t(sym[p - 1] - 1);
    uint32_t primary = 0;
    auto rows = [&](uint32_t i, uint32_t j, uint32_t before) {
        if (i == 0) return;
        const uint32_t row = i - 1;
        if (j == origin) primary = row * repeat;
        const uint8_t last = j == 0 ? lastSymbol : uint8_t(before - 1);
        uint8_t* out = buf + uint64_t(row) * repeat;
        for (uint32_t r = 0; r < repeat; ++r) out[r] = last;
    };
    sais<uint16_t>(sym, sa, p + 1, 257, types, bkt, rows);
    *primaryIndex = primary;
    qelFree(&work);
    return eqelSucceeded;
}

}  // namespace qelkit

extern "C" {

QEL_RESULT QELAPI qelBlockSortEncode(void* buf, uint32_t len, QEL_BLOCKSORT_INFO* info) {
    if (info == nullptr || (buf == nullptr && len != 0)) return eqelArgumentError;
    if (len == 0) return eqelFailed;  // no row holds the block itself
    uint32_t primary = 0;
    const QEL_RESULT r = qelkit::blockSortEncode(static_cast<uint8_t*>(buf), len, &primary);
    if (QELKIT_FAILED(r)) return r;
    info->mPrimaryIndex = primary;
    info->mResult = static_cast<uint8_t*>(buf);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelBlockSortDecode(void* buf, uint32_t len, const QEL_BLOCKSORT_INFO* info) {
    if (info == nullptr || (buf == nullptr && len != 0)) return eqelArgumentError;
    if (len == 0) return eqelSucceeded;
    if (info->mPrimaryIndex >= len) return eqelFormatError;
    const uint64_t bytes = uint64_t(len) * 5;
    if (bytes > 0xFFFFFFFFull) return eqelOutOfMemory;
    auto* work = static_cast<uint8_t*>(qelAllocateFast(uint32_t(bytes)));
    if (work == nullptr) return eqelOutOfMemory;
    auto* next = reinterpret_cast<uint32_t*>(work);
    uint8_t* last = work + uint64_t(len) * 4;
    auto* b = static_cast<uint8_t*>(buf);
    std::memcpy(last, b, len);

    // Stable sort of L's positions by byte: next[row] is the position in L of
    // the row's first byte.
    uint32_t start[256] = {};
    for (uint32_t i = 0; i < len; ++i) ++start[last[i]];
    uint32_t sum = 0;
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t count = start[c];
        start[c] = sum;
        sum += count;
    }
    for (uint32_t i = 0; i < len; ++i) next[start[last[i]]++] = i;

    uint32_t p = next[info->mPrimaryIndex];
    for (uint32_t i = 0; i < len; ++i) {
        b[i] = last[p];
        p = next[p];
    }
    qelFree(&work);
    return eqelSucceeded;
}

}  // extern "C"
