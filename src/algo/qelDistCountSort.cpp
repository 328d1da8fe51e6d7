// Counting sorts of signed 32-, 16- and 8-bit integers over a known range.
//
// The counts are 32-bit at every width, so any n of 32 bits sorts, however
// many elements share a value. Equal integers cannot be told apart, so the
// output is written value by value in one sequential sweep of the counting
// table: the same array the stable back-to-front placement gives, without
// its scattered writes.
#include <qelkit/qelalgo.h>

#include "core/qelHeap.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
QEL_RESULT countingSort(uint32_t n, const T* src, T* dst, int32_t minimum, int32_t maximum) {
    if (minimum > maximum) return n == 0 ? eqelSucceeded : eqelOutOfRange;
    const uint64_t range = uint64_t(int64_t(maximum) - minimum) + 1;
    if (range > SIZE_MAX / sizeof(uint32_t)) return eqelOutOfMemory;
    auto* count = static_cast<uint32_t*>(qelkit::heapCalloc(size_t(range) * sizeof(uint32_t)));
    if (count == nullptr) return eqelOutOfMemory;
    // An element outside the range would count outside the table; it is
    // refused before the destination is touched.
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t slot = uint64_t(int64_t(src[i]) - minimum);
        if (slot >= range) {
            qelkit::heapFree(count);
            return eqelOutOfRange;
        }
        ++count[slot];
    }
    T* out = dst;
    for (uint64_t c = 0; c < range; ++c) {
        const uint32_t m = count[c];
        if (m == 0) continue;
        const T value = static_cast<T>(minimum + int64_t(c));
        if (m == 1)
            *out = value;
        else
            std::fill_n(out, m, value);
        out += m;
    }
    qelkit::heapFree(count);
    return eqelSucceeded;
}

}  // namespace

extern "C" {

QEL_RESULT QELAPI qelDistCountSortInt(uint32_t n, const int32_t* src, int32_t* dst,
                                      int32_t minimum, int32_t maximum) {
    return countingSort(n, src, dst, minimum, maximum);
}

QEL_RESULT QELAPI qelDistCountSortShort(uint32_t n, const int16_t* src, int16_t* dst,
                                        int16_t minimum, int16_t maximum) {
    return countingSort(n, src, dst, minimum, maximum);
}

QEL_RESULT QELAPI qelDistCountSortChar(uint32_t n, const int8_t* src, int8_t* dst,
                                       int8_t minimum, int8_t maximum) {
    return countingSort(n, src, dst, minimum, maximum);
}

}  // extern "C"
