// The path functions on arbitrary bytes: the Shift-JIS searches checked
// against the plain walk from the start, both substring searches against the
// run time's, and the path-string object walked, edited and queried.
//
// Input: one byte of parameters, then two texts separated by the first zero
// byte (the path, and a name or pattern).
#include <qelkit/qelkit.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "../tests/support/sjis_walk.h"

namespace {

using qeltest::sjis::walkChr;
using qeltest::sjis::walkSet;
using qeltest::sjis::walkTail;

// Traps directly, so unlike assert it still fires when NDEBUG is defined.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Each Shift-JIS search must return the same index as the walk that steps through the text from
// its start.
void searches(const std::string& text, const std::string& other, uint8_t param) {
    const char* t = text.c_str();
    const uint8_t ch = other.empty() ? param : static_cast<uint8_t>(other[0]);
    check(qelSJIS_StrChrSearch(t, ch) == walkChr(text, ch, false));
    check(qelSJIS_StrChrSearchLast(t, ch) == walkChr(text, ch, true));
    check(qelSJIS_SearchPathSep(t) == walkSet(text, "\\/", false));
    check(qelSJIS_SearchPathSepLast(t) == walkSet(text, "\\/", true));
    // Takes 0 to 5 bytes, so the empty set is tried too, and the cut can split a two-byte
    // character.
    const std::string set = other.substr(0, param % 6);
    check(qelSJIS_StrChrSearchInStr(t, set.c_str()) == walkSet(text, set.c_str(), false));
    check(qelSJIS_StrChrSearchInStrLast(t, set.c_str()) == walkSet(text, set.c_str(), true));
    // The position runs from -8 to 247, so it can be negative or beyond the end; the next check
    // uses the exact length.
    check(qelSJIS_StrChrSearchTail(t, int32_t(param) - 8, ch) == walkTail(text, int32_t(param) - 8, ch));
    check(qelSJIS_StrChrSearchTail(t, int32_t(text.size()), ch) == walkTail(text, int32_t(text.size()), ch));
    if (!other.empty()) {
        // Both searches share their engines: the run time's search is the oracle.
        const char* hit = std::strstr(t, other.c_str());
        const int32_t expected = hit ? static_cast<int32_t>(hit - t) : -1;
        check(qelBMStrStr(t, other.c_str()) == expected);
        check(qelStrStr(t, other.c_str()) == expected);
    }
    // Positions include the terminator and one beyond it: a text of 3 bytes is asked about 0 to 4.
    for (uint32_t i = 0; i < text.size() + 2 && i < 64; ++i) check(qelIsShiftJIS(t, i) <= 2);
    // The result must point into the text itself, with the terminator as the last position
    // allowed.
    const char* ext = qelGetFileExtension(t);
    check(ext >= t && ext <= t + text.size());
    qelIsTailPathSep(t, uint32_t(text.size()));
}

// Walks the elements first, because the positions gathered there choose where the single edit is
// made.
void pathObject(const std::string& path, const std::string& name, uint8_t param) {
    char absolute[522];
    qelToAbsolutelyPath(absolute, sizeof absolute, path.c_str(), 0);
    QEL_PATHSTRING* ps = qelAllocPathString(path.c_str());
    if (ps == nullptr) return;
    char buf[300];
    // Between 1 and 40 bytes, so the later reads often meet a buffer too short for their result.
    const uint32_t size = 1 + param % 40;
    uint32_t positions[16];
    uint32_t n = 0;
    uint32_t pos = 0;
    QEL_RESULT r = qelPathStringDevideBegin_Logic(ps, &pos, buf, sizeof buf);
    // Stopping at 16 elements keeps positions within its array and bounds the walk.
    while (r == eqelSucceeded && n < 16) {
        positions[n++] = pos;
        r = qelPathStringDevideNext_Logic(ps, &pos, buf, size);
    }
    qelPathStringGetDrive(ps, buf, size);
    qelPathStringGetDirectory(ps, buf, size);
    qelPathStringGetFileName(ps, buf, size);
    qelPathStringGetFileExtension(ps, buf, size);
    // Uses a position the walk reported, or the raw parameter if it found none: param 10 with n =
    // 4 picks positions[2].
    const uint32_t at = n ? positions[param % n] : param;
    const uint32_t len = uint32_t(name.size());
    switch (param % 4) {
        case 0: qelPathStringElementInsert_Logic(ps, at, name.c_str(), len); break;
        case 1: qelPathStringElementErase_Logic(ps, at); break;
        case 2: qelPathStringElementReplace_Logic(ps, at, name.c_str(), len); break;
        case 3: qelPathStringConcatenate(ps, name.c_str(), len); break;
    }
    // The edit's result is ignored, so the stored size must match the terminator whether or not
    // the edit succeeded.
    check(std::strlen(qelPathStringPointer(ps)) == qelPathStringSize(ps));
    qelPathStringGetFileName(ps, buf, sizeof buf);
    qelFreePathString(&ps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const uint8_t param = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = rest.find('\0');
    const std::string first = rest.substr(0, zero);
    // Going through c_str() ends the second text at its next zero byte, so neither text holds one
    // and std::string lengths agree with what C-string calls see. The bytes 5, 'a', 0, 'b', 0, 'c'
    // give param 5, "a" and "b".
    const std::string second = zero == std::string::npos ? std::string() : rest.substr(zero + 1).c_str();
    searches(first, second, param);
    pathObject(first, second, param);
    return 0;
}
