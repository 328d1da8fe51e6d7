// The counting sorts at their three widths against std::sort, beyond the
// element counts that a count of the element's own width could hold.
#include <qelkit/qelalgo.h>

#include "qeltest.h"

#include <algorithm>
#include <limits>
#include <random>

namespace {

template <class T>
struct Width;
template <>
struct Width<int32_t> {
    static QEL_RESULT sort(uint32_t n, const int32_t* s, int32_t* d, int32_t lo, int32_t hi) {
        return qelDistCountSortInt(n, s, d, lo, hi);
    }
};
template <>
struct Width<int16_t> {
    static QEL_RESULT sort(uint32_t n, const int16_t* s, int16_t* d, int16_t lo, int16_t hi) {
        return qelDistCountSortShort(n, s, d, lo, hi);
    }
};
template <>
struct Width<int8_t> {
    static QEL_RESULT sort(uint32_t n, const int8_t* s, int8_t* d, int8_t lo, int8_t hi) {
        return qelDistCountSortChar(n, s, d, lo, hi);
    }
};

template <class T>
void sortsLikeStdSort(uint32_t n, T lo, T hi, uint32_t distinct, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<T> src(n);
    const int64_t span = int64_t(hi) - lo + 1;
    std::vector<T> values(distinct);
    for (T& v : values) v = static_cast<T>(lo + int64_t(rng() % uint64_t(span)));
    for (T& v : src) v = values[rng() % distinct];
    std::vector<T> dst(n, 0), model = src;
    std::sort(model.begin(), model.end());
    ASSERT_EQ(Width<T>::sort(n, src.data(), dst.data(), lo, hi), eqelSucceeded)
        << n << " in [" << int(lo) << ", " << int(hi) << "]";
    EXPECT_EQ(dst, model) << n << " in [" << int(lo) << ", " << int(hi) << "], " << distinct
                          << " distinct";
}

TEST(DistCountSort, MatchesStdSortAtEveryWidth) {
    for (uint32_t n : {0u, 1u, 2u, 17u, 1000u, 100000u}) {
        sortsLikeStdSort<int32_t>(n, -2, 5, 8, n);
        sortsLikeStdSort<int32_t>(n, -1000000, 1000000, 1000, n);
        sortsLikeStdSort<int16_t>(n, -32768, 32767, 5000, n);
        sortsLikeStdSort<int16_t>(n, 100, 200, 50, n);
        sortsLikeStdSort<int8_t>(n, -128, 127, 256, n);
        sortsLikeStdSort<int8_t>(n, -3, 3, 7, n);
    }
}

// More elements, and more equal values, than 32,767 or 127: counts of the
// element's width would overflow and send the output outside the array.
TEST(DistCountSort, ManyEqualValuesBeyondTheNarrowCounts) {
    sortsLikeStdSort<int16_t>(70000, -5, 5, 1, 7);  // 70,000 equal values
    sortsLikeStdSort<int16_t>(70000, -5, 5, 2, 7);
    sortsLikeStdSort<int8_t>(40000, -128, 127, 1, 8);
    sortsLikeStdSort<int8_t>(40000, -128, 127, 3, 8);
    sortsLikeStdSort<int8_t>(128, 0, 0, 1, 9);
}

TEST(DistCountSort, SmallCase) {
    const int32_t src[] = {5, -2, 3, -2};
    int32_t dst[4] = {};
    ASSERT_EQ(qelDistCountSortInt(4, src, dst, -2, 5), eqelSucceeded);
    EXPECT_THAT(dst, ::testing::ElementsAre(-2, -2, 3, 5));
    const int8_t c[] = {127, -128, 0, -1};
    int8_t cd[4] = {};
    ASSERT_EQ(qelDistCountSortChar(4, c, cd, -128, 127), eqelSucceeded);
    EXPECT_THAT(cd, ::testing::ElementsAre(-128, -1, 0, 127));
}

// An element outside the range would count outside the table: refused, with
// the destination untouched, and so is an empty range.
TEST(DistCountSort, OutOfRangeIsRefused) {
    const int32_t src[] = {5, -3, 3};
    int32_t dst[3] = {7, 7, 7};
    EXPECT_EQ(qelDistCountSortInt(3, src, dst, -2, 5), eqelOutOfRange);
    EXPECT_EQ(qelDistCountSortInt(3, src, dst, -3, 4), eqelOutOfRange);
    EXPECT_EQ(qelDistCountSortInt(3, src, dst, 5, -3), eqelOutOfRange);
    EXPECT_THAT(dst, ::testing::ElementsAre(7, 7, 7));
    EXPECT_EQ(qelDistCountSortInt(0, src, dst, 5, -3), eqelSucceeded);
    const int16_t s16[] = {300};
    int16_t d16[1] = {1};
    EXPECT_EQ(qelDistCountSortShort(1, s16, d16, -100, 100), eqelOutOfRange);
    EXPECT_EQ(d16[0], 1);
    const int8_t s8[] = {-128};
    int8_t d8[1] = {1};
    EXPECT_EQ(qelDistCountSortChar(1, s8, d8, -127, 127), eqelOutOfRange);
    EXPECT_EQ(d8[0], 1);
}

TEST(DistCountSort, TableFailureLeavesDestination) {
    const int32_t src[] = {1, 0};
    int32_t dst[2] = {7, 7};
    qeltest::AllocationFailure failure(1);
    EXPECT_EQ(qelDistCountSortInt(2, src, dst, 0, 1), eqelOutOfMemory);
    EXPECT_TRUE(failure.fired());
    EXPECT_THAT(dst, ::testing::ElementsAre(7, 7));
}

}  // namespace

namespace {

// Beyond the signed 32-bit range of counts: 2^31 + 5 bytes, most of them one
// value. 4 GiB of arrays, so 64-bit hosts only.
TEST(DistCountSort, LargeCountBeyondTheSignedRange) {
    QELTEST_REQUIRE_LARGE();
    if (sizeof(void*) < 8) GTEST_SKIP() << "needs a 64-bit address space";
    const uint32_t n = 0x80000005u;
    std::vector<int8_t> src(n, 3), dst(n, 0);
    src[0] = 9;
    src[n / 2] = -4;
    src[n - 1] = -4;
    ASSERT_EQ(qelDistCountSortChar(n, src.data(), dst.data(), -4, 9), eqelSucceeded);
    EXPECT_EQ(dst[0], -4);
    EXPECT_EQ(dst[1], -4);
    EXPECT_EQ(dst[2], 3);
    EXPECT_EQ(dst[n - 2], 3);
    EXPECT_EQ(dst[n - 1], 9);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), int8_t(3)), int64_t(n) - 3);
}

}  // namespace
