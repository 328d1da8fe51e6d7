// SHA-1 and SHA-256 on the processor's SHA extensions. Compiled with
// function-level targets, so that the library still runs on processors
// without them; qelSHA.h chooses these transforms only where cpuid has them.
#include "hash/qelCpuFeatures.h"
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
// the top lane of a second. The message is kept as 20 groups of four words,
// each group computed from the four before it.

template <int Group>
QELKIT_SHANI_INLINE void sha1Group(__m128i (&w)[4], __m128i& abcd, __m128i& e, __m128i& prev) {
    __m128i& x = w[Group % 4];
    if constexpr (Group >= 4) {
        // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]), four at a time.
        x = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(x, w[(Group + 1) % 4]), w[(Group + 2) % 4]),
                               w[(Group + 3) % 4]);
    }
    __m128i next;
    if constexpr (Group == 0)
        next = _mm_add_epi32(e, x);
    else
        next = _mm_sha1nexte_epu32(prev, x);  // E from the A of four rounds back
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, next, Group / 5);
}

template <size_t... G>
QELKIT_SHANI_INLINE void sha1Groups(std::index_sequence<G...>, __m128i (&w)[4], __m128i& abcd, __m128i& e,
                                    __m128i& prev) {
    (sha1Group<int(G)>(w, abcd, e, prev), ...);
}

QELKIT_SHANI_TARGET void sha1BlocksShaNi(uint32_t* state, const uint8_t* p, size_t count) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; count != 0; --count, p += 64) {
        const __m128i abcdSaved = abcd, eSaved = e;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), reverse);
        __m128i prev = abcd;
        sha1Groups(std::make_index_sequence<20>(), w, abcd, e, prev);
        e = _mm_sha1nexte_epu32(prev, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));
}

// ---- SHA-256
//
// The state is kept as the pairs ABEF and CDGH that the round instruction
// takes; 16 groups of four message words, each from the four before it.

template <int Group>
QELKIT_SHANI_INLINE void sha256Group(__m128i (&w)[4], __m128i& abef, __m128i& cdgh) {
    __m128i& x = w[Group % 4];
    if constexpr (Group >= 4) {
        // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at a time.
        const __m128i& last = w[(Group + 3) % 4];
        x = _mm_add_epi32(_mm_sha256msg1_epu32(x, w[(Group + 1) % 4]), _mm_alignr_epi8(last, w[(Group + 2) % 4], 4));
        x = _mm_sha256msg2_epu32(x, last);
    }
    __m128i wk = _mm_add_epi32(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * Group)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    wk = _mm_shuffle_epi32(wk, 0x0e);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

template <size_t... G>
QELKIT_SHANI_INLINE void sha256Groups(std::index_sequence<G...>, __m128i (&w)[4], __m128i& abef, __m128i& cdgh) {
    (sha256Group<int(G)>(w, abef, cdgh), ...);
}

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

}  // namespace

const Sha32Blocks kSha1BlocksShaNi = sha1BlocksShaNi;
const Sha32Blocks kSha256BlocksShaNi = sha256BlocksShaNi;
uint32_t shaNiFeatures() { return kCpuSha | kCpuSse41 | kCpuSsse3; }

}  // namespace qelkit::hash

#else

namespace qelkit::hash {
const Sha32Blocks kSha1BlocksShaNi = nullptr;
const Sha32Blocks kSha256BlocksShaNi = nullptr;
uint32_t shaNiFeatures() { return 0; }
}  // namespace qelkit::hash

#endif
