// The block sort written plainly: a stable sort of the rotations, so that
// equal rotations keep their position order. The tests and the fuzz target
// take it as the oracle of the library's transform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace compresstest {

// The last column of the sorted rotations of b[0..n), and the row of b itself.
inline std::vector<uint8_t> rotationSortEncode(const uint8_t* b, size_t n, uint32_t* primary) {
    std::vector<uint32_t> rows(n);
    std::iota(rows.begin(), rows.end(), 0u);
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
        for (size_t k = 0; k < n; ++k) {
            const uint8_t a = b[(x + k) % n], c = b[(y + k) % n];
            if (a != c) return a < c;
        }
        return false;
    });
    std::vector<uint8_t> out(n);
    for (size_t r = 0; r < n; ++r) {
        out[r] = b[(rows[r] + n - 1) % n];
        if (rows[r] == 0) *primary = uint32_t(r);
    }
    return out;
}

}  // namespace compresstest
