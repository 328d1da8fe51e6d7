// The st_ hash table: separate chains of entries that keep each key's full
// hash. It takes its memory from the plain heap, not from the library's
// record allocation, and answers with plain integers.
#include <qelkit/qelcontainers.h>

#include <cstring>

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

Entry** allocateBins(int32_t count) {
    if (count <= 0 || uint64_t(count) > SIZE_MAX / sizeof(Entry*)) return nullptr;
    return static_cast<Entry**>(qelkit::heapCalloc(size_t(count) * sizeof(Entry*)));
}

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

// A number table's search, without a call: st_lookup on a number table is
// then a leaf that saves no registers, and it is short enough for the
// processor to have the memory accesses of several lookups under way at once
// (a caller's lookups of a large table wait on memory, not on instructions).
// b is the key's bin. A stored key equal to the key has the key as its hash:
// the hash test after the key test is the general search's test, in the
// other order.
inline Entry* findNumber(const Table* t, QEL_ST_DATA key, uint32_t b) {
    const uint32_t hash = uint32_t(key);
    for (Entry* e = t->mBins[b]; e != nullptr; e = e->mNext) {
        if (e->mKey == key && e->mHash == hash) return e;
    }
    return nullptr;
}

// Every other type's search, out of line: the calls it makes (a caller's
// hash and compare functions, strcmp) are what the number search avoids.
[[gnu::noinline]] Entry* findOther(const Table* t, QEL_ST_DATA key) {
    const uint32_t hash = hashOf(t, key);
    return findEntry(t, key, hash, binOf(t, hash));
}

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
bool addEntry(Table* t, QEL_ST_DATA key, QEL_ST_DATA record, uint32_t hash, uint32_t b) {
    auto* e = static_cast<Entry*>(qelkit::heapMalloc(sizeof(Entry)));
    if (e == nullptr) return false;
    // entries / bins > 5, without the division on every insert.
    if (int64_t(t->mNumEntries) >= 6 * int64_t(t->mNumBins)) {
        rehash(t);
        b = binOf(t, hash);
    }
    e->mHash = hash;
    e->mKey = key;
    e->mRecord = record;
    e->mNext = t->mBins[b];
    t->mBins[b] = e;
    ++t->mNumEntries;
    return true;
}

void freeChains(Entry** bins, int32_t count) {
    forEachEntry(bins, count, [](Entry* e) { qelkit::heapFree(e); });
}

int32_t QELCALLBACK deleteMarked(QEL_ST_DATA, QEL_ST_DATA record, QEL_ST_DATA marker) {
    return record == marker ? ST_DELETE : ST_CONTINUE;
}

}  // namespace

extern "C" {

QEL_ST_TABLE* QELCAPI st_init_table_with_size(const QEL_ST_HASH_TYPE* type, int32_t size) {
    const int32_t count = binCountFor(size);
    if (type == nullptr || count == 0) return nullptr;
    auto* t = static_cast<Table*>(qelkit::heapMalloc(sizeof(Table)));
    if (t == nullptr) return nullptr;
    t->mBins = allocateBins(count);
    if (t->mBins == nullptr) {
        qelkit::heapFree(t);
        return nullptr;
    }
    t->mType = type;
    t->mNumBins = count;
    t->mNumEntries = 0;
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
    freeChains(table->mBins, table->mNumBins);
    qelkit::heapFree(table->mBins);
    qelkit::heapFree(table);
}

int32_t QELCAPI st_lookup(QEL_ST_TABLE* table, QEL_ST_DATA key, QEL_ST_DATA* pRecord) {
    const Entry* e = table->mType == &kNumType ? findNumber(table, key, binOf(table, uint32_t(key)))
                                               : findOther(table, key);
    if (e == nullptr) return 0;
    if (pRecord != nullptr) *pRecord = e->mRecord;
    return 1;
}

int32_t QELCAPI st_insert(QEL_ST_TABLE* table, QEL_ST_DATA key, QEL_ST_DATA record) {
    // The type's hash function is called once per insert.
    const uint32_t hash = hashOf(table, key);
    const uint32_t b = binOf(table, hash);
    Entry* e = table->mType == &kNumType ? findNumber(table, key, b) : findEntry(table, key, hash, b);
    if (e != nullptr) {
        e->mRecord = record;
        return 1;
    }
    addEntry(table, key, record, hash, b);
    return 0;
}

void QELCAPI st_add_direct(QEL_ST_TABLE* table, QEL_ST_DATA key, QEL_ST_DATA record) {
    const uint32_t hash = hashOf(table, key);
    addEntry(table, key, record, hash, binOf(table, hash));
}

int32_t QELCAPI st_delete(QEL_ST_TABLE* table, QEL_ST_DATA* pKey, QEL_ST_DATA* pRecord) {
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
            qelkit::heapFree(e);
            return 1;
        }
    }
    return 0;
}

int32_t QELCAPI st_delete_safe(QEL_ST_TABLE* table, QEL_ST_DATA* pKey, QEL_ST_DATA* pRecord,
                               QEL_ST_DATA marker) {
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
    auto* t = static_cast<Table*>(qelkit::heapMalloc(sizeof(Table)));
    if (t == nullptr) return nullptr;
    *t = *table;
    t->mBins = allocateBins(table->mNumBins);
    if (t->mBins == nullptr) {
        qelkit::heapFree(t);
        return nullptr;
    }
    for (int32_t i = 0; i < table->mNumBins; ++i) {
        for (const Entry* e = table->mBins[i]; e != nullptr; e = e->mNext) {
            auto* copy = static_cast<Entry*>(qelkit::heapMalloc(sizeof(Entry)));
            if (copy == nullptr) {
                freeChains(t->mBins, i + 1);
                qelkit::heapFree(t->mBins);
                qelkit::heapFree(t);
                return nullptr;
            }
            *copy = *e;
            copy->mNext = t->mBins[i];
            t->mBins[i] = copy;
        }
    }
    return t;
}

}  // extern "C"
