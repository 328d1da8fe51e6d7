// The st_ hash table: return values, bin counts, rehash, the walk and its
// answers, the safe delete, copies, out-of-memory behaviour, and the private
// index that must answer exactly as the chains do.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <qeltest.h>

#include "containers/qelHashTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

QEL_ST_DATA word(const char* s) { return reinterpret_cast<QEL_ST_DATA>(s); }

// The chains as they stand: (bin, key, record) in walk order.
struct Slot {
    int32_t bin;
    QEL_ST_DATA key, record;
    uint32_t hash;
    bool operator==(const Slot&) const = default;
};
std::vector<Slot> layout(const QEL_ST_TABLE* t) {
    std::vector<Slot> out;
    for (int32_t i = 0; i < t->mNumBins; ++i)
        for (const QEL_ST_ENTRY* e = t->mBins[i]; e != nullptr; e = e->mNext)
            out.push_back({i, e->mKey, e->mRecord, e->mHash});
    return out;
}

TEST(HashTable, BinCounts) {
    struct {
        int32_t size, bins;
    } cases[] = {{-5, 11}, {0, 11}, {7, 11}, {8, 19}, {15, 19}, {16, 37}, {1000, 1033}, {1 << 20, 2097169}};
    for (const auto& c : cases) {
        QEL_ST_TABLE* t = st_init_numtable_with_size(c.size);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->mNumBins, c.bins) << c.size;
        EXPECT_EQ(t->mNumEntries, 0);
        st_free_table(t);
    }
    // From 2^30 on there is no bin count.
    EXPECT_EQ(st_init_numtable_with_size(1 << 30), nullptr);
    EXPECT_EQ(st_init_strtable_with_size(0x7FFFFFFF), nullptr);
    QEL_ST_TABLE* t = st_init_table(nullptr);
    EXPECT_EQ(t, nullptr);
}

TEST(HashTable, InsertLookupAndRehash) {
    QEL_ST_TABLE* t = st_init_numtable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mNumBins, 11);
    for (QEL_ST_DATA k = 0; k < 66; ++k) EXPECT_EQ(st_insert(t, k * 11, k), 0);
    EXPECT_EQ(t->mNumBins, 11);  // 66 entries: 6 per bin, the rehash comes with the next
    EXPECT_EQ(st_insert(t, 1000, 1), 0);
    EXPECT_EQ(t->mNumBins, 19);
    EXPECT_EQ(t->mNumEntries, 67);
    // The rehash walked bin 0 (all 66 keys, newest first) and put each at the
    // head of its new bin: the chains come out oldest first.
    EXPECT_EQ(t->mBins[0]->mKey, 0u);
    EXPECT_EQ(t->mBins[0]->mNext->mKey, 19u * 11);

    QEL_ST_DATA r = 0;
    EXPECT_EQ(st_insert(t, 55, 500), 1);
    EXPECT_EQ(t->mNumEntries, 67);
    EXPECT_EQ(st_lookup(t, 55, &r), 1);
    EXPECT_EQ(r, 500u);
    EXPECT_EQ(st_lookup(t, 56, &r), 0);
    EXPECT_EQ(st_lookup(t, 55, nullptr), 1);
    st_free_table(t);
}

TEST(HashTable, StringHashAndKeys) {
    QEL_ST_TABLE* t = st_init_strtable();
    ASSERT_NE(t, nullptr);
    struct {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 100},
        {"\xff", 0xFFFFFFFEu},             // bytes are signed: h = -1, then -1 + (-1 >> 5)
        {"ab", 97 * 997 + 98 + ((97 * 997 + 98) >> 5)},
    };
    for (const auto& c : cases) {
        st_insert(t, word(c.text), 1);
        ASSERT_NE(t->mBins[c.hash % 11], nullptr) << c.text;
        EXPECT_EQ(t->mBins[c.hash % 11]->mHash, c.hash) << c.text;
    }
    // Equal texts at different addresses are the same key; st_delete gives the
    // stored pointer back so that a caller can free the key it owns.
    const char stored[] = "some key";
    char other[] = "some key";
    EXPECT_EQ(st_insert(t, word(stored), 7), 0);
    EXPECT_EQ(st_insert(t, word(other), 8), 1);
    QEL_ST_DATA key = word(other), record = 0;
    EXPECT_EQ(st_delete(t, &key, &record), 1);
    EXPECT_EQ(key, word(stored));
    EXPECT_EQ(record, 8u);
    EXPECT_EQ(st_lookup(t, word(stored), nullptr), 0);
    st_free_table(t);
}

// The text hash byte by byte, as the definition reads: the oracle of the
// table's faster form, on random texts of every length up to 40 and bytes
// of both signs.
uint32_t textHashByteByByte(const char* text) {
    int32_t h = 0;
    for (const char* p = text; *p; ++p) h = int32_t(uint32_t(h) * 997u + uint32_t(int32_t(int8_t(*p))));
    return uint32_t(h) + uint32_t(h >> 5);
}

TEST(HashTable, StringHashMatchesItsDefinition) {
    std::mt19937 rng(12);
    QEL_ST_TABLE* t = st_init_strtable();
    ASSERT_NE(t, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 41, ' ');
        for (char& ch : s) ch = char(1 + rng() % 255);
        texts.push_back(s);
    }
    for (const std::string& s : texts) {
        st_add_direct(t, word(s.c_str()), 0);
        const uint32_t want = textHashByteByByte(s.c_str());
        const QEL_ST_ENTRY* head = t->mBins[want % uint32_t(t->mNumBins)];
        ASSERT_NE(head, nullptr);
        ASSERT_EQ(head->mKey, word(s.c_str()));  // the newest entry heads its bin
        ASSERT_EQ(head->mHash, want) << s.size();
    }
    st_free_table(t);
}

TEST(HashTable, DeleteResults) {
    QEL_ST_TABLE* t = st_init_numtable();
    ASSERT_NE(t, nullptr);
    st_insert(t, 3, 30);
    QEL_ST_DATA key = 4, record = 99;
    EXPECT_EQ(st_delete(t, &key, &record), 0);  // an empty bin nulls the record
    EXPECT_EQ(record, 0u);
    key = 14, record = 99;                      // bin 3, which holds 3 only
    EXPECT_EQ(st_delete(t, &key, &record), 0);
    EXPECT_EQ(record, 99u);
    key = 3;
    EXPECT_EQ(st_delete(t, &key, nullptr), 1);
    EXPECT_EQ(t->mNumEntries, 0);
    st_free_table(t);
}

TEST(HashTable, SafeDeleteAndCleanup) {
    static const char marker[] = "(deleted)";
    for (bool strings : {false, true}) {
        QEL_ST_TABLE* t = strings ? st_init_strtable() : st_init_numtable();
        ASSERT_NE(t, nullptr);
        const QEL_ST_DATA m = strings ? word(marker) : QEL_ST_DATA(0xDEAD);
        static const char* texts[] = {"k0", "k1", "k2", "k3", "k4", "k5"};
        for (int i = 0; i < 6; ++i) st_insert(t, strings ? word(texts[i]) : QEL_ST_DATA(i), QEL_ST_DATA(i + 100));
        QEL_ST_DATA key = strings ? word("k2") : 2, record = 0;
        EXPECT_EQ(st_delete_safe(t, &key, &record, m), 1);
        EXPECT_EQ(record, 102u);
        EXPECT_EQ(t->mNumEntries, 5);
        EXPECT_EQ(st_lookup(t, strings ? word("k2") : 2, nullptr), 0);
        key = strings ? word("k2") : 2;
        EXPECT_EQ(st_delete_safe(t, &key, &record, m), 0);  // marked already
        size_t entries = layout(t).size();
        EXPECT_EQ(entries, 6u);  // still linked
        st_cleanup_safe(t, m);
        EXPECT_EQ(layout(t).size(), 5u);
        EXPECT_EQ(t->mNumEntries, 5);
        st_free_table(t);
    }
}

int32_t QELCALLBACK stopAtOnce(QEL_ST_DATA, QEL_ST_DATA, QEL_ST_DATA arg) {
    ++*reinterpret_cast<int*>(arg);
    return ST_STOP;
}

TEST(HashTable, ForeachStops) {
    QEL_ST_TABLE* t = st_init_numtable();
    ASSERT_NE(t, nullptr);
    for (QEL_ST_DATA k = 0; k < 20; ++k) st_insert(t, k, k);
    int calls = 0;
    st_foreach(t, stopAtOnce, reinterpret_cast<QEL_ST_DATA>(&calls));
    EXPECT_EQ(calls, 1);
    st_free_table(t);
}

// ---- random operations against a model

// The straightforward table the rules describe, as a second implementation:
// bins of vectors with the chain head at the front, hash mod bins by
// division. Our table must agree with it entry by entry, order included.
struct Reference {
    const QEL_ST_HASH_TYPE* type;
    std::vector<std::vector<Slot>> bins;
    static int32_t next(int32_t bins) {
        static const int32_t counts[] = {11, 19, 37, 67, 131, 283, 521, 1033, 2053, 4099, 8219, 16427, 32771, 65581};
        for (int32_t c : counts)
            if (c > bins) return c;
        return 0;
    }
    size_t size() const {
        size_t n = 0;
        for (const auto& b : bins) n += b.size();
        return n;
    }
    void add(QEL_ST_DATA key, QEL_ST_DATA record, int32_t& entries) {
        if (entries / int32_t(bins.size()) > 5) {
            std::vector<std::vector<Slot>> grown(size_t(next(int32_t(bins.size()))));
            for (const auto& b : bins)
                for (const Slot& s : b) {
                    auto& chain = grown[s.hash % grown.size()];
                    chain.insert(chain.begin(), {int32_t(s.hash % grown.size()), s.key, s.record, s.hash});
                }
            bins.swap(grown);
        }
        const uint32_t h = type->mHash(key);
        auto& chain = bins[h % bins.size()];
        chain.insert(chain.begin(), {int32_t(h % bins.size()), key, record, h});
        ++entries;
    }
    bool same(QEL_ST_DATA a, QEL_ST_DATA b) const { return a == b || type->mCompare(a, b) == 0; }
    std::vector<Slot> flat() const {
        std::vector<Slot> out;
        for (const auto& b : bins) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

// Numbers that collide a lot: hash mod 7 makes long chains and equal stored
// hashes for different keys.
int32_t QELCALLBACK clumpCompare(QEL_ST_DATA a, QEL_ST_DATA b) { return a != b; }
uint32_t QELCALLBACK clumpHash(QEL_ST_DATA key) { return uint32_t(key % 7) * 0x9E3779B1u; }
const QEL_ST_HASH_TYPE kClump = {clumpCompare, clumpHash};

// The keys of a random run. Number tables take the index itself; string
// tables store a pointer to one copy of a text and are asked with another
// copy at another address, so that equal texts must count as one key.
struct Keys {
    explicit Keys(bool texts, size_t n) : strings(texts) {
        if (!strings) return;
        for (size_t i = 0; i < n; ++i) {
            stored.push_back("key-" + std::to_string(i * 7919 % 100003) + "/" + std::to_string(i));
            probe.push_back(stored.back());
        }
    }
    QEL_ST_DATA storedWord(size_t i) const { return strings ? word(stored[i].c_str()) : QEL_ST_DATA(i); }
    QEL_ST_DATA probeWord(size_t i) const { return strings ? word(probe[i].c_str()) : QEL_ST_DATA(i); }
    size_t index(QEL_ST_DATA key) const {
        if (!strings) return size_t(key);
        const char* text = reinterpret_cast<const char*>(key);
        return size_t(std::strtoul(std::strchr(text, '/') + 1, nullptr, 10));
    }
    bool strings;
    std::vector<std::string> stored, probe;  // never resized after construction
};

struct Walk {
    const Keys* keys;
    QEL_ST_TABLE* table;
    QEL_ST_DATA marker;
    uint32_t seed;
    std::vector<size_t> deleted, marked;
};

// Deletes some entries by its answer and marks others with st_delete_safe as
// it goes: both are allowed while the table is being walked.
int32_t QELCALLBACK walkStep(QEL_ST_DATA key, QEL_ST_DATA record, QEL_ST_DATA arg) {
    Walk& w = *reinterpret_cast<Walk*>(arg);
    if (key == w.marker) return ST_CONTINUE;
    const size_t i = w.keys->index(key);
    const uint32_t r = (uint32_t(i) * 2654435761u) ^ w.seed;
    if (r % 7 == 0) {
        w.deleted.push_back(i);
        return ST_DELETE;
    }
    if (r % 7 == 1) {
        QEL_ST_DATA k = w.keys->probeWord(i), rec = 0;
        if (st_delete_safe(w.table, &k, &rec, w.marker) == 1) {
            EXPECT_EQ(k, key);
            EXPECT_EQ(rec, record);
            w.marked.push_back(i);
        }
    }
    return ST_CONTINUE;
}

const char kMarkerText[] = "(marked: never a key)";

TEST(HashTable, RandomOperationsMatchTheModels) {
    constexpr size_t kKeys = 4000;
    enum { kNumbers, kClumps, kStrings };
    for (int typeIndex : {kNumbers, kClumps, kStrings}) {
        std::mt19937 rng(5150 + typeIndex);
        const Keys keys(typeIndex == kStrings, kKeys);
        QEL_ST_TABLE* t = typeIndex == kNumbers ? st_init_numtable()
                          : typeIndex == kClumps ? st_init_table(&kClump)
                                                 : st_init_strtable();
        ASSERT_NE(t, nullptr);
        // Far from any number key and never a text key.
        const QEL_ST_DATA marker = keys.strings ? word(kMarkerText) : QEL_ST_DATA(0xFFFFFFF0u);
        std::unordered_map<size_t, QEL_ST_DATA> model;
        Reference ref{t->mType, std::vector<std::vector<Slot>>(11)};
        int32_t refEntries = 0;
        for (int step = 0; step < 30000; ++step) {
            const size_t i = rng() % (step < 15000 ? kKeys : 1200);
            const QEL_ST_DATA record = rng();
            const uint32_t op = rng() % 1000;
            if (op < 600) {
                const bool present = model.count(i) != 0;
                // A present key may be named by another copy of its text.
                const QEL_ST_DATA key = present && (record & 1) ? keys.probeWord(i) : keys.storedWord(i);
                ASSERT_EQ(st_insert(t, key, record), present ? 1 : 0) << step;
                model[i] = record;
                if (present) {
                    for (auto& b : ref.bins)
                        for (Slot& s : b)
                            if (s.hash == ref.type->mHash(key) && ref.same(key, s.key)) s.record = record;
                } else {
                    ref.add(key, record, refEntries);
                }
            } else if (op < 800) {
                QEL_ST_DATA k = keys.probeWord(i), rec = 12345;
                const bool present = model.count(i) != 0;
                ASSERT_EQ(st_delete(t, &k, &rec), present ? 1 : 0) << step;
                if (present) {
                    ASSERT_EQ(rec, model[i]);
                    ASSERT_EQ(k, keys.storedWord(i));  // the stored key word comes back
                    model.erase(i);
                    auto& chain = ref.bins[ref.type->mHash(k) % ref.bins.size()];
                    for (auto it = chain.begin(); it != chain.end(); ++it)
                        if (ref.same(k, it->key)) {
                            chain.erase(it);
                            break;
                        }
                    --refEntries;
                }
            } else if (op < 997) {
                QEL_ST_DATA rec = 0;
                const auto it = model.find(i);
                ASSERT_EQ(st_lookup(t, keys.probeWord(i), &rec), it != model.end() ? 1 : 0) << step;
                if (it != model.end()) ASSERT_EQ(rec, it->second);
            } else {
                // A walk that deletes and marks as it goes, then the clean-up.
                Walk w{&keys, t, marker, uint32_t(rng()), {}, {}};
                st_foreach(t, walkStep, reinterpret_cast<QEL_ST_DATA>(&w));
                ASSERT_EQ(t->mNumEntries, int32_t(model.size() - w.deleted.size() - w.marked.size()));
                st_cleanup_safe(t, marker);
                auto gone = [&](size_t k) {
                    return std::find(w.deleted.begin(), w.deleted.end(), k) != w.deleted.end() ||
                           std::find(w.marked.begin(), w.marked.end(), k) != w.marked.end();
                };
                for (size_t k : w.deleted) model.erase(k);
                for (size_t k : w.marked) model.erase(k);
                for (auto& b : ref.bins) std::erase_if(b, [&](const Slot& s) { return gone(keys.index(s.key)); });
                refEntries = int32_t(ref.size());
            }
            ASSERT_EQ(t->mNumEntries, int32_t(model.size())) << step;
            ASSERT_EQ(t->mNumBins, int32_t(ref.bins.size())) << step;
            if (step % 250 == 0 || op >= 997) ASSERT_EQ(layout(t), ref.flat()) << step;
        }
        EXPECT_GE(t->mNumBins, 131);  // the run went through several rehashes

        // A copy holds the same entries with each chain reversed.
        QEL_ST_TABLE* c = st_copy(t);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->mNumBins, t->mNumBins);
        EXPECT_EQ(c->mNumEntries, t->mNumEntries);
        EXPECT_EQ(c->mType, t->mType);
        for (int32_t b = 0; b < t->mNumBins; ++b) {
            std::vector<Slot> x, y;
            for (const QEL_ST_ENTRY* e = t->mBins[b]; e; e = e->mNext) x.push_back({b, e->mKey, e->mRecord, e->mHash});
            for (const QEL_ST_ENTRY* e = c->mBins[b]; e; e = e->mNext) y.push_back({b, e->mKey, e->mRecord, e->mHash});
            std::reverse(y.begin(), y.end());
            ASSERT_EQ(x, y) << b;
        }
        st_free_table(c);
        st_free_table(t);
    }
}

// ---- the index against the chains

// Hash types whose calls are counted, so that a test can see that answering
// from the index calls them exactly as the chain walk does.
int gHashCalls = 0, gCompareCalls = 0;

// Keys are equal when they agree but for their low three bits: equal keys
// with different words, as a caller's type may have. Only 4096 hashes for
// all classes, so different keys share hashes too.
uint32_t looseHashOf(QEL_ST_DATA key) { return (uint32_t(key >> 3) * 0x9E3779B1u) >> 20; }
int32_t looseCompareOf(QEL_ST_DATA a, QEL_ST_DATA b) { return (a >> 3) != (b >> 3); }
uint32_t QELCALLBACK looseHash(QEL_ST_DATA key) { return ++gHashCalls, looseHashOf(key); }
int32_t QELCALLBACK looseCompare(QEL_ST_DATA a, QEL_ST_DATA b) { return ++gCompareCalls, looseCompareOf(a, b); }
const QEL_ST_HASH_TYPE kLoose = {looseCompare, looseHash};

// Every key the same hash: one chain, every slot shared.
uint32_t constantHashOf(QEL_ST_DATA) { return 7; }
int32_t constantCompareOf(QEL_ST_DATA a, QEL_ST_DATA b) { return a != b; }
uint32_t QELCALLBACK constantHash(QEL_ST_DATA key) { return ++gHashCalls, constantHashOf(key); }
int32_t QELCALLBACK constantCompare(QEL_ST_DATA a, QEL_ST_DATA b) { return ++gCompareCalls, constantCompareOf(a, b); }
const QEL_ST_HASH_TYPE kConstant = {constantCompare, constantHash};

// A table's type as the oracle calls it, without counting.
struct Oracle {
    uint32_t (*hash)(QEL_ST_DATA);
    int32_t (*compare)(QEL_ST_DATA, QEL_ST_DATA);
    bool counted;

    static uint32_t numberHash(QEL_ST_DATA key) { return uint32_t(key); }
    static int32_t numberCompare(QEL_ST_DATA a, QEL_ST_DATA b) { return a != b; }
    static uint32_t textHash(QEL_ST_DATA key) { return textHashByteByByte(reinterpret_cast<const char*>(key)); }
    static int32_t textCompare(QEL_ST_DATA a, QEL_ST_DATA b) {
        return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    }

    // The chain walk as the rules read: in the key's bin, the first entry
    // with the key's hash and an equal key; compares counts the calls of
    // the type's compare it makes (none when the key words are the same).
    QEL_ST_ENTRY* find(const QEL_ST_TABLE* t, QEL_ST_DATA key, int* compares = nullptr) const {
        const uint32_t h = hash(key);
        for (QEL_ST_ENTRY* e = t->mBins[h % uint32_t(t->mNumBins)]; e != nullptr; e = e->mNext) {
            if (e->mHash != h) continue;
            if (e->mKey == key) return e;
            if (compares != nullptr) ++*compares;
            if (compare(key, e->mKey) == 0) return e;
        }
        return nullptr;
    }
    // What st_delete takes: the first entry of the bin with an equal key,
    // whatever its hash; st_delete_safe passes over marked entries.
    QEL_ST_ENTRY* findToDelete(const QEL_ST_TABLE* t, QEL_ST_DATA key, const QEL_ST_DATA* marker) const {
        for (QEL_ST_ENTRY* e = t->mBins[hash(key) % uint32_t(t->mNumBins)]; e != nullptr; e = e->mNext) {
            if (marker != nullptr && e->mKey == *marker) continue;
            if (e->mKey == key || compare(key, e->mKey) == 0) return e;
        }
        return nullptr;
    }
};

struct Visit {
    QEL_ST_TABLE* table;
    QEL_ST_DATA marker;
    uint32_t seed;
    int calls, stopAfter;
};

// Deletes, marks and stops as its seed says: all a walk's function may do.
int32_t QELCALLBACK visitStep(QEL_ST_DATA key, QEL_ST_DATA record, QEL_ST_DATA arg) {
    Visit& v = *reinterpret_cast<Visit*>(arg);
    if (++v.calls == v.stopAfter) return ST_STOP;
    if (key == v.marker) return ST_CONTINUE;
    const uint32_t r = (uint32_t(record) * 2654435761u) ^ v.seed;
    if (r % 5 == 0) return ST_DELETE;
    if (r % 5 == 1) {
        QEL_ST_DATA k = key, rec = 0;
        st_delete_safe(v.table, &k, &rec, v.marker);
    }
    return ST_CONTINUE;
}

size_t linkedCount(const QEL_ST_TABLE* t, QEL_ST_DATA marker, size_t* marked) {
    size_t n = 0;
    *marked = 0;
    for (int32_t i = 0; i < t->mNumBins; ++i)
        for (const QEL_ST_ENTRY* e = t->mBins[i]; e != nullptr; e = e->mNext) {
            ++n;
            if (e->mKey == marker) ++*marked;
        }
    return n;
}

// Random runs of every operation. After each, the answers of st_lookup and
// st_insert are the chain walk's (the same entry, the same number of calls
// of the type's functions), and the index holds exactly the linked entries.
// Duplicates come from st_add_direct, from keys equal under a loose compare
// and, in number tables on 64-bit hosts, from keys alike in their low 32 bits.
TEST(HashTable, IndexAnswersAsTheChainsDo) {
    enum { kNumbers, kStrings, kLooseKeys, kOneHash };
    constexpr size_t kKeys = 3000;
    const Keys texts(true, kKeys);
    for (int kind : {kNumbers, kStrings, kLooseKeys, kOneHash}) {
        SCOPED_TRACE(kind);
        std::mt19937 rng(77 + kind);
        const Oracle oracle = kind == kNumbers   ? Oracle{Oracle::numberHash, Oracle::numberCompare, false}
                              : kind == kStrings ? Oracle{Oracle::textHash, Oracle::textCompare, false}
                              : kind == kLooseKeys ? Oracle{looseHashOf, looseCompareOf, true}
                                                   : Oracle{constantHashOf, constantCompareOf, true};
        QEL_ST_TABLE* t = kind == kNumbers   ? st_init_numtable()
                          : kind == kStrings ? st_init_strtable()
                          : st_init_table(kind == kLooseKeys ? &kLoose : &kConstant);
        ASSERT_NE(t, nullptr);
        const size_t keyCount = kind == kOneHash ? 300 : kKeys;
        const QEL_ST_DATA marker = kind == kStrings ? word(kMarkerText) : QEL_ST_DATA(0x7FFF0000u);
        // A key to ask with: for texts another copy than the stored one.
        auto keyOf = [&](size_t i, bool probe) -> QEL_ST_DATA {
            if (kind == kStrings) return probe ? texts.probeWord(i) : texts.storedWord(i);
            QEL_ST_DATA k = QEL_ST_DATA(i);
            if (kind == kNumbers && sizeof(QEL_ST_DATA) > 4) k |= QEL_ST_DATA(i % 3) << 16 << 16;
            return k;
        };
        for (int step = 0; step < 12000; ++step) {
            const size_t i = rng() % (step < 6000 ? keyCount : keyCount / 4);
            const QEL_ST_DATA key = keyOf(i, rng() & 1);
            const QEL_ST_DATA record = rng() & 0x3FFFFFFF;
            const uint32_t op = rng() % 100;
            int compares = 0;
            gHashCalls = gCompareCalls = 0;
            if (op < 35) {
                QEL_ST_ENTRY* const e = oracle.find(t, key, &compares);
                const int32_t entries = t->mNumEntries;
                ASSERT_EQ(st_insert(t, key, record), e != nullptr ? 1 : 0) << step;
                if (e != nullptr) {
                    ASSERT_EQ(e->mRecord, record) << step;
                    ASSERT_EQ(t->mNumEntries, entries);
                } else {
                    ASSERT_EQ(t->mNumEntries, entries + 1);
                }
            } else if (op < 45) {
                st_add_direct(t, key, record);
                ASSERT_EQ(oracle.find(t, key), t->mBins[oracle.hash(key) % uint32_t(t->mNumBins)]);
                compares = -1;
            } else if (op < 60) {
                QEL_ST_ENTRY* const e = oracle.findToDelete(t, key, nullptr);
                const QEL_ST_DATA stored = e != nullptr ? e->mKey : 0, kept = e != nullptr ? e->mRecord : 0;
                QEL_ST_DATA k = key, rec = 0;
                ASSERT_EQ(st_delete(t, &k, &rec), e != nullptr ? 1 : 0) << step;
                if (e != nullptr) ASSERT_TRUE(k == stored && rec == kept) << step;
                compares = -1;
            } else if (op < 68) {
                QEL_ST_ENTRY* const e = oracle.findToDelete(t, key, &marker);
                QEL_ST_DATA k = key, rec = 0;
                ASSERT_EQ(st_delete_safe(t, &k, &rec, marker), e != nullptr ? 1 : 0) << step;
                if (e != nullptr) ASSERT_TRUE(e->mKey == marker && e->mRecord == marker) << step;
                compares = -1;
            } else if (op < 97 || rng() % 8 != 0) {
                const QEL_ST_ENTRY* e = oracle.find(t, key, &compares);
                QEL_ST_DATA rec = 0;
                ASSERT_EQ(st_lookup(t, key, &rec), e != nullptr ? 1 : 0) << step;
                if (e != nullptr) ASSERT_EQ(rec, e->mRecord) << step;
            } else if (op == 97) {
                Visit v{t, marker, uint32_t(rng()), 0, rng() % 4 == 0 ? int(rng() % 50) + 1 : -1};
                st_foreach(t, visitStep, reinterpret_cast<QEL_ST_DATA>(&v));
                compares = -1;
            } else {
                st_cleanup_safe(t, marker);
                compares = -1;
            }
            if (oracle.counted && compares >= 0) {
                ASSERT_EQ(gHashCalls, 1) << step;
                ASSERT_EQ(gCompareCalls, compares) << step;
            }
            size_t marked = 0;
            const size_t linked = linkedCount(t, marker, &marked);
            ASSERT_EQ(size_t(t->mNumEntries), linked - marked) << step;
            if (step % 97 == 0) ASSERT_EQ(qelkit::st::indexState(t), qelkit::st::IndexState::kInStep) << step;
        }
        EXPECT_GE(t->mNumBins, kind == kOneHash ? 37 : 131);  // rehashed on the way

        // A copy's index is its own and in step too; the copy answers alike.
        QEL_ST_TABLE* c = st_copy(t);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(qelkit::st::indexState(c), qelkit::st::IndexState::kInStep);
        for (size_t i = 0; i < keyCount; ++i) {
            const QEL_ST_ENTRY* e = oracle.find(c, keyOf(i, true));
            QEL_ST_DATA rec = 0;
            ASSERT_EQ(st_lookup(c, keyOf(i, true), &rec), e != nullptr ? 1 : 0) << i;
            if (e != nullptr) ASSERT_EQ(rec, e->mRecord);
        }
        st_free_table(c);
        st_free_table(t);
    }
}

// Equal keys added directly: the newest heads the chain and answers; a
// rehash turns the chain over and the oldest answers.
TEST(HashTable, DirectDuplicatesAnswerInChainOrder) {
    QEL_ST_TABLE* t = st_init_numtable();
    ASSERT_NE(t, nullptr);
    st_add_direct(t, 5, 1);
    st_add_direct(t, 5, 2);
    QEL_ST_DATA r = 0;
    EXPECT_EQ(st_lookup(t, 5, &r), 1);
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(st_insert(t, 5, 3), 1);  // replaces the newest
    EXPECT_EQ(t->mBins[5]->mRecord, 3u);
    for (QEL_ST_DATA k = 100; t->mNumBins == 11; ++k) st_insert(t, k, k);
    EXPECT_EQ(st_lookup(t, 5, &r), 1);
    EXPECT_EQ(r, 1u);
    QEL_ST_DATA k = 5;
    EXPECT_EQ(st_delete(t, &k, &r), 1);  // the chain's first goes
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(st_lookup(t, 5, &r), 1);
    EXPECT_EQ(r, 3u);
    EXPECT_EQ(qelkit::st::indexState(t), qelkit::st::IndexState::kInStep);
    st_free_table(t);
}

// Without memory for its index a table answers from its chains, and builds
// the index again with a later entry.
TEST(HashTable, IndexLostToMemoryComesBack) {
    using qelkit::st::IndexState;
    // The first entry of a table brings its index: allocation 2 of that insert.
    QEL_ST_TABLE* t = st_init_numtable();
    ASSERT_NE(t, nullptr);
    {
        qeltest::AllocationFailure fail(2);
        EXPECT_EQ(st_insert(t, 1, 10), 0);
        EXPECT_TRUE(fail.fired());
    }
    EXPECT_EQ(t->mNumEntries, 1);
    EXPECT_EQ(qelkit::st::indexState(t), IndexState::kNone);
    QEL_ST_DATA r = 0;
    EXPECT_EQ(st_lookup(t, 1, &r), 1);
    EXPECT_EQ(r, 10u);
    EXPECT_EQ(st_insert(t, 2, 20), 0);
    EXPECT_EQ(qelkit::st::indexState(t), IndexState::kInStep);

    // Growing the index fails part way through a run of inserts (the
    // thirteenth entry outgrows the first index): every n in turn.
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_ST_TABLE* u = st_init_strtable();
        if (u == nullptr) {
            EXPECT_TRUE(failure.fired());
            return;
        }
        static const char* const keys[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                           "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
        for (const char* k : keys) st_insert(u, word(k), QEL_ST_DATA(k[0]));
        const IndexState state = qelkit::st::indexState(u);
        EXPECT_TRUE(state == IndexState::kNone || state == IndexState::kInStep);
        int found = 0;
        for (const char* k : keys) {
            const char copy[2] = {k[0], 0};
            QEL_ST_DATA rec = 0;
            if (st_lookup(u, word(copy), &rec) == 1) {
                EXPECT_EQ(rec, QEL_ST_DATA(k[0]));
                ++found;
            }
        }
        EXPECT_EQ(found, u->mNumEntries);
        // Only a failed entry leaves a key out; a failed index loses nothing.
        EXPECT_GE(found, int(std::size(keys)) - (failure.fired() ? 1 : 0));
        st_insert(u, word("u"), 0);
        EXPECT_EQ(qelkit::st::indexState(u), IndexState::kInStep);
        st_free_table(u);
    });

    // Lookups, deletions and walks keep to the chains while the index is lost.
    {
        qeltest::AllocationFailure fail(1, true);
        for (QEL_ST_DATA k = 3; k < 40; ++k) st_insert(t, k, k);  // nothing goes in
    }
    for (QEL_ST_DATA k = 3; k < 13; ++k) st_insert(t, k, k * 10);
    {
        qeltest::AllocationFailure fail(2);  // the 13th entry outgrows the first index
        st_insert(t, 13, 130);
        EXPECT_TRUE(fail.fired());
    }
    EXPECT_EQ(qelkit::st::indexState(t), IndexState::kNone);
    QEL_ST_DATA k = 7;
    EXPECT_EQ(st_delete(t, &k, &r), 1);
    EXPECT_EQ(st_lookup(t, 7, nullptr), 0);
    EXPECT_EQ(st_lookup(t, 13, &r), 1);
    EXPECT_EQ(r, 130u);
    QEL_ST_TABLE* c = st_copy(t);  // a copy makes an index of its own
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(qelkit::st::indexState(c), IndexState::kInStep);
    EXPECT_EQ(st_lookup(c, 13, &r), 1);
    st_free_table(c);
    EXPECT_EQ(st_insert(t, 15, 150), 0);
    EXPECT_EQ(qelkit::st::indexState(t), IndexState::kInStep);
    for (QEL_ST_DATA key = 1; key <= 15; ++key) EXPECT_EQ(st_lookup(t, key, nullptr), key == 7 || key == 14 ? 0 : 1) << key;
    st_free_table(t);
}

// ---- out of memory

TEST(HashTable, AllocationFailuresLeaveTablesValidAndUnchanged) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_ST_TABLE* t = st_init_strtable_with_size(20);
        EXPECT_EQ(t == nullptr, failure.fired());
        if (t != nullptr) st_free_table(t);
    });

    QEL_ST_TABLE* t = st_init_numtable();
    ASSERT_NE(t, nullptr);
    for (QEL_ST_DATA k = 0; k < 66; ++k) st_insert(t, k, k);
    const std::vector<Slot> before = layout(t);

    // The entry itself cannot be had: nothing changes, not even the bins.
    {
        qeltest::AllocationFailure fail(1, true);
        EXPECT_EQ(st_insert(t, 500, 1), 0);
        st_add_direct(t, 501, 1);
        EXPECT_TRUE(fail.fired());
    }
    EXPECT_EQ(t->mNumEntries, 66);
    EXPECT_EQ(layout(t), before);
    EXPECT_EQ(st_lookup(t, 500, nullptr), 0);

    // The entry is there but the larger bins are not: the entry goes into
    // the present bins, and a later insert rehashes.
    {
        qeltest::AllocationFailure fail(2);
        EXPECT_EQ(st_insert(t, 500, 5), 0);
        EXPECT_TRUE(fail.fired());
    }
    EXPECT_EQ(t->mNumBins, 11);
    EXPECT_EQ(t->mNumEntries, 67);
    QEL_ST_DATA r;
    EXPECT_EQ(st_lookup(t, 500, &r), 1);
    EXPECT_EQ(r, 5u);
    EXPECT_EQ(st_insert(t, 501, 6), 0);
    EXPECT_EQ(t->mNumBins, 19);
    for (QEL_ST_DATA k = 0; k < 66; ++k) ASSERT_EQ(st_lookup(t, k, nullptr), 1);

    // A copy that runs out part way releases what it had copied.
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_ST_TABLE* c = st_copy(t);
        EXPECT_EQ(c == nullptr, failure.fired());
        if (c != nullptr) {
            EXPECT_EQ(c->mNumEntries, 68);
            st_free_table(c);
        }
    });
    st_free_table(t);
}

}  // namespace
