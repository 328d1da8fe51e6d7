// SHA-512 on vector registers, for 32-bit x86, where a 64-bit integer takes
// two registers and every rotation four instructions and a spare register:
// each working variable lives in the low half of an xmm register, where one
// instruction adds or shifts all 64 bits. The message schedule runs two words
// at a time from memory, between the rounds.
//
// A file compiles a copy for an instruction set by defining
// QELKIT_SHA512_VECTOR_TARGET (a target attribute) and QELKIT_SHA512_VECTOR_SET
// (the namespace of that copy) before it includes this header, and
// QELKIT_SHA512_VECTOR_PSHUFB where the set has SSSE3's byte shuffle,
// QELKIT_SHA512_VECTOR_ROR where it rotates in one instruction and combines
// three values in another (AVX-512VL), QELKIT_SHA512_VECTOR_VEX where it has
// the three-operand forms of AVX, and QELKIT_SHA512_VECTOR_PAIRS where it also
// rotates on 256-bit registers, for the schedules of two blocks at once; it
// may include it again for another set. In every set the round and the
// schedule's step are written out in assembly (see roundE).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelkit::hash {
namespace {
namespace QELKIT_SHA512_VECTOR_SET {

#define QELKIT_SHA512_VECTOR_INLINE [[gnu::always_inline]] inline QELKIT_SHA512_VECTOR_TARGET

// Two big-endian words.
QELKIT_SHA512_VECTOR_INLINE __m128i load2be(const uint8_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#ifdef QELKIT_SHA512_VECTOR_PSHUFB
    return _mm_shuffle_epi8(x, _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
#else
    const __m128i bytes = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(bytes, 0x1b), 0x1b);
#endif
}

QELKIT_SHA512_VECTOR_INLINE void storeWk(uint64_t* wk, const uint64_t* k, __m128i x) {
    _mm_store_si128(reinterpret_cast<__m128i*>(wk),
                    _mm_add_epi64(x, _mm_load_si128(reinterpret_cast<const __m128i*>(k))));
}

#ifdef QELKIT_SHA512_VECTOR_PAIRS

// Two blocks' schedules side by side in 256-bit registers: w holds, for
// each pair of rounds, the first block's two words, then the second's.
QELKIT_SHA512_VECTOR_INLINE __m256i pairOf(__m128i first, __m128i second) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

QELKIT_SHA512_VECTOR_INLINE void storeWkPair(uint64_t* wk, const uint64_t* k, __m256i x) {
    const __m256i kk = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk), _mm256_add_epi64(x, kk));
}

#endif

// The working variables of a block: the last eight values of a and of e, a
// at ring.a[t % 8] in round t, b at ring.a[(t - 1) % 8] and so on. Only the
// newest a and e, and the a and e before them, are kept in registers: there
// are eight vector registers on 32-bit x86, and the older values are read
// once from memory, with no result waiting for the load.
struct alignas(16) Ring {
    uint64_t a[8], e[8];
};

QELKIT_SHA512_VECTOR_INLINE __m128i load1(const uint64_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Where round T of a group finds its W+K: one block's words in a row, or
// (Paired) two blocks' side by side, two words of each in turn.
template <bool Paired>
constexpr int at(int t) {
    return Paired ? 4 * (t / 2) + t % 2 : t;
}

#ifdef QELKIT_SHA512_VECTOR_ROR

// The schedule's step written out, for the same reason as the round below:
// it takes the four vector registers that a round leaves free between its
// a, b, e and f, so that none of those goes to memory and back around it.
// The word two before the new one (W[t+14]) comes last, through one add,
// since it was stored by the step before and is the schedule's own chain.
template <int T, bool Schedule, bool Paired>
QELKIT_SHA512_VECTOR_INLINE void scheduleStep(uint64_t* wk, uint64_t* w, const uint64_t* k) {
    if constexpr (Schedule && T % 2 == 0) {
        __m128i s0, s1, s2, s3;
        if constexpr (Paired) {
            using Entry = __m256i;
            uint64_t* const x = w + at<true>(T);
            __asm__(
                "vmovdqa %[w1], %t[s0]\n\t"
                "vpalignr $8, %[w0], %t[s0], %t[s0]\n\t"    // W[t+1], W[t+2]
                "vprorq $1, %t[s0], %t[s1]\n\t"
                "vprorq $8, %t[s0], %t[s2]\n\t"
                "vpsrlq $7, %t[s0], %t[s0]\n\t"
                "vpternlogq $0x96, %t[s2], %t[s1], %t[s0]\n\t"
                "vpaddq %[w0], %t[s0], %t[s0]\n\t"
                "vmovdqa %[w5], %t[s1]\n\t"
                "vpalignr $8, %[w4], %t[s1], %t[s1]\n\t"    // W[t+9], W[t+10]
                "vpaddq %t[s1], %t[s0], %t[s0]\n\t"
                "vmovdqa %[w7], %t[s1]\n\t"                 // W[t+14], W[t+15]
                "vprorq $19, %t[s1], %t[s2]\n\t"
                "vprorq $61, %t[s1], %t[s3]\n\t"
                "vpsrlq $6, %t[s1], %t[s1]\n\t"
                "vpternlogq $0x96, %t[s3], %t[s2], %t[s1]\n\t"
                "vpaddq %t[s1], %t[s0], %t[s0]\n\t"
                "vmovdqa %t[s0], %[w8]\n\t"
                "vbroadcasti128 %[k], %t[s1]\n\t"
                "vpaddq %t[s1], %t[s0], %t[s0]\n\t"
                "vmovdqa %t[s0], %[wk8]"
                : [s0] "=&x"(s0), [s1] "=&x"(s1), [s2] "=&x"(s2), [s3] "=&x"(s3),
                  [w8] "=m"(*reinterpret_cast<Entry*>(x + 32)),
                  [wk8] "=m"(*reinterpret_cast<Entry*>(wk + at<true>(T) + 32))
                : [w0] "m"(*reinterpret_cast<const Entry*>(x)), [w1] "m"(*reinterpret_cast<const Entry*>(x + 4)),
                  [w4] "m"(*reinterpret_cast<const Entry*>(x + 16)),
                  [w5] "m"(*reinterpret_cast<const Entry*>(x + 20)),
                  [w7] "m"(*reinterpret_cast<const Entry*>(x + 28)),
                  [k] "m"(*reinterpret_cast<const __m128i*>(k + T + 16)));
        } else {
            using Pair = __m128i;
            uint64_t* const x = w + T;
            __asm__(
                "vmovdqu %[w1], %x[s0]\n\t"                 // W[t+1], W[t+2]
                "vprorq $1, %x[s0], %x[s1]\n\t"
                "vprorq $8, %x[s0], %x[s2]\n\t"
                "vpsrlq $7, %x[s0], %x[s0]\n\t"
                "vpternlogq $0x96, %x[s2], %x[s1], %x[s0]\n\t"
                "vpaddq %[w0], %x[s0], %x[s0]\n\t"
                "vpaddq %[w9], %x[s0], %x[s0]\n\t"          // W[t+9], W[t+10]
                "vmovdqa %[w14], %x[s1]\n\t"                // W[t+14], W[t+15]
                "vprorq $19, %x[s1], %x[s2]\n\t"
                "vprorq $61, %x[s1], %x[s3]\n\t"
                "vpsrlq $6, %x[s1], %x[s1]\n\t"
                "vpternlogq $0x96, %x[s3], %x[s2], %x[s1]\n\t"
                "vpaddq %x[s1], %x[s0], %x[s0]\n\t"
                "vmovdqa %x[s0], %[w16]\n\t"
                "vpaddq %[k], %x[s0], %x[s0]\n\t"
                "vmovdqa %x[s0], %[wk16]"
                : [s0] "=&x"(s0), [s1] "=&x"(s1), [s2] "=&x"(s2), [s3] "=&x"(s3),
                  [w16] "=m"(*reinterpret_cast<Pair*>(x + 16)), [wk16] "=m"(*reinterpret_cast<Pair*>(wk + T + 16))
                : [w0] "m"(*reinterpret_cast<const Pair*>(x)), [w1] "m"(*reinterpret_cast<const Pair*>(x + 1)),
                  [w9] "m"(*reinterpret_cast<const Pair*>(x + 9)), [w14] "m"(*reinterpret_cast<const Pair*>(x + 14)),
                  [k] "m"(*reinterpret_cast<const Pair*>(k + T + 16)));
        }
    }
}

// The two halves of a round (below) with rotations and three-way logic.
#define QELKIT_SHA512_ROUND_E \
    "vmovdqa %[e], %[t2]\n\t" \
    "vpternlogq $0xca, %[g]%{1to2%}, %[f], %[t2]\n\t"  /* Ch(e,f,g) */ \
    "vprorq $18, %[e], %[t4]\n\t" \
    "vprorq $41, %[e], %[f]\n\t"  /* f has had its one use */ \
    "vprorq $14, %[e], %[t3]\n\t" \
    "vpternlogq $0x96, %[f], %[t4], %[t3]\n\t"  /* Sigma1(e) */ \
    "vmovq %[wk], %[newE]\n\t" \
    "vpaddq %[h]%{1to2%}, %[newE], %[newE]\n\t" \
    "vpaddq %[d]%{1to2%}, %[newE], %[newE]\n\t"  /* d + h + W+K */ \
    "vpaddq %[t2], %[newE], %[newE]\n\t" \
    "vpaddq %[t3], %[newE], %[newE]\n\t"  /* the new e */ \
    "vmovq %[newE], %[ringE]"

#define QELKIT_SHA512_ROUND_A \
    "vpsubq %[d]%{1to2%}, %[eNext], %[newA]\n\t"  /* T1 */ \
    "vmovdqa %[a], %[t2]\n\t" \
    "vpternlogq $0xe8, %[c]%{1to2%}, %[b], %[t2]\n\t"  /* Maj(a,b,c) */ \
    "vpaddq %[t2], %[newA], %[newA]\n\t" \
    "vprorq $34, %[a], %[t2]\n\t" \
    "vprorq $39, %[a], %[b]\n\t"  /* b has had its one use */ \
    "vprorq $28, %[a], %[t3]\n\t" \
    "vpternlogq $0x96, %[b], %[t2], %[t3]\n\t"  /* Sigma0(a) */ \
    "vpaddq %[t3], %[newA], %[newA]\n\t"  /* the new a */ \
    "vmovq %[newA], %[ringA]"

#else

// The same three pieces where the set has neither: each rotation is two
// shifts and an xor, the sums of rotations xor trees of the six shifts, three
// deep, and the register budget is as tight. With AVX's VEX forms, which take
// three operands, no value is copied before it is changed; without them a
// copy goes into the destination first, which takes no extra register.
#ifdef QELKIT_SHA512_VECTOR_VEX
#define QELKIT_SHA512_V "v"
#define QELKIT_SHA512_OP2(op, s, d) "v" op " " s ", " d ", " d "\n\t"
#define QELKIT_SHA512_OP3(op, s, x, d) "v" op " " s ", " x ", " d "\n\t"
#else
#define QELKIT_SHA512_V ""
#define QELKIT_SHA512_OP2(op, s, d) op " " s ", " d "\n\t"
#define QELKIT_SHA512_OP3(op, s, x, d) "movdqa " x ", " d "\n\t" op " " s ", " d "\n\t"
#endif
// A load, a store or a copy in the set's encoding.
#define QELKIT_SHA512_MOV(op, s, d) QELKIT_SHA512_V op " " s ", " d "\n\t"

// The byte shuffle that rotates each 64-bit word right by eight bits, where
// the set has it.
alignas(16) constexpr uint8_t kRotr8[16] = {1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8};
#ifdef QELKIT_SHA512_VECTOR_PSHUFB
#define QELKIT_SHA512_ROTR8(x, d, scratch) QELKIT_SHA512_OP3("pshufb", "%[rotr8]", x, d)
#else
#define QELKIT_SHA512_ROTR8(x, d, scratch)                                                   \
    QELKIT_SHA512_OP3("psrlq", "$8", x, d) QELKIT_SHA512_OP3("psllq", "$56", x, scratch) \
        QELKIT_SHA512_OP2("pxor", scratch, d)
#endif

// The schedule's step in the four registers a round leaves free, one block.
template <int T, bool Schedule, bool Paired>
QELKIT_SHA512_VECTOR_INLINE void scheduleStep(uint64_t* wk, uint64_t* w, const uint64_t* k) {
    static_assert(!Paired);
    if constexpr (Schedule && T % 2 == 0) {
        using Pair = __m128i;
        uint64_t* const x = w + T;
        __m128i s0, s1, s2, s3;
        __asm__(
            QELKIT_SHA512_MOV("movdqu", "%[w1]", "%[s0]")                 // W[t+1], W[t+2]
            QELKIT_SHA512_OP3("psrlq", "$1", "%[s0]", "%[s1]")
            QELKIT_SHA512_OP3("psllq", "$63", "%[s0]", "%[s2]")
            QELKIT_SHA512_OP2("pxor", "%[s2]", "%[s1]")
            QELKIT_SHA512_ROTR8("%[s0]", "%[s2]", "%[s3]")
            QELKIT_SHA512_OP2("psrlq", "$7", "%[s0]")
            QELKIT_SHA512_OP2("pxor", "%[s2]", "%[s1]")
            QELKIT_SHA512_OP2("pxor", "%[s1]", "%[s0]")                   // sigma0
            QELKIT_SHA512_OP2("paddq", "%[w0]", "%[s0]")
            QELKIT_SHA512_MOV("movdqu", "%[w9]", "%[s1]")                 // W[t+9], W[t+10]
            QELKIT_SHA512_OP2("paddq", "%[s1]", "%[s0]")
            QELKIT_SHA512_MOV("movdqa", "%[w14]", "%[s1]")                // W[t+14], W[t+15]
            QELKIT_SHA512_OP3("psrlq", "$19", "%[s1]", "%[s2]")
            QELKIT_SHA512_OP3("psllq", "$45", "%[s1]", "%[s3]")
            QELKIT_SHA512_OP2("pxor", "%[s3]", "%[s2]")
            QELKIT_SHA512_OP3("psrlq", "$61", "%[s1]", "%[s3]")
            QELKIT_SHA512_OP2("pxor", "%[s3]", "%[s2]")
            QELKIT_SHA512_OP3("psllq", "$3", "%[s1]", "%[s3]")
            QELKIT_SHA512_OP2("pxor", "%[s3]", "%[s2]")
            QELKIT_SHA512_OP2("psrlq", "$6", "%[s1]")
            QELKIT_SHA512_OP2("pxor", "%[s2]", "%[s1]")                   // sigma1
            QELKIT_SHA512_OP2("paddq", "%[s1]", "%[s0]")
            QELKIT_SHA512_MOV("movdqa", "%[s0]", "%[w16]")
            QELKIT_SHA512_OP2("paddq", "%[k]", "%[s0]")
            QELKIT_SHA512_MOV("movdqa", "%[s0]", "%[wk16]")
            : [s0] "=&x"(s0), [s1] "=&x"(s1), [s2] "=&x"(s2), [s3] "=&x"(s3),
              [w16] "=m"(*reinterpret_cast<Pair*>(x + 16)), [wk16] "=m"(*reinterpret_cast<Pair*>(wk + T + 16))
            : [w0] "m"(*reinterpret_cast<const Pair*>(x)), [w1] "m"(*reinterpret_cast<const Pair*>(x + 1)),
              [w9] "m"(*reinterpret_cast<const Pair*>(x + 9)), [w14] "m"(*reinterpret_cast<const Pair*>(x + 14)),
              [k] "m"(*reinterpret_cast<const Pair*>(k + T + 16)), [rotr8] "m"(kRotr8));
    }
}

// The xor of x rotated right by r1, r2 and r3 (l1 = 64 - r1, ...) into acc,
// with s1 and s2 for scratch.
#define QELKIT_SHA512_SIGMA(x, r1, l1, r2, l2, r3, l3, acc, s1, s2) \
    QELKIT_SHA512_OP3("psrlq", r1, x, acc) \
    QELKIT_SHA512_OP3("psllq", l1, x, s1) \
    QELKIT_SHA512_OP3("psrlq", r2, x, s2) \
    QELKIT_SHA512_OP2("pxor", s1, acc) \
    QELKIT_SHA512_OP3("psllq", l2, x, s1) \
    QELKIT_SHA512_OP2("pxor", s1, s2) \
    QELKIT_SHA512_OP3("psrlq", r3, x, s1) \
    QELKIT_SHA512_OP2("pxor", s2, acc) \
    QELKIT_SHA512_OP3("psllq", l3, x, s2) \
    QELKIT_SHA512_OP2("pxor", s2, s1) \
    QELKIT_SHA512_OP2("pxor", s1, acc)

// The two halves with shifts. Ch(e,f,g) is ((f ^ g) & e) ^ g, made in f,
// whose one use it is; Maj(a,b,c) is ((a ^ b) & (b ^ c)) ^ b, after which b
// is free for Sigma0.
#define QELKIT_SHA512_ROUND_E \
    QELKIT_SHA512_SIGMA("%[e]", "$14", "$50", "$18", "$46", "$41", "$23", "%[t2]", "%[t3]", "%[t4]")  /* Sigma1(e) */ \
    QELKIT_SHA512_MOV("movq", "%[g]", "%[t4]") \
    QELKIT_SHA512_OP2("pxor", "%[t4]", "%[f]") \
    QELKIT_SHA512_OP2("pand", "%[e]", "%[f]") \
    QELKIT_SHA512_OP2("pxor", "%[t4]", "%[f]")  /* Ch(e,f,g) */ \
    QELKIT_SHA512_MOV("movq", "%[wk]", "%[newE]") \
    QELKIT_SHA512_MOV("movq", "%[h]", "%[t3]") \
    QELKIT_SHA512_OP2("paddq", "%[t3]", "%[newE]") \
    QELKIT_SHA512_MOV("movq", "%[d]", "%[t3]") \
    QELKIT_SHA512_OP2("paddq", "%[t3]", "%[newE]")  /* d + h + W+K */ \
    QELKIT_SHA512_OP2("paddq", "%[f]", "%[newE]") \
    QELKIT_SHA512_OP2("paddq", "%[t2]", "%[newE]")  /* the new e */ \
    QELKIT_SHA512_V "movq %[newE], %[ringE]"

#define QELKIT_SHA512_ROUND_A \
    QELKIT_SHA512_MOV("movq", "%[d]", "%[t2]") \
    QELKIT_SHA512_OP3("psubq", "%[t2]", "%[eNext]", "%[newA]")  /* T1 */ \
    QELKIT_SHA512_MOV("movq", "%[c]", "%[t2]") \
    QELKIT_SHA512_OP2("pxor", "%[b]", "%[t2]") \
    QELKIT_SHA512_OP3("pxor", "%[b]", "%[a]", "%[t3]") \
    QELKIT_SHA512_OP2("pand", "%[t3]", "%[t2]") \
    QELKIT_SHA512_OP2("pxor", "%[b]", "%[t2]")  /* Maj(a,b,c) */ \
    QELKIT_SHA512_OP2("paddq", "%[t2]", "%[newA]") \
    QELKIT_SHA512_SIGMA("%[a]", "$28", "$36", "$34", "$30", "$39", "$25", "%[t2]", "%[t3]", "%[b]")  /* Sigma0(a) */ \
    QELKIT_SHA512_OP2("paddq", "%[t2]", "%[newA]")  /* the new a */ \
    QELKIT_SHA512_V "movq %[newA], %[ringA]"

#endif

// Round T (0..7) of a group of eight, whose W+K start at wk, in two halves
// written out in assembly, so that each takes only the vector registers
// there are: with a ninth value the compiler spilled the new a, and its
// reload a few instructions on sat on the path from one a to the next.
//
// The first half makes the new e (d + T1) from e and f in registers and the
// older values in the ring, which come through 64-bit loads that the stores
// of the rounds before can forward; it leaves the new e in e and the old one
// in f. From one e to the next there are three operations: the rotations,
// their three-way xor, an add; d + h + W+K does not wait for e. Some
// processors start only two rotations at once and take the first operand of
// the three-way logic sooner than the other two: the rotation that goes there
// is issued last, and Ch and Maj take e and a there, in a copy (which costs
// no time where register copies are renamed), with g and c from memory.
template <int T, bool Schedule, bool Paired>
QELKIT_SHA512_VECTOR_INLINE void roundE(Ring& ring, __m128i& e, __m128i& f, uint64_t* wk, uint64_t* w,
                                        const uint64_t* k) {
    scheduleStep<T, Schedule, Paired>(wk, w, k);
    __m128i newE, t2, t3, t4;
    __asm__ volatile(
        QELKIT_SHA512_ROUND_E
        : [newE] "=&x"(newE), [t2] "=&x"(t2), [t3] "=&x"(t3), [t4] "=&x"(t4), [f] "+x"(f),
          [ringE] "=m"(ring.e[(T + 1) % 8])
        : [e] "x"(e), [wk] "m"(wk[at<Paired>(T)]), [d] "m"(ring.a[(T + 5) % 8]), [g] "m"(ring.e[(T + 6) % 8]),
          [h] "m"(ring.e[(T + 5) % 8]));
    f = e;
    e = newE;
}

// The second half: the new a, T1 + Maj(a,b,c) + Sigma0(a), with T1 the new
// e (eNext) less d; it leaves the new a in a and the old one in b. Its path
// from one a to the next is as long as the first half's from one e to the
// next, and both would wait on each other for the rotation units: round runs
// the first half of the next round before the second half of this one, so
// that the processor, which serves the older instructions first, favours the
// path that the other one follows.
template <int T>
QELKIT_SHA512_VECTOR_INLINE void roundA(Ring& ring, __m128i& a, __m128i& b, __m128i eNext) {
    __m128i newA, t2, t3;
    __asm__ volatile(
        QELKIT_SHA512_ROUND_A
        : [newA] "=&x"(newA), [t2] "=&x"(t2), [t3] "=&x"(t3), [b] "+x"(b), [ringA] "=m"(ring.a[(T + 1) % 8])
        : [a] "x"(a), [eNext] "x"(eNext), [c] "m"(ring.a[(T + 6) % 8]), [d] "m"(ring.a[(T + 5) % 8]));
    b = a;
    a = newA;
}

#undef QELKIT_SHA512_ROUND_E
#undef QELKIT_SHA512_ROUND_A
#undef QELKIT_SHA512_SIGMA
#undef QELKIT_SHA512_V
#undef QELKIT_SHA512_OP2
#undef QELKIT_SHA512_OP3
#undef QELKIT_SHA512_MOV
#undef QELKIT_SHA512_ROTR8


// Round T of a group of eight as the groups call it: the first half of
// round T + 1 with the second half of round T; the last round takes the first
// half of the next group's first round (unless Last), and so the first
// round's own comes from the group before (or before the first group).
template <int T, bool Schedule, bool Paired, bool Last>
QELKIT_SHA512_VECTOR_INLINE void round(Ring& ring, __m128i& a, __m128i& b, __m128i& e, __m128i& f, uint64_t* wk,
                                       uint64_t* w, const uint64_t* k) {
    if constexpr (T == 0) scheduleStep<0, Schedule, Paired>(wk, w, k);
    if constexpr (T < 7) {
        roundE<T + 1, Schedule, Paired>(ring, e, f, wk, w, k);
        roundA<T>(ring, a, b, f);
    } else if constexpr (!Last) {
        roundE<0, false, Paired>(ring, e, f, wk + at<Paired>(8), w, k);
        roundA<T>(ring, a, b, f);
    } else {
        roundA<T>(ring, a, b, e);
    }
}


// A group of eight rounds; Last for the block's last group.
template <bool Schedule, bool Paired, bool Last = false, size_t... T>
QELKIT_SHA512_VECTOR_INLINE void eight(std::index_sequence<T...>, Ring& ring, __m128i& a, __m128i& b, __m128i& e,
                                       __m128i& f, uint64_t* wk, uint64_t* w, const uint64_t* k) {
    (round<int(T), Schedule, Paired, Last>(ring, a, b, e, f, wk, w, k), ...);
}

// The 80 rounds of one block on state, whose W+K are in wk (with the
// layout of Paired); with Schedule, the rounds compute words 16 to 79 in w
// and wk as they go.
template <bool Schedule, bool Paired>
QELKIT_SHA512_VECTOR_INLINE void rounds(uint64_t* state, uint64_t* wk, uint64_t* w) {
    constexpr auto kEight = std::make_index_sequence<8>();
    constexpr int kStride = Paired ? 2 : 1;
    Ring ring;
    // a..d and e..h as the values of rounds 0, -1, -2 and -3.
    for (int i = 0; i < 4; ++i) {
        ring.a[(8 - i) % 8] = state[i];
        ring.e[(8 - i) % 8] = state[4 + i];
    }
    __m128i a = load1(state), b = load1(state + 1), e = load1(state + 4), f = load1(state + 5);
    __asm__("" : "+m"(ring) : : "memory");
    roundE<0, false, Paired>(ring, e, f, wk, w, kSha512K);
#pragma GCC unroll 1
    for (int t = 0; t < 64; t += 8)
        eight<Schedule, Paired>(kEight, ring, a, b, e, f, wk + kStride * t, w + kStride * t, kSha512K + t);
    eight<false, Paired>(kEight, ring, a, b, e, f, wk + kStride * 64, w, kSha512K);
    eight<false, Paired, true>(kEight, ring, a, b, e, f, wk + kStride * 72, w, kSha512K);
    for (int i = 0; i < 4; ++i) {
        state[i] += ring.a[(8 - i) % 8];
        state[4 + i] += ring.e[(8 - i) % 8];
    }
}

QELKIT_SHA512_VECTOR_INLINE void blocks(uint64_t* state, const uint8_t* p, size_t count) {
    alignas(32) uint64_t w[160], wk[160];
#ifdef QELKIT_SHA512_VECTOR_PAIRS
    // Two blocks at a time: both schedules during the first one's rounds.
    for (; count >= 2; count -= 2, p += 256) {
        for (int i = 0; i < 8; ++i) {
            const __m256i x = pairOf(load2be(p + 16 * i), load2be(p + 128 + 16 * i));
            _mm256_store_si256(reinterpret_cast<__m256i*>(w + 4 * i), x);
            storeWkPair(wk + 4 * i, kSha512K + 2 * i, x);
        }
        __asm__("" : "+m"(w));
        rounds<true, true>(state, wk, w);
        rounds<false, true>(state, wk + 2, w);
    }
#endif
    for (; count != 0; --count, p += 128) {
        for (int i = 0; i < 8; ++i) {
            const __m128i x = load2be(p + 16 * i);
            _mm_store_si128(reinterpret_cast<__m128i*>(w + 2 * i), x);
            storeWk(wk + 2 * i, kSha512K + 2 * i, x);
        }
        __asm__("" : "+m"(w));
        rounds<true, false>(state, wk, w);
    }
}

#undef QELKIT_SHA512_VECTOR_INLINE

}  // namespace QELKIT_SHA512_VECTOR_SET
}  // namespace
}  // namespace qelkit::hash

#undef QELKIT_SHA512_VECTOR_SET
#undef QELKIT_SHA512_VECTOR_TARGET
#undef QELKIT_SHA512_VECTOR_ROR
#undef QELKIT_SHA512_VECTOR_VEX
#undef QELKIT_SHA512_VECTOR_PSHUFB
#undef QELKIT_SHA512_VECTOR_PAIRS
