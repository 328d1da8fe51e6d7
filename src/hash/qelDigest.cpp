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

}  // namespace qelkit::hash
