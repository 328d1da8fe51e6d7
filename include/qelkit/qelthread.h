/*
 * qelkit_c threads and tasks: the recursive thread lock, thread and process
 * priority levels and the cooperative task engine.
 */
#ifndef QELKIT_QELTHREAD_H
#define QELKIT_QELTHREAD_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* --------------------------------------------------------- thread lock */

/* Room for the platform's recursive lock: a critical section on Windows, a
   recursive mutex elsewhere. */
#if defined(_WIN32)
#define QELKIT_LOCK_WORDS 6
#else
#define QELKIT_LOCK_WORDS 8
#endif

/*
 * A recursive lock that knows its holder: mOwner is the holding thread's
 * identifier (0xFFFFFFFF when free), mCount its number of holds (0 when
 * free). Both are written only by the holder.
 */
typedef struct QEL_THREAD_LOCK {
    void *mSection[QELKIT_LOCK_WORDS];
    uint32_t mOwner;
    int32_t mCount;
} QEL_THREAD_LOCK;

QEL_THREAD_LOCK *QELAPI qelAllocThreadLock(void);
/* Gives up the caller's remaining holds, then destroys the lock. Call it on
   the holding thread or when nobody holds it. Null: eqelArgumentError. */
QEL_RESULT QELAPI qelFreeThreadLock(QEL_THREAD_LOCK **ppLock);
/* Lock waits without a time limit. Unlock only what this thread holds. A null
   lock ends the process through the fatal-error report. */
void QELAPI qelThreadLock_Lock(QEL_THREAD_LOCK *lock);
void QELAPI qelThreadLock_Unlock(QEL_THREAD_LOCK *lock);
int32_t QELAPI qelThreadLockIsLockedByThisThread(QEL_THREAD_LOCK *lock);

/* ---------------------------------------------------------- priorities */

/* --------------------------------------------------------- task engine */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELTHREAD_H */
