// The byte cipher and the two Vernam pads.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <vector>

#include "qeltest.h"

namespace {

TEST(ByteCipher, PermutationAndKey) {
    EXPECT_EQ(qelEncryptByte(0x01, 0), 0x40);
    EXPECT_EQ(qelEncryptByte(0x80, 0), 0x02);
    EXPECT_EQ(qelEncryptByte(0xC6, 0), 0x93);  // 11 00 01 10 -> 10 01 00 11
    for (uint32_t b = 0; b < 256; ++b) {
        for (uint32_t k = 0; k < 256; ++k) {
            const uint8_t c = qelEncryptByte(uint8_t(b), uint8_t(k));
            ASSERT_EQ(c ^ qelEncryptByte(uint8_t(b), 0), int(k));
            ASSERT_EQ(qelDecryptByte(c, uint8_t(k)), b) << b << " " << k;
        }
    }
}

// A generator that checks its limit and counts its calls.
uint32_t gLimitSeen = 0, gCalls = 0;
uint32_t QELAPI recording(uint32_t* seed, uint32_t limit) {
    gLimitSeen = limit;
    ++gCalls;
    return qelRandom(seed, limit);
}

TEST(Vernam, DefaultGeneratorAndRoundTrip) {
    const std::vector<uint8_t> data = qeltest::randomBytes(1000, 1);
    std::vector<uint8_t> buf = data;
    uint32_t seed = 12345;
    qelEasyVernamEncrypt(buf.data(), uint32_t(buf.size()), seed, nullptr);
    EXPECT_EQ(seed, 12345u);
    // The pad is the low byte of qelRandom(&seed, 255), seed running on.
    uint32_t s = seed;
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(buf[i], uint8_t(data[i] ^ qelRandom(&s, 255))) << i;
    qelEasyVernamEncrypt(buf.data(), uint32_t(buf.size()), seed, nullptr);
    EXPECT_EQ(buf, data);
    gCalls = 0;
    qelEasyVernamEncrypt(buf.data(), 0, seed, recording);
    EXPECT_EQ(gCalls, 0u);
    EXPECT_EQ(buf, data);
}

TEST(Vernam, TablePad) {
    const std::vector<uint8_t> data = qeltest::randomBytes(3000, 2);
    for (uint32_t limit : {0u, 1u, 6u, 255u, 1000u}) {
        // The table holds limit + 1 bytes, on the heap so that the sanitizer
        // sees a read past it.
        const std::vector<uint8_t> table = qeltest::randomBytes(limit + 1, limit);
        std::vector<uint8_t> buf = data, viaDefault = data;
        gCalls = 0;
        qelVernamEncrypt(buf.data(), uint32_t(buf.size()), table.data(), limit, 99, recording);
        EXPECT_EQ(gCalls, data.size());
        EXPECT_EQ(gLimitSeen, limit);
        qelVernamEncrypt(viaDefault.data(), uint32_t(viaDefault.size()), table.data(), limit, 99, nullptr);
        EXPECT_EQ(viaDefault, buf);
        uint32_t s = 99;
        for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(buf[i], data[i] ^ table[qelRandom(&s, limit)]);
        qelVernamEncrypt(buf.data(), uint32_t(buf.size()), table.data(), limit, 99, recording);
        EXPECT_EQ(buf, data);
    }
}

}  // namespace
