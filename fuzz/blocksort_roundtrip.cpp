// Block sort: the transform and its inverse give the block back, and short
// blocks transform exactly as the stable sort of their rotations does (equal
// rotations in position order, the block's own row the first of its equals).
#include <qelkit/qelkit.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

void checkAgainstRotationSort(const uint8_t* data, size_t n, const std::vector<uint8_t>& out,
                              uint32_t primary) {
    std::vector<uint32_t> rows(n);
    std::iota(rows.begin(), rows.end(), 0u);
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
        for (size_t k = 0; k < n; ++k) {
            const uint8_t a = data[(x + k) % n], b = data[(y + k) % n];
            if (a != b) return a < b;
        }
        return false;
    });
    for (size_t r = 0; r < n; ++r) {
        if (out[r] != data[(rows[r] + n - 1) % n]) abort();
        if (rows[r] == 0 && primary != r) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> buf(data, data + size);
    QEL_BLOCKSORT_INFO info{};
    if (qelBlockSortEncode(buf.data(), uint32_t(size), &info) != eqelSucceeded) abort();
    if (info.mPrimaryIndex >= size) abort();
    if (size <= 512) checkAgainstRotationSort(data, size, buf, info.mPrimaryIndex);
    if (qelBlockSortDecode(buf.data(), uint32_t(size), &info) != eqelSucceeded ||
        memcmp(buf.data(), data, size) != 0)
        abort();
    return 0;
}
