// The exchange sorts: Shell, bubble and comb. Their gap sequences and the
// order of their comparisons are part of what they are (a caller can count
// the calls), so each runs exactly as its comment says; every move is an
// exchange of two byte areas.
#include <qelkit/qelalgo.h>
#include <qelkit/qelcore.h>

#include "core/qelHeap.h"

#include <cstring>

namespace {

inline uint8_t* at(uint8_t* base, uint64_t i, uint32_t size) { return base + size_t(i) * size; }

}  // namespace

extern "C" {

void QELAPI qelShellSort(void* base, uint32_t n, uint32_t elementSize,
                         QEL_SORT_COMPARE_FUNCTION compare) {
    uint8_t* a = static_cast<uint8_t*>(base);
    // h runs through 13, 40, 121, ... to the first value not below n; the gaps
    // are then (h - 1) / 3, 40, 13, 4, 1 down from there. 64 bits, so that
    // 3h + 1 cannot wrap for any 32-bit n.
    uint64_t h = 13;
    while (h < n) h = 3 * h + 1;
    // The inserted element travels down by exchanges, so the scratch copy only
    // stands in for it in the comparisons. Without the copy the element is
    // compared where it stands, which gives the same answers.
    uint8_t* scratch = static_cast<uint8_t*>(qelkit::heapMalloc(elementSize));
    for (uint64_t gap = (h - 1) / 3; gap > 0; gap = (gap - 1) / 3) {
        if (gap >= n) continue;
        for (uint64_t p = gap; p < n; ++p) {
            uint8_t* moving = at(a, p, elementSize);
            if (scratch != nullptr) std::memcpy(scratch, moving, elementSize);
            for (uint64_t j = p - gap;; j -= gap) {
                uint8_t* other = at(a, j, elementSize);
                if (compare(other, scratch != nullptr ? scratch : moving) <= 0) break;
                qelSwap(other, moving, elementSize);
                moving = other;
                if (j < gap) break;
            }
        }
    }
    qelkit::heapFree(scratch);
}

void QELAPI qelBubbleSort(void* base, uint32_t n, uint32_t elementSize,
                          QEL_SORT_COMPARE_FUNCTION compare) {
    uint8_t* a = static_cast<uint8_t*>(base);
    for (uint32_t pass = 0; pass + 1 < n; ++pass) {
        for (uint32_t j = n - 1; j > pass; --j) {
            uint8_t* right = at(a, j, elementSize);
            uint8_t* left = right - elementSize;
            if (compare(left, right) > 0) qelSwap(left, right, elementSize);
        }
    }
}

void QELAPI qelCombSort(void* base, uint32_t n, uint32_t elementSize,
                        QEL_SORT_COMPARE_FUNCTION compare) {
    uint8_t* a = static_cast<uint8_t*>(base);
    if (n < 2) return;  // one element: a single pass that compares nothing
    uint64_t gap = n;
    for (;;) {
        gap = (10 * gap + 3) / 13;
        if (gap < 1) gap = 1;
        bool swapped = false;
        for (uint64_t i = 0; i + gap < n; ++i) {
            uint8_t* first = at(a, i, elementSize);
            uint8_t* second = at(a, i + gap, elementSize);
            if (compare(first, second) > 0) {
                qelSwap(first, second, elementSize);
                swapped = true;
            }
        }
        if (gap == 1 && !swapped) break;
    }
}

}  // extern "C"
