// Exchanges, reversals and rotations of byte areas and element arrays.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Block, StreamSwapIsALeftRotation) {
    // The first n bytes move to the end. With 2 and 3 of five bytes, first the front part and then
    // the back part is the shorter one; 0 and 5 leave the order as it was.
    struct {
        uint32_t n;
        Bytes expected;
    } cases[] = {{2, {3, 4, 5, 1, 2}}, {3, {4, 5, 1, 2, 3}}, {0, {1, 2, 3, 4, 5}}, {5, {1, 2, 3, 4, 5}},
                 {1, {2, 3, 4, 5, 1}}, {4, {5, 1, 2, 3, 4}}};
    for (const auto& c : cases) {
        Bytes v{1, 2, 3, 4, 5};
        EXPECT_EQ(qel_stream_swap(v.data(), 5, c.n), eqelSucceeded);
        EXPECT_EQ(v, c.expected) << "n=" << c.n;
    }
    Bytes one{9};
    // An area of one byte is refused, even for a count of 0 that would move nothing.
    EXPECT_EQ(qel_stream_swap(one.data(), 1, 0), eqelFailed);
    Bytes v{1, 2, 3};
    EXPECT_EQ(qel_stream_swap(v.data(), 3, 4), eqelArgumentError);
    EXPECT_EQ(v, (Bytes{1, 2, 3}));
}

TEST(Block, RotateRight) {
    // Amounts beyond the length wrap round: 7 on five bytes acts as 7 - 5 = 2 and brings the last
    // two to the front. The left rotation above refuses such a count instead.
    struct {
        uint32_t amount;
        Bytes expected;
    } cases[] = {{7, {4, 5, 1, 2, 3}}, {5, {1, 2, 3, 4, 5}}, {0, {1, 2, 3, 4, 5}}, {1, {5, 1, 2, 3, 4}}};
    for (const auto& c : cases) {
        Bytes v{1, 2, 3, 4, 5};
        EXPECT_EQ(qelRotateShiftRightMemory(v.data(), 5, c.amount), eqelSucceeded);
        EXPECT_EQ(v, c.expected) << "amount=" << c.amount;
    }
    Bytes v{1, 2};
    EXPECT_EQ(qelRotateShiftRightMemory(v.data(), 0, 1), eqelArgumentError);
}

TEST(Block, ElementRotationsAndReversal) {
    // Elements of three bytes, so that a byte-wise slip would show.
    auto make = [](std::initializer_list<int> ids) {
        Bytes v;
        // Element 2 becomes the bytes 32, 33, 34, so each byte shows both its element and its
        // place within it.
        for (int id : ids)
            for (int b = 0; b < 3; ++b) v.push_back(uint8_t(id * 16 + b));
        return v;
    };
    Bytes v = make({1, 2, 3, 4, 5});
    // The arguments after the data are the distance, the element count and the element size; 2
    // elements here are 6 bytes.
    qel_memlrotate(v.data(), 2, 5, 3);
    EXPECT_EQ(v, make({3, 4, 5, 1, 2}));
    v = make({1, 2, 3, 4, 5});
    qel_memrrotate(v.data(), 2, 5, 3);
    EXPECT_EQ(v, make({4, 5, 1, 2, 3}));
    v = make({1, 2, 3, 4});
    qel_memreverse(v.data(), 4, 3);
    EXPECT_EQ(v, make({4, 3, 2, 1}));
    v = make({1});
    qel_memreverse(v.data(), 1, 3);
    qel_memreverse(v.data(), 0, 3);
    EXPECT_EQ(v, make({1}));
    v = make({1, 2, 3});
    qel_memlrotate(v.data(), 4, 3, 3);  // k beyond the count: nothing happens
    EXPECT_EQ(v, make({1, 2, 3}));
}

TEST(Block, Exchanges) {
    // The sizes lie around multiples of 8: below, exactly 8, and 9 and 23 with 1 and 7 bytes left
    // over.
    for (uint32_t size : {0u, 1u, 7u, 8u, 9u, 23u}) {
        Bytes a(size), b(size);
        for (uint32_t i = 0; i < size; ++i) {
            // The largest values are 22 and 222, so nothing wraps and the two areas share no
            // value.
            a[i] = uint8_t(i);
            b[i] = uint8_t(200 + i);
        }
        const Bytes a0 = a, b0 = b;
        qelSwap64(a.data(), b.data(), size);
        EXPECT_EQ(a, b0);
        EXPECT_EQ(b, a0);
        qelSwap(a.data(), b.data(), size);
        // This second exchange undoes the one before it, so a holds b's first content again.
        qel_memswap(a.data(), b.data(), size);
        EXPECT_EQ(a, b0);
        EXPECT_EQ(qelSwapFast(a.data(), b.data(), size), 1);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
    }
}

}  // namespace
