// The binary search tree over two same-object pools.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <qeltest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

int32_t QELCALLBACK compareInts(const void* a, const void* b) {
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y;
}

int32_t keyOf(const QEL_2TREE_NODE* n) {
    int32_t k;
    std::memcpy(&k, n->mKey, 4);
    return k;
}

// The keys in order, checked against the ordering on the way; and every link
// that ends the tree is the sentinel.
void collect(const QEL_2TREE_ROOT* root, const QEL_2TREE_NODE* n, std::vector<int32_t>& keys) {
    // Iterative: an unbalanced tree can be as deep as it is large.
    std::vector<const QEL_2TREE_NODE*> stack;
    while (n != root->mSentinel || !stack.empty()) {
        while (n != root->mSentinel) {
            ASSERT_NE(n, nullptr);
            stack.push_back(n);
            n = n->mLeft;
        }
        n = stack.back();
        stack.pop_back();
        keys.push_back(keyOf(n));
        n = n->mRight;
    }
}

std::vector<int32_t> keysOf(const QEL_2TREE_ROOT* root) {
    std::vector<int32_t> keys;
    collect(root, root->mRoot, keys);
    return keys;
}

struct Tree {
    explicit Tree(uint32_t reserve = 8) : root(qelAlloc2TreeRoot(4, reserve, compareInts, 77)) {}
    ~Tree() {
        if (root != nullptr) qelFree2TreeRoot(&root);
    }
    QEL_RESULT insert(int32_t key, const void* data = nullptr, uint32_t size = 0) {
        return qel2TreeInsert(root, &key, data, size);
    }
    QEL_2TREE_NODE* find(int32_t key) { return qel2TreeFindEqual(root, &key); }
    int32_t less(int32_t key) {
        QEL_2TREE_NODE* n = qel2TreeFindMaximumLess(root, &key);
        return n ? keyOf(n) : -1;
    }
    int32_t greater(int32_t key) {
        QEL_2TREE_NODE* n = qel2TreeFindMinimalGreater(root, &key);
        return n ? keyOf(n) : -1;
    }
    QEL_2TREE_ROOT* root;
};

TEST(BinaryTree, InsertFindAndShape) {
    Tree t;
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(t.root->mRoot, t.root->mSentinel);
    EXPECT_EQ(t.root->mUserValue, 77u);
    EXPECT_EQ(t.root->mPoolReserve, 8u);
    for (int32_t k : {5, 3, 8}) EXPECT_EQ(t.insert(k), eqelSucceeded);
    EXPECT_EQ(t.insert(5), eqelFailed);
    EXPECT_EQ(keyOf(t.root->mRoot), 5);
    EXPECT_EQ(keyOf(t.root->mRoot->mLeft), 3);
    EXPECT_EQ(keyOf(t.root->mRoot->mRight), 8);
    EXPECT_EQ(t.find(4), nullptr);
    EXPECT_EQ(t.find(8), t.root->mRoot->mRight);
    EXPECT_EQ(t.root->mSentinel->mLeft, t.root->mSentinel);
}

TEST(BinaryTree, NeighbourSearchesFollowOneChain) {
    Tree t;
    for (int32_t k : {5, 3, 8}) t.insert(k);
    struct {
        int32_t key, less, greater;
    } cases[] = {{4, 3, 5}, {6, 5, 8}, {9, 5, -1}, {5, 3, 8}, {2, -1, 5}, {1, -1, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.less(c.key), c.less) << c.key;
        EXPECT_EQ(t.greater(c.key), c.greater) << c.key;
    }
}

// On a tree that is one chain of left (right) links, the searches find the
// greatest key below (the least above): compared with std::map on random keys.
TEST(BinaryTree, NeighbourSearchesOnAChainMatchAMap) {
    std::mt19937 rng(9);
    for (bool descending : {true, false}) {
        Tree t;
        std::map<int32_t, int> keys;
        while (keys.size() < 200) keys[int32_t(rng() % 2000) * 2] = 0;
        if (descending) {
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) t.insert(it->first);
        } else {
            for (const auto& [k, v] : keys) t.insert(k);
        }
        for (int32_t probe = -3; probe < 4003; ++probe) {
            if (descending) {
                auto it = keys.lower_bound(probe);
                const int32_t want = it == keys.begin() ? -1 : std::prev(it)->first;
                ASSERT_EQ(t.less(probe), want) << probe;
            } else {
                auto it = keys.upper_bound(probe);
                const int32_t want = it == keys.end() ? -1 : it->first;
                ASSERT_EQ(t.greater(probe), want) << probe;
            }
        }
    }
}

TEST(BinaryTree, ExistAndErase) {
    Tree t;
    for (int32_t k : {5, 3, 8}) t.insert(k);
    QEL_2TREE_NODE* five = t.find(5);
    QEL_2TREE_NODE* eight = t.find(8);
    QEL_2TREE_EXIST e = qel2TreeExist(t.root, eight);
    EXPECT_EQ(e.mFound, 1);
    EXPECT_EQ(e.mParent, five);
    EXPECT_EQ(e.mNode, eight);
    EXPECT_EQ(e.mLink, &five->mRight);
    e = qel2TreeExist(t.root, five);
    EXPECT_EQ(e.mFound, 1);
    EXPECT_EQ(e.mParent, nullptr);
    EXPECT_EQ(e.mNode, five);
    EXPECT_EQ(e.mLink, &t.root->mRoot);

    Tree other;
    other.insert(8);
    e = qel2TreeExist(t.root, other.find(8));
    EXPECT_EQ(e.mFound, 0);
    EXPECT_EQ(e.mParent, t.root->mSentinel);
    EXPECT_EQ(e.mNode, t.root->mSentinel);
    EXPECT_EQ(e.mLink, nullptr);
    EXPECT_EQ(qel2TreeErase(t.root, other.find(8)), eqelFailed);
    EXPECT_EQ(qel2TreeErase(t.root, nullptr), eqelFailed);
    EXPECT_EQ(qel2TreeErase(t.root, t.root->mSentinel), eqelFailed);
    EXPECT_EQ(keysOf(t.root), (std::vector<int32_t>{3, 5, 8}));  // the walks took their threads out

    int32_t four = 4, five_ = 5;
    EXPECT_EQ(qel2TreeEraseFromKey(t.root, &four), eqelFailed);
    EXPECT_EQ(qel2TreeEraseFromKey(t.root, &five_), eqelSucceeded);
    EXPECT_EQ(keyOf(t.root->mRoot), 3);
    EXPECT_EQ(keyOf(t.root->mRoot->mRight), 8);

    // Erasing the root node by address, with two subtrees: its predecessor takes its place.
    Tree u;
    for (int32_t k : {50, 30, 70, 20, 40, 35}) u.insert(k);
    EXPECT_EQ(qel2TreeErase(u.root, u.root->mRoot), eqelSucceeded);
    EXPECT_EQ(keyOf(u.root->mRoot), 40);
    EXPECT_EQ(keyOf(u.root->mRoot->mLeft->mRight), 35);
    EXPECT_EQ(keysOf(u.root), (std::vector<int32_t>{20, 30, 35, 40, 70}));
}

TEST(BinaryTree, ValueBufferOnlyGrows) {
    Tree t;
    uint8_t sixteen[16], four[4] = {0xA, 0xB, 0xC, 0xD}, out[16];
    for (int i = 0; i < 16; ++i) sixteen[i] = uint8_t(i);
    ASSERT_EQ(t.insert(1, sixteen, 16), eqelSucceeded);
    QEL_2TREE_NODE* n = t.find(1);
    EXPECT_EQ(qel2TreeSetBuffer(n, four, 4), eqelSucceeded);
    EXPECT_EQ(n->mDataSize, 16u);
    EXPECT_EQ(qel2TreeGetBuffer(n, out, 15), eqelFailed);
    EXPECT_EQ(qel2TreeGetBuffer(n, out, 16), eqelSucceeded);
    EXPECT_EQ(std::memcmp(out, four, 4), 0);
    EXPECT_EQ(std::memcmp(out + 4, sixteen + 4, 12), 0);
    EXPECT_EQ(qel2TreeGetBuffer(n, nullptr, 16), eqelFailed);
    EXPECT_EQ(qel2TreeGetBuffer(n, out, 0), eqelFailed);
    EXPECT_EQ(qel2TreeSetBuffer(n, four, 0), eqelNotProcessed);

    // No buffer until a value is stored; then exactly that size.
    ASSERT_EQ(t.insert(2), eqelSucceeded);
    QEL_2TREE_NODE* m = t.find(2);
    EXPECT_EQ(m->mData, nullptr);
    EXPECT_EQ(qel2TreeGetBuffer(m, out, 16), eqelFailed);
    EXPECT_EQ(qel2TreeSetBuffer(m, four, 3), eqelSucceeded);
    EXPECT_EQ(m->mDataSize, 3u);

    // A null value with a size is refused, never read.
    EXPECT_EQ(t.insert(3, nullptr, 8), eqelArgumentError);
    EXPECT_EQ(t.find(3), nullptr);
    EXPECT_EQ(qel2TreeSetBuffer(m, nullptr, 8), eqelArgumentError);
    EXPECT_EQ(m->mDataSize, 3u);
}

TEST(BinaryTree, CreationAndRelease) {
    EXPECT_EQ(qelAlloc2TreeRoot(4, 0, compareInts, 0), nullptr);
    EXPECT_EQ(qelAlloc2TreeRoot(4, 4, nullptr, 0), nullptr);
    EXPECT_EQ(qelFree2TreeRoot(nullptr), eqelArgumentError);
    QEL_2TREE_ROOT* none = nullptr;
    EXPECT_EQ(qelFree2TreeRoot(&none), eqelArgumentError);
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_2TREE_ROOT* root = qelAlloc2TreeRoot(4, 2, compareInts, 0);
        EXPECT_EQ(root == nullptr, failure.fired());
        if (root != nullptr) {
            EXPECT_EQ(qelFree2TreeRoot(&root), eqelSucceeded);
            EXPECT_EQ(root, nullptr);
        }
    });
}

// Insertion and value growth with each allocation failing in turn: the result
// says so and the tree is as it was (the asan build sees that nothing leaks).
TEST(BinaryTree, AllocationFailuresLeaveTheTreeAsItWas) {
    const uint8_t value[24] = {1, 2, 3};
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_2TREE_ROOT* root = qelAlloc2TreeRoot(4, 1, compareInts, 0);
        if (root == nullptr) return;
        std::vector<int32_t> keys;
        bool failed = false;
        for (int32_t k : {10, 5, 15, 12}) {
            const QEL_RESULT r = qel2TreeInsert(root, &k, value, 8);
            if (r == eqelOutOfMemory) {
                failed = true;
                break;
            }
            ASSERT_EQ(r, eqelSucceeded);
            keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keysOf(root), keys);
        if (!failed) {
            int32_t k = 5;
            QEL_2TREE_NODE* n = qel2TreeFindEqual(root, &k);
            const QEL_RESULT r = qel2TreeSetBuffer(n, value, 24);
            failed = r != eqelSucceeded;
            EXPECT_EQ(n->mDataSize, failed ? 8u : 24u);
        }
        EXPECT_EQ(failed, failure.fired());
        qelFree2TreeRoot(&root);
    });
}

// Random inserts, finds and both kinds of erasure against std::map, with the
// in-order walk checked after every step and the value of every touched key.
TEST(BinaryTree, RandomOperationsMatchAMap) {
    std::mt19937 rng(31337);
    Tree t(16);
    std::map<int32_t, uint32_t> model;
    for (int step = 0; step < 30000; ++step) {
        const int32_t key = int32_t(rng() % 1500);
        const uint32_t op = rng() % 10;
        const auto it = model.find(key);
        if (op < 5) {
            const uint32_t value = uint32_t(step);
            const QEL_RESULT r = t.insert(key, &value, 4);
            ASSERT_EQ(r, it == model.end() ? eqelSucceeded : eqelFailed);
            if (r == eqelSucceeded) model[key] = value;
        } else if (op < 7) {
            ASSERT_EQ(qel2TreeEraseFromKey(t.root, &key), it == model.end() ? eqelFailed : eqelSucceeded);
            if (it != model.end()) model.erase(it);
        } else if (op < 8) {
            QEL_2TREE_NODE* n = t.find(key);
            ASSERT_EQ(n != nullptr, it != model.end());
            if (n != nullptr) {
                ASSERT_EQ(qel2TreeExist(t.root, n).mFound, 1);
                ASSERT_EQ(qel2TreeErase(t.root, n), eqelSucceeded);
                model.erase(it);
            }
        } else {
            QEL_2TREE_NODE* n = t.find(key);
            ASSERT_EQ(n != nullptr, it != model.end());
            if (n != nullptr) {
                uint32_t v;
                ASSERT_EQ(qel2TreeGetBuffer(n, &v, 4), eqelSucceeded);
                ASSERT_EQ(v, it->second);
            }
        }
        // The whole tree after every step: its keys in order are the model's.
        std::vector<int32_t> want;
        want.reserve(model.size());
        for (const auto& [k, v] : model) want.push_back(k);
        ASSERT_EQ(keysOf(t.root), want) << step;
    }
}

// Sorted insertion makes a tree as deep as it is large: lookup by address,
// erasure and release must not need a stack of that depth. The chain is
// linked by hand from the tree's pools, as sorted inserts would link it, to
// spare the quadratic cost of making it through the searches.
TEST(BinaryTree, DegenerateTreeOfManyNodes) {
    Tree t(64);
    const int32_t n = 300000;
    QEL_2TREE_NODE** link = &t.root->mRoot;
    QEL_2TREE_NODE* parent = nullptr;
    QEL_2TREE_NODE* deepest = nullptr;
    for (int32_t k = 0; k < n; ++k) {
        auto* node = static_cast<QEL_2TREE_NODE*>(qelSameObjectPoolAlloc(t.root->mNodePool));
        auto* key = static_cast<uint8_t*>(qelSameObjectPoolAlloc(t.root->mKeyPool));
        ASSERT_TRUE(node != nullptr && key != nullptr);
        std::memcpy(key, &k, 4);
        *node = {key, nullptr, 0, t.root->mSentinel, t.root->mSentinel};
        *link = node;
        link = &node->mRight;
        parent = deepest;
        deepest = node;
    }
    EXPECT_EQ(t.find(n / 2)->mRight, t.find(n / 2 + 1));
    const QEL_2TREE_EXIST e = qel2TreeExist(t.root, deepest);
    EXPECT_EQ(e.mFound, 1);
    EXPECT_EQ(e.mParent, parent);
    EXPECT_EQ(e.mLink, &parent->mRight);
    EXPECT_EQ(qel2TreeErase(t.root, deepest), eqelSucceeded);
    EXPECT_EQ(t.find(n - 1), nullptr);
    EXPECT_EQ(parent->mRight, t.root->mSentinel);
    // The release of the remaining chain runs in the fixture's destructor.
}

}  // namespace
