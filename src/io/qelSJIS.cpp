// Shift-JIS byte classes and the searches that never split a double-byte
// character, with the two plain substring searches.
//
// The character searches let the C library find candidates (strchr, strpbrk
// run many bytes at a time) and then ask whether a candidate is the second
// byte of a double-byte character. That question has a short answer: walk
// back over the lead bytes in front of it, up to the first byte that is no
// lead byte (which always ends a character). An odd number of them means the
// last one starts a character that takes the candidate as its trail byte.
// Lead bytes are trail bytes too, so within such a run they pair up from its
// start. Byte values that cannot be trail bytes need no check at all, and a
// candidate is never a lead byte here, so the walks back end at the previous
// candidate at the latest: the whole search stays linear. Characters that
// are lead bytes themselves are searched for byte by byte.
#include "io/qelSJIS.h"

#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>

#include <cstring>

#include "core/qelCpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {
using qelkit::sjis::isLead;
using qelkit::sjis::isTrail;

const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// True when the byte at j (a byte that is no lead byte) is the trail byte of
// a double-byte character.
bool isTrailAt(const uint8_t* s, size_t j) {
    if (!isTrail(s[j])) return false;
    size_t k = j;
    while (k > 0 && isLead(s[k - 1])) --k;
    return (j - k) % 2 == 1;
}

// The forward walk itself: compare, stop at the terminator, step over the
// trail byte of a double-byte character. Lead bytes are compared.
int32_t firstByWalk(const uint8_t* s, uint8_t ch) {
    for (size_t i = 0;; ++i) {
        const uint8_t c = s[i];
        if (c == ch) return static_cast<int32_t>(i);
        if (c == 0) return -1;
        if (isLead(c) && isTrail(s[i + 1])) ++i;
    }
}

int32_t lastByWalk(const uint8_t* s, uint8_t ch) {
    int32_t found = -1;
    for (size_t i = 0;; ++i) {
        const uint8_t c = s[i];
        if (c == ch) found = static_cast<int32_t>(i);
        if (c == 0) return found;
        if (isLead(c) && isTrail(s[i + 1])) ++i;
    }
}

// Set scans: neither byte of a double-byte character is compared.
int32_t inSetByWalk(const uint8_t* s, const char* set, bool last) {
    int32_t found = -1;
    for (size_t i = 0; s[i] != 0; ++i) {
        if (isLead(s[i]) && isTrail(s[i + 1])) {
            ++i;
            continue;
        }
        if (std::strchr(set, s[i]) != nullptr) {
            found = static_cast<int32_t>(i);
            if (!last) return found;
        }
    }
    return found;
}

bool holdsLeadByte(const char* set) {
    for (; *set; ++set)
        if (isLead(static_cast<uint8_t>(*set))) return true;
    return false;
}

// Candidates from find(from) (null when none is left) that are no trail
// bytes; the first, or the last with last set.
template <typename Find>
int32_t byCandidates(const char* str, bool last, Find find) {
    const uint8_t* s = bytes(str);
    int32_t found = -1;
    for (const char* p = str;;) {
        const char* hit = find(p);
        if (hit == nullptr) return found;
        const size_t j = static_cast<size_t>(hit - str);
        if (!isTrailAt(s, j)) {
            found = static_cast<int32_t>(j);
            if (!last || *hit == 0) return found;
        }
        p = hit + 1;
    }
}

// ---- substring search

// Horspool's search over a text of known length.
int64_t horspool(const uint8_t* text, size_t n, const uint8_t* pat, size_t m) {
    if (m > n) return -1;
    size_t skip[256];
    for (size_t& s : skip) s = m;
    for (size_t i = 0; i + 1 < m; ++i) skip[pat[i]] = m - 1 - i;
    const uint8_t lastByte = pat[m - 1];
    for (size_t k = m - 1; k < n; k += skip[text[k]]) {
        if (text[k] == lastByte && std::memcmp(text + k - (m - 1), pat, m - 1) == 0)
            return static_cast<int64_t>(k - (m - 1));
    }
    return -1;
}

#if defined(__i386__) || defined(__x86_64__)
// Sixteen window positions at a time: a position is a candidate when both its
// first and its last byte agree with the pattern's, which on text is rare
// enough that the full comparison hardly ever runs. Every load stays inside
// the text; the last positions go to Horspool.
__attribute__((target("sse2"))) QELKIT_ALIGN_STACK int64_t firstLastSse2(const uint8_t* text,
                                                                           size_t n,
                                                                           const uint8_t* pat,
                                                                           size_t m) {
    if (m > n) return -1;
    const __m128i first = _mm_set1_epi8(static_cast<char>(pat[0]));
    const __m128i lastByte = _mm_set1_epi8(static_cast<char>(pat[m - 1]));
    size_t i = 0;
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(text + i + bit + 1, pat + 1, m - 2) == 0)
                return static_cast<int64_t>(i + bit);
            mask &= mask - 1;
        }
    }
    const int64_t rest = horspool(text + i, n - i, pat, m);
    return rest < 0 ? -1 : static_cast<int64_t>(i) + rest;
}
#endif

}  // namespace

namespace qelkit::sjis {

const SubstringEngine kSubstringEngines[] = {
    {"horspool", horspool, 0},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", firstLastSse2, kCpuSse2},
#endif
};
const size_t kSubstringEngineCount = sizeof kSubstringEngines / sizeof kSubstringEngines[0];

}  // namespace qelkit::sjis

extern "C" {

int32_t QELCAPI qelIsSJIS1(int32_t c) { return isLead(static_cast<uint8_t>(c)); }

int32_t QELCAPI qelIsSJIS2(int32_t c) { return isTrail(static_cast<uint8_t>(c)); }

int32_t QELCAPI qelIsSpace(int32_t c) {
    switch (static_cast<uint8_t>(c)) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case 0x20: return 1;
        default: return 0;
    }
}

int32_t QELAPI qelSJIS_StrChrSearch(const char* str, int32_t ch) {
    if (str == nullptr) return -1;
    const uint8_t c = static_cast<uint8_t>(ch);
    if (isLead(c)) return firstByWalk(bytes(str), c);
    // strchr finds the terminator for 0 too.
    return byCandidates(str, false, [c](const char* p) { return std::strchr(p, c); });
}

int32_t QELAPI qelSJIS_StrChrSearchLast(const char* str, int32_t ch) {
    if (str == nullptr) return -1;
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c == 0) return static_cast<int32_t>(std::strlen(str));
    if (isLead(c)) return lastByWalk(bytes(str), c);
    if (!isTrail(c)) {
        const char* hit = std::strrchr(str, c);
        return hit ? static_cast<int32_t>(hit - str) : -1;
    }
    return byCandidates(str, true, [c](const char* p) { return std::strchr(p, c); });
}

int32_t QELAPI qelSJIS_StrChrSearchTail(const char* str, int32_t pos, int32_t ch) {
    if (str == nullptr) return -1;
    const uint8_t* s = bytes(str);
    const uint8_t c = static_cast<uint8_t>(ch);
    // Bytes behind the terminator are no part of the string.
    int64_t i = pos <= 0 ? 0 : static_cast<int64_t>(strnlen(str, static_cast<size_t>(pos)));
    while (i > 0) {
        if (isLead(s[i - 1]) && isTrail(s[i])) {
            i -= 2;
            if (i < 0) return -1;  // the pair at 0 and 1
            continue;
        }
        if (s[i] == c) return static_cast<int32_t>(i);
        --i;
    }
    if (s[0] != 0 && isLead(s[0]) && isTrail(s[1])) return -1;
    return s[0] == c ? 0 : -1;
}

int32_t QELAPI qelSJIS_StrChrSearchInStr(const char* str, const char* set) {
    if (str == nullptr || set == nullptr) return -1;
    if (holdsLeadByte(set)) return inSetByWalk(bytes(str), set, false);
    return byCandidates(str, false, [set](const char* p) { return std::strpbrk(p, set); });
}

int32_t QELAPI qelSJIS_StrChrSearchInStrLast(const char* str, const char* set) {
    if (str == nullptr || set == nullptr) return -1;
    if (holdsLeadByte(set)) return inSetByWalk(bytes(str), set, true);
    return byCandidates(str, true, [set](const char* p) { return std::strpbrk(p, set); });
}

int32_t QELAPI qelSJIS_SearchPathSep(const char* path) {
    return qelSJIS_StrChrSearchInStr(path, qelGetPathSep());
}

int32_t QELAPI qelSJIS_SearchPathSepLast(const char* path) {
    return qelSJIS_StrChrSearchInStrLast(path, qelGetPathSep());
}

int32_t QELAPI qelStrStr(const char* text, const char* pat) {
    if (text == nullptr || pat == nullptr) return -1;
    const char* hit = std::strstr(text, pat);
    return hit ? static_cast<int32_t>(hit - text) : -1;
}

int32_t QELAPI qelBMStrStr(const char* text, const char* pat) {
    if (text == nullptr || pat == nullptr) return -1;
    const size_t m = std::strlen(pat);
    if (m == 0) return -1;
    if (m == 1) {
        const char* hit = std::strchr(text, pat[0]);
        return hit ? static_cast<int32_t>(hit - text) : -1;
    }
    const size_t n = std::strlen(text);
    using namespace qelkit::sjis;
    SubstringSearch search = horspool;
    for (size_t e = 0; e < kSubstringEngineCount; ++e)
        if (qelkit::cpuHas(kSubstringEngines[e].features)) search = kSubstringEngines[e].search;
    const int64_t at = search(bytes(text), n, bytes(pat), m);
    return static_cast<int32_t>(at);
}

}  // extern "C"
