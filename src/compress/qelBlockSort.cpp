// The block-sort (Burrows-Wheeler) transform and its inverse, in place.
//
// Rotations are ordered by suffix sorting. A block that repeats a shorter
// word u k times has every rotation k times; its rows are those of u, each
// repeated, which keeps equal rotations in position order. A word that does
// not repeat has one least rotation, a Lyndon word, and the rotations of a
// Lyndon word sort exactly as its suffixes do (a suffix that is a prefix of
// another is the smaller either way, since no proper suffix of a Lyndon word
// is a prefix of it). So the transform is: the least rotation, its suffixes
// sorted by induced sorting (SA-IS; the LMS suffixes of random-looking blocks
// sorted outright), each row's last byte written as the row is placed.
#include <qelkit/qelcompress.h>
#include <qelkit/qelcore.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// ------------------------------------------------------ induced sorting

// Suffix array of s[0..n) with a virtual end symbol below every other, by
// induced sorting. The inducing passes keep no types: a suffix's type is
// settled by comparing neighbouring symbols, and an entry of the array is
// stored complemented (negative) when it must not induce anything in the pass
// that follows, so the passes read only the array, the symbols and the bucket
// cursors. The LMS suffixes are found from a type bit a suffix, made once a
// level. Indexes are 32-bit signed; blocks stay far below 2^31 bytes (the work
// space alone is over five bytes per byte).

// How far ahead the scans fetch the symbol before an entry: the scans read the
// array in order but the symbols at random.
constexpr int32_t kAhead = 24;

template <class Sym>
void countSymbols(const Sym* s, int32_t n, int32_t k, int32_t* counts) {
    std::memset(counts, 0, size_t(k) * sizeof(int32_t));
    for (int32_t i = 0; i < n; ++i) ++counts[s[i]];
}

inline void bucketStarts(const int32_t* counts, int32_t k, int32_t* bkt) {
    int32_t sum = 0;
    for (int32_t c = 0; c < k; ++c) {
        bkt[c] = sum;
        sum += counts[c];
    }
}

inline void bucketEnds(const int32_t* counts, int32_t k, int32_t* bkt) {
    int32_t sum = 0;
    for (int32_t c = 0; c < k; ++c) {
        sum += counts[c];
        bkt[c] = sum;
    }
}

// Suffix types as bits, computed once a level: a suffix is S-type when its
// symbol is below the next one, or equal to it and the next suffix is S-type.
// That rule chains each position to the one after it, which a plain scan
// follows one symbol at a time; as bits it is the carry chain of an
// addition. Word w holds positions 64w to 64w + 63, position 64w + j at bit
// 63 - j, so that the chain runs from low bits to high ones: with g the
// positions below their successor and e those equal to it, the carry into
// each bit of x + g (x = g | e) is the type of the position after it, and the
// carry out of a word is the type of its first position.
inline int32_t typeWords(int32_t n) { return (n + 63) >> 6; }

// Room for the type bits of a string of n symbols and of every reduced
// string below it (each at most half the one above).
inline size_t typeSpaceWords(uint32_t n) { return size_t(n) / 32 + 2 * 32 + 2; }

template <class Sym>
void computeTypes(const Sym* s, int32_t n, uint64_t* types) {
    uint64_t carry = 0;  // n - 1 is L-type: the virtual end is below it
    for (int32_t w = typeWords(n); w-- > 0;) {
        const int32_t base = w << 6;
        uint64_t g = 0, e = 0;
        if (base + 64 < n) {
            for (int32_t j = 0; j < 64; ++j) {
                const Sym a = s[base + j], b = s[base + j + 1];
                g |= uint64_t(a < b) << (63 - j);
                e |= uint64_t(a == b) << (63 - j);
            }
        } else {
            for (int32_t j = 0; base + j + 1 < n; ++j) {
                const Sym a = s[base + j], b = s[base + j + 1];
                g |= uint64_t(a < b) << (63 - j);
                e |= uint64_t(a == b) << (63 - j);
            }
        }
        const uint64_t x = g | e;
        uint64_t t, sum;
        const bool o1 = __builtin_add_overflow(x, g, &t);
        const bool o2 = __builtin_add_overflow(t, carry, &sum);
        types[w] = g | (e & (sum ^ x ^ g));
        carry = uint64_t(o1 | o2);
    }
}

// The LMS positions of word w (S-type after an L-type; position 0 never),
// at the same bits.
inline uint64_t lmsBits(const uint64_t* types, int32_t w) {
    const uint64_t before = w > 0 ? types[w - 1] << 63 : uint64_t(1) << 63;
    return types[w] & ~((types[w] >> 1) | before);
}

// f(p) for each LMS position p, from the last to the first.
template <class F>
inline void lmsDown(const uint64_t* types, int32_t n, F f) {
    for (int32_t w = typeWords(n); w-- > 0;) {
        const int32_t top = (w << 6) + 63;
        for (uint64_t bits = lmsBits(types, w); bits != 0; bits &= bits - 1) f(top - __builtin_ctzll(bits));
    }
}

// f(p) for each LMS position p, from the first to the last.
template <class F>
inline void lmsUp(const uint64_t* types, int32_t n, F f) {
    const int32_t words = typeWords(n);
    for (int32_t w = 0; w < words; ++w) {
        const int32_t base = w << 6;
        for (uint64_t bits = lmsBits(types, w); bits != 0;) {
            const int k = __builtin_clzll(bits);
            f(base + k);
            bits &= ~(uint64_t(1) << 63 >> k);
        }
    }
}

// What the inducing passes are for: the first stage (LMS substrings; the
// scanned entries are cleared), the final order of a level below the top
// (kept), or the transform (each row handed over as it is placed).
enum class Pass { First, Final, Rows };

struct NoRows {
    void operator()(int32_t, int32_t, uint32_t) const {}
};

// Left to right, each L-type suffix from the suffix after it; the virtual
// end suffix induces n - 1 first. A positive entry j (an LMS suffix or an
// L-type one whose predecessor is L-type) induces j - 1; an entry is placed
// complemented when its own predecessor is S-type, which the next pass
// induces from. The symbol before the placed suffix is read for that test
// anyway, so the transform takes its row there: row(slot, suffix, symbol
// before it).
template <class Sym, Pass pass, class Row>
void induceL(const Sym* s, int32_t* sa, int32_t n, int32_t* bkt, Row row) {
    auto place = [&](int32_t p) {
        const Sym c = s[p];
        const Sym before = p > 0 ? s[p - 1] : s[n - 1];
        const int32_t slot = bkt[c]++;
        sa[slot] = (p > 0 && before < c) ? ~p : p;
        if constexpr (pass == Pass::Rows) row(slot, p, uint32_t(before));
    };
    place(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const int32_t ahead = sa[i + kAhead];
            if (ahead > 0) __builtin_prefetch(&s[ahead - 1]);
        }
        const int32_t j = sa[i];
        if (j > 0) {
            place(j - 1);
            sa[i] = pass == Pass::First ? 0 : ~j;
        } else if (j < 0) {
            sa[i] = ~j;
        }
    }
}

// Right to left, each S-type suffix from the suffix after it: positive
// entries are exactly those whose predecessor is S-type. An S-type suffix
// whose predecessor is L-type (an LMS suffix) is placed complemented. In the
// first stage the scanned entries are cleared, so that the complemented LMS
// suffixes are all that remain; a final pass below the top leaves every entry
// as its suffix; the transform needs nothing back but its rows.
template <class Sym, Pass pass, class Row>
void induceS(const Sym* s, int32_t* sa, int32_t n, int32_t* bkt, Row row) {
    for (int32_t i = n; i-- > 0;) {
        if (i >= kAhead) {
            const int32_t ahead = sa[i - kAhead];
            if (ahead > 0) __builtin_prefetch(&s[ahead - 1]);
        }
        const int32_t j = sa[i];
        if (j > 0) {
            const int32_t p = j - 1;
            const Sym c = s[p];
            const Sym before = p > 0 ? s[p - 1] : s[n - 1];
            const int32_t slot = --bkt[c];
            // Position 0 is S-type without being LMS: the first stage must
            // not take it for one.
            sa[slot] = p == 0 ? (pass == Pass::First ? 0 : ~0) : before > c ? ~p : p;
            if constexpr (pass == Pass::Rows) row(slot, p, uint32_t(before));
            if constexpr (pass == Pass::First) sa[i] = 0;
        } else if (j < 0) {
            if constexpr (pass == Pass::Final) sa[i] = ~j;
        }
    }
}

// Whether a[0..count) and b[0..count) match. LMS substrings are a few
// symbols long, too short to pay for a call to memcmp; bytes go eight at a
// time.
template <class Sym>
inline bool sameSymbols(const Sym* a, const Sym* b, int32_t count) {
    int32_t i = 0;
    if constexpr (sizeof(Sym) == 1) {
        for (; i + 8 <= count; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
    }
    for (; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

template <class Sym>
int32_t sortLmsInduced(const Sym* s, int32_t* sa, int32_t n, int32_t k, const int32_t* counts, int32_t* bkt,
                       uint64_t* types);
// The direct sort takes blocks whose LMS suffixes start with at least this
// many byte values, or that have at most kDirectLms of them.
constexpr int32_t kDirectValues = 96;
constexpr int32_t kDirectLms = 4096;
int32_t sortLmsDirectly(const uint8_t* s, int32_t* sa, int32_t n, int32_t* wide, const uint64_t* types);

// `wide` (65,536 words, or null) lets a byte string try the direct sort of
// its LMS suffixes first; `types` has typeSpaceWords(n) words.
template <class Sym, class Row = NoRows>
bool sais(const Sym* s, int32_t* sa, int32_t n, int32_t k, int32_t* counts, int32_t* bkt, int32_t* wide,
          uint64_t* types, Row row = Row()) {
    countSymbols(s, n, k, counts);
    computeTypes(s, n, types);

    int32_t m = -1;
    if constexpr (sizeof(Sym) == 1) {
        // Text uses few byte values: a block with few of them anywhere
        // cannot start its LMS suffixes with many, and the direct sort would
        // only give up after a scan of its own.
        int32_t present = 0;
        for (int32_t c = 0; c < 256; ++c) present += counts[c] != 0;
        if (wide != nullptr && (present >= kDirectValues || n < 8 * kDirectLms))
            m = sortLmsDirectly(s, sa, n, wide, types);
    }
    if (m < 0) m = sortLmsInduced(s, sa, n, k, counts, bkt, types);
    if (m < 0) return false;

    // Each sorted LMS suffix to the end of its bucket, the largest first.
    for (int32_t i = m; i < n; ++i) sa[i] = 0;
    bucketEnds(counts, k, bkt);
    for (int32_t i = m; i-- > 0;) {
        if (i >= kAhead) __builtin_prefetch(&s[sa[i - kAhead]]);
        const int32_t j = sa[i];
        sa[i] = 0;
        sa[--bkt[s[j]]] = j;
    }
    constexpr Pass last = std::is_same_v<Row, NoRows> ? Pass::Final : Pass::Rows;
    bucketStarts(counts, k, bkt);
    induceL<Sym, last>(s, sa, n, bkt, row);
    bucketEnds(counts, k, bkt);
    induceS<Sym, last>(s, sa, n, bkt, row);
    return true;
}

// The LMS suffixes of s in order, at the front of sa, by induced sorting of
// their LMS substrings and, when those repeat, recursion on their names. The
// number of them, or -1 when memory runs out.
template <class Sym>
int32_t sortLmsInduced(const Sym* s, int32_t* sa, int32_t n, int32_t k, const int32_t* counts, int32_t* bkt,
                       uint64_t* types) {
    uint64_t* const below = types + typeWords(n);  // the type bits of the levels below
    // Stage 1: the LMS suffixes at their bucket ends, then sorted by their
    // LMS substrings with one inducing pass each way.
    std::memset(sa, 0, size_t(n) * sizeof(int32_t));
    bucketEnds(counts, k, bkt);
    int32_t m = 0;
    lmsDown(types, n, [&](int32_t p) {
        sa[--bkt[s[p]]] = p;
        ++m;
    });
    if (m > 0) {
        bucketStarts(counts, k, bkt);
        induceL<Sym, Pass::First>(s, sa, n, bkt, NoRows());
        bucketEnds(counts, k, bkt);
        induceS<Sym, Pass::First>(s, sa, n, bkt, NoRows());

        // The sorted LMS suffixes, complemented, to the front.
        int32_t got = 0;
        for (int32_t i = 0; got < m && i < n; ++i) {
            const int32_t j = sa[i];
            if (j < 0) {
                sa[i] = 0;
                sa[got++] = ~j;
            }
        }
        for (int32_t i = m; i < n; ++i) sa[i] = 0;

        // The length of each LMS substring (to the next LMS suffix), at
        // m + position / 2: LMS suffixes lie at least two apart.
        {
            int32_t next = n;
            lmsDown(types, n, [&](int32_t p) {
                sa[m + (p >> 1)] = next - p;
                next = p;
            });
        }
        // Names: equal LMS substrings (same length, same symbols, so the
        // same types) share one; the one that reaches the end is unique.
        int32_t names = 0;
        int32_t prev = -1, prevLen = 0;
        for (int32_t i = 0; i < m; ++i) {
            // The substrings and their lengths are read in sorted order, at
            // random in the text.
            if (i + kAhead < m) {
                const int32_t ahead = sa[i + kAhead];
                __builtin_prefetch(&s[ahead]);
                __builtin_prefetch(&sa[m + (ahead >> 1)]);
            }
            const int32_t pos = sa[i];
            const int32_t len = sa[m + (pos >> 1)];
            bool same = prev >= 0 && len == prevLen && pos + len < n && prev + len < n;
            if (same) same = sameSymbols(s + pos, s + prev, len + 1);
            if (!same) {
                ++names;
                prev = pos;
                prevLen = len;
            }
            sa[m + (pos >> 1)] = names;  // above 0: 0 marks an empty slot
        }
        // Without a branch: a slot without a name writes into the place the
        // next name will take (at most down to n - m - 1, in the gap).
        for (int32_t i = n, j = n; i-- > m;) {
            const int32_t v = sa[i];
            sa[j - 1] = v - 1;
            j -= v != 0;
        }

        // Stage 2: the order of the LMS suffixes, recursively when names repeat.
        int32_t* s1 = sa + n - m;
        if (names < m && names <= 256 && int64_t(n - 2 * m) * 4 >= m) {
            // Few names: the reduced string as bytes in the gap between the
            // halves, which keeps its random reads in the cache.
            auto* bytes = reinterpret_cast<uint8_t*>(sa + m);
            for (int32_t i = 0; i < m; ++i) bytes[i] = uint8_t(s1[i]);
            int32_t counts1[256], bkt1[256];
            if (!sais<uint8_t>(bytes, sa, m, names, counts1, bkt1, nullptr, below)) return -1;
        } else if (names < m && names <= 65536 && int64_t(n - 2 * m) >= (m + 1) / 2 + 2 * int64_t(names)) {
            // Up to 65,536 names: the reduced string as 16-bit symbols in the
            // gap, with its counts and cursors after it, which halves the
            // memory its random reads touch.
            auto* halves = reinterpret_cast<uint16_t*>(sa + m);
            for (int32_t i = 0; i < m; ++i) halves[i] = uint16_t(s1[i]);
            int32_t* space = sa + m + (m + 1) / 2;
            if (!sais<uint16_t>(halves, sa, m, names, space, space + names, nullptr, below)) return -1;
        } else if (names < m) {
            // Two arrays of `names` words: in the gap between the two halves
            // when it is wide enough, else a block of their own.
            int32_t* space = sa + m;
            void* own = nullptr;
            if (int64_t(n) - 2 * int64_t(m) < 2 * int64_t(names)) {
                own = qelAllocateFast(uint32_t(names) * 8);
                if (own == nullptr) return -1;
                space = static_cast<int32_t*>(own);
            }
            const bool done = sais<int32_t>(s1, sa, m, names, space, space + names, nullptr, below);
            if (own != nullptr) qelFree(&own);
            if (!done) return -1;
        } else {
            for (int32_t i = 0; i < m; ++i) sa[s1[i]] = i;
        }

        // Stage 3: rank to position, then each LMS suffix to the end of its
        // bucket, the largest first.
        {
            int32_t j = 0;
            lmsUp(types, n, [&](int32_t p) { s1[j++] = p; });
        }
        for (int32_t i = 0; i < m; ++i) {
            if (i + kAhead < m) __builtin_prefetch(&s1[sa[i + kAhead]]);
            sa[i] = s1[sa[i]];
        }
    }
    return m;
}

// ------------------------------------------------------ direct LMS sort

// Where the bytes look random, LMS suffixes part after a few bytes, and
// sorting them outright costs less than a round of inducing, naming and
// recursion: into groups by their first one or two bytes, within a group by
// their first four bytes packed above the position in one 64-bit word, and
// only where those tie by comparison. The comparison looks at most kDepth
// bytes further: a tie there means long repeats, and the induced sort takes
// over.
constexpr int32_t kDepth = 64;

// Order of the suffixes a and b of s[0..n) (virtual end below every byte)
// that share their first `from` bytes, looking kDepth bytes further; ties
// beyond that are broken by position, so the order stays a strict weak one,
// and reported through `tied`.
struct SuffixLess {
    const uint8_t* s;
    int32_t n, from;
    bool* tied;
    bool operator()(int32_t a, int32_t b) const {
        const int32_t i = a + from, j = b + from;
        const int32_t room = n - (i > j ? i : j);  // bytes both still have
        const int32_t span = room < kDepth ? room : kDepth;
        for (int32_t d = 0; d < span; ++d) {
            const uint8_t x = s[i + d], y = s[j + d];
            if (x != y) return x < y;
        }
        if (span == room) return a > b;  // the shorter suffix meets the end first
        *tied = true;
        return a < b;
    }
};

// Bytes p to p + 3 as a big-endian word, zeros past the end: a suffix that
// ends inside them ties with or orders below any suffix it differs from
// there, and ties go to the comparison, which knows the end.
inline uint64_t fourBytes(const uint8_t* s, int32_t n, int32_t p) {
    if (p + 4 <= n) return uint32_t(s[p]) << 24 | uint32_t(s[p + 1]) << 16 | uint32_t(s[p + 2]) << 8 | s[p + 3];
    uint32_t v = 0;
    for (int32_t d = 0; d < 4; ++d) v = v << 8 | (p + d < n ? s[p + d] : 0);
    return v;
}

// Groups are short: most hold a few keys, which insertion sorts best.
inline void sortKeys(uint64_t* first, uint64_t* last) {
    if (last - first > 16) {
        std::sort(first, last);
        return;
    }
    for (uint64_t* i = first + 1; i < last; ++i) {
        const uint64_t v = *i;
        uint64_t* j = i;
        for (; j > first && j[-1] > v; --j) *j = j[-1];
        *j = v;
    }
}

// Fills sa[0..m) with the m LMS suffixes in order and returns m, or returns
// -1 when the data does not suit or the key block cannot be had (sa is then
// left in any state).
int32_t sortLmsDirectly(const uint8_t* s, int32_t* sa, int32_t n, int32_t* wide, const uint64_t* types) {
    // Groups by two bytes once the suffixes are enough to fill many of
    // them; below that, clearing and walking 65,536 groups costs more than
    // the longer groups of one byte.
    const int shift = n >= (1 << 14) ? 0 : 8;
    const int32_t groups = 65536 >> shift;
    // The LMS positions in text order at the top of sa (there are at most
    // n / 2 of them), counted by group.
    std::memset(wide, 0, size_t(groups) * sizeof(int32_t));
    int32_t w = n;
    lmsDown(types, n, [&](int32_t p) {
        sa[--w] = p;
        ++wide[(s[p] << 8 | s[p + 1]) >> shift];  // p <= n - 2
    });
    const int32_t m = n - w;
    if (m == 0) return 0;
    // Random bytes start LMS suffixes with almost every byte value; text
    // with its few letters, where the induced sort wins.
    {
        int32_t used = 0;
        const int32_t per = groups / 256;
        for (int32_t c = 0; c < 256; ++c) {
            int32_t any = 0;
            for (int32_t g = 0; g < per; ++g) any |= wide[c * per + g];
            used += any != 0;
        }
        if (used < kDirectValues && m > kDirectLms) return -1;
    }
    // A block that repeats a random-looking stretch passes that test, and
    // would fail the one below only after its keys were built and partly
    // sorted: a sample spread over the block fails it sooner.
    if (m > kDirectLms) {
        constexpr int32_t kSample = 1024;
        uint32_t sample[kSample];
        const int32_t step = m / kSample;
        for (int32_t t = 0; t < kSample; ++t) sample[t] = uint32_t(fourBytes(s, n, sa[w + t * step]));
        std::sort(sample, sample + kSample);
        int32_t alike = 0;
        for (int32_t t = 1; t < kSample; ++t) alike += sample[t] == sample[t - 1];
        if (alike > kSample / 32) return -1;
    }

    void* block = qelAllocateFast(uint32_t(m) * 8);
    if (block == nullptr) return -1;
    auto* keys = static_cast<uint64_t*>(block);
    int32_t sum = 0;
    for (int32_t c = 0; c < groups; ++c) {
        const int32_t g = wide[c];
        wide[c] = sum;
        sum += g;
    }
    // The list is in text order, so these reads run forward.
    for (int32_t t = w; t < n; ++t) {
        const int32_t p = sa[t];
        keys[wide[(s[p] << 8 | s[p + 1]) >> shift]++] = fourBytes(s, n, p) << 32 | uint32_t(p);
    }
    // wide[c] is now the end of group c. Equal four-byte prefixes need the
    // comparison; many of them mean text or repeats after all, and the sort
    // stops as soon as they pass a thirty-second of the suffixes.
    int32_t start = 0;
    int32_t alike = 0;
    for (int32_t c = 0; c < groups && alike <= m / 32; ++c) {
        const int32_t end = wide[c];
        if (end - start > 1) {
            sortKeys(keys + start, keys + end);
            for (int32_t i = start + 1; i < end; ++i) alike += keys[i] >> 32 == keys[i - 1] >> 32;
        }
        start = end;
    }
    bool tied = alike > m / 32;
    if (!tied) {
        for (int32_t i = 0; i < m; ++i) sa[i] = int32_t(uint32_t(keys[i]));
        const SuffixLess less{s, n, 4, &tied};
        for (int32_t i = 0; i < m && !tied;) {
            int32_t e = i + 1;
            while (e < m && keys[e] >> 32 == keys[i] >> 32) ++e;
            if (e - i > 1) std::sort(sa + i, sa + e, less);
            i = e;
        }
    }
    qelFree(&block);
    return tied ? -1 : m;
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

// Start of the least rotation of b[0..n) (the first when several are equal).
// Two equal rotations survive every comparison, so the walk ends with a full
// match exactly when the block repeats a shorter word: `repeats` says so.
uint32_t leastRotation(const uint8_t* b, uint32_t n, bool* repeats) {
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
    *repeats = k >= n;
    return i < j ? i : j;
}

// A block b = w^q u, u a nonempty proper prefix of the primitive word w
// (|w| = p, |u| = r): its rotation of length-to-the-end L (starting at n - L)
// reads w from phase (r - L) mod p for L bytes and then from phase 0. Two
// rotations of the same phase whose lengths differ by p or more part only
// where the shorter one breaks off, and always the same way (phase 0 against
// phase r), so the rotations with L >= 2p form one run per phase, in order
// of L one way or the other, and nothing falls inside a run. Every order
// among the rotations with L < 3p is settled within 4p bytes, so a block of
// the same word repeated four times and u places the runs and the rotations
// with L < 2p exactly as the whole block does; only the runs grow.
constexpr uint32_t kMinRepeats = 8;

// The smallest period of b[0..n) when it is at most n / kMinRepeats, else 0.
// Any period is a later start of the first kProbe bytes; a few of those are
// tried, each checked against the whole block.
uint32_t shortPeriod(const uint8_t* b, uint32_t n) {
    constexpr uint32_t kProbe = 8, kTries = 8;
    const uint32_t limit = n / kMinRepeats;
    if (limit < kProbe) return 0;
    uint32_t tries = 0;
    for (uint32_t j = 1; j <= limit && tries < kTries; ++j) {
        const void* hit = std::memchr(b + j, b[0], limit + 1 - j);
        if (hit == nullptr) return 0;
        j = uint32_t(static_cast<const uint8_t*>(hit) - b);
        if (std::memcmp(b + j, b, kProbe) != 0) continue;
        ++tries;
        if (std::memcmp(b + j, b, n - j) == 0) return j;
    }
    return 0;
}

// The work space of the suffix sort of n bytes, in one block: the type bits
// of every level, the suffix array, the counts of the direct sort, and the
// string itself.
struct SortSpace {
    void* block = nullptr;
    uint64_t* types = nullptr;
    int32_t* sa = nullptr;
    int32_t* wide = nullptr;
    uint8_t* text = nullptr;

    static uint64_t bytesFor(uint32_t n) { return typeSpaceWords(n) * 8 + uint64_t(n) * 5 + 65536 * 4; }
    bool allocate(uint32_t n) {
        const uint64_t bytes = bytesFor(n);
        if (bytes > 0xFFFFFFFFull) return false;
        block = qelAllocateFast(uint32_t(bytes));
        if (block == nullptr) return false;
        types = static_cast<uint64_t*>(block);
        sa = reinterpret_cast<int32_t*>(types + typeSpaceWords(n));
        wide = sa + n;
        text = reinterpret_cast<uint8_t*>(wide + 65536);
        return true;
    }
    ~SortSpace() {
        if (block != nullptr) qelFree(&block);
    }
};

// The starts of the rotations of b[0..n) in order, or false when b repeats a
// shorter word or memory runs out.
bool sortedRotations(const uint8_t* b, uint32_t n, int32_t* rot) {
    bool repeats = false;
    const uint32_t shift = leastRotation(b, n, &repeats);
    if (repeats) return false;
    SortSpace w;
    if (!w.allocate(n)) return false;
    std::memcpy(w.text, b + shift, n - shift);
    std::memcpy(w.text + (n - shift), b, shift);
    int32_t counts[256], bkt[256];
    return sais<uint8_t>(w.text, w.sa, int32_t(n), 256, counts, bkt, w.wide, w.types,
                         [&](int32_t i, int32_t j, uint32_t) {
                             const uint32_t at = uint32_t(j) + shift;
                             rot[i] = int32_t(at < n ? at : at - n);
                         });
}

// The transform of b = w^q u (p = |w| from shortPeriod, n % p != 0) by way
// of w^4 u. 1 when done, 0 when the block is left to the general sort, -1
// when memory runs out.
int encodeRepeating(uint8_t* b, uint32_t n, uint32_t p, uint32_t* primary) {
    const uint32_t r = n % p;
    const uint32_t small = 4 * p + r;
    // The rotations of the small block, then the word and a mark per phase.
    auto* work = static_cast<uint8_t*>(qelAllocateFast(small * 4 + p * 2));
    if (work == nullptr) return -1;
    auto* rot = reinterpret_cast<int32_t*>(work);
    uint8_t* w = work + size_t(small) * 4;
    uint8_t* seen = w + p;
    if (!sortedRotations(b, small, rot)) {
        qelFree(&work);
        return 0;
    }
    std::memcpy(w, b, p);
    std::memset(seen, 0, p);
    auto byteBefore = [&](uint32_t start) { return w[(start == 0 ? n - 1 : start - 1) % p]; };

    uint32_t row = 0;
    bool sound = true;
    uint32_t runPhase = p, runLast = 0;  // the run being skipped in the small block
    bool runUp = false;
    for (uint32_t k = 0; k < small && sound; ++k) {
        const uint32_t len = small - uint32_t(rot[k]);
        if (len < 2 * p) {
            runPhase = p;
            const uint32_t start = n - len;
            b[row] = byteBefore(start);
            ++row;
            continue;
        }
        const uint32_t phase = len % p;
        if (phase == runPhase) {
            // The rest of a run already written: its order must hold.
            sound = (len > runLast) == runUp;
            runLast = len;
            continue;
        }
        // A new run: the next row of the small block is its next member and
        // tells which way its lengths go.
        const uint32_t nextLen = k + 1 < small ? small - uint32_t(rot[k + 1]) : 0;
        if (seen[phase] || nextLen < 2 * p || nextLen % p != phase) {
            sound = false;
            break;
        }
        seen[phase] = 1;
        runPhase = phase;
        runUp = nextLen > len;
        runLast = len;
        // Lengths phase + t p for t >= 2 up to n; the rotation starts all lie
        // one phase apart, so all but the block's own start share one byte.
        const uint32_t count = (n - phase) / p - 1;
        std::memset(b + row, byteBefore(n - (phase + 2 * p)), count);
        if (phase == r) {  // the run holds the block itself (L = n)
            const uint32_t at = runUp ? row + count - 1 : row;
            b[at] = byteBefore(0);
            *primary = at;
        }
        row += count;
    }
    sound = sound && row == n;
    if (!sound)
        for (uint32_t i = 0; i < n; ++i) b[i] = w[i % p];  // the block as it was
    qelFree(&work);
    return sound ? 1 : 0;
}

}  // namespace

namespace qelkit {

// Work space for a block of n bytes: a SortSpace, whose string is the least
// rotation of the block's primitive word.
QEL_RESULT blockSortEncode(uint8_t* buf, uint32_t len, uint32_t* primaryIndex) {
    if (SortSpace::bytesFor(len) > 0xFFFFFFFFull) return eqelOutOfMemory;  // also keeps len below 2^31
    if (const uint32_t period = shortPeriod(buf, len); period != 0 && len % period != 0) {
        const int done = encodeRepeating(buf, len, period, primaryIndex);
        if (done < 0) return eqelOutOfMemory;
        if (done > 0) return eqelSucceeded;
    }
    SortSpace work;
    if (!work.allocate(len)) return eqelOutOfMemory;
    uint8_t* const text = work.text;

    bool repeats = false;
    uint32_t shift = leastRotation(buf, len, &repeats);
    const uint32_t p = repeats ? primitiveLength(buf, len, reinterpret_cast<uint32_t*>(work.sa)) : len;
    const uint32_t repeat = len / p;
    shift %= p;  // the least rotation of the block is that of its word
    std::memcpy(text, buf + shift, p - shift);
    std::memcpy(text + (p - shift), buf, shift);
    // Row r of the rotations of the least rotation is its suffix r; the block
    // itself starts at position p - shift of it. Each row's last byte is the
    // byte before its suffix (for position 0 the last byte), written repeat
    // times: equal rotations stand together in position order.
    const uint32_t origin = (p - shift) % p;
    uint32_t primary = 0;
    auto rows = [&](int32_t i, int32_t j, uint32_t before) {
        if (uint32_t(j) == origin) primary = uint32_t(i) * repeat;
        if (repeat == 1) {
            buf[i] = uint8_t(before);
            return;
        }
        uint8_t* out = buf + uint64_t(i) * repeat;
        for (uint32_t r = 0; r < repeat; ++r) out[r] = uint8_t(before);
    };
    if (p == 1) {
        rows(0, 0, text[0]);
    } else {
        int32_t counts[256], bkt[256];
        if (!sais<uint8_t>(text, work.sa, int32_t(p), 256, counts, bkt, work.wide, work.types, rows))
            return eqelOutOfMemory;
    }
    *primaryIndex = primary;
    return eqelSucceeded;
}

// Where each byte value's rows start in the sorted first column.
void bucketStartsOf(const uint8_t* last, uint32_t len, uint32_t* start) {
    uint32_t counts[256] = {};
    for (uint32_t i = 0; i < len; ++i) ++counts[last[i]];
    uint32_t sum = 0;
    for (uint32_t c = 0; c < 256; ++c) {
        start[c] = sum;
        sum += counts[c];
    }
}

// The inverse for blocks below 2^24 bytes. Walking the rows is a chain of
// dependent loads, so the block is restored from both ends at once: forward
// from the primary row along the first-to-last mapping and backward along
// its inverse, two chains the processor follows side by side. Each step
// needs one load: a row's next row and the byte it yields share a word
// (row << 8 | byte).
QEL_RESULT blockSortDecodeShort(uint8_t* b, uint32_t len, uint32_t primary) {
    auto* work = static_cast<uint32_t*>(qelAllocateFast(len * 8));
    if (work == nullptr) return eqelOutOfMemory;
    uint32_t* forward = work;
    uint32_t* backward = work + len;
    // The column in two halves, each with cursors of its own (the second
    // half's start after the first half's rows of each byte value): in the
    // runs the column is full of, one cursor table would make each step wait
    // for the one before. Two tables a half do the same for the counts.
    const uint32_t half = len / 2;
    uint32_t counts[4][256] = {};
    {
        uint32_t i = 0;
        for (; i + 2 <= half; i += 2) {
            ++counts[0][b[i]];
            ++counts[1][b[i + 1]];
        }
        for (; i < half; ++i) ++counts[0][b[i]];
        for (; i + 2 <= len; i += 2) {
            ++counts[2][b[i]];
            ++counts[3][b[i + 1]];
        }
        for (; i < len; ++i) ++counts[2][b[i]];
    }
    uint32_t lower[256], upper[256];
    for (uint32_t c = 0, sum = 0; c < 256; ++c) {
        lower[c] = sum;
        upper[c] = sum + counts[0][c] + counts[1][c];
        sum = upper[c] + counts[2][c] + counts[3][c];
    }
    // Position i of L is row `slot` of the first column: forward[slot] leads
    // to i (and yields L[i]), backward[i] leads to slot (and yields L[slot]).
    auto place = [&](uint32_t i, uint32_t* cursor) {
        const uint8_t c = b[i];
        const uint32_t slot = cursor[c]++;
        forward[slot] = i << 8 | c;
        backward[i] = slot << 8 | b[slot];
    };
    for (uint32_t i = 0; i < half; ++i) {
        place(i, lower);
        place(half + i, upper);
    }
    if (len % 2 != 0) place(len - 1, upper);

    // Forward: bytes 0, 1, ...; backward: bytes len - 1, len - 2, ...
    uint32_t f = forward[primary];
    uint32_t g = primary << 8 | b[primary];
    uint32_t lo = 0, hi = len;
    for (; lo < half; ++lo) {
        b[lo] = uint8_t(f);
        b[--hi] = uint8_t(g);
        f = forward[f >> 8];
        g = backward[g >> 8];
    }
    if (lo < hi) b[lo] = uint8_t(f);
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
    auto* b = static_cast<uint8_t*>(buf);
    const uint32_t primary = info->mPrimaryIndex;
    if (len < (1u << 24)) return qelkit::blockSortDecodeShort(b, len, primary);
    const uint64_t bytes = uint64_t(len) * 5;
    if (bytes > 0xFFFFFFFFull) return eqelOutOfMemory;
    auto* work = static_cast<uint8_t*>(qelAllocateFast(uint32_t(bytes)));
    if (work == nullptr) return eqelOutOfMemory;
    auto* next = reinterpret_cast<uint32_t*>(work);
    uint8_t* last = work + uint64_t(len) * 4;
    std::memcpy(last, b, len);

    // Stable sort of L's positions by byte: next[row] is the position in L of
    // the row's first byte.
    uint32_t start[256];
    qelkit::bucketStartsOf(last, len, start);
    for (uint32_t i = 0; i < len; ++i) next[start[last[i]]++] = i;

    uint32_t p = next[primary];
    for (uint32_t i = 0; i < len; ++i) {
        b[i] = last[p];
        p = next[p];
    }
    qelFree(&work);
    return eqelSucceeded;
}

}  // extern "C"
