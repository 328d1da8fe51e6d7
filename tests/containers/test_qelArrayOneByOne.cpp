// The fixed-element array: slots handed out by index from a free stack.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <qeltest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

TEST(ArrayOneByOne, StaticSlotsAreHandedOutLowestFirst) {
    QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneStatic(8, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mDynamic, 0);
    const uint64_t values[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(qelArrayOneByOnePush(a, &values[i]), i);
    EXPECT_EQ(qelArrayOneByOnePush(a, &values[3]), eqelFailed);
    EXPECT_EQ(qelArrayOneByOneSize(a), 3u);
    EXPECT_EQ(qelArrayOneByOnePop(a, 1), eqelSucceeded);
    EXPECT_EQ(qelArrayOneByOneSize(a), 2u);
    EXPECT_EQ(qelArrayOneByOnePush(a, &values[3]), 1);
    uint64_t out = 0;
    EXPECT_EQ(qelArrayOneByOneReference(a, 1, &out), eqelSucceeded);
    EXPECT_EQ(out, 0x4444u);
    EXPECT_EQ(qelArrayOneByOneReference(a, 3, &out), eqelBufferTooSmall);
    EXPECT_EQ(qelArrayOneByOneReference(a, 0x80000000u, &out), eqelBufferTooSmall);
    EXPECT_EQ(qelArrayOneByOneCapacity(a), 3u);
    EXPECT_EQ(qelArrayOneByOneOffset(a), 8u);
    EXPECT_EQ(qelFreeArrayOneByOne(&a), eqelSucceeded);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(qelFreeArrayOneByOne(&a), eqelFailed);
    EXPECT_EQ(qelFreeArrayOneByOne(nullptr), eqelFailed);
}

TEST(ArrayOneByOne, PushSafeStoresAPrefixOrNothing) {
    QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneStatic(4, 2);
    ASSERT_NE(a, nullptr);
    const uint8_t full[5] = {1, 2, 3, 4, 5};
    const uint8_t two[2] = {9, 9};
    EXPECT_EQ(qelArrayOneByOnePushSafe(a, full, 5), eqelFailed);
    EXPECT_EQ(qelArrayOneByOneSize(a), 0u);
    EXPECT_EQ(qelArrayOneByOnePushSafe(a, full, 4), 0);
    EXPECT_EQ(qelArrayOneByOnePop(a, 0), eqelSucceeded);
    EXPECT_EQ(qelArrayOneByOnePushSafe(a, two, 2), 0);
    uint8_t out[4];
    qelArrayOneByOneReference(a, 0, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{9, 9, 3, 4}));  // the rest stays
    qelFreeArrayOneByOne(&a);
}

TEST(ArrayOneByOne, DynamicGrowthAndItsLimits) {
    QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneDynamic(4, 2, 3);
    ASSERT_NE(a, nullptr);
    const uint32_t v = 5;
    EXPECT_EQ(qelArrayOneByOnePush(a, &v), 0);
    EXPECT_EQ(qelArrayOneByOnePush(a, &v), 1);
    EXPECT_EQ(qelArrayOneByOneRestSize(a), 2u);  // before the stack grows: the occupied slots
    EXPECT_EQ(qelArrayOneByOnePush(a, &v), 2);
    EXPECT_EQ(qelArrayOneByOneCapacity(a), 5u);
    EXPECT_EQ(qelBufferSize(a->mBuff), 20u);
    EXPECT_EQ(qelArrayOneByOnePush(a, &v), 3);
    EXPECT_EQ(qelArrayOneByOnePush(a, &v), 4);
    EXPECT_EQ(qelArrayOneByOnePush(a, &v), 5);
    EXPECT_EQ(qelArrayOneByOneCapacity(a), 8u);
    qelFreeArrayOneByOne(&a);

    QEL_ARRAYONEBYONE* fixed = qelAllocArrayOneByOneDynamic(4, 1, 0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(qelArrayOneByOnePush(fixed, &v), 0);
    EXPECT_EQ(qelArrayOneByOnePush(fixed, &v), eqelFailed);  // step 0 never grows
    qelFreeArrayOneByOne(&fixed);

    // Growing past 0x7FFFFFFF slots fails before anything is allocated.
    QEL_ARRAYONEBYONE* huge = qelAllocArrayOneByOneDynamic(1, 1, 0x7FFFFFFFu);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(qelArrayOneByOnePush(huge, &v), 0);
    EXPECT_EQ(qelArrayOneByOnePush(huge, &v), eqelFailed);
    EXPECT_EQ(qelArrayOneByOneCapacity(huge), 1u);
    qelFreeArrayOneByOne(&huge);
}

// The stack size that pushing n ids one at a time onto a stack of size
// bytes ends at, by the growth rule alone.
uint32_t sizeAfterPushes(uint32_t size, uint32_t count, uint32_t n) {
    for (uint64_t c = count; c < uint64_t(count) + n; ++c)
        if (c * 4 >= size) size = qelReallocateSizeFunction(size, 4);
    return size;
}

// Growth sizes the free stack in one go; it must end at the size that
// pushing the new ids one at a time gives, through the doubling range, the
// three-at-a-time range below 10 MiB and beyond it. A real stack is the
// oracle for the small cases; for the large one (a real stack would be
// reallocated some 870,000 times) the growth rule is.
TEST(ArrayOneByOne, FreeStackGrowsAsPushesOneByOneWould) {
    struct {
        uint32_t count, step;
    } cases[] = {{2, 3}, {1, 1300}, {1, 3000}, {7, 2047}, {1300, 3000000}};
    for (const auto& c : cases) {
        QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneDynamic(1, c.count, c.step);
        ASSERT_NE(a, nullptr);
        const uint8_t v = 1;
        for (uint32_t i = 0; i <= c.count; ++i) ASSERT_GE(qelArrayOneByOnePush(a, &v), 0);
        const uint32_t want = sizeAfterPushes(c.count * 4, 0, c.step);
        EXPECT_EQ(a->mFreeIds->mSize, want) << c.count << " " << c.step;
        EXPECT_EQ(qelArrayOneByOneRestSize(a), want / 4 - (c.step - 1)) << c.count << " " << c.step;
        if (c.step < 10000) {
            QEL_STACK* oracle = qelAllocStack(c.count, 4);
            ASSERT_NE(oracle, nullptr);
            for (uint32_t id = 0; id < c.step; ++id) ASSERT_EQ(qelStackDynamicPush(oracle, &id), eqelSucceeded);
            EXPECT_EQ(oracle->mSize, want);
            qelFreeStack(&oracle);
        }
        qelFreeArrayOneByOne(&a);
    }
}

TEST(ArrayOneByOne, CreationRefusesEmptyAndWrappingSizes) {
    EXPECT_EQ(qelAllocArrayOneByOneStatic(0, 4), nullptr);
    EXPECT_EQ(qelAllocArrayOneByOneStatic(4, 0), nullptr);
    EXPECT_EQ(qelAllocArrayOneByOneStatic(0x10000, 0x10000), nullptr);  // 2^32 bytes
    EXPECT_EQ(qelAllocArrayOneByOneDynamic(8, 0x20000001u, 1), nullptr);
}

// Out of memory while growing is a failed push with the array as it was, not
// the end of the process.
TEST(ArrayOneByOne, FailedGrowthLeavesTheArrayAsItWas) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneDynamic(4, 2, 6);
        if (a == nullptr) {
            EXPECT_TRUE(failure.fired());
            return;
        }
        const uint32_t values[3] = {10, 11, 12};
        ASSERT_EQ(qelArrayOneByOnePush(a, &values[0]), 0);
        ASSERT_EQ(qelArrayOneByOnePush(a, &values[1]), 1);
        const uint32_t rest = qelArrayOneByOneRestSize(a);
        const int32_t id = qelArrayOneByOnePush(a, &values[2]);
        if (id == eqelFailed) {
            EXPECT_TRUE(failure.fired());
            EXPECT_EQ(qelArrayOneByOneCapacity(a), 2u);
            EXPECT_EQ(qelArrayOneByOneSize(a), 2u);
            EXPECT_EQ(qelArrayOneByOneRestSize(a), rest);
            EXPECT_EQ(qelBufferSize(a->mBuff), 8u);
        } else {
            EXPECT_EQ(id, 2);
            EXPECT_EQ(qelArrayOneByOneCapacity(a), 8u);
        }
        uint32_t out;
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_EQ(qelArrayOneByOneReference(a, i, &out), eqelSucceeded);
            EXPECT_EQ(out, values[i]);
        }
        qelFreeArrayOneByOne(&a);
    });
}

// Giving a slot back may have to grow the free stack; when it cannot, the
// result says so and the slot stays occupied.
TEST(ArrayOneByOne, FailedGiveBackLeavesTheSlotOccupied) {
    QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneDynamic(4, 3, 1);
    ASSERT_NE(a, nullptr);
    const uint32_t v = 1;
    for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(qelArrayOneByOnePush(a, &v), i);
    for (uint32_t id = 0; id < 3; ++id) ASSERT_EQ(qelArrayOneByOnePop(a, id), eqelSucceeded);
    EXPECT_EQ(qelArrayOneByOneRestSize(a), 0u);  // a fourth id needs a larger stack
    {
        qeltest::AllocationFailure fail(1);
        EXPECT_EQ(qelArrayOneByOnePop(a, 3), eqelFailed);
        EXPECT_TRUE(fail.fired());
    }
    EXPECT_EQ(qelArrayOneByOneSize(a), 1u);
    EXPECT_EQ(qelArrayOneByOnePop(a, 3), eqelSucceeded);
    EXPECT_EQ(qelArrayOneByOneSize(a), 0u);
    qelFreeArrayOneByOne(&a);
}

// Random stores and give-backs against a model of occupied slots: an index is
// never handed out twice while occupied, each slot keeps its contents, and
// the counts agree.
TEST(ArrayOneByOne, RandomOperationsKeepSlotsApart) {
    std::mt19937 rng(4242);
    QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneDynamic(8, 4, 5);
    ASSERT_NE(a, nullptr);
    std::vector<std::pair<uint32_t, uint64_t>> occupied;
    std::set<uint32_t> ids;
    uint64_t counter = 0;
    for (int step = 0; step < 20000; ++step) {
        if (occupied.empty() || rng() % 100 < 55) {
            ++counter;
            const int32_t id = qelArrayOneByOnePush(a, &counter);
            ASSERT_GE(id, 0);
            ASSERT_TRUE(ids.insert(uint32_t(id)).second) << "slot " << id << " handed out twice";
            occupied.emplace_back(uint32_t(id), counter);
        } else {
            const size_t k = rng() % occupied.size();
            uint64_t out = 0;
            ASSERT_EQ(qelArrayOneByOneReference(a, occupied[k].first, &out), eqelSucceeded);
            ASSERT_EQ(out, occupied[k].second);
            ASSERT_EQ(qelArrayOneByOnePop(a, occupied[k].first), eqelSucceeded);
            ids.erase(occupied[k].first);
            occupied[k] = occupied.back();
            occupied.pop_back();
        }
        ASSERT_EQ(qelArrayOneByOneSize(a), occupied.size());
    }
    qelFreeArrayOneByOne(&a);
}

using ArrayOneByOneFatal = qeltest::FatalReportTest;

// A free stack that names a slot outside the buffer is a broken array: the
// store ends in the fatal-error report instead of writing anywhere.
TEST_F(ArrayOneByOneFatal, BrokenFreeStackEndsInTheReport) {
    QEL_ARRAYONEBYONE* a = qelAllocArrayOneByOneStatic(4, 2);
    ASSERT_NE(a, nullptr);
    const uint32_t bad = 7, v = 1;
    std::memcpy(a->mFreeIds->mData, &bad, 4);
    std::memcpy(a->mFreeIds->mData + 4, &bad, 4);
    EXPECT_EXIT(qelArrayOneByOnePush(a, &v), ::testing::ExitedWithCode(qeltest::kFatalExitStatus),
                qeltest::fatalReportShows(
                    "QELKIT_ASSERT(QELKIT_FAILED( qelBufferSetOffset(p->mBuff,data,size,p->mOffset * id) )):\n"
                    "file:qelArrayOneByOne.cpp / \n line:"));
    qelFreeArrayOneByOne(&a);
}

}  // namespace
