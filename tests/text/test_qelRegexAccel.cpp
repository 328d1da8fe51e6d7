// The accelerated regular-expression searches (prefilter scans, row search,
// deterministic automata) beside the plain simulation they must agree with,
// on random patterns and texts with candidates planted at the borders of the
// scans' pieces and at the text's end; the scan paths beside each other; and
// long literals and large alternations.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "regexFound.h"
#include "text/qelRegexInternal.h"

namespace {

using qelkit::regex::BackwardScan;
using qelkit::regex::ForwardScan;
using qelkit::regex::kBackwardScanPaths;
using qelkit::regex::kForwardScanPaths;
using qelkit::regex::kNoCandidate;
using qelkit::regex::Prefilter;
using regextest::Found;
using regextest::p16;


// Positions next to the borders of 8-, 16- and 32-character pieces, and the
// last few of the text, where the scans change from vectors to single steps.
std::vector<uint32_t> borderPositions(uint32_t n) {
    std::vector<uint32_t> at;
    for (uint32_t b = 8; b < n + 8; b += 8)
        for (uint32_t d = 0; d < 4; ++d) {
            if (b >= d + 1 && b - d - 1 < n) at.push_back(b - d - 1);
            if (b + d < n) at.push_back(b + d);
        }
    for (uint32_t d = 1; d <= 6 && d <= n; ++d) at.push_back(n - d);
    return at;
}

// ---- the scan paths

TEST(RegexPrefilter, EveryScanPathFindsTheSameCandidates) {
    std::mt19937 rng(515);
    const ForwardScan portableForward = kForwardScanPaths[std::size(kForwardScanPaths) - 1].fn;
    const BackwardScan portableBackward = kBackwardScanPaths[std::size(kBackwardScanPaths) - 1].fn;
    const uint16_t alphabet[] = {'a', 'b', 'c', 'x', 0x3042, 0xFFFF, 0, 0x8000, 0x7FFF};
    for (int round = 0; round < 3000 && !HasFailure(); ++round) {
        Prefilter p{};
        p.usable = true;
        p.offsetA = rng() % 8;
        p.offsetB = rng() % 8;
        p.span = std::max(p.offsetA, p.offsetB);
        for (auto* t : {&p.a, &p.b}) {
            t->count = 1 + rng() % qelkit::regex::kTestRanges;
            for (uint32_t r = 0; r < t->count; ++r) {
                t->lo[r] = alphabet[rng() % std::size(alphabet)];
                t->span[r] = uint16_t(rng() % 3 == 0 ? rng() % 4 : 0);
            }
        }
        const uint32_t n = rng() % 90;
        std::vector<uint16_t> text(n);
        for (auto& c : text) c = alphabet[rng() % std::size(alphabet)];
        // Mostly characters that fail, with candidates planted at the borders.
        for (auto& c : text)
            if (rng() % 4 != 0) c = 'e';
        for (uint32_t at : borderPositions(n))
            if (rng() % 3 == 0 && at + p.span < n) {
                text[at + p.offsetA] = uint16_t(p.a.lo[0] + p.a.span[0]);
                text[at + p.offsetB] = p.b.lo[p.b.count - 1];
            }
        for (const auto& path : kForwardScanPaths) {
            if (!qelkit::pathRuns(path)) continue;
            for (uint32_t from = 0; from <= n; ++from)
                ASSERT_EQ(path.fn(p, text.data(), from, n), portableForward(p, text.data(), from, n))
                    << path.name << " forward from " << from << " of " << n << " round " << round;
        }
        for (const auto& path : kBackwardScanPaths) {
            if (!qelkit::pathRuns(path)) continue;
            for (uint32_t top = 0; top + p.span < n; ++top)
                ASSERT_EQ(path.fn(p, text.data(), top), portableBackward(p, text.data(), top))
                    << path.name << " backward from " << top << " of " << n << " round " << round;
        }
    }
}

// Texts long enough for the many-piece rounds, starting at every unit of a
// cache line, so that the step to an aligned load lands everywhere; the first
// character now and then common without the second, so that a scan that
// looks for the first alone must give that up part way and still agree.
TEST(RegexPrefilter, LongTextsAtEveryAlignmentFindTheSameCandidates) {
    std::mt19937 rng(4099);
    const ForwardScan portable = kForwardScanPaths[std::size(kForwardScanPaths) - 1].fn;
    std::vector<uint16_t> buffer(32 + 700);
    for (int round = 0; round < 600 && !HasFailure(); ++round) {
        Prefilter p{};
        p.usable = true;
        p.offsetA = rng() % 4;
        p.offsetB = rng() % 3 == 0 ? p.offsetA : rng() % 4;
        p.span = std::max(p.offsetA, p.offsetB);
        p.a = {{'z'}, {0}, 1};
        p.b = rng() % 2 ? qelkit::regex::UnitTest{{'q'}, {0}, 1} : qelkit::regex::UnitTest{{'0', 'q'}, {9, 0}, 2};
        if (rng() % 5 == 0) p.a = {{'x', 'z'}, {1, 0}, 2};
        if (p.offsetA == p.offsetB && rng() % 2) p.b = p.a;
        const uint32_t shift = rng() % 32;
        const uint32_t n = 64 + rng() % 600;
        uint16_t* text = buffer.data() + shift;
        const uint32_t common = rng() % 3;  // none, some or many lone first characters
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = rng() % 64;
            text[i] = common * 8 > r ? uint16_t('z') : r == 63 ? uint16_t('q') : uint16_t('e');
        }
        const uint32_t planted = rng() % 3;
        for (uint32_t k = 0; k < planted; ++k) {
            const uint32_t at = rng() % (n - p.span);
            text[at + p.offsetA] = 'z';
            text[at + p.offsetB] = 'q';
        }
        for (const auto& path : kForwardScanPaths) {
            if (!qelkit::pathRuns(path)) continue;
            for (uint32_t from = 0; from <= n; from += 1 + rng() % 9)
                ASSERT_EQ(path.fn(p, text, from, n), portable(p, text, from, n))
                    << path.name << " forward from " << from << " of " << n << " at shift " << shift
                    << " round " << round;
        }
    }
}

TEST(RegexPrefilter, NoCandidateInTextsShorterThanTheSpan) {
    Prefilter p{};
    p.usable = true;
    p.offsetA = 0;
    p.offsetB = 5;
    p.span = 5;
    p.a = {{'a'}, {0}, 1};
    p.b = {{'b'}, {0}, 1};
    const uint16_t text[] = {'a', 'x', 'x', 'x', 'x', 'b'};
    for (const auto& path : kForwardScanPaths) {
        if (!qelkit::pathRuns(path)) continue;
        EXPECT_EQ(path.fn(p, text, 0, 5), kNoCandidate) << path.name;
        EXPECT_EQ(path.fn(p, text, 0, 6), 0u) << path.name;
        EXPECT_EQ(path.fn(p, text, 1, 6), kNoCandidate) << path.name;
    }
}

// ---- the accelerated search beside the simulation

// Patterns built to give usable prefilters and rows as well as loops and
// alternations: rare letters, capitals, digits, non-ASCII, and pieces that
// the filler of the texts never holds.
std::u16string randomPattern(std::mt19937& rng) {
    static const char16_t* pieces[] = {
        u"q", u"x", u"z", u"j", u"K", u"Q", u"7", u"-", u"@", u"東", u"京", u"qx", u"zj",
        u"[qx]", u"[0-9]", u"[A-Z]", u"\\d", u"(qx|zj)", u"x+", u"(q|z)*", u"[^ ]", u"e",
        u" ", u"Kq?", u"(東京|大阪)", u"[a-z]+", u"\\d+", u"x*", u".", u"\\-", u"(j|jq|jqx)",
        u"[qQ]", u"\\w", u"$", u"^",
        // Runs around a rare character that every match needs.
        u"[a-z]*@", u"@[a-e]+", u"[qxz]+j", u"\\w*7", u"[a-e]+q", u"(ab|e)*-"};
    const int n = 1 + int(rng() % 6);
    std::u16string p;
    for (int i = 0; i < n; ++i) p += pieces[rng() % std::size(pieces)];
    return p;
}

std::vector<uint16_t> randomText(std::mt19937& rng, const std::u16string& pattern) {
    static const char16_t filler[] = u"eeeee  eaeb\n";
    static const char16_t extra[] = u"qxzjKQ07-@東京大阪";
    const uint32_t n = rng() % 260;
    std::vector<uint16_t> t(n);
    for (auto& c : t) c = filler[rng() % (std::size(filler) - 1)];
    // Pieces of the pattern's own characters at borders and at the end.
    for (uint32_t at : borderPositions(n)) {
        if (rng() % 3 != 0) continue;
        const uint32_t len = 1 + rng() % 5;
        for (uint32_t k = 0; k < len && at + k < n; ++k) {
            const bool fromPattern = !pattern.empty() && rng() % 4 != 0;
            t[at + k] = fromPattern ? pattern[rng() % pattern.size()] : extra[rng() % (std::size(extra) - 1)];
        }
    }
    return t;
}

TEST(RegexAccelerated, AgreesWithTheSimulationOnRandomPatternsAndTexts) {
    std::mt19937 rng(20261225);
    uint32_t withPrefilter = 0, withRequired = 0, rows = 0;
    for (int round = 0; round < 4000 && !HasFailure(); ++round) {
        const std::u16string pattern = randomPattern(rng);
        const std::vector<uint16_t> text = randomText(rng, pattern);
        const auto n = uint32_t(text.size());
        for (int cs = 0; cs < 2; ++cs) {
            for (int fwd = 0; fwd < 2; ++fwd) {
                QEL_REGEX* fast = qelAllocRegex(p16(pattern), cs, fwd);
                QEL_REGEX* plain = qelAllocRegex(p16(pattern), cs, fwd);
                ASSERT_NE(fast, nullptr);
                ASSERT_NE(plain, nullptr);
                qelkit::regex::usePlainSimulation(plain->mNfa);
                withPrefilter += fast->mNfa->prefilter[fwd ? 0 : 1][cs].usable ? 1 : 0;
                rows += fast->mNfa->rowSets != nullptr ? 1 : 0;
                withRequired += fast->mNfa->required[cs].usable ? 1 : 0;
                std::vector<uint32_t> starts = {0, n / 2, n, n + 1, uint32_t(rng() % (n + 2))};
                for (uint32_t at : borderPositions(n))
                    if (rng() % 4 == 0) starts.push_back(at);
                for (uint32_t start : starts) {
                    Found a{0, 0, 0}, b{0, 0, 0};
                    a.found = qelRegexSearch(fast, text.data(), n, start, &a.start, &a.end);
                    b.found = qelRegexSearch(plain, text.data(), n, start, &b.start, &b.end);
                    ASSERT_EQ(a, b) << "pattern '" << std::string(pattern.begin(), pattern.end())
                                    << "' (non-ASCII shown cut) round " << round << (fwd ? " forward" : " backward")
                                    << " case " << cs << " from " << start << " of " << n;
                }
                // Counting every match from each match's end, as a user does.
                if (fwd) {
                    uint32_t at = 0, count = 0;
                    for (;;) {
                        Found a{0, 0, 0}, b{0, 0, 0};
                        a.found = qelRegexSearch(fast, text.data(), n, at, &a.start, &a.end);
                        b.found = qelRegexSearch(plain, text.data(), n, at, &b.start, &b.end);
                        ASSERT_EQ(a, b) << "round " << round << " match " << count;
                        if (!a.found) break;
                        at = a.end;
                        ++count;
                    }
                }
                qelFreeRegex(&fast);
                qelFreeRegex(&plain);
            }
        }
    }
    // The patterns must reach the accelerated paths at all.
    EXPECT_GT(withPrefilter, 0u);
    EXPECT_GT(withRequired, 0u);
    EXPECT_GT(rows, 0u);
    RecordProperty("prefilters", std::to_string(withPrefilter));
    RecordProperty("required", std::to_string(withRequired));
    RecordProperty("rows", std::to_string(rows));
}

TEST(RegexAccelerated, RowsAndLiteralsAtTheEdges) {
    // Literal and fixed-length patterns, with matches at the very start, at
    // the very end, overlapping and straddling piece borders.
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        int caseSensitive;
        int forward;
        uint32_t start;
        Found expected;
    };
    const Case cases[] = {
        {u"ab", u"ab", 1, 1, 0, {1, 0, 2}},
        {u"ab", u"xab", 1, 1, 0, {1, 1, 3}},
        {u"ab", u"xab", 1, 1, 2, {0, 0, 0}},
        {u"ab", u"abab", 1, 0, 4, {1, 2, 4}},
        {u"ab", u"abab", 1, 0, 1, {1, 0, 2}},
        {u"ab", u"abab", 1, 0, 2, {1, 2, 4}},  // a backward match may end past start
        {u"aa", u"aaa", 1, 1, 0, {1, 0, 2}},
        {u"aa", u"aaa", 1, 0, 3, {1, 1, 3}},
        {u"AB", u"xxab", 0, 1, 0, {1, 2, 4}},
        {u"AB", u"xxab", 1, 1, 0, {0, 0, 0}},
        {u"[Z-a]b", u"Zb_b", 0, 1, 0, {0, 0, 0}},
        {u"\\d\\d\\-\\d", u"1-2 12-3", 1, 1, 0, {1, 4, 8}},
        {u"\\d\\d\\-\\d", u"12-3 45-6", 1, 0, 9, {1, 5, 9}},
        {u"abcdefghijklmnopq", u"xxxxxxxxxxxxxxxabcdefghijklmnopq", 1, 1, 0, {1, 15, 32}},
        {u"abcdefghijklmnopq", u"abcdefghijklmnopqxxxxxxxxxxxxxxxx", 1, 0, 40, {1, 0, 17}},
        {u"qx", u"eeeeeeeeeeeeeeeq", 1, 1, 0, {0, 0, 0}},
        {u"qx", u"eeeeeeeeeeeeeeeqx", 1, 1, 0, {1, 15, 17}},
        {u"東京", u"大阪と東京", 1, 1, 0, {1, 3, 5}},
    };
    for (const Case& c : cases) {
        const std::u16string t = c.text;
        Found got{0, 0, 0};
        got.found = qelRegularExpressionSearch(p16(c.pattern), c.caseSensitive, c.forward, p16(t),
                                               uint32_t(t.size()), c.start, &got.start, &got.end);
        EXPECT_EQ(got, c.expected) << std::string(t.begin(), t.end()) << " forward " << c.forward;
    }
}

// ---- long literals and large alternations

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(RegexAccelerated, HundredThousandCharacterLiteral) {
    // The row search reads each candidate once; the simulation would take
    // (text x pattern) steps here.
    const std::u16string literal = std::u16string(99999, u'a') + u"b";
    std::u16string text = std::u16string(100000, u'a') + u"b";
    const auto n = uint32_t(text.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (int fwd = 0; fwd < 2; ++fwd) {
        uint32_t s = 0, e = 0;
        ASSERT_EQ(qelRegularExpressionSearch(p16(literal), 1, fwd, p16(text), n, fwd ? 0 : n, &s, &e), 1);
        EXPECT_EQ(s, 1u);
        EXPECT_EQ(e, n);
        ASSERT_EQ(qelRegularExpressionSearch(p16(literal), 0, fwd, p16(text), n, fwd ? 0 : n, &s, &e), 1);
        EXPECT_EQ(s, 1u);
        // One character short of a match, and a start past the only one.
        text[n - 1] = u'c';
        EXPECT_EQ(qelRegularExpressionSearch(p16(literal), 1, fwd, p16(text), n, 0, &s, &e), 0);
        text[n - 1] = u'b';
        EXPECT_EQ(qelRegularExpressionSearch(p16(literal), 1, 1, p16(text), n, 2, &s, &e), 0);
    }
    const double seconds = secondsSince(t0);
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 30.0);  // a guard against a hang, not a timing
}

TEST(RegexAccelerated, TwentyThousandAlternatives) {
    // Words of five to eight letters, searched in a mebi-character of
    // lowercase words; the answer is checked by looking the words up.
    std::mt19937 rng(42);
    std::set<std::u16string> words;
    std::u16string pattern;
    while (words.size() < 20000) {
        std::u16string w;
        const int len = 5 + int(rng() % 4);
        for (int k = 0; k < len; ++k) w += char16_t('a' + rng() % 26);
        if (!words.insert(w).second) continue;
        if (!pattern.empty()) pattern += u'|';
        pattern += w;
    }
    std::vector<uint16_t> text(size_t(1) << 20);
    for (auto& c : text) c = rng() % 6 == 0 ? u' ' : uint16_t('a' + rng() % 26);
    const auto n = uint32_t(text.size());
    auto expected = [&](bool forward) {
        Found f{0, 0, 0};
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t p = forward ? k : n - 1 - k;
            for (uint32_t len = 8; len >= 5; --len) {
                if (p + len > n) continue;
                if (words.count(std::u16string(text.begin() + p, text.begin() + p + len))) return Found{1, p, p + len};
            }
        }
        return f;
    };
    for (int fwd = 0; fwd < 2; ++fwd) {
        const auto t0 = std::chrono::steady_clock::now();
        QEL_REGEX* regex = qelAllocRegex(p16(pattern), 1, fwd);
        ASSERT_NE(regex, nullptr);
        Found got{0, 0, 0};
        got.found = qelRegexSearch(regex, text.data(), n, fwd ? 0 : n, &got.start, &got.end);
        const double seconds = secondsSince(t0);
        qelFreeRegex(&regex);
        EXPECT_EQ(got, expected(fwd != 0)) << (fwd ? "forward" : "backward");
        RecordProperty(fwd ? "forward_seconds" : "backward_seconds", std::to_string(seconds));
        EXPECT_LT(seconds, 60.0);  // a guard against a hang, not a timing
    }
}

}  // namespace
