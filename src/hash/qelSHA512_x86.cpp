// The x86 SHA-512 transforms. On x86-64 both keep the rounds on 64-bit
// integers and compute the message schedule in vector registers beside them:
// the AVX2 one with the non-destructive rotations and and-not of BMI, two
// blocks at once (sha512BlocksAvx2); the SSE2 one for one block
// (sha512BlocksSse2), where SSE2 is always there. On 32-bit x86 the rounds
// themselves run on vector registers (qelSHA512Vector.h).
#include "core/qelCpuFeatures.h"
#include "hash/qelSHA.h"

#if defined(__x86_64__)

#define QELKIT_SHA512_ROUND_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define QELKIT_SHA512_ROUND_BMI
#define QELKIT_SHA512_ROUND_SET avx2
#include "hash/qelSHA512Round.h"
#include "hash/qelSHA512Round.h"

#include <immintrin.h>

#include <bit>
#include <utility>

#define QELKIT_SHA512_TARGET __attribute__((target("avx2,bmi,bmi2"))) QELKIT_ALIGN_STACK
#define QELKIT_SHA512_INLINE [[gnu::always_inline]] inline __attribute__((target("avx2,bmi,bmi2")))

namespace qelkit::hash {

namespace {

template <int N>
QELKIT_SHA512_INLINE __m256i rotr(__m256i x) {
    return _mm256_or_si256(_mm256_srli_epi64(x, N), _mm256_slli_epi64(x, 64 - N));
}

// W+K of a pair of blocks, 32 bytes per two rounds: the first block's two
// words, then the second block's.
struct alignas(32) PairWk {
    uint64_t wk[80 * 2];
};

QELKIT_SHA512_INLINE void storeWk(uint64_t* wk, const uint64_t* k, __m256i x) {
    const __m256i kk = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk), _mm256_add_epi64(x, kk));
}

// In each 128-bit half, x[J] = W[t..t+1], x[J+1] = W[t+2..t+3], ...; replaces
// x[J] by W[t+16..t+17].
template <int J>
QELKIT_SHA512_INLINE void scheduleStep(__m256i (&x)[8], __m256i rotr8) {
    const __m256i w1 = _mm256_alignr_epi8(x[(J + 1) % 8], x[J], 8);            // W[t+1], W[t+2]
    const __m256i w9 = _mm256_alignr_epi8(x[(J + 5) % 8], x[(J + 4) % 8], 8);  // W[t+9], W[t+10]
    const __m256i w14 = x[(J + 7) % 8];                                        // W[t+14], W[t+15]
    const __m256i s0 =
        _mm256_xor_si256(_mm256_xor_si256(rotr<1>(w1), _mm256_shuffle_epi8(w1, rotr8)), _mm256_srli_epi64(w1, 7));
    const __m256i s1 = _mm256_xor_si256(_mm256_xor_si256(rotr<19>(w14), rotr<61>(w14)), _mm256_srli_epi64(w14, 6));
    x[J] = _mm256_add_epi64(_mm256_add_epi64(x[J], s0), _mm256_add_epi64(w9, s1));
}

// The round of sha512Round written out, for the rounds that have no message
// schedule beside them (the last sixteen of a pair's first block and all of
// its second): one operation fewer than sha512Round's form, T1 in h and then
// d += T1, in an order that keeps both chains moving. Written in C, the
// compiler reassociates these sums across rounds and the gain is lost; with
// the schedule beside them, this form runs short of registers.
template <int R>
QELKIT_SHA512_INLINE void roundBmi(uint64_t (&v)[8], uint64_t& bc, uint64_t& sigma0, const uint64_t& wk) {
    uint64_t& a = v[(8 - R) % 8];
    const uint64_t b = v[(9 - R) % 8];
    uint64_t& d = v[(11 - R) % 8];
    const uint64_t e = v[(12 - R) % 8], g = v[(14 - R) % 8];
    uint64_t& h = v[(15 - R) % 8];
    uint64_t t0, ab, t4 = v[(13 - R) % 8];
    __asm__(
        "add %[wk], %[h]\n\t"             // h += W+K
        "and %[e], %[t4]\n\t"             // e & f
        "rorx $41, %[e], %[t0]\n\t"
        "rorx $18, %[e], %[ab]\n\t"
        "add %[s0], %[a]\n\t"             // a += Sigma0(a) of the round before
        "add %[t4], %[h]\n\t"
        "andn %[g], %[e], %[t4]\n\t"      // ~e & g
        "xor %[ab], %[t0]\n\t"
        "rorx $14, %[e], %[s0]\n\t"
        "add %[t4], %[h]\n\t"             // h += Ch(e,f,g)
        "xor %[s0], %[t0]\n\t"            // Sigma1(e)
        "mov %[a], %[ab]\n\t"
        "rorx $39, %[a], %[t4]\n\t"
        "add %[t0], %[h]\n\t"             // h = T1
        "xor %[b], %[ab]\n\t"             // a ^ b
        "rorx $34, %[a], %[s0]\n\t"
        "rorx $28, %[a], %[t0]\n\t"
        "add %[h], %[d]\n\t"              // the new e
        "and %[ab], %[bc]\n\t"
        "xor %[t4], %[s0]\n\t"
        "xor %[b], %[bc]\n\t"             // Maj(a,b,c)
        "xor %[t0], %[s0]\n\t"            // Sigma0(a)
        "add %[bc], %[h]"                 // the new a, but for its Sigma0
        : [a] "+r"(a), [d] "+r"(d), [h] "+r"(h), [s0] "+r"(sigma0), [bc] "+r"(bc), [t0] "=&r"(t0), [ab] "=&r"(ab),
          [t4] "+&r"(t4)
        : [b] "r"(b), [e] "r"(e), [g] "r"(g), [wk] "m"(wk)
        : "cc");
    bc = ab;
}

// Round R of a group of sixteen reading W+K at wk (the block's first word of
// the group); with the schedule, after each odd round one step of the
// schedule sixteen rounds on, for both blocks, stored at ahead.
template <int R, bool Schedule>
QELKIT_SHA512_INLINE void groupRound(uint64_t (&v)[8], uint64_t& bc, uint64_t& sigma0, const uint64_t* wk,
                                     __m256i (&x)[8], __m256i rotr8, uint64_t* ahead, const uint64_t* k) {
    if constexpr (!Schedule) {
        roundBmi<R % 8>(v, bc, sigma0, wk[4 * (R / 2) + R % 2]);
        return;
    }
    avx2::sha512Round<R % 8>(v, bc, sigma0, wk[4 * (R / 2) + R % 2]);
    if constexpr (Schedule && R % 2 == 1) {
        scheduleStep<R / 2>(x, rotr8);
        storeWk(ahead + 4 * (R / 2), k + 2 * (R / 2), x[R / 2]);
    }
}

template <bool Schedule, size_t... R>
QELKIT_SHA512_INLINE void sixteen(std::index_sequence<R...>, uint64_t (&v)[8], uint64_t& bc, uint64_t& sigma0,
                                  const uint64_t* wk, __m256i (&x)[8], __m256i rotr8, uint64_t* ahead,
                                  const uint64_t* k) {
    (groupRound<int(R), Schedule>(v, bc, sigma0, wk, x, rotr8, ahead, k), ...);
}

// Pairs of blocks: the message schedule of both is computed side by side in
// the two halves of 256-bit registers during the first 64 rounds of the first
// block; the second block's rounds then only read their W+K. A last single
// block is scheduled beside itself. The loops stay rolled over groups of
// sixteen rounds so that the code is served from the decoded-op cache.
}  // namespace

QELKIT_SHA512_TARGET void sha512BlocksAvx2(uint64_t* state, const uint8_t* p, size_t count) {
    const __m256i reverse = _mm256_broadcastsi128_si256(_mm_set_epi64x(0x08090a0b0c0d0e0fll, 0x0001020304050607ll));
    const __m256i rotr8 = _mm256_broadcastsi128_si256(_mm_set_epi64x(0x080f0e0d0c0b0a09ll, 0x0007060504030201ll));
    constexpr auto kSixteen = std::make_index_sequence<16>();
    PairWk s;
    uint64_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = state[i];
    for (; count != 0; p += 256) {
        const uint8_t* second = count >= 2 ? p + 128 : p;
        __m256i x[8];
        for (int i = 0; i < 8; ++i) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 16 * i));
            x[i] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), reverse);
            storeWk(s.wk + 4 * i, kSha512K + 2 * i, x[i]);
        }
        uint64_t bc = v[1] ^ v[2], sigma0 = 0;
#pragma GCC unroll 1
        for (int group = 0; group < 4; ++group)
            sixteen<true>(kSixteen, v, bc, sigma0, s.wk + 32 * group, x, rotr8, s.wk + 32 * (group + 1),
                          kSha512K + 16 * (group + 1));
        sixteen<false>(kSixteen, v, bc, sigma0, s.wk + 128, x, rotr8, nullptr, nullptr);
        v[0] += sigma0;
        for (int i = 0; i < 8; ++i) v[i] = state[i] += v[i];
        if (count == 1) break;
        bc = v[1] ^ v[2];
        sigma0 = 0;
#pragma GCC unroll 1
        for (int group = 0; group < 5; ++group)
            sixteen<false>(kSixteen, v, bc, sigma0, s.wk + 32 * group + 2, x, rotr8, nullptr, nullptr);
        v[0] += sigma0;
        for (int i = 0; i < 8; ++i) v[i] = state[i] += v[i];
        count -= 2;
    }
}

namespace {
// The SSE2 transform: the message schedule two words at a time, as in the
// AVX2 transform but for one block: x[J] holds W[t+2J], W[t+2J+1] of the
// group of sixteen rounds that starts at t, wk the ring of their W+K.
namespace sse2 {

template <int N>
[[gnu::always_inline]] inline __m128i rotr2(__m128i x) {
    return _mm_or_si128(_mm_srli_epi64(x, N), _mm_slli_epi64(x, 64 - N));
}

// The high word of a and the low word of b.
[[gnu::always_inline]] inline __m128i middle(__m128i a, __m128i b) {
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
}

// Replaces x[J] by W[t+16+2J], W[t+17+2J].
template <int J>
[[gnu::always_inline]] inline void scheduleStep(__m128i (&x)[8]) {
    const __m128i w1 = middle(x[J], x[(J + 1) % 8]);            // W[t+1], W[t+2]
    const __m128i w9 = middle(x[(J + 4) % 8], x[(J + 5) % 8]);  // W[t+9], W[t+10]
    const __m128i w14 = x[(J + 7) % 8];                         // W[t+14], W[t+15]
    const __m128i s0 = _mm_xor_si128(_mm_xor_si128(rotr2<1>(w1), rotr2<8>(w1)), _mm_srli_epi64(w1, 7));
    const __m128i s1 = _mm_xor_si128(_mm_xor_si128(rotr2<19>(w14), rotr2<61>(w14)), _mm_srli_epi64(w14, 6));
    x[J] = _mm_add_epi64(_mm_add_epi64(x[J], s0), _mm_add_epi64(w9, s1));
}

[[gnu::always_inline]] inline void storeWk(uint64_t* wk, const uint64_t* k, __m128i x) {
    _mm_store_si128(reinterpret_cast<__m128i*>(wk),
                    _mm_add_epi64(x, _mm_load_si128(reinterpret_cast<const __m128i*>(k))));
}

// Round R of a group; with the schedule, each odd round is followed by the
// two words of the next group that take the places of the two just used.
template <int R, bool Schedule>
[[gnu::always_inline]] inline void plainRound(uint64_t (&v)[8], uint64_t& bc, uint64_t& sigma0, uint64_t* wk,
                                              __m128i (&x)[8], const uint64_t* kNext) {
    base::sha512Round<R % 8>(v, bc, sigma0, wk[R]);
    if constexpr (Schedule && R % 2 == 1) {
        scheduleStep<R / 2>(x);
        storeWk(wk + R - 1, kNext + R - 1, x[R / 2]);
    }
}

template <bool Schedule, size_t... R>
[[gnu::always_inline]] inline void plainSixteen(std::index_sequence<R...>, uint64_t (&v)[8], uint64_t& bc,
                                                uint64_t& sigma0, uint64_t* wk, __m128i (&x)[8],
                                                const uint64_t* kNext) {
    (plainRound<int(R), Schedule>(v, bc, sigma0, wk, x, kNext), ...);
}

}  // namespace sse2
}  // namespace

void sha512BlocksSse2(uint64_t* state, const uint8_t* p, size_t count) {
    constexpr auto kSixteen = std::make_index_sequence<16>();
    uint64_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = state[i];
    for (; count != 0; --count, p += 128) {
        alignas(16) uint64_t wk[16];
        for (int t = 0; t < 16; ++t) wk[t] = load64be(p + 8 * t);
        __m128i x[8];
        for (int i = 0; i < 8; ++i) {
            x[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(wk + 2 * i));
            sse2::storeWk(wk + 2 * i, kSha512K + 2 * i, x[i]);
        }
        uint64_t bc = v[1] ^ v[2], sigma0 = 0;
#pragma GCC unroll 1
        for (int t = 0; t < 64; t += 16) sse2::plainSixteen<true>(kSixteen, v, bc, sigma0, wk, x, kSha512K + t + 16);
        sse2::plainSixteen<false>(kSixteen, v, bc, sigma0, wk, x, nullptr);
        v[0] += sigma0;
        for (int i = 0; i < 8; ++i) v[i] = state[i] += v[i];
    }
}

}  // namespace qelkit::hash

#endif

#if defined(__i386__)

#define QELKIT_SHA512_VECTOR_TARGET __attribute__((target("avx512f,avx512vl")))
#define QELKIT_SHA512_VECTOR_SET vectorAvx512
#define QELKIT_SHA512_VECTOR_PSHUFB
#define QELKIT_SHA512_VECTOR_PAIRS
#define QELKIT_SHA512_VECTOR_ROR
#include "hash/qelSHA512Vector.h"

#define QELKIT_SHA512_VECTOR_TARGET __attribute__((target("avx")))
#define QELKIT_SHA512_VECTOR_SET vectorAvx
#define QELKIT_SHA512_VECTOR_PSHUFB
#define QELKIT_SHA512_VECTOR_VEX
#include "hash/qelSHA512Vector.h"

#define QELKIT_SHA512_VECTOR_TARGET __attribute__((target("sse2")))
#define QELKIT_SHA512_VECTOR_SET vectorSse2
#include "hash/qelSHA512Vector.h"

namespace qelkit::hash {

// One round, three instruction sets: AVX-512VL rotates, and combines three
// values, in one instruction; AVX takes three operands, which spares SSE2's
// register copies.
__attribute__((target("avx512f,avx512vl"))) QELKIT_ALIGN_STACK void sha512BlocksVectorAvx512(
    uint64_t* state, const uint8_t* p, size_t count) {
    vectorAvx512::blocks(state, p, count);
}

__attribute__((target("avx"))) QELKIT_ALIGN_STACK void sha512BlocksVectorAvx(uint64_t* state, const uint8_t* p,
                                                                             size_t count) {
    vectorAvx::blocks(state, p, count);
}

__attribute__((target("sse2"))) QELKIT_ALIGN_STACK void sha512BlocksVectorSse2(uint64_t* state, const uint8_t* p,
                                                                               size_t count) {
    vectorSse2::blocks(state, p, count);
}

}  // namespace qelkit::hash

#endif
