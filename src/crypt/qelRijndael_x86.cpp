// Rijndael on the processor's AES instructions, on xmm registers and, where
// the processor has them, on ymm registers (two blocks to an instruction). Compiled with function-level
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

// The last blocks of a run, fewer than eight, side by side as well.
template <int W, bool Decrypt>
QELKIT_AES_INLINE void ecbGroup(const Keys& keys, int nr, uint8_t* dst, const uint8_t* src) {
    __m128i b[W];
    for (int w = 0; w < W; ++w) b[w] = load(src + 16 * w);
    rounds<W, Decrypt>(keys, nr, b);
    for (int w = 0; w < W; ++w) store(dst + 16 * w, b[w]);
}

template <bool Decrypt>
QELKIT_AES_INLINE void ecb(const uint32_t* rk, int nr, uint8_t* dst, const uint8_t* src, size_t n) {
    Keys keys;
    loadKeys(keys, rk, nr);
    for (; n >= 8; n -= 8, src += 128, dst += 128) ecbGroup<8, Decrypt>(keys, nr, dst, src);
    if (n >= 4) {
        ecbGroup<4, Decrypt>(keys, nr, dst, src);
        n -= 4, src += 64, dst += 64;
    }
    if (n >= 2) {
        ecbGroup<2, Decrypt>(keys, nr, dst, src);
        n -= 2, src += 32, dst += 32;
    }
    if (n != 0) ecbGroup<1, Decrypt>(keys, nr, dst, src);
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

// Decryption has no chain through the cipher: up to eight blocks side by side.
template <int W>
QELKIT_AES_INLINE void cbcDecryptGroup(const Keys& keys, int nr, __m128i& chain, uint8_t* dst, const uint8_t* src) {
    __m128i c[W], b[W];
    for (int w = 0; w < W; ++w) b[w] = c[w] = load(src + 16 * w);
    rounds<W, true>(keys, nr, b);
    store(dst, _mm_xor_si128(b[0], chain));
    for (int w = 1; w < W; ++w) store(dst + 16 * w, _mm_xor_si128(b[w], c[w - 1]));
    chain = c[W - 1];
}

QELKIT_AES_TARGET void aesCbcDecrypt(const uint32_t* rk, int nr, uint8_t* iv, uint8_t* dst, const uint8_t* src,
                                     size_t n) {
    Keys keys;
    loadKeys(keys, rk, nr);
    __m128i chain = load(iv);
    for (; n >= 8; n -= 8, src += 128, dst += 128) cbcDecryptGroup<8>(keys, nr, chain, dst, src);
    if (n >= 4) {
        cbcDecryptGroup<4>(keys, nr, chain, dst, src);
        n -= 4, src += 64, dst += 64;
    }
    if (n >= 2) {
        cbcDecryptGroup<2>(keys, nr, chain, dst, src);
        n -= 2, src += 32, dst += 32;
    }
    if (n != 0) cbcDecryptGroup<1>(keys, nr, chain, dst, src);
    store(iv, chain);
}


// ---- the same on ymm registers, two blocks to an instruction

#define QELKIT_VAES_TARGET __attribute__((target("vaes,avx2,aes,ssse3"))) QELKIT_ALIGN_STACK
#define QELKIT_VAES_INLINE [[gnu::always_inline]] inline __attribute__((target("vaes,avx2,aes,ssse3")))

struct WideKeys {
    __m256i k[15];
};

// Broadcast from memory, then the byte order put right in both lanes at once.
QELKIT_VAES_INLINE void loadWideKeys(WideKeys& keys, const uint32_t* rk, int rounds) {
    const __m256i swap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9,
                                         10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (int r = 0; r <= rounds; ++r)
        keys.k[r] = _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 4 * r))), swap);
}

QELKIT_VAES_INLINE __m256i load2(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
QELKIT_VAES_INLINE void store2(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <int W, bool Decrypt>
QELKIT_VAES_INLINE void wideRounds(const WideKeys& keys, int nr, __m256i (&b)[W]) {
    for (int w = 0; w < W; ++w) b[w] = _mm256_xor_si256(b[w], keys.k[0]);
    for (int r = 1; r < nr; ++r) {
        const __m256i k = keys.k[r];
        for (int w = 0; w < W; ++w) b[w] = Decrypt ? _mm256_aesdec_epi128(b[w], k) : _mm256_aesenc_epi128(b[w], k);
    }
    const __m256i k = keys.k[nr];
    for (int w = 0; w < W; ++w)
        b[w] = Decrypt ? _mm256_aesdeclast_epi128(b[w], k) : _mm256_aesenclast_epi128(b[w], k);
}

// The low lanes of the wide keys, for a last single block. The caller's Keys
// starts zeroed: the compiler cannot see that the rounds read no key past nr.
QELKIT_VAES_INLINE void narrowKeys(Keys& narrow, const WideKeys& keys, int nr) {
    for (int r = 0; r <= nr; ++r) narrow.k[r] = _mm256_castsi256_si128(keys.k[r]);
}

// Pairs of blocks: W registers hold 2W blocks.
template <int W, bool Decrypt>
QELKIT_VAES_INLINE void wideEcbGroup(const WideKeys& keys, int nr, uint8_t* dst, const uint8_t* src) {
    __m256i b[W];
    for (int w = 0; w < W; ++w) b[w] = load2(src + 32 * w);
    wideRounds<W, Decrypt>(keys, nr, b);
    for (int w = 0; w < W; ++w) store2(dst + 32 * w, b[w]);
}

template <bool Decrypt>
QELKIT_VAES_INLINE void wideEcb(const uint32_t* rk, int nr, uint8_t* dst, const uint8_t* src, size_t n) {
    WideKeys keys;
    loadWideKeys(keys, rk, nr);
    for (; n >= 16; n -= 16, src += 256, dst += 256) wideEcbGroup<8, Decrypt>(keys, nr, dst, src);
    if (n >= 8) {
        wideEcbGroup<4, Decrypt>(keys, nr, dst, src);
        n -= 8, src += 128, dst += 128;
    }
    if (n >= 4) {
        wideEcbGroup<2, Decrypt>(keys, nr, dst, src);
        n -= 4, src += 64, dst += 64;
    }
    if (n >= 2) {
        wideEcbGroup<1, Decrypt>(keys, nr, dst, src);
        n -= 2, src += 32, dst += 32;
    }
    if (n != 0) {
        Keys narrow{};
        narrowKeys(narrow, keys, nr);
        ecbGroup<1, Decrypt>(narrow, nr, dst, src);
    }
}

QELKIT_VAES_TARGET void vaesEncrypt(const uint32_t* rk, int nr, uint8_t* dst, const uint8_t* src, size_t n) {
    wideEcb<false>(rk, nr, dst, src, n);
}

QELKIT_VAES_TARGET void vaesDecrypt(const uint32_t* rk, int nr, uint8_t* dst, const uint8_t* src, size_t n) {
    wideEcb<true>(rk, nr, dst, src, n);
}

// Block k is XORed with ciphertext k - 1: the register of blocks (2w, 2w+1)
// takes the ciphertext pair shifted by one block, the chaining value in front.
template <int W>
QELKIT_VAES_INLINE void wideCbcDecryptGroup(const WideKeys& keys, int nr, __m128i& chain, uint8_t* dst,
                                            const uint8_t* src) {
    __m256i b[W], prev[W];
    for (int w = 0; w < W; ++w) b[w] = load2(src + 32 * w);
    prev[0] = _mm256_inserti128_si256(_mm256_castsi128_si256(chain), load(src), 1);
    for (int w = 1; w < W; ++w) prev[w] = load2(src + 32 * w - 16);
    chain = load(src + 32 * W - 16);
    wideRounds<W, true>(keys, nr, b);
    for (int w = 0; w < W; ++w) store2(dst + 32 * w, _mm256_xor_si256(b[w], prev[w]));
}

QELKIT_VAES_TARGET void vaesCbcDecrypt(const uint32_t* rk, int nr, uint8_t* iv, uint8_t* dst, const uint8_t* src,
                                       size_t n) {
    WideKeys keys;
    loadWideKeys(keys, rk, nr);
    __m128i chain = load(iv);
    for (; n >= 16; n -= 16, src += 256, dst += 256) wideCbcDecryptGroup<8>(keys, nr, chain, dst, src);
    if (n >= 8) {
        wideCbcDecryptGroup<4>(keys, nr, chain, dst, src);
        n -= 8, src += 128, dst += 128;
    }
    if (n >= 4) {
        wideCbcDecryptGroup<2>(keys, nr, chain, dst, src);
        n -= 4, src += 64, dst += 64;
    }
    if (n >= 2) {
        wideCbcDecryptGroup<1>(keys, nr, chain, dst, src);
        n -= 2, src += 32, dst += 32;
    }
    if (n != 0) {
        Keys narrow{};
        narrowKeys(narrow, keys, nr);
        cbcDecryptGroup<1>(narrow, nr, chain, dst, src);
    }
    store(iv, chain);
}

constexpr AesFunctions kAesNi = {aesEncrypt, aesDecrypt, aesCbcEncrypt, aesCbcDecrypt};
// CBC encryption gains nothing from wider registers: each block waits for
// the one before.
constexpr AesFunctions kVaes = {vaesEncrypt, vaesDecrypt, aesCbcEncrypt, vaesCbcDecrypt};

}  // namespace

}  // namespace qelkit::aes

#endif

namespace qelkit::aes {

const CodePath<const AesFunctions*> kAesPaths[3] = {
    {QELKIT_X86_PATH(&kVaes), kCpuVaes | kCpuAvx2 | kCpuAes | kCpuSsse3 | kCpuSse2, "vaes"},
    {QELKIT_X86_PATH(&kAesNi), kCpuAes | kCpuSsse3 | kCpuSse2, "aes-ni"},
    {&kTableFunctions, 0, "table"},
};

}  // namespace qelkit::aes
