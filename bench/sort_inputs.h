// The inputs and comparisons of the sort benchmarks, shared with the win32
// runner so that both time the same work.
#pragma once

#include <qelkit/qelkit.h>

#include <cstring>
#include <random>
#include <vector>

namespace sortbench {

inline int32_t QELCALLBACK compareInt(const void* a, const void* b) {
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (x > y) - (x < y);
}

struct Record {
    int32_t key;
    uint8_t rest[96];
};
static_assert(sizeof(Record) == 100);

inline int32_t QELCALLBACK compareRecord(const void* a, const void* b) {
    return compareInt(a, b);  // the key leads the record
}

// The comparison reached through a pointer the compiler cannot see through,
// as the library and qsort reach it.
inline int32_t(QELCALLBACK* volatile intCompare)(const void*, const void*) = compareInt;
inline int32_t(QELCALLBACK* volatile recordCompare)(const void*, const void*) = compareRecord;

inline std::vector<int32_t> randomInts(size_t n, int32_t lo, int32_t hi) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

inline std::vector<Record> randomRecords(size_t n) {
    std::mt19937 rng(7);
    std::vector<Record> v(n);
    for (auto& r : v) {
        r.key = int32_t(rng());
        std::memset(r.rest, int(r.key & 0xFF), sizeof r.rest);
    }
    return v;
}

}  // namespace sortbench
