// The fixed-element array: a buffer of equal slots and a stack of the free
// slot indices.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include <algorithm>

namespace {

constexpr uint32_t kMaxSlots = 0x7FFFFFFFu;

// Pushes ids from last down to first onto the free stack, so that first ends
// on top. False if the stack cannot grow; the ids pushed so far stay.
bool pushIds(QEL_STACK* stack, uint32_t last, uint32_t first) {
    for (uint32_t id = last + 1; id-- > first;) {
        if (QELKIT_FAILED(qelStackDynamicPush(stack, &id))) return false;
    }
    return true;
}

QEL_ARRAYONEBYONE* create(uint32_t elementSize, uint32_t count, uint32_t step, uint8_t dynamic) {
    const uint64_t bytes = uint64_t(elementSize) * count;
    if (bytes == 0 || bytes > UINT32_MAX || count > kMaxSlots) return nullptr;
    auto* array = static_cast<QEL_ARRAYONEBYONE*>(qelAllocate(sizeof(QEL_ARRAYONEBYONE)));
    if (array == nullptr) return nullptr;
    array->mBuff = qelAllocBuffer(nullptr, uint32_t(bytes));
    array->mFreeIds = array->mBuff != nullptr ? qelAllocStack(count, sizeof(uint32_t)) : nullptr;
    if (array->mFreeIds == nullptr) {
        if (array->mBuff != nullptr) qelFreeBuffer(&array->mBuff);
        qelFree(&array);
        return nullptr;
    }
    pushIds(array->mFreeIds, count - 1, 0);  // the stack holds count ids already: no growth
    array->mOffset = elementSize;
    array->mCapacity = count;
    array->mStep = step;
    array->mDynamic = dynamic;
    return array;
}

// The block size that pushing ids one at a time would grow the stack to
// before it holds need ids, by the growth rule: doubling up to 5120 bytes,
// then three ids at a time below 10 MiB, then one at a time. The linear
// stretches are taken in one step each. False beyond 32 bits.
bool stackSizeFor(const QEL_STACK* stack, uint64_t need, uint32_t* pSize) {
    const uint64_t es = stack->mElementSize;
    const uint64_t target = need * es;
    if (target > UINT32_MAX) return false;
    uint64_t size = stack->mSize;
    constexpr uint64_t kDoubleUpTo = 5120, kTripleBelow = 0xA00000;
    auto stepsTo = [](uint64_t from, uint64_t to, uint64_t by) { return (to - from + by - 1) / by; };
    while (size < target) {
        if (size <= kDoubleUpTo) {
            size *= 2;
        } else if (size < kTripleBelow) {
            const uint64_t n = std::min(stepsTo(size, target, 3 * es), stepsTo(size, kTripleBelow, 3 * es));
            size += n * 3 * es;
        } else {
            size += stepsTo(size, target, es) * es;
        }
    }
    if (size > UINT32_MAX) return false;
    *pSize = uint32_t(size);
    return true;
}

// Adds mStep slots. The stack is made large enough for the new ids before the
// buffer grows, and shrinks back if the buffer cannot, so a failure leaves the
// array as it was.
bool grow(QEL_ARRAYONEBYONE* p) {
    if (p->mStep == 0 || uint64_t(p->mCapacity) + p->mStep > kMaxSlots) return false;
    const uint64_t bytes = (uint64_t(p->mCapacity) + p->mStep) * p->mOffset;
    if (bytes > UINT32_MAX) return false;

    QEL_STACK* stack = p->mFreeIds;
    uint32_t size;
    if (!stackSizeFor(stack, uint64_t(stack->mCount) + p->mStep, &size)) return false;
    const uint32_t oldStackSize = stack->mSize;
    if (size != oldStackSize) {
        void* block = stack->mData;
        void* grown = nullptr;
        if (QELKIT_FAILED(qelReallocate(&grown, size, &block))) return false;
        stack->mData = static_cast<uint8_t*>(grown);
        stack->mSize = size;
    }
    if (QELKIT_FAILED(qelBufferResize(p->mBuff, uint32_t(bytes)))) {
        if (size != oldStackSize) {
            void* block = stack->mData;
            void* shrunk = nullptr;
            if (QELKIT_SUCCEEDED(qelReallocate(&shrunk, oldStackSize, &block))) {
                stack->mData = static_cast<uint8_t*>(shrunk);
                stack->mSize = oldStackSize;
            }
        }
        return false;
    }
    pushIds(stack, p->mCapacity + p->mStep - 1, p->mCapacity);  // room is there: cannot fail
    p->mCapacity += p->mStep;
    return true;
}

}  // namespace

extern "C" {

QEL_ARRAYONEBYONE* QELAPI qelAllocArrayOneByOneStatic(uint32_t elementSize, uint32_t count) {
    return create(elementSize, count, 0, 0);
}

QEL_ARRAYONEBYONE* QELAPI qelAllocArrayOneByOneDynamic(uint32_t elementSize, uint32_t count,
                                                       uint32_t step) {
    return create(elementSize, count, step, 1);
}

QEL_RESULT QELAPI qelFreeArrayOneByOne(QEL_ARRAYONEBYONE** ppArray) {
    if (ppArray == nullptr || *ppArray == nullptr) return eqelFailed;
    qelFreeStack(&(*ppArray)->mFreeIds);
    qelFreeBuffer(&(*ppArray)->mBuff);
    qelFree(ppArray);
    return eqelSucceeded;
}

int32_t QELAPI qelArrayOneByOnePushSafe(QEL_ARRAYONEBYONE* p, const void* data, uint32_t size) {
    if (size > p->mOffset || (data == nullptr && size != 0)) return eqelFailed;
    if (qelStackIsEmpty(p->mFreeIds)) {
        if (!p->mDynamic || !grow(p)) return eqelFailed;
    }
    uint32_t id;
    qelStackTop(p->mFreeIds, &id);
    // Every index on the stack names a slot inside the buffer.
    QELKIT_ASSERT(QELKIT_FAILED( qelBufferSetOffset(p->mBuff,data,size,p->mOffset * id) ));
    qelStackPop(p->mFreeIds);
    return int32_t(id);
}

int32_t QELAPI qelArrayOneByOnePush(QEL_ARRAYONEBYONE* array, const void* data) {
    return qelArrayOneByOnePushSafe(array, data, array->mOffset);
}

QEL_RESULT QELAPI qelArrayOneByOnePop(QEL_ARRAYONEBYONE* array, uint32_t id) {
    return qelStackDynamicPush(array->mFreeIds, &id);
}

QEL_RESULT QELAPI qelArrayOneByOneReference(const QEL_ARRAYONEBYONE* array, uint32_t id, void* dst) {
    if (dst == nullptr) return eqelArgumentError;
    const uint64_t offset = uint64_t(id) * array->mOffset;
    if (offset > UINT32_MAX) return eqelBufferTooSmall;
    return qelBufferGetOffset(array->mBuff, dst, array->mOffset, uint32_t(offset));
}

uint32_t QELAPI qelArrayOneByOneSize(const QEL_ARRAYONEBYONE* array) {
    return array->mCapacity - qelStackSize(array->mFreeIds);
}

uint32_t QELAPI qelArrayOneByOneCapacity(const QEL_ARRAYONEBYONE* array) { return array->mCapacity; }

uint32_t QELAPI qelArrayOneByOneOffset(const QEL_ARRAYONEBYONE* array) { return array->mOffset; }

uint32_t QELAPI qelArrayOneByOneRestSize(const QEL_ARRAYONEBYONE* array) {
    return qelStackRestSize(array->mFreeIds);
}

}  // extern "C"
