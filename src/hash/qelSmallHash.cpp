// The three small checksums: one pass of 32-bit wrapping arithmetic over the
// bytes, then a reduction modulo a prime.
#include <qelkit/qelhash.h>

namespace {

uint32_t xorAccumulate(const void* data, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t h = 0;
    for (uint32_t i = 0; i < size; ++i) h ^= h + 8u * p[i];
    return h;
}

}  // namespace

extern "C" {

uint8_t QELCAPI qelHash8(const void* data, uint32_t size) {
    return static_cast<uint8_t>(xorAccumulate(data, size) % 251u);
}

uint16_t QELCAPI qelHash16(const void* data, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t h = 0;
    for (uint32_t i = 0; i < size; ++i) h += 8u * p[i];
    return static_cast<uint16_t>(h % 65521u);
}

// The accumulation of qelHash8 with the modulus of qelHash16: the mask keeps
// the name's 24 bits, but the result is always below 65521.
uint32_t QELCAPI qelHash24(const void* data, uint32_t size) {
    return (xorAccumulate(data, size) % 65521u) & 0xFFFFFFu;
}

}  // extern "C"
