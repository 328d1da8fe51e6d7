// The recursive thread lock that knows its holder and its count.
//
// The owner and the count are plain words, written only while the platform
// lock is held: taken after entering, given up before leaving. So a thread
// that asks whether it holds the lock always gets the exact answer without
// taking it.
#include <qelkit/qelcore.h>
#include <qelkit/qelthread.h>

#include "platform/platform.h"

namespace {
namespace platform = qelkit::platform;

constexpr uint32_t kNobody = 0xFFFFFFFFu;

}  // namespace

extern "C" {

QEL_THREAD_LOCK* QELAPI qelAllocThreadLock(void) {
    auto* lock = static_cast<QEL_THREAD_LOCK*>(qelAllocate(sizeof(QEL_THREAD_LOCK)));
    if (lock == nullptr) return nullptr;
    platform::lockInit(lock->mSection);
    lock->mOwner = kNobody;
    lock->mCount = 0;
    return lock;
}

QEL_RESULT QELAPI qelFreeThreadLock(QEL_THREAD_LOCK** ppLock) {
    if (ppLock == nullptr || *ppLock == nullptr) return eqelArgumentError;
    QEL_THREAD_LOCK* lock = *ppLock;
    for (int32_t n = lock->mCount; n > 0; --n) qelThreadLock_Unlock(lock);
    platform::lockDestroy(lock->mSection);
    return qelFree(ppLock);
}

void QELAPI qelThreadLock_Lock(QEL_THREAD_LOCK* p) {
    QELKIT_ASSERT(NULL==p);  // the report names the condition as written
    platform::lockEnter(p->mSection);
    __atomic_store_n(&p->mOwner, platform::currentThreadId(), __ATOMIC_RELAXED);
    ++p->mCount;
}

void QELAPI qelThreadLock_Unlock(QEL_THREAD_LOCK* p) {
    QELKIT_ASSERT(NULL==p);
    // Only the holder may give a hold back; for it the owner word is exact.
    if (__atomic_load_n(&p->mOwner, __ATOMIC_RELAXED) != platform::currentThreadId()) return;
    if (--p->mCount == 0) __atomic_store_n(&p->mOwner, kNobody, __ATOMIC_RELAXED);
    platform::lockLeave(p->mSection);
}

int32_t QELAPI qelThreadLockIsLockedByThisThread(QEL_THREAD_LOCK* p) {
    QELKIT_ASSERT(NULL==p);
    return __atomic_load_n(&p->mOwner, __ATOMIC_RELAXED) == platform::currentThreadId();
}

}  // extern "C"
