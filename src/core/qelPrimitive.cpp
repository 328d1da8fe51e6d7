// Bounded copies, appends and comparisons: nothing is written unless the
// caller's destination size allows it.
#include <qelkit/qelcore.h>

#include <cstring>

#include "core/qelCopy.h"
#include "core/qelScan.h"

namespace {

// Copies up to count characters of src (stopping at its terminator) to dst and
// terminates; returns the number copied. The caller has checked the room.
uint32_t appendText(char* dst, const char* src, uint32_t count) {
    const size_t n = qelkit::terminatorWithin(src, count);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return static_cast<uint32_t>(n);
}

// The first count characters of src; where src ends earlier, the rest of the
// count is filled with zero bytes.
void copyPadded(char* dst, const char* src, uint32_t count) {
    const size_t n = qelkit::terminatorWithin(src, count);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, count - n);
}

// How much an append may add. The checks and the count of characters are the
// ones the caller's present length gives; the append itself goes behind the
// real terminator, found within the destination, and where the real text is
// longer than stated it is cut or refused by that as well, so no write ever
// passes the destination's end. A destination without a terminator within
// its size has no room.
struct AppendPlan {
    char* at;         // where the appended characters go
    uint32_t room;    // how many of them may be written there
    bool fits;        // the whole count fits by the stated and the real length
};

AppendPlan planAppend(char* dst, uint32_t dstSize, uint32_t length, uint32_t count) {
    const size_t real = qelkit::terminatorWithin(dst, dstSize);
    AppendPlan plan{dst + real, 0, false};
    if (real == dstSize) return plan;  // no terminator: nothing may be added
    const uint64_t stated = uint64_t(length) + count + 1;
    const uint64_t actual = uint64_t(real) + count + 1;
    plan.fits = stated <= dstSize && actual <= dstSize;
    // As many as fit by the stated length (none once it fills the size) ...
    uint64_t room = stated <= dstSize ? count : (uint64_t(length) + 1 < dstSize ? dstSize - length - 1 : 0);
    // ... and never more than the real text leaves.
    if (room > dstSize - real - 1) room = dstSize - real - 1;
    plan.room = static_cast<uint32_t>(room);
    return plan;
}

}  // namespace

extern "C" {

[[gnu::aligned(64)]] QEL_RESULT QELAPI qel_memcpy(void* dst, uint32_t dstSize, const void* src, uint32_t count) {
    if (count > dstSize) return eqelFailed;
    qelkit::copyBytes(dst, src, count);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel_memcpy_zc(void* dst, uint32_t dstSize, const void* src, uint32_t count) {
    if (dst == nullptr || dstSize == 0 || src == nullptr || count == 0) return eqelFailed;
    return qel_memcpy(dst, dstSize, src, count);
}

QEL_RESULT QELAPI qel_memmove(void* dst, uint32_t dstSize, const void* src, uint32_t count) {
    if (count > dstSize) return eqelFailed;
    if (count) std::memmove(dst, src, count);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel_strcpy(char* dst, uint32_t dstSize, const char* src, uint32_t count) {
    if (count >= dstSize) return eqelFailed;
    copyPadded(dst, src, count);
    dst[count] = '\0';
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel_strcpy_amap(char* dst, uint32_t dstSize, const char* src, uint32_t count) {
    if (count < dstSize) return qel_strcpy(dst, dstSize, src, count);
    if (dstSize == 0) return eqelFailed;  // not even room for the terminator
    copyPadded(dst, src, dstSize - 1);
    dst[dstSize - 1] = '\0';
    return eqelOutOfRange;
}

QEL_RESULT QELAPI qel_strcpy_amap2(char* dst, uint32_t dstSize, const char* src) {
    return qel_strcpy_amap(dst, dstSize, src, static_cast<uint32_t>(std::strlen(src)));
}

QEL_RESULT QELAPI qel_strcat(char* dst, uint32_t dstSize, uint32_t length, const char* src,
                             uint32_t count) {
    const AppendPlan plan = planAppend(dst, dstSize, length, count);
    if (!plan.fits) return eqelFailed;
    appendText(plan.at, src, count);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel_strcat2(char* dst, uint32_t dstSize, const char* src) {
    return qel_strcat(dst, dstSize, static_cast<uint32_t>(qelkit::terminatorWithin(dst, dstSize)), src,
                      static_cast<uint32_t>(std::strlen(src)));
}

QEL_RESULT QELAPI qel_strcat_amap(char* dst, uint32_t dstSize, uint32_t length, const char* src,
                                  uint32_t count) {
    const AppendPlan plan = planAppend(dst, dstSize, length, count);
    // A destination without a terminator within its size is left as it is.
    if (plan.at != dst + dstSize) appendText(plan.at, src, plan.room);
    return plan.fits ? eqelSucceeded : eqelOutOfRange;
}

QEL_RESULT QELAPI qel_strcat_amap2(char* dst, uint32_t dstSize, const char* src) {
    return qel_strcat_amap(dst, dstSize, static_cast<uint32_t>(qelkit::terminatorWithin(dst, dstSize)), src,
                           static_cast<uint32_t>(std::strlen(src)));
}

QEL_RESULT QELAPI qel_wcscat2(uint16_t* dst, uint32_t dstBytes, const uint16_t* src) {
    const uint32_t capacity = dstBytes / 2;
    uint32_t length = 0;
    while (length < capacity && dst[length]) ++length;
    uint32_t count = 0;
    while (src[count]) ++count;
    if (uint64_t(length) + count + 1 > capacity) return eqelFailed;
    std::memcpy(dst + length, src, count * sizeof(uint16_t));
    dst[length + count] = 0;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel_memcmp(const void* a, uint32_t aSize, const void* b, uint32_t count) {
    if (aSize < count) return eqelLogicError;
    return qelkit::bytesEqual(a, b, count) ? eqelSucceeded : eqelFailed;
}

QEL_RESULT QELAPI qel_strcmp(const char* a, uint32_t aSize, const char* b, uint32_t count) {
    return qel_memcmp(a, aSize, b, count);
}

}  // extern "C"
