// The element stack: a block filled from its start.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include "containers/qelElements.h"

using qelkit::containers::blockSize;
using qelkit::containers::copyElement;
using qelkit::containers::copyElementOut;

namespace {

// Full once the used bytes reach the block size: 4 elements of 12 bytes fill 48. The product is
// taken in 64 bits so that it cannot wrap.
inline bool isFull(const QEL_STACK* s) {
    return uint64_t(s->mCount) * s->mElementSize >= s->mSize;
}

// Out of line, so that a push that needs no growth saves no registers.
[[gnu::noinline]] bool grow(QEL_STACK* stack) {
    uint32_t size;
    if (!qelkit::containers::grownSize(stack->mSize, stack->mElementSize, &size)) return false;
    // Works on local pointers, so mData and mSize change only after the reallocation has
    // succeeded.
    void* block = stack->mData;
    void* grown = nullptr;
    if (QELKIT_FAILED(qelReallocate(&grown, size, &block))) return false;
    stack->mData = static_cast<uint8_t*>(grown);
    stack->mSize = size;
    return true;
}

}  // namespace

extern "C" {

QEL_STACK* QELAPI qelAllocStack(uint32_t count, uint32_t elementSize) {
    uint32_t size;
    // The byte size is checked before anything is allocated, so a refusal here has nothing to
    // undo.
    if (!blockSize(count, elementSize, &size)) return nullptr;
    auto* stack = static_cast<QEL_STACK*>(qelAllocate(sizeof(QEL_STACK)));
    if (stack == nullptr) return nullptr;
    stack->mData = static_cast<uint8_t*>(qelAllocate(size));
    if (stack->mData == nullptr) {
        qelFree(&stack);
        return nullptr;
    }
    stack->mSize = size;
    stack->mElementSize = elementSize;
    return stack;
}

QEL_RESULT QELAPI qelFreeStack(QEL_STACK** ppStack) {
    return qelkit::containers::releaseBlockRecord(ppStack, true);
}

// Never grows the block: a full stack refuses the element and stays as it was.
QEL_RESULT QELAPI qelStackPush(QEL_STACK* stack, const void* element) {
    if (element == nullptr || isFull(stack)) return eqelFailed;
    copyElement(stack->mData + stack->mCount * stack->mElementSize, element, stack->mElementSize);
    ++stack->mCount;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelStackDynamicPush(QEL_STACK* stack, const void* element) {
    // The order of the tests matters: a null element is refused before any growth, and grow runs
    // only when the stack is full. Growth may move the block, so pointers from qelStackPointer
    // must be fetched again afterwards.
    if (element == nullptr || (isFull(stack) && !grow(stack))) return eqelFailed;
    copyElement(stack->mData + stack->mCount * stack->mElementSize, element, stack->mElementSize);
    ++stack->mCount;
    return eqelSucceeded;
}

// Copies the last element and leaves it on the stack. With 3 elements of 8 bytes it reads from
// offset 16. An empty stack fails without writing to dst.
QEL_RESULT QELAPI qelStackTop(const QEL_STACK* stack, void* dst) {
    if (stack->mCount == 0 || dst == nullptr) return eqelFailed;
    copyElementOut(dst, stack->mData + (stack->mCount - 1) * stack->mElementSize, stack->mElementSize);
    return eqelSucceeded;
}

// Only the count drops; the bytes stay until a later push overwrites them. The test keeps an empty
// stack's count from wrapping below zero.
void QELAPI qelStackPop(QEL_STACK* stack) {
    if (stack->mCount != 0) --stack->mCount;
}

// The block is kept, so the capacity stays the same.
void QELAPI qelStackClear(QEL_STACK* stack) { stack->mCount = 0; }

int32_t QELAPI qelStackIsEmpty(const QEL_STACK* stack) { return stack->mCount == 0; }

uint32_t QELAPI qelStackSize(const QEL_STACK* stack) { return stack->mCount; }

uint32_t QELAPI qelStackCapacity(const QEL_STACK* stack) { return stack->mSize / stack->mElementSize; }

// Counted in elements: 48 bytes at 12 each hold 4, so a count of 3 leaves 1.
uint32_t QELAPI qelStackRestSize(const QEL_STACK* stack) {
    return stack->mSize / stack->mElementSize - stack->mCount;
}

uint8_t* QELAPI qelStackPointer(const QEL_STACK* stack) { return stack->mData; }

}  // extern "C"
