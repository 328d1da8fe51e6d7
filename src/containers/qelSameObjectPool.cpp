// The same-object pool (blocks of one size on a free list, refilled in
// batches) and the unique-ID holder.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include "containers/qelPoolPair.h"

namespace {

// A free block's first word is the link to the next free block.
inline void*& linkOf(void* object) { return *static_cast<void**>(object); }

// A block must have room for the link it holds while free: with 8-byte pointers, an object size of
// 3 gives blocks of 8 bytes.
inline uint32_t blockBytes(const QEL_SAME_OBJECT_POOL* pool) {
    return pool->mObjectSize < sizeof(void*) ? uint32_t(sizeof(void*)) : pool->mObjectSize;
}

inline void* take(const QEL_SAME_OBJECT_POOL* pool) {
    // The default pair is the library's own heap: no call through the pointer.
    if (pool->mAllocate == qelMallocAdapter) return qelAllocateFast(blockBytes(pool));
    return pool->mAllocate(blockBytes(pool));
}

void releaseChain(const QEL_SAME_OBJECT_POOL* pool, void* first) {
    while (first != nullptr) {
        // The link lies inside the block, so it is read before the block is released.
        void* next = linkOf(first);
        pool->mRelease(first);
        first = next;
    }
}

// Adds at the end and keeps the chain closed with null, which releaseChain relies on to stop. A
// null last marks an empty chain.
void append(void*& first, void*& last, void* object) {
    linkOf(object) = nullptr;
    if (last == nullptr) first = object;
    else linkOf(last) = object;
    last = object;
}

// Allocates n blocks into a chain of their own. All or nothing: when the
// allocation function returns null, what it gave so far goes back and the
// result is false.
bool makeChain(const QEL_SAME_OBJECT_POOL* pool, uint32_t n, void** pFirst, void** pLast) {
    void* first = nullptr;
    void* last = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        void* object = take(pool);
        if (object == nullptr) {
            releaseChain(pool, first);
            return false;
        }
        append(first, last, object);
    }
    *pFirst = first;
    *pLast = last;
    return true;
}

// Appends n new blocks behind the free list's tail.
bool topUp(QEL_SAME_OBJECT_POOL* pool, uint32_t n) {
    void* first;
    void* last;
    // n must not be zero, or the tail would become null. On failure the pool is unchanged.
    if (!makeChain(pool, n, &first, &last)) return false;
    if (pool->mFreeCount == 0 || pool->mHead == nullptr) pool->mHead = first;
    else linkOf(pool->mTail) = first;
    pool->mTail = last;
    pool->mFreeCount += n;
    return true;
}

}  // namespace

namespace qelkit::containers {

// Fills two empty pools by allocating in turns, so a reserve of 3 gives the order a, b, a, b, a,
// b, and the nth blocks of both lists are allocated one after the other. It applies only if both
// pools are empty, share the same nonzero reserve and use the default heap; otherwise neither is
// touched.
PairRefill refillSideBySide(QEL_SAME_OBJECT_POOL* a, QEL_SAME_OBJECT_POOL* b) {
    if (a->mFreeCount != 0 || b->mFreeCount != 0 || a->mReserveCount != b->mReserveCount ||
        a->mReserveCount == 0 || a->mAllocate != qelMallocAdapter || b->mAllocate != qelMallocAdapter)
        return PairRefill::kNotNeeded;
    void *firstA = nullptr, *lastA = nullptr, *firstB = nullptr, *lastB = nullptr;
    for (uint32_t i = 0; i < a->mReserveCount; ++i) {
        void* x = take(a);
        void* y = x != nullptr ? take(b) : nullptr;
        // A null y covers failure of either allocation. x is not in a chain yet, so it has to be
        // released by itself before the two chains go back.
        if (y == nullptr) {
            if (x != nullptr) a->mRelease(x);
            releaseChain(a, firstA);
            releaseChain(b, firstB);
            return PairRefill::kOutOfMemory;
        }
        append(firstA, lastA, x);
        append(firstB, lastB, y);
    }
    // The pools are written only once every block exists. Plain assignment is enough since both
    // lists were empty.
    a->mHead = firstA;
    a->mTail = lastA;
    a->mFreeCount = a->mReserveCount;
    b->mHead = firstB;
    b->mTail = lastB;
    b->mFreeCount = b->mReserveCount;
    return PairRefill::kDone;
}

}  // namespace qelkit::containers

extern "C" {

QEL_SAME_OBJECT_POOL* QELAPI qelAllocSameObjectPool(uint32_t objectSize, uint32_t reserveCount,
                                                    QEL_POOL_ALLOCATE allocate,
                                                    QEL_POOL_RELEASE release) {
    auto* pool = static_cast<QEL_SAME_OBJECT_POOL*>(qelAllocate(sizeof(QEL_SAME_OBJECT_POOL)));
    if (pool == nullptr) return nullptr;
    // Leaving out both functions selects the default pair. Leaving out just one is refused below,
    // as is a reserve of zero.
    if (allocate == nullptr && release == nullptr) {
        allocate = qelMallocAdapter;
        release = qelFreeAdapter;
    }
    if (allocate == nullptr || release == nullptr || reserveCount == 0) {
        qelFree(&pool);
        return nullptr;
    }
    pool->mReserveCount = reserveCount;
    pool->mObjectSize = objectSize;
    pool->mAllocate = allocate;
    pool->mRelease = release;
    // The first reserve is allocated here, so the first reserveCount requests need no new blocks.
    // A failed topUp has already given back its blocks, leaving just the record to free.
    if (!topUp(pool, reserveCount)) {
        qelFree(&pool);
        return nullptr;
    }
    return pool;
}

// Releases the blocks on the free list only. Blocks handed out are not tracked: with 4 allocated
// and 1 still in use, 3 are released, so users must recycle theirs first.
QEL_RESULT QELAPI qelFreeSameObjectPool(QEL_SAME_OBJECT_POOL** ppPool) {
    if (ppPool == nullptr || *ppPool == nullptr) return eqelFailed;
    QEL_SAME_OBJECT_POOL* pool = *ppPool;
    void* object = pool->mFreeCount != 0 ? pool->mHead : nullptr;
    for (uint32_t i = 0; i < pool->mFreeCount && object != nullptr; ++i) {
        void* next = linkOf(object);
        pool->mRelease(object);
        object = next;
    }
    return qelFree(ppPool);
}

void* QELCAPI qelSameObjectPoolAlloc(QEL_SAME_OBJECT_POOL* pool) {
    // An empty pool grows by a whole reserve at once; if that fails, the caller gets null.
    if (pool->mFreeCount == 0) {
        if (pool->mReserveCount == 0 || !topUp(pool, pool->mReserveCount)) return nullptr;
    }
    void* object = pool->mHead;
    // The block is not cleared: its first word still holds the old link when the caller receives
    // it.
    pool->mHead = linkOf(object);
    // Once the last block leaves, the tail would otherwise still point at memory the caller now
    // owns.
    if (--pool->mFreeCount == 0) {
        pool->mHead = nullptr;
        pool->mTail = nullptr;
    }
    return object;
}

// Puts the block at the front, so the next request returns it first, while refills go behind the
// tail. The first word is overwritten. The block must come from this pool and not already be free,
// as recycling the head again would link it to itself.
void QELAPI qelSameObjectPoolRecycle(QEL_SAME_OBJECT_POOL* pool, void* object) {
    linkOf(object) = pool->mFreeCount != 0 ? pool->mHead : nullptr;
    if (pool->mFreeCount == 0) pool->mTail = object;
    pool->mHead = object;
    ++pool->mFreeCount;
}

// Tops the free list up to the reserve: with a reserve of 8 and 3 free, 5 blocks are added.
// Returns 1 if blocks were added, 0 if there were already enough, and eqelFailed if allocation
// failed.
int32_t QELAPI qelSameObjectPoolReserve(QEL_SAME_OBJECT_POOL* pool) {
    if (pool->mFreeCount >= pool->mReserveCount) return 0;
    if (!topUp(pool, pool->mReserveCount - pool->mFreeCount)) return eqelFailed;
    return 1;
}

QEL_UNIQUE_ID* QELAPI qelAllocUniqueID(void) {
    auto* id = static_cast<QEL_UNIQUE_ID*>(qelAllocate(sizeof(QEL_UNIQUE_ID)));
    if (id == nullptr) return nullptr;
    id->mStream = qelAllocMemoryStream(400);
    // A holder is never handed out without its stream.
    if (id->mStream == nullptr) {
        qelFree(&id);
        return nullptr;
    }
    return id;
}

QEL_RESULT QELAPI qelFreeUniqueID(QEL_UNIQUE_ID** ppUniqueID) {
    if (ppUniqueID == nullptr || *ppUniqueID == nullptr || (*ppUniqueID)->mStream == nullptr)
        return eqelArgumentError;
    // The stream goes first, because its pointer is stored in the record freed next.
    qelFreeMemoryStream(&(*ppUniqueID)->mStream);
    return qelFree(ppUniqueID);
}

}  // extern "C"
