// Small pieces the fixed-element containers share: the element copy and the
// block growth of the stack and the queue.
#pragma once

#include <qelkit/qelcore.h>

#include <cstdint>
#include <cstring>

namespace qelkit::containers {

// Elements are mostly words or indices: a fixed-size copy for those sizes
// saves the call into the C library on every push and top.
inline void copyElement(uint8_t* dst, const void* src, uint32_t size) {
    switch (size) {
    case 1: *dst = *static_cast<const uint8_t*>(src); return;
    case 2: std::memcpy(dst, src, 2); return;
    case 4: std::memcpy(dst, src, 4); return;
    case 8: std::memcpy(dst, src, 8); return;
    default: std::memcpy(dst, src, size); return;
    }
}

inline void copyElementOut(void* dst, const uint8_t* src, uint32_t size) {
    switch (size) {
    case 1: *static_cast<uint8_t*>(dst) = *src; return;
    case 2: std::memcpy(dst, src, 2); return;
    case 4: std::memcpy(dst, src, 4); return;
    case 8: std::memcpy(dst, src, 8); return;
    default: std::memcpy(dst, src, size); return;
    }
}

// The next block size of a full stack or queue by the library's growth rule.
// False when the rule would wrap past 32 bits, or add less than one element:
// the container then cannot grow.
inline bool grownSize(uint32_t size, uint32_t elementSize, uint32_t* next) {
    const uint32_t n = qelReallocateSizeFunction(size, elementSize);
    if (n < size || n - size < elementSize) return false;
    *next = n;
    return true;
}

// count x elementSize as a 32-bit block size; false when it is 0 or wraps.
inline bool blockSize(uint32_t count, uint32_t elementSize, uint32_t* size) {
    const uint64_t n = uint64_t(count) * elementSize;
    if (n == 0 || n > UINT32_MAX) return false;
    *size = uint32_t(n);
    return true;
}

// The release shared by the stack, the queue, the circular memory stream and
// the deque: each record begins with its block pointer. ppRecord is the
// address of the caller's record pointer. With needBlock, a record without
// block is refused as well.
inline QEL_RESULT releaseBlockRecord(void* ppRecord, bool needBlock) {
    auto** pp = static_cast<uint8_t***>(ppRecord);
    if (pp == nullptr || *pp == nullptr) return eqelArgumentError;
    uint8_t** block = *pp;  // the record's first field
    if (needBlock && *block == nullptr) return eqelArgumentError;
    if (*block != nullptr) qelFree(block);
    qelFree(pp);
    return eqelSucceeded;
}

}  // namespace qelkit::containers
