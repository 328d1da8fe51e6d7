// Shift-JIS byte classes and the searches that never split a double-byte
// character, with the two plain substring searches.
//
// Which bytes are second bytes follows from the lead bytes in front of them:
// walk back over the lead bytes before a byte, up to the first byte that is
// no lead byte (which always ends a character); an odd number of them means
// the last one starts a character that takes the byte as its trail byte.
// Lead bytes are trail bytes too, so within such a run they pair up from its
// start. Two kinds of path use this: one lets the C library find
// candidates (strchr, strpbrk) and walks back from each, which stays linear
// because a candidate is never a lead byte and so ends the next walk at the
// latest; the others (io/qelSJIS_x86.cpp) work out the character starts of
// whole blocks with bit masks.
// Byte values that cannot be trail bytes need no check at all; characters
// that are lead bytes themselves are searched for byte by byte.
#include "io/qelSJIS.h"

#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>

#include <cstring>

#include "core/qelScan.h"

namespace {
using qelkit::sjis::isLead;
using qelkit::sjis::isTrail;
using qelkit::sjis::kPiece;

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

// The last byte equal to ch at or before limit that is no byte of a
// double-byte character.
int32_t tailByWalk(const uint8_t* s, size_t limit, uint8_t ch) {
    int32_t found = -1;
    for (size_t i = 0; i <= limit; ++i) {
        if (isLead(s[i]) && isTrail(s[i + 1])) {
            ++i;
            continue;
        }
        if (s[i] == ch) found = static_cast<int32_t>(i);
    }
    return found;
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

}  // namespace

namespace qelkit::sjis {

bool makeByteSet(const char* set, ByteSet* out) {
    out->count = 0;
    for (; *set; ++set) {
        const uint8_t c = static_cast<uint8_t>(*set);
        if (out->count == 4 || isLead(c)) return false;
        out->value[out->count++] = c;
    }
    return out->count != 0;
}

int64_t setScanCandidates(const char* str, const char* set, bool last) {
    return byCandidates(str, last, [set](const char* p) { return std::strpbrk(p, set); });
}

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

const CodePath<SubstringSearch> kSubstringPaths[3] = {
    {QELKIT_X86_PATH(firstLastAvx2), kCpuAvx2, "avx2"},
    {QELKIT_X86_PATH(firstLastSse2), kCpuSse2, "sse2"},
    {horspool, 0, "horspool"},
};

const CodePath<SetScan> kSetScanPaths[3] = {
    {QELKIT_X86_PATH(setScanAvx2), kCpuAvx2 | kCpuBmi1 | kCpuBmi2, "avx2"},
    {QELKIT_X86_PATH(setScanSse2), kCpuSse2, "sse2"},
    {setScanCandidates, 0, "candidates"},
};

}  // namespace qelkit::sjis

namespace {

// The set search itself: the fastest path this processor runs; a set with
// a lead byte in it (whose characters the search must not split either) or
// with more than four bytes goes the plain ways.
int32_t setSearch(const char* str, const char* set, bool last) {
    using namespace qelkit::sjis;
    if (holdsLeadByte(set)) return inSetByWalk(bytes(str), set, last);
    if (set[0] == 0) return -1;
    const SetScan scan = std::strlen(set) <= 4 ? qelkit::pickPath(kSetScanPaths) : setScanCandidates;
    return static_cast<int32_t>(scan(str, set, last));
}

}  // namespace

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
    if (c == 0) return static_cast<int32_t>(std::strlen(str));
    if (!isTrail(c)) {
        const char* hit = std::strchr(str, c);
        return hit ? static_cast<int32_t>(hit - str) : -1;
    }
    const char set[2] = {static_cast<char>(c), 0};
    return setSearch(str, set, false);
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
    const char set[2] = {static_cast<char>(c), 0};
    return setSearch(str, set, true);
}

int32_t QELAPI qelSJIS_StrChrSearchTail(const char* str, int32_t pos, int32_t ch) {
    if (str == nullptr) return -1;
    const uint8_t* s = bytes(str);
    const uint8_t c = static_cast<uint8_t>(ch);
    // Bytes behind the terminator are no part of the string.
    const size_t limit = pos <= 0 ? 0 : qelkit::terminatorWithin(str, static_cast<size_t>(pos));
    if (c == 0) return s[limit] == 0 ? static_cast<int32_t>(limit) : -1;
    // A byte in front says nothing about the pairs: 0x81 0x81 0x5C holds a
    // separator, 0x81 0x81 0x81 0x5C none. Lead bytes go the walk from the
    // start; any other byte is looked back from, as the set scans do, and
    // the candidates never lie inside the runs of lead bytes the checks walk.
    if (isLead(c)) return tailByWalk(s, limit, c);
    for (size_t j = limit + 1; j-- > 0;)
        if (s[j] == c && !isTrailAt(s, j)) return static_cast<int32_t>(j);
    return -1;
}

int32_t QELAPI qelSJIS_StrChrSearchInStr(const char* str, const char* set) {
    if (str == nullptr || set == nullptr) return -1;
    return setSearch(str, set, false);
}

int32_t QELAPI qelSJIS_StrChrSearchInStrLast(const char* str, const char* set) {
    if (str == nullptr || set == nullptr) return -1;
    return setSearch(str, set, true);
}

int32_t QELAPI qelSJIS_SearchPathSep(const char* path) {
    return qelSJIS_StrChrSearchInStr(path, qelGetPathSep());
}

int32_t QELAPI qelSJIS_SearchPathSepLast(const char* path) {
    return qelSJIS_StrChrSearchInStrLast(path, qelGetPathSep());
}

}  // extern "C"

namespace {

// The first index of the m-byte pattern (m >= 1) in the terminated text, or
// -1: the window walk of both substring searches.
int32_t findTerminated(const char* text, const char* pat, size_t m) {
    if (m == 1) {
        const char* hit = std::strchr(text, pat[0]);
        return hit ? static_cast<int32_t>(hit - text) : -1;
    }
    const qelkit::sjis::SubstringSearch search = qelkit::pickPath(qelkit::sjis::kSubstringPaths);
    // The text goes by in pieces whose length is measured first, so that the
    // search never reads past the terminator and still touches every byte
    // while it is in the cache. Consecutive pieces overlap by m - 1 bytes:
    // each window is tried in the piece where it starts.
    const uint8_t* t = bytes(text);
    for (size_t pos = 0;; pos += kPiece) {
        const size_t avail = qelkit::terminatorWithin(text + pos, kPiece + m - 1);
        if (avail < m) return -1;
        const int64_t at = search(t + pos, avail, bytes(pat), m);
        if (at >= 0) return static_cast<int32_t>(pos + static_cast<size_t>(at));
        if (avail < kPiece + m - 1) return -1;
    }
}

}  // namespace

extern "C" {

// The run time's answer (an empty pattern is found at 0), by the paths of
// the Boyer-Moore search, which give the same index.
int32_t QELAPI qelStrStr(const char* text, const char* pat) {
    if (text == nullptr || pat == nullptr) return -1;
    const size_t m = std::strlen(pat);
    return m == 0 ? 0 : findTerminated(text, pat, m);
}

int32_t QELAPI qelBMStrStr(const char* text, const char* pat) {
    if (text == nullptr || pat == nullptr) return -1;
    const size_t m = std::strlen(pat);
    return m == 0 ? -1 : findTerminated(text, pat, m);
}

}  // extern "C"
