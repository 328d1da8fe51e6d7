// The buffer, the model record of the library.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <vector>

namespace {

TEST(Buffer, CreationCopyAndRelease) {
    const uint8_t data[4] = {1, 2, 3, 4};
    // A size of zero gives no buffer, with or without source bytes.
    EXPECT_EQ(qelAllocBuffer(data, 0), nullptr);
    EXPECT_EQ(qelAllocBuffer(nullptr, 0), nullptr);

    // A null source is allowed when the size is not zero: the block then starts as zeros.
    QEL_BUFFER* zero = qelAllocBuffer(nullptr, 16);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(qelBufferSize(zero), 16u);
    EXPECT_EQ(std::vector<uint8_t>(qelBufferPointer(zero), qelBufferPointer(zero) + 16), std::vector<uint8_t>(16, 0));

    QEL_BUFFER* b = qelAllocBuffer(data, 4);
    ASSERT_NE(b, nullptr);
    QEL_BUFFER* copy = qelAllocBufferCopy(b);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->mData, b->mData);
    EXPECT_EQ(std::memcmp(copy->mData, data, 4), 0);
    copy->mData[0] = 9;
    EXPECT_EQ(b->mData[0], 1);  // independent blocks

    // Release takes the pointer's address and nulls it, so a second call through the same variable
    // meets null and reports an argument error.
    for (QEL_BUFFER** pp : {&zero, &b, &copy}) {
        EXPECT_EQ(qelFreeBuffer(pp), eqelSucceeded);
        EXPECT_EQ(*pp, nullptr);
        EXPECT_EQ(qelFreeBuffer(pp), eqelArgumentError);
    }
    EXPECT_EQ(qelFreeBuffer(nullptr), eqelArgumentError);
}

TEST(Buffer, SetAndGetBounds) {
    QEL_BUFFER* b = qelAllocBuffer(nullptr, 16);
    ASSERT_NE(b, nullptr);
    const uint8_t four[4] = {0xA, 0xB, 0xC, 0xD};
    uint8_t out[16];

    // 12 + 4 = 16 ends exactly at the buffer's size; from offset 13 the end would be 17.
    EXPECT_EQ(qelBufferSetOffset(b, four, 4, 12), eqelSucceeded);
    EXPECT_EQ(b->mData[12], 0xA);
    EXPECT_EQ(b->mData[15], 0xD);
    EXPECT_EQ(qelBufferSetOffset(b, four, 4, 13), eqelBufferTooSmall);
    // In 32 bits 0xFFFFFFFE + 4 comes to 2, which would pass a plain check against 16.
    EXPECT_EQ(qelBufferSetOffset(b, four, 4, 0xFFFFFFFEu), eqelBufferTooSmall);  // the sum would wrap

    std::vector<uint8_t> big(17, 7);
    // An oversized whole set returns eqelFailed, not the offset form's eqelBufferTooSmall, and
    // copies nothing: byte 0 is still zero.
    EXPECT_EQ(qelBufferSet(b, big.data(), 17), eqelFailed);
    EXPECT_EQ(b->mData[0], 0);
    EXPECT_EQ(qelBufferSet(b, big.data(), 16), eqelSucceeded);

    // The 0x55 fill shows that a refused get leaves the output's first byte alone.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(qelBufferGet(b, out, 15), eqelFailed);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(qelBufferGet(b, out, 16), eqelSucceeded);
    EXPECT_EQ(out[15], 7);

    uint8_t part[4] = {};
    b->mData[14] = 0x42;
    EXPECT_EQ(qelBufferGetOffset(b, part, 2, 14), eqelSucceeded);
    EXPECT_EQ(part[0], 0x42);
    EXPECT_EQ(qelBufferGetOffset(b, part, 3, 14), eqelBufferTooSmall);
    qelFreeBuffer(&b);
}

TEST(Buffer, ResizeKeepsTheCommonPrefix) {
    std::vector<uint8_t> data(16);
    // Values 1 to 16 contain no zero, so a cleared prefix could not pass for a kept one.
    for (int i = 0; i < 16; ++i) data[i] = uint8_t(i + 1);
    QEL_BUFFER* b = qelAllocBuffer(data.data(), 16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(qelBufferResize(b, 8), eqelSucceeded);
    EXPECT_EQ(qelBufferSize(b), 8u);
    EXPECT_EQ(qelBufferResize(b, 16), eqelSucceeded);
    // Only the 8 bytes that survived the shrink are compared; the regrown tail is left unchecked.
    EXPECT_EQ(std::memcmp(b->mData, data.data(), 8), 0);
    EXPECT_EQ(qelBufferResize(b, 0), eqelArgumentError);
    EXPECT_EQ(qelBufferSize(b), 16u);
    EXPECT_EQ(qelBufferResize(nullptr, 4), eqelArgumentError);
    qelFreeBuffer(&b);
}

}  // namespace
