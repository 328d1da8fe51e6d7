// The same-object pool and the unique-ID holder.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <qeltest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace {

// An allocation pair that counts its calls and can be told to refuse.
struct Counting {
    static inline int allocations = 0;
    static inline int releases = 0;
    static inline int refuseAfter = -1;  // -1: never
    static void reset() { allocations = releases = 0, refuseAfter = -1; }
    static void* QELCALLBACK allocate(uint32_t size) {
        if (refuseAfter >= 0 && allocations >= refuseAfter) return nullptr;
        ++allocations;
        return std::malloc(size);
    }
    static void QELCALLBACK release(void* block) {
        ++releases;
        std::free(block);
    }
};

TEST(SameObjectPool, HandsOutRecyclesAndRefills) {
    Counting::reset();
    QEL_SAME_OBJECT_POOL* pool = qelAllocSameObjectPool(2, 3, Counting::allocate, Counting::release);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Counting::allocations, 3);
    EXPECT_EQ(pool->mFreeCount, 3u);
    EXPECT_EQ(qelSameObjectPoolReserve(pool), 0);  // already full
    std::set<void*> seen;
    for (int i = 0; i < 3; ++i) seen.insert(qelSameObjectPoolAlloc(pool));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Counting::allocations, 3);
    void* fourth = qelSameObjectPoolAlloc(pool);  // a batch of 3 more
    EXPECT_EQ(Counting::allocations, 6);
    EXPECT_EQ(pool->mFreeCount, 2u);
    EXPECT_EQ(seen.count(fourth), 0u);

    qelSameObjectPoolRecycle(pool, fourth);
    EXPECT_EQ(qelSameObjectPoolAlloc(pool), fourth);  // the recycled block first

    // Empty the list, give one back, top up: the new blocks go behind it.
    std::vector<void*> out;
    while (pool->mFreeCount != 0) out.push_back(qelSameObjectPoolAlloc(pool));
    qelSameObjectPoolRecycle(pool, fourth);
    EXPECT_EQ(pool->mHead, fourth);
    EXPECT_EQ(pool->mTail, fourth);
    EXPECT_EQ(qelSameObjectPoolReserve(pool), 1);
    EXPECT_EQ(pool->mFreeCount, 3u);
    EXPECT_EQ(Counting::allocations, 8);
    EXPECT_EQ(qelSameObjectPoolAlloc(pool), fourth);
    void* a = qelSameObjectPoolAlloc(pool);
    void* b = qelSameObjectPoolAlloc(pool);
    EXPECT_NE(a, b);
    EXPECT_EQ(seen.count(a) + seen.count(b), 0u);

    for (void* p : {a, b, fourth}) qelSameObjectPoolRecycle(pool, p);
    for (void* p : seen) qelSameObjectPoolRecycle(pool, p);
    for (void* p : out) qelSameObjectPoolRecycle(pool, p);
    const int freeBlocks = int(pool->mFreeCount);
    EXPECT_EQ(qelFreeSameObjectPool(&pool), eqelSucceeded);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(Counting::releases, freeBlocks);
    EXPECT_EQ(Counting::releases, Counting::allocations);
    EXPECT_EQ(qelFreeSameObjectPool(&pool), eqelFailed);
}

TEST(SameObjectPool, CreationArguments) {
    EXPECT_EQ(qelAllocSameObjectPool(8, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(qelAllocSameObjectPool(8, 4, Counting::allocate, nullptr), nullptr);
    EXPECT_EQ(qelAllocSameObjectPool(8, 4, nullptr, Counting::release), nullptr);
    QEL_SAME_OBJECT_POOL* pool = qelAllocSameObjectPool(1, 2, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->mAllocate, qelMallocAdapter);
    EXPECT_EQ(pool->mRelease, qelFreeAdapter);
    EXPECT_EQ(pool->mObjectSize, 1u);
    // Blocks hold at least the link word.
    auto* p = static_cast<void**>(qelSameObjectPoolAlloc(pool));
    *p = nullptr;
    qelSameObjectPoolRecycle(pool, p);
    qelFreeSameObjectPool(&pool);
}

// An allocation function that returns null is reported, and never used as a
// block: the pool stays as it was.
TEST(SameObjectPool, NullFromTheAllocationFunction) {
    Counting::reset();
    Counting::refuseAfter = 2;
    EXPECT_EQ(qelAllocSameObjectPool(8, 3, Counting::allocate, Counting::release), nullptr);
    EXPECT_EQ(Counting::releases, 2);  // the two it got went back

    Counting::reset();
    QEL_SAME_OBJECT_POOL* pool = qelAllocSameObjectPool(8, 3, Counting::allocate, Counting::release);
    ASSERT_NE(pool, nullptr);
    void* blocks[3];
    for (void*& b : blocks) b = qelSameObjectPoolAlloc(pool);
    Counting::refuseAfter = 4;  // a refill gets one block, then null
    EXPECT_EQ(qelSameObjectPoolAlloc(pool), nullptr);
    EXPECT_EQ(pool->mFreeCount, 0u);
    qelSameObjectPoolRecycle(pool, blocks[0]);
    Counting::refuseAfter = Counting::allocations;  // nothing more
    EXPECT_EQ(qelSameObjectPoolReserve(pool), eqelFailed);
    EXPECT_EQ(pool->mFreeCount, 1u);
    EXPECT_EQ(qelSameObjectPoolAlloc(pool), blocks[0]);
    Counting::refuseAfter = -1;
    void* kept = qelSameObjectPoolAlloc(pool);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(pool->mFreeCount, 2u);
    for (void* b : blocks) qelSameObjectPoolRecycle(pool, b);
    qelFreeSameObjectPool(&pool);
    // A block handed out is not the pool's to release.
    EXPECT_EQ(Counting::releases, Counting::allocations - 1);
    Counting::release(kept);
}

TEST(SameObjectPool, LibraryHeapFailures) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_SAME_OBJECT_POOL* pool = qelAllocSameObjectPool(16, 4, nullptr, nullptr);
        EXPECT_EQ(pool == nullptr, failure.fired());
        if (pool != nullptr) qelFreeSameObjectPool(&pool);
    });

    // A refill of an empty list and a top-up, on the library's heap, with
    // each of their allocations failing in turn: null or eqelFailed, the
    // free list as it was, and nothing the failed batch took left behind.
    QEL_SAME_OBJECT_POOL* pool = qelAllocSameObjectPool(16, 4, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    std::vector<void*> out;
    while (pool->mFreeCount != 0) out.push_back(qelSameObjectPoolAlloc(pool));
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        void* block = qelSameObjectPoolAlloc(pool);
        EXPECT_EQ(block == nullptr, failure.fired());
        if (block == nullptr) {
            EXPECT_EQ(pool->mFreeCount, 0u);
            return;
        }
        EXPECT_EQ(pool->mFreeCount, 3u);
        // Hand the batch out again, so that the next run refills once more.
        out.push_back(block);
        while (pool->mFreeCount != 0) out.push_back(qelSameObjectPoolAlloc(pool));
    });
    qelSameObjectPoolRecycle(pool, out.back());
    out.pop_back();
    void* const kept = pool->mHead;
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        const int32_t r = qelSameObjectPoolReserve(pool);
        EXPECT_EQ(r == eqelFailed, failure.fired());
        if (r == eqelFailed) {
            EXPECT_EQ(pool->mFreeCount, 1u);
            EXPECT_EQ(pool->mHead, kept);
            EXPECT_EQ(pool->mTail, kept);
            return;
        }
        EXPECT_EQ(r, 1);
        EXPECT_EQ(pool->mFreeCount, 4u);
        EXPECT_EQ(pool->mHead, kept);
        // Back to one free block for the next run.
        qelSameObjectPoolAlloc(pool);
        while (pool->mFreeCount != 0) out.push_back(qelSameObjectPoolAlloc(pool));
        qelSameObjectPoolRecycle(pool, kept);
    });
    for (void* b : out) qelSameObjectPoolRecycle(pool, b);
    qelFreeSameObjectPool(&pool);
}

TEST(UniqueID, HoldsA400ByteStream) {
    QEL_UNIQUE_ID* id = qelAllocUniqueID();
    ASSERT_NE(id, nullptr);
    ASSERT_NE(id->mStream, nullptr);
    EXPECT_EQ(id->mStream->mSize, 400u);
    EXPECT_EQ(qelFreeUniqueID(&id), eqelSucceeded);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(qelFreeUniqueID(&id), eqelArgumentError);
    EXPECT_EQ(qelFreeUniqueID(nullptr), eqelArgumentError);
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_UNIQUE_ID* p = qelAllocUniqueID();
        EXPECT_EQ(p == nullptr, failure.fired());
        if (p != nullptr) qelFreeUniqueID(&p);
    });
}

}  // namespace
