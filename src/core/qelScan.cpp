// The terminator scan in aligned 16-byte blocks. An aligned block never
// crosses a page, and every block (or aligned group of four) read starts
// with a byte that the scan has not yet passed and that lies within the
// limit, so no read reaches into a page the string does not touch; the bytes in front of the string and
// behind the limit are masked out. Those reads stray outside the object as
// far as the address sanitizer can see, hence its exemption.
#include "core/qelScan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelkit {

#if defined(__SSE2__)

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

#else

size_t terminatorWithin(const char* s, size_t limit) {
    const void* end = limit ? std::memchr(s, 0, limit) : nullptr;
    return end ? static_cast<size_t>(static_cast<const char*>(end) - s) : limit;
}

#endif

}  // namespace qelkit
