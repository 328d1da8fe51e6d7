// The st_ hash table: separate chains of entries that keep each key's full
// hash. It takes its memory from the plain heap, not from the library's
// record allocation, and answers with plain integers.
//
// The chains are the table: callers may walk them, and their order decides
// every answer. Beside them each table keeps an index of its own that the
// callers never see, an open-addressing array of (stored hash, entry) pairs
// with one pair for every linked entry. A lookup then costs one probe of that
// array and one load of the entry instead of a walk along a chain of
// separately allocated entries, each step of which waits on memory.
#include "containers/qelHashTable.h"

#include <qelkit/qelcontainers.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/qelHeap.h"

namespace {

using Entry = QEL_ST_ENTRY;
using Table = QEL_ST_TABLE;

// Bin counts: entry k is a prime just above 2^(k+3); the closing 0 stands for
// "no larger count".
constexpr int32_t kBinCounts[29] = {
    11,       19,        37,        67,        131,       283,       521,        1033,
    2053,     4099,      8219,      16427,     32771,     65581,     131101,     262147,
    524309,   1048583,   2097169,   4194319,   8388617,   16777259,  33554467,   67108879,
    134217757, 268435459, 536870923, 1073741909, 0};

// The bin count for a requested size: entry k for the smallest k with
// 8 * 2^k > size. Sizes from 2^30 on have none (0).
int32_t binCountFor(int32_t size) {
    for (int k = 0; k < 28; ++k) {
        if ((int64_t(8) << k) > size) return kBinCounts[k];
    }
    return 0;
}

#if defined(__SIZEOF_INT128__)
// hash mod bins is the hot step of every operation. The bin counts are
// known, so their remainders can be had by multiplication (Lemire's method
// for 32-bit operands: M = ceil(2^64 / d), h mod d = hi64(lo64(M h) d)).
constexpr uint64_t reciprocal(uint32_t d) { return UINT64_MAX / d + 1; }
constexpr uint64_t kReciprocals[28] = {
    reciprocal(11),        reciprocal(19),        reciprocal(37),        reciprocal(67),
    reciprocal(131),       reciprocal(283),       reciprocal(521),       reciprocal(1033),
    reciprocal(2053),      reciprocal(4099),      reciprocal(8219),      reciprocal(16427),
    reciprocal(32771),     reciprocal(65581),     reciprocal(131101),    reciprocal(262147),
    reciprocal(524309),    reciprocal(1048583),   reciprocal(2097169),   reciprocal(4194319),
    reciprocal(8388617),   reciprocal(16777259),  reciprocal(33554467),  reciprocal(67108879),
    reciprocal(134217757), reciprocal(268435459), reciprocal(536870923), reciprocal(1073741909)};

inline uint32_t binOf(const Table* t, uint32_t hash) {
    const uint32_t d = uint32_t(t->mNumBins);
    // Entry k lies between 2^(k+3) and 2^(k+4): its top bit names it.
    const int k = 31 - __builtin_clz(d) - 3;
    if (k >= 0 && k < 28 && uint32_t(kBinCounts[k]) == d) {
        const uint64_t low = kReciprocals[k] * hash;
        return uint32_t((static_cast<unsigned __int128>(low) * d) >> 64);
    }
    return hash % d;
}
#else
inline uint32_t binOf(const Table* t, uint32_t hash) { return hash % uint32_t(t->mNumBins); }
#endif

// ---- the built-in hash types

int32_t QELCALLBACK numCompare(QEL_ST_DATA a, QEL_ST_DATA b) { return a != b; }
uint32_t QELCALLBACK numHash(QEL_ST_DATA key) { return uint32_t(key); }

// h = h * 997 + c over the text's bytes, taken as signed. Four bytes at a
// time the step is h * 997^4 + (c0 * 997^3 + c1 * 997^2 + c2 * 997 + c3):
// the terms of the bytes do not wait for each other, so the chain from one h
// to the next is one multiplication and one addition per four bytes instead
// of per byte (all arithmetic modulo 2^32, as byte by byte).
inline uint32_t textHash(const char* text) {
    constexpr uint32_t p1 = 997u, p2 = p1 * p1, p3 = p2 * p1, p4 = p3 * p1;
    auto c = [](char ch) { return uint32_t(int32_t(int8_t(ch))); };
    const char* p = text;
    uint32_t h = 0;
    for (;; p += 4) {
        if (p[0] == '\0') break;
        if (p[1] == '\0') {
            h = h * p1 + c(p[0]);
            break;
        }
        if (p[2] == '\0') {
            h = h * p2 + (c(p[0]) * p1 + c(p[1]));
            break;
        }
        if (p[3] == '\0') {
            h = h * p3 + (c(p[0]) * p2 + c(p[1]) * p1 + c(p[2]));
            break;
        }
        h = h * p4 + (c(p[0]) * p3 + c(p[1]) * p2 + c(p[2]) * p1 + c(p[3]));
    }
    // h >> 5 as a signed, sign-propagating shift.
    return h + uint32_t(int32_t(h) >> 5);
}

int32_t QELCALLBACK strCompare(QEL_ST_DATA a, QEL_ST_DATA b) {
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}
uint32_t QELCALLBACK strHash(QEL_ST_DATA key) { return textHash(reinterpret_cast<const char*>(key)); }

constexpr QEL_ST_HASH_TYPE kNumType = {numCompare, numHash};
constexpr QEL_ST_HASH_TYPE kStrType = {strCompare, strHash};

// The type's functions, called directly for the built-in types.
inline uint32_t hashOf(const Table* t, QEL_ST_DATA key) {
    if (t->mType == &kNumType) return uint32_t(key);
    if (t->mType == &kStrType) return textHash(reinterpret_cast<const char*>(key));
    return t->mType->mHash(key);
}

inline bool sameKey(const Table* t, QEL_ST_DATA key, QEL_ST_DATA stored) {
    if (key == stored) return true;
    if (t->mType == &kNumType) return false;
    if (t->mType == &kStrType)
        return std::strcmp(reinterpret_cast<const char*>(key), reinterpret_cast<const char*>(stored)) == 0;
    return t->mType->mCompare(key, stored) == 0;
}

// A zero-filled block. Large blocks come fresh from the system, and calloc
// leaves them untouched, as they are zero already: the first read of each
// page then maps a shared page of zeros and the first write faults a second
// time to replace it. The bins and the index are read before they are
// written (a bin's head before the new entry goes there, a slot before a
// pair goes there), so they are cleared here, one fault per page.
void* allocateZeroed(size_t size) {
    void* block = qelkit::heapMalloc(size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

Entry** allocateBins(int32_t count) {
    if (count <= 0 || uint64_t(count) > SIZE_MAX / sizeof(Entry*)) return nullptr;
    return static_cast<Entry**>(allocateZeroed(size_t(count) * sizeof(Entry*)));
}

// ---- the chains

// The first entry of bin b, in chain order, with the stored hash and an equal
// key: the answer of every lookup, which the index gives without the walk
// whenever it can.
inline Entry* findEntry(const Table* t, QEL_ST_DATA key, uint32_t hash, uint32_t b) {
    for (Entry* e = t->mBins[b]; e != nullptr; e = e->mNext) {
        if (e->mHash == hash) {
            // The compare reads the stored key's text: fetch the next entry
            // meanwhile, in case this one is not it.
            __builtin_prefetch(e->mNext);
            if (sameKey(t, key, e->mKey)) return e;
        }
    }
    return nullptr;
}

// The same for a number table, without a call. A stored key equal to the key
// has the key as its hash: the hash test after the key test is the general
// search's test, in the other order.
inline Entry* findNumber(const Table* t, QEL_ST_DATA key, uint32_t b) {
    const uint32_t hash = uint32_t(key);
    for (Entry* e = t->mBins[b]; e != nullptr; e = e->mNext) {
        if (e->mKey == key && e->mHash == hash) return e;
    }
    return nullptr;
}

// ---- the index

// Each slot is a tag and a link, kept in two arrays of one block: the tags
// alone are searched, and they are small enough to stay in the cache for
// tables the entries themselves have long outgrown (a miss, and the search
// that comes before every new entry, reads nothing else). A tag is the
// entry's stored hash, 0 marks a free slot, and hashes 0 and 1 both have
// tag 1 (their entries' stored hashes tell them apart). A link is the
// entry's address; its low bit (entries are blocks of pointer alignment, so
// it is free) says that another slot holds the same hash. A lookup that
// meets such a slot cannot tell from the index alone which entry the chain
// would give first (equal keys added with st_add_direct, a type whose
// compare calls different key words equal, a key inserted again after
// st_delete_safe marked its entry; and the order of such entries turns over
// at every rehash), so it walks the chain. Every other lookup meets at most
// one slot of its hash, which is then the one entry the chain walk would
// compare the key with: the index gives the same answer after the same calls
// of the type's functions.
constexpr uintptr_t kShared = 1;
static_assert(alignof(Entry) >= 2, "an entry's address has its low bit free");

inline Entry* entryOf(uintptr_t link) { return reinterpret_cast<Entry*>(link & ~kShared); }
inline uint32_t tagOf(uint32_t hash) { return hash > 1 ? hash : 1; }

// 2^bits slots, no more than three quarters of them taken, so that a search
// soon meets a free slot. Linear probing from the top bits of the tag times
// 2^32 / phi: hashes that differ little (consecutive numbers, numbers alike
// in their low bits) still spread. Every taken slot is reached from its home
// slot through taken slots only, so a free slot ends a search, and all slots
// of one hash lie in the run of taken slots from their common home.
struct Index {
    uint32_t* tags;  // null: no index, the chains answer alone
    uintptr_t* links;
    uint32_t bits;
    uint32_t used;
    // The chains hold entries the index has not got: memory for it ran out
    // and it was given up, to be built again from the chains.
    bool stale;
};

// What st_init_* and st_copy hand out: the public record first, so that a
// table's address is also its block's.
struct Block {
    Table table;
    Index index;
};
inline Index& indexOf(Table* t) { return reinterpret_cast<Block*>(t)->index; }
inline const Index& indexOf(const Table* t) { return reinterpret_cast<const Block*>(t)->index; }

constexpr uint32_t kMinBits = 4, kMaxBits = 31;
constexpr size_t kSlotBytes = sizeof(uint32_t) + sizeof(uintptr_t);

inline uint32_t homeOf(uint32_t tag, uint32_t bits) { return (tag * 0x9E3779B9u) >> (32 - bits); }
inline uint32_t maskOf(uint32_t bits) { return (uint32_t(1) << bits) - 1; }
inline uint32_t limitOf(uint32_t bits) { return (uint32_t(1) << bits) / 4 * 3; }

// The fewest bits whose index holds n pairs; kMaxBits + 1 when none does.
uint32_t bitsFor(uint32_t n) {
    uint32_t bits = kMinBits;
    while (bits <= kMaxBits && limitOf(bits) < n) ++bits;
    return bits;
}

// A zeroed index of 2^bits slots, or one with null tags.
Index allocateIndex(uint32_t bits) {
    if (bits > kMaxBits || (size_t(1) << bits) > SIZE_MAX / kSlotBytes) return {};
    const size_t count = size_t(1) << bits;
    auto* tags = static_cast<uint32_t*>(allocateZeroed(count * kSlotBytes));
    if (tags == nullptr) return {};
    // count * 4 bytes of tags keep the links aligned, count being at least 16.
    return {tags, reinterpret_cast<uintptr_t*>(tags + count), bits, 0, false};
}

void dropIndex(Index& x) {
    qelkit::heapFree(x.tags);
    x = {nullptr, nullptr, 0, 0, true};
}

// Whether slot i holds the hash of tag (which a tag of 1 cannot tell alone).
inline bool holds(const Index& x, uint32_t i, uint32_t tag, uint32_t hash) {
    return x.tags[i] == tag && (tag != 1 || entryOf(x.links[i])->mHash == hash);
}

// Puts a pair into the first free slot from its home, marking it and every
// slot of the same hash on the way as shared. There is room.
void place(Index& x, uint32_t hash, uintptr_t link) {
    const uint32_t mask = maskOf(x.bits), tag = tagOf(hash);
    uint32_t i = homeOf(tag, x.bits);
    for (; x.tags[i] != 0; i = (i + 1) & mask) {
        if (holds(x, i, tag, hash)) {
            x.links[i] |= kShared;
            link |= kShared;
        }
    }
    x.tags[i] = tag;
    x.links[i] = link;
    ++x.used;
}

// Doubles the index; the pairs keep their marks, which stay true. Without
// memory the index is given up and the chains answer alone.
bool grow(Index& x) {
    Index y = allocateIndex(x.bits + 1);
    if (y.tags == nullptr) {
        dropIndex(x);
        return false;
    }
    const uint32_t mask = maskOf(y.bits), oldCount = uint32_t(1) << x.bits;
    // With homes from the top bits, old slot order is nearly new slot order:
    // the writes go along the new arrays rather than all over them.
    for (uint32_t j = 0; j < oldCount; ++j) {
        const uint32_t tag = x.tags[j];
        if (tag == 0) continue;
        uint32_t i = homeOf(tag, y.bits);
        while (y.tags[i] != 0) i = (i + 1) & mask;
        y.tags[i] = tag;
        y.links[i] = x.links[j];
    }
    y.used = x.used;
    qelkit::heapFree(x.tags);
    x = y;
    return true;
}

bool makeRoom(Index& x) { return x.used < limitOf(x.bits) || grow(x); }

// Builds an index given up earlier from the chains, or leaves it given up.
void rebuild(Table* t) {
    Index& x = indexOf(t);
    const Index y = allocateIndex(bitsFor(uint32_t(t->mNumEntries > 0 ? t->mNumEntries : 0)));
    if (y.tags == nullptr) return;
    x = y;
    // Marked entries are linked but not counted: the index may still grow.
    for (int32_t i = 0; i < t->mNumBins; ++i) {
        for (Entry* e = t->mBins[i]; e != nullptr; e = e->mNext) {
            if (!makeRoom(x)) return;
            place(x, e->mHash, uintptr_t(e));
        }
    }
}

// Takes an entry just linked into its chain into the index.
void indexAdd(Table* t, Entry* e) {
    Index& x = indexOf(t);
    if (x.tags == nullptr) {
        if (x.stale) {
            rebuild(t);  // which finds the entry in its chain
            return;
        }
        x = allocateIndex(kMinBits);
        if (x.tags == nullptr) {
            x.stale = true;
            return;
        }
    } else if (!makeRoom(x)) {
        return;
    }
    place(x, e->mHash, uintptr_t(e));
}

// Takes an entry just unlinked from its chain out of the index. The slots
// after it that it no longer lets their searches reach move back into the
// gap; if one slot of its hash is left, that one is no longer shared.
void indexRemove(Table* t, const Entry* e) {
    Index& x = indexOf(t);
    if (x.tags == nullptr) return;
    const uint32_t mask = maskOf(x.bits), hash = e->mHash, tag = tagOf(hash), none = ~uint32_t(0);
    uint32_t at = none, other = none, others = 0;
    for (uint32_t i = homeOf(tag, x.bits); x.tags[i] != 0; i = (i + 1) & mask) {
        if (x.tags[i] != tag) continue;
        if (entryOf(x.links[i]) == e) {
            at = i;
            if ((x.links[i] & kShared) == 0) break;  // no other slot has its hash
        } else if (holds(x, i, tag, hash)) {
            other = i;
            ++others;
        }
    }
    if (at == none) {
        // An entry the index never had: it cannot be trusted any further.
        dropIndex(x);
        return;
    }
    if (others == 1) x.links[other] &= ~kShared;
    uint32_t gap = at;
    for (uint32_t j = (gap + 1) & mask; x.tags[j] != 0; j = (j + 1) & mask) {
        // Slot j may move to the gap when its home is not after the gap.
        const uint32_t home = homeOf(x.tags[j], x.bits);
        if (((j - home) & mask) >= ((j - gap) & mask)) {
            x.tags[gap] = x.tags[j];
            x.links[gap] = x.links[j];
            gap = j;
        }
    }
    x.tags[gap] = 0;
    x.links[gap] = 0;
    --x.used;
}

// The index's answer: the entry, or null when no entry has the key (a free
// slot before any slot of the hash, or the one entry of that hash has another
// key). walk is set, and null returned, when the chain must decide.
template <class Same>
inline Entry* probe(const Index& x, uint32_t hash, Same same, bool& walk) {
    const uint32_t mask = maskOf(x.bits), want = tagOf(hash);
    for (uint32_t i = homeOf(want, x.bits);; i = (i + 1) & mask) {
        const uint32_t tag = x.tags[i];
        if (tag == 0) return nullptr;
        if (tag != want) continue;
        const uintptr_t link = x.links[i];
        Entry* e = entryOf(link);
        if (want == 1 && e->mHash != hash) continue;
        if ((link & kShared) != 0) {
            walk = true;
            return nullptr;
        }
        return same(e->mKey) ? e : nullptr;
    }
}

// A number table's search, without a call: st_lookup on a number table is
// then short enough for the processor to have the memory accesses of several
// lookups under way at once (a caller's lookups of a large table wait on
// memory, not on instructions).
inline Entry* findNumberKey(const Table* t, QEL_ST_DATA key) {
    const Index& x = indexOf(t);
    const uint32_t hash = uint32_t(key);
    if (x.tags != nullptr) {
        bool walk = false;
        Entry* e = probe(x, hash, [key](QEL_ST_DATA stored) { return stored == key; }, walk);
        if (!walk) return e;
    }
    return findNumber(t, key, binOf(t, hash));
}

// Every other type's search, out of line: the calls it makes (a caller's
// hash and compare functions, strcmp) are what the number search avoids.
[[gnu::noinline]] Entry* findKey(const Table* t, QEL_ST_DATA key, uint32_t hash) {
    const Index& x = indexOf(t);
    if (x.tags != nullptr) {
        bool walk = false;
        Entry* e = probe(x, hash, [t, key](QEL_ST_DATA stored) { return sameKey(t, key, stored); }, walk);
        if (!walk) return e;
    }
    return findEntry(t, key, hash, binOf(t, hash));
}

inline Entry* find(const Table* t, QEL_ST_DATA key, uint32_t hash) {
    return t->mType == &kNumType ? findNumberKey(t, key) : findKey(t, key, hash);
}

// ---- walks over the whole table

// The walks over the whole table (rehash, release) take the entries of
// kLanes bins at a time: the chains are far apart in memory and each step
// along one waits for the entry before it, so their walks are interleaved,
// one step on every chain in turn, and kLanes loads are under way at once.
// The entries are then handled in bin order and chain order, as one walk
// would meet them. A chain longer than kDeep goes on one entry at a time from
// where the interleaved walk left it.
constexpr int32_t kLanes = 16;
constexpr int32_t kDeep = 16;

struct Lanes {
    Entry* got[kLanes][kDeep];
    int32_t count[kLanes];
    Entry* rest[kLanes];  // the first entry not gathered, or null
};

// Gathers the chains of bins[first .. first + lanes), and asks for the heads
// of the block after them.
void gather(Entry* const* bins, int32_t first, int32_t lanes, int32_t binCount, Lanes& l) {
    for (int32_t i = first + kLanes; i < first + 2 * kLanes && i < binCount; ++i)
        __builtin_prefetch(bins[i]);
    bool more = false;
    for (int32_t c = 0; c < lanes; ++c) {
        l.rest[c] = bins[first + c];
        l.count[c] = 0;
        more |= l.rest[c] != nullptr;
    }
    for (int32_t d = 0; d < kDeep && more; ++d) {
        more = false;
        for (int32_t c = 0; c < lanes; ++c) {
            Entry* e = l.rest[c];
            if (e == nullptr) continue;
            l.got[c][d] = e;
            l.count[c] = d + 1;
            l.rest[c] = e->mNext;
            more |= e->mNext != nullptr;
        }
    }
}

// Calls f(entry) for every entry of bins[0 .. binCount), bin by bin and along
// each chain; f may rewrite the entry's link or free it.
template <class F>
void forEachEntry(Entry* const* bins, int32_t binCount, F f) {
    Lanes l;
    for (int32_t first = 0; first < binCount; first += kLanes) {
        const int32_t lanes = binCount - first < kLanes ? binCount - first : kLanes;
        gather(bins, first, lanes, binCount, l);
        for (int32_t c = 0; c < lanes; ++c) {
            for (int32_t d = 0; d < l.count[c]; ++d) f(l.got[c][d]);
            Entry* e = l.rest[c];
            while (e != nullptr) {
                Entry* next = e->mNext;
                f(e);
                e = next;
            }
        }
    }
}

// Moves every entry, bin by bin and along each chain, to the head of its bin
// in a larger array. Without memory for that array the table stays as it is.
// The index does not depend on the bins.
void rehash(Table* t) {
    const int32_t count = binCountFor(t->mNumBins + 1);
    if (count == 0) return;
    Entry** bins = allocateBins(count);
    if (bins == nullptr) return;
    const int32_t oldCount = t->mNumBins;
    Entry** const oldBins = t->mBins;
    t->mNumBins = count;  // binOf reads the new count from here
    forEachEntry(oldBins, oldCount, [&](Entry* e) {
        const uint32_t b = binOf(t, e->mHash);
        e->mNext = bins[b];
        bins[b] = e;
    });
    t->mBins = bins;
    qelkit::heapFree(oldBins);
}

// Adds an entry for a key known to be new. Returns false, with the table
// unchanged, when there is no memory for the entry. The entry is taken
// before the rehash, so that a failed insert has not rearranged the bins.
bool addEntry(Table* t, QEL_ST_DATA key, QEL_ST_DATA record, uint32_t hash) {
    auto* e = static_cast<Entry*>(qelkit::heapMalloc(sizeof(Entry)));
    if (e == nullptr) return false;
    // entries / bins > 5, without the division on every insert.
    if (int64_t(t->mNumEntries) >= 6 * int64_t(t->mNumBins)) rehash(t);
    const uint32_t b = binOf(t, hash);
    e->mHash = hash;
    e->mKey = key;
    e->mRecord = record;
    e->mNext = t->mBins[b];
    t->mBins[b] = e;
    ++t->mNumEntries;
    indexAdd(t, e);
    return true;
}

void freeChains(Entry** bins, int32_t count) {
    forEachEntry(bins, count, [](Entry* e) { qelkit::heapFree(e); });
}

// The words of an index's block once its slots are no longer needed.
inline uintptr_t wordAt(const void* block, uint32_t i) {
    uintptr_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(block) + size_t(i) * sizeof w, sizeof w);
    return w;
}
inline void setWordAt(void* block, uint32_t i, uintptr_t w) {
    std::memcpy(static_cast<unsigned char*>(block) + size_t(i) * sizeof w, &w, sizeof w);
}
// Three quarters of the slots at most are taken, and two words for each
// fit in the block.
static_assert(2 * 3 * sizeof(uintptr_t) <= 4 * kSlotBytes, "an index's block holds two words per entry");

// Releases every entry and the index. The index lists the entries, so no
// load waits for another to learn the next; and they go back in the order
// of their addresses. The C library's allocator does work of its own for
// each freed block and merges freed neighbours later (glibc when a large
// block is next asked for, walking the blocks in the order they were
// freed): in address order both go along memory instead of waiting on it
// for every block. The sort takes no memory of its own: the addresses are
// packed at the start of the index's block and sorted by their offsets from
// the lowest, kDigit bits at a time, back and forth between that run and the
// next.
void freeEntries(Table* t) {
    Index& x = indexOf(t);
    if (x.tags == nullptr) {
        freeChains(t->mBins, t->mNumBins);
        return;
    }
    void* const block = x.tags;
    const uint32_t count = uint32_t(1) << x.bits;
    uint32_t n = 0;
    uintptr_t low = UINTPTR_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const uintptr_t link = x.links[i];
        if (link == 0) continue;
        const uintptr_t address = link & ~kShared;
        low = address < low ? address : low;
        setWordAt(block, n++, address);  // never beyond the links still to be read
    }
    uintptr_t spread = 0;
    for (uint32_t k = 0; k < n; ++k) spread |= wordAt(block, k) - low;
    const int zeros = spread == 0 ? 0 : std::countr_zero(spread);
    const int top = std::bit_width(spread);
    constexpr int kDigit = 11;
    constexpr uint32_t kValues = uint32_t(1) << kDigit;
    uint32_t from = 0, to = n;
    for (int shift = zeros; shift < top; shift += kDigit) {
        uint32_t start[kValues] = {};
        for (uint32_t k = 0; k < n; ++k) ++start[((wordAt(block, from + k) - low) >> shift) & (kValues - 1)];
        for (uint32_t v = 0, at = to; v < kValues; ++v) {
            const uint32_t size = start[v];
            start[v] = at;
            at += size;
        }
        for (uint32_t k = 0; k < n; ++k) {
            const uintptr_t address = wordAt(block, from + k);
            setWordAt(block, start[((address - low) >> shift) & (kValues - 1)]++, address);
        }
        std::swap(from, to);
    }
    for (uint32_t k = 0; k < n; ++k) qelkit::heapFree(reinterpret_cast<Entry*>(wordAt(block, from + k)));
    qelkit::heapFree(block);
    x = {};
}

int32_t QELCALLBACK deleteMarked(QEL_ST_DATA, QEL_ST_DATA record, QEL_ST_DATA marker) {
    return record == marker ? ST_DELETE : ST_CONTINUE;
}

}  // namespace

namespace qelkit::st {

IndexState indexState(const QEL_ST_TABLE* t) {
    const Index& x = indexOf(t);
    std::vector<const Entry*> linked;
    for (int32_t i = 0; i < t->mNumBins; ++i)
        for (const Entry* e = t->mBins[i]; e != nullptr; e = e->mNext) linked.push_back(e);
    if (x.tags == nullptr) {
        if (x.stale) return IndexState::kNone;
        return linked.empty() ? IndexState::kInStep : IndexState::kOutOfStep;
    }
    if (x.used != linked.size() || x.used > limitOf(x.bits)) return IndexState::kOutOfStep;
    std::sort(linked.begin(), linked.end());
    std::vector<const Entry*> indexed;
    std::vector<uint32_t> hashes;
    const uint32_t count = uint32_t(1) << x.bits, mask = maskOf(x.bits);
    for (uint32_t i = 0; i < count; ++i) {
        if ((x.tags[i] == 0) != (x.links[i] == 0)) return IndexState::kOutOfStep;
        if (x.tags[i] == 0) continue;
        const Entry* e = entryOf(x.links[i]);
        if (!std::binary_search(linked.begin(), linked.end(), e) || tagOf(e->mHash) != x.tags[i])
            return IndexState::kOutOfStep;
        for (uint32_t j = homeOf(x.tags[i], x.bits); j != i; j = (j + 1) & mask)
            if (x.tags[j] == 0) return IndexState::kOutOfStep;  // out of its search's reach
        indexed.push_back(e);
        hashes.push_back(e->mHash);
    }
    std::sort(indexed.begin(), indexed.end());
    if (std::adjacent_find(indexed.begin(), indexed.end()) != indexed.end()) return IndexState::kOutOfStep;
    std::sort(hashes.begin(), hashes.end());
    for (uint32_t i = 0; i < count; ++i) {
        if (x.tags[i] == 0) continue;
        const auto run = std::equal_range(hashes.begin(), hashes.end(), entryOf(x.links[i])->mHash);
        if (((x.links[i] & kShared) != 0) != (run.second - run.first > 1)) return IndexState::kOutOfStep;
    }
    return IndexState::kInStep;
}

}  // namespace qelkit::st

extern "C" {

QEL_ST_TABLE* QELCAPI st_init_table_with_size(const QEL_ST_HASH_TYPE* type, int32_t size) {
    const int32_t count = binCountFor(size);
    if (type == nullptr || count == 0) return nullptr;
    auto* block = static_cast<Block*>(qelkit::heapMalloc(sizeof(Block)));
    if (block == nullptr) return nullptr;
    Table* t = &block->table;
    t->mBins = allocateBins(count);
    if (t->mBins == nullptr) {
        qelkit::heapFree(block);
        return nullptr;
    }
    t->mType = type;
    t->mNumBins = count;
    t->mNumEntries = 0;
    block->index = {};  // made with the first entry
    return t;
}

QEL_ST_TABLE* QELCAPI st_init_table(const QEL_ST_HASH_TYPE* type) {
    return st_init_table_with_size(type, 0);
}

QEL_ST_TABLE* QELCAPI st_init_numtable(void) { return st_init_table(&kNumType); }

QEL_ST_TABLE* QELCAPI st_init_numtable_with_size(int32_t size) {
    return st_init_table_with_size(&kNumType, size);
}

QEL_ST_TABLE* QELCAPI st_init_strtable(void) { return st_init_table(&kStrType); }

QEL_ST_TABLE* QELCAPI st_init_strtable_with_size(int32_t size) {
    return st_init_table_with_size(&kStrType, size);
}

void QELCAPI st_free_table(QEL_ST_TABLE* table) {
    freeEntries(table);
    qelkit::heapFree(table->mBins);
    qelkit::heapFree(reinterpret_cast<Block*>(table));
}

int32_t QELCAPI st_lookup(QEL_ST_TABLE* table, QEL_ST_DATA key, QEL_ST_DATA* pRecord) {
    const Entry* e = find(table, key, hashOf(table, key));
    if (e == nullptr) return 0;
    if (pRecord != nullptr) *pRecord = e->mRecord;
    return 1;
}

int32_t QELCAPI st_insert(QEL_ST_TABLE* table, QEL_ST_DATA key, QEL_ST_DATA record) {
    // The type's hash function is called once per insert.
    const uint32_t hash = hashOf(table, key);
    // A new key's entry goes to the head of its bin: ask for the bin while
    // the index is searched.
    __builtin_prefetch(&table->mBins[binOf(table, hash)]);
    Entry* e = find(table, key, hash);
    if (e != nullptr) {
        e->mRecord = record;
        return 1;
    }
    addEntry(table, key, record, hash);
    return 0;
}

void QELCAPI st_add_direct(QEL_ST_TABLE* table, QEL_ST_DATA key, QEL_ST_DATA record) {
    addEntry(table, key, record, hashOf(table, key));
}

int32_t QELCAPI st_delete(QEL_ST_TABLE* table, QEL_ST_DATA* pKey, QEL_ST_DATA* pRecord) {
    // Deletions compare keys whatever their stored hashes: the chain decides.
    Entry** link = &table->mBins[binOf(table, hashOf(table, *pKey))];
    if (*link == nullptr) {
        if (pRecord != nullptr) *pRecord = 0;
        return 0;
    }
    for (Entry* e = *link; e != nullptr; link = &e->mNext, e = e->mNext) {
        if (sameKey(table, *pKey, e->mKey)) {
            *link = e->mNext;
            --table->mNumEntries;
            *pKey = e->mKey;
            if (pRecord != nullptr) *pRecord = e->mRecord;
            indexRemove(table, e);
            qelkit::heapFree(e);
            return 1;
        }
    }
    return 0;
}

int32_t QELCAPI st_delete_safe(QEL_ST_TABLE* table, QEL_ST_DATA* pKey, QEL_ST_DATA* pRecord,
                               QEL_ST_DATA marker) {
    // The marked entry keeps its place in the chain and in the index.
    Entry* e = table->mBins[binOf(table, hashOf(table, *pKey))];
    if (e == nullptr) {
        if (pRecord != nullptr) *pRecord = 0;
        return 0;
    }
    for (; e != nullptr; e = e->mNext) {
        if (e->mKey != marker && sameKey(table, *pKey, e->mKey)) {
            --table->mNumEntries;
            *pKey = e->mKey;
            if (pRecord != nullptr) *pRecord = e->mRecord;
            e->mKey = marker;
            e->mRecord = marker;
            return 1;
        }
    }
    return 0;
}

void QELCAPI st_cleanup_safe(QEL_ST_TABLE* table, QEL_ST_DATA marker) {
    // The marked entries came off the count when they were marked.
    const int32_t entries = table->mNumEntries;
    st_foreach(table, deleteMarked, marker);
    table->mNumEntries = entries;
}

void QELCAPI st_foreach(QEL_ST_TABLE* table, QEL_ST_FOREACH_FUNCTION function,
                        QEL_ST_DATA argument) {
    for (int32_t i = 0; i < table->mNumBins; ++i) {
        Entry** link = &table->mBins[i];
        while (*link != nullptr) {
            Entry* e = *link;
            switch (function(e->mKey, e->mRecord, argument)) {
            case ST_STOP:
                return;
            case ST_DELETE:
                *link = e->mNext;
                --table->mNumEntries;
                indexRemove(table, e);
                qelkit::heapFree(e);
                break;
            default:
                link = &e->mNext;
                break;
            }
        }
    }
}

QEL_ST_TABLE* QELCAPI st_copy(const QEL_ST_TABLE* table) {
    auto* block = static_cast<Block*>(qelkit::heapMalloc(sizeof(Block)));
    if (block == nullptr) return nullptr;
    Table* t = &block->table;
    Index& x = block->index;
    *t = *table;
    x = {};
    t->mBins = allocateBins(table->mNumBins);
    if (t->mBins == nullptr) {
        qelkit::heapFree(block);
        return nullptr;
    }
    // The copy's index has room for every entry from the start.
    const Index& from = indexOf(table);
    x = allocateIndex(bitsFor(from.tags != nullptr ? from.used : uint32_t(table->mNumEntries > 0 ? table->mNumEntries : 0)));
    auto copyChains = [&] {
        if (x.tags == nullptr) return false;
        for (int32_t i = 0; i < table->mNumBins; ++i) {
            for (const Entry* e = table->mBins[i]; e != nullptr; e = e->mNext) {
                auto* copy = static_cast<Entry*>(qelkit::heapMalloc(sizeof(Entry)));
                if (copy == nullptr) return false;
                *copy = *e;
                copy->mNext = t->mBins[i];
                t->mBins[i] = copy;
                if (!makeRoom(x)) return false;
                place(x, copy->mHash, uintptr_t(copy));
            }
        }
        return true;
    };
    if (!copyChains()) {
        freeChains(t->mBins, t->mNumBins);
        qelkit::heapFree(x.tags);
        qelkit::heapFree(t->mBins);
        qelkit::heapFree(block);
        return nullptr;
    }
    return t;
}

}  // extern "C"
