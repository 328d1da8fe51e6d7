// The keys of the st_ table benchmarks, shared with the win32 runner so that
// both time the same work.
#pragma once

#include <qelkit/qelkit.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace containerbench {

inline constexpr size_t kTableKeys = 1000000;

// A million random 32-bit numbers from a seed of their own.
inline std::vector<QEL_ST_DATA> randomNumbers(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<QEL_ST_DATA> k(kTableKeys);
    for (auto& x : k) x = QEL_ST_DATA(rng() & 0xFFFFFFFFu);
    return k;
}

inline const std::vector<QEL_ST_DATA>& numberKeys() {
    static const std::vector<QEL_ST_DATA> keys = randomNumbers(1);
    return keys;
}

// Keys of 8 to 20 characters, as identifiers and file names run.
inline const std::vector<std::string>& textKeys() {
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

// Keys that are not in the table: other random numbers, other texts.
inline const std::vector<QEL_ST_DATA>& missingNumbers() {
    static const std::vector<QEL_ST_DATA> keys = randomNumbers(11);
    return keys;
}

inline const std::vector<std::string>& missingTexts() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k(textKeys());
        for (auto& x : k) x[0] = 'K';
        return k;
    }();
    return keys;
}

}  // namespace containerbench
