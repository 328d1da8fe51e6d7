// The unbalanced binary search tree. Keys and nodes come from two same-object
// pools; empty links point at the sentinel, into which every search copies its
// key first, so the search loop needs no end test.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include <cstring>

#include "containers/qelPoolPair.h"

namespace {

using Node = QEL_2TREE_NODE;

// Copies the key into the sentinel and walks down to the equal key; pLink
// (when asked) receives the link that points at the node found.
Node* search(QEL_2TREE_ROOT* root, const void* key, Node*** pLink) {
    Node* const sentinel = root->mSentinel;
    std::memcpy(sentinel->mKey, key, root->mKeySize);
    const QEL_2TREE_COMPARE compare = root->mCompare;
    Node** link = &root->mRoot;
    Node* node = *link;
    for (;;) {
        // Either child may be next: ask for both while the key is compared,
        // so that the step down finds its node on the way.
        __builtin_prefetch(node->mLeft);
        __builtin_prefetch(node->mRight);
        const int32_t r = compare(key, node->mKey);
        if (r == 0) break;
        link = r < 0 ? &node->mLeft : &node->mRight;
        node = *link;
    }
    if (pLink != nullptr) *pLink = link;
    return node;
}

void recycle(QEL_2TREE_ROOT* root, Node* node) {
    if (node->mData != nullptr) qelFree(&node->mData);
    qelSameObjectPoolRecycle(root->mKeyPool, node->mKey);
    qelSameObjectPoolRecycle(root->mNodePool, node);
}

// Takes t out of the tree; link is the link that points at it.
void unlink(QEL_2TREE_ROOT* root, Node** link, Node* t) {
    Node* const sentinel = root->mSentinel;
    if (t->mRight == sentinel) {
        *link = t->mLeft;
    } else if (t->mLeft == sentinel) {
        *link = t->mRight;
    } else {
        // The predecessor, the rightmost node of the left subtree, takes t's place.
        Node** pLink = &t->mLeft;
        Node* p = *pLink;
        while (p->mRight != sentinel) {
            pLink = &p->mRight;
            p = *pLink;
        }
        *pLink = p->mLeft;
        p->mLeft = t->mLeft;
        p->mRight = t->mRight;
        *link = p;
    }
    recycle(root, t);
}

// Looks a node up by its address, in the order root, left subtree, right
// subtree. Node addresses say nothing about where a node stands, so every
// node may have to be visited; an unbalanced tree can be as deep as it has
// nodes, so the walk threads the tree (Morris) instead of keeping a stack,
// and it always runs to the end, which takes every thread out again.
QEL_2TREE_EXIST locate(QEL_2TREE_ROOT* root, const Node* target) {
    Node* const sentinel = root->mSentinel;
    QEL_2TREE_EXIST found = {0, sentinel, sentinel, nullptr};
    if (target == nullptr || target == sentinel || root->mRoot == sentinel) return found;
    if (root->mRoot == target) return {1, nullptr, root->mRoot, &root->mRoot};
    bool done = false;
    // Checks the children of a node as it is visited. A right link may be a
    // thread back to an ancestor at that time; the ancestor was visited
    // before, and is not the root, so meeting the target through it cannot
    // happen before the target was found through its true parent.
    auto visit = [&](Node* node) {
        if (done) return;
        if (node->mLeft == target) {
            found = {1, node, node->mLeft, &node->mLeft};
            done = true;
        } else if (node->mRight == target) {
            found = {1, node, node->mRight, &node->mRight};
            done = true;
        }
    };
    Node* current = root->mRoot;
    while (current != sentinel) {
        if (current->mLeft == sentinel) {
            visit(current);
            current = current->mRight;
            continue;
        }
        Node* p = current->mLeft;
        while (p->mRight != sentinel && p->mRight != current) p = p->mRight;
        if (p->mRight == sentinel) {
            visit(current);
            p->mRight = current;  // the thread back up
            current = current->mLeft;
        } else {
            p->mRight = sentinel;
            current = current->mRight;
        }
    }
    return found;
}

// The neighbour searches follow one chain of links from the root: the left
// links for the greatest key below, the right links for the least above. The
// state is 0 while nothing is seen yet, 1 once the chain stepped over a key on
// the answer's side (below for the left chain), 2 once it first met a key on
// the other side.
template <bool kLeftChain>
Node* neighbourOnChain(QEL_2TREE_ROOT* root, const void* key) {
    Node* const sentinel = root->mSentinel;
    int state = 0;
    Node* prev = nullptr;
    for (Node* c = root->mRoot; c != sentinel; prev = c, c = kLeftChain ? c->mLeft : c->mRight) {
        const int32_t r = root->mCompare(key, c->mKey);
        Node* const next = kLeftChain ? c->mLeft : c->mRight;
        if (r == 0) return next == sentinel ? nullptr : next;
        if (kLeftChain ? r > 0 : r < 0) {
            if (state == 0) state = 1;
            else if (state == 1) return prev;
            else return c;
        } else if (state == 0) {
            state = 2;
        }
    }
    return state == 1 ? prev : nullptr;
}

void* takeFrom(QEL_SAME_OBJECT_POOL* pool) { return qelSameObjectPoolAlloc(pool); }

}  // namespace

extern "C" {

QEL_2TREE_ROOT* QELAPI qelAlloc2TreeRoot(uint32_t keySize, uint32_t poolReserve,
                                         QEL_2TREE_COMPARE compare, uintptr_t userValue) {
    if (compare == nullptr || poolReserve == 0) return nullptr;
    auto* root = static_cast<QEL_2TREE_ROOT*>(qelAllocate(sizeof(QEL_2TREE_ROOT)));
    if (root == nullptr) return nullptr;
    root->mKeySize = keySize;
    root->mCompare = compare;
    root->mPoolReserve = poolReserve;
    root->mUserValue = userValue;
    root->mKeyPool = qelAllocSameObjectPool(keySize, poolReserve, nullptr, nullptr);
    root->mNodePool = qelAllocSameObjectPool(sizeof(Node), poolReserve, nullptr, nullptr);
    Node* sentinel = nullptr;
    uint8_t* key = nullptr;
    if (root->mKeyPool != nullptr && root->mNodePool != nullptr) {
        sentinel = static_cast<Node*>(takeFrom(root->mNodePool));
        key = static_cast<uint8_t*>(takeFrom(root->mKeyPool));
    }
    if (sentinel == nullptr || key == nullptr) {
        // Blocks handed out are not released with their pool: give them back first.
        if (sentinel != nullptr) qelSameObjectPoolRecycle(root->mNodePool, sentinel);
        if (key != nullptr) qelSameObjectPoolRecycle(root->mKeyPool, key);
        if (root->mKeyPool != nullptr) qelFreeSameObjectPool(&root->mKeyPool);
        if (root->mNodePool != nullptr) qelFreeSameObjectPool(&root->mNodePool);
        qelFree(&root);
        return nullptr;
    }
    std::memset(key, 0, keySize);
    sentinel->mKey = key;
    sentinel->mData = nullptr;
    sentinel->mDataSize = 0;
    sentinel->mLeft = sentinel;
    sentinel->mRight = sentinel;
    root->mSentinel = sentinel;
    root->mRoot = sentinel;
    return root;
}

QEL_RESULT QELAPI qelFree2TreeRoot(QEL_2TREE_ROOT** ppRoot) {
    if (ppRoot == nullptr || *ppRoot == nullptr) return eqelArgumentError;
    QEL_2TREE_ROOT* root = *ppRoot;
    Node* const sentinel = root->mSentinel;
    // Every node goes, without a stack: while the top node has a left child,
    // rotate it up; a top node without one has nothing left of it.
    Node* node = root->mRoot;
    while (node != sentinel) {
        if (node->mLeft != sentinel) {
            Node* left = node->mLeft;
            node->mLeft = left->mRight;
            left->mRight = node;
            node = left;
        } else {
            Node* right = node->mRight;
            recycle(root, node);
            node = right;
        }
    }
    qelSameObjectPoolRecycle(root->mKeyPool, sentinel->mKey);
    qelSameObjectPoolRecycle(root->mNodePool, sentinel);
    qelFreeSameObjectPool(&root->mKeyPool);
    qelFreeSameObjectPool(&root->mNodePool);
    qelFree(ppRoot);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel2TreeInsert(QEL_2TREE_ROOT* root, const void* key, const void* data,
                                 uint32_t dataSize) {
    if (key == nullptr || (data == nullptr && dataSize != 0)) return eqelArgumentError;
    Node** link;
    if (search(root, key, &link) != root->mSentinel) return eqelFailed;
    if (qelkit::containers::refillSideBySide(root->mNodePool, root->mKeyPool) ==
        qelkit::containers::PairRefill::kOutOfMemory)
        return eqelOutOfMemory;
    Node* node = static_cast<Node*>(takeFrom(root->mNodePool));
    if (node == nullptr) return eqelOutOfMemory;
    auto* keyBlock = static_cast<uint8_t*>(takeFrom(root->mKeyPool));
    if (keyBlock == nullptr) {
        qelSameObjectPoolRecycle(root->mNodePool, node);
        return eqelOutOfMemory;
    }
    uint8_t* value = nullptr;
    if (dataSize != 0) {
        value = static_cast<uint8_t*>(qelAllocateFast(dataSize));
        if (value == nullptr) {
            qelSameObjectPoolRecycle(root->mKeyPool, keyBlock);
            qelSameObjectPoolRecycle(root->mNodePool, node);
            return eqelOutOfMemory;
        }
        std::memcpy(value, data, dataSize);
    }
    std::memcpy(keyBlock, key, root->mKeySize);
    node->mKey = keyBlock;
    node->mData = value;
    node->mDataSize = dataSize;
    node->mLeft = root->mSentinel;
    node->mRight = root->mSentinel;
    *link = node;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel2TreeErase(QEL_2TREE_ROOT* root, QEL_2TREE_NODE* node) {
    const QEL_2TREE_EXIST where = locate(root, node);
    if (!where.mFound) return eqelFailed;
    unlink(root, where.mLink, node);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qel2TreeEraseFromKey(QEL_2TREE_ROOT* root, const void* key) {
    Node** link;
    Node* node = search(root, key, &link);
    if (node == root->mSentinel) return eqelFailed;
    unlink(root, link, node);
    return eqelSucceeded;
}

QEL_2TREE_EXIST QELAPI qel2TreeExist(QEL_2TREE_ROOT* root, const QEL_2TREE_NODE* node) {
    return locate(root, node);
}

QEL_2TREE_NODE* QELAPI qel2TreeFindEqual(QEL_2TREE_ROOT* root, const void* key) {
    Node* node = search(root, key, nullptr);
    return node == root->mSentinel ? nullptr : node;
}

QEL_2TREE_NODE* QELAPI qel2TreeFindMaximumLess(QEL_2TREE_ROOT* root, const void* key) {
    return neighbourOnChain<true>(root, key);
}

QEL_2TREE_NODE* QELAPI qel2TreeFindMinimalGreater(QEL_2TREE_ROOT* root, const void* key) {
    return neighbourOnChain<false>(root, key);
}

QEL_RESULT QELAPI qel2TreeGetBuffer(const QEL_2TREE_NODE* node, void* dst, uint32_t dstSize) {
    if (node == nullptr || node->mData == nullptr) return eqelFailed;
    return qel_memcpy_zc(dst, dstSize, node->mData, node->mDataSize);
}

QEL_RESULT QELAPI qel2TreeSetBuffer(QEL_2TREE_NODE* node, const void* data, uint32_t size) {
    if (size == 0) return eqelNotProcessed;
    if (data == nullptr) return eqelArgumentError;
    if (node->mData != nullptr && node->mDataSize >= size) {
        std::memcpy(node->mData, data, size);
        return eqelSucceeded;
    }
    void* block = node->mData;
    void* grown = nullptr;
    const QEL_RESULT r = qelReallocate(&grown, size, &block);
    if (QELKIT_FAILED(r)) return r;
    node->mData = static_cast<uint8_t*>(grown);
    node->mDataSize = size;
    std::memcpy(node->mData, data, size);
    return eqelSucceeded;
}

}  // extern "C"
