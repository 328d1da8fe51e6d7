// The singly linked list and the list object.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <qeltest.h>

#include <cstring>
#include <vector>

namespace {

// Checks the node functions and the list object of the singly linked list, with the library's own
// result codes as the expected outcomes. Chains are flattened to the first byte of each node, so
// that order can be compared as a plain vector. The node tests call free functions on a raw chain,
// where the caller keeps the links right; the object tests go through function pointers held in
// the object, which also keeps a begin and a tail in step. One test repeats an object's life under
// allocation failures and ties the outcomes to whether the failure has fired.
std::vector<uint8_t> firstBytes(const QEL_SINGLELIST* node) {
    std::vector<uint8_t> out;
    for (; node != nullptr; node = node->mNext) out.push_back(node->mData[0]);
    return out;
}

TEST(SingleList, NodesInsertChainAndErase) {
    // Null data is allowed with a size: the node then gets that many zero bytes.
    QEL_SINGLELIST* zero = qelAllocSingleList(nullptr, 4);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->mSize, 4u);
    EXPECT_EQ(std::vector<uint8_t>(zero->mData, zero->mData + 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(qelFreeSingleList(&zero), eqelSucceeded);

    const uint8_t one = 1, two = 2, three = 3;
    QEL_SINGLELIST* first = qelAllocSingleList(&one, 1);
    ASSERT_NE(first, nullptr);
    // An insert goes directly after the given node, not at the end. Inserting 2 and then 3 after
    // the 1 therefore gives 1, 3, 2.
    EXPECT_EQ(qelSingleListInsert(first, &two, 1), eqelSucceeded);
    EXPECT_EQ(qelSingleListInsert(first, &three, 1), eqelSucceeded);
    EXPECT_EQ(firstBytes(first), (std::vector<uint8_t>{1, 3, 2}));
    EXPECT_EQ(qelSingleListSize(first), 3u);
    EXPECT_EQ(qelSingleListSize(nullptr), 0u);
    EXPECT_EQ(qelSingleListInsert(nullptr, &one, 1), eqelArgumentError);

    // Erase hands back the successor and leaves the predecessor's link alone.
    QEL_SINGLELIST* middle = first->mNext;
    // Read before the erase, since the released node's link can't be used afterwards.
    QEL_SINGLELIST* last = middle->mNext;
    EXPECT_EQ(qelSingleListErase(middle), last);
    // The caller has to relink: until this line the first node still points at the released one.
    first->mNext = last;
    EXPECT_EQ(firstBytes(first), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(qelSingleListErase(nullptr), nullptr);

    // Chaining a node after the last one keeps the new node's own successor.
    QEL_SINGLELIST* a = qelAllocSingleList(&three, 1);
    // Gives the new node a successor, so that the chaining below has something to lose.
    ASSERT_EQ(qelSingleListInsert(a, &three, 1), eqelSucceeded);
    qelSingleListChain(last, a);
    EXPECT_EQ(firstBytes(first), (std::vector<uint8_t>{1, 2, 3, 3}));
    EXPECT_EQ(qelFreeSingleList(&first), eqelSucceeded);
    QEL_SINGLELIST* none = nullptr;
    EXPECT_EQ(qelFreeSingleList(&none), eqelFailed);
    EXPECT_EQ(qelFreeSingleList(nullptr), eqelFailed);
}

TEST(SingleList, Buffers) {
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QEL_SINGLELIST* n = qelAllocSingleList(data, 4);
    ASSERT_NE(n, nullptr);
    uint8_t out[8] = {};
    // Two bytes into a node of four overwrite only the front and leave the size alone: 1, 2, 3, 4
    // becomes 5, 6, 3, 4.
    EXPECT_EQ(qelSingleListSetBuffer(n, data + 4, 2), eqelSucceeded);
    EXPECT_EQ(n->mSize, 4u);
    EXPECT_EQ(qelSingleListGetBuffer(n, out, 4), eqelSucceeded);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{5, 6, 3, 4}));
    // A destination of three bytes is refused for a node of four; there is no partial copy.
    EXPECT_EQ(qelSingleListGetBuffer(n, out, 3), eqelFailed);
    // Eight bytes don't fit into four, so the node grows and its size follows.
    EXPECT_EQ(qelSingleListSetBuffer(n, data, 8), eqelSucceeded);
    EXPECT_EQ(n->mSize, 8u);
    EXPECT_EQ(qelGetSingleListBuffer(n, out, 8), eqelSucceeded);
    EXPECT_EQ(std::memcmp(out, data, 8), 0);

    // The checked access refuses every missing argument; the plain one tells a
    // missing node apart.
    EXPECT_EQ(qelSingleListGetBuffer(nullptr, out, 8), eqelFailed);
    EXPECT_EQ(qelSingleListGetBuffer(n, nullptr, 8), eqelFailed);
    EXPECT_EQ(qelSingleListGetBuffer(n, out, 0), eqelFailed);
    EXPECT_EQ(qelGetSingleListBuffer(nullptr, out, 8), eqelArgumentError);
    EXPECT_EQ(qelSingleListSetBuffer(nullptr, data, 1), eqelFailed);
    EXPECT_EQ(qelSingleListSetBuffer(n, nullptr, 1), eqelFailed);
    EXPECT_EQ(qelSingleListSetBuffer(n, data, 0), eqelFailed);

    QEL_BUFFER* b = qelAllocSingleListBuffer(n);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(qelBufferSize(b), 8u);
    EXPECT_EQ(std::memcmp(qelBufferPointer(b), data, 8), 0);
    EXPECT_EQ(qelAllocSingleListBuffer(nullptr), nullptr);
    qelFreeBuffer(&b);
    qelFreeSingleList(&n);
}

TEST(SingleList, FailedGrowthLeavesTheNodeAsItWas) {
    const uint8_t data[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_SINGLELIST_OBJECT* o = qelAllocSingleListObject("ab", 2);
        if (o == nullptr) {
            EXPECT_TRUE(failure.fired());
            return;
        }
        const int32_t pushed = o->mPushBack(o, "cd", 2);
        // Compares both ways: a push returns 0 exactly when the allocation failure has fired.
        EXPECT_EQ(pushed == 0, failure.fired());
        EXPECT_EQ(qelSingleListSize(o->mBegin), pushed ? 2u : 1u);
        // Whether or not the push worked, the tail must still end the chain.
        EXPECT_EQ(o->mTail->mNext, nullptr);
        if (pushed) {
            // Growing from 2 to 16 bytes needs memory. If that fails, size 2 and the leading 'c'
            // must survive; the new data is all 9, so the two outcomes can't be confused.
            const QEL_RESULT r = o->mSetBuffer(o->mTail, data, 16);
            EXPECT_EQ(r != eqelSucceeded, failure.fired());
            EXPECT_EQ(o->mTail->mSize, r == eqelSucceeded ? 16u : 2u);
            EXPECT_EQ(o->mTail->mData[0], r == eqelSucceeded ? 9 : 'c');
            if (r == eqelSucceeded) {
                QEL_BUFFER* b = qelAllocSingleListBuffer(o->mTail);
                EXPECT_EQ(b == nullptr, failure.fired());
                if (b != nullptr) qelFreeBuffer(&b);
            }
        }
        qelFreeSingleListObject(&o);
    });
}

TEST(SingleListObject, WalkAppendAndErase) {
    QEL_SINGLELIST_OBJECT* o = qelAllocSingleListObject("a", 1);
    ASSERT_NE(o, nullptr);
    // "Empty" here means that only the first node is left, although that node holds data.
    EXPECT_EQ(o->mIsEmpty(o), 1);
    o->mErase(o, nullptr, o->mBegin);  // the only node stays
    EXPECT_EQ(qelSingleListSize(o->mBegin), 1u);
    EXPECT_EQ(o->mPushBack(o, "b", 1), 1);
    EXPECT_EQ(o->mIsEmpty(o), 0);
    EXPECT_EQ(o->mGetTail(o)->mData[0], 'b');
    EXPECT_EQ(o->mPushBack(o, "c", 1), 1);
    EXPECT_EQ(o->mPushBack(o, "d", 1), 1);

    std::vector<uint8_t> walked;
    // The end is the position after the tail: the tail itself is still visited, or 'd' would be
    // absent from the result.
    for (QEL_SINGLELIST* n = o->mGetBegin(o); !o->mIsEnd(n); n = o->mGetNext(n)) walked.push_back(n->mData[0]);
    EXPECT_EQ(walked, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));

    // The erase calls below need the predecessor as well as the node, so the pointers are gathered
    // while the chain is whole.
    QEL_SINGLELIST* a = o->mBegin;
    QEL_SINGLELIST* b = a->mNext;
    QEL_SINGLELIST* c = b->mNext;
    QEL_SINGLELIST* d = c->mNext;
    o->mErase(o, b, c);  // a middle node
    EXPECT_EQ(firstBytes(o->mBegin), (std::vector<uint8_t>{'a', 'b', 'd'}));
    // With c gone, b is the predecessor of d and has to be passed as such.
    o->mErase(o, b, d);  // the tail: its predecessor becomes the tail
    EXPECT_EQ(o->mTail, b);
    EXPECT_EQ(b->mNext, nullptr);
    o->mErase(o, a, a);  // the first node, with itself as "previous": not written after release
    EXPECT_EQ(o->mBegin, b);
    // Now b is both begin and tail, which counts as empty again.
    EXPECT_EQ(o->mIsEmpty(o), 1);
    uint8_t out[1];
    EXPECT_EQ(o->mGetBuffer(b, out, 1), eqelSucceeded);
    EXPECT_EQ(out[0], 'b');

    EXPECT_EQ(qelFreeSingleListObject(&o), eqelSucceeded);
    EXPECT_EQ(o, nullptr);
    // The first release set the pointer to null, so a repeated release is an argument error; the
    // plain node function reports eqelFailed for a null.
    EXPECT_EQ(qelFreeSingleListObject(&o), eqelArgumentError);
    EXPECT_EQ(qelFreeSingleListObject(nullptr), eqelArgumentError);
}

}  // namespace
