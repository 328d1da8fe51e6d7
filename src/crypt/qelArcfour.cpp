// Arcfour (RC4) and the library's 16-bit widening of it.
#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/qelHeap.h"

namespace {

// ---- the byte variant

// One generation step on a table of T entries. S[i] of the next step is
// loaded before this step's swap is stored, so the next step need not wait
// for the stores; where the next i is this j, the swap gave it si.
template <class T>
[[gnu::always_inline]] inline uint8_t arcfourStep(T* s, uint8_t& i, uint8_t& j, uint32_t& si) {
    j = uint8_t(j + si);
    const uint32_t sj = s[j];
    const uint8_t next = uint8_t(i + 1);
    uint32_t sNext = s[next];
    s[j] = T(si);
    s[i] = T(sj);
    if (__builtin_expect(next == j, 0)) sNext = si;
    const uint8_t out = uint8_t(s[uint8_t(si + sj)]);
    i = next;
    si = sNext;
    return out;
}

#if defined(__x86_64__)
// Eight steps on the widened table, starting at an i that is a multiple of
// 8 with si = S[i] in a; gives the eight keystream bytes, first in the low
// byte. Indices and entries stay below 256 in 64-bit registers, so byte
// additions wrap them for free and they index the table as they are. Each
// step stores S[j] before it loads the next S[i], so that load sees this
// step's swap when the next i is this j, and stores S[i] after it.
#define QELKIT_ARCFOUR_STEP(X, Y, D, DN)         \
    "addb %b[" #X "], %b[j]\n\t"                \
    "movl (%[s],%[j],4), %k[t]\n\t"             \
    "movl %k[" #X "], (%[s],%[j],4)\n\t"        \
    "movl " #DN "(%[s],%[i],4), %k[" #Y "]\n\t" \
    "rorq $8, %[w]\n\t"                         \
    "movl %k[t], " #D "(%[s],%[i],4)\n\t"       \
    "addb %b[" #X "], %b[t]\n\t"                \
    "movb (%[s],%[t],4), %b[w]\n\t"

inline uint64_t arcfourEight(uint32_t* s, uint64_t& i, uint64_t& j, uint64_t& a) {
    uint64_t b, t, w = 0;
    // The eighth step's next i may wrap to 0: i moves on by a byte addition
    // before that load, after the step's store at i + 7.
    __asm__ volatile(QELKIT_ARCFOUR_STEP(a, b, 0, 4) QELKIT_ARCFOUR_STEP(b, a, 4, 8)
                         QELKIT_ARCFOUR_STEP(a, b, 8, 12) QELKIT_ARCFOUR_STEP(b, a, 12, 16)
                             QELKIT_ARCFOUR_STEP(a, b, 16, 20) QELKIT_ARCFOUR_STEP(b, a, 20, 24)
                                 QELKIT_ARCFOUR_STEP(a, b, 24, 28)
                     "addb %b[b], %b[j]\n\t"
                     "movl (%[s],%[j],4), %k[t]\n\t"
                     "movl %k[b], (%[s],%[j],4)\n\t"
                     "movl %k[t], 28(%[s],%[i],4)\n\t"
                     "addb $8, %b[i]\n\t"
                     "movl (%[s],%[i],4), %k[a]\n\t"
                     "rorq $8, %[w]\n\t"
                     "addb %b[b], %b[t]\n\t"
                     "movb (%[s],%[t],4), %b[w]\n\t"
                     "rorq $8, %[w]\n\t"
                     : [i] "+r"(i), [j] "+r"(j), [a] "+r"(a), [b] "=&r"(b), [t] "=&r"(t), [w] "+r"(w)
                     : [s] "r"(s)
                     : "memory", "cc");
    return w;
}
#undef QELKIT_ARCFOUR_STEP
#endif

// n bytes, out[k] = in[k] ^ keystream, on a table of T entries whose state
// is i, j. On the widened table of x86-64 the steps go eight at a time from
// the first i that is a multiple of 8; elsewhere sixteen steps give two
// words of keystream, XORed onto the data whole.
template <class T>
void arcfourRun(T* s, uint8_t& iState, uint8_t& jState, uint8_t* out, const uint8_t* in, uint32_t n) {
    if (n == 0) return;
    uint8_t i = uint8_t(iState + 1), j = jState;
    uint32_t si = s[i];
    uint32_t k = 0;
#if defined(__x86_64__)
    if constexpr (sizeof(T) == 4) {
        for (; k < n && (i & 7) != 0; ++k) out[k] = uint8_t(in[k] ^ arcfourStep(s, i, j, si));
        uint64_t i64 = i, j64 = j, a = si;
        // Four groups, then their four XORs: the data's loads and stores stay
        // out of the way of the steps (the benchmark shows it pays).
        for (; n - k >= 32; k += 32) {
            uint64_t w[4];
            for (uint64_t& word : w) word = arcfourEight(s, i64, j64, a);
            for (int q = 0; q < 4; ++q) {
                uint64_t x;
                std::memcpy(&x, in + k + 8 * q, 8);
                x ^= w[q];
                std::memcpy(out + k + 8 * q, &x, 8);
            }
        }
        for (; n - k >= 8; k += 8) {
            const uint64_t w = arcfourEight(s, i64, j64, a);
            uint64_t x;
            std::memcpy(&x, in + k, 8);
            x ^= w;
            std::memcpy(out + k, &x, 8);
        }
        i = uint8_t(i64);
        j = uint8_t(j64);
        si = uint32_t(a);
    }
#endif
    for (; n - k >= 16; k += 16) {
        uint64_t w0 = 0, w1 = 0;
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) w0 |= uint64_t(arcfourStep(s, i, j, si)) << (8 * b);
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) w1 |= uint64_t(arcfourStep(s, i, j, si)) << (8 * b);
        uint64_t x0, x1;
        std::memcpy(&x0, in + k, 8);
        std::memcpy(&x1, in + k + 8, 8);
        x0 ^= w0;
        x1 ^= w1;
        std::memcpy(out + k, &x0, 8);
        std::memcpy(out + k + 8, &x1, 8);
    }
    for (; k < n; ++k) out[k] = uint8_t(in[k] ^ arcfourStep(s, i, j, si));
    iState = uint8_t(i - 1);
    jState = j;
}

// The record's table is bytes; the generator runs faster on a table of
// 32-bit entries, where neighbouring entries never share a word that a load
// and a store both touch. Longer runs widen it on the stack and narrow it
// back.
constexpr uint32_t kWidenFrom = 32;

void widen(uint32_t* w, const uint8_t* s) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 256; k += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
        auto* d = reinterpret_cast<__m128i*>(w + k);
        _mm_store_si128(d, _mm_unpacklo_epi16(lo, zero));
        _mm_store_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
        _mm_store_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
        _mm_store_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
    }
#else
    for (int k = 0; k < 256; ++k) w[k] = s[k];
#endif
}

void narrow(uint8_t* s, const uint32_t* w) {
#if defined(__SSE2__)
    for (int k = 0; k < 256; k += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(w + k);
        const __m128i lo = _mm_packs_epi32(_mm_load_si128(p), _mm_load_si128(p + 1));
        const __m128i hi = _mm_packs_epi32(_mm_load_si128(p + 2), _mm_load_si128(p + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + k), _mm_packus_epi16(lo, hi));
    }
#else
    for (int k = 0; k < 256; ++k) s[k] = uint8_t(w[k]);
#endif
}

void arcfourCrypt(QEL_ARCFOUR* a, uint8_t* out, const uint8_t* in, uint32_t n) {
    if (n < kWidenFrom) {
        arcfourRun(a->mS, a->mI, a->mJ, out, in, n);
        return;
    }
    alignas(16) uint32_t w[256];
    widen(w, a->mS);
    arcfourRun(w, a->mI, a->mJ, out, in, n);
    narrow(a->mS, w);
}

// ---- the 16-bit variant

// The generator's indices run modulo 65,536 over a table of 65,535 entries;
// index 65,535 is served by entry 0. Reducing every index this way keeps each
// access inside the table and every swap a swap of two real entries, so the
// table stays a permutation of 0 to 65,534.
constexpr uint32_t kWideEntries = 65535;
inline uint32_t entry(uint32_t index) { return index == kWideEntries ? 0 : index; }

inline uint16_t arcfour2Step(uint16_t* s, uint32_t& i, uint32_t& j) {
    i = (i + 1) & 0xFFFF;
    const uint32_t ei = entry(i);
    const uint32_t si = s[ei];
    j = (j + si) & 0xFFFF;
    const uint32_t ej = entry(j);
    const uint32_t sj = s[ej];
    s[ei] = static_cast<uint16_t>(sj);
    s[ej] = static_cast<uint16_t>(si);
    return s[entry((si + sj) & 0xFFFF)];
}

void arcfour2Run(QEL_ARCFOUR2BYTE* a, uint8_t* out, const uint8_t* in, uint32_t n) {
    uint16_t* const s = a->mS;
    uint32_t i = a->mI, j = a->mJ;
    for (uint32_t k = 0; k + 1 < n; k += 2) {
        const uint32_t w = arcfour2Step(s, i, j);
        out[k] = static_cast<uint8_t>(in[k] ^ w);
        out[k + 1] = static_cast<uint8_t>(in[k + 1] ^ (w >> 8));
    }
    a->mI = static_cast<uint16_t>(i);
    a->mJ = static_cast<uint16_t>(j);
}

// The key schedule of both variants: the identity over the table's entries,
// then for each entry j = (j + S[n] + key[n mod length]) mod 256 and an
// exchange of S[n] and S[j]. The key is taken byte by byte, cycling, as the
// expanded key of one value per entry gives it.
template <class Record>
Record* allocKeyed(const void* key, uint32_t keyLength, uint32_t entries, uint32_t jStart) {
    if (key == nullptr || keyLength == 0) return nullptr;
    auto* a = static_cast<Record*>(qelAllocate(sizeof(Record)));
    if (a == nullptr) return nullptr;
    using Entry = std::remove_reference_t<decltype(a->mS[0])>;
    const auto* k = static_cast<const uint8_t*>(key);
    for (uint32_t n = 0; n < entries; ++n) a->mS[n] = static_cast<Entry>(n);
    uint32_t j = jStart, at = 0;
    for (uint32_t n = 0; n < entries; ++n) {
        const Entry t = a->mS[n];
        j = (j + t + k[at]) & 0xFF;
        if (++at == keyLength) at = 0;
        a->mS[n] = a->mS[j];
        a->mS[j] = t;
    }
    return a;
}

}  // namespace

extern "C" {

QEL_ARCFOUR* QELAPI qelAllocArcfour(const void* key, uint32_t keyLength) {
    return allocKeyed<QEL_ARCFOUR>(key, keyLength, 256, 0);
}

QEL_RESULT QELAPI qelFreeArcfour(QEL_ARCFOUR** ppArcfour) {
    return qelkit::freeWiped(ppArcfour);
}

uint8_t QELAPI qelArcfourProcess(QEL_ARCFOUR* arcfour) {
    uint8_t byte = 0;
    arcfourRun(arcfour->mS, arcfour->mI, arcfour->mJ, &byte, &byte, 1);
    return byte;
}

QEL_RESULT QELAPI qelArcfourEncrypt(QEL_ARCFOUR* arcfour, void* dst, uint32_t dstSize, const void* src,
                                    uint32_t srcLength) {
    if (dstSize < srcLength) return eqelBufferTooSmall;
    arcfourCrypt(arcfour, static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), srcLength);
    return eqelSucceeded;
}

void QELAPI qelArcfourEncryptNoDest(QEL_ARCFOUR* arcfour, void* data, uint32_t length) {
    arcfourCrypt(arcfour, static_cast<uint8_t*>(data), static_cast<const uint8_t*>(data), length);
}

// j starts at 255 and stays below 256, so only the first 256 entries are
// ever exchange partners.
QEL_ARCFOUR2BYTE* QELAPI qelAllocArcfour2Byte(const void* key, uint32_t keyLength) {
    return allocKeyed<QEL_ARCFOUR2BYTE>(key, keyLength, kWideEntries, 255);
}

QEL_RESULT QELAPI qelFreeArcfour2Byte(QEL_ARCFOUR2BYTE** ppArcfour) {
    return qelkit::freeWiped(ppArcfour);
}

uint16_t QELAPI qelArcfour2ByteProcess(QEL_ARCFOUR2BYTE* arcfour) {
    uint32_t i = arcfour->mI, j = arcfour->mJ;
    const uint16_t w = arcfour2Step(arcfour->mS, i, j);
    arcfour->mI = static_cast<uint16_t>(i);
    arcfour->mJ = static_cast<uint16_t>(j);
    return w;
}

QEL_RESULT QELAPI qelArcfour2ByteEncrypt(QEL_ARCFOUR2BYTE* arcfour, void* dst, uint32_t dstSize,
                                         const void* src, uint32_t srcLength) {
    if (dstSize < srcLength) return eqelBufferTooSmall;
    if (srcLength & 1) return eqelArgumentError;
    arcfour2Run(arcfour, static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), srcLength);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelArcfour2ByteEncryptNoDest(QEL_ARCFOUR2BYTE* arcfour, void* data, uint32_t length) {
    if (length & 1) return eqelArgumentError;
    arcfour2Run(arcfour, static_cast<uint8_t*>(data), static_cast<const uint8_t*>(data), length);
    return eqelSucceeded;
}

}  // extern "C"
