// The ring queue. The write offset wraps lazily (it may stand at the block's
// end after a push), the read offset eagerly; both are visible in the record,
// so the code keeps exactly that rule.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include <cstring>

#include "containers/qelElements.h"

using qelkit::containers::copyElement;
using qelkit::containers::copyElementOut;

namespace {

inline uint32_t capacityOf(const QEL_QUEUE* q) { return q->mSize / q->mElementSize; }

// mCount >= capacity, without the division on every push.
inline bool isFull(const QEL_QUEUE* q) {
    return (uint64_t(q->mCount) + 1) * q->mElementSize > q->mSize;
}

inline void put(QEL_QUEUE* q, const void* element) {
    if (q->mWriteOffset >= q->mSize) q->mWriteOffset = 0;
    copyElement(q->mData + q->mWriteOffset, element, q->mElementSize);
    q->mWriteOffset += q->mElementSize;
    ++q->mCount;
}

// Grows a full queue at the end of its block. When the ring wraps (the front
// element is not at offset 0), one of its two runs moves so that the free
// room lies between the back and the front again: the run before the front
// goes behind the old end when it is the shorter one and fits there, else
// the run from the front to the old end goes to the end of the new block.
[[gnu::noinline]] bool grow(QEL_QUEUE* q) {
    uint32_t size;
    if (!qelkit::containers::grownSize(q->mSize, q->mElementSize, &size)) return false;
    void* block = q->mData;
    void* grown = nullptr;
    if (QELKIT_FAILED(qelReallocate(&grown, size, &block))) return false;
    uint8_t* data = static_cast<uint8_t*>(grown);
    const uint32_t old = capacityOf(q) * q->mElementSize;  // the bytes in use
    const uint32_t front = q->mReadOffset;
    if (front == 0) {
        q->mWriteOffset = old;
    } else {
        const uint32_t before = front;       // bytes of the back run, at 0
        const uint32_t after = old - front;  // bytes of the front run, up to the old end
        if (before <= after && before <= size - old) {
            std::memcpy(data + old, data, before);
            q->mWriteOffset = old + before;
        } else {
            std::memmove(data + size - after, data + front, after);
            q->mReadOffset = size - after;
            q->mWriteOffset = front;
        }
    }
    q->mData = data;
    q->mSize = size;
    return true;
}

}  // namespace

extern "C" {

QEL_QUEUE* QELAPI qelAllocQueue(uint32_t count, uint32_t elementSize) {
    uint32_t size;
    if (!qelkit::containers::blockSize(count, elementSize, &size)) return nullptr;
    auto* queue = static_cast<QEL_QUEUE*>(qelAllocate(sizeof(QEL_QUEUE)));
    if (queue == nullptr) return nullptr;
    queue->mData = static_cast<uint8_t*>(qelAllocate(size));
    if (queue->mData == nullptr) {
        qelFree(&queue);
        return nullptr;
    }
    queue->mSize = size;
    queue->mElementSize = elementSize;
    return queue;
}

QEL_RESULT QELAPI qelFreeQueue(QEL_QUEUE** ppQueue) {
    return qelkit::containers::releaseBlockRecord(ppQueue, true);
}

QEL_RESULT QELAPI qelQueuePush(QEL_QUEUE* queue, const void* element) {
    if (element == nullptr || isFull(queue)) return eqelFailed;
    put(queue, element);
    return eqelSucceeded;
}

// The push that grows, or copies an element of an unusual size: kept out of
// line, so that the common push is a leaf that saves no registers.
[[gnu::noinline]] static QEL_RESULT slowPush(QEL_QUEUE* queue, const void* element) {
    if (isFull(queue) && !grow(queue)) return eqelFailed;
    put(queue, element);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelQueueDynamicPush(QEL_QUEUE* queue, const void* element) {
    if (element == nullptr) return eqelFailed;
    const uint32_t size = queue->mElementSize;
    if (isFull(queue) || (size != 4 && size != 8)) return slowPush(queue, element);
    uint32_t at = queue->mWriteOffset;
    if (at >= queue->mSize) at = 0;
    if (size == 4) std::memcpy(queue->mData + at, element, 4);
    else std::memcpy(queue->mData + at, element, 8);
    queue->mWriteOffset = at + size;
    ++queue->mCount;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelQueueTop(const QEL_QUEUE* queue, void* dst) {
    if (queue->mCount == 0 || dst == nullptr) return eqelFailed;
    copyElementOut(dst, queue->mData + queue->mReadOffset, queue->mElementSize);
    return eqelSucceeded;
}

void QELAPI qelQueuePop(QEL_QUEUE* queue) {
    if (queue->mCount == 0) return;
    queue->mReadOffset += queue->mElementSize;
    if (queue->mReadOffset >= queue->mSize) queue->mReadOffset = 0;
    --queue->mCount;
}

void QELAPI qelQueueClear(QEL_QUEUE* queue) {
    if (queue == nullptr) return;
    queue->mWriteOffset = 0;
    queue->mReadOffset = 0;
    queue->mCount = 0;
}

uint32_t QELAPI qelQueueSize(const QEL_QUEUE* queue) { return queue->mCount; }

int32_t QELAPI qelQueueIsEmpty(const QEL_QUEUE* queue) { return queue->mCount == 0; }

}  // extern "C"
