// The memory stream's operations that take more than one block or grow one,
// with each allocation failing in turn: a null record or a failure code,
// nothing leaked (the asan preset), and the stream as it was.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <vector>

#include "qeltest.h"

namespace {

TEST(ContainersAllocationFailure, MemoryStreamCreationAndCopy) {
    const uint32_t runs = qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_MEMORYSTREAM* s = qelAllocMemoryStream(16);
        if (failure.fired()) {
            EXPECT_EQ(s, nullptr);
            return;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->mSize, 16u);
        qelFreeMemoryStream(&s);
    });
    EXPECT_EQ(runs, 3u) << "the record and its block";

    QEL_MEMORYSTREAM* source = qelAllocMemoryStream(8);
    qelMemoryStreamWrite(source, "abcdefgh", 8);
    qelMemoryStreamSeek(source, 3, eqelMemoryStreamSeekSet);
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_MEMORYSTREAM* copy = qelAllocMemoryStreamCopy(source);
        if (failure.fired()) {
            EXPECT_EQ(copy, nullptr);
            return;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(copy->mData, copy->mData + 8), std::vector<uint8_t>(source->mData, source->mData + 8));
        EXPECT_EQ(copy->mSeekPoint, 3u);
        qelFreeMemoryStream(&copy);
    });
    qelFreeMemoryStream(&source);
}

// A growth or resize that cannot have its block leaves block, size,
// position and contents as they were.
TEST(ContainersAllocationFailure, MemoryStreamGrowthAndResize) {
    for (int op = 0; op < 3; ++op) {
        QEL_MEMORYSTREAM* s = qelAllocMemoryStream(8);
        ASSERT_NE(s, nullptr);
        qelMemoryStreamWrite(s, "abcdefgh", 8);
        const std::vector<uint8_t> data(300, 0x5A);
        qeltest::AllocationFailure failure(1);
        QEL_RESULT r = eqelSucceeded;
        switch (op) {
            case 0: r = qelMemoryStreamDynamicWrite(s, data.data(), uint32_t(data.size())); break;
            case 1: r = qelMemoryStreamResize(s, 4096); break;
            case 2: r = qelMemoryStreamLoadFromMemory(s, data.data(), uint32_t(data.size())); break;
        }
        EXPECT_TRUE(failure.fired()) << op;
        EXPECT_EQ(r, eqelFailed) << op;
        EXPECT_EQ(s->mSize, 8u) << op;
        EXPECT_EQ(s->mSeekPoint, 8u) << op;
        EXPECT_EQ(std::vector<uint8_t>(s->mData, s->mData + 8), std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}))
            << op;
        qelFreeMemoryStream(&s);
    }
}

}  // namespace
