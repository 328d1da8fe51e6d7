// In-place block operations: exchanges, reversals and rotations of byte areas
// and of arrays of fixed-size elements.
#include <qelkit/qelcore.h>

#include "core/qelHeap.h"

#include <cstdlib>
#include <cstring>

namespace {

inline void swapBytes(uint8_t* a, uint8_t* b, uint32_t n) {
    // Eight bytes at a time, then the tail; the areas must not overlap.
    while (n >= 8) {
        // Both words are loaded before either is stored, and memcpy lets the addresses be
        // unaligned. For n = 13 one round moves 8 bytes and the tail loop the other 5.
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        std::memcpy(a, &y, 8);
        std::memcpy(b, &x, 8);
        a += 8;
        b += 8;
        n -= 8;
    }
    while (n--) {
        const uint8_t t = *a;
        *a++ = *b;
        *b++ = t;
    }
}

// Reverses the order of the elements but not the bytes within each. An odd count leaves the middle
// element in place.
void reverseElements(uint8_t* base, uint32_t count, uint32_t size) {
    // Also keeps count - 1 from wrapping when count is 0.
    if (count < 2) return;
    uint8_t* front = base;
    uint8_t* back = base + size_t(count - 1) * size;
    while (front < back) {
        swapBytes(front, back, size);
        front += size;
        back -= size;
    }
}

}  // namespace

extern "C" {

// Exchanges the first n bytes with the rest, each part keeping its order: ABCDE with n = 2 becomes
// CDEAB. The scratch block holds the larger part, and nothing has moved if allocating it fails.
QEL_RESULT QELCAPI qel_stream_swap(void* area, uint32_t size, uint32_t n) {
    if (size < 2) return eqelFailed;
    if (n > size) return eqelArgumentError;
    uint8_t* p = static_cast<uint8_t*>(area);
    const uint32_t tail = size - n;
    const uint32_t larger = n > tail ? n : tail;
    uint8_t* scratch = static_cast<uint8_t*>(qelkit::heapMalloc(larger ? larger : 1));
    if (scratch == nullptr) return eqelOutOfMemory;
    if (n >= tail) {
        // The front part is the larger: park it, move the tail to the front.
        std::memcpy(scratch, p, n);
        std::memmove(p, p + n, tail);
        std::memcpy(p + tail, scratch, n);
    } else {
        std::memcpy(scratch, p + n, tail);
        std::memmove(p + tail, p, n);
        std::memcpy(p, scratch, tail);
    }
    qelkit::heapFree(scratch);
    return eqelSucceeded;
}

// Moves the last bytes to the front: ABCDE by 2 becomes DEABC, and so does an amount of 7, since 7
// % 5 is 2.
QEL_RESULT QELAPI qelRotateShiftRightMemory(void* area, uint32_t size, uint32_t amount) {
    if (size == 0) return eqelArgumentError;
    // The scratch block is taken for the amount as given, before it is reduced.
    uint8_t* scratch = static_cast<uint8_t*>(qelkit::heapMalloc(amount ? amount : 1));
    if (scratch == nullptr) return eqelOutOfMemory;
    const uint32_t r = amount % size;
    if (r != 0) {
        uint8_t* p = static_cast<uint8_t*>(area);
        // The last r bytes are saved first because the move overwrites them. The move's source and
        // target can overlap, hence memmove.
        std::memcpy(scratch, p + (size - r), r);
        std::memmove(p + r, p, size - r);
        std::memcpy(p, scratch, r);
    }
    qelkit::heapFree(scratch);
    return eqelSucceeded;
}

void QELCAPI qel_memswap(void* a, void* b, uint32_t count) {
    swapBytes(static_cast<uint8_t*>(a), static_cast<uint8_t*>(b), count);
}

void QELAPI qelSwap64(void* a, void* b, uint32_t size) {
    swapBytes(static_cast<uint8_t*>(a), static_cast<uint8_t*>(b), size);
}

void QELAPI qelSwap(void* a, void* b, uint32_t size) {
    swapBytes(static_cast<uint8_t*>(a), static_cast<uint8_t*>(b), size);
}

// Exchanges through a heap block, so unlike qelSwap it can fail: 0 means no memory and both areas
// unchanged, 1 means done.
int32_t QELAPI qelSwapFast(void* a, void* b, uint32_t size) {
    if (size == 0) return 1;
    void* scratch = qelkit::heapMalloc(size ? size : 1);
    if (scratch == nullptr) return 0;
    std::memcpy(scratch, a, size);
    std::memcpy(a, b, size);
    std::memcpy(b, scratch, size);
    qelkit::heapFree(scratch);
    return 1;
}

void QELCAPI qel_memreverse(void* base, uint32_t count, uint32_t elementSize) {
    reverseElements(static_cast<uint8_t*>(base), count, elementSize);
}

// Rotates left by k elements with three reversals and no scratch block. For 1 2 3 4 5 and k = 2: 2
// 1 3 4 5, then 2 1 5 4 3, then 3 4 5 1 2.
void QELCAPI qel_memlrotate(void* base, uint32_t k, uint32_t count, uint32_t elementSize) {
    // A k beyond count changes nothing and is not reported; it would make count - k wrap.
    if (k > count) return;
    uint8_t* p = static_cast<uint8_t*>(base);
    reverseElements(p, k, elementSize);
    reverseElements(p + size_t(k) * elementSize, count - k, elementSize);
    reverseElements(p, count, elementSize);
}

// Rotates right by k, with the whole array reversed first. For 1 2 3 4 5 and k = 2: 5 4 3 2 1,
// then 4 5 3 2 1, then 4 5 1 2 3.
void QELCAPI qel_memrrotate(void* base, uint32_t k, uint32_t count, uint32_t elementSize) {
    if (k > count) return;
    uint8_t* p = static_cast<uint8_t*>(base);
    reverseElements(p, count, elementSize);
    reverseElements(p, k, elementSize);
    reverseElements(p + size_t(k) * elementSize, count - k, elementSize);
}

}  // extern "C"
