// The containers beside the standard library: the st_ table beside
// std::unordered_map, the queue beside std::deque, the binary search tree
// beside std::map. Each figure counts operations per second (one "byte" per
// insert, lookup, push or pop), so the ratio table compares rates.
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

#include "ratios.h"

namespace {

constexpr size_t kTableKeys = 1000000;

const std::vector<QEL_ST_DATA>& numberKeys() {
    static const std::vector<QEL_ST_DATA> keys = [] {
        std::mt19937_64 rng(1);
        std::vector<QEL_ST_DATA> k(kTableKeys);
        for (auto& x : k) x = QEL_ST_DATA(rng() & 0xFFFFFFFFu);
        return k;
    }();
    return keys;
}

// Keys of 8 to 20 characters, as identifiers and file names run.
const std::vector<std::string>& textKeys() {
    static const std::vector<std::string> keys = [] {
        std::mt19937 rng(2);
        std::vector<std::string> k(kTableKeys);
        char buf[32];
        for (size_t i = 0; i < k.size(); ++i) {
            std::snprintf(buf, sizeof buf, "key_%zu_%u", i, unsigned(rng() % (1u << (rng() % 28))));
            k[i] = buf;
        }
        return k;
    }();
    return keys;
}

// The same keys in another order, for lookups.
template <class T>
std::vector<T> shuffled(const std::vector<T>& v) {
    std::vector<T> s(v);
    std::shuffle(s.begin(), s.end(), std::mt19937(3));
    return s;
}

// ---- st_ numbers

void oursTableInsertNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    for (auto _ : state) {
        QEL_ST_TABLE* t = st_init_numtable();
        for (QEL_ST_DATA k : keys) st_insert(t, k, k);
        benchmark::DoNotOptimize(t->mNumEntries);
        st_free_table(t);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void peerTableInsertNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    for (auto _ : state) {
        std::unordered_map<QEL_ST_DATA, QEL_ST_DATA> m;
        for (QEL_ST_DATA k : keys) m[k] = k;
        benchmark::DoNotOptimize(m.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void oursTableLookupNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    const auto probes = shuffled(keys);
    QEL_ST_TABLE* t = st_init_numtable();
    for (QEL_ST_DATA k : keys) st_insert(t, k, k);
    for (auto _ : state) {
        QEL_ST_DATA sum = 0, r = 0;
        for (QEL_ST_DATA k : probes) sum += st_lookup(t, k, &r) ? r : 0;
        benchmark::DoNotOptimize(sum);
    }
    st_free_table(t);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void peerTableLookupNumbers(benchmark::State& state) {
    const auto& keys = numberKeys();
    const auto probes = shuffled(keys);
    std::unordered_map<QEL_ST_DATA, QEL_ST_DATA> m;
    for (QEL_ST_DATA k : keys) m[k] = k;
    for (auto _ : state) {
        QEL_ST_DATA sum = 0;
        for (QEL_ST_DATA k : probes) {
            auto it = m.find(k);
            sum += it != m.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// ---- st_ strings (neither side copies the text: the peer keys on views)

void oursTableInsertStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    for (auto _ : state) {
        QEL_ST_TABLE* t = st_init_strtable();
        for (const auto& k : keys) st_insert(t, reinterpret_cast<QEL_ST_DATA>(k.c_str()), 1);
        benchmark::DoNotOptimize(t->mNumEntries);
        st_free_table(t);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void peerTableInsertStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    for (auto _ : state) {
        std::unordered_map<std::string_view, QEL_ST_DATA> m;
        for (const auto& k : keys) m[std::string_view(k.c_str())] = 1;
        benchmark::DoNotOptimize(m.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void oursTableLookupStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    // Probes are copies: equal texts at other addresses, as a caller looks up.
    const auto probes = shuffled(keys);
    QEL_ST_TABLE* t = st_init_strtable();
    for (const auto& k : keys) st_insert(t, reinterpret_cast<QEL_ST_DATA>(k.c_str()), 1);
    for (auto _ : state) {
        QEL_ST_DATA sum = 0, r = 0;
        for (const auto& k : probes) sum += st_lookup(t, reinterpret_cast<QEL_ST_DATA>(k.c_str()), &r);
        benchmark::DoNotOptimize(sum);
    }
    st_free_table(t);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void peerTableLookupStrings(benchmark::State& state) {
    const auto& keys = textKeys();
    const auto probes = shuffled(keys);
    std::unordered_map<std::string_view, QEL_ST_DATA> m;
    for (const auto& k : keys) m[std::string_view(k.c_str())] = 1;
    for (auto _ : state) {
        QEL_ST_DATA sum = 0;
        for (const auto& k : probes) sum += m.count(std::string_view(k.c_str()));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

QELBENCH_PAIR("st_insert/numbers 1M", oursTableInsertNumbers, peerTableInsertNumbers, Unit(benchmark::kMillisecond));
QELBENCH_PAIR("st_lookup/numbers 1M", oursTableLookupNumbers, peerTableLookupNumbers, Unit(benchmark::kMillisecond));
QELBENCH_PAIR("st_insert/strings 1M", oursTableInsertStrings, peerTableInsertStrings, Unit(benchmark::kMillisecond));
QELBENCH_PAIR("st_lookup/strings 1M", oursTableLookupStrings, peerTableLookupStrings, Unit(benchmark::kMillisecond));

// ---- queue: bursts of n pushes then n pops, the block kept between bursts

void oursQueue(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    QEL_QUEUE* q = qelAllocQueue(16, 4);
    uint32_t sum = 0, v;
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) qelQueueDynamicPush(q, &i);
        for (uint32_t i = 0; i < n; ++i) {
            qelQueueTop(q, &v);
            qelQueuePop(q);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    qelFreeQueue(&q);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * n);
}

void peerQueue(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    std::deque<uint32_t> q;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) q.push_back(i);
        for (uint32_t i = 0; i < n; ++i) {
            sum += q.front();
            q.pop_front();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * n);
}

QELBENCH_PAIR("queue push+pop", oursQueue, peerQueue, Arg(64)->Arg(4096)->Arg(1 << 20));

// ---- binary search tree: random 32-bit keys with a 4-byte value each

int32_t QELCALLBACK compareInt(const void* a, const void* b) {
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (x > y) - (x < y);
}

std::vector<int32_t> treeKeys(size_t n) {
    std::mt19937 rng(4);
    std::vector<int32_t> k(n);
    for (auto& x : k) x = int32_t(rng());
    return k;
}

void oursTreeInsert(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    for (auto _ : state) {
        QEL_2TREE_ROOT* t = qelAlloc2TreeRoot(4, 256, compareInt, 0);
        for (int32_t k : keys) qel2TreeInsert(t, &k, &k, 4);
        benchmark::DoNotOptimize(t->mRoot);
        qelFree2TreeRoot(&t);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void peerTreeInsert(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    for (auto _ : state) {
        std::map<int32_t, int32_t> m;
        for (int32_t k : keys) m.emplace(k, k);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void oursTreeFind(benchmark::State& state) {
    const auto keys = treeKeys(size_t(state.range(0)));
    const auto probes = shuffled(keys);
    QEL_2TREE_ROOT* t = qelAlloc2TreeRoot(4, 256, compareInt, 0);
    for (int32_t k : keys) qel2TreeInsert(t, &k, &k, 4);
    for (auto _ : state) {
        uintptr_t sum = 0;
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
        for (int32_t k : probes) sum += reinterpret_cast<uintptr_t>(&*m.find(k));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

QELBENCH_PAIR("2tree insert", oursTreeInsert, peerTreeInsert, Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond));
QELBENCH_PAIR("2tree find", oursTreeFind, peerTreeFind, Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond));

}  // namespace
