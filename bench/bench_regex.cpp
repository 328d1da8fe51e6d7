// Regular expressions beside glibc's POSIX regcomp/regexec (leftmost-longest,
// the nearest peer) and RE2 with longest_match (a yardstick): a failed search
// over 16 MiB of 16-bit text, the same text with matches spread through it,
// and patterns that take exhaustive backtracking exponential time, on runs of
// 'a'. The peers get the same text as bytes; every side reports the size of
// the 16-bit text as its bytes, so the ratios compare time per character.
//
// Then the everyday table: patterns people type, over prose with names,
// numbers, dates, addresses and some Japanese, beside PCRE2's 16-bit library
// with its JIT (the same 16-bit units) and RE2 with longest_match (the UTF-8
// form of the same text). Every side counts the matches by searching on from
// each match's end, and the counts must agree.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <qelkit/qelkit.h>
#include <re2/re2.h>
#include <regex.h>

#include <map>
#include <string>
#include <vector>

#include "ratios.h"
#include "regex_inputs.h"

namespace {

// One text in two forms. Character i of wide is byte i of bytes, so both sides have the same
// number of characters to go through.
struct Corpus {
    std::vector<uint16_t> wide;
    std::string bytes;
};

Corpus prose(size_t characters, bool spread) {
    Corpus c;
    c.bytes = regexbench::proseBytes(characters, spread);
    // Widens byte by byte, which is right for ASCII only; a byte from 0x80 up would need decoding.
    c.wide.assign(c.bytes.begin(), c.bytes.end());
    return c;
}

// Nothing but 'a', so a pattern that must end in b or c fails from every starting point, the case
// that drives backtracking into exponential time.
Corpus run(size_t characters) {
    Corpus c;
    c.bytes.assign(characters, 'a');
    c.wide.assign(characters, uint16_t('a'));
    return c;
}

std::vector<uint16_t> wide(const char* s) {
    std::vector<uint16_t> w;
    for (; *s; ++s) w.push_back(uint16_t(*s));
    // qelAllocRegex receives the pointer without the vector's size, so the zero has to mark the
    // end of the pattern.
    w.push_back(0);
    return w;
}

// Counts the matches of a pattern in a text, searching on from each match's end.
int64_t oursCountWide(QEL_REGEX* regex, const std::vector<uint16_t>& text) {
    // The search starts at index at of the whole text and reports s and e as indices into that
    // text, so e is directly the next start: a match at 10 to 17 continues at 17. The pattern must
    // not match the empty string, as at would then stop advancing.
    const auto n = uint32_t(text.size());
    uint32_t at = 0, s = 0, e = 0;
    int64_t count = 0;
    while (at < n && qelRegexSearch(regex, text.data(), n, at, &s, &e)) {
        ++count;
        at = e;
    }
    return count;
}

int64_t oursCount(QEL_REGEX* regex, const Corpus& c) { return oursCountWide(regex, c.wide); }

// regexec takes no starting offset, so the pointer itself moves on, and the text's terminating
// zero marks the end.
int64_t glibcCount(const regex_t* re, const Corpus& c) {
    const char* p = c.bytes.c_str();
    const char* end = p + c.bytes.size();
    regmatch_t m[1];
    int64_t count = 0;
    int flags = 0;
    while (p < end && regexec(re, p, 1, m, flags) == 0) {
        ++count;
        // rm_eo counts from p, not from the start of the text: with p at 100 and rm_eo 12, the
        // next search starts at 112. An end of 0 means an empty match at p, and stepping by 1
        // keeps the loop moving.
        p += m[0].rm_eo > 0 ? m[0].rm_eo : 1;
        // After the first match p is no longer the start of the text, so ^ must not match there.
        flags = REG_NOTBOL;
    }
    return count;
}

int64_t re2Count(const RE2& re, const std::string& bytes) {
    re2::StringPiece text(bytes), m;
    size_t at = 0;
    int64_t count = 0;
    while (at < text.size() && re.Match(text, at, text.size(), RE2::UNANCHORED, &m, 1)) {
        ++count;
        // m points into text, so the difference of the pointers gives the match's end as an offset
        // from the start. As in oursCountWide, an empty match would not advance it.
        at = size_t(m.data() + m.size() - text.data());
    }
    return count;
}

const Corpus& corpusFor(int which) {
    // All four texts are built on the first call, whichever is asked for. 8 << 20 characters are
    // 16 MiB in 16-bit units, the size in the row names.
    static const Corpus fail = prose(size_t(8) << 20, false);
    static const Corpus spread = prose(size_t(8) << 20, true);
    static const Corpus run30 = run(30);
    static const Corpus run100k = run(100000);
    switch (which) {
        case 0: return fail;
        case 1: return spread;
        case 2: return run30;
        default: return run100k;
    }
}

// Benchmark arguments: the pattern (0 needle[0-9]+, 1 (a*)*b, 2 (a|aa)*c) and
// the corpus (as corpusFor).
const char* patternFor(int which) {
    static const char* patterns[] = {"needle[0-9]+", "(a*)*b", "(a|aa)*c"};
    // Not checked: which must be 0, 1 or 2.
    return patterns[which];
}

void oursSearch(benchmark::State& state) {
    const Corpus& c = corpusFor(int(state.range(1)));
    const auto p = wide(patternFor(int(state.range(0))));
    QEL_REGEX* regex = qelAllocRegex(p.data(), 1, 1);
    for (auto _ : state) benchmark::DoNotOptimize(oursCount(regex, c));
    // One more count outside the timing, shown as a counter so that the two sides of a row can be
    // compared by eye.
    state.counters["matches"] = double(oursCount(regex, c));
    qelFreeRegex(&regex);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.wide.size() * 2));
}

void glibcSearch(benchmark::State& state) {
    const Corpus& c = corpusFor(int(state.range(1)));
    regex_t re;
    // Extended syntax is required: in the basic one, bare parentheses and + are ordinary
    // characters.
    if (regcomp(&re, patternFor(int(state.range(0))), REG_EXTENDED) != 0) {
        state.SkipWithError("regcomp");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(glibcCount(&re, c));
    state.counters["matches"] = double(glibcCount(&re, c));
    regfree(&re);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.wide.size() * 2));
}

void re2Search(benchmark::State& state) {
    const Corpus& c = corpusFor(int(state.range(1)));
    RE2::Options options;
    // Without this RE2 would prefer the first alternative that matches, as Perl does, and not the
    // longest match that POSIX asks for.
    options.set_longest_match(true);
    // One byte is one character, as in the byte corpus, with no UTF-8 decoding.
    options.set_encoding(RE2::Options::EncodingLatin1);
    RE2 re(patternFor(int(state.range(0))), options);
    for (auto _ : state) benchmark::DoNotOptimize(re2Count(re, c.bytes));
    state.counters["matches"] = double(re2Count(re, c.bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.wide.size() * 2));
}

// Args holds the pattern first and the corpus second: {1, 3} is (a*)*b on 100000 times 'a'. The
// last line has no semicolon; the place of use supplies it.
#define REGEX_CASES(what, ours, peer)                                               \
    QELBENCH_PAIR(what "/needle-fail/16MiB", ours, peer, Args({0, 0})->Unit(benchmark::kMillisecond)); \
    QELBENCH_PAIR(what "/needle-spread/16MiB", ours, peer, Args({0, 1})->Unit(benchmark::kMillisecond)); \
    QELBENCH_PAIR(what "/(a*)*b/a30", ours, peer, Args({1, 2}));                    \
    QELBENCH_PAIR(what "/(a|aa)*c/a30", ours, peer, Args({2, 2}));                  \
    QELBENCH_PAIR(what "/(a*)*b/a100000", ours, peer, Args({1, 3}));                \
    QELBENCH_PAIR(what "/(a|aa)*c/a100000", ours, peer, Args({2, 3}))

REGEX_CASES("regex-glibc", oursSearch, glibcSearch);
REGEX_CASES("regex-re2", oursSearch, re2Search);

// ---- the everyday table

struct Prose {
    std::vector<uint16_t> wide;
    std::string utf8;
};

std::string toUtf8(const std::vector<uint16_t>& w) {
    std::string out;
    out.reserve(w.size() + w.size() / 4);
    // Encodes each unit on its own, so the text must stay within U+FFFF and hold no surrogate
    // pairs. U+00E9 becomes C3 A9, and U+6771 becomes E6 9D B1: 6 from the top four bits, then 1D
    // and 31 from two groups of six.
    for (uint16_t c : w) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

const Prose& everydayProse() {
    static const Prose prose = [] {
        Prose p;
        p.wide = regexbench::everydayText();
        p.utf8 = toUtf8(p.wide);
        return p;
    }();
    return prose;
}

using regexbench::kEveryday;

std::vector<uint16_t> wide16(const char16_t* s) {
    std::vector<uint16_t> w;
    for (; *s; ++s) w.push_back(uint16_t(*s));
    w.push_back(0);
    return w;
}


// The count every side must reach, from ours, once per pattern.
int64_t expectedCount(int which) {
    // Counted on first use and kept, because each count is a pass over the whole text. Callers ask
    // only after their timed loops.
    static std::map<int, int64_t> counts;
    auto it = counts.find(which);
    if (it != counts.end()) return it->second;
    const auto p = wide16(kEveryday[which]);
    QEL_REGEX* regex = qelAllocRegex(p.data(), 1, 1);
    const int64_t count = oursCountWide(regex, everydayProse().wide);
    qelFreeRegex(&regex);
    counts[which] = count;
    return count;
}

void reportPerCharacter(benchmark::State& state, int64_t count) {
    state.counters["matches"] = double(count);
    // The size is that of the 16-bit form for every side, RE2 included, so that equal rates mean
    // equal time per character.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(everydayProse().wide.size() * 2));
}

void oursEveryday(benchmark::State& state) {
    const int which = int(state.range(0));
    const auto& text = everydayProse().wide;
    const auto p = wide16(kEveryday[which]);
    QEL_REGEX* regex = qelAllocRegex(p.data(), 1, 1);
    int64_t count = 0;
    // The assignment keeps the last count for the report, which saves a further pass.
    for (auto _ : state) benchmark::DoNotOptimize(count = oursCountWide(regex, text));
    qelFreeRegex(&regex);
    reportPerCharacter(state, count);
}

void pcre2Everyday(benchmark::State& state) {
    const int which = int(state.range(0));
    const auto& text = everydayProse().wide;
    const auto p = wide16(kEveryday[which]);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2 takes a length, so the terminating zero is left out. With options 0 there is no UTF
    // mode and each 16-bit unit counts as one character.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size() - 1, 0, &error,
                                     &offset, nullptr);
    // The order matters: a null code must not reach the JIT compiler. Either failure leads to the
    // same exit, as pcre2_code_free accepts null.
    if (code == nullptr || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("pcre2 compile");
        pcre2_code_free(code);
        return;
    }
    // Sized from the pattern's own groups, so the result always has room for every offset pair.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    auto countAll = [&] {
        int64_t count = 0;
        PCRE2_SIZE at = 0;
        // A positive result is a match and a negative one means no match or an error. Element 1 of
        // the offset vector is the match's end, counted from the start of the subject, and becomes
        // the next start.
        while (at < text.size() && pcre2_jit_match(code, subject, text.size(), at, 0, md, nullptr) > 0) {
            ++count;
            at = pcre2_get_ovector_pointer(md)[1];
        }
        return count;
    };
    int64_t count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(count = countAll());
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    // PCRE2 takes the first alternative that succeeds, not the longest, so its matches may end
    // elsewhere; a pattern where that changes the count is reported as an error here.
    if (count != expectedCount(which)) state.SkipWithError("pcre2 count differs from ours");
    reportPerCharacter(state, count);
}

void re2Everyday(benchmark::State& state) {
    const int which = int(state.range(0));
    const std::string& text = everydayProse().utf8;
    std::vector<uint16_t> p = wide16(kEveryday[which]);
    // Drops the terminating zero, which would otherwise become a character of the pattern that has
    // to be matched.
    p.pop_back();
    RE2::Options options;
    options.set_longest_match(true);
    // The encoding stays at RE2's default, UTF-8, so a Japanese character counts as one character
    // in pattern and text.
    RE2 re(toUtf8(p), options);
    if (!re.ok()) {
        state.SkipWithError("re2 compile");
        return;
    }
    int64_t count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(count = re2Count(re, text));
    if (count != expectedCount(which)) state.SkipWithError("re2 count differs from ours");
    reportPerCharacter(state, count);
}

// i is the index into kEveryday and label only names the row, so the two must be kept in step when
// the patterns change.
#define EVERYDAY_ROW(peerName, peer, i, label)                                            \
    QELBENCH_PAIR("regex-" peerName "/" label "/32Mi", oursEveryday, peer,              \
                  Arg(i)->Unit(benchmark::kMillisecond))
#define EVERYDAY_TABLE(peerName, peer)                     \
    EVERYDAY_ROW(peerName, peer, 0, "needle");             \
    EVERYDAY_ROW(peerName, peer, 1, "needle-digits");      \
    EVERYDAY_ROW(peerName, peer, 2, "holmes-names");       \
    EVERYDAY_ROW(peerName, peer, 3, "capital-ing");        \
    EVERYDAY_ROW(peerName, peer, 4, "date");               \
    EVERYDAY_ROW(peerName, peer, 5, "mail");               \
    EVERYDAY_ROW(peerName, peer, 6, "tokyo-osaka");        \
    EVERYDAY_ROW(peerName, peer, 7, "ing");                \
    EVERYDAY_ROW(peerName, peer, 8, "zqx-none")

// Both tables run oursEveryday again for every row, each time next to the other peer.
EVERYDAY_TABLE("pcre2jit", pcre2Everyday);
EVERYDAY_TABLE("re2", re2Everyday);

}  // namespace
