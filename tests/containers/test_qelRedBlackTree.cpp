// The red-black tree: its root record and the erasure of all nodes. The
// library adds no nodes, so the tests link them as a component would, with a
// textbook insertion that takes its nodes from the tree's pool.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <qeltest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

using Node = QEL_REDBLACK_NODE;

// Missing children point to this sentinel inside the root record, not to null, so each tree has
// its own. Only the root's mParent is null.
Node* nil(QEL_REDBLACK_ROOT* t) { return &t->mNil; }

void rotateLeft(QEL_REDBLACK_ROOT* t, Node* x) {
    Node* y = x->mRight;
    x->mRight = y->mLeft;
    // The sentinel is shared by all the leaves, so its parent link is left alone. x's right child
    // must be a real node, since y takes x's place.
    if (y->mLeft != nil(t)) y->mLeft->mParent = x;
    y->mParent = x->mParent;
    if (x->mParent == nullptr) t->mRoot = y;
    else if (x == x->mParent->mLeft) x->mParent->mLeft = y;
    else x->mParent->mRight = y;
    y->mLeft = x;
    x->mParent = y;
}

void rotateRight(QEL_REDBLACK_ROOT* t, Node* x) {
    Node* y = x->mLeft;
    x->mLeft = y->mRight;
    if (y->mRight != nil(t)) y->mRight->mParent = x;
    y->mParent = x->mParent;
    if (x->mParent == nullptr) t->mRoot = y;
    else if (x == x->mParent->mRight) x->mParent->mRight = y;
    else x->mParent->mLeft = y;
    y->mRight = x;
    x->mParent = y;
}

// Insertion ordered by mKey (unique keys), nodes from mNodePool.
void insert(QEL_REDBLACK_ROOT* t, uintptr_t key, uintptr_t value) {
    // The node belongs to the tree's pool. The assertion on it returns from this function only, so
    // a caller would carry on without the node.
    Node* z = static_cast<Node*>(qelSameObjectPoolAlloc(t->mNodePool));
    ASSERT_NE(z, nullptr);
    Node* parent = nullptr;
    // The descent leaves parent at the last real node, or at null for an empty tree. An equal key
    // would go right.
    for (Node* x = t->mRoot; x != nil(t); x = key < x->mKey ? x->mLeft : x->mRight) parent = x;
    *z = {nil(t), nil(t), parent, 1, key, value};
    if (parent == nullptr) t->mRoot = z;
    else if (key < parent->mKey) parent->mLeft = z;
    else parent->mRight = z;
    ++t->mCount;
    // The new node is red, so black heights still match and only a red parent can break a rule. A
    // red parent is not the root, because the root is black, so the grandparent exists.
    while (z->mParent != nullptr && z->mParent->mColor == 1) {
        Node* p = z->mParent;
        Node* g = p->mParent;
        if (p == g->mLeft) {
            Node* u = g->mRight;
            // With a red uncle, recolouring is enough here, but the grandparent turns red and may
            // clash with its own parent, so the loop goes on from there. A missing uncle is the
            // black sentinel and needs no special case.
            if (u->mColor == 1) {
                p->mColor = u->mColor = 0;
                g->mColor = 1;
                z = g;
            } else {
                // An inner grandchild is first rotated to the outside, after which z and p have
                // swapped roles. The rotation of g then puts a black p on top, which ends the
                // loop.
                if (z == p->mRight) z = p, rotateLeft(t, z), p = z->mParent;
                p->mColor = 0;
                g->mColor = 1;
                rotateRight(t, g);
            }
        } else {
            Node* u = g->mLeft;
            if (u->mColor == 1) {
                p->mColor = u->mColor = 0;
                g->mColor = 1;
                z = g;
            } else {
                if (z == p->mLeft) z = p, rotateRight(t, z), p = z->mParent;
                p->mColor = 0;
                g->mColor = 1;
                rotateLeft(t, g);
            }
        }
    }
    // Recolouring can reach the root. With 2, 1, 3 in the tree, adding 4 turns 1 and 3 black and 2
    // red, and this line makes 2 black again.
    t->mRoot->mColor = 0;
}

// Checks the red-black rules below n and returns its black height; fills
// keys (in order) and values.
int check(QEL_REDBLACK_ROOT* t, Node* n, Node* parent, std::vector<uintptr_t>& keys,
          std::vector<uintptr_t>& values, bool& ok) {
    // The sentinel counts as one black level and must end the recursion, since its own child links
    // point back to itself.
    if (n == nil(t)) return 1;
    if (n->mParent != parent) ok = false;
    if (n->mColor > 1) ok = false;
    if (n->mColor == 1 && (n->mLeft->mColor == 1 || n->mRight->mColor == 1)) ok = false;
    const int left = check(t, n->mLeft, n, keys, values, ok);
    // Adding the key between the two subtrees puts keys in ascending order for a valid search
    // tree, which the caller tests with is_sorted.
    keys.push_back(n->mKey);
    values.push_back(n->mValue);
    const int right = check(t, n->mRight, n, keys, values, ok);
    if (left != right) ok = false;
    // Only black nodes add to the height. A black root with two red leaves gives 1 for each leaf
    // and 2 for the root.
    return left + (n->mColor == 0);
}

// What the release callback checks at every erasure: the tree that is left
// is a valid red-black tree that holds the values not yet released.
struct Observer {
    QEL_REDBLACK_ROOT* tree = nullptr;
    std::multiset<uintptr_t> remaining;
    std::vector<uintptr_t> order;
    bool broken = false;
};
// The callback receives nothing but the value, so it finds its observer here. Each test must set
// this before erasing, and the observer must outlive the tree's release.
Observer* gObserver = nullptr;

void QELCALLBACK observe(uintptr_t value) {
    Observer& o = *gObserver;
    o.order.push_back(value);
    // A value that is not found was released twice or never inserted.
    auto it = o.remaining.find(value);
    if (it == o.remaining.end()) {
        o.broken = true;
        return;
    }
    o.remaining.erase(it);
    QEL_REDBLACK_ROOT* t = o.tree;
    std::vector<uintptr_t> keys, values;
    bool ok = t->mNil.mColor == 0 && t->mNil.mLeft == nil(t) && t->mNil.mRight == nil(t);
    if (t->mRoot != nil(t)) ok = ok && t->mRoot->mColor == 0;
    check(t, t->mRoot, nullptr, keys, values, ok);
    // The node must be unlinked and mCount lowered before the callback runs, because the keys
    // still reachable have to match the count here.
    ok = ok && std::is_sorted(keys.begin(), keys.end()) && keys.size() == t->mCount;
    // The values were collected in key order, while the multiset iterates in value order, so they
    // are sorted before the comparison.
    std::sort(values.begin(), values.end());
    ok = ok && std::equal(values.begin(), values.end(), o.remaining.begin(), o.remaining.end());
    if (!ok) o.broken = true;
}

void QELCALLBACK ignore(uintptr_t) {}

TEST(RedBlackTree, NewTreeAndArguments) {
    EXPECT_EQ(qelAllocRedBlackTreeRoot(0, 4, nullptr), nullptr);
    EXPECT_EQ(qelAllocRedBlackTreeRoot(0, 0, ignore), nullptr);
    QEL_REDBLACK_ROOT* t = qelAllocRedBlackTreeRoot(0x1234, 4, ignore);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mCount, 0u);
    EXPECT_EQ(t->mRoot, nil(t));
    // The sentinel sits at the very start of the root record, so both have the same address.
    EXPECT_EQ(reinterpret_cast<void*>(t->mNil.mLeft), reinterpret_cast<void*>(t));
    EXPECT_EQ(t->mNil.mParent, nullptr);
    EXPECT_EQ(t->mUserValue, 0x1234u);
    Observer o;
    o.tree = t;
    gObserver = &o;
    t->mRelease = observe;
    qelRedBlackTreeAllErase(t);
    EXPECT_TRUE(o.order.empty());
    EXPECT_EQ(qelFreeRedBlackTreeRoot(&t), eqelSucceeded);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(qelFreeRedBlackTreeRoot(&t), eqelArgumentError);
    EXPECT_EQ(qelFreeRedBlackTreeRoot(nullptr), eqelArgumentError);
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_REDBLACK_ROOT* r = qelAllocRedBlackTreeRoot(0, 3, ignore);
        EXPECT_EQ(r == nullptr, failure.fired());
        if (r != nullptr) qelFreeRedBlackTreeRoot(&r);
    });
}

TEST(RedBlackTree, ThreeNodesReleaseInRootOrder) {
    QEL_REDBLACK_ROOT* t = qelAllocRedBlackTreeRoot(0, 2, observe);
    ASSERT_NE(t, nullptr);
    Observer o;
    o.tree = t;
    gObserver = &o;
    // Inserted in this order, the keys need no rotation: a black 2 with red children 1 and 3.
    for (uintptr_t k : {2, 1, 3}) insert(t, k, k), o.remaining.insert(k);
    ASSERT_EQ(t->mRoot->mColor, 0u);
    ASSERT_EQ(t->mRoot->mLeft->mColor, 1u);
    qelRedBlackTreeAllErase(t);
    EXPECT_FALSE(o.broken);
    // The order fits taking the root each time: 2 goes first, its successor 3 takes its place, and
    // 1 is left for last.
    EXPECT_EQ(o.order, (std::vector<uintptr_t>{2, 3, 1}));
    EXPECT_EQ(t->mCount, 0u);
    EXPECT_EQ(t->mRoot, nil(t));
    qelFreeRedBlackTreeRoot(&t);
}

// Trees of every size up to 64 and a few dozen larger random ones: at every
// erasure the rest is a valid red-black tree, and each value reaches the
// callback exactly once. Release through qelFreeRedBlackTreeRoot takes the
// same way.
TEST(RedBlackTree, EveryErasureLeavesAValidTree) {
    std::mt19937 rng(1999);
    std::vector<uint32_t> sizes;
    for (uint32_t n = 1; n <= 64; ++n) sizes.push_back(n);
    for (uint32_t n : {500u, 1500u, 2500u}) sizes.push_back(n);
    for (int i = 0; i < 24; ++i) sizes.push_back(300 + rng() % 700);
    size_t erasures = 0;
    for (uint32_t n : sizes) {
        QEL_REDBLACK_ROOT* t = qelAllocRedBlackTreeRoot(0, 16, observe);
        ASSERT_NE(t, nullptr);
        Observer o;
        o.tree = t;
        gObserver = &o;
        // A repeated key does not enlarge the map, so the loop draws again. The value is the size
        // plus one, which gives the distinct values 1 to n.
        std::map<uintptr_t, uintptr_t> model;
        while (model.size() < n) model.emplace(rng() % 100000, model.size() + 1);
        std::vector<std::pair<uintptr_t, uintptr_t>> order(model.begin(), model.end());
        if (n % 3 != 0) std::shuffle(order.begin(), order.end(), rng);  // a third in key order
        for (const auto& [k, v] : order) {
            insert(t, k, v);
            o.remaining.insert(v);
        }
        // Even sizes erase first and then free an empty tree. Odd sizes leave the erasure to the
        // free call, which must run the same callbacks.
        if (n % 2 == 0) {
            qelRedBlackTreeAllErase(t);
            EXPECT_EQ(t->mRoot, nil(t));
            EXPECT_EQ(t->mCount, 0u);
            qelFreeRedBlackTreeRoot(&t);
        } else {
            qelFreeRedBlackTreeRoot(&t);
            EXPECT_EQ(t, nullptr);
        }
        EXPECT_FALSE(o.broken) << "size " << n;
        EXPECT_TRUE(o.remaining.empty());
        EXPECT_EQ(o.order.size(), n);
        erasures += o.order.size();
    }
    // The fixed sizes add 2080 + 4500 erasures and the 24 random trees about 650 each, some 22000
    // in total. Changing the seed or the sizes can move the sum below this bound.
    EXPECT_GT(erasures, 20000u);
}

}  // namespace
