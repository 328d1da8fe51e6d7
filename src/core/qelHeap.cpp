// The heap door and its failure hook.
#include "core/qelHeap.h"

#include <qelkit/qelcore.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace qelkit {
namespace {

// The failure hook's state. It is inert (zero) unless a test sets it; the
// library itself keeps no state here.
std::atomic<uint32_t> gFailCountdown{0};
std::atomic<bool> gFailPersistent{false};
std::atomic<bool> gFailed{false};

bool injectFailure() {
    uint32_t n = gFailCountdown.load(std::memory_order_relaxed);
    if (n == 0) return false;
    if (gFailed.load(std::memory_order_relaxed) && gFailPersistent.load(std::memory_order_relaxed))
        return true;
    // Count down; the allocation that takes the count from 1 to 0 fails.
    while (n != 0 && !gFailCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
    if (n != 1) return false;
    gFailed.store(true, std::memory_order_relaxed);
    if (gFailPersistent.load(std::memory_order_relaxed)) gFailCountdown.store(1, std::memory_order_relaxed);
    return true;
}

std::atomic<const testhook::HeapWatch*> gWatch{nullptr};

void* handedOut(void* block, size_t size) {
    const testhook::HeapWatch* watch = gWatch.load(std::memory_order_acquire);
    if (watch != nullptr && block != nullptr) watch->handedOut(watch->context, block, size ? size : 1);
    return block;
}

void goingBack(void* block) {
    const testhook::HeapWatch* watch = gWatch.load(std::memory_order_acquire);
    if (watch != nullptr && block != nullptr) watch->goingBack(watch->context, block);
}

}  // namespace

void* heapMalloc(size_t size) {
    if (injectFailure()) return nullptr;
    return handedOut(std::malloc(size ? size : 1), size);
}

void* heapCalloc(size_t size) {
    if (injectFailure()) return nullptr;
    return handedOut(std::calloc(1, size ? size : 1), size);
}

void* heapRealloc(void* block, size_t size) {
    if (injectFailure()) return nullptr;
    // A resize may move the block and leave the old bytes behind: the watch
    // sees the old block go.
    goingBack(block);
    return handedOut(std::realloc(block, size ? size : 1), size);
}

void heapFree(void* block) {
    goingBack(block);
    std::free(block);
}

QEL_RESULT freeWiped(void* ppBlock, size_t n) {
    void** pp = static_cast<void**>(ppBlock);
    if (pp == nullptr || *pp == nullptr) return eqelFailed;
    wipe(*pp, n);
    return qelFree(pp);
}

void wipe(void* p, size_t n) {
    if (p == nullptr || n == 0) return;
    std::memset(p, 0, n);
    // The barrier tells the compiler that the cleared bytes are read, so the
    // store survives even right before the block is freed.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

bool equalConstantTime(const void* a, const void* b, size_t n) {
    const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
    const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= x[i] ^ y[i];
    return diff == 0;
}

namespace testhook {

void setAllocationFailure(uint32_t nth, bool persistent) {
    gFailed.store(false, std::memory_order_relaxed);
    gFailPersistent.store(persistent, std::memory_order_relaxed);
    gFailCountdown.store(nth, std::memory_order_relaxed);
}

bool allocationFailed() { return gFailed.load(std::memory_order_relaxed); }

void setHeapWatch(const HeapWatch* watch) { gWatch.store(watch, std::memory_order_release); }

}  // namespace testhook
}  // namespace qelkit
