/* The container records as C sees them: on 32-bit targets, every field at
   its documented offset and every record of its documented size. */
#include <qelkit/qelkit.h>

#include "layout.h"

/* Checks the records in two stages. Where pointers are 4 bytes it compares each record's field
   offsets and total size with fixed numbers; on other hosts that stage is skipped. The second
   stage runs everywhere and drives a string table, a queue and an object pool through allocation,
   use and release. Both stages add to the failures count of layout.h, so one run reports every
   mismatch before the exit status is formed. */
int main(void) {
    if (sizeof(void *) == 4) {
        CHECK(offsetof(QEL_ARRAYONEBYONE, mBuff) == 0);
        CHECK(offsetof(QEL_ARRAYONEBYONE, mFreeIds) == 4);
        CHECK(offsetof(QEL_ARRAYONEBYONE, mOffset) == 8);
        CHECK(offsetof(QEL_ARRAYONEBYONE, mCapacity) == 12);
        CHECK(offsetof(QEL_ARRAYONEBYONE, mStep) == 16);
        CHECK(offsetof(QEL_ARRAYONEBYONE, mDynamic) == 20);
        /* The size check completes the offset checks: a field added after mDynamic would move no
           offset but would raise the 24. The same pairing closes each record below. */
        CHECK(sizeof(QEL_ARRAYONEBYONE) == 24);

        CHECK(offsetof(QEL_STACK, mData) == 0);
        CHECK(offsetof(QEL_STACK, mSize) == 4);
        CHECK(offsetof(QEL_STACK, mCount) == 8);
        CHECK(offsetof(QEL_STACK, mElementSize) == 12);
        CHECK(sizeof(QEL_STACK) == 16);

        CHECK(offsetof(QEL_QUEUE, mData) == 0);
        CHECK(offsetof(QEL_QUEUE, mSize) == 4);
        /* The write offset comes before the read offset here, while the circular stream below has
           its read position first. Code that handles both records must not assume one order. */
        CHECK(offsetof(QEL_QUEUE, mWriteOffset) == 8);
        CHECK(offsetof(QEL_QUEUE, mReadOffset) == 12);
        CHECK(offsetof(QEL_QUEUE, mElementSize) == 16);
        CHECK(offsetof(QEL_QUEUE, mCount) == 20);
        CHECK(sizeof(QEL_QUEUE) == 24);

        CHECK(offsetof(QEL_CIRCULARMEMORYSTREAM, mData) == 0);
        CHECK(offsetof(QEL_CIRCULARMEMORYSTREAM, mSize) == 4);
        CHECK(offsetof(QEL_CIRCULARMEMORYSTREAM, mReadPos) == 8);
        CHECK(offsetof(QEL_CIRCULARMEMORYSTREAM, mWritePos) == 12);
        CHECK(offsetof(QEL_CIRCULARMEMORYSTREAM, mFill) == 16);
        CHECK(sizeof(QEL_CIRCULARMEMORYSTREAM) == 20);

        CHECK(offsetof(QEL_SINGLELIST, mData) == 0);
        CHECK(offsetof(QEL_SINGLELIST, mSize) == 4);
        CHECK(offsetof(QEL_SINGLELIST, mNext) == 8);
        CHECK(sizeof(QEL_SINGLELIST) == 12);

        /* Eleven slots of 4 bytes make 44. Swapping two of them would leave the size at 44, so
           only the offset checks can notice a changed order. */
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mBegin) == 0);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mTail) == 4);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mGetNext) == 8);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mGetBegin) == 12);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mGetTail) == 16);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mIsEnd) == 20);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mPushBack) == 24);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mErase) == 28);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mSetBuffer) == 32);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mGetBuffer) == 36);
        CHECK(offsetof(QEL_SINGLELIST_OBJECT, mIsEmpty) == 40);
        CHECK(sizeof(QEL_SINGLELIST_OBJECT) == 44);

        /* The key leads this node and the links close it. The red-black node below starts with its
           links and has its key at 16, so a pointer to one cannot be read as the other. */
        CHECK(offsetof(QEL_2TREE_NODE, mKey) == 0);
        CHECK(offsetof(QEL_2TREE_NODE, mData) == 4);
        CHECK(offsetof(QEL_2TREE_NODE, mDataSize) == 8);
        CHECK(offsetof(QEL_2TREE_NODE, mLeft) == 12);
        CHECK(offsetof(QEL_2TREE_NODE, mRight) == 16);
        CHECK(sizeof(QEL_2TREE_NODE) == 20);

        CHECK(offsetof(QEL_2TREE_ROOT, mKeySize) == 0);
        CHECK(offsetof(QEL_2TREE_ROOT, mCompare) == 4);
        CHECK(offsetof(QEL_2TREE_ROOT, mKeyPool) == 8);
        CHECK(offsetof(QEL_2TREE_ROOT, mNodePool) == 12);
        CHECK(offsetof(QEL_2TREE_ROOT, mRoot) == 16);
        CHECK(offsetof(QEL_2TREE_ROOT, mSentinel) == 20);
        CHECK(offsetof(QEL_2TREE_ROOT, mPoolReserve) == 24);
        CHECK(offsetof(QEL_2TREE_ROOT, mUserValue) == 28);
        CHECK(sizeof(QEL_2TREE_ROOT) == 32);

        CHECK(offsetof(QEL_2TREE_EXIST, mFound) == 0);
        CHECK(offsetof(QEL_2TREE_EXIST, mParent) == 4);
        CHECK(offsetof(QEL_2TREE_EXIST, mNode) == 8);
        CHECK(offsetof(QEL_2TREE_EXIST, mLink) == 12);
        CHECK(sizeof(QEL_2TREE_EXIST) == 16);

        CHECK(offsetof(QEL_REDBLACK_NODE, mLeft) == 0);
        CHECK(offsetof(QEL_REDBLACK_NODE, mRight) == 4);
        CHECK(offsetof(QEL_REDBLACK_NODE, mParent) == 8);
        CHECK(offsetof(QEL_REDBLACK_NODE, mColor) == 12);
        CHECK(offsetof(QEL_REDBLACK_NODE, mKey) == 16);
        CHECK(offsetof(QEL_REDBLACK_NODE, mValue) == 20);
        CHECK(sizeof(QEL_REDBLACK_NODE) == 24);

        CHECK(offsetof(QEL_REDBLACK_ROOT, mNil) == 0);
        /* The gap of 24 before mRoot equals the size of QEL_REDBLACK_NODE, so mNil takes the room
           of a whole node inside the root and not that of a pointer. If the node grew to 28 bytes,
           mRoot would move to 28 and the root from 44 to 48, so the two records have to change
           together. */
        CHECK(offsetof(QEL_REDBLACK_ROOT, mRoot) == 24);
        CHECK(offsetof(QEL_REDBLACK_ROOT, mNodePool) == 28);
        CHECK(offsetof(QEL_REDBLACK_ROOT, mCount) == 32);
        CHECK(offsetof(QEL_REDBLACK_ROOT, mUserValue) == 36);
        CHECK(offsetof(QEL_REDBLACK_ROOT, mRelease) == 40);
        CHECK(sizeof(QEL_REDBLACK_ROOT) == 44);

        CHECK(offsetof(QEL_ST_HASH_TYPE, mCompare) == 0);
        CHECK(offsetof(QEL_ST_HASH_TYPE, mHash) == 4);
        CHECK(sizeof(QEL_ST_HASH_TYPE) == 8);
        CHECK(offsetof(QEL_ST_TABLE, mType) == 0);
        CHECK(offsetof(QEL_ST_TABLE, mNumBins) == 4);
        CHECK(offsetof(QEL_ST_TABLE, mNumEntries) == 8);
        CHECK(offsetof(QEL_ST_TABLE, mBins) == 12);
        CHECK(sizeof(QEL_ST_TABLE) == 16);
        /* The hash is kept in the entry ahead of the key, and mNext closes the record at 12,
           giving four slots and 16 bytes. */
        CHECK(offsetof(QEL_ST_ENTRY, mHash) == 0);
        CHECK(offsetof(QEL_ST_ENTRY, mKey) == 4);
        CHECK(offsetof(QEL_ST_ENTRY, mRecord) == 8);
        CHECK(offsetof(QEL_ST_ENTRY, mNext) == 12);
        CHECK(sizeof(QEL_ST_ENTRY) == 16);

        CHECK(offsetof(QEL_SAME_OBJECT_POOL, mReserveCount) == 0);
        CHECK(offsetof(QEL_SAME_OBJECT_POOL, mFreeCount) == 4);
        CHECK(offsetof(QEL_SAME_OBJECT_POOL, mObjectSize) == 8);
        CHECK(offsetof(QEL_SAME_OBJECT_POOL, mHead) == 12);
        CHECK(offsetof(QEL_SAME_OBJECT_POOL, mTail) == 16);
        CHECK(offsetof(QEL_SAME_OBJECT_POOL, mAllocate) == 20);
        CHECK(offsetof(QEL_SAME_OBJECT_POOL, mRelease) == 24);
        CHECK(sizeof(QEL_SAME_OBJECT_POOL) == 28);

        /* With a single field the offset is 0 by definition, so the size of 4 is what really pins
           this record. */
        CHECK(offsetof(QEL_UNIQUE_ID, mStream) == 0);
        CHECK(sizeof(QEL_UNIQUE_ID) == 4);
    }
    {
        /* Called from C through the full library: a table, a queue, a pool. */
        QEL_ST_DATA record = 0;
        QEL_ST_TABLE *table = st_init_strtable();
        QEL_QUEUE *queue = qelAllocQueue(2, 4);
        QEL_SAME_OBJECT_POOL *pool = qelAllocSameObjectPool(8, 2, NULL, NULL);
        /* out starts at 0, so the 41 compared below can only have come out of the queue. */
        uint32_t v = 41, out = 0;
        void *block;
        CHECK(table != NULL && queue != NULL && pool != NULL);
        /* Keys travel as QEL_ST_DATA, so the string pointer is cast. Inserting a new key gives 0,
           whereas a lookup that finds its key gives 1. The literal outlives the table, so nothing
           has to be released for it. */
        CHECK(st_insert(table, (QEL_ST_DATA) "key", 7) == 0);
        /* && orders the two halves: record is read after the lookup has filled it. It began as 0,
           so 7 is the stored value. */
        CHECK(st_lookup(table, (QEL_ST_DATA) "key", &record) == 1 && record == 7);
        /* The table is passed by value, so the variable still holds the old address afterwards and
           must not be used again. The queue and the pool are freed through the address of their
           pointer, which comes back NULL. */
        st_free_table(table);
        /* The push has to come first, and && skips the read if it fails, in which case out stays 0
           and the next check fails too. */
        CHECK(qelQueueDynamicPush(queue, &v) == eqelSucceeded && qelQueueTop(queue, &out) == eqelSucceeded);
        CHECK(out == 41);
        CHECK(qelFreeQueue(&queue) == eqelSucceeded && queue == NULL);
        block = qelSameObjectPoolAlloc(pool);
        CHECK(block != NULL);
        /* The block goes back to its pool while the pool still exists; after qelFreeSameObjectPool
           there would be nothing to return it to. */
        qelSameObjectPoolRecycle(pool, block);
        CHECK(qelFreeSameObjectPool(&pool) == eqelSucceeded && pool == NULL);
    }
    /* On hosts with wider pointers this result rests on the calls from C alone. */
    return LAYOUT_RESULT();
}
