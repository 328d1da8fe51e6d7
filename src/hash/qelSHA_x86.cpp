// SHA-1 and SHA-256 on the processor's SHA extensions. Compiled with
// function-level targets, so that the library still runs on processors
// without them; qelSHA.h chooses these transforms only where cpuid has them.
#include "core/qelCpuFeatures.h"
#include "hash/qelSHA.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <utility>

#define QELKIT_SHANI_TARGET __attribute__((target("sha,sse4.1,ssse3"))) QELKIT_ALIGN_STACK
#define QELKIT_SHANI_INLINE [[gnu::always_inline]] inline __attribute__((target("sha,sse4.1,ssse3")))

namespace qelkit::hash {

namespace {

// ---- SHA-1
//
// The four state words A..D sit in one register, A in the top lane; E rides in
// the top lane of a second. The message is 20 groups of four words in a ring
// of four registers, each group computed from the four before it, three
// groups before its rounds need it, so that the schedule never holds up the
// round instructions.

template <int G>
QELKIT_SHANI_INLINE void sha1Group(__m128i (&w)[4], __m128i& abcd, __m128i& e, __m128i& prev) {
    // prev = abcd; abcd = sha1rnds4(abcd, e): written out so that the copy
    // is the one kept aside and the rounds work in place. Left to itself the
    // compiler may copy abcd into a fresh register for the rounds, which puts
    // the copy on the path from one group's rounds to the next.
    __asm__("movdqa %1, %0\n\tsha1rnds4 %3, %2, %1" : "=&x"(prev), "+x"(abcd) : "x"(e), "i"(G / 5));
    // The next group's E comes from the A before these four rounds.
    if constexpr (G + 1 < 20) e = _mm_sha1nexte_epu32(prev, w[(G + 1) % 4]);
    // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]), four at a time: the
    // group G+4 is finished, the group G+5 begun in the register it takes.
    if constexpr (G + 4 < 20)
        w[G % 4] = _mm_sha1msg2_epu32(_mm_xor_si128(w[G % 4], w[(G + 2) % 4]), w[(G + 3) % 4]);
    if constexpr (G + 5 < 20) w[(G + 1) % 4] = _mm_sha1msg1_epu32(w[(G + 1) % 4], w[(G + 2) % 4]);
}

template <size_t... G>
QELKIT_SHANI_INLINE void sha1Groups(std::index_sequence<G...>, __m128i (&w)[4], __m128i& abcd, __m128i& e,
                                    __m128i& prev) {
    (sha1Group<int(G)>(w, abcd, e, prev), ...);
}

}  // namespace

QELKIT_SHANI_TARGET void sha1BlocksShaNi(uint32_t* state, const uint8_t* p, size_t count) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; count != 0; --count, p += 64) {
        // The same for the copy kept for the end of the block: the state
        // stays in its register from one block to the next.
        __m128i abcdSaved;
        __asm__("movdqa %1, %0" : "=x"(abcdSaved), "+x"(abcd));
        const __m128i eSaved = e;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), reverse);
        __m128i prev;
        e = _mm_add_epi32(e, w[0]);
        w[0] = _mm_sha1msg1_epu32(w[0], w[1]);
        sha1Groups(std::make_index_sequence<20>(), w, abcd, e, prev);
        e = _mm_sha1nexte_epu32(prev, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));
}

namespace {

// ---- SHA-256
//
// The state is kept as the pairs ABEF and CDGH that the round instruction
// takes; 16 groups of four message words, each from the four before it.

template <int G>
QELKIT_SHANI_INLINE void sha256Group(__m128i (&w)[4], __m128i& abef, __m128i& cdgh) {
    __m128i wk = _mm_add_epi32(w[G % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * G)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at a time: the
    // group G+1 is finished while these rounds run, the group G+3 begun.
    if constexpr (G + 1 >= 4 && G + 1 < 16) {
        const __m128i x = _mm_add_epi32(w[(G + 1) % 4], _mm_alignr_epi8(w[G % 4], w[(G + 3) % 4], 4));
        w[(G + 1) % 4] = _mm_sha256msg2_epu32(x, w[G % 4]);
    }
    wk = _mm_shuffle_epi32(wk, 0x0e);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
    if constexpr (G + 3 >= 4 && G + 3 < 16) w[(G + 3) % 4] = _mm_sha256msg1_epu32(w[(G + 3) % 4], w[G % 4]);
}

template <size_t... G>
QELKIT_SHANI_INLINE void sha256Groups(std::index_sequence<G...>, __m128i (&w)[4], __m128i& abef, __m128i& cdgh) {
    (sha256Group<int(G)>(w, abef, cdgh), ...);
}

}  // namespace

QELKIT_SHANI_TARGET void sha256BlocksShaNi(uint32_t* state, const uint8_t* p, size_t count) {
    const __m128i reverseWords = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xb1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1b);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xf0);
    for (; count != 0; --count, p += 64) {
        const __m128i abefSaved = abef, cdghSaved = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), reverseWords);
        sha256Groups(std::make_index_sequence<16>(), w, abef, cdgh);
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace qelkit::hash

#endif
