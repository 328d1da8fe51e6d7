// Elements of several sizes for the sort and selection tests: a signed key in
// front (the whole element when it is one byte), a tag behind it that tells
// equal keys apart, and comparisons that count their calls.
#pragma once

#include <qelkit/qelalgo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sorttest {

inline uint64_t comparisons = 0;

inline int32_t keyOf(const uint8_t* e, uint32_t size) {
    if (size == 1) return static_cast<int8_t>(e[0]);
    int32_t k;
    std::memcpy(&k, e, 4);
    return k;
}

// Ascending: positive when the first key is greater.
template <uint32_t Size>
int32_t QELCALLBACK ascending(const void* a, const void* b) {
    ++comparisons;
    const int32_t x = keyOf(static_cast<const uint8_t*>(a), Size);
    const int32_t y = keyOf(static_cast<const uint8_t*>(b), Size);
    return (x > y) - (x < y);
}

inline QEL_SORT_COMPARE_FUNCTION ascendingFor(uint32_t size) {
    switch (size) {
        case 1: return ascending<1>;
        case 4: return ascending<4>;
        case 12: return ascending<12>;
        default: return ascending<100>;
    }
}

enum class Shape { random, sorted, reversed, allEqual, fewDistinct };
inline const char* name(Shape s) {
    static const char* names[] = {"random", "sorted", "reversed", "allEqual", "fewDistinct"};
    return names[static_cast<int>(s)];
}
constexpr Shape kShapes[] = {Shape::random, Shape::sorted, Shape::reversed, Shape::allEqual,
                             Shape::fewDistinct};
constexpr uint32_t kSizes[] = {1, 4, 12, 100};

// n elements of the given size; the keys follow the shape, the rest of each
// element carries its position, so that every element is distinct.
struct Array {
    uint32_t size;
    uint32_t n;
    std::vector<uint8_t> bytes;

    uint8_t* at(uint32_t i) { return bytes.data() + size_t(i) * size; }
    const uint8_t* at(uint32_t i) const { return bytes.data() + size_t(i) * size; }
    int32_t key(uint32_t i) const { return keyOf(at(i), size); }
    std::vector<int32_t> keys() const {
        std::vector<int32_t> k(n);
        for (uint32_t i = 0; i < n; ++i) k[i] = key(i);
        return k;
    }
    // A sum of the elements' hashes: the same for the same multiset of
    // elements, whatever their order.
    uint64_t contentSum() const {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = at(i);
            uint64_t h = 1469598103934665603ull;
            for (uint32_t b = 0; b < size; b += 8) {
                uint64_t w = 0;
                std::memcpy(&w, e + b, std::min<uint32_t>(8, size - b));
                h = (h ^ w) * 1099511628211ull;
                h ^= h >> 31;
            }
            sum += h;
        }
        return sum;
    }
    bool contains(const uint8_t* element) const {
        for (uint32_t i = 0; i < n; ++i)
            if (std::memcmp(at(i), element, size) == 0) return true;
        return false;
    }
};

inline Array makeArray(uint32_t n, uint32_t size, Shape shape, uint32_t seed = 1) {
    Array a{size, n, std::vector<uint8_t>(size_t(n) * size)};
    std::mt19937 rng(seed);
    const int32_t span = size == 1 ? 256 : 1 << 30;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t k;
        switch (shape) {
            case Shape::random: k = int32_t(rng() % uint32_t(span)) - span / 2; break;
            case Shape::sorted: k = int32_t(i % uint32_t(span)) - span / 2; break;
            case Shape::reversed: k = span / 2 - 1 - int32_t(i % uint32_t(span)); break;
            case Shape::allEqual: k = 7; break;
            default: k = int32_t(rng() % 5) - 2; break;
        }
        if (size == 1 && shape == Shape::sorted) k = -128 + int32_t(i * 256 / std::max(n, 1u));
        if (size == 1 && shape == Shape::reversed) k = 127 - int32_t(i * 256 / std::max(n, 1u));
        uint8_t* e = a.at(i);
        if (size == 1) {
            e[0] = static_cast<uint8_t>(static_cast<int8_t>(k));
            continue;
        }
        std::memcpy(e, &k, 4);
        for (uint32_t b = 4; b < size; ++b) e[b] = static_cast<uint8_t>((i >> (8 * ((b - 4) % 4))) + b);
    }
    return a;
}

}  // namespace sorttest
