// Compiles a pattern from the input and searches a text from the input, in
// both directions, from several start positions, with and without case;
// small inputs are compared with the backtracking oracle of the tests, and
// every input with the plain simulation (no prefilter, row search or
// deterministic scan), also shifted and repeated to reach the vector scans.
//
// Input: one byte of options, then the pattern up to the first zero byte,
// then the text. Bytes stand for characters of the same value, except that
// 0xFE and 0xFF stand for characters beyond Latin-1.
#include <qelkit/qelkit.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/text/regexOracle.h"
#include "text/qelRegexInternal.h"

namespace {

char16_t widen(uint8_t b) { return b == 0xFE ? u'\u3042' : b == 0xFF ? u'\uffff' : char16_t(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    std::u16string pattern, text;
    size_t i = 1;
    for (; i < size && data[i] != 0; ++i) pattern.push_back(widen(data[i]));
    for (++i; i < size; ++i) text.push_back(widen(data[i]));
    const auto* p = reinterpret_cast<const uint16_t*>(pattern.c_str());
    const auto* t = reinterpret_cast<const uint16_t*>(text.c_str());
    const auto n = uint32_t(text.size());
    const int32_t caseSensitive = options & 1;
    // The oracle backtracks exhaustively: only small inputs go to it.
    const bool small = pattern.size() <= 10 && text.size() <= 10;
    regexoracle::Regex* oracle = small ? new regexoracle::Regex(pattern, caseSensitive != 0) : nullptr;

    const int32_t whole = qelRegularExpressionMatch(p, t, caseSensitive);
    // The text may hold zero characters; the whole match reads up to the first.
    uint32_t firstZero = 0;
    while (firstZero < n && t[firstZero] != 0) ++firstZero;
    if (oracle && whole != (oracle->matchWhole(t, long(firstZero)) ? 1 : 0)) abort();

    for (int32_t forward = 0; forward < 2; ++forward) {
        QEL_REGEX* regex = qelAllocRegex(p, caseSensitive, forward);
        QEL_REGEX* plain = qelAllocRegex(p, caseSensitive, forward);
        if (regex == nullptr || plain == nullptr) abort();
        qelkit::regex::usePlainSimulation(plain->mNfa);
        const uint32_t starts[] = {0, n / 2, n, n + 1, uint32_t(options >> 1) % (n + 2), 0xFFFFFFFFu};
        for (uint32_t start : starts) {
            uint32_t s = 0, e = 0;
            const int32_t found = qelRegexSearch(regex, t, n, start, &s, &e);
            if (found && !(s < e && e <= n)) abort();
            if (found && (forward ? s < start : s > start)) abort();
            uint32_t ps = 0, pe = 0;
            const int32_t plainFound = qelRegexSearch(plain, t, n, start, &ps, &pe);
            if (plainFound != found || (found && (ps != s || pe != e))) abort();
            if (oracle && start <= n + 1) {
                long ms = 0, me = 0;
                const bool want = oracle->search(forward != 0, t, long(n), long(start), &ms, &me);
                if (want != (found == 1)) abort();
                if (want && (uint32_t(ms) != s || uint32_t(me) != e)) abort();
            }
        }
        // The same object with the other case setting: its own cache of states.
        regex->mCaseSensitive = !caseSensitive;
        if (small) {
            regexoracle::Regex other(pattern, caseSensitive == 0);
            for (uint32_t start = 0; start <= n; ++start) {
                uint32_t s = 0, e = 0;
                long ms = 0, me = 0;
                const int32_t found = qelRegexSearch(regex, t, n, start, &s, &e);
                const bool want = other.search(forward != 0, t, long(n), long(start), &ms, &me);
                if (want != (found == 1) || (want && (uint32_t(ms) != s || uint32_t(me) != e))) abort();
            }
        }
        // The text shifted by some filler and repeated, so that candidates
        // fall at every place of the vector scans' pieces and at the end.
        std::u16string shifted(size_t(options % 37), u' ');
        for (int k = 0; k < 1 + (options >> 5); ++k) shifted += text;
        const auto* st = reinterpret_cast<const uint16_t*>(shifted.c_str());
        const auto sn = uint32_t(shifted.size());
        regex->mCaseSensitive = caseSensitive;
        const uint32_t shiftedStarts[] = {0, 1, sn / 3, sn / 2, sn - (sn > 0), sn, uint32_t(options) % (sn + 1)};
        for (uint32_t start : shiftedStarts) {
            uint32_t s = 0, e = 0, ps = 0, pe = 0;
            const int32_t found = qelRegexSearch(regex, st, sn, start, &s, &e);
            const int32_t plainFound = qelRegexSearch(plain, st, sn, start, &ps, &pe);
            if (plainFound != found || (found && (ps != s || pe != e))) abort();
        }
        qelFreeRegex(&regex);
        qelFreeRegex(&plain);
    }
    delete oracle;
    return 0;
}
