// The AES field GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 and the AES S-box,
// computed at build time: Rijndael's tables and the S-box step of SNOW 2.0
// are both made from them.
#pragma once

#include <array>
#include <cstdint>

namespace qelkit::aes {

constexpr uint32_t xtime(uint32_t x) { return ((x << 1) ^ ((x & 0x80) ? 0x1B : 0)) & 0xFF; }

constexpr uint32_t gmul(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (; b != 0; b >>= 1, a = xtime(a))
        if (b & 1) r ^= a;
    return r;
}

struct SBoxes {
    std::array<uint8_t, 256> forward{}, inverse{};
};

constexpr SBoxes makeSBoxes() {
    SBoxes s;
    // Powers of the generator 3 walk the whole multiplicative group; the
    // inverse of 3^k is 3^(255-k).
    std::array<uint8_t, 256> power{}, logarithm{};
    uint32_t x = 1;
    for (int k = 0; k < 255; ++k) {
        power[k] = uint8_t(x);
        logarithm[x] = uint8_t(k);
        x = gmul(x, 3);
    }
    for (int v = 0; v < 256; ++v) {
        const uint32_t inv = v == 0 ? 0 : power[(255 - logarithm[v]) % 255];
        uint32_t b = inv, r = inv;
        for (int k = 0; k < 4; ++k) {
            b = ((b << 1) | (b >> 7)) & 0xFF;
            r ^= b;
        }
        r ^= 0x63;
        s.forward[v] = uint8_t(r);
        s.inverse[r] = uint8_t(v);
    }
    return s;
}

inline constexpr SBoxes kSBoxes = makeSBoxes();

}  // namespace qelkit::aes
