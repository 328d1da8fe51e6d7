// Selection against std::nth_element, with its reversed rank order, its
// result codes and its scratch failures.
#include <qelkit/qelalgo.h>

#include "qeltest.h"
#include "sort_support.h"

using namespace sorttest;

namespace {

// Rank k counts from the element an ascending sort puts last: the model is
// the k-th element of a descending order.
int32_t modelKey(const Array& a, uint32_t k) {
    std::vector<int32_t> keys = a.keys();
    std::nth_element(keys.begin(), keys.begin() + k, keys.end(), std::greater<int32_t>());
    return keys[k];
}

TEST(Select, MatchesNthElementOverShapesAndSizes) {
    for (uint32_t size : kSizes)
        for (uint32_t n : {1u, 2u, 3u, 17u, 1000u, 100000u})
            for (Shape shape : kShapes) {
                if (n > 1000 && (size == 1 || size == 12)) continue;  // as for the sorts
                const Array a = makeArray(n, size, shape, n * 3 + size);
                for (uint32_t k : {0u, n / 3, n / 2, n - 1}) {
                    std::vector<uint8_t> dst(size, 0xEE);
                    const std::vector<uint8_t> source = a.bytes;
                    ASSERT_EQ(qelSelect(dst.data(), a.at(0), n, k, size, ascendingFor(size)),
                              eqelSucceeded);
                    const std::string what = "n=" + std::to_string(n) + " size=" +
                                             std::to_string(size) + " k=" + std::to_string(k) +
                                             " " + name(shape);
                    EXPECT_EQ(keyOf(dst.data(), size), modelKey(a, k)) << what;
                    // The result is one of the array's elements, whole.
                    EXPECT_TRUE(a.contains(dst.data())) << what;
                    EXPECT_EQ(a.bytes, source) << what << ": source changed";
                }
            }
}

TEST(Select, ReversedOrderOfMinAndMax) {
    const int32_t v[] = {3, 1, 2};
    int32_t out = 0;
    EXPECT_EQ(qelSelect(&out, v, 3, 0, 4, ascending<4>), eqelSucceeded);
    EXPECT_EQ(out, 3);
    EXPECT_EQ(qelSelect(&out, v, 3, 2, 4, ascending<4>), eqelSucceeded);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(qelSelectMin(&out, v, 3, 4, ascending<4>), eqelSucceeded);
    EXPECT_EQ(out, 3) << "Min with an ascending comparison gives the greatest";
    EXPECT_EQ(qelSelectMax(&out, v, 3, 4, ascending<4>), eqelSucceeded);
    EXPECT_EQ(out, 1) << "Max with an ascending comparison gives the least";
}

// Which of several equal elements comes out, and how often the comparison is
// called, follow from the partition's exchanges: rank 0 of three equal keys
// is the last of them (the first exchange swaps the ends), and 3 1 2 takes
// four calls for rank 0 and three for rank 2.
TEST(Select, TiesAndCallsFollowThePartition) {
    struct Tagged {
        int32_t key;
        char tag;
    };
    const Tagged equal[] = {{1, 'a'}, {1, 'b'}, {1, 'c'}};
    Tagged out{};
    ASSERT_EQ(qelSelect(&out, equal, 3, 0, sizeof(Tagged), ascending<4>), eqelSucceeded);
    EXPECT_EQ(out.tag, 'c');
    ASSERT_EQ(qelSelect(&out, equal, 3, 1, sizeof(Tagged), ascending<4>), eqelSucceeded);
    EXPECT_EQ(out.tag, 'b');

    const int32_t v[] = {3, 1, 2};
    int32_t value = 0;
    comparisons = 0;
    qelSelect(&value, v, 3, 0, 4, ascending<4>);
    EXPECT_EQ(comparisons, 4u);
    comparisons = 0;
    qelSelect(&value, v, 3, 2, 4, ascending<4>);
    EXPECT_EQ(comparisons, 3u);
}

// A comparison that is no order (always greater, always smaller, by chance,
// or greater both ways) gives some element of the array, read from inside it.
uint32_t gCoin = 1;
int32_t QELCALLBACK alwaysGreater(const void*, const void*) { return 1; }
int32_t QELCALLBACK alwaysSmaller(const void*, const void*) { return -1; }
int32_t QELCALLBACK byChance(const void*, const void*) {
    gCoin = gCoin * 1103515245u + 12345u;
    return int32_t(gCoin >> 16) % 3 - 1;
}
int32_t QELCALLBACK greaterBothWays(const void* a, const void* b) {
    return *static_cast<const int32_t*>(a) == *static_cast<const int32_t*>(b) ? 0 : 1;
}

TEST(Select, AComparisonThatIsNoOrderStaysInsideTheArray) {
    const struct {
        const char* name;
        QEL_SORT_COMPARE_FUNCTION compare;
    } comparisons[] = {{"always greater", alwaysGreater},
                       {"always smaller", alwaysSmaller},
                       {"by chance", byChance},
                       {"greater both ways", greaterBothWays}};
    for (const auto& c : comparisons)
        for (const uint32_t n : {1u, 2u, 3u, 10u, 1000u})
            for (const uint32_t k : {0u, n / 2, n - 1}) {
                SCOPED_TRACE(std::string(c.name) + ", n " + std::to_string(n) + ", k " + std::to_string(k));
                std::vector<int32_t> v(n);
                for (uint32_t i = 0; i < n; ++i) v[i] = int32_t(i * 7 + 1);
                int32_t out = -1;
                ASSERT_EQ(qelSelect(&out, v.data(), n, k, 4, c.compare), eqelSucceeded);
                EXPECT_NE(std::find(v.begin(), v.end(), out), v.end()) << out;
            }
}

TEST(Select, RefusesRanksAndCountsOutsideTheArray) {
    const int32_t v[] = {3, 1, 2};
    int32_t out = 99;
    struct Case {
        uint32_t n, k;
    };
    // k at or past the end (n = 0 included) would read past the array; n
    // beyond the signed range is refused before anything is read.
    for (const Case c : {Case{3, 3}, Case{3, 0xFFFFFFFFu}, Case{0, 0}, Case{0x80000000u, 0}}) {
        EXPECT_EQ(qelSelect(&out, v, c.n, c.k, 4, ascending<4>), eqelFailed) << c.n << " " << c.k;
        EXPECT_EQ(out, 99);
    }
    EXPECT_EQ(qelSelectMax(&out, v, 0, 4, ascending<4>), eqelFailed);
    EXPECT_EQ(qelSelectMin(&out, v, 0, 4, ascending<4>), eqelFailed);
    EXPECT_EQ(out, 99);
}

TEST(Select, ScratchFailureIsArgumentError) {
    const Array a = makeArray(100, 12, Shape::random, 5);
    const uint32_t runs = qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& f) {
        std::vector<uint8_t> dst(12, 0xEE);
        const QEL_RESULT r = qelSelect(dst.data(), a.at(0), a.n, 50, 12, ascending<12>);
        if (f.fired()) {
            EXPECT_EQ(r, eqelArgumentError);
            EXPECT_EQ(dst, std::vector<uint8_t>(12, 0xEE));
        } else {
            EXPECT_EQ(r, eqelSucceeded);
        }
    });
    EXPECT_EQ(runs, 3u);  // the scratch element, the copy, then success
}

}  // namespace
