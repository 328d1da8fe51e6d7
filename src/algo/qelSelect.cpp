// Selection of the element of a given rank, by Hoare's FIND on a private copy.
//
// The partition is run exactly as written below and not replaced by a faster
// scheme: among elements that compare equal, which one lands at rank k
// depends on the sequence of exchanges, and callers see it when their
// comparison looks at part of an element only. What is tuned is the exchange:
// in place, in fixed-size moves for the common sizes, never through the heap.
#include <qelkit/qelalgo.h>
#include <qelkit/qelcore.h>

#include "core/qelHeap.h"

#include <cstring>

namespace {

template <size_t N>
struct Exchange {
    size_t size;
    void operator()(uint8_t* a, uint8_t* b) const {
        if constexpr (N != 0) {
            uint8_t t[N];
            std::memcpy(t, a, N);
            std::memcpy(a, b, N);
            std::memcpy(b, t, N);
        } else {
            qelSwap(a, b, static_cast<uint32_t>(size));
        }
    }
};

// The scans advance past elements that compare greater than x, so rank 0 is
// the element the sorts would place last. With an order, x and the elements
// already exchanged stop the scans inside the range; a comparison that is no
// order may never stop them, so they also stop at its ends (after the same
// comparisons, so an order sees no difference). Each pass still leaves a
// smaller range.
template <size_t N>
void find(uint8_t* a, uint8_t* x, int64_t n, int64_t k, size_t size,
          QEL_SORT_COMPARE_FUNCTION compare) {
    const size_t s = N ? N : size;
    const Exchange<N> exchange{size};
    int64_t left = 0, right = n - 1;
    while (left < right) {
        std::memcpy(x, a + size_t(k) * s, s);
        int64_t i = left, j = right;
        do {
            while (compare(a + size_t(i) * s, x) > 0 && i < right) ++i;
            while (compare(x, a + size_t(j) * s) > 0 && j > left) --j;
            if (i <= j) {
                if (i != j) exchange(a + size_t(i) * s, a + size_t(j) * s);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j < k) left = i;
        if (k < i) right = j;
    }
}

}  // namespace

extern "C" {

QEL_RESULT QELAPI qelSelect(void* dst, const void* src, uint32_t n, uint32_t k,
                            uint32_t elementSize, QEL_SORT_COMPARE_FUNCTION compare) {
    if (n > 0x7FFFFFFFu) return eqelFailed;
    // Rank k must exist: with k at or past the end the copy below would read
    // outside the array.
    if (k >= n) return eqelFailed;
    uint8_t* x = static_cast<uint8_t*>(qelkit::heapMalloc(elementSize));
    if (x == nullptr) return eqelArgumentError;
    const size_t bytes = size_t(n) * elementSize;
    if (bytes / elementSize != n && elementSize != 0) {
        qelkit::heapFree(x);
        return eqelArgumentError;
    }
    uint8_t* a = static_cast<uint8_t*>(qelkit::heapMalloc(bytes));
    if (a == nullptr) {
        qelkit::heapFree(x);
        return eqelArgumentError;
    }
    std::memcpy(a, src, bytes);
    switch (elementSize) {
        case 4: find<4>(a, x, n, k, elementSize, compare); break;
        case 8: find<8>(a, x, n, k, elementSize, compare); break;
        default: find<0>(a, x, n, k, elementSize, compare); break;
    }
    std::memcpy(dst, a + size_t(k) * elementSize, elementSize);
    qelkit::heapFree(a);
    qelkit::heapFree(x);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelSelectMin(void* dst, const void* src, uint32_t n, uint32_t elementSize,
                               QEL_SORT_COMPARE_FUNCTION compare) {
    return qelSelect(dst, src, n, 0, elementSize, compare);
}

QEL_RESULT QELAPI qelSelectMax(void* dst, const void* src, uint32_t n, uint32_t elementSize,
                               QEL_SORT_COMPARE_FUNCTION compare) {
    if (n == 0) return eqelFailed;
    return qelSelect(dst, src, n, n - 1, elementSize, compare);
}

}  // extern "C"
