// Allocation, the growth rule, reallocation with retry, and the small checks
// that sit beside them.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include "core/qelHeap.h"

#include <string>
#include <vector>

namespace {

TEST(Allocation, ZeroFilledFilledAndReleased) {
    for (uint32_t n : {1u, 3u, 4u, 5u, 17u, 4096u}) {
        auto* p = static_cast<uint8_t*>(qelAllocate(n));
        ASSERT_NE(p, nullptr);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << "n=" << n << " i=" << i;
        EXPECT_EQ(qelFree(&p), eqelSucceeded);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(qelFree(&p), eqelFailed);  // a second release fails harmlessly
    }
    auto* f = static_cast<uint8_t*>(qelAllocateFill(5, 0x1AB));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(f, f + 5), std::vector<uint8_t>(5, 0xAB));
    qelFree(&f);
    void* m = qelMallocAdapter(16);
    ASSERT_NE(m, nullptr);
    qelFreeAdapter(m);
    qelFreeAdapter(nullptr);
}

TEST(Allocation, GrowthRuleBoundaries) {
    struct Case {
        uint32_t size, k, expected;
    } cases[] = {
        {0, 10, 0},
        {1, 10, 2},
        {5120, 10, 10240},
        {5121, 10, 5151},
        {10485759, 10, 10485789},
        {10485760, 10, 10485770},
        {0xFFFFFFF0u, 0x20, 0x10},  // wraps like the unsigned arithmetic it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(qelReallocateSizeFunction(c.size, c.k), c.expected) << c.size << "+" << c.k;
}

// A reallocation function that refuses every request above a limit and
// records what it was asked for.
std::vector<size_t> g_requests;
size_t g_limit = 0;
void* QELCALLBACK recordingRealloc(void* block, size_t size) {
    g_requests.push_back(size);
    return size <= g_limit ? std::realloc(block, size) : nullptr;
}

struct AutoExpandCase {
    uint32_t size;
    size_t limit;
    QEL_RESULT result;
    std::vector<size_t> requests;
};

TEST(Allocation, AutoExpandAttemptSequences) {
    const AutoExpandCase cases[] = {
        {100, 0, eqelFailed, {200, 175, 150, 125, 100}},
        {100, 160, eqelSucceeded, {200, 175, 150}},
        {8000, 0, eqelFailed, {11000, 9625, 8250}},
        {1, 0, eqelFailed, {2, 2, 2, 2, 2, 2, 2, 2}},  // step 0: eight attempts at most
    };
    for (const auto& c : cases) {
        g_requests.clear();
        g_limit = c.limit;
        void* block = std::malloc(c.size);
        void* original = block;
        void* grown = nullptr;
        uint32_t newSize = 0;
        EXPECT_EQ(qelReallocateAutoExpand(recordingRealloc, &grown, &block, c.size, &newSize), c.result);
        EXPECT_EQ(g_requests, c.requests) << "size " << c.size;
        if (c.result == eqelSucceeded) {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(newSize, c.requests.back());
            std::free(grown);
        } else {
            EXPECT_EQ(block, original);  // the caller's block is untouched
            EXPECT_EQ(newSize, 0u);
            std::free(block);
        }
    }
}

TEST(Allocation, AutoExpandArgumentErrors) {
    g_requests.clear();
    g_limit = 1 << 20;
    void* block = std::malloc(8);
    void* none = nullptr;
    void* grown = nullptr;
    uint32_t newSize = 0;
    EXPECT_EQ(qelReallocateAutoExpand(recordingRealloc, &grown, &block, 0, &newSize), eqelArgumentError);
    EXPECT_EQ(qelReallocateAutoExpand(nullptr, &grown, &block, 8, &newSize), eqelArgumentError);
    EXPECT_EQ(qelReallocateAutoExpand(recordingRealloc, &grown, &none, 8, &newSize), eqelArgumentError);
    EXPECT_EQ(qelReallocateAutoExpand(recordingRealloc, &grown, &block, 8, nullptr), eqelArgumentError);
    EXPECT_TRUE(g_requests.empty());
    std::free(block);
}

TEST(Allocation, ReallocateHandsOutTheNewBlockSeparately) {
    void* block = qelAllocate(8);
    void* mine = block;
    void* grown = nullptr;
    EXPECT_EQ(qelReallocateEx(nullptr, &grown, 16, &mine), eqelArgumentError);
    g_limit = 0;
    EXPECT_EQ(qelReallocateEx(recordingRealloc, &grown, 16, &mine), eqelFailed);
    EXPECT_EQ(mine, block);
    EXPECT_EQ(qelReallocate(&grown, 4096, &mine), eqelSucceeded);
    EXPECT_EQ(mine, nullptr);
    ASSERT_NE(grown, nullptr);
    qelFree(&grown);
}

TEST(Environment, FileModeStrings) {
    struct {
        const char* mode;
        int32_t expected;
    } cases[] = {{"rb", 1}, {"w+", 1}, {"rt", 1}, {"", 1}, {"wbt+r", 1},
                 {"ab", 0}, {"r+x", 0}, {"a", 0}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(qelIs_foepn_mode(c.mode), c.expected) << (c.mode ? c.mode : "(null)");
}

TEST(Environment, DebugOutputLimit) {
    const std::string fits(2047, 'x');
    const std::string tooLong(2048, 'x');
    EXPECT_EQ(qelOutputDebugString("%s", fits.c_str()), eqelSucceeded);
    EXPECT_EQ(qelOutputDebugString("%s", tooLong.c_str()), eqelFailed);
    EXPECT_EQ(qelOutputDebugString("%d%s", 7, fits.c_str()), eqelFailed);
}

TEST(Environment, MemorySizeAndHooks) {
    uint64_t total = 0, available = 0;
    EXPECT_EQ(qelGetMemorySize(&total, nullptr), eqelFailed);
    EXPECT_EQ(qelGetMemorySize(nullptr, &available), eqelFailed);
    ASSERT_EQ(qelGetMemorySize(&total, &available), eqelSucceeded);
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    qelCheckMemoryLeak(nullptr);
    EXPECT_EQ(qelDynamicCheckEnvironment(), 0);
    EXPECT_TRUE(QELKIT_FAILED(eqelEndOfStream));
    EXPECT_TRUE(QELKIT_FAILED(eqelNotProcessed));
    EXPECT_FALSE(QELKIT_FAILED(eqelSucceeded));
}

}  // namespace

// The digest comparison reads every byte whatever it finds: a difference at
// any one position, or none, gives the same answer as memcmp.
TEST(Memory, ConstantTimeEqualityAtEveryPosition) {
    std::vector<uint8_t> a(64), b;
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i * 37 + 1);
    EXPECT_TRUE(qelkit::equalConstantTime(a.data(), a.data(), 0));
    b = a;
    EXPECT_TRUE(qelkit::equalConstantTime(a.data(), b.data(), a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (uint8_t bit : {uint8_t(1), uint8_t(0x80)}) {
            b = a;
            b[i] ^= bit;
            EXPECT_FALSE(qelkit::equalConstantTime(a.data(), b.data(), a.size())) << i;
            EXPECT_TRUE(qelkit::equalConstantTime(a.data(), b.data(), i)) << i;
        }
}
