// Regular expressions beside glibc's POSIX regcomp/regexec (leftmost-longest,
// the nearest peer) and RE2 with longest_match (a yardstick): a failed search
// over 16 MiB of 16-bit text, the same text with matches spread through it,
// and patterns that take exhaustive backtracking exponential time, on runs of
// 'a'. The peers get the same text as bytes; every side reports the size of
// the 16-bit text as its bytes, so the ratios compare time per character.
#include <qelkit/qelkit.h>
#include <re2/re2.h>
#include <regex.h>

#include <string>
#include <vector>

#include "ratios.h"

namespace {

struct Corpus {
    std::vector<uint16_t> wide;
    std::string bytes;
};

// Lowercase words and spaces; with spread, "needle" and digits every 64 KiB
// (and "needle" without digits in between, a near miss).
Corpus prose(size_t characters, bool spread) {
    Corpus c;
    c.bytes.resize(characters);
    uint32_t x = 12345;
    for (size_t i = 0; i < characters; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 16) % 27;
        c.bytes[i] = r == 26 ? ' ' : char('a' + r);
    }
    for (size_t at = 4096; at + 16 < characters; at += 8192) {
        const bool hit = spread && (at / 8192) % 8 == 7;
        const char* piece = hit ? " needle4711 " : " needle ";
        for (size_t k = 0; piece[k]; ++k) c.bytes[at + k] = piece[k];
    }
    c.wide.assign(c.bytes.begin(), c.bytes.end());
    return c;
}

Corpus run(size_t characters) {
    Corpus c;
    c.bytes.assign(characters, 'a');
    c.wide.assign(characters, uint16_t('a'));
    return c;
}

std::vector<uint16_t> wide(const char* s) {
    std::vector<uint16_t> w;
    for (; *s; ++s) w.push_back(uint16_t(*s));
    w.push_back(0);
    return w;
}

// Counts the matches of pattern in corpus, searching on from each match's end.
int64_t oursCount(QEL_REGEX* regex, const Corpus& c) {
    const auto n = uint32_t(c.wide.size());
    uint32_t at = 0, s = 0, e = 0;
    int64_t count = 0;
    while (at < n && qelRegexSearch(regex, c.wide.data(), n, at, &s, &e)) {
        ++count;
        at = e;
    }
    return count;
}

int64_t glibcCount(const regex_t* re, const Corpus& c) {
    const char* p = c.bytes.c_str();
    const char* end = p + c.bytes.size();
    regmatch_t m[1];
    int64_t count = 0;
    int flags = 0;
    while (p < end && regexec(re, p, 1, m, flags) == 0) {
        ++count;
        p += m[0].rm_eo > 0 ? m[0].rm_eo : 1;
        flags = REG_NOTBOL;
    }
    return count;
}

int64_t re2Count(const RE2& re, const Corpus& c) {
    re2::StringPiece text(c.bytes), m;
    size_t at = 0;
    int64_t count = 0;
    while (at < text.size() && re.Match(text, at, text.size(), RE2::UNANCHORED, &m, 1)) {
        ++count;
        at = size_t(m.data() + m.size() - text.data());
    }
    return count;
}

const Corpus& corpusFor(int which) {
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
    return patterns[which];
}

void oursSearch(benchmark::State& state) {
    const Corpus& c = corpusFor(int(state.range(1)));
    const auto p = wide(patternFor(int(state.range(0))));
    QEL_REGEX* regex = qelAllocRegex(p.data(), 1, 1);
    for (auto _ : state) benchmark::DoNotOptimize(oursCount(regex, c));
    state.counters["matches"] = double(oursCount(regex, c));
    qelFreeRegex(&regex);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.wide.size() * 2));
}

void glibcSearch(benchmark::State& state) {
    const Corpus& c = corpusFor(int(state.range(1)));
    regex_t re;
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
    options.set_longest_match(true);
    options.set_encoding(RE2::Options::EncodingLatin1);
    RE2 re(patternFor(int(state.range(0))), options);
    for (auto _ : state) benchmark::DoNotOptimize(re2Count(re, c));
    state.counters["matches"] = double(re2Count(re, c));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.wide.size() * 2));
}

#define REGEX_CASES(what, ours, peer)                                               \
    QELBENCH_PAIR(what "/needle-fail/16MiB", ours, peer, Args({0, 0})->Unit(benchmark::kMillisecond)); \
    QELBENCH_PAIR(what "/needle-spread/16MiB", ours, peer, Args({0, 1})->Unit(benchmark::kMillisecond)); \
    QELBENCH_PAIR(what "/(a*)*b/a30", ours, peer, Args({1, 2}));                    \
    QELBENCH_PAIR(what "/(a|aa)*c/a30", ours, peer, Args({2, 2}));                  \
    QELBENCH_PAIR(what "/(a*)*b/a100000", ours, peer, Args({1, 3}));                \
    QELBENCH_PAIR(what "/(a|aa)*c/a100000", ours, peer, Args({2, 3}))

REGEX_CASES("regex-glibc", oursSearch, glibcSearch);
REGEX_CASES("regex-re2", oursSearch, re2Search);

}  // namespace
