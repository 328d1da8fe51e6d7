// The byte cipher and the two Vernam pads.
#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>

namespace {

// Halves exchanged, then the 2-bit pairs within each half: b7..b0 becomes
// b1 b0 b3 b2 b5 b4 b7 b6. The permutation is its own inverse.
constexpr uint8_t scramble(uint32_t b) {
    const uint32_t c = ((b >> 4) | (b << 4)) & 0xFF;
    return static_cast<uint8_t>(((c >> 2) & 0x33) | ((c << 2) & 0xCC));
}

}  // namespace

extern "C" {

uint8_t QELAPI qelEncryptByte(uint8_t byte, uint8_t key) { return static_cast<uint8_t>(scramble(byte) ^ key); }

uint8_t QELAPI qelDecryptByte(uint8_t byte, uint8_t key) { return scramble(static_cast<uint8_t>(byte ^ key)); }

void QELAPI qelVernamEncrypt(void* data, uint32_t length, const void* table, uint32_t limit, uint32_t seed,
                             QEL_RANDOM_FUNCTION generate) {
    if (generate == nullptr) generate = qelRandom;
    auto* p = static_cast<uint8_t*>(data);
    const auto* pad = static_cast<const uint8_t*>(table);
    for (uint32_t i = 0; i < length; ++i) p[i] ^= pad[generate(&seed, limit)];
}

void QELAPI qelEasyVernamEncrypt(void* data, uint32_t length, uint32_t seed, QEL_RANDOM_FUNCTION generate) {
    if (generate == nullptr) generate = qelRandom;
    auto* p = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) p[i] ^= static_cast<uint8_t>(generate(&seed, 255));
}

}  // extern "C"
