// The comparison sorts against std::sort on a table of shapes and element
// sizes, and the exchange sorts' gap sequences by their comparison counts.
#include <qelkit/qelalgo.h>

#include "qeltest.h"
#include "sort_support.h"

using namespace sorttest;

namespace {

struct Sort {
    const char* name;
    void(QELAPI* run)(void*, uint32_t, uint32_t, QEL_SORT_COMPARE_FUNCTION);
    uint32_t maxN;  // bubble sort is quadratic: it stops at the small sizes
};
const Sort kSorts[] = {{"shell", qelShellSort, 100000},
                       {"bubble", qelBubbleSort, 1000},
                       {"comb", qelCombSort, 100000},
                       {"quick", qelQuickSort, 100000}};

// The sorted keys are std::sort's, and the elements are the same multiset.
void expectSortedLikeModel(const Array& before, const Array& after, const std::string& what) {
    std::vector<int32_t> model = before.keys();
    std::sort(model.begin(), model.end());
    ASSERT_EQ(after.keys(), model) << what;
    ASSERT_EQ(after.contentSum(), before.contentSum()) << what << ": elements lost or changed";
}

TEST(Sorts, MatchStdSortOverShapesAndSizes) {
    const uint32_t counts[] = {0, 1, 2, 3, 17, 1000, 100000};
    for (const Sort& sort : kSorts)
        for (uint32_t size : kSizes)
            for (uint32_t n : counts) {
                if (n > sort.maxN) continue;
                // The largest count runs at the smallest word and the longest
                // record; sizes 1 and 12 are covered up to 1,000.
                if (n > 1000 && (size == 1 || size == 12)) continue;
                for (Shape shape : kShapes) {
                    const Array before = makeArray(n, size, shape, n + size);
                    Array a = before;
                    comparisons = 0;
                    sort.run(n ? a.at(0) : nullptr, n, size, ascendingFor(size));
                    const std::string what = std::string(sort.name) + " n=" + std::to_string(n) +
                                             " size=" + std::to_string(size) + " " + name(shape);
                    if (n < 2) {
                        EXPECT_EQ(comparisons, 0u) << what;
                        EXPECT_EQ(a.bytes, before.bytes) << what;
                    }
                    expectSortedLikeModel(before, a, what);
                }
            }
}

std::vector<int32_t> ints(std::initializer_list<int32_t> v) { return v; }

uint64_t countComparisons(void(QELAPI* sort)(void*, uint32_t, uint32_t, QEL_SORT_COMPARE_FUNCTION),
                          std::vector<int32_t>& v) {
    comparisons = 0;
    sort(v.data(), uint32_t(v.size()), 4, ascending<4>);
    return comparisons;
}

std::vector<int32_t> ascendingRun(int32_t n) {
    std::vector<int32_t> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

// On sorted input every insertion of the Shell sort stops at its first
// comparison, so a pass with gap g costs n - g comparisons and the total
// names the gaps: 10 elements take 4 and 1; 13 too (13 is not below 13);
// 14 to 40 take 13, 4, 1; 41 adds 40. Bubble sort compares n(n-1)/2 times
// whatever the input; comb sort on sorted input runs each of its gaps once
// (10: 7 5 4 3 2 1) and stops after the first quiet pass of gap 1.
TEST(Sorts, GapSequencesByComparisonCount) {
    struct Case {
        const char* name;
        void(QELAPI* sort)(void*, uint32_t, uint32_t, QEL_SORT_COMPARE_FUNCTION);
        int32_t n;
        uint64_t comparisons;
    };
    const Case cases[] = {
        {"shell", qelShellSort, 4, 3},            // gap 4 skipped: 1 only
        {"shell", qelShellSort, 5, 4 + 1},        // 4, 1
        {"shell", qelShellSort, 10, 6 + 9},       // 4, 1
        {"shell", qelShellSort, 13, 9 + 12},      // 4, 1
        {"shell", qelShellSort, 14, 1 + 10 + 13},  // 13, 4, 1
        {"shell", qelShellSort, 40, 27 + 36 + 39},
        {"shell", qelShellSort, 41, 1 + 28 + 37 + 40},
        {"bubble", qelBubbleSort, 10, 45},
        {"comb", qelCombSort, 10, 3 + 5 + 6 + 7 + 8 + 9},
        {"comb", qelCombSort, 2, 1},  // gap (20 + 3) / 13 = 1 at once
    };
    for (const Case& c : cases) {
        std::vector<int32_t> v = ascendingRun(c.n);
        EXPECT_EQ(countComparisons(c.sort, v), c.comparisons) << c.name << " n=" << c.n;
        EXPECT_EQ(v, ascendingRun(c.n));
    }

    // 5 4 3 2 1 under comb sort: gap 4 exchanges 5 and 1, gap 3 nothing, gap 2
    // exchanges 4 and 2, then one quiet pass of gap 1: 1 + 2 + 3 + 4.
    std::vector<int32_t> v = ints({5, 4, 3, 2, 1});
    EXPECT_EQ(countComparisons(qelCombSort, v), 10u);
    EXPECT_EQ(v, ints({1, 2, 3, 4, 5}));
    v = ints({5, 4, 3, 2, 1});
    EXPECT_EQ(countComparisons(qelBubbleSort, v), 10u);
    EXPECT_EQ(v, ints({1, 2, 3, 4, 5}));

    // 20 descending under Shell sort: gaps 13, 4, 1; the count follows from
    // the insertions each gap makes.
    std::vector<int32_t> d(20);
    for (int32_t i = 0; i < 20; ++i) d[i] = 20 - i;
    qelShellSort(d.data(), 20, 4, ascending<4>);
    EXPECT_EQ(d, [] {
        std::vector<int32_t> r(20);
        for (int32_t i = 0; i < 20; ++i) r[i] = i + 1;
        return r;
    }());
}

// Without its scratch element the Shell sort compares the inserted element
// where it stands: the same comparisons, the same result.
TEST(Sorts, ShellSortWithoutScratchSortsAlike) {
    for (uint32_t size : {4u, 12u}) {
        const Array before = makeArray(500, size, Shape::random, 9);
        Array with = before, without = before;
        comparisons = 0;
        qelShellSort(with.at(0), with.n, size, ascendingFor(size));
        const uint64_t withCount = comparisons;
        comparisons = 0;
        {
            qeltest::AllocationFailure failure(1);
            qelShellSort(without.at(0), without.n, size, ascendingFor(size));
            EXPECT_TRUE(failure.fired());
        }
        EXPECT_EQ(comparisons, withCount);
        EXPECT_EQ(without.bytes, with.bytes);
        expectSortedLikeModel(before, without, "shell without scratch");
    }
}

// When qelQuickSort cannot have its scratch memory it sorts in place; the
// in-place path gets the shapes that break naive quicksorts.
TEST(Sorts, QuickSortWithoutScratchSortsInPlace) {
    for (uint32_t size : kSizes)
        for (Shape shape : kShapes)
            for (uint32_t n : {17u, 1000u, 30000u}) {
                const Array before = makeArray(n, size, shape, n);
                Array a = before;
                {
                    qeltest::AllocationFailure failure(1, true);
                    qelQuickSort(a.at(0), n, size, ascendingFor(size));
                    // Small arrays sort in a stack block and never ask.
                    if (n >= 30000) EXPECT_TRUE(failure.fired());
                }
                expectSortedLikeModel(before, a, std::string("in place ") + name(shape));
            }
}

// The comparison's sign decides the direction, for every sort.
int32_t QELCALLBACK descending(const void* a, const void* b) { return -ascending<4>(a, b); }

TEST(Sorts, OppositeComparisonSortsDescending) {
    for (const Sort& sort : kSorts) {
        const Array before = makeArray(1000, 4, Shape::random, 3);
        Array a = before;
        sort.run(a.at(0), a.n, 4, descending);
        std::vector<int32_t> model = before.keys();
        std::sort(model.rbegin(), model.rend());
        EXPECT_EQ(a.keys(), model) << sort.name;
    }
}

}  // namespace

namespace {

// Comparisons that are no order: one answers at random, one finds every odd
// key "equal" to everything (as a comparison of numbers with NaN does), which
// is not transitive. No order can come out, but every element must: a sort
// moves elements, it never loses or doubles one, and it stays in the array.
uint32_t noise = 1;
int32_t QELCALLBACK atRandom(const void*, const void*) {
    noise = noise * 1103515245u + 12345u;
    return int32_t(noise >> 16) % 3 - 1;
}
template <uint32_t Size>
int32_t QELCALLBACK oddIsIncomparable(const void* a, const void* b) {
    const int32_t x = keyOf(static_cast<const uint8_t*>(a), Size);
    const int32_t y = keyOf(static_cast<const uint8_t*>(b), Size);
    if ((x & 1) || (y & 1)) return 0;
    return (x > y) - (x < y);
}

TEST(Sorts, ComparisonsThatAreNoOrderLoseNoElement) {
    const QEL_SORT_COMPARE_FUNCTION odd[] = {oddIsIncomparable<1>, oddIsIncomparable<4>,
                                             oddIsIncomparable<12>, oddIsIncomparable<100>};
    // Comb sort ends on a quiet pass, which such a comparison need never give.
    for (const Sort& sort : kSorts)
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t n : {17u, 1000u}) {
                if (sort.run == qelCombSort) continue;
                const uint32_t size = kSizes[s];
                for (QEL_SORT_COMPARE_FUNCTION cmp : {QEL_SORT_COMPARE_FUNCTION(atRandom), odd[s]}) {
                    const Array before = makeArray(n, size, Shape::random, n + s);
                    Array a = before;
                    sort.run(a.at(0), n, size, cmp);
                    EXPECT_EQ(a.contentSum(), before.contentSum())
                        << sort.name << " n=" << n << " size=" << size;
                    if (sort.run != qelQuickSort) continue;
                    // and the in-place path that runs without scratch memory
                    a = before;
                    {
                        qeltest::AllocationFailure failure(1, true);
                        qelQuickSort(a.at(0), n, size, cmp);
                    }
                    EXPECT_EQ(a.contentSum(), before.contentSum()) << "in place n=" << n << " size=" << size;
                }
            }
}

}  // namespace
