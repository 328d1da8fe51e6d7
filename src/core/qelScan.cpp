// The terminator scan in aligned 16-byte blocks. An aligned block never
// crosses a page, and every block (or aligned group of four) read starts
// with a byte that the scan has not yet passed and that lies within the
// limit, so no read reaches into a page the string does not touch; the bytes in front of the string and
// behind the limit are masked out. Those reads stray outside the object as
// far as the address sanitizer can see, hence its exemption.
#include "core/qelScan.h"

#include <cstdint>
#include <cstring>

// Windows' C run times are the ones that need them; glibc's forms are
// vectorised for the processor at hand and stay in use elsewhere.
#if defined(__SSE2__) && defined(_WIN32)
#define QELKIT_OWN_SCANS 1
#include <emmintrin.h>
#endif

namespace qelkit {

#if QELKIT_OWN_SCANS

namespace {

__attribute__((no_sanitize("address"))) inline uint32_t zeroBytes(const char* block) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

}  // namespace

__attribute__((no_sanitize("address"))) size_t terminatorWithin(const char* s, size_t limit) {
    if (limit == 0) return 0;
    const size_t skew = reinterpret_cast<uintptr_t>(s) & 15;
    const char* block = s - skew;
    const uint32_t first = zeroBytes(block) >> skew;
    if (first != 0) {
        const size_t at = static_cast<size_t>(__builtin_ctz(first));
        return at < limit ? at : limit;
    }
    block += 16;
    // Single blocks up to a 64-byte boundary, then four at a time: an aligned
    // group of four never crosses a page either.
    const auto answer = [s, limit](const char* at, uint32_t zeros) {
        const size_t i = static_cast<size_t>(at - s) + static_cast<size_t>(__builtin_ctz(zeros));
        return i < limit ? i : limit;
    };
    for (; (reinterpret_cast<uintptr_t>(block) & 63) != 0; block += 16) {
        if (static_cast<size_t>(block - s) >= limit) return limit;
        if (const uint32_t zeros = zeroBytes(block)) return answer(block, zeros);
    }
    while (static_cast<size_t>(block - s) < limit) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 32));
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 48));
        const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0) break;
        block += 64;
    }
    for (; static_cast<size_t>(block - s) < limit; block += 16) {
        if (const uint32_t zeros = zeroBytes(block)) return answer(block, zeros);
    }
    return limit;
}

bool bytesEqual(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    const auto same16 = [](const uint8_t* p, const uint8_t* q) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return _mm_cmpeq_epi8(u, v);
    };
    if (n < 16) {
        for (size_t i = 0; i < n; ++i)
            if (x[i] != y[i]) return false;
        return true;
    }
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i same = _mm_and_si128(_mm_and_si128(same16(x + i, y + i), same16(x + i + 16, y + i + 16)),
                                           _mm_and_si128(same16(x + i + 32, y + i + 32), same16(x + i + 48, y + i + 48)));
        if (_mm_movemask_epi8(same) != 0xFFFF) return false;
    }
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(same16(x + i, y + i)) != 0xFFFF) return false;
    // The last 16 bytes, overlapping what was compared already.
    return i == n || _mm_movemask_epi8(same16(x + n - 16, y + n - 16)) == 0xFFFF;
}

#else

bool bytesEqual(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// A zero limit may come with a null pointer, which strnlen must not see.
size_t terminatorWithin(const char* s, size_t limit) { return limit == 0 ? 0 : strnlen(s, limit); }

#endif

}  // namespace qelkit
