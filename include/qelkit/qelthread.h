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
/* Lock waits without a time limit. Unlock gives back one of this thread's
   holds; from a thread that holds none it changes nothing. A null lock ends
   the process through the fatal-error report. */
void QELAPI qelThreadLock_Lock(QEL_THREAD_LOCK *lock);
void QELAPI qelThreadLock_Unlock(QEL_THREAD_LOCK *lock);
int32_t QELAPI qelThreadLockIsLockedByThisThread(QEL_THREAD_LOCK *lock);

/* ---------------------------------------------------------- priorities */

/*
 * A thread to act on. mHandle is the platform's handle of the thread (the
 * calling thread's pseudo-handle from qelGetCurrentThread on Windows; the
 * pthread_t on POSIX), mId its identifier (the Windows thread id; the kernel
 * thread id on POSIX, which the POSIX priority calls act on). The process
 * operations take a record of the same shape and use only its first word, as
 * the process handle (on POSIX: the process id).
 */
typedef struct QEL_THREAD {
    void *mHandle;
    uint32_t mId;
} QEL_THREAD;

/* Thread priority levels. The numbering is the library's own, not the order
   of urgency: idle and time-critical come after highest. */
typedef enum QEL_THREAD_PRIORITY {
    eqelThreadPriorityLowest = 0,       /* THREAD_PRIORITY_LOWEST (-2) */
    eqelThreadPriorityBelowNormal = 1,  /* THREAD_PRIORITY_BELOW_NORMAL (-1) */
    eqelThreadPriorityNormal = 2,       /* THREAD_PRIORITY_NORMAL (0) */
    eqelThreadPriorityAboveNormal = 3,  /* THREAD_PRIORITY_ABOVE_NORMAL (1) */
    eqelThreadPriorityHighest = 4,      /* THREAD_PRIORITY_HIGHEST (2) */
    eqelThreadPriorityIdle = 5,         /* THREAD_PRIORITY_IDLE (-15) */
    eqelThreadPriorityTimeCritical = 6  /* THREAD_PRIORITY_TIME_CRITICAL (15) */
} QEL_THREAD_PRIORITY;

/* Process priority levels; level 0 is high. */
typedef enum QEL_PROCESS_PRIORITY {
    eqelProcessPriorityHigh = 0,     /* HIGH_PRIORITY_CLASS (0x80) */
    eqelProcessPriorityIdle = 1,     /* IDLE_PRIORITY_CLASS (0x40) */
    eqelProcessPriorityNormal = 2,   /* NORMAL_PRIORITY_CLASS (0x20) */
    eqelProcessPriorityRealtime = 3  /* REALTIME_PRIORITY_CLASS (0x100) */
} QEL_PROCESS_PRIORITY;

/* A zero-filled record, or null. */
QEL_THREAD *QELAPI qelAllocThread(void);
/* Releases the record (no handle is closed): eqelSucceeded and *ppThread
   null; a null record: eqelFailed. */
QEL_RESULT QELAPI qelFreeThread(QEL_THREAD **ppThread);
/* Fills the record with the calling thread's handle and identifier. */
QEL_RESULT QELAPI qelGetCurrentThread(QEL_THREAD *thread);

/*
 * Set: a level outside the table is eqelFailed before any platform call;
 * otherwise eqelSucceeded if the platform grants the priority, else
 * eqelFailed. Get: eqelFailed, and nothing stored, when the platform's value
 * is none of the table's (or the platform cannot tell). docs/porting.md gives
 * the POSIX mapping and what an unprivileged process cannot set.
 */
QEL_RESULT QELAPI qelSetThreadPriority(QEL_THREAD *thread, uint32_t level);
QEL_RESULT QELAPI qelGetThreadPriority(QEL_THREAD *thread, uint32_t *pLevel);
QEL_RESULT QELAPI qelSetCurrentThreadPriority(uint32_t level);
QEL_RESULT QELAPI qelGetCurrentThreadPriority(uint32_t *pLevel);
QEL_RESULT QELAPI qelSetProcessPriority(QEL_THREAD *process, uint32_t level);
QEL_RESULT QELAPI qelGetProcessPriority(QEL_THREAD *process, uint32_t *pLevel);
QEL_RESULT QELAPI qelSetCurrentProcessPriority(uint32_t level);
QEL_RESULT QELAPI qelGetCurrentProcessPriority(uint32_t *pLevel);

/* --------------------------------------------------------- task engine */

/*
 * A cooperative scheduler of 256 task slots, driven by the caller: each
 * qelTaskEngineIteration runs the procedure of every slot once, in slot order,
 * on the caller's thread. An empty slot holds the library's empty procedure,
 * which does nothing. The engine has no lock: one thread drives it and
 * changes its slots.
 */
struct QEL_TASK_ENGINE;
struct QEL_TASK;

/* A slot's procedure: called with the engine and the slot's record. */
typedef void(QELCALLBACK *QEL_TASK_PROC)(struct QEL_TASK_ENGINE *engine, struct QEL_TASK *task);

/* A slot: its data pointer and its procedure. */
typedef struct QEL_TASK {
    void *mWork;
    QEL_TASK_PROC mProc;
} QEL_TASK;

typedef struct QEL_TASK_ENGINE {
    QEL_TASK *mTasks[256]; /* slot i's record */
    void *mWorks[256];     /* slot i's data pointer, also in its record */
    /* The distance in bytes between the data pointers that qelTaskEngineInit
       gives consecutive slots. qelAllocTaskEngine sets it to its workSize, so
       that slot i owns bytes [i * workSize, (i + 1) * workSize) of the work
       area; 0 gives every slot the same data pointer. */
    uint32_t mWorkStride;
    uint8_t mCurrent; /* the slot whose procedure runs, or ran last */
} QEL_TASK_ENGINE;

/*
 * An engine with every slot empty and a zero-filled work area of
 * 256 x workSize bytes, slot i's data pointer at byte i x workSize of it.
 * workSize 0, a work area beyond 32 bits, or no memory: null.
 */
QEL_TASK_ENGINE *QELCAPI qelAllocTaskEngine(uint32_t workSize);
/* Releases the slot table (found through mTasks[0]), the work area (through
   mWorks[0]) and the engine, and nulls *ppEngine: eqelSucceeded; a null
   address or engine: eqelFailed. */
QEL_RESULT QELCAPI qelFreeTaskEngine(QEL_TASK_ENGINE **ppEngine);
/* Empties every slot: slot i gets record tasks + i and the data pointer
   works + i x mWorkStride bytes; mCurrent becomes 0. */
void QELCAPI qelTaskEngineInit(QEL_TASK_ENGINE *engine, QEL_TASK *tasks, void *works);

/*
 * Slot indices count modulo 256 (256 names slot 0). Set puts a procedure into
 * an empty slot (eqelSucceeded) and refuses an occupied one (eqelFailed,
 * nothing changed); Kill empties a slot whatever it held.
 *
 * A procedure may set and kill slots during a pass, its own included, since
 * each slot's procedure is read just before it is called: a change to a later
 * slot takes effect in the same pass, a change to the running slot or an
 * earlier one from the next pass on. A procedure that kills its own slot runs
 * to its end and not again.
 */
QEL_RESULT QELCAPI qelTaskEngineSet(QEL_TASK_ENGINE *engine, uint32_t index, QEL_TASK_PROC proc);
QEL_RESULT QELCAPI qelTaskEngineKill(QEL_TASK_ENGINE *engine, uint32_t index);
/* One pass over slots 0 to 255; mCurrent names the running slot. */
QEL_RESULT QELCAPI qelTaskEngineIteration(QEL_TASK_ENGINE *engine);
/* 1 if the slot holds the empty procedure, else 0. */
int32_t QELCAPI qelTaskEngineEmpty(QEL_TASK_ENGINE *engine, uint32_t index);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELTHREAD_H */
