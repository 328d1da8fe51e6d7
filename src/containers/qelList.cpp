// The singly linked list of owned byte blocks, and the list object that keeps
// its first and last node with the operations to walk and edit it.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include <cstring>

namespace {

// Nodes can be used bare, linked by the caller, or through an object whose function pointers are
// filled at allocation with the helpers here. An object starts with one node that is both begin
// and tail, and erase refuses to remove the last remaining one, so pushes can append behind the
// tail without a null check. Each node owns its data block, and freeing walks the links from the
// first node.
QEL_SINGLELIST* QELAPI getNext(const QEL_SINGLELIST* node) { return node->mNext; }

QEL_SINGLELIST* QELAPI getBegin(const QEL_SINGLELIST_OBJECT* object) { return object->mBegin; }

QEL_SINGLELIST* QELAPI getTail(const QEL_SINGLELIST_OBJECT* object) { return object->mTail; }

int32_t QELAPI isEnd(const QEL_SINGLELIST* node) { return node == nullptr; }

// True while a single node is left, even though that node carries data: a fresh object reports
// empty, and the first push makes it non-empty.
int32_t QELAPI isEmpty(const QEL_SINGLELIST_OBJECT* object) { return object->mBegin == object->mTail; }

int32_t QELAPI pushBack(QEL_SINGLELIST_OBJECT* object, const void* data, uint32_t size) {
    if (QELKIT_FAILED(qelSingleListInsert(object->mTail, data, size))) return 0;
    // The insert linked the new node directly behind the old tail, so that link now leads to the
    // new tail. On failure the tail stays where it was.
    object->mTail = object->mTail->mNext;
    return 1;
}

// The data block goes first because the node holds the pointer to it. Callers must read mNext
// beforehand.
void releaseNode(QEL_SINGLELIST* node) {
    if (node->mData != nullptr) qelFree(&node->mData);
    qelFree(&node);
}

// previous takes the erased node's link. A null previous, or one that is the
// node itself, is left alone rather than written through: the node is freed
// by then.
void QELAPI erase(QEL_SINGLELIST_OBJECT* object, QEL_SINGLELIST* previous, QEL_SINGLELIST* node) {
    // Begin and tail differ past this point, so the node cannot be both and the branches below
    // cannot conflict.
    if (object->mBegin == object->mTail || node == nullptr) return;
    QEL_SINGLELIST* next = node->mNext;
    const bool linkPrevious = previous != nullptr && previous != node;
    if (node == object->mTail) {
        if (!linkPrevious) return;  // the tail needs its predecessor to become the tail
        previous->mNext = next;
        object->mTail = previous;
    } else if (node == object->mBegin) {
        // Begin needs no predecessor: in A, B, C, erasing A with a null previous just moves mBegin
        // to B.
        if (linkPrevious) previous->mNext = next;
        object->mBegin = next;
    } else {
        // Without the predecessor, its link would still point at the freed node, so the list is
        // left unchanged.
        if (!linkPrevious) return;
        previous->mNext = next;
    }
    releaseNode(node);
}

}  // namespace

extern "C" {

QEL_SINGLELIST* QELAPI qelAllocSingleList(const void* data, uint32_t size) {
    auto* node = static_cast<QEL_SINGLELIST*>(qelAllocate(sizeof(QEL_SINGLELIST)));
    if (node == nullptr) return nullptr;
    // mNext is not set here: the end of a list relies on qelAllocate returning zeroed memory.
    node->mData = static_cast<uint8_t*>(qelAllocate(size));
    if (node->mData == nullptr) {
        qelFree(&node);
        return nullptr;
    }
    node->mSize = size;
    if (data != nullptr && size != 0) std::memcpy(node->mData, data, size);
    return node;
}

QEL_RESULT QELAPI qelFreeSingleList(QEL_SINGLELIST** ppFirst) {
    // Only the first node's data is checked, before anything is freed; later nodes may have none.
    if (ppFirst == nullptr || *ppFirst == nullptr || (*ppFirst)->mData == nullptr) return eqelFailed;
    QEL_SINGLELIST* node = *ppFirst;
    while (node != nullptr) {
        QEL_SINGLELIST* next = node->mNext;
        releaseNode(node);
        node = next;
    }
    return eqelSucceeded;
}

void QELAPI qelSingleListChain(QEL_SINGLELIST* node, QEL_SINGLELIST* newNode) {
    // Inserting X after A in A, B gives A, X, B. When node is last, newNode keeps its own link, so
    // a ready-made chain can be appended whole.
    if (node->mNext != nullptr) newNode->mNext = node->mNext;
    node->mNext = newNode;
}

QEL_RESULT QELAPI qelSingleListInsert(QEL_SINGLELIST* node, const void* data, uint32_t size) {
    if (node == nullptr) return eqelArgumentError;
    QEL_SINGLELIST* created = qelAllocSingleList(data, size);
    if (created == nullptr) return eqelFailed;
    qelSingleListChain(node, created);
    return eqelSucceeded;
}

// Returns the following node so the caller can relink the predecessor, which this function cannot
// reach.
QEL_SINGLELIST* QELAPI qelSingleListErase(QEL_SINGLELIST* node) {
    if (node == nullptr) return nullptr;
    QEL_SINGLELIST* next = node->mNext;
    releaseNode(node);
    return next;
}

uint32_t QELAPI qelSingleListSize(const QEL_SINGLELIST* node) {
    uint32_t n = 0;
    for (; node != nullptr; node = node->mNext) ++n;
    return n;
}

QEL_RESULT QELAPI qelGetSingleListBuffer(const QEL_SINGLELIST* node, void* dst, uint32_t dstSize) {
    if (node == nullptr) return eqelArgumentError;
    if (node->mData == nullptr) return eqelFailed;
    return qel_memcpy(dst, dstSize, node->mData, node->mSize);
}

QEL_RESULT QELAPI qelSingleListGetBuffer(const QEL_SINGLELIST* node, void* dst, uint32_t dstSize) {
    if (node == nullptr || dst == nullptr || dstSize == 0) return eqelFailed;
    return qelGetSingleListBuffer(node, dst, dstSize);
}

QEL_RESULT QELAPI qelSingleListSetBuffer(QEL_SINGLELIST* node, const void* data, uint32_t size) {
    if (node == nullptr || data == nullptr || size == 0) return eqelFailed;
    // The block grows but never shrinks: writing 4 bytes into a 16-byte node leaves mSize at 16
    // and bytes 4 to 15 as they were, and a later read copies all 16.
    if (node->mData == nullptr || node->mSize < size) {
        void* block = node->mData;
        void* grown = nullptr;
        if (QELKIT_FAILED(qelReallocate(&grown, size, &block))) return eqelFailed;
        // The node's fields change only once the reallocation has succeeded.
        node->mData = static_cast<uint8_t*>(grown);
        node->mSize = size;
    }
    std::memcpy(node->mData, data, size);
    return eqelSucceeded;
}

QEL_BUFFER* QELAPI qelAllocSingleListBuffer(const QEL_SINGLELIST* node) {
    if (node == nullptr) return nullptr;
    return qelAllocBuffer(node->mData, node->mSize);
}

QEL_SINGLELIST_OBJECT* QELAPI qelAllocSingleListObject(const void* data, uint32_t size) {
    auto* object = static_cast<QEL_SINGLELIST_OBJECT*>(qelAllocate(sizeof(QEL_SINGLELIST_OBJECT)));
    if (object == nullptr) return nullptr;
    object->mBegin = qelAllocSingleList(data, size);
    if (object->mBegin == nullptr) {
        qelFree(&object);
        return nullptr;
    }
    object->mTail = object->mBegin;
    object->mGetNext = getNext;
    object->mGetBegin = getBegin;
    object->mGetTail = getTail;
    object->mIsEnd = isEnd;
    object->mPushBack = pushBack;
    object->mErase = erase;
    object->mSetBuffer = qelSingleListSetBuffer;
    object->mGetBuffer = qelSingleListGetBuffer;
    object->mIsEmpty = isEmpty;
    return object;
}

QEL_RESULT QELAPI qelFreeSingleListObject(QEL_SINGLELIST_OBJECT** ppObject) {
    if (ppObject == nullptr || *ppObject == nullptr) return eqelArgumentError;
    // The nodes go before the object, since mBegin is the way to reach them.
    qelFreeSingleList(&(*ppObject)->mBegin);
    return qelFree(ppObject);
}

}  // extern "C"
