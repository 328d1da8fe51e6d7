// The pieces of the digest protocol that all families share.
#include "hash/qelDigest.h"

namespace qelkit::hash {

void formatHex(const uint8_t* bytes, uint32_t n, char* text) {
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * n] = '\0';
}

void wipe(void* p, size_t n) {
    if (p == nullptr || n == 0) return;
    std::memset(p, 0, n);
    // The barrier tells the compiler that the cleared bytes are read, so the
    // store survives even right before the block is freed.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

QEL_RESULT releaseContext(void* ppContext) {
    if (ppContext == nullptr) return eqelFailed;
    return qelFree(ppContext);
}

}  // namespace qelkit::hash
