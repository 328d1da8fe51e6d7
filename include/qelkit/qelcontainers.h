/*
 * qelkit_c containers: the data structures a program keeps in memory. The
 * buffer, the memory stream and its adapter; the fixed-element array, ring
 * queues, element stacks, the deque and the circular memory stream; the singly
 * linked list, the binary search tree and the red-black tree record; the st_
 * hash table for numbers and strings; the same-object pool, the unique-ID
 * holder and the growable string.
 *
 * Pattern of every record: qelAllocXxx returns a zero-filled, ready record or
 * null; qelFreeXxx(&p) releases it with everything it owns and sets p to null.
 */
#ifndef QELKIT_QELCONTAINERS_H
#define QELKIT_QELCONTAINERS_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ----------------------------------------------------------------- buffer */

/* An owned block of bytes of a size fixed at creation. */
typedef struct QEL_BUFFER {
    uint8_t *mData;
    uint32_t mSize;
} QEL_BUFFER;

/* A buffer of size bytes, holding a copy of data or zeros; size 0: null. */
QEL_BUFFER *QELAPI qelAllocBuffer(const void *data, uint32_t size);
QEL_BUFFER *QELAPI qelAllocBufferCopy(const QEL_BUFFER *source);
QEL_RESULT QELAPI qelFreeBuffer(QEL_BUFFER **ppBuffer);
QEL_RESULT QELAPI qelBufferSet(QEL_BUFFER *buffer, const void *data, uint32_t count);
QEL_RESULT QELAPI qelBufferSetOffset(QEL_BUFFER *buffer, const void *data, uint32_t count,
                                     uint32_t offset);
QEL_RESULT QELAPI qelBufferGet(const QEL_BUFFER *buffer, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelBufferGetOffset(const QEL_BUFFER *buffer, void *dst, uint32_t count,
                                     uint32_t offset);
QEL_RESULT QELAPI qelBufferResize(QEL_BUFFER *buffer, uint32_t newSize);
uint32_t QELAPI qelBufferSize(const QEL_BUFFER *buffer);
uint8_t *QELAPI qelBufferPointer(const QEL_BUFFER *buffer);

/* ----------------------------------------------------------- memory stream */

/*
 * A block of bytes with a read/write position: the library's in-memory file.
 * The end of the stream is the end of the block. A memory stream owns its
 * block; an adapter is the same record laid over memory that stays the
 * caller's (the caller keeps it valid and its size unchanged).
 */
typedef struct QEL_MEMORYSTREAM {
    uint8_t *mData;
    uint32_t mSize;
    uint32_t mSeekPoint;
} QEL_MEMORYSTREAM;

typedef QEL_MEMORYSTREAM QEL_MEMORYSTREAM_ADAPTER;

/* Seek origins; the generic stream uses the same three values. Offsets are
   unsigned: a backward move is the two's complement of the distance. */
typedef enum QEL_MEMORYSTREAM_SEEK {
    eqelMemoryStreamSeekSet = 0,
    eqelMemoryStreamSeekCurrent = 1,
    eqelMemoryStreamSeekEnd = 2
} QEL_MEMORYSTREAM_SEEK;

/* A stream over size zero bytes, position 0; size 0: null. */
QEL_MEMORYSTREAM *QELAPI qelAllocMemoryStream(uint32_t size);
/* An owned copy of the source's whole block, at the source's position. */
QEL_MEMORYSTREAM *QELAPI qelAllocMemoryStreamCopy(const QEL_MEMORYSTREAM *source);
QEL_RESULT QELAPI qelFreeMemoryStream(QEL_MEMORYSTREAM **ppStream);

/* Adapters over the caller's memory; releasing one leaves the memory alone. */
void QELAPI qelMemoryStreamAdapterInit(QEL_MEMORYSTREAM_ADAPTER *adapter, void *memory,
                                       uint32_t size);
QEL_MEMORYSTREAM_ADAPTER *QELAPI qelAllocMemoryStreamAdapter(void *memory, uint32_t size);
QEL_MEMORYSTREAM_ADAPTER *QELCAPI qelAllocMemoryStreamAdapterCopy(
    const QEL_MEMORYSTREAM_ADAPTER *source);
QEL_RESULT QELAPI qelFreeMemoryStreamAdapter(QEL_MEMORYSTREAM_ADAPTER **ppAdapter);

/* Position. A seek beyond the end or across the overflow test fails and leaves
   the position alone; seeking to exactly the end is allowed. */
QEL_RESULT QELAPI qelMemoryStreamSeek(QEL_MEMORYSTREAM *stream, uint32_t offset, uint32_t origin);
/* Moves the position back by count (at most 0x80000000). */
QEL_RESULT QELAPI qelMemoryStreamPopBack(QEL_MEMORYSTREAM *stream, uint32_t count);
uint32_t QELAPI qelMemoryStreamGetSeekPoint(const QEL_MEMORYSTREAM *stream);
uint32_t QELAPI qelMemoryStreamNowOffset(const QEL_MEMORYSTREAM *stream);
uint8_t *QELAPI qelMemoryStreamPointer(const QEL_MEMORYSTREAM *stream);

/* Reading and writing at the position. A read at the end gives
   eqelBufferTooSmall; a short read before it succeeds with the smaller count.
   Writes never grow the block, except the dynamic write (memory streams only),
   which grows it once by the library's growth rule. */
QEL_RESULT QELAPI qelMemoryStreamRead(QEL_MEMORYSTREAM *stream, void *dst, uint32_t count,
                                      uint32_t *pRead);
QEL_RESULT QELAPI qelMemoryStreamGet8(QEL_MEMORYSTREAM *stream, uint8_t *pByte);
QEL_RESULT QELAPI qelMemoryStreamWrite(QEL_MEMORYSTREAM *stream, const void *data, uint32_t count);
QEL_RESULT QELAPI qelMemoryStreamPut8(QEL_MEMORYSTREAM *stream, uint32_t value);
QEL_RESULT QELAPI qelMemoryStreamDynamicWrite(QEL_MEMORYSTREAM *stream, const void *data,
                                              uint32_t count);
/* Copies out of the block from its start: mode 0 the whole block, 1 as much as
   dst holds, 3 the bytes before the position. */
QEL_RESULT QELAPI qelMemoryStreamWriteToMemory(const QEL_MEMORYSTREAM *stream, void *dst,
                                               uint32_t dstSize, uint32_t mode);

/* Whole-block operations. Resize and the loads are for memory streams only and
   leave the position where it was, even beyond a smaller block's end. */
QEL_RESULT QELAPI qelMemoryStreamResize(QEL_MEMORYSTREAM *stream, uint32_t newSize);
QEL_RESULT QELAPI qelMemoryStreamClear(QEL_MEMORYSTREAM *stream);
QEL_RESULT QELAPI qelMemoryStreamLoadFromMemory(QEL_MEMORYSTREAM *stream, const void *data,
                                                uint32_t size);
/* mode 0: a file larger than limit fails; mode 1: the file is cut to limit. */
QEL_RESULT QELAPI qelMemoryStreamLoadFromFile(QEL_MEMORYSTREAM *stream, const char *path,
                                              uint32_t limit, uint32_t mode);
/* Replaces the file with the block (flag 0) or the bytes before the position. */
QEL_RESULT QELAPI qelMemoryStreamDump(const QEL_MEMORYSTREAM *stream, const char *path,
                                      int32_t flag);

/* ------------------------------------------------- fixed-element array */

struct QEL_STACK;

/*
 * A slot allocator: a buffer of mCapacity slots of mOffset bytes and a stack
 * of the free slot indices. Storing takes the lowest free index first on a
 * fresh array and returns it; the caller keeps the index to read the slot or
 * to give it back. A dynamic array grows by mStep slots when it is full.
 */
typedef struct QEL_ARRAYONEBYONE {
    QEL_BUFFER *mBuff;
    struct QEL_STACK *mFreeIds;
    uint32_t mOffset;
    uint32_t mCapacity;
    uint32_t mStep;
    uint8_t mDynamic;
} QEL_ARRAYONEBYONE;

/* Null when elementSize x count is 0 or beyond 32 bits, or out of memory. */
QEL_ARRAYONEBYONE *QELAPI qelAllocArrayOneByOneStatic(uint32_t elementSize, uint32_t count);
QEL_ARRAYONEBYONE *QELAPI qelAllocArrayOneByOneDynamic(uint32_t elementSize, uint32_t count,
                                                       uint32_t step);
QEL_RESULT QELAPI qelFreeArrayOneByOne(QEL_ARRAYONEBYONE **ppArray);
/* The slot index (0 or more), or eqelFailed: size above the element size,
   null data with a nonzero size, a full static array, or a dynamic array that cannot grow (step 0, more than
   0x7FFFFFFF slots, or out of memory; the array is then as it was). */
int32_t QELAPI qelArrayOneByOnePushSafe(QEL_ARRAYONEBYONE *array, const void *data, uint32_t size);
int32_t QELAPI qelArrayOneByOnePush(QEL_ARRAYONEBYONE *array, const void *data);
/* Gives a slot back. The index is not checked: giving one back twice makes it
   be handed out twice. eqelFailed when the free stack cannot grow. */
QEL_RESULT QELAPI qelArrayOneByOnePop(QEL_ARRAYONEBYONE *array, uint32_t id);
/* Copies the slot's mOffset bytes to dst; a slot outside: eqelBufferTooSmall;
   a null dst: eqelArgumentError. */
QEL_RESULT QELAPI qelArrayOneByOneReference(const QEL_ARRAYONEBYONE *array, uint32_t id, void *dst);
uint32_t QELAPI qelArrayOneByOneSize(const QEL_ARRAYONEBYONE *array);
uint32_t QELAPI qelArrayOneByOneCapacity(const QEL_ARRAYONEBYONE *array);
uint32_t QELAPI qelArrayOneByOneOffset(const QEL_ARRAYONEBYONE *array);
/* The free stack's spare room in indices. */
uint32_t QELAPI qelArrayOneByOneRestSize(const QEL_ARRAYONEBYONE *array);

/* ------------------------- queue, stack, deque, circular memory stream */

/* Elements of mElementSize bytes from the start of the block; element i
   (0 = bottom) at byte i x mElementSize. Capacity: mSize / mElementSize. */
typedef struct QEL_STACK {
    uint8_t *mData;
    uint32_t mSize;
    uint32_t mCount;
    uint32_t mElementSize;
} QEL_STACK;

/* A ring of elements. mWriteOffset may stand at mSize after a push; the next
   push wraps it to 0. mReadOffset wraps as soon as it reaches mSize. */
typedef struct QEL_QUEUE {
    uint8_t *mData;
    uint32_t mSize;
    uint32_t mWriteOffset;
    uint32_t mReadOffset;
    uint32_t mElementSize;
    uint32_t mCount;
} QEL_QUEUE;

/* A byte ring with separate read and write positions. */
typedef struct QEL_CIRCULARMEMORYSTREAM {
    uint8_t *mData;
    uint32_t mSize;
    uint32_t mReadPos;
    uint32_t mWritePos;
    uint32_t mFill;
} QEL_CIRCULARMEMORYSTREAM;

/* The deque has no implementation: qelAllocDeque always returns null. */
typedef struct QEL_DEQUE QEL_DEQUE;

/* Null when count x elementSize is 0 or beyond 32 bits, or out of memory. */
QEL_STACK *QELAPI qelAllocStack(uint32_t count, uint32_t elementSize);
QEL_RESULT QELAPI qelFreeStack(QEL_STACK **ppStack);
/* Full, or a null element: eqelFailed. The dynamic push grows a full stack by
   the library's growth rule first; eqelFailed, stack unchanged, when it
   cannot. */
QEL_RESULT QELAPI qelStackPush(QEL_STACK *stack, const void *element);
QEL_RESULT QELAPI qelStackDynamicPush(QEL_STACK *stack, const void *element);
/* Empty, or a null dst: eqelFailed. */
QEL_RESULT QELAPI qelStackTop(const QEL_STACK *stack, void *dst);
void QELAPI qelStackPop(QEL_STACK *stack);
void QELAPI qelStackClear(QEL_STACK *stack);
int32_t QELAPI qelStackIsEmpty(const QEL_STACK *stack);
uint32_t QELAPI qelStackSize(const QEL_STACK *stack);
uint32_t QELAPI qelStackCapacity(const QEL_STACK *stack);
uint32_t QELAPI qelStackRestSize(const QEL_STACK *stack);
uint8_t *QELAPI qelStackPointer(const QEL_STACK *stack);

QEL_QUEUE *QELAPI qelAllocQueue(uint32_t count, uint32_t elementSize);
QEL_RESULT QELAPI qelFreeQueue(QEL_QUEUE **ppQueue);
/* Full, or a null element: eqelFailed. The dynamic push grows a full queue
   (the elements keep their order); eqelFailed, queue unchanged, when it
   cannot. */
QEL_RESULT QELAPI qelQueuePush(QEL_QUEUE *queue, const void *element);
QEL_RESULT QELAPI qelQueueDynamicPush(QEL_QUEUE *queue, const void *element);
/* The front element; empty, or a null dst: eqelFailed. */
QEL_RESULT QELAPI qelQueueTop(const QEL_QUEUE *queue, void *dst);
void QELAPI qelQueuePop(QEL_QUEUE *queue);
/* A null queue is accepted. */
void QELAPI qelQueueClear(QEL_QUEUE *queue);
uint32_t QELAPI qelQueueSize(const QEL_QUEUE *queue);
int32_t QELAPI qelQueueIsEmpty(const QEL_QUEUE *queue);

/* Capacity 0 or out of memory: null. */
QEL_CIRCULARMEMORYSTREAM *QELAPI qelAllocCircularMemoryStream(uint32_t capacity);
/* A stream of the source's capacity with its contents and positions. */
QEL_CIRCULARMEMORYSTREAM *QELAPI qelAllocCircularMemoryStreamCopy(
    const QEL_CIRCULARMEMORYSTREAM *source);
QEL_RESULT QELAPI qelFreeCircularMemoryStream(QEL_CIRCULARMEMORYSTREAM **ppStream);
/* All count bytes or none: less free room than count is eqelFailed. */
QEL_RESULT QELAPI qelCircularMemoryStreamWrite(QEL_CIRCULARMEMORYSTREAM *stream, const void *data,
                                               uint32_t count);
/* Up to count bytes, the number in *pRead; nothing stored: eqelFailed.
   Reference is the same read that leaves the bytes in the stream. */
QEL_RESULT QELAPI qelCircularMemoryStreamRead(QEL_CIRCULARMEMORYSTREAM *stream, void *dst,
                                              uint32_t count, uint32_t *pRead);
QEL_RESULT QELAPI qelCircularMemoryStreamReference(const QEL_CIRCULARMEMORYSTREAM *stream,
                                                   void *dst, uint32_t count, uint32_t *pRead);
QEL_RESULT QELAPI qelCircularMemoryStreamClear(QEL_CIRCULARMEMORYSTREAM *stream);

QEL_DEQUE *QELAPI qelAllocDeque(uint32_t count, uint32_t elementSize);
/* Releases a record that begins with its block pointer, as for the
   circular memory stream. */
QEL_RESULT QELAPI qelFreeDeque(QEL_DEQUE **ppDeque);

/* -------------------------------------------------- singly linked list */

/* One node: an owned block of mSize bytes and the next node. */
typedef struct QEL_SINGLELIST {
    uint8_t *mData;
    uint32_t mSize;
    struct QEL_SINGLELIST *mNext;
} QEL_SINGLELIST;

struct QEL_SINGLELIST_OBJECT;

/*
 * A list with its first and last node and the operations to walk and edit it.
 * It always keeps the node it was made with; it counts as empty while that is
 * its only node. mErase(object, previous, node): with a single node nothing
 * happens; otherwise the node goes and previous (its true predecessor; any
 * node for the first one) takes its link.
 */
typedef struct QEL_SINGLELIST_OBJECT {
    QEL_SINGLELIST *mBegin;
    QEL_SINGLELIST *mTail;
    QEL_SINGLELIST *(QELAPI *mGetNext)(const QEL_SINGLELIST *node);
    QEL_SINGLELIST *(QELAPI *mGetBegin)(const struct QEL_SINGLELIST_OBJECT *object);
    QEL_SINGLELIST *(QELAPI *mGetTail)(const struct QEL_SINGLELIST_OBJECT *object);
    int32_t(QELAPI *mIsEnd)(const QEL_SINGLELIST *node);
    /* 1 on success, 0 (nothing changed) on failure. */
    int32_t(QELAPI *mPushBack)(struct QEL_SINGLELIST_OBJECT *object, const void *data,
                               uint32_t size);
    void(QELAPI *mErase)(struct QEL_SINGLELIST_OBJECT *object, QEL_SINGLELIST *previous,
                         QEL_SINGLELIST *node);
    QEL_RESULT(QELAPI *mSetBuffer)(QEL_SINGLELIST *node, const void *data, uint32_t size);
    QEL_RESULT(QELAPI *mGetBuffer)(const QEL_SINGLELIST *node, void *dst, uint32_t dstSize);
    int32_t(QELAPI *mIsEmpty)(const struct QEL_SINGLELIST_OBJECT *object);
} QEL_SINGLELIST_OBJECT;

/* A node of size zero bytes, then data copied in when given; null on failure. */
QEL_SINGLELIST *QELAPI qelAllocSingleList(const void *data, uint32_t size);
/* Releases the node and every node after it. The caller's pointer is left as
   it was. Null or without block: eqelFailed. */
QEL_RESULT QELAPI qelFreeSingleList(QEL_SINGLELIST **ppFirst);
/* Links newNode in after node; when node had a successor, it follows newNode. */
void QELAPI qelSingleListChain(QEL_SINGLELIST *node, QEL_SINGLELIST *newNode);
QEL_RESULT QELAPI qelSingleListInsert(QEL_SINGLELIST *node, const void *data, uint32_t size);
/* Releases the node, returns its successor; the predecessor's link stays. */
QEL_SINGLELIST *QELAPI qelSingleListErase(QEL_SINGLELIST *node);
uint32_t QELAPI qelSingleListSize(const QEL_SINGLELIST *node);
QEL_RESULT QELAPI qelGetSingleListBuffer(const QEL_SINGLELIST *node, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSingleListGetBuffer(const QEL_SINGLELIST *node, void *dst, uint32_t dstSize);
/* Grows a smaller block to size; a larger block keeps its size. */
QEL_RESULT QELAPI qelSingleListSetBuffer(QEL_SINGLELIST *node, const void *data, uint32_t size);
QEL_BUFFER *QELAPI qelAllocSingleListBuffer(const QEL_SINGLELIST *node);
QEL_SINGLELIST_OBJECT *QELAPI qelAllocSingleListObject(const void *data, uint32_t size);
QEL_RESULT QELAPI qelFreeSingleListObject(QEL_SINGLELIST_OBJECT **ppObject);

/* -------------------------------------------------- binary search tree */

struct QEL_SAME_OBJECT_POOL;

/* Negative when the first key orders before the second, positive after, 0
   when equal. The first argument is the caller's key, the second a stored one. */
typedef int32_t(QELCALLBACK *QEL_2TREE_COMPARE)(const void *key, const void *storedKey);

typedef struct QEL_2TREE_NODE {
    uint8_t *mKey;
    uint8_t *mData;
    uint32_t mDataSize;
    struct QEL_2TREE_NODE *mLeft;
    struct QEL_2TREE_NODE *mRight;
} QEL_2TREE_NODE;

/*
 * An unbalanced binary search tree of mKeySize-byte keys, each node with a
 * value buffer that only grows. Empty links point at mSentinel. Every search
 * writes the sentinel's key, so even searches need the tree to themselves.
 */
typedef struct QEL_2TREE_ROOT {
    uint32_t mKeySize;
    QEL_2TREE_COMPARE mCompare;
    struct QEL_SAME_OBJECT_POOL *mKeyPool;
    struct QEL_SAME_OBJECT_POOL *mNodePool;
    QEL_2TREE_NODE *mRoot;
    QEL_2TREE_NODE *mSentinel;
    uint32_t mPoolReserve;
    uintptr_t mUserValue;
} QEL_2TREE_ROOT;

/* What qel2TreeExist finds: the flag, the parent (null for the root node),
   the node and the link that points at it. Not found: 0, the sentinel, the
   sentinel and null. */
typedef struct QEL_2TREE_EXIST {
    int32_t mFound;
    QEL_2TREE_NODE *mParent;
    QEL_2TREE_NODE *mNode;
    QEL_2TREE_NODE **mLink;
} QEL_2TREE_EXIST;

/* Null when compare is null, poolReserve is 0 or memory runs out. */
QEL_2TREE_ROOT *QELAPI qelAlloc2TreeRoot(uint32_t keySize, uint32_t poolReserve,
                                         QEL_2TREE_COMPARE compare, uintptr_t userValue);
QEL_RESULT QELAPI qelFree2TreeRoot(QEL_2TREE_ROOT **ppRoot);
/* eqelFailed when the key is present, eqelOutOfMemory (tree unchanged) when a
   node, key block or value buffer cannot be had, eqelArgumentError for a null
   key or a null data with a nonzero size. */
QEL_RESULT QELAPI qel2TreeInsert(QEL_2TREE_ROOT *root, const void *key, const void *data,
                                 uint32_t dataSize);
/* eqelFailed for null, the sentinel, or a node not in this tree. */
QEL_RESULT QELAPI qel2TreeErase(QEL_2TREE_ROOT *root, QEL_2TREE_NODE *node);
QEL_RESULT QELAPI qel2TreeEraseFromKey(QEL_2TREE_ROOT *root, const void *key);
QEL_2TREE_EXIST QELAPI qel2TreeExist(QEL_2TREE_ROOT *root, const QEL_2TREE_NODE *node);
QEL_2TREE_NODE *QELAPI qel2TreeFindEqual(QEL_2TREE_ROOT *root, const void *key);
/* These two look along the chain of left (right) links from the root only. */
QEL_2TREE_NODE *QELAPI qel2TreeFindMaximumLess(QEL_2TREE_ROOT *root, const void *key);
QEL_2TREE_NODE *QELAPI qel2TreeFindMinimalGreater(QEL_2TREE_ROOT *root, const void *key);
/* Copies the whole value buffer (mDataSize bytes). */
QEL_RESULT QELAPI qel2TreeGetBuffer(const QEL_2TREE_NODE *node, void *dst, uint32_t dstSize);
/* size 0: eqelNotProcessed; null data: eqelArgumentError; a buffer too small
   is reallocated to size (its failure returned, node unchanged). */
QEL_RESULT QELAPI qel2TreeSetBuffer(QEL_2TREE_NODE *node, const void *data, uint32_t size);

/* ------------------------------------------------------ red-black tree */

typedef struct QEL_REDBLACK_NODE {
    struct QEL_REDBLACK_NODE *mLeft;
    struct QEL_REDBLACK_NODE *mRight;
    struct QEL_REDBLACK_NODE *mParent;
    uint32_t mColor; /* 0 black, 1 red */
    uintptr_t mKey;
    uintptr_t mValue;
} QEL_REDBLACK_NODE;

typedef void(QELCALLBACK *QEL_REDBLACK_RELEASE)(uintptr_t value);

/*
 * A red-black tree's root record. It begins with the nil node (children: the
 * record itself, parent null, black). The library adds no nodes: a component
 * takes them from mNodePool, links them as a valid red-black tree (nil
 * children, null parent at the root) and keeps mCount equal to their number.
 */
typedef struct QEL_REDBLACK_ROOT {
    QEL_REDBLACK_NODE mNil;
    QEL_REDBLACK_NODE *mRoot;
    struct QEL_SAME_OBJECT_POOL *mNodePool;
    uint32_t mCount;
    uintptr_t mUserValue;
    QEL_REDBLACK_RELEASE mRelease;
} QEL_REDBLACK_ROOT;

/* Null when release is null, poolReserve is 0 or memory runs out. */
QEL_REDBLACK_ROOT *QELAPI qelAllocRedBlackTreeRoot(uintptr_t userValue, uint32_t poolReserve,
                                                   QEL_REDBLACK_RELEASE release);
/* Removes the root node until none is left, handing each value to mRelease. */
void QELAPI qelRedBlackTreeAllErase(QEL_REDBLACK_ROOT *root);
QEL_RESULT QELAPI qelFreeRedBlackTreeRoot(QEL_REDBLACK_ROOT **ppRoot);

/* ---------------------------------------------------------- hash table */

/* A key or record word: a number or a pointer. */
typedef uintptr_t QEL_ST_DATA;

typedef struct QEL_ST_HASH_TYPE {
    /* 0 when the keys are equal. */
    int32_t(QELCALLBACK *mCompare)(QEL_ST_DATA a, QEL_ST_DATA b);
    uint32_t(QELCALLBACK *mHash)(QEL_ST_DATA key);
} QEL_ST_HASH_TYPE;

typedef struct QEL_ST_ENTRY {
    uint32_t mHash;
    QEL_ST_DATA mKey;
    QEL_ST_DATA mRecord;
    struct QEL_ST_ENTRY *mNext;
} QEL_ST_ENTRY;

typedef struct QEL_ST_TABLE {
    const QEL_ST_HASH_TYPE *mType;
    int32_t mNumBins;
    int32_t mNumEntries;
    QEL_ST_ENTRY **mBins;
} QEL_ST_TABLE;

/* What a st_foreach function answers. */
enum { ST_CONTINUE = 0, ST_STOP = 1, ST_DELETE = 2 };

typedef int32_t(QELCALLBACK *QEL_ST_FOREACH_FUNCTION)(QEL_ST_DATA key, QEL_ST_DATA record,
                                                       QEL_ST_DATA argument);

/*
 * A chained hash table of words. Number tables hash the key word itself;
 * string tables take the key as a pointer to zero-terminated text (neither
 * keys nor records are ever freed by the table).
 *
 * Callers may read mBins and walk the chains; the entries stay where they
 * are until they are deleted. A table is made only by st_init_* or st_copy:
 * the record they return is the start of a larger block of the table's own.
 *
 * Running out of memory never leaves a table damaged or changed:
 * - the st_init_* functions return null, and so does st_copy, having
 *   released whatever it had copied;
 * - st_insert of a new key and st_add_direct add nothing: mNumEntries stays
 *   as it was (st_insert returns 0 then too, so compare mNumEntries);
 * - a rehash that cannot get its new bins is skipped: the entry goes into the
 *   present bins, which stay correct, only longer;
 * - the table's private index of its entries, which lookups use, is given up
 *   when it cannot grow: the table answers from its chains alone, exactly as
 *   before, until a later entry builds the index again.
 * The other functions never allocate.
 * A size of 1,073,741,824 or more has no bin count: st_init_*_with_size null.
 */
QEL_ST_TABLE *QELCAPI st_init_table_with_size(const QEL_ST_HASH_TYPE *type, int32_t size);
QEL_ST_TABLE *QELCAPI st_init_table(const QEL_ST_HASH_TYPE *type);
QEL_ST_TABLE *QELCAPI st_init_numtable(void);
QEL_ST_TABLE *QELCAPI st_init_numtable_with_size(int32_t size);
QEL_ST_TABLE *QELCAPI st_init_strtable(void);
QEL_ST_TABLE *QELCAPI st_init_strtable_with_size(int32_t size);
void QELCAPI st_free_table(QEL_ST_TABLE *table);
/* 1 and the record (when pRecord is not null) if the key is present, else 0. */
int32_t QELCAPI st_lookup(QEL_ST_TABLE *table, QEL_ST_DATA key, QEL_ST_DATA *pRecord);
/* 1: the key was present and its record is replaced; 0: a new entry. */
int32_t QELCAPI st_insert(QEL_ST_TABLE *table, QEL_ST_DATA key, QEL_ST_DATA record);
/* Adds an entry without looking for the key. */
void QELCAPI st_add_direct(QEL_ST_TABLE *table, QEL_ST_DATA key, QEL_ST_DATA record);
/* 1 when removed: *pKey gets the stored key word, *pRecord the record. A key
   in no entry of a nonempty bin leaves *pRecord; an empty bin nulls it. */
int32_t QELCAPI st_delete(QEL_ST_TABLE *table, QEL_ST_DATA *pKey, QEL_ST_DATA *pRecord);
/* As st_delete, but the entry stays, with key and record set to marker, for
   st_cleanup_safe to remove: safe while st_foreach walks the table. In a
   string table the marker must be a text that is never a key, since lookups
   of keys with the same hash compare against it. */
int32_t QELCAPI st_delete_safe(QEL_ST_TABLE *table, QEL_ST_DATA *pKey, QEL_ST_DATA *pRecord,
                               QEL_ST_DATA marker);
void QELCAPI st_cleanup_safe(QEL_ST_TABLE *table, QEL_ST_DATA marker);
/* Calls function(key, record, argument) for each entry, bin by bin, until it
   answers ST_STOP; ST_DELETE removes the entry. While the walk runs, the
   function may only replace records (st_insert of a present key) and mark
   entries (st_delete_safe). Any other answer counts as ST_CONTINUE. */
void QELCAPI st_foreach(QEL_ST_TABLE *table, QEL_ST_FOREACH_FUNCTION function,
                        QEL_ST_DATA argument);
QEL_ST_TABLE *QELCAPI st_copy(const QEL_ST_TABLE *table);

/* -------------------------------------- same-object pool and unique ID */

typedef void *(QELCALLBACK *QEL_POOL_ALLOCATE)(uint32_t size);
typedef void(QELCALLBACK *QEL_POOL_RELEASE)(void *block);

/*
 * Blocks of one size handed out from a free list and taken back for reuse.
 * A free block's first word links to the next free one; blocks are at least
 * one pointer wide. An empty list is refilled with mReserveCount blocks.
 */
typedef struct QEL_SAME_OBJECT_POOL {
    uint32_t mReserveCount;
    uint32_t mFreeCount;
    uint32_t mObjectSize;
    void *mHead;
    void *mTail;
    QEL_POOL_ALLOCATE mAllocate;
    QEL_POOL_RELEASE mRelease;
} QEL_SAME_OBJECT_POOL;

/* Both functions null: the library's heap. Exactly one null, a count of 0 or
   no memory: null. */
QEL_SAME_OBJECT_POOL *QELAPI qelAllocSameObjectPool(uint32_t objectSize, uint32_t reserveCount,
                                                    QEL_POOL_ALLOCATE allocate,
                                                    QEL_POOL_RELEASE release);
/* Releases the free blocks, not those handed out. Null: eqelFailed. */
QEL_RESULT QELAPI qelFreeSameObjectPool(QEL_SAME_OBJECT_POOL **ppPool);
/* A block, or null when the list is empty and cannot be refilled (a reserve
   count of 0, or the allocation function returned null: the pool is then as
   it was). */
void *QELCAPI qelSameObjectPoolAlloc(QEL_SAME_OBJECT_POOL *pool);
void QELAPI qelSameObjectPoolRecycle(QEL_SAME_OBJECT_POOL *pool, void *object);
/* Tops the free list up to mReserveCount blocks: 1 when blocks were added,
   0 when it held enough, eqelFailed (pool as it was) when the allocation
   function returned null. */
int32_t QELAPI qelSameObjectPoolReserve(QEL_SAME_OBJECT_POOL *pool);

/* A holder of a 400-byte memory stream. */
typedef struct QEL_UNIQUE_ID {
    QEL_MEMORYSTREAM *mStream;
} QEL_UNIQUE_ID;

QEL_UNIQUE_ID *QELAPI qelAllocUniqueID(void);
QEL_RESULT QELAPI qelFreeUniqueID(QEL_UNIQUE_ID **ppUniqueID);

/* -------------------------------------------------------------- string */

/*
 * A growable, terminated 8-bit text in a memory stream: the text and its
 * terminator from offset 0, the position just behind the terminator (length
 * + 1) after every change, and the length beside it. Positions and lengths
 * are in bytes. Texts passed in are taken for the length given; the string
 * writes the terminator itself. A text may lie in the string's own block (a
 * part of qelStringPointer's text): it is taken as it was before the call.
 *
 * A change that cannot grow the block fails with the text and the length as
 * they were (the block may have grown meanwhile).
 */
typedef struct QEL_STRING {
    QEL_MEMORYSTREAM *mStream;
    uint32_t mLength;
} QEL_STRING;

/* Room for capacity characters and the terminator, length 0; null on failure. */
QEL_STRING *QELAPI qelAllocString(uint32_t capacity);
/* Null address, null pointer or a string without stream: eqelArgumentError. */
QEL_RESULT QELAPI qelFreeString(QEL_STRING **ppString);
/* Replaces the text by the length bytes of text: eqelSucceeded or eqelFailed. */
QEL_RESULT QELAPI qelStringCopy(QEL_STRING *string, const char *text, uint32_t length);
/* Appends the length bytes of text: eqelSucceeded or eqelFailed. */
QEL_RESULT QELAPI qelStringConcatenate(QEL_STRING *string, const char *text, uint32_t length);
/* Inserts before the byte at position; a position of length or length + 1
   appends. Length 0: eqelOutOfRange; a position above length + 1:
   eqelArgumentError; no memory: eqelFailed. */
QEL_RESULT QELAPI qelStringInsert(QEL_STRING *string, uint32_t position, const char *text,
                                  uint32_t length);
/* Removes count bytes from position. A range that reaches past the end of the
   text (position + count > length) changes nothing: eqelOutOfRange. */
QEL_RESULT QELAPI qelStringErase(QEL_STRING *string, uint32_t position, uint32_t count);
/* Replaces the bytes from start to end (exclusive) by text: the erase, then
   the insert, whose result it returns. A range that is not inside the text
   (end below start or past the length) changes nothing: eqelOutOfRange. An
   empty text erases the range and gives the insert's eqelOutOfRange; a null
   text with a nonzero length (eqelArgumentError) or no memory (eqelFailed)
   leaves the string as it was. */
QEL_RESULT QELAPI qelStringReplace(QEL_STRING *string, uint32_t start, uint32_t end,
                                   const char *text, uint32_t length);
/* The length (one operation under two names). */
uint32_t QELCAPI qelStringSize(const QEL_STRING *string);
uint32_t QELCAPI qelStringNum(const QEL_STRING *string);
/* The terminated text, in the stream's block (valid until the next change). */
char *QELAPI qelStringPointer(const QEL_STRING *string);
/* Copies the text and its terminator: eqelFailed for a null string or a
   destination smaller than length + 1. */
QEL_RESULT QELAPI qelStringGetBuffer(const QEL_STRING *string, char *dst, uint32_t dstSize);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCONTAINERS_H */
