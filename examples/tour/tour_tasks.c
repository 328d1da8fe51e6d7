/* The tasks section of the tour: the cooperative task engine, with tasks that
   count down in their own data and end themselves, and the priority levels. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

/* Each task keeps its countdown in its own part of the work area. */
static void QELCALLBACK countdown(QEL_TASK_ENGINE *engine, QEL_TASK *task) {
    int32_t *left = (int32_t *)task->mWork;
    printf(" [slot %u: %d]", (unsigned)engine->mCurrent, (int)*left);
    if (--*left <= 0) qelTaskEngineKill(engine, engine->mCurrent);
}

/* Starts a countdown in a later slot: it runs in this very pass. */
static void QELCALLBACK starter(QEL_TASK_ENGINE *engine, QEL_TASK *task) {
    *(int32_t *)engine->mWorks[200] = 1;
    qelTaskEngineSet(engine, 200, countdown);
    printf(" [slot %u: starts slot 200]", (unsigned)engine->mCurrent);
    qelTaskEngineKill(engine, engine->mCurrent);
    (void)task;
}

int tour_tasks(const char *workDir) {
    QEL_TASK_ENGINE *engine = qelAllocTaskEngine(sizeof(int32_t));
    int pass, busy;
    uint32_t i, level;
    (void)workDir;

    tour_heading("Task engine and priorities");
    if (engine == NULL) return 1;
    *(int32_t *)engine->mWorks[3] = 2;
    *(int32_t *)engine->mWorks[7] = 3;
    qelTaskEngineSet(engine, 3, countdown);
    qelTaskEngineSet(engine, 7, countdown);
    qelTaskEngineSet(engine, 10, starter);
    for (pass = 1, busy = 1; busy; ++pass) {
        printf("pass %d:", pass);
        qelTaskEngineIteration(engine);
        printf("\n");
        for (busy = 0, i = 0; i < 256; ++i) busy |= !qelTaskEngineEmpty(engine, i);
    }
    qelFreeTaskEngine(&engine);

    if (qelGetCurrentThreadPriority(&level) == eqelSucceeded)
        printf("this thread's priority level: %u (2 is normal)\n", (unsigned)level);
    if (qelGetCurrentProcessPriority(&level) == eqelSucceeded)
        printf("this process's priority level: %u (2 is normal)\n", (unsigned)level);
    printf("level 7 is no thread level: result %d\n", (int)qelSetCurrentThreadPriority(7));
    return 0;
}
