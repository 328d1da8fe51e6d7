// The replace object: its working stream, release, and the run function that
// changes nothing.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <vector>

#include "qeltest.h"

namespace {

TEST(Replace, OwnsAZeroFilledWorkingStream) {
    QEL_REPLACE* replace = qelAllocReplace();
    ASSERT_NE(replace, nullptr);
    ASSERT_NE(replace->mStream, nullptr);
    EXPECT_EQ(replace->mStream->mKind, uint32_t(eqelStreamInitMemory));
    // The buffer is larger than the stream and filled with 0xAA, so got shows the stream's own
    // length and a zero byte can only have come from the read. Asking for 6000 bytes still
    // succeeds and delivers the 5012 there are.
    std::vector<uint8_t> bytes(6000, 0xAA);
    uint32_t got = 0;
    EXPECT_EQ(qelStreamRead(replace->mStream, bytes.data(), uint32_t(bytes.size()), &got), eqelSucceeded);
    ASSERT_EQ(got, 5012u);
    for (uint32_t i = 0; i < got; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(qelFreeReplace(&replace), eqelSucceeded);
    EXPECT_EQ(replace, nullptr);
    // A pointer already set to null gives eqelFailed, while a null argument gives
    // eqelArgumentError.
    EXPECT_EQ(qelFreeReplace(&replace), eqelFailed);  // already released
    EXPECT_EQ(qelFreeReplace(nullptr), eqelArgumentError);
}

TEST(Replace, RunChangesNothing) {
    int value = 5;
    EXPECT_EQ(qelReplaceRun(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), eqelSucceeded);
    EXPECT_EQ(qelReplaceRun(&value, &value, &value, &value, &value, &value), eqelSucceeded);
    EXPECT_EQ(value, 5);
}

TEST(Replace, AllocationFailureLeavesNothing) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_REPLACE* replace = qelAllocReplace();
        // True in the runs where the chosen allocation was refused; the run after the last of them
        // allocates normally and must release its object.
        if (failure.fired()) {
            EXPECT_EQ(replace, nullptr);
            return;
        }
        ASSERT_NE(replace, nullptr);
        qelFreeReplace(&replace);
    });
}

}  // namespace
