// The three small checksums: the accumulations, the moduli and the 32-bit wrap.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t hash8, hash16, hash24;
};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
    return v;
}

TEST(SmallHash, KnownValues) {
    const Case cases[] = {
        {"empty", {}, 0, 0, 0},
        {"one", {1}, 8, 8, 8},
        {"one one", {1, 1}, 24, 16, 24},
        // 2040 is above both 251 and 8 bits: the modulus, not a cast, makes 32.
        {"0xFF", {0xFF}, 32, 2040, 2040},
        {"8192 x 0xFF", std::vector<uint8_t>(8192, 0xFF), 91, 3825, 63706},
        {"1000-byte pattern", pattern(1000), 181, 28737, 64909},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = uint32_t(c.data.size());
        EXPECT_EQ(qelHash8(c.data.data(), n), c.hash8);
        EXPECT_EQ(qelHash16(c.data.data(), n), c.hash16);
        EXPECT_EQ(qelHash24(c.data.data(), n), c.hash24);
    }
}

TEST(SmallHash, SumWrapsAt32Bits) {
    // 3,000,000 x 2040 exceeds 2^32: the wrapped sum 1825032704 mod 65521.
    const std::vector<uint8_t> data(3000000, 0xFF);
    EXPECT_EQ(qelHash16(data.data(), uint32_t(data.size())), 10770u);
}

TEST(SmallHash, Hash24StaysBelowItsModulus) {
    const auto data = pattern(4096);
    for (uint32_t n = 0; n <= data.size(); n += 97) EXPECT_LT(qelHash24(data.data(), n), 65521u);
}

}  // namespace
