// Byte order, 64-bit halves, the overflow test and the small numerics.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

namespace {

TEST(ByteOrder, ReversalAndHalves) {
    EXPECT_EQ(qelReverseEndian16(0x1122), 0x2211);
    EXPECT_EQ(qelReverseEndian32(0x11223344u), 0x44332211u);
    EXPECT_EQ(qelReverseEndian64(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(qelIsLittleEndian(), 1);
    EXPECT_EQ(qelGetByteOrder(), 1);
    uint64_t u = 0;
    qelTwoDWORDToULONGLONG(&u, 1, 0x80000000u);
    EXPECT_EQ(u, 0x180000000ull);
    int64_t s = 0;
    qelTwoLONGToLONGLONG(&s, -1, -2);
    EXPECT_EQ(s, -2);
    uint32_t hi = 0, lo = 0;
    qelULONGLONGToTwoDWORD(&hi, &lo, 0x123456789ABCDEF0ull);
    EXPECT_EQ(hi, 0x12345678u);
    EXPECT_EQ(lo, 0x9ABCDEF0u);
    int32_t shi = 0, slo = 0;
    qelLONGLONGToTwoLONG(&shi, &slo, -4294967296ll);
    EXPECT_EQ(shi, -1);
    EXPECT_EQ(slo, 0);
}

TEST(Numerics, OverflowTest) {
    struct {
        uint32_t a, b;
        int32_t expected;
    } cases[] = {{0xFFFFFFFFu, 1, 0}, {0x80000001u, 0x7FFFFFFFu, 1}, {0x80000000u, 0x7FFFFFFFu, 0},
                 {0x7FFFFFFFu, 0x80000001u, 1}, {10, 0xFFFFFFF8u, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 1}};
    for (const auto& c : cases) EXPECT_EQ(qelCheckOverflowULONG(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(qelCheckOverflowULONGLONG(0x8000000000000001ull, 0x7FFFFFFFFFFFFFFFull), 1);
    EXPECT_EQ(qelCheckOverflowULONGLONG(0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull), 0);
    EXPECT_EQ(qelCheckOverflowULONGLONG(~0ull, 1), 0);
}

TEST(Numerics, Beam) {
    struct {
        int32_t v, expected;
    } cases[] = {{9, 0}, {10, 1}, {99, 1}, {100, 2}, {999999999, 8}, {1000000000, 9}, {2147483647, 9}, {-5, 0},
                 {INT32_MIN, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(qel_beam(c.v), c.expected) << c.v;
}

TEST(Numerics, RandomGenerator) {
    uint32_t state = 0;
    EXPECT_EQ(qelSrand(&state, 1), 1u);
    EXPECT_EQ(qelRand(&state), 16838);
    EXPECT_EQ(state, 1103527590u);
    qelSrand(&state, 42);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(qelRandom(&state, 0), 0u);
    for (int i = 0; i < 10000; ++i) EXPECT_LE(qelRandom(&state, 100), 100u);
    // The value is r * maximum / 32767 of the step's r.
    uint32_t a = 7, b = 7;
    const uint32_t r = uint32_t(qelRand(&a));
    EXPECT_EQ(qelRandom(&b, 131076), r * 131076u / 32767u);
}

TEST(Numerics, Prime79) {
    EXPECT_EQ(qelPrime79(0), 1601u);
    EXPECT_EQ(qelPrime79(79), 1601u);
    EXPECT_EQ(qelPrime79(40), 41u);
    for (uint32_t n = 0; n <= 79; ++n) {
        const uint32_t p = qelPrime79(n);
        for (uint32_t d = 2; d * d <= p; ++d) ASSERT_NE(p % d, 0u) << "n=" << n;
    }
}

}  // namespace
