// The red-black tree's root record and the removal of all its nodes, each
// by the textbook deletion with its colour repair.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

namespace {

using Node = QEL_REDBLACK_NODE;
constexpr uint32_t kBlack = 0;
constexpr uint32_t kRed = 1;

// The sentinel is a member of the root record, so each tree has its own. It stands for an absent
// child and for an empty tree's root, and is recognised by its address.
inline Node* nilOf(QEL_REDBLACK_ROOT* root) { return &root->mNil; }

// n's parent link to n (or mRoot) now points at c.
inline void replaceChild(QEL_REDBLACK_ROOT* root, Node* n, Node* c) {
    // The top node is known by its null parent link. c's own parent link is not set here; that is
    // the caller's part.
    Node* parent = n->mParent;
    if (parent == nullptr) root->mRoot = c;
    else if (n == parent->mLeft) parent->mLeft = c;
    else parent->mRight = c;
}

// Lifts n's right child c into n's place and makes n its left child, keeping the sorted order. c
// must be a real node. With n = 10, c = 20 and 15 left of 20, the result is 20 on top, 10 to its
// left and 15 as 10's right child.
void rotateLeft(QEL_REDBLACK_ROOT* root, Node* n) {
    Node* const nil = nilOf(root);
    Node* c = n->mRight;
    n->mRight = c->mLeft;
    // The sentinel's parent link is left alone, because removeNode may have stored the parent of a
    // vacated place in it.
    if (c->mLeft != nil) c->mLeft->mParent = n;
    c->mParent = n->mParent;
    // This has to come before n's parent link changes: replaceChild reads that link to find n's
    // old place.
    replaceChild(root, n, c);
    c->mLeft = n;
    if (n != nil) n->mParent = c;
}

void rotateRight(QEL_REDBLACK_ROOT* root, Node* n) {
    Node* const nil = nilOf(root);
    Node* c = n->mLeft;
    n->mLeft = c->mRight;
    if (c->mRight != nil) c->mRight->mParent = n;
    c->mParent = n->mParent;
    replaceChild(root, n, c);
    c->mRight = n;
    if (n != nil) n->mParent = c;
}

// On entry each path through x has one black node too few. A pass either ends the shortage by
// rotation or hands it to the parent. x may be the sentinel, so its parent link must be set
// beforehand.
void repairAfterRemoval(QEL_REDBLACK_ROOT* root, Node* x) {
    while (x != root->mRoot && x->mColor == kBlack) {
        Node* parent = x->mParent;
        if (x == parent->mLeft) {
            Node* w = parent->mRight;
            // A red sibling has black children. Rotating it above the parent gives x a black
            // sibling, which the cases below need, without changing any path's black count.
            if (w->mColor == kRed) {
                w->mColor = kBlack;
                parent->mColor = kRed;
                rotateLeft(root, parent);
                w = parent->mRight;
            }
            // Reddening w takes one black from its side too, so both sides now match and the
            // shortage belongs to the parent. If the parent is red, the loop stops and the last
            // line blackens it.
            if (w->mLeft->mColor == kBlack && w->mRight->mColor == kBlack) {
                w->mColor = kRed;
                x = parent;
            } else {
                // Only the child nearer to x is red here. This rotation puts a red node on the far
                // side, where the final rotation needs it.
                if (w->mRight->mColor == kBlack) {
                    w->mLeft->mColor = kBlack;
                    w->mColor = kRed;
                    rotateRight(root, w);
                    w = parent->mRight;
                }
                w->mColor = parent->mColor;
                parent->mColor = kBlack;
                w->mRight->mColor = kBlack;
                rotateLeft(root, parent);
                // The shortage is settled; setting x to the root ends the loop.
                x = root->mRoot;
            }
        } else {
            // Mirror image of the branch above, with left and right exchanged.
            Node* w = parent->mLeft;
            if (w->mColor == kRed) {
                w->mColor = kBlack;
                parent->mColor = kRed;
                rotateRight(root, parent);
                w = parent->mLeft;
            }
            if (w->mRight->mColor == kBlack && w->mLeft->mColor == kBlack) {
                w->mColor = kRed;
                x = parent;
            } else {
                if (w->mLeft->mColor == kBlack) {
                    w->mRight->mColor = kBlack;
                    w->mColor = kRed;
                    rotateLeft(root, w);
                    w = parent->mLeft;
                }
                w->mColor = parent->mColor;
                parent->mColor = kBlack;
                w->mLeft->mColor = kBlack;
                rotateRight(root, parent);
                x = root->mRoot;
            }
        }
    }
    // A red x turned black makes up for the missing black node, and a root reached by the loop
    // stays black.
    x->mColor = kBlack;
}

// Removes z and returns the value that left the tree with it.
uintptr_t removeNode(QEL_REDBLACK_ROOT* root, Node* z) {
    Node* const nil = nilOf(root);
    const uintptr_t value = z->mValue;
    Node* y = z;
    // With two children, the node unlinked is z's in-order successor, which has no left child. For
    // z = 20 with children 10 and 30, and 25 left of 30, y is 25: z takes the value 25 and y's
    // block is recycled.
    if (z->mLeft != nil && z->mRight != nil) {
        y = z->mRight;
        while (y->mLeft != nil) y = y->mLeft;
    }
    Node* x = y->mLeft != nil ? y->mLeft : y->mRight;
    // Done even when x is the sentinel, as the repair climbs from x through this link.
    x->mParent = y->mParent;
    replaceChild(root, y, x);
    if (y != z) z->mValue = y->mValue;
    if (y->mColor == kBlack) repairAfterRemoval(root, x);
    // Recycling overwrites the block's first word, so y must not be read after this.
    qelSameObjectPoolRecycle(root->mNodePool, y);
    --root->mCount;
    return value;
}

}  // namespace

extern "C" {

QEL_REDBLACK_ROOT* QELAPI qelAllocRedBlackTreeRoot(uintptr_t userValue, uint32_t poolReserve,
                                                   QEL_REDBLACK_RELEASE release) {
    if (release == nullptr) return nullptr;
    auto* root = static_cast<QEL_REDBLACK_ROOT*>(qelAllocate(sizeof(QEL_REDBLACK_ROOT)));
    if (root == nullptr) return nullptr;
    // The two nulls choose the pool's default heap functions. A poolReserve of 0 makes the pool,
    // and so the tree, fail.
    root->mNodePool = qelAllocSameObjectPool(sizeof(Node), poolReserve, nullptr, nullptr);
    if (root->mNodePool == nullptr) {
        qelFree(&root);
        return nullptr;
    }
    Node* nil = nilOf(root);
    // Black and linked to itself, the sentinel lets colour tests on missing children run without
    // null checks.
    nil->mLeft = nil;
    nil->mRight = nil;
    nil->mParent = nullptr;
    nil->mColor = kBlack;
    root->mRoot = nil;
    root->mUserValue = userValue;
    root->mRelease = release;
    return root;
}

// The value reaches the release function after its node has been unlinked and recycled, so the
// tree is consistent during each call.
void QELAPI qelRedBlackTreeAllErase(QEL_REDBLACK_ROOT* root) {
    while (root->mCount != 0 && root->mRoot != nilOf(root)) {
        const uintptr_t value = removeNode(root, root->mRoot);
        root->mRelease(value);
    }
}

QEL_RESULT QELAPI qelFreeRedBlackTreeRoot(QEL_REDBLACK_ROOT** ppRoot) {
    if (ppRoot == nullptr || *ppRoot == nullptr) return eqelArgumentError;
    // Erasing comes first: it puts the nodes back on the pool's free list, and freeing the pool
    // releases just the blocks on that list.
    qelRedBlackTreeAllErase(*ppRoot);
    qelFreeSameObjectPool(&(*ppRoot)->mNodePool);
    return qelFree(ppRoot);
}

}  // extern "C"
