// Regular expressions: the documented cases, the backtracking oracle on random
// patterns and texts, hostile patterns and texts, null arguments, allocation
// failure and the lexer's internal check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qeltest.h"
#include "regexFound.h"
#include "regexOracle.h"
#include "text/qelRegexInternal.h"

using qelkit::regex::releaseDfas;
using regextest::Found;
using regextest::p16;

namespace {

// Bytes as 16-bit characters; 0x80 and 0x81 stand for two characters beyond
// ASCII and Latin-1, so that tests reach the ranges above 0x7F, and 0x82 for
// the character 0.
std::u16string u16(const std::string& s) {
    // A test string given as a literal ends at its first zero byte when it becomes a std::string,
    // so the character 0 has to travel as 0x82 and is put in here.
    std::u16string out;
    // Reading the bytes as unsigned char matters where char is signed: 0x80 would not compare
    // equal to a negative char, and 0xFF would widen to 0xFFFF instead of 0x00FF.
    for (unsigned char c : s)
        out.push_back(c == 0x80 ? u'\u3042' : c == 0x81 ? u'\uffff' : c == 0x82 ? u'\0' : char16_t(c));
    return out;
}

// Runs one search through the one-call function. Start and end keep their zeros unless the search
// writes them, so comparing with {0, 0, 0} also checks that a failed search wrote nothing. The
// text length is passed on, so zero characters inside the text are searched like others.
Found searchOnce(const std::string& pattern, const std::string& text, bool caseSensitive, bool forward,
                 uint32_t start) {
    const std::u16string p = u16(pattern), t = u16(text);
    Found f{0, 0, 0};
    f.found = qelRegularExpressionSearch(p16(p), caseSensitive, forward, p16(t), uint32_t(t.size()),
                                         start, &f.start, &f.end);
    return f;
}

// No length goes to the whole match, so pattern and text both end at their first zero character,
// unlike the text in searchOnce.
int32_t matchWhole(const std::string& pattern, const std::string& text, bool caseSensitive = true) {
    const std::u16string p = u16(pattern), t = u16(text);
    return qelRegularExpressionMatch(p16(p), p16(t), caseSensitive);
}

// One row of the table: expected holds found, start and end, with the end exclusive. For a+ in
// baaab that is {1, 1, 4}, the three characters at 1 to 3.
struct SearchCase {
    const char* pattern;
    const char* text;
    bool caseSensitive;
    bool forward;
    uint32_t start;
    Found expected;
};

// A backward search takes the highest match start not above the given start, then the longest end
// from there. In baaab, a+ from 4 gives 3 to 4, as position 4 holds b; from 2 it gives 2 to 4,
// which ends beyond the start position.
TEST(Regex, DocumentedSearches) {
    const Found none{0, 0, 0};
    const SearchCase cases[] = {
        {"a+", "baaab", true, true, 0, {1, 1, 4}},
        {"a+", "baaab", true, false, 4, {1, 3, 4}},
        {"a+", "baaab", true, false, 2, {1, 2, 4}},
        {"a|ab", "xab", true, true, 0, {1, 1, 3}},  // the longest, not the first alternative
        {"AB", "xaby", false, true, 0, {1, 1, 3}},
        {"AB", "xaby", true, true, 0, none},
        {"^ab", "abab", true, true, 0, {1, 0, 2}},
        {"ab$", "abab", true, true, 0, {1, 2, 4}},
        {"\\d+", "ab123c", true, true, 0, {1, 2, 5}},
        {"[^a-c]+", "abcxyz", true, true, 0, {1, 3, 6}},
        {"x*", "abc", true, true, 0, none},  // empty matches are never reported
        {"(ab)*c", "ababc", true, true, 0, {1, 0, 5}},
        {"[a-z]+", "12ABc", false, true, 0, {1, 2, 5}},
        {"a-b", "xa-b", true, true, 0, {1, 1, 2}},  // compiles as a
        {"a)b", "xab", true, true, 0, {1, 1, 2}},
        {"\\t", "t\t", true, true, 0, {1, 1, 2}},
        {"\\s\\S\\w\\W\\D", "\tx_ #", true, true, 0, {1, 0, 5}},
        {"[z-a]", "m", true, true, 0, {1, 0, 1}},  // range ends in either order
        {"[]", "abc", true, true, 0, none},
        {"[^]", "abc", true, true, 1, {1, 1, 2}},
        {".", "\xff", true, true, 0, {1, 0, 1}},
        {"a$b", "xa$b", true, true, 0, {1, 1, 4}},  // $ inside the pattern is a character
        {"a\\$", "a$ a", true, true, 0, {1, 3, 4}},  // a final $ anchors even behind a backslash
        {"\\", "abc", true, true, 0, none},
        {"a\\", "ba", true, true, 0, {1, 1, 2}},
        {"[\\.\\-]+", "a.-b", true, true, 0, {1, 1, 3}},
        {"a*", "", true, true, 0, none},
        // anchors and start positions
        {"^ab", "abab", true, true, 1, none},
        {"^ab", "abab", true, false, 3, {1, 0, 2}},
        {"ab$", "abab", true, false, 1, none},
        {"ab$", "abab", true, false, 2, {1, 2, 4}},
        {"b", "abc", true, true, 3, none},
        {"b", "abc", true, true, 7, none},
        {"b", "abc", true, false, 100, {1, 1, 2}},
        {"b+", "abbb", true, false, 9, {1, 3, 4}},
        {"^$", "", true, true, 0, none},
        // case folding: the text and each range bound folded one by one
        {"[Z-a]", "Z_a", false, true, 0, none},
        {"[A-z]", "_", false, true, 0, none},
        {"[A-z]", "q", false, true, 0, {1, 0, 1}},
        {"[a-~]", "[B", false, true, 0, {1, 0, 1}},
        {"[^a-z]", "Ab1", false, true, 0, {1, 2, 3}},
    };
    // [] matches nothing, not even the character 0.
    EXPECT_EQ(searchOnce("[]", "\x82" "a\x82", true, true, 0), none);
    for (const SearchCase& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the message
        // names the row, since the source line is the same for the whole table.
        EXPECT_EQ(searchOnce(c.pattern, c.text, c.caseSensitive, c.forward, c.start), c.expected)
            << c.pattern << " in " << c.text << (c.forward ? " forward" : " backward") << " from "
            << c.start << (c.caseSensitive ? "" : " ignoring case");
    }
}

// The text holds the special characters themselves, so a parser that took a misplaced one as a
// plain character would find it: ] at 5, or - at 2. Start 9 is the last of the ten characters, so
// the backward search covers the whole text.
TEST(Regex, SyntaxErrorsNeverMatch) {
    for (const char* pattern : {"[.]", "(a", "a|*", "[a-]", "[-a]", "[\\d]", "*a", "|a", "()",
                                "(a|)", "a(", "]", "^^a", "-", "(a**)", "a[b"}) {
        EXPECT_EQ(searchOnce(pattern, "a.-b[]|*()", true, true, 0).found, 0) << pattern;
        EXPECT_EQ(searchOnce(pattern, "a.-b[]|*()", true, false, 9).found, 0) << pattern;
        EXPECT_EQ(matchWhole(pattern, "a"), 0) << pattern;
        // The empty text catches a parser that lets an empty group or alternative through: () and
        // (a|) would then match here. At the top level a| is valid, as WholeMatch shows.
        EXPECT_EQ(matchWhole(pattern, ""), 0) << pattern;
    }
}

TEST(Regex, WholeMatch) {
    // The whole match may be empty, where a search may not: a* on the empty text gives 1 here and
    // no match in DocumentedSearches.
    EXPECT_EQ(matchWhole("a*", ""), 1);
    EXPECT_EQ(matchWhole("", ""), 1);
    EXPECT_EQ(matchWhole("", "a"), 0);
    EXPECT_EQ(matchWhole("(a|b)*", "abba"), 1);
    EXPECT_EQ(matchWhole("(ab)*c", "ababc"), 1);
    EXPECT_EQ(matchWhole("(ab)*c", "ababcc"), 0);
    EXPECT_EQ(matchWhole("^ab$", "ab"), 1);  // anchors change nothing here
    EXPECT_EQ(matchWhole("AB", "ab", false), 1);
    EXPECT_EQ(matchWhole("AB", "ab", true), 0);
    EXPECT_EQ(matchWhole("a|", ""), 1);  // an empty right side matches the empty string
    EXPECT_EQ(matchWhole("\\t", "\t"), 1);
    EXPECT_EQ(matchWhole("\\t", "t"), 0);
}

// ---- the oracle on random inputs

// Patterns from a small alphabet that is rich in special characters, so that
// nesting, classes, escapes, anchors and syntax errors all come up.
std::string randomPattern(std::mt19937& rng) {
    // Pieces listed twice, such as a and b, are drawn twice as often. The literal with \x80 is
    // split before its b because a hex escape takes in every hex digit that follows, and b is one.
    static const char* pieces[] = {"a", "b", "A", "B", "0", "_", " ", "$", ".", "[", "]", "^",
                                   "-", "(", ")", "|", "*", "+", "?", "\\", "\\d", "\\w", "\\s",
                                   "\\D", "\\W", "\\S", "\\t", "\\.", "[ab]", "[^a]", "(a|b)",
                                   "z", "[a-c]", "[A-b]", "\t", "Z", "\x80", "[\x80-\x81]",
                                   "[^\x80" "b]", "\x81", "a", "b", "a*", "b+", "a?",
                                   "(a|b)*", "(ab|a)", "[a-b]+", "."};
    // Zero to six pieces, so the empty pattern comes up too.
    const int n = int(rng() % 7);
    std::string p;
    for (int i = 0; i < n; ++i) p += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    return p;
}

std::string randomText(std::mt19937& rng) {
    static const char alphabet[] = "aaaaabbbbbAB0_ \t$z-.[Z\x80\x81\x82";
    // Zero to ten characters. Short texts let compareWithOracle try each start position, and keep
    // the exhaustive oracle quick on patterns where its time grows exponentially.
    const int n = int(rng() % 11);
    std::string t;
    // The - 1 leaves out the literal's closing zero byte; zero characters come from \x82 alone.
    // The repeated a and b in the alphabet make matches frequent enough to matter.
    for (int i = 0; i < n; ++i) t += alphabet[rng() % (sizeof alphabet - 1)];
    return t;
}

// Compares one pattern and text under both case settings, both directions and each start from 0 to
// n + 1, which makes 4 * (n + 2) searches: 24 for a text of four characters. The count is added to
// *cases.
void compareWithOracle(const std::string& pattern, const std::string& text, uint64_t* cases) {
    const std::u16string p = u16(pattern), t = u16(text);
    const auto* tp = p16(t);
    const long n = long(t.size());
    for (int cs = 0; cs < 2; ++cs) {
        regexoracle::Regex oracle(p, cs != 0);
        // The whole match reads the text up to its first zero character.
        const long untilZero = long(std::u16string(t.c_str()).size());
        // For the characters a, 0, b the whole match sees a length of 1, while the searches below
        // are given all 3.
        EXPECT_EQ(qelRegularExpressionMatch(p16(p), tp, cs), oracle.matchWhole(tp, untilZero) ? 1 : 0)
            << "match '" << pattern << "' '" << text << "' case " << cs;
        for (int fwd = 0; fwd < 2; ++fwd) {
            // Patterns with syntax errors must give a handle as well, one whose searches find
            // nothing; null is kept for a null pattern or failed memory. The same handle serves
            // all starts, so what one search leaves cached must not change the next.
            QEL_REGEX* regex = qelAllocRegex(p16(p), cs, fwd);
            // ASSERT leaves this helper only, not the test that called it; the random test stops
            // its loop through HasFailure().
            ASSERT_NE(regex, nullptr);
            // The last start, n + 1, lies beyond the text: forward nothing can be found there,
            // while a backward search goes on from the text's end.
            for (long start = 0; start <= n + 1; ++start) {
                long ms = 0, me = 0;
                const bool want = oracle.search(fwd != 0, tp, n, start, &ms, &me);
                Found got{0, 0, 0};
                got.found = qelRegexSearch(regex, tp, uint32_t(n), uint32_t(start), &got.start, &got.end);
                // The positions are compared even when nothing is wanted, so outputs written by a
                // failed search show up as well.
                EXPECT_EQ(got, (Found{want ? 1 : 0, uint32_t(ms), uint32_t(me)}))
                    << "'" << pattern << "' in '" << text << "' " << (fwd ? "forward" : "backward")
                    << " from " << start << " case " << cs;
                ++*cases;
            }
            qelFreeRegex(&regex);
        }
    }
}

TEST(Regex, AgreesWithBacktrackingOracle) {
    std::mt19937 rng(20261222);
    uint64_t cases = 0;
    // The fixed seed makes the same build draw the same cases on each run, so a failure can be
    // repeated. HasFailure() ends the loop after the first pair that disagrees.
    for (int i = 0; i < 12000 && !HasFailure(); ++i) compareWithOracle(randomPattern(rng), randomText(rng), &cases);
    // A full run makes at least 12000 * 4 * 2 = 96,000 searches, even if all texts were empty, so
    // a count of 50,000 or less means the loop ended early.
    EXPECT_GT(cases, 50000u);
    RecordProperty("cases", std::to_string(cases));
}

TEST(Regex, AgreesWithOracleOnKnownHardShapes) {
    // Patterns whose empty loops and nested repetitions stress the simulation.
    const char* patterns[] = {"(a*)*b", "(a|aa)*c", "(a*)+", "(a?)*a", "((a|b)*|c)+b", "(|a)*",
                              "(a|)+b", "a**", "(a*|b*)*$", "^(a|b)+$", "(a+)+a", "[ab]*a[ab]?b",
                              "(ab|a)(bc|c)?", "(a|ab)(c|bcd)", "a?a?a?aaa", "(\\w+\\s?)+$"};
    // On abcd, (a|ab)(c|bcd) shows why no single branch may be trusted: taking the longer ab first
    // ends at 3 with c, while the shorter a followed by bcd reaches 4, the longest match.
    const char* texts[] = {"", "a", "aa", "aab", "aaac", "abab", "abcd", "ab c", "bbbb", "a b a"};
    uint64_t cases = 0;
    for (const char* p : patterns)
        for (const char* t : texts) compareWithOracle(p, t, &cases);
}

// ---- hostile patterns and texts

std::u16string repeat(const std::string& s, size_t times) {
    std::u16string out;
    const std::u16string piece = u16(s);
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(Regex, PathologicalPatternsRunInLinearTime) {
    // Exhaustive backtracking takes exponential time on these; a failed search
    // over 100,000 characters must still finish at once.
    const std::u16string text = repeat("a", 100000);
    // Each of these needs a b or c that the text lacks, so no start can succeed and the search has
    // to rule out all of them.
    for (const char* pattern : {"(a*)*b", "(a|aa)*c", "(a|a)*b", "((a+)+)+b", "(a|a?)+b"}) {
        const std::u16string p = u16(pattern);
        uint32_t s = 0, e = 0;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(qelRegularExpressionSearch(p16(p), 1, 1, p16(text), uint32_t(text.size()), 0, &s, &e), 0)
            << pattern;
        EXPECT_EQ(qelRegularExpressionSearch(p16(p), 1, 0, p16(text), uint32_t(text.size()), 99999, &s, &e), 0)
            << pattern;
        // The limit covers both directions and is wide on purpose: it tells a hang from a slow
        // machine and measures nothing.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30)) << pattern;
    }
    // And one that matches: the whole run, from either end.
    const std::u16string p = u16("(a|aa)*");
    uint32_t s = 0, e = 0;
    ASSERT_EQ(qelRegularExpressionSearch(p16(p), 1, 1, p16(text), uint32_t(text.size()), 0, &s, &e), 1);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, 100000u);
    // Backward, the highest start wins before the length counts. The last character alone already
    // matches, so the result is one character long and not the run of 100,000.
    ASSERT_EQ(qelRegularExpressionSearch(p16(p), 1, 0, p16(text), uint32_t(text.size()), 99999, &s, &e), 1);
    EXPECT_EQ(s, 99999u);
    EXPECT_EQ(e, 100000u);
}

TEST(Regex, DeepAndLongPatterns) {
    const size_t depth = 100000;
    const std::u16string text = u16("xxaby");
    uint32_t s = 0, e = 0;
    // Nested a hundred thousand groups deep: compiles without the call stack.
    std::u16string nested = repeat("(", depth) + u16("ab") + repeat(")", depth);
    EXPECT_EQ(qelRegularExpressionSearch(p16(nested), 1, 1, p16(text), 5, 0, &s, &e), 1);
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(e, 4u);
    // Each level adds its own star around a loop that can be empty, so a simulation that followed
    // empty steps without marking the states it has visited would never end.
    std::u16string stars = repeat("(", depth) + u16("a") + repeat(")*", depth);
    EXPECT_EQ(qelRegularExpressionSearch(p16(stars), 1, 1, p16(text), 5, 0, &s, &e), 1);
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(e, 3u);
    // Unclosed: a syntax error, so nothing matches.
    std::u16string open = repeat("(", depth) + u16("a");
    EXPECT_EQ(qelRegularExpressionSearch(p16(open), 1, 1, p16(text), 5, 0, &s, &e), 0);
    // 100,000 characters of pattern: a long alternation and a long literal.
    std::u16string alternatives = repeat("b|", 49999) + u16("a");
    // The text has its a at 2 and its b at 3, so the answer 2 can come only from the last of the
    // 50,000 alternatives.
    EXPECT_EQ(qelRegularExpressionSearch(p16(alternatives), 1, 1, p16(text), 5, 0, &s, &e), 1);
    EXPECT_EQ(s, 2u);
    std::u16string literal = repeat("x", 100000);
    EXPECT_EQ(qelRegularExpressionMatch(p16(literal), p16(literal), 1), 1);
    const std::u16string shortText = repeat("x", 1000);
    // The literal is a hundred times longer than the text, so no start leaves enough room; a
    // length check by unsigned subtraction would wrap around here.
    EXPECT_EQ(qelRegularExpressionSearch(p16(literal), 1, 0, p16(shortText), 1000, 1000, &s, &e), 0);
}

// Searches over a large text: one match at the far end, found from each side.
void searchLargeText(size_t characters) {
    // This text has no closing zero, so it may go only to functions that take a length.
    std::vector<uint16_t> text(characters, uint16_t('a'));
    const char needle[] = "needle42";
    // The needle fills n - 9 to n - 2 and leaves one a at n - 1, so the digits must stop before
    // the end of the text. Needs at least nine characters.
    for (size_t i = 0; i < 8; ++i) text[characters - 9 + i] = uint16_t(needle[i]);
    const std::u16string p = u16("needle[0-9]+");
    QEL_REGEX* forward = qelAllocRegex(p16(p), 1, 1);
    QEL_REGEX* backward = qelAllocRegex(p16(p), 1, 0);
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(backward, nullptr);
    const auto n = uint32_t(characters);
    uint32_t s = 0, e = 0;
    ASSERT_EQ(qelRegexSearch(forward, text.data(), n, 0, &s, &e), 1);
    EXPECT_EQ(s, n - 9);
    EXPECT_EQ(e, n - 1);
    ASSERT_EQ(qelRegexSearch(backward, text.data(), n, n, &s, &e), 1);
    EXPECT_EQ(s, n - 9);
    // One position before the needle's start, so a backward search must not find it although the
    // needle lies just ahead.
    EXPECT_EQ(qelRegexSearch(backward, text.data(), n, n - 10, &s, &e), 0);
    const std::u16string q = u16("a*$");
    QEL_REGEX* tail = qelAllocRegex(p16(q), 1, 1);
    // The long run of a before the needle never reaches the end of the text, so none of its starts
    // counts. Trying each start separately would read that run again and again, in quadratic time.
    ASSERT_EQ(qelRegexSearch(tail, text.data(), n, 0, &s, &e), 1);
    EXPECT_EQ(s, n - 1);  // the final 'a' after the digits
    qelFreeRegex(&forward);
    qelFreeRegex(&backward);
    qelFreeRegex(&tail);
}

TEST(Regex, LargeTextSearches) { searchLargeText(size_t(8) << 20); }

TEST(Regex, HundredMebibyteText) {
    // Stands before the call because the text alone takes 50 Mi * 2 bytes = 100 MiB.
    QELTEST_REQUIRE_LARGE();
    searchLargeText(size_t(50) << 20);  // 50 Mi characters of 16 bits
}

TEST(Regex, NullArgumentsAndStartsOutsideTheText) {
    const std::u16string p = u16("a"), t = u16("bab");
    // The text has three characters, so 7 can't be a real position and shows whether a search
    // wrote to the outputs.
    uint32_t s = 7, e = 7;
    EXPECT_EQ(qelAllocRegex(nullptr, 1, 1), nullptr);
    EXPECT_EQ(qelFreeRegex(nullptr), eqelArgumentError);
    QEL_REGEX* none = nullptr;
    // Two kinds of null are refused: no pointer to a handle, above, and a pointer to a handle that
    // is itself null.
    EXPECT_EQ(qelFreeRegex(&none), eqelArgumentError);
    EXPECT_EQ(qelRegexSearch(nullptr, p16(t), 3, 0, &s, &e), 0);
    EXPECT_EQ(qelRegularExpressionSearch(nullptr, 1, 1, p16(t), 3, 0, &s, &e), 0);
    EXPECT_EQ(qelRegularExpressionMatch(nullptr, p16(t), 1), 0);
    EXPECT_EQ(qelRegularExpressionMatch(p16(p), nullptr, 1), 0);
    QEL_REGEX* regex = qelAllocRegex(p16(p), 1, 1);
    ASSERT_NE(regex, nullptr);
    EXPECT_EQ(qelRegexSearch(regex, nullptr, 3, 0, &s, &e), 0);
    EXPECT_EQ(qelRegexSearch(regex, nullptr, 0, 0, &s, &e), 0);
    // The largest start must not wrap: start + 1 would be 0, and the search would then find the a
    // at 1.
    EXPECT_EQ(qelRegexSearch(regex, p16(t), 3, 0xFFFFFFFFu, &s, &e), 0);
    EXPECT_EQ(s, 7u);  // nothing written without a match
    // Null outputs: the answer still comes back.
    EXPECT_EQ(qelRegexSearch(regex, p16(t), 3, 0, nullptr, nullptr), 1);
    regex->mForward = 0;  // the direction is read at each search
    // The same start that finds nothing forward is brought back to the text's end when searching
    // backward.
    EXPECT_EQ(qelRegexSearch(regex, p16(t), 3, 0xFFFFFFFFu, &s, &e), 1);
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(qelFreeRegex(&regex), eqelSucceeded);
    // Freeing clears the caller's pointer, so a second free would meet the null handle refused
    // above.
    EXPECT_EQ(regex, nullptr);
}

TEST(Regex, CaseSettingIsReadAtEachSearch) {
    // With case respected nothing fits: A is outside a-c, and the b at 2 is followed by C.
    // Ignoring case, Ab at 1 matches.
    const std::u16string p = u16("[a-c]B"), t = u16("xAbC");
    QEL_REGEX* regex = qelAllocRegex(p16(p), 1, 1);
    ASSERT_NE(regex, nullptr);
    EXPECT_EQ(regex->mCaseSensitive, 1);
    EXPECT_EQ(regex->mForward, 1);
    uint32_t s = 0, e = 0;
    EXPECT_EQ(qelRegexSearch(regex, p16(t), 4, 0, &s, &e), 0);
    regex->mCaseSensitive = 0;
    EXPECT_EQ(qelRegexSearch(regex, p16(t), 4, 0, &s, &e), 1);
    EXPECT_EQ(s, 1u);
    qelFreeRegex(&regex);
}

// ---- allocation failure

TEST(Regex, AllocationFailureGivesNullAndLeaksNothing) {
    // A larger pattern, an anchored one, a syntax error and the empty pattern. On this text the
    // first two are found and the last two are not, so only the first two show a failure turning 1
    // into 0.
    for (const char* pattern : {"(a|b)*c[^x-z]+\\d?$", "^[A-Z]", "(a", ""}) {
        const std::u16string p = u16(pattern), t = u16("xxabbcq9");
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            QEL_REGEX* regex = qelAllocRegex(p16(p), 0, 1);
            if (failure.fired()) {
                // A failed allocation gives null and leaves no handle to free, so the run ends
                // here; what was built up to then is for qelAllocRegex to release.
                EXPECT_EQ(regex, nullptr) << pattern;
                return;
            }
            ASSERT_NE(regex, nullptr);
            qelFreeRegex(&regex);
        });
        uint32_t s = 0, e = 0;
        const int32_t expected = qelRegularExpressionSearch(p16(p), 0, 1, p16(t), 8, 0, &s, &e);
        const int32_t whole = qelRegularExpressionMatch(p16(p), p16(t), 0);
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            const int32_t got = qelRegularExpressionSearch(p16(p), 0, 1, p16(t), 8, 0, &s, &e);
            // The one-call search compiles the pattern anew each time and has no way to report
            // lost memory, so it answers 0, the same as no match.
            EXPECT_EQ(got, failure.fired() ? 0 : expected) << pattern;
        });
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            EXPECT_EQ(qelRegularExpressionMatch(p16(p), p16(t), 0), failure.fired() ? 0 : whole);
        });
    }
}

// ---- the deterministic scan beside the plain simulation

// The same pattern twice, one of them kept from building deterministic
// automata, searched in random texts: every answer must agree. The patterns
// need many automaton states (the cache starts afresh when it fills), many
// character classes (more than a deterministic automaton takes), or both.
TEST(Regex, DeterministicScanAgreesWithSimulation) {
    std::u16string manyClasses = u16("(");
    // Each of the 300 characters is an alternative of its own and so needs its own character
    // class; the last | is followed by the a added below.
    for (char16_t c = 0x100; c < 0x100 + 300; ++c) manyClasses += c, manyClasses += u'|';
    manyClasses += u"a)b";
    // In the first pattern an automaton must remember which of the latest characters were a, so
    // each further (a|b) about doubles its states.
    const std::u16string patterns[] = {
        u16("(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)"),
        u16("b(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)a+"),
        manyClasses,
        u16("[^a]a+b?|ab*a"),
    };
    std::mt19937 rng(7);
    std::vector<uint16_t> text(24000);
    for (auto& c : text) c = (rng() & 1) ? 'a' : 'b';
    // Every 97th character comes from the range used in manyClasses, which gives that pattern
    // something to find and breaks up the runs of a and b for the others.
    for (size_t i = 0; i < text.size(); i += 97) text[i] = uint16_t(0x100 + rng() % 300);
    const auto n = uint32_t(text.size());
    for (const auto& p : patterns) {
        for (int fwd = 0; fwd < 2; ++fwd) {
            QEL_REGEX* fast = qelAllocRegex(p16(p), 1, fwd);
            QEL_REGEX* plain = qelAllocRegex(p16(p), 1, fwd);
            ASSERT_NE(fast, nullptr);
            ASSERT_NE(plain, nullptr);
            // The setting belongs to one compiled pattern, so the comparison needs two handles.
            qelkit::regex::usePlainSimulation(plain->mNfa);
            // Steps of 1 to 4000 characters. The fast handle keeps its automata from start to
            // start, so a cache that is partly filled or has started afresh is tested too.
            for (uint32_t start = 0; start < n; start += 1 + rng() % 4000) {
                Found a{0, 0, 0}, b{0, 0, 0};
                a.found = qelRegexSearch(fast, text.data(), n, start, &a.start, &a.end);
                b.found = qelRegexSearch(plain, text.data(), n, start, &b.start, &b.end);
                ASSERT_EQ(a, b) << "pattern " << &p - patterns << (fwd ? " forward" : " backward")
                                << " from " << start;
            }
            qelFreeRegex(&fast);
            qelFreeRegex(&plain);
        }
    }
}

TEST(Regex, AllocationFailureDuringSearchChangesNoAnswer) {
    // Searches build their deterministic automata on demand; where memory
    // runs out they fall back to the simulation, with the same answers.
    const std::u16string p = u16("(a|b)*abb|c+"), t = u16("xxababbacccab");
    for (int fwd = 0; fwd < 2; ++fwd) {
        uint32_t s = 0, e = 0;
        // Forward from 0 this finds ababb, 2 to 7. Backward from 12, the b and ab at the end don't
        // match, so the last c, 10 to 11, is the answer. Both are taken with memory intact, as the
        // reference.
        const int32_t found = qelRegularExpressionSearch(p16(p), 1, fwd, p16(t), 13, fwd ? 0 : 12, &s, &e);
        ASSERT_EQ(found, 1);
        const uint32_t wantStart = s, wantEnd = e;
        QEL_REGEX* regex = qelAllocRegex(p16(p), 1, fwd);
        ASSERT_NE(regex, nullptr);
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure&) {
            // Without this, automata built in an earlier run would still be there, and the search
            // might allocate nothing that could fail.
            releaseDfas(regex->mNfa);
            uint32_t gs = 0, ge = 0;
            // Unlike the one-call search, an existing handle has its pattern compiled already, so
            // a match is expected whether or not an allocation failed.
            EXPECT_EQ(qelRegexSearch(regex, p16(t), 13, fwd ? 0 : 12, &gs, &ge), 1);
            EXPECT_EQ(gs, wantStart);
            EXPECT_EQ(ge, wantEnd);
        });
        qelFreeRegex(&regex);
    }
}

// ---- the lexer's internal check

using RegexFatal = qeltest::FatalReportTest;

TEST_F(RegexFatal, LexerPastTheEndIsAFailedCheck) {
    const uint16_t pattern[] = {'a', 'b', 0};
    qelkit::regex::Lexer lexer;
    // The pattern is said to end after a, so x at pattern + 2 is one past that end yet still
    // points into the array, at its zero.
    qelkit::regex::lexerInit(&lexer, pattern, pattern + 1);
    lexer.x = pattern + 2;  // a state no pattern can produce
    // The check ends the process, so EXPECT_EXIT runs the call in a child process and looks at its
    // exit status and error output. Nothing after "line:" is compared, so the check may move
    // within its source file.
    EXPECT_EXIT(qelkit::regex::lexerNext(&lexer), ::testing::ExitedWithCode(qeltest::kFatalExitStatus),
                qeltest::fatalReportShows("QELKIT_ASSERT(x > p->end_):\nfile:qelRegexParse.cpp / \n line:"));
    EXPECT_THAT(reportFile(), ::testing::StartsWith(qeltest::asWrittenInTextMode(
                                  "QELKIT_ASSERT(x > p->end_):\nfile:qelRegexParse.cpp / \n")));
}

}  // namespace
