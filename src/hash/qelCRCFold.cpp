// CRC by carry-less multiplication folding (after Gopal et al., "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction", Intel 2009).
//
// The message is taken 128 bits at a time. Four 128-bit accumulators run side
// by side; each step multiplies an accumulator by x^512 mod P (one carry-less
// product per 64-bit half) and adds the next 128 bits. At the end the four are
// folded into one, which is reduced to 64 bits and then to the 32-bit
// remainder with Barrett's method. All multipliers are powers of x modulo P,
// so the same code serves every polynomial; only the constants change.
//
// In reflected order bit 0 of a byte is its highest power, so a 64 x 64 bit
// product comes out one position low: the reflected multipliers are stored
// shifted left by one, as 33-bit values.
#include "hash/qelCRCFold.h"

#include "core/qelCpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QELCRC_FOLD_X86 1
#endif

namespace qelkit::crc {

namespace {

constexpr uint32_t reflect32(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

constexpr uint64_t reflect33(uint64_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 33; ++i) r |= ((v >> i) & 1u) << (32 - i);
    return r;
}

// One pass over x^0 ... x^576 mod P picks up every multiplier.
constexpr FoldConstants derive(uint32_t poly32, bool reflected) {
    uint32_t power[577] = {};
    uint32_t r = 1;
    for (int m = 0; m <= 576; ++m) {
        power[m] = r;
        r = (r << 1) ^ (poly32 & (0u - (r >> 31)));  // without a branch: half of them would miss
    }
    uint64_t mu = 0, window = uint64_t(1) << 32;
    const uint64_t p = (uint64_t(1) << 32) | poly32;
    for (int j = 32; j >= 0; --j) {
        const uint64_t bit = window >> 32;
        mu |= bit << j;
        window = (window ^ (p & (0 - bit))) << 1;
    }

    FoldConstants k{};
    if (reflected) {
        auto rk = [&power](int m) { return uint64_t(reflect32(power[m])) << 1; };
        k.fold512[0] = rk(544), k.fold512[1] = rk(480);
        k.fold384[0] = rk(416), k.fold384[1] = rk(352);
        k.fold256[0] = rk(288), k.fold256[1] = rk(224);
        k.fold128[0] = rk(160), k.fold128[1] = rk(96);
        k.reduce[0] = rk(96), k.reduce[1] = rk(64);
        k.barrett[0] = reflect33(p), k.barrett[1] = reflect33(mu);
    } else {
        k.fold512[0] = power[512], k.fold512[1] = power[576];
        k.fold384[0] = power[384], k.fold384[1] = power[448];
        k.fold256[0] = power[256], k.fold256[1] = power[320];
        k.fold128[0] = power[128], k.fold128[1] = power[192];
        k.reduce[0] = power[64], k.reduce[1] = power[96];
        k.barrett[0] = p, k.barrett[1] = mu;
    }
    return k;
}

struct Known {
    uint32_t poly32;
    bool reflected;
    FoldConstants k;
};

// The predefined engines' parameter sets, in width-32 form.
constexpr Known kKnown[] = {
    {0x04C11DB7u, true, derive(0x04C11DB7u, true)},    // CRC-32
    {0xEDB88320u, false, derive(0xEDB88320u, false)},  // 0xEDB88320 unreflected
    {0x80050000u, true, derive(0x80050000u, true)},    // 0x8005 reflected
    {0xA0010000u, false, derive(0xA0010000u, false)},  // 0xA001 unreflected
    {0x10210000u, false, derive(0x10210000u, false)},  // 0x1021 unreflected
    {0x84080000u, true, derive(0x84080000u, true)},    // 0x8408 reflected
};

// The published CRC-32 multipliers.
static_assert(kKnown[0].k.fold512[0] == 0x154442bd4ull && kKnown[0].k.fold512[1] == 0x1c6e41596ull);
static_assert(kKnown[0].k.fold128[0] == 0x1751997d0ull && kKnown[0].k.fold128[1] == 0x0ccaa009eull);
static_assert(kKnown[0].k.reduce[1] == 0x163cd6124ull);
static_assert(kKnown[0].k.barrett[0] == 0x1db710641ull && kKnown[0].k.barrett[1] == 0x1f7011641ull);

}  // namespace

FoldConstants deriveFoldConstants(uint32_t poly32, bool reflected) { return derive(poly32, reflected); }

const FoldConstants* knownFoldConstants(uint32_t poly32, bool reflected) {
    for (const Known& known : kKnown)
        if (known.poly32 == poly32 && known.reflected == reflected) return &known.k;
    return nullptr;
}

#ifdef QELCRC_FOLD_X86

#define QELCRC_TARGET __attribute__((target("sse2,ssse3,pclmul"))) QELKIT_ALIGN_STACK

namespace {

QELCRC_TARGET inline __m128i constants(const uint64_t pair[2]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
}

QELCRC_TARGET inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Reflected order: a little-endian 128-bit load has the message's first bit
// in bit 0. Normal order wants it in bit 127, so the bytes are reversed.
struct Reflected {
    QELCRC_TARGET static __m128i load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    QELCRC_TARGET static __m128i start(uint32_t reg) { return _mm_cvtsi32_si128(int(reg)); }
    QELCRC_TARGET static uint32_t reduce(__m128i x, const FoldConstants& k) {
        const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
        const __m128i r = constants(k.reduce);
        // 128 -> 96 -> 64 bits, each step congruent modulo P.
        x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, r, 0x00));
        x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), r, 0x10));
        // Barrett: q = floor(x / P) from mu, then x - qP.
        const __m128i b = constants(k.barrett);
        __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), b, 0x10), low32);
        x = _mm_xor_si128(x, _mm_clmulepi64_si128(q, b, 0x00));
        return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
    }
};

struct Normal {
    QELCRC_TARGET static __m128i load(const uint8_t* p) {
        const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
    }
    QELCRC_TARGET static __m128i start(uint32_t reg) { return _mm_setr_epi32(0, 0, 0, int(reg)); }
    QELCRC_TARGET static uint32_t reduce(__m128i x, const FoldConstants& k) {
        const __m128i r = constants(k.reduce);
        // x * x^32: the high half times x^96, the low half moved up by 32 bits.
        x = _mm_xor_si128(_mm_clmulepi64_si128(x, r, 0x11), _mm_slli_si128(_mm_move_epi64(x), 4));
        // 96 -> 64 bits: the top 32 bits times x^64.
        x = _mm_xor_si128(_mm_clmulepi64_si128(x, r, 0x01), _mm_move_epi64(x));
        const __m128i b = constants(k.barrett);
        __m128i q = _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(x, 32), b, 0x10), 32);
        x = _mm_xor_si128(x, _mm_clmulepi64_si128(q, b, 0x00));
        return uint32_t(_mm_cvtsi128_si32(x));
    }
};

template <class Order>
QELCRC_TARGET uint32_t foldAll(uint32_t reg, const uint8_t* p, size_t n, const FoldConstants& k) {
    __m128i x0 = _mm_xor_si128(Order::load(p), Order::start(reg));
    if (n >= 64) {
        __m128i x1 = Order::load(p + 16), x2 = Order::load(p + 32), x3 = Order::load(p + 48);
        p += 64;
        n -= 64;
        const __m128i k512 = constants(k.fold512);
        for (; n >= 64; p += 64, n -= 64) {
            x0 = _mm_xor_si128(fold(x0, k512), Order::load(p));
            x1 = _mm_xor_si128(fold(x1, k512), Order::load(p + 16));
            x2 = _mm_xor_si128(fold(x2, k512), Order::load(p + 32));
            x3 = _mm_xor_si128(fold(x3, k512), Order::load(p + 48));
        }
        // The three earlier accumulators move to the position of the last at once.
        x0 = _mm_xor_si128(_mm_xor_si128(fold(x0, constants(k.fold384)), fold(x1, constants(k.fold256))),
                           _mm_xor_si128(fold(x2, constants(k.fold128)), x3));
    } else {
        p += 16;
        n -= 16;
    }
    const __m128i k128 = constants(k.fold128);
    for (; n >= 16; p += 16, n -= 16) x0 = _mm_xor_si128(fold(x0, k128), Order::load(p));
    return Order::reduce(x0, k);
}

uint32_t foldReflectedClmul(uint32_t reg, const uint8_t* p, size_t n, const FoldConstants& k) {
    return foldAll<Reflected>(reg, p, n, k);
}

uint32_t foldNormalClmul(uint32_t reg, const uint8_t* p, size_t n, const FoldConstants& k) {
    return foldAll<Normal>(reg, p, n, k);
}

constexpr FoldFunctions kClmul = {foldReflectedClmul, foldNormalClmul};

}  // namespace

#endif

const CodePath<const FoldFunctions*> kFoldPaths[2] = {
    {QELKIT_X86_PATH(&kClmul), kCpuPclmul | kCpuSsse3, "PCLMULQDQ folding"},
    {nullptr, 0, "table"},
};

}  // namespace qelkit::crc
