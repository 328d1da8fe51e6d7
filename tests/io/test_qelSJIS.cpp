// Shift-JIS byte classes, the searches that step over double-byte characters,
// and the substring searches.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/qelCpuFeatures.h"
#include "io/qelSJIS.h"
#include "qeltest.h"
#include "sjis_walk.h"

namespace {

using qeltest::sjis::lead;
using qeltest::sjis::trail;
using qeltest::sjis::walkSet;
using qeltest::sjis::walkTail;
int32_t walkFirst(const std::string& s, uint8_t ch, bool last) { return qeltest::sjis::walkChr(s, ch, last); }

// Horspool on the terminated text, window by window, never past its end.
int32_t horspoolOnTerminated(const std::string& text, const std::string& pat) {
    const size_t m = pat.size();
    if (m == 0) return -1;
    const auto* t = reinterpret_cast<const uint8_t*>(text.c_str());
    const auto* p = reinterpret_cast<const uint8_t*>(pat.c_str());
    if (m == 1) {
        for (size_t i = 0; t[i]; ++i)
            if (t[i] == p[0]) return int32_t(i);
        return -1;
    }
    size_t skip[256];
    for (size_t& s : skip) s = m;
    for (size_t i = 0; i + 1 < m; ++i) skip[p[i]] = m - 1 - i;
    for (size_t i = 0; i < m - 1; ++i)
        if (t[i] == 0) return -1;
    size_t k = m - 1;
    while (t[k] != 0) {
        if (t[k] == p[m - 1]) {
            size_t j = 1;
            while (j < m && t[k - j] == p[m - 1 - j]) ++j;
            if (j == m) return int32_t(k - m + 1);
        }
        const size_t next = k + skip[t[k]];
        for (size_t i = k + 1; i <= next; ++i)
            if (t[i] == 0) return -1;
        k = next;
    }
    return -1;
}

// Random text from a few byte kinds that make double-byte characters, lone
// lead bytes, separators as trail bytes and runs of lead bytes common.
std::string randomSjis(std::mt19937& rng, size_t n) {
    static const uint8_t alphabet[] = {'a', 'b', '\\', '/', ':', '.', ' ', 0x5C, 0x81, 0x82,
                                       0x95, 0x9F, 0xE0, 0xF5, 0xA0, 0xFC, 0x40, 0x7F, 0xF6};
    std::string s(n, ' ');
    for (char& c : s) c = char(alphabet[rng() % sizeof alphabet]);
    return s;
}

// Every scan path the processor runs gives the walk's answer.
void expectEnginesAgree(const std::string& t) {
    // Values that can be second bytes, values that cannot, and mixtures.
    static const char* const sets[] = {"\\", "\\/", "@a:", "a/\\@", "@a\\~", ":./ "};
    for (const auto& path : qelkit::sjis::kSetScanPaths) {
        if (!qelkit::pathRuns(path)) continue;
        for (const char* set : sets)
            for (bool last : {false, true})
                ASSERT_EQ(path.fn(t.c_str(), set, last), walkSet(t, set, last))
                    << path.name << " set " << set << (last ? " last " : " first ")
                    << qeltest::hex(t.data(), std::min<size_t>(t.size(), 200));
    }
}

TEST(SJIS, ByteClasses) {
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(qelIsSJIS1(c), lead(uint8_t(c))) << c;
        EXPECT_EQ(qelIsSJIS2(c), trail(uint8_t(c))) << c;
        EXPECT_EQ(qelIsSJIS1(c + 0x300), qelIsSJIS1(c)) << "the low 8 bits only";
        const bool space = c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
        EXPECT_EQ(qelIsSpace(c), space) << c;
    }
    EXPECT_EQ(qelIsSJIS1(0xF6), 0);
    EXPECT_EQ(qelIsSJIS1(0xA0), 0);
    EXPECT_EQ(qelIsSJIS2(0x7F), 0);
}

TEST(SJIS, CharacterSearches) {
    struct Case {
        const char* str;
        int ch;
        int32_t first, last;
    };
    const Case cases[] = {
        {"\x95\x5C\x5C", 0x5C, 2, 2},  // the first 0x5C is the trail byte of a character
        {"\x95\x5C\x5C", 0x95, 0, 0},  // lead bytes are compared
        {"\x95\x5C", 0x5C, -1, -1},
        {"a\\b\\c", '\\', 1, 3},
        {"\x81\x20\x2F", 0x20, 1, 1},  // a lead byte before a non-trail byte stands alone
        {"\x82\x81\x5C", 0x5C, 2, 2},  // a lead-class trail byte claims nothing
        {"\x82\x82\x82\x5C", 0x5C, -1, -1},
        {"abc\x95", 0x95, 3, 3},  // a lead byte at the end
        {"abc\x95", 0, 4, 4},
        {"", 'a', -1, -1},
        {"", 0, 0, 0},
        {"abcabc", 'c', 2, 5},
        {"abc", 0x163, 2, 2},  // the low 8 bits of ch
        {"\x95", 0x95, 0, 0},   // a lone lead byte before the terminator
        {"a\\\x95", '\\', 1, 1},
        {"\x95\x5C\x95", 0x5C, -1, -1},
        {"\x95\x5C\x95", 0x95, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qeltest::hex(c.str, std::strlen(c.str)));
        EXPECT_EQ(qelSJIS_StrChrSearch(c.str, c.ch), c.first);
        EXPECT_EQ(qelSJIS_StrChrSearchLast(c.str, c.ch), c.last);
    }
    EXPECT_EQ(qelSJIS_StrChrSearch(nullptr, 'a'), -1);
    EXPECT_EQ(qelSJIS_StrChrSearchLast(nullptr, 'a'), -1);
}

TEST(SJIS, BackwardSearch) {
    struct Case {
        const char* str;
        int32_t pos;
        int ch;
        int32_t result;
    };
    const Case cases[] = {
        {"a\\b", 2, '\\', 1},
        {"\x95\x5C", 1, 0x5C, -1},         // the pair at 0 and 1 is skipped
        {"\x95\x5C" "a", 2, 0x5C, -1},
        {"\\\x95\x5C", 2, 0x5C, 0},        // over the pair to the separator in front
        {"\\ab", 0, '\\', 0},              // pos 0 or less tests index 0 only
        {"\\ab", -7, '\\', 0},
        {"a\\b", 0, '\\', -1},
        {"a\\", 100, '\\', 1},             // a pos beyond the terminator starts there
        {"", 3, 'a', -1},
        {"", 0, 0, 0},
        {"ab\x95", 2, 0x95, 2},           // a lead byte at the end is compared
        {"a\\\x95", 2, '\\', 1},
        {"\x95\x5C\x95", 2, 0x5C, -1},
        // The second byte of a character may be a lead byte: the byte in
        // front of a separator then tells nothing about the pairs.
        {"\x81\x81\x5C", 2, 0x5C, 2},
        {"\x81\x81\x81\x5C", 3, 0x5C, -1},
        {"\x81\x81\x81\x81\x5C" "a", 9, 0x5C, 4},
        {"D:\\\x95\xB6\x8F\x91\\x.txt", 20, '\\', 7},    // bunsho: 8F 91
        {"D:\\\x83\x74\x83\x40\x83\x43\x83\x8B\\x", 20, '\\', 11},  // fairu: 83 8B
        {"D:\\\x82\xA2\x82\xF1\\x", 7, '\\', 7},       // in: 82 F1
        {"D:\\\x82\xA2\x82\xF1\\x", 6, '\\', 2},
        // Neither byte of a character is compared, at pos either.
        {"\x95\x5C", 0, 0x95, -1},
        {"a\x95\x5C", 1, 0x95, -1},
        {"\x81\x81\x81", 2, 0x81, 2},
        {"abc", 3, 0, 3},  // the terminator, when pos reaches it
        {"abc", 2, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qeltest::hex(c.str, std::strlen(c.str)) + " @" + std::to_string(c.pos));
        EXPECT_EQ(qelSJIS_StrChrSearchTail(c.str, c.pos, c.ch), c.result);
        EXPECT_EQ(walkTail(c.str, c.pos, uint8_t(c.ch)), c.result) << "the walk from the start";
    }
    EXPECT_EQ(qelSJIS_StrChrSearchTail(nullptr, 3, 'a'), -1);
}

TEST(SJIS, SetAndSeparatorSearches) {
    struct Case {
        const char* str;
        const char* set;
        int32_t first, last;
    };
    const Case cases[] = {
        {"\x95\x5C\x5C", "\\/", 2, 2},
        {"\x95\x5C\x5C", "\x95", -1, -1},  // neither byte of a character is looked at
        {"\x81\x20\x2F", "/", 2, 2},
        {"\x81\x20\x2F", "\x81", 0, 0},    // a lone lead byte is
        {"a/b\\c", "\\/", 1, 3},
        {"\x82\x81\x5C" "x\\", "\\/", 2, 4},
        {"", "\\/", -1, -1},
        {"abc", "", -1, -1},
        {"", "", -1, -1},
        {"a\\\x95", "\\/", 1, 1},        // a lead byte at the end
        {"ab\x95", "\x95", 2, 2},        // stands alone and is compared
        {"\x95\x5C\x95" "/", "\\/", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qeltest::hex(c.str, std::strlen(c.str)));
        EXPECT_EQ(qelSJIS_StrChrSearchInStr(c.str, c.set), c.first);
        EXPECT_EQ(qelSJIS_StrChrSearchInStrLast(c.str, c.set), c.last);
        if (std::strcmp(c.set, "\\/") == 0) {
            EXPECT_EQ(qelSJIS_SearchPathSep(c.str), c.first);
            EXPECT_EQ(qelSJIS_SearchPathSepLast(c.str), c.last);
        }
    }
    EXPECT_EQ(qelSJIS_StrChrSearchInStr(nullptr, "a"), -1);
    EXPECT_EQ(qelSJIS_StrChrSearchInStr("a", nullptr), -1);
}

// The searches find their candidates many bytes at a time and then look back;
// the walks from the start are the answer they must give.
TEST(SJIS, SearchesAgreeWithTheWalkOnRandomText) {
    std::mt19937 rng(4711);
    const uint8_t chars[] = {'a', '\\', '/', 0x5C, 0x81, 0x95, 0xF5, 0x40, 0xFC, 0x7F, 0};
    const std::string sets[] = {"\\/", "a", "\x81", "\x95\\", ":.", ""};
    for (int round = 0; round < 3000; ++round) {
        const std::string s = randomSjis(rng, rng() % 48);
        for (uint8_t ch : chars) {
            ASSERT_EQ(qelSJIS_StrChrSearch(s.c_str(), ch), walkFirst(s, ch, false))
                << qeltest::hex(s.data(), s.size()) << " ch " << int(ch);
            ASSERT_EQ(qelSJIS_StrChrSearchLast(s.c_str(), ch), walkFirst(s, ch, true))
                << qeltest::hex(s.data(), s.size()) << " ch " << int(ch);
            for (int32_t pos = -1; pos <= int32_t(s.size()) + 1; ++pos)
                ASSERT_EQ(qelSJIS_StrChrSearchTail(s.c_str(), pos, ch), walkTail(s, pos, ch))
                    << qeltest::hex(s.data(), s.size()) << " @" << pos << " ch " << int(ch);
        }
        expectEnginesAgree(s);
        for (const std::string& set : sets) {
            ASSERT_EQ(qelSJIS_StrChrSearchInStr(s.c_str(), set.c_str()), walkSet(s, set.c_str(), false))
                << qeltest::hex(s.data(), s.size()) << " set " << qeltest::hex(set.data(), set.size());
            ASSERT_EQ(qelSJIS_StrChrSearchInStrLast(s.c_str(), set.c_str()), walkSet(s, set.c_str(), true))
                << qeltest::hex(s.data(), s.size()) << " set " << qeltest::hex(set.data(), set.size());
        }
    }
}

// Long texts take the searches through whole blocks and pieces, with the
// double-byte characters straddling their borders and long runs of lead
// bytes; every start offset shifts the blocks against the text.
TEST(SJIS, SearchesAgreeWithTheWalkOnLongText) {
    std::mt19937 rng(8);
    for (int round = 0; round < 40; ++round) {
        std::string s = randomSjis(rng, 100 + rng() % (round < 4 ? 40000 : 600));
        // A run of lead bytes longer than a block, now and then.
        if (round % 3 == 0) s.insert(rng() % s.size(), std::string(64 + rng() % 140, char(0x81 + rng() % 2)));
        for (size_t offset = 0; offset < 64; offset += 1 + rng() % 9) {
            const std::string t = s.substr(offset);
            for (uint8_t ch : {uint8_t('\\'), uint8_t(0x40), uint8_t('a')}) {
                ASSERT_EQ(qelSJIS_StrChrSearch(t.c_str(), ch), walkFirst(t, ch, false)) << round << "/" << offset;
                ASSERT_EQ(qelSJIS_StrChrSearchLast(t.c_str(), ch), walkFirst(t, ch, true)) << round << "/" << offset;
            }
            ASSERT_EQ(qelSJIS_SearchPathSep(t.c_str()), walkSet(t, "\\/", false)) << round << "/" << offset;
            ASSERT_EQ(qelSJIS_SearchPathSepLast(t.c_str()), walkSet(t, "\\/", true)) << round << "/" << offset;
            expectEnginesAgree(t);
        }
    }
}

// The set scans read whole aligned blocks, from in front of the string on: the
// string at every offset of a 128-byte line, behind bytes that would match or
// pair with its first byte were they taken for part of it.
TEST(SJIS, SetScansAtEveryAlignment) {
    std::mt19937 rng(1213);
    static const char* const sets[] = {"\\", "@a:", "a/\\@"};
    alignas(128) static char buffer[128 + 512];
    for (int round = 0; round < 24 && !HasFailure(); ++round) {
        const std::string s = randomSjis(rng, rng() % 300);
        const char before = round % 3 == 0 ? '\x81' : round % 3 == 1 ? '\\' : 'a';
        for (size_t at = 0; at < 128; ++at) {
            std::memset(buffer, before, at);
            std::memcpy(buffer + at, s.c_str(), s.size() + 1);
            for (const auto& path : qelkit::sjis::kSetScanPaths) {
                if (!qelkit::pathRuns(path)) continue;
                for (const char* set : sets)
                    for (bool last : {false, true})
                        ASSERT_EQ(path.fn(buffer + at, set, last), walkSet(s, set, last))
                            << path.name << " set " << set << " at " << at << (last ? " last " : " first ")
                            << qeltest::hex(s.data(), std::min<size_t>(s.size(), 200));
            }
        }
    }
}

TEST(SJIS, SubstringSearchCases) {
    struct Case {
        const char* text;
        const char* pat;
        int32_t bm, plain;
    };
    const Case cases[] = {
        {"xxabcabc", "abc", 2, 2},
        {"xxabcabc", "", -1, 0},  // an empty pattern: Boyer-Moore finds nothing
        {"abc", "abcd", -1, -1},
        {"a\x95\x5C\x82\xA0z", "\x95\x5C\x82\xA0", 1, 1},  // a Shift-JIS word
        {"a\x95\x5C", "\x95", 1, 1},
        {"", "a", -1, -1},
        {"aaaaab", "aab", 3, 3},
        {"abcab", "b", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pat);
        EXPECT_EQ(qelBMStrStr(c.text, c.pat), c.bm);
        EXPECT_EQ(qelStrStr(c.text, c.pat), c.plain);
    }
    EXPECT_EQ(qelBMStrStr(nullptr, "a"), -1);
    EXPECT_EQ(qelStrStr("a", nullptr), -1);
}

// Every path the processor can run, the exported search and the window
// walk on the terminated text give one index, for bytes 0x80 and above too.
TEST(SJIS, BoyerMooreEqualsPlainSearchOnRandomText) {
    std::mt19937 rng(99);
    for (int round = 0; round < 4000; ++round) {
        // Small alphabets make matches and near-matches common.
        const int alphabet = 2 + int(rng() % 6);
        const bool high = rng() % 2;
        auto pick = [&] { return char((high ? 0x80 : 'a') + rng() % alphabet); };
        std::string text(rng() % 300, ' '), pat(1 + rng() % 12, ' ');
        for (char& c : text) c = pick();
        for (char& c : pat) c = pick();
        if (rng() % 3 == 0 && text.size() > pat.size()) text.replace(rng() % (text.size() - pat.size()), pat.size(), pat);
        const int32_t expected = horspoolOnTerminated(text, pat);
        ASSERT_EQ(qelStrStr(text.c_str(), pat.c_str()), expected) << text << " / " << pat;
        ASSERT_EQ(qelBMStrStr(text.c_str(), pat.c_str()), expected) << text << " / " << pat;
        if (pat.size() < 2) continue;
        for (const auto& path : qelkit::sjis::kSubstringPaths) {
            if (!qelkit::pathRuns(path)) continue;
            ASSERT_EQ(path.fn(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<const uint8_t*>(pat.data()), pat.size()),
                      expected)
                << path.name << ": " << text << " / " << pat;
        }
    }
}

// Long texts go by in pieces that overlap by the pattern's length less one:
// a match that straddles a border between pieces, or ends right at one, is
// found at the same index as by the run time's search.
TEST(SJIS, SubstringSearchAcrossPieces) {
    std::mt19937 rng(12);
    for (const size_t m : {2u, 3u, 17u, 64u}) {
        std::string pat(m, ' ');
        for (char& c : pat) c = char(0x80 + rng() % 4);
        for (const size_t border : {16384u, 32768u}) {
            for (size_t shift = 0; shift <= m + 1; ++shift) {
                std::string text(border + 200, ' ');
                for (char& c : text) c = char(0x80 + rng() % 4);
                // A near miss in front, then the pattern over the border.
                const size_t at = border - m + shift;
                text.replace(at - m - 3, m, pat);
                text[at - 4] ^= 1;
                text.replace(at, m, pat);
                const char* hit = std::strstr(text.c_str(), pat.c_str());
                const int32_t expected = hit ? int32_t(hit - text.c_str()) : -1;
                ASSERT_EQ(qelBMStrStr(text.c_str(), pat.c_str()), expected) << m << " @" << at;
                ASSERT_EQ(qelStrStr(text.c_str(), pat.c_str()), expected) << m << " @" << at;
                // The text ending inside the pattern: no match there.
                text.resize(at + m - 1);
                hit = std::strstr(text.c_str(), pat.c_str());
                ASSERT_EQ(qelBMStrStr(text.c_str(), pat.c_str()), hit ? int32_t(hit - text.c_str()) : -1);
            }
        }
    }
}

}  // namespace
