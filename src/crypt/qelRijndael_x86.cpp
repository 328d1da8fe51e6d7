// Rijndael on the processor's AES instructions. Compiled with function-level
// targets, so the library still runs where they are missing; qelRijndael.cpp
// takes this path only where cpuid reports them.
#include "core/qelCpuFeatures.h"
#include "crypt/qelRijndael.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define QELKIT_AES_TARGET __attribute__((target("aes,ssse3,sse2"))) QELKIT_ALIGN_STACK
#define QELKIT_AES_INLINE [[gnu::always_inline]] inline __attribute__((target("aes,ssse3,sse2")))

namespace qelkit::aes {

namespace {

// The key instance keeps each round key as four words read most significant
// byte first; the instructions want the bytes in their order.
struct Keys {
    __m128i k[15];
};

QELKIT_AES_INLINE void loadKeys(Keys& keys, const uint32_t* rk, int rounds) {
    const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (int r = 0; r <= rounds; ++r)
        keys.k[r] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 4 * r)), swap);
}

QELKIT_AES_INLINE __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QELKIT_AES_INLINE void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// W blocks at once: one block's rounds wait on each other, several
// independent blocks keep the AES unit busy.
template <int W, bool Decrypt>
QELKIT_AES_INLINE void rounds(const Keys& keys, int nr, __m128i (&b)[W]) {
    for (int w = 0; w < W; ++w) b[w] = _mm_xor_si128(b[w], keys.k[0]);
    for (int r = 1; r < nr; ++r) {
        const __m128i k = keys.k[r];
        for (int w = 0; w < W; ++w) b[w] = Decrypt ? _mm_aesdec_si128(b[w], k) : _mm_aesenc_si128(b[w], k);
    }
    const __m128i k = keys.k[nr];
    for (int w = 0; w < W; ++w) b[w] = Decrypt ? _mm_aesdeclast_si128(b[w], k) : _mm_aesenclast_si128(b[w], k);
}

template <bool Decrypt>
QELKIT_AES_INLINE void ecb(const uint32_t* rk, int nr, uint8_t* dst, const uint8_t* src, size_t n) {
    Keys keys;
    loadKeys(keys, rk, nr);
    for (; n >= 8; n -= 8, src += 128, dst += 128) {
        __m128i b[8];
        for (int w = 0; w < 8; ++w) b[w] = load(src + 16 * w);
        rounds<8, Decrypt>(keys, nr, b);
        for (int w = 0; w < 8; ++w) store(dst + 16 * w, b[w]);
    }
    for (; n != 0; --n, src += 16, dst += 16) {
        __m128i b[1] = {load(src)};
        rounds<1, Decrypt>(keys, nr, b);
        store(dst, b[0]);
    }
}

QELKIT_AES_TARGET void aesEncrypt(const uint32_t* rk, int nr, uint8_t* dst, const uint8_t* src, size_t n) {
    ecb<false>(rk, nr, dst, src, n);
}

QELKIT_AES_TARGET void aesDecrypt(const uint32_t* rk, int nr, uint8_t* dst, const uint8_t* src, size_t n) {
    ecb<true>(rk, nr, dst, src, n);
}

// Each block waits for the one before: the round chain is the whole cost.
QELKIT_AES_TARGET void aesCbcEncrypt(const uint32_t* rk, int nr, uint8_t* iv, uint8_t* dst, const uint8_t* src,
                                     size_t n) {
    Keys keys;
    loadKeys(keys, rk, nr);
    __m128i chain = load(iv);
    for (; n != 0; --n, src += 16, dst += 16) {
        __m128i b[1] = {_mm_xor_si128(load(src), chain)};
        rounds<1, false>(keys, nr, b);
        chain = b[0];
        store(dst, chain);
    }
    store(iv, chain);
}

// Decryption has no chain through the cipher: eight blocks side by side.
QELKIT_AES_TARGET void aesCbcDecrypt(const uint32_t* rk, int nr, uint8_t* iv, uint8_t* dst, const uint8_t* src,
                                     size_t n) {
    Keys keys;
    loadKeys(keys, rk, nr);
    __m128i chain = load(iv);
    for (; n >= 8; n -= 8, src += 128, dst += 128) {
        __m128i c[8], b[8];
        for (int w = 0; w < 8; ++w) b[w] = c[w] = load(src + 16 * w);
        rounds<8, true>(keys, nr, b);
        store(dst, _mm_xor_si128(b[0], chain));
        for (int w = 1; w < 8; ++w) store(dst + 16 * w, _mm_xor_si128(b[w], c[w - 1]));
        chain = c[7];
    }
    for (; n != 0; --n, src += 16, dst += 16) {
        const __m128i c = load(src);
        __m128i b[1] = {c};
        rounds<1, true>(keys, nr, b);
        store(dst, _mm_xor_si128(b[0], chain));
        chain = c;
    }
    store(iv, chain);
}

}  // namespace

const Path kAesNiPath = {"aes-ni", kCpuAes | kCpuSsse3 | kCpuSse2, aesEncrypt, aesDecrypt, aesCbcEncrypt,
                         aesCbcDecrypt};

}  // namespace qelkit::aes

#else

namespace qelkit::aes {
const Path kAesNiPath = {"aes-ni", 0, nullptr, nullptr, nullptr, nullptr};
}

#endif
