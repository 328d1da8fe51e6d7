// The bounded copy, append and compare family: exact fits succeed, one byte
// less fails and leaves the destination untouched.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A destination with guard bytes on both sides, to catch any write past it.
struct Guarded {
    char raw[64];
    char* dst = raw + 16;
    Guarded() { std::memset(raw, '#', sizeof raw); }
    bool guardsIntact(uint32_t size) const {
        for (int i = 0; i < 16; ++i)
            if (raw[i] != '#') return false;
        for (size_t i = 16 + size; i < sizeof raw; ++i)
            if (raw[i] != '#') return false;
        return true;
    }
};

TEST(Bounded, MemcpyAndMemmoveBounds) {
    struct {
        uint32_t dstSize, count;
        QEL_RESULT result;
    } cases[] = {{8, 8, eqelSucceeded}, {8, 9, eqelFailed}, {8, 0, eqelSucceeded}, {0, 0, eqelSucceeded}};
    const char src[] = "abcdefghij";
    for (const auto& c : cases) {
        Guarded g;
        EXPECT_EQ(qel_memcpy(g.dst, c.dstSize, src, c.count), c.result);
        if (c.result == eqelSucceeded) EXPECT_EQ(std::memcmp(g.dst, src, c.count), 0);
        else EXPECT_EQ(g.dst[0], '#');
        EXPECT_TRUE(g.guardsIntact(c.dstSize));
        Guarded m;
        EXPECT_EQ(qel_memmove(m.dst, c.dstSize, src, c.count), c.result);
    }
    char overlap[] = "123456789";
    EXPECT_EQ(qel_memmove(overlap + 2, 7, overlap, 7), eqelSucceeded);
    EXPECT_STREQ(overlap, "121234567");
    char d[4];
    EXPECT_EQ(qel_memcpy_zc(d, 4, src, 0), eqelFailed);
    EXPECT_EQ(qel_memcpy_zc(d, 0, src, 0), eqelFailed);
    EXPECT_EQ(qel_memcpy_zc(nullptr, 4, src, 4), eqelFailed);
    EXPECT_EQ(qel_memcpy_zc(d, 4, nullptr, 4), eqelFailed);
    EXPECT_EQ(qel_memcpy_zc(d, 4, src, 5), eqelFailed);
    EXPECT_EQ(qel_memcpy_zc(d, 4, src, 4), eqelSucceeded);
}

TEST(Bounded, MemcpyEveryShortLength) {
    // Short copies take their own path; every length up to and past it lands
    // exactly, with nothing written beside it.
    std::vector<uint8_t> src(200);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
    for (uint32_t n = 0; n <= 130; ++n) {
        std::vector<uint8_t> area(n + 32, 0xEE);
        ASSERT_EQ(qel_memcpy(area.data() + 16, n, src.data() + 3, n), eqelSucceeded);
        for (uint32_t i = 0; i < area.size(); ++i) {
            const bool inside = i >= 16 && i < 16 + n;
            ASSERT_EQ(area[i], inside ? src[3 + i - 16] : 0xEE) << "n=" << n << " i=" << i;
        }
    }
}

TEST(Bounded, StrcpyTerminatorInLastByte) {
    Guarded g;
    EXPECT_EQ(qel_strcpy(g.dst, 6, "abcdefgh", 6), eqelFailed);  // count equal to the size
    EXPECT_EQ(g.dst[0], '#');
    EXPECT_EQ(qel_strcpy(g.dst, 6, "abcdefgh", 5), eqelSucceeded);
    EXPECT_STREQ(g.dst, "abcde");
    EXPECT_TRUE(g.guardsIntact(6));
    // A shorter source: the rest of the count is zero-filled.
    Guarded z;
    EXPECT_EQ(qel_strcpy(z.dst, 6, "ab", 4), eqelSucceeded);
    EXPECT_EQ(std::string(z.dst, 6), std::string("ab\0\0\0#", 6));
}

TEST(Bounded, StrcpyAsMuchAsPossible) {
    Guarded g;
    EXPECT_EQ(qel_strcpy_amap(g.dst, 4, "abcdef", 6), eqelOutOfRange);
    EXPECT_STREQ(g.dst, "abc");
    EXPECT_TRUE(g.guardsIntact(4));
    EXPECT_EQ(qel_strcpy_amap2(g.dst, 4, "abcdef"), eqelOutOfRange);
    EXPECT_STREQ(g.dst, "abc");
    EXPECT_EQ(qel_strcpy_amap2(g.dst, 4, "xyz"), eqelSucceeded);
    EXPECT_STREQ(g.dst, "xyz");
    Guarded none;
    EXPECT_EQ(qel_strcpy_amap(none.dst, 0, "abc", 3), eqelFailed);  // no room even for the terminator
    EXPECT_TRUE(none.guardsIntact(0));
}

TEST(Bounded, StrcatBoundaries) {
    struct {
        uint32_t size;
        const char* src;
        uint32_t count;
        QEL_RESULT result;
        const char* after;
    } cases[] = {
        {10, "1234", 4, eqelSucceeded, "hello1234"},  // 5 + 4 + 1 == 10: exact fit
        {9, "1234", 4, eqelFailed, "hello"},
        {10, "12345678", 2, eqelSucceeded, "hello12"},
        {10, "1", 4, eqelSucceeded, "hello1"},  // the source ends before the count
    };
    for (const auto& c : cases) {
        Guarded g;
        std::strcpy(g.dst, "hello");
        EXPECT_EQ(qel_strcat(g.dst, c.size, 5, c.src, c.count), c.result) << c.src;
        EXPECT_STREQ(g.dst, c.after);
        EXPECT_TRUE(g.guardsIntact(c.size));
    }
    Guarded g;
    std::strcpy(g.dst, "ab");
    EXPECT_EQ(qel_strcat2(g.dst, 5, "cd"), eqelSucceeded);
    EXPECT_EQ(qel_strcat2(g.dst, 5, "e"), eqelFailed);
    EXPECT_STREQ(g.dst, "abcd");
}

TEST(Bounded, StrcatAsMuchAsPossible) {
    struct {
        uint32_t size, length;
        const char* start;
        const char* src;
        QEL_RESULT result;
        const char* after;
    } cases[] = {
        {10, 5, "hello", "123456", eqelOutOfRange, "hello1234"},
        {10, 5, "hello", "1234", eqelSucceeded, "hello1234"},
        {6, 5, "hello", "12", eqelOutOfRange, "hello"},  // already full
    };
    for (const auto& c : cases) {
        Guarded g;
        std::strcpy(g.dst, c.start);
        EXPECT_EQ(qel_strcat_amap(g.dst, c.size, c.length, c.src, uint32_t(std::strlen(c.src))), c.result);
        EXPECT_STREQ(g.dst, c.after);
        EXPECT_TRUE(g.guardsIntact(c.size));
        Guarded h;
        std::strcpy(h.dst, c.start);
        EXPECT_EQ(qel_strcat_amap2(h.dst, c.size, c.src), c.result);
        EXPECT_STREQ(h.dst, c.after);
    }
    // A present length that already fills the destination: nothing is written.
    Guarded g;
    std::memcpy(g.dst, "abcd", 4);
    EXPECT_EQ(qel_strcat_amap(g.dst, 4, 4, "x", 1), eqelOutOfRange);
    EXPECT_TRUE(g.guardsIntact(4));
    EXPECT_EQ(std::string(g.dst, 4), "abcd");
}

// The stated present length drives the checks and the counts; the append
// goes behind the real terminator and never past the destination.
TEST(Bounded, StrcatStatedLengthDiffersFromTheText) {
    struct {
        const char* start;
        uint32_t size, length;
        const char* src;
        uint32_t count;
        QEL_RESULT strcat, amap;
        const char *afterStrcat, *afterAmap;
    } cases[] = {
        // Stated shorter than the text: the append still goes behind it.
        {"hello", 20, 2, "XY", 2, eqelSucceeded, eqelSucceeded, "helloXY", "helloXY"},
        // Stated longer: amap appends size - stated - 1 characters.
        {"ab", 20, 18, "123", 3, eqelFailed, eqelOutOfRange, "ab", "ab1"},
        {"", 10, 5, "123456", 6, eqelFailed, eqelOutOfRange, "", "1234"},
        // Stated shorter, and the real text leaves less room than stated:
        // refused, or cut by the real length.
        {"abcdefg", 10, 2, "123", 3, eqelFailed, eqelOutOfRange, "abcdefg", "abcdefg12"},
        {"abcdefghi", 10, 0, "1", 1, eqelFailed, eqelOutOfRange, "abcdefghi", "abcdefghi"},
    };
    for (const auto& c : cases) {
        for (bool amap : {false, true}) {
            Guarded g;
            std::strcpy(g.dst, c.start);
            const QEL_RESULT r = amap ? qel_strcat_amap(g.dst, c.size, c.length, c.src, c.count)
                                      : qel_strcat(g.dst, c.size, c.length, c.src, c.count);
            EXPECT_EQ(r, amap ? c.amap : c.strcat) << c.start << " + " << c.src << (amap ? " amap" : "");
            EXPECT_STREQ(g.dst, amap ? c.afterAmap : c.afterStrcat);
            EXPECT_TRUE(g.guardsIntact(c.size));
        }
    }
}

// A destination with no terminator within its size has no room: the length
// is measured within the size, never beyond it.
TEST(Bounded, StrcatOnAnUnterminatedDestination) {
    for (int member = 0; member < 4; ++member) {
        Guarded g;
        std::memcpy(g.dst, "abcdef", 6);
        QEL_RESULT r = eqelSucceeded;
        switch (member) {
            case 0: r = qel_strcat2(g.dst, 6, "x"); break;
            case 1: r = qel_strcat_amap2(g.dst, 6, "x"); break;
            case 2: r = qel_strcat(g.dst, 6, 2, "x", 1); break;
            case 3: r = qel_strcat_amap(g.dst, 6, 2, "x", 1); break;
        }
        EXPECT_EQ(r, member % 2 ? eqelOutOfRange : eqelFailed) << member;
        EXPECT_EQ(std::string(g.dst, 6), "abcdef") << member;
        EXPECT_TRUE(g.guardsIntact(6)) << member;
    }
    Guarded g;
    EXPECT_EQ(qel_strcat2(g.dst, 0, "x"), eqelFailed);
    EXPECT_EQ(qel_strcat_amap2(g.dst, 0, "x"), eqelOutOfRange);
    EXPECT_TRUE(g.guardsIntact(0));
    EXPECT_EQ(qel_strcat2(nullptr, 0, "x"), eqelFailed);  // an empty destination is never read
    EXPECT_EQ(qel_strcat_amap(nullptr, 0, 0, "x", 1), eqelOutOfRange);
}

TEST(Bounded, WideAppend) {
    uint16_t dst[6] = {'a', 'b', 0, 0x7777, 0x7777, 0x7777};
    const uint16_t src[] = {'c', 'd', 'e', 0};
    EXPECT_EQ(qel_wcscat2(dst, 10, src), eqelFailed);  // 2 + 3 + 1 > 5 units
    EXPECT_EQ(dst[2], 0);
    EXPECT_EQ(qel_wcscat2(dst, 12, src), eqelSucceeded);
    const uint16_t expected[6] = {'a', 'b', 'c', 'd', 'e', 0};
    EXPECT_EQ(std::memcmp(dst, expected, sizeof dst), 0);
}

TEST(Bounded, Comparisons) {
    EXPECT_EQ(qel_memcmp("abcd", 4, "abcd", 4), eqelSucceeded);
    EXPECT_EQ(qel_memcmp("abcd", 4, "abce", 4), eqelFailed);
    EXPECT_EQ(qel_memcmp("abc", 3, "abcd", 4), eqelLogicError);
    EXPECT_EQ(qel_memcmp("x", 0, "y", 0), eqelSucceeded);
    // Terminators have no special meaning in qel_strcmp.
    EXPECT_EQ(qel_strcmp("ab\0x", 4, "ab\0y", 4), eqelFailed);
    EXPECT_EQ(qel_strcmp("ab\0x", 4, "ab\0x", 4), eqelSucceeded);
    EXPECT_EQ(qel_strcmp("ab", 2, "abc", 3), eqelLogicError);
}

}  // namespace
