// The containers beside the C++ standard library and GLib: the st_ table
// beside std::unordered_map and GHashTable, the queue beside std::deque and
// GQueue, the binary search tree beside std::map and GTree. Each figure counts
// operations per second (one "byte" per insert, lookup, push or pop), so the
// ratio table compares rates.
#include <glib.h>
#include <qelkit/qelkit.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "container_inputs.h"
#include "ratios.h"

namespace {

using containerbench::kTableKeys;
using containerbench::missingNumbers;
using containerbench::missingTexts;
using containerbench::numberKeys;
using containerbench::shuffled;
using containerbench::textKeys;

// Lookups: range(0) 1 probes the keys present (in another order), 0 keys
// that are absent.
const std::vector<QEL_ST_DATA>& numberProbes(const benchmark::State& state) {
    // The shuffled copy is made once, on the first call, even if that call asks for absent keys.
    static const auto hits = shuffled(numberKeys());
    // Both operands have to be lvalues of the same const type. If either were a value, the
    // expression would make a temporary and the returned reference would dangle.
    return state.range(0) ? hits : missingNumbers();
}

const std::vector<std::string>& textProbes(const benchmark::State& state) {
    // Probes are copies: equal texts at other addresses, as a caller looks up.
    static const auto hits = shuffled(textKeys());
    return state.range(0) ? hits : missingTexts();
}

// The key is the address of the text, so the string must outlive the table and must not be changed
// or moved while it is in there.
inline QEL_ST_DATA textKey(const std::string& k) { return reinterpret_cast<QEL_ST_DATA>(k.c_str()); }
// The number itself travels in the pointer. It is never dereferenced, so it need not be a valid
// address.
inline gpointer numberPointer(QEL_ST_DATA k) { return reinterpret_cast<gpointer>(k); }

// n is the number of operations in one pass, reported as bytes so that the rate reads as
// operations per second.
void counted(benchmark::State& state, size_t n) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// ---- st_ numbers

void oursTableInsertNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    for (auto _ : state) {
        // The table is created, filled and freed within one pass, so its growth and teardown are
        // part of the insert figure, as they are for both peers.
        QEL_ST_TABLE* t = st_init_numtable();
        for (QEL_ST_DATA k : keys) st_insert(t, k, k);
        benchmark::DoNotOptimize(t->mNumEntries);
        st_free_table(t);
    }
    counted(state, keys.size());
}

void stdTableInsertNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    for (auto _ : state) {
        // The map is destroyed at the end of each pass, inside the timed region, which matches the
        // explicit free calls of the other two.
        std::unordered_map<QEL_ST_DATA, QEL_ST_DATA> m;
        for (QEL_ST_DATA k : keys) m[k] = k;
        benchmark::DoNotOptimize(m.size());
    }
    counted(state, keys.size());
}

void glibTableInsertNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    for (auto _ : state) {
        // The direct functions hash and compare the pointer value itself, which suits numbers
        // stored in pointers. No destroy functions are given, so removing an entry frees nothing
        // but the table's own storage.
        GHashTable* m = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (QEL_ST_DATA k : keys) g_hash_table_insert(m, numberPointer(k), numberPointer(k));
        benchmark::DoNotOptimize(g_hash_table_size(m));
        g_hash_table_destroy(m);
    }
    counted(state, keys.size());
}

void oursTableLookupNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    const auto& probes = numberProbes(state);
    QEL_ST_TABLE* t = st_init_numtable();
    // Filling happens before the loop, so only lookups are timed.
    for (QEL_ST_DATA k : keys) st_insert(t, k, k);
    for (auto _ : state) {
        QEL_ST_DATA sum = 0, r = 0;
        // Adding the value found makes the lookup's result matter. The test matters on a miss,
        // where r could still hold the value of an earlier hit.
        for (QEL_ST_DATA k : probes) sum += st_lookup(t, k, &r) ? r : 0;
        benchmark::DoNotOptimize(sum);
    }
    st_free_table(t);
    counted(state, probes.size());
}

void stdTableLookupNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    const auto& probes = numberProbes(state);
    std::unordered_map<QEL_ST_DATA, QEL_ST_DATA> m;
    for (QEL_ST_DATA k : keys) m[k] = k;
    for (auto _ : state) {
        QEL_ST_DATA sum = 0;
        for (QEL_ST_DATA k : probes) {
            auto it = m.find(k);
            // A miss adds 0, as on the other two sides. The end check has to come before the
            // dereference.
            sum += it != m.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    counted(state, probes.size());
}

void glibTableLookupNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    const auto& probes = numberProbes(state);
    GHashTable* m = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (QEL_ST_DATA k : keys) g_hash_table_insert(m, numberPointer(k), numberPointer(k));
    for (auto _ : state) {
        QEL_ST_DATA sum = 0;
        gpointer r = nullptr;
        // The extended lookup reports presence separately from the value, so a stored 0 is not
        // mistaken for a missing key, which a plain g_hash_table_lookup could not tell apart. The
        // original key is not wanted, hence the null.
        for (QEL_ST_DATA k : probes)
            sum += g_hash_table_lookup_extended(m, numberPointer(k), nullptr, &r) ? QEL_ST_DATA(r) : 0;
        benchmark::DoNotOptimize(sum);
    }
    g_hash_table_destroy(m);
    counted(state, probes.size());
}

// ---- st_ strings (no side copies the text: the standard library's keys are views)

void oursTableInsertStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    for (auto _ : state) {
        QEL_ST_TABLE* t = st_init_strtable();
        // All three sides store the constant 1, so the cost lies in hashing and comparing the
        // text.
        for (const auto& k : keys) st_insert(t, textKey(k), 1);
        benchmark::DoNotOptimize(t->mNumEntries);
        st_free_table(t);
    }
    counted(state, keys.size());
}

void stdTableInsertStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    for (auto _ : state) {
        std::unordered_map<std::string_view, QEL_ST_DATA> m;
        // Going through c_str() makes the view measure the text up to its terminator on each use.
        // The other two sides get only a pointer, so no side profits from the length std::string
        // already knows.
        for (const auto& k : keys) m[std::string_view(k.c_str())] = 1;
        benchmark::DoNotOptimize(m.size());
    }
    counted(state, keys.size());
}

void glibTableInsertStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    for (auto _ : state) {
        GHashTable* m = g_hash_table_new(g_str_hash, g_str_equal);
        // The cast only satisfies a parameter type without const. With no key destroy function,
        // the table does not free the text.
        for (const auto& k : keys) g_hash_table_insert(m, const_cast<char*>(k.c_str()), GINT_TO_POINTER(1));
        benchmark::DoNotOptimize(g_hash_table_size(m));
        g_hash_table_destroy(m);
    }
    counted(state, keys.size());
}

void oursTableLookupStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    const auto& probes = textProbes(state);
    QEL_ST_TABLE* t = st_init_strtable();
    for (const auto& k : keys) st_insert(t, textKey(k), 1);
    for (auto _ : state) {
        QEL_ST_DATA sum = 0, r = 0;
        // This adds up the return values, not r, so the sum depends on whether keys are found and
        // not on what is stored.
        for (const auto& k : probes) sum += st_lookup(t, textKey(k), &r);
        benchmark::DoNotOptimize(sum);
    }
    st_free_table(t);
    counted(state, probes.size());
}

void stdTableLookupStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    const auto& probes = textProbes(state);
    std::unordered_map<std::string_view, QEL_ST_DATA> m;
    for (const auto& k : keys) m[std::string_view(k.c_str())] = 1;
    for (auto _ : state) {
        QEL_ST_DATA sum = 0;
        // count gives 0 or 1 in a map with unique keys, so the sum is the number of hits.
        for (const auto& k : probes) sum += m.count(std::string_view(k.c_str()));
        benchmark::DoNotOptimize(sum);
    }
    counted(state, probes.size());
}

void glibTableLookupStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    const auto& probes = textProbes(state);
    GHashTable* m = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& k : keys) g_hash_table_insert(m, const_cast<char*>(k.c_str()), GINT_TO_POINTER(1));
    for (auto _ : state) {
        QEL_ST_DATA sum = 0;
        // Both output pointers may be null, as only the found flag is added up.
        for (const auto& k : probes) sum += g_hash_table_lookup_extended(m, k.c_str(), nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    g_hash_table_destroy(m);
    counted(state, probes.size());
}

// One use registers our function twice, against each peer in turn. For st_insert on numbers the
// names become "st_insert ~std/numbers 1M" and "st_insert ~glib/numbers 1M".
#define QELBENCH_TABLE(op, keys, arg, ours, std_, glib)                                            \
    QELBENCH_PAIR(op " ~std/" keys " 1M", ours, std_, arg->Unit(benchmark::kMillisecond));     \
    QELBENCH_PAIR(op " ~glib/" keys " 1M", ours, glib, arg->Unit(benchmark::kMillisecond))
// The insert functions do not read range(0), so this Arg(0) only fills the macro's parameter. For
// the lookups below, 1 selects keys that are present and 0 absent ones.
QELBENCH_TABLE("st_insert", "numbers", Arg(0), oursTableInsertNumbers, stdTableInsertNumbers, glibTableInsertNumbers);
QELBENCH_TABLE("st_lookup hit", "numbers", Arg(1), oursTableLookupNumbers, stdTableLookupNumbers, glibTableLookupNumbers);
QELBENCH_TABLE("st_lookup miss", "numbers", Arg(0), oursTableLookupNumbers, stdTableLookupNumbers, glibTableLookupNumbers);
QELBENCH_TABLE("st_insert", "strings", Arg(0), oursTableInsertStrings, stdTableInsertStrings, glibTableInsertStrings);
QELBENCH_TABLE("st_lookup hit", "strings", Arg(1), oursTableLookupStrings, stdTableLookupStrings, glibTableLookupStrings);
QELBENCH_TABLE("st_lookup miss", "strings", Arg(0), oursTableLookupStrings, stdTableLookupStrings, glibTableLookupStrings);

// ---- queue: bursts of n pushes then n pops, the block kept between bursts

void oursQueue(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    // The queue is made once and drained by every burst, so each pass starts empty but with
    // whatever storage the earlier ones left.
    QEL_QUEUE* q = qelAllocQueue(16, 4);
    uint32_t sum = 0, v;
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) qelQueueDynamicPush(q, &i);
        for (uint32_t i = 0; i < n; ++i) {
            // Reading and removing are separate calls, and the read has to come first: after the
            // pop the front is already the next element.
            qelQueueTop(q, &v);
            qelQueuePop(q);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    qelFreeQueue(&q);
    // Each value counts twice, once pushed and once popped, so a burst of 64 reports 128
    // operations.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * n);
}

void peerQueue(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    std::deque<uint32_t> q;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) q.push_back(i);
        for (uint32_t i = 0; i < n; ++i) {
            // front() needs a queue that is not empty. The loop pops exactly as many values as
            // were pushed, so it never reaches an empty one.
            sum += q.front();
            q.pop_front();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * n);
}

void glibQueue(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    GQueue* q = g_queue_new();
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) g_queue_push_tail(q, GUINT_TO_POINTER(i));
        // The value 0 is stored as a null pointer, which is also what an empty queue returns. The
        // loops count their pops and so need not tell the two apart.
        for (uint32_t i = 0; i < n; ++i) sum += GPOINTER_TO_UINT(g_queue_pop_head(q));
        benchmark::DoNotOptimize(sum);
    }
    g_queue_free(q);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * n);
}

QELBENCH_PAIR("queue push+pop", oursQueue, peerQueue, Arg(64)->Arg(4096)->Arg(1 << 20));
QELBENCH_PAIR("queue push+pop ~glib", oursQueue, glibQueue, Arg(64)->Arg(4096)->Arg(1 << 20));

// ---- binary search tree: random 32-bit keys with a 4-byte value each

int32_t QELCALLBACK compareInt(const void* a, const void* b) {
    int32_t x, y;
    // Copying the four bytes lets the keys sit at any address, with no alignment needed.
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    // The result is -1, 0 or 1: for 3 and 7 it is 0 - 1 = -1. Plain subtraction could overflow for
    // keys far apart, such as 2,147,483,647 and -1, and return the wrong sign.
    return (x > y) - (x < y);
}

std::vector<int32_t> treeKeys(size_t n) {
    // The fixed seed gives every side and every run the same keys in the same order. They are not
    // checked for duplicates, and among a million draws from 2^32 values about a hundred repeats
    // are to be expected, so a tree may end up slightly smaller than n.
    std::mt19937 rng(4);
    std::vector<int32_t> k(n);
    for (auto& x : k) x = int32_t(rng());
    return k;
}

void oursTreeInsert(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    for (auto _ : state) {
        QEL_2TREE_ROOT* t = qelAlloc2TreeRoot(4, 256, compareInt, 0);
        // Key and value are both read from the loop variable, whose storage lasts for just one
        // step.
        for (int32_t k : keys) qel2TreeInsert(t, &k, &k, 4);
        benchmark::DoNotOptimize(t->mRoot);
        qelFree2TreeRoot(&t);
    }
    // This counts insert attempts, duplicates included, on every side.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void peerTreeInsert(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    for (auto _ : state) {
        std::map<int32_t, int32_t> m;
        // emplace leaves an existing entry alone. A repeated key would bring the same value, so
        // the contents match those of a map that overwrites.
        for (int32_t k : keys) m.emplace(k, k);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void oursTreeFind(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    // Looking keys up in another order than they were inserted keeps the search from following the
    // order in which nodes were allocated.
    const auto probes = shuffled(keys);
    QEL_2TREE_ROOT* t = qelAlloc2TreeRoot(4, 256, compareInt, 0);
    for (int32_t k : keys) qel2TreeInsert(t, &k, &k, 4);
    for (auto _ : state) {
        uintptr_t sum = 0;
        // Adding up the returned addresses uses each result without reading the node's value, and
        // the standard map's loop does the same.
        for (int32_t k : probes) sum += reinterpret_cast<uintptr_t>(qel2TreeFindEqual(t, &k));
        benchmark::DoNotOptimize(sum);
    }
    qelFree2TreeRoot(&t);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void peerTreeFind(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    const auto probes = shuffled(keys);
    std::map<int32_t, int32_t> m;
    for (int32_t k : keys) m.emplace(k, k);
    for (auto _ : state) {
        uintptr_t sum = 0;
        // Dereferencing without an end check holds only because the probes are the inserted keys
        // in another order. With a key that is absent this would be undefined behaviour.
        for (int32_t k : probes) sum += reinterpret_cast<uintptr_t>(&*m.find(k));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// GTree keeps the keys in its pointers, so its comparison reads no memory.
gint compareIntKeys(gconstpointer a, gconstpointer b) {
    const int32_t x = GPOINTER_TO_INT(a), y = GPOINTER_TO_INT(b);
    // The same three-way result as compareInt, so both trees order the keys alike, by signed
    // value.
    return (x > y) - (x < y);
}

void glibTreeInsert(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    for (auto _ : state) {
        GTree* t = g_tree_new(compareIntKeys);
        // g_tree_insert replaces the value of a key already present, where emplace keeps the old
        // one. As the value equals the key, the outcome is the same.
        for (int32_t k : keys) g_tree_insert(t, GINT_TO_POINTER(k), GINT_TO_POINTER(k));
        benchmark::DoNotOptimize(g_tree_nnodes(t));
        g_tree_destroy(t);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void glibTreeFind(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    const auto probes = shuffled(keys);
    GTree* t = g_tree_new(compareIntKeys);
    for (int32_t k : keys) g_tree_insert(t, GINT_TO_POINTER(k), GINT_TO_POINTER(k));
    for (auto _ : state) {
        uintptr_t sum = 0;
        // What is added here is the stored value, which is the key itself in pointer form, and not
        // the address of a node. A key of 0 gives a null pointer and adds nothing, just as a
        // missing key would.
        for (int32_t k : probes) sum += reinterpret_cast<uintptr_t>(g_tree_lookup(t, GINT_TO_POINTER(k)));
        benchmark::DoNotOptimize(sum);
    }
    g_tree_destroy(t);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// The sizes span a thousand to a million keys, so the ratio can be followed as the trees grow
// deeper.
QELBENCH_PAIR("2tree insert", oursTreeInsert, peerTreeInsert, Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond));
QELBENCH_PAIR("2tree find", oursTreeFind, peerTreeFind, Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond));
// The GLib pairs run only at a million keys, and our side is measured again at that size to pair
// with them.
QELBENCH_PAIR("2tree insert ~glib", oursTreeInsert, glibTreeInsert, Arg(1000000)->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("2tree find ~glib", oursTreeFind, glibTreeFind, Arg(1000000)->Unit(benchmark::kMillisecond));

}  // namespace
