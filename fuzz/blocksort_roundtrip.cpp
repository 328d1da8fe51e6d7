// Block sort: the transform and its inverse give the block back, and short
// blocks transform exactly as the stable sort of their rotations does (equal
// rotations in position order, the block's own row the first of its equals).
#include <qelkit/qelkit.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/compress/rotation_sort.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> buf(data, data + size);
    QEL_BLOCKSORT_INFO info{};
    if (qelBlockSortEncode(buf.data(), uint32_t(size), &info) != eqelSucceeded) abort();
    if (info.mPrimaryIndex >= size) abort();
    if (size <= 512) {
        uint32_t primary = 0;
        if (compresstest::rotationSortEncode(data, size, &primary) != buf || primary != info.mPrimaryIndex) abort();
    }
    if (qelBlockSortDecode(buf.data(), uint32_t(size), &info) != eqelSucceeded ||
        memcmp(buf.data(), data, size) != 0)
        abort();
    return 0;
}
