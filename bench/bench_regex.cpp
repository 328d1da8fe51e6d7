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

// Counts the matches of a pattern in a text, searching on from each match's end.
int64_t oursCountWide(QEL_REGEX* regex, const std::vector<uint16_t>& text) {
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

int64_t re2Count(const RE2& re, const std::string& bytes) {
    re2::StringPiece text(bytes), m;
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
    for (auto _ : state) benchmark::DoNotOptimize(re2Count(re, c.bytes));
    state.counters["matches"] = double(re2Count(re, c.bytes));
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

// ---- the everyday table

struct Prose {
    std::vector<uint16_t> wide;
    std::string utf8;
};

void appendAscii(std::u16string& out, const char* s) {
    for (; *s; ++s) out.push_back(char16_t(*s));
}

std::string toUtf8(const std::vector<uint16_t>& w) {
    std::string out;
    out.reserve(w.size() + w.size() / 4);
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

// Sentences of common words (many ending in -ing), names, numbers, dates,
// street addresses and mail addresses, now and then a Japanese sentence and,
// rarely, the word "needle". No word holds "zqx". Deterministic.
const Prose& everydayProse() {
    static const Prose prose = [] {
        static const char* const words[] = {
            "the", "of", "and", "a", "to", "in", "is", "was", "that", "he", "it", "with", "as",
            "his", "on", "be", "at", "by", "had", "not", "but", "from", "or", "have", "an", "they",
            "which", "one", "you", "were", "her", "all", "she", "there", "would", "their", "we",
            "him", "been", "has", "when", "who", "will", "more", "no", "if", "out", "so", "said",
            "what", "up", "its", "about", "into", "than", "them", "can", "only", "other", "new",
            "some", "could", "time", "these", "two", "may", "then", "do", "first", "any", "my",
            "now", "such", "like", "our", "over", "man", "me", "even", "most", "made", "after",
            "also", "did", "many", "before", "must", "through", "back", "years", "where", "much",
            "your", "way", "well", "down", "should", "because", "each", "just", "those", "people",
            "how", "too", "little", "state", "good", "very", "make", "world", "still", "own",
            "see", "men", "work", "long", "get", "here", "between", "both", "life", "being",
            "under", "never", "day", "same", "another", "know", "while", "last", "might", "us",
            "great", "old", "year", "off", "come", "since", "against", "go", "came", "right",
            "used", "take", "three", "door", "window", "letter", "street", "evening", "morning",
            "nothing", "something", "thing", "looking", "going", "coming", "having", "saying",
            "thinking", "waiting", "walking", "reading", "writing", "sitting", "standing",
            "king", "ring", "spring", "during", "bring", "sing", "strange", "singular", "quite",
            "indeed", "matter", "friend", "doctor", "case", "client", "remarkable", "observe"};
        static const char* const names[] = {
            "Sherlock", "Holmes", "Watson", "Irene", "Adler", "Lestrade", "Hudson", "Moriarty",
            "Mycroft", "Gregson", "Mary", "John", "London", "Baker", "Scotland", "Yard",
            "Nothing", "Something", "Morning", "Evening", "Looking", "Being", "King"};
        static const char* const streets[] = {"Baker Street", "Oxford Road", "Charing Cross",
                                              "Montague Place", "Pall Mall"};
        static const char* const mailDomains[] = {"example", "mail", "bakerstreet", "yard"};
        static const char* const mailTops[] = {".com", ".org", ".co.uk", ".com"};
        static const char16_t* const japanese[] = {
            u"東京から大阪まで新幹線で行きました。", u"東北の冬はとても寒いです。",
            u"大学の図書館で本を読んでいます。", u"京都の寺を見に行きたい。",
            u"東京駅の近くに住んでいる。", u"明日は大阪で会議があります。",
            u"彼は毎朝コーヒーを飲みます。"};
        constexpr size_t kCharacters = size_t(32) << 20;
        uint32_t x = 20240601u;
        auto next = [&x](uint32_t n) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x % n;
        };
        std::u16string text;
        text.reserve(kCharacters + 256);
        char buf[64];
        while (text.size() < kCharacters) {
            if (next(40) == 0) {
                text += japanese[next(std::size(japanese))];
                continue;
            }
            const uint32_t length = 6 + next(14);
            for (uint32_t w = 0; w < length; ++w) {
                if (w > 0) text.push_back(u' ');
                const uint32_t kind = next(100);
                if (kind < 8) {
                    appendAscii(text, names[next(std::size(names))]);
                } else if (kind < 11) {
                    std::snprintf(buf, sizeof buf, "%u", next(10000));
                    appendAscii(text, buf);
                } else if (kind < 12) {
                    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1850 + next(100), 1 + next(12),
                                  1 + next(28));
                    appendAscii(text, buf);
                } else if (kind == 12) {
                    std::snprintf(buf, sizeof buf, "%u %s", 1 + next(300), streets[next(std::size(streets))]);
                    appendAscii(text, buf);
                } else if (kind == 13 && next(4) == 0) {
                    std::snprintf(buf, sizeof buf, "%s%u@%s%s", words[next(std::size(words))], next(100),
                                  mailDomains[next(std::size(mailDomains))],
                                  mailTops[next(std::size(mailTops))]);
                    appendAscii(text, buf);
                } else if (kind == 14 && next(2000) == 0) {
                    appendAscii(text, next(2) ? "needle" : "needle42");
                } else {
                    const char* word = words[next(std::size(words))];
                    if (w == 0) {
                        text.push_back(char16_t(word[0] - 'a' + 'A'));
                        appendAscii(text, word + 1);
                    } else {
                        appendAscii(text, word);
                    }
                }
            }
            appendAscii(text, next(8) == 0 ? ".\n" : ". ");
        }
        text.resize(kCharacters);
        Prose p;
        p.wide.assign(text.begin(), text.end());
        p.utf8 = toUtf8(p.wide);
        return p;
    }();
    return prose;
}

// In the order of the rows below.
const char16_t* const kEveryday[] = {
    u"needle",
    u"needle\\d+",
    u"Sherlock|Holmes|Watson|Irene",
    u"[A-Z][a-z]+ing",
    u"\\d\\d\\d\\d\\-\\d\\d\\-\\d\\d",
    u"[a-z0-9]+@[a-z]+\\.com",
    u"東京|大阪",
    u"[a-z]+ing",
    u"zqx",
};

std::vector<uint16_t> wide16(const char16_t* s) {
    std::vector<uint16_t> w;
    for (; *s; ++s) w.push_back(uint16_t(*s));
    w.push_back(0);
    return w;
}


// The count every side must reach, from ours, once per pattern.
int64_t expectedCount(int which) {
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(everydayProse().wide.size() * 2));
}

void oursEveryday(benchmark::State& state) {
    const int which = int(state.range(0));
    const auto& text = everydayProse().wide;
    const auto p = wide16(kEveryday[which]);
    QEL_REGEX* regex = qelAllocRegex(p.data(), 1, 1);
    int64_t count = 0;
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
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size() - 1, 0, &error,
                                     &offset, nullptr);
    if (code == nullptr || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("pcre2 compile");
        pcre2_code_free(code);
        return;
    }
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    auto countAll = [&] {
        int64_t count = 0;
        PCRE2_SIZE at = 0;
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
    if (count != expectedCount(which)) state.SkipWithError("pcre2 count differs from ours");
    reportPerCharacter(state, count);
}

void re2Everyday(benchmark::State& state) {
    const int which = int(state.range(0));
    const std::string& text = everydayProse().utf8;
    std::vector<uint16_t> p = wide16(kEveryday[which]);
    p.pop_back();
    RE2::Options options;
    options.set_longest_match(true);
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

EVERYDAY_TABLE("pcre2jit", pcre2Everyday);
EVERYDAY_TABLE("re2", re2Everyday);

}  // namespace
