// Null element, destination and key pointers are refused with the failure
// each function reports for a bad call, and the container stays as it was.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>

#include "qeltest.h"

namespace {

// Copies the keys out with memcpy, so they need no particular alignment. Subtracting the two
// comparisons gives -1, 0 or 1, as 3 against 5 gives 0 - 1 = -1, and cannot overflow as x - y
// could for values far apart.
int32_t QELCALLBACK compareInts(const void* a, const void* b) {
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (x > y) - (x < y);
}

TEST(NullPointers, AreRefusedAndChangeNothing) {
    const int32_t one = 1;
    // Stack, queue and array have room for two elements and receive one, so a refused push below
    // cannot be blamed on a full container.
    QEL_STACK* stack = qelAllocStack(2, 4);
    QEL_QUEUE* queue = qelAllocQueue(2, 4);
    QEL_QUEUE* wide = qelAllocQueue(2, 12);  // the queue's push for other sizes
    QEL_ARRAYONEBYONE* array = qelAllocArrayOneByOneStatic(4, 2);
    QEL_2TREE_ROOT* tree = qelAlloc2TreeRoot(4, 4, compareInts, 0);
    ASSERT_TRUE(stack && queue && wide && array && tree);
    ASSERT_EQ(qelStackPush(stack, &one), eqelSucceeded);
    ASSERT_EQ(qelQueuePush(queue, &one), eqelSucceeded);
    // The push returns either the slot's index or a negative failure code, so the sign is checked
    // before the value is used as an unsigned index.
    const int32_t slot = qelArrayOneByOnePush(array, &one);
    ASSERT_GE(slot, 0);

    // The calls run here, in the order written, while the table is being initialized. The loop
    // afterwards just compares the stored results, so every call has been made before the first
    // check.
    const struct {
        const char* call;
        QEL_RESULT result, expected;
    } cases[] = {
        {"qelStackPush", qelStackPush(stack, nullptr), eqelFailed},
        {"qelStackDynamicPush", qelStackDynamicPush(stack, nullptr), eqelFailed},
        {"qelStackTop", qelStackTop(stack, nullptr), eqelFailed},
        {"qelQueuePush", qelQueuePush(queue, nullptr), eqelFailed},
        {"qelQueueDynamicPush", qelQueueDynamicPush(queue, nullptr), eqelFailed},
        {"qelQueueDynamicPush, 12-byte elements", qelQueueDynamicPush(wide, nullptr), eqelFailed},
        {"qelQueueTop", qelQueueTop(queue, nullptr), eqelFailed},
        {"qelArrayOneByOnePushSafe", qelArrayOneByOnePushSafe(array, nullptr, 4), eqelFailed},
        {"qelArrayOneByOnePush", qelArrayOneByOnePush(array, nullptr), eqelFailed},
        {"qelArrayOneByOneReference", qelArrayOneByOneReference(array, uint32_t(slot), nullptr),
         eqelArgumentError},
        {"qel2TreeInsert", qel2TreeInsert(tree, nullptr, &one, 4), eqelArgumentError},
        {"qel2TreeInsert without a value", qel2TreeInsert(tree, nullptr, nullptr, 0), eqelArgumentError},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.call;

    EXPECT_EQ(qelStackSize(stack), 1u);
    EXPECT_EQ(qelQueueSize(queue), 1u);
    EXPECT_EQ(qelQueueSize(wide), 0u);
    EXPECT_EQ(qelArrayOneByOneSize(array), 1u);
    // An empty tree's root is its sentinel, so this shows that neither refused insert left a node
    // behind.
    EXPECT_EQ(tree->mRoot, tree->mSentinel);
    // Sizes alone would miss an overwritten element, so the values pushed at the start are read
    // back too.
    int32_t out = 0;
    EXPECT_EQ(qelStackTop(stack, &out), eqelSucceeded);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(qelQueueTop(queue, &out), eqelSucceeded);
    EXPECT_EQ(out, 1);
    qelFreeStack(&stack);
    qelFreeQueue(&queue);
    qelFreeQueue(&wide);
    qelFreeArrayOneByOne(&array);
    qelFree2TreeRoot(&tree);
}

}  // namespace
