// Allocation, the growth rule and reallocation with retry.
#include <qelkit/qelcore.h>

#include <cstdlib>
#include <cstring>

#include "core/qelHeap.h"
#include "platform/platform.h"

extern "C" {

// Hands out and resizes heap blocks through the library's heap functions, reporting failure by
// null or a result code. Freeing and resizing take the address of the caller's pointer, so that it
// can be cleared once the old block is gone. Resizing goes through a caller-supplied function,
// with the library's own as the default, and the expanding form picks its target size by the
// growth rule.
void* QELCAPI qelAllocate(uint32_t size) { return qelkit::heapCalloc(size); }

void* QELCAPI qelAllocateFast(uint32_t size) { return qelkit::heapMalloc(size); }

void* QELCAPI qelAllocateFill(uint32_t size, int32_t fill) {
    void* p = qelkit::heapMalloc(size);
    // Only the low byte of fill is used. With size 0 the block exists but nothing in it is set.
    if (p) std::memset(p, fill & 0xFF, size);
    return p;
}

// Because the pointer is cleared, a second call on the same variable returns eqelFailed instead of
// freeing twice.
QEL_RESULT QELCAPI qelFree(void* ppBlock) {
    void** pp = static_cast<void**>(ppBlock);
    if (pp == nullptr || *pp == nullptr) return eqelFailed;
    qelkit::heapFree(*pp);
    *pp = nullptr;
    return eqelSucceeded;
}

void* QELCAPI qelMallocAdapter(uint32_t size) { return qelkit::heapMalloc(size); }

void QELCAPI qelFreeAdapter(void* block) {
    if (block) qelkit::heapFree(block);
}

// Small sizes double, middle ones grow by three increments and large ones by one: 5120 becomes
// 10240, while 8000 with increment 1000 becomes 11000.
uint32_t QELCAPI qelReallocateSizeFunction(uint32_t size, uint32_t increment) {
    if (size <= 5120) return size * 2;
    if (size < 0xA00000u) return size + 3 * increment;
    return size + increment;
}

QEL_RESULT QELAPI qelReallocateEx(QEL_REALLOC_FUNCTION fn, void* ppNew, uint32_t newSize,
                                  void* ppBlock) {
    if (fn == nullptr) return eqelArgumentError;
    void** block = static_cast<void**>(ppBlock);
    void* grown = fn(*block, newSize);
    // On failure both caller pointers stay as they were. On success the old one is cleared before
    // the new one is stored, so ppNew and ppBlock may be the same address.
    if (grown == nullptr) return eqelFailed;
    *block = nullptr;
    *static_cast<void**>(ppNew) = grown;
    return eqelSucceeded;
}

static void* QELCALLBACK heapRealloc(void* block, size_t size) {
    return qelkit::heapRealloc(block, size);
}

QEL_RESULT QELAPI qelReallocate(void* ppNew, uint32_t newSize, void* ppBlock) {
    return qelReallocateEx(heapRealloc, ppNew, newSize, ppBlock);
}

QEL_RESULT QELAPI qelReallocateAutoExpand(QEL_REALLOC_FUNCTION fn, void* ppNew, void* ppBlock,
                                          uint32_t size, uint32_t* pNewSize) {
    uint32_t k = size / 8;
    if (k < 20) k = 20;
    uint32_t target = qelReallocateSizeFunction(size, k);
    // Each retry asks for an eighth of the first target less. For size 8000, k is 1000, the target
    // 11000 and the step 1375, so 11000, 9625 and 8250 are tried; 6875 would be below the present
    // size and ends the loop.
    const uint32_t step = target / 8;
    void** block = static_cast<void**>(ppBlock);
    if (fn == nullptr || block == nullptr || *block == nullptr || size == 0 || pNewSize == nullptr)
        return eqelArgumentError;
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* grown = fn(*block, target);
        if (grown != nullptr) {
            *static_cast<void**>(ppNew) = grown;
            *block = nullptr;
            *pNewSize = target;
            return eqelSucceeded;
        }
        target -= step;
        if (target < size) break;
    }
    return eqelFailed;
}

QEL_RESULT QELAPI qelGetMemorySize(uint64_t* pTotal, uint64_t* pAvailable) {
    qelkit::platform::MemoryStatus status{};
    const bool known = qelkit::platform::queryMemoryStatus(&status);
    if (pTotal == nullptr || pAvailable == nullptr) return eqelFailed;
    if (!known) return eqelFailed;
    *pTotal = status.totalPhysical;
    *pAvailable = status.availablePhysical;
    return eqelSucceeded;
}

// Only the character set is checked, not order or repetition, so "bw+" and an empty string both
// pass.
int32_t QELCAPI qelIs_foepn_mode(const char* mode) {
    if (mode == nullptr) return 0;
    for (; *mode; ++mode) {
        if (std::strchr("wrtb+", *mode) == nullptr) return 0;
    }
    return 1;
}

void QELAPI qelCheckMemoryLeak(void*) {}

int32_t QELCAPI qelDynamicCheckEnvironment(void) { return 0; }

}  // extern "C"
