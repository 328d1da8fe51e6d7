/* The thread and task-engine records as C sees them: the documented 32-bit
   layout, and the functions called from C through the full library. */
#include <qelkit/qelkit.h>

#include <stddef.h>
#include <stdio.h>

static int failures = 0;
#define CHECK(cond)                                                    \
    do {                                                               \
        if (!(cond)) {                                                 \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                \
        }                                                              \
    } while (0)

static int calls = 0;
static void QELCALLBACK count(QEL_TASK_ENGINE *engine, QEL_TASK *task) {
    (void)task;
    calls += engine->mCurrent;
}

int main(void) {
    if (sizeof(void *) == 4) {
        CHECK(offsetof(QEL_THREAD, mHandle) == 0);
        CHECK(offsetof(QEL_THREAD, mId) == 4);
        CHECK(sizeof(QEL_THREAD) == 8);
        CHECK(offsetof(QEL_TASK, mWork) == 0);
        CHECK(offsetof(QEL_TASK, mProc) == 4);
        CHECK(sizeof(QEL_TASK) == 8);
        CHECK(offsetof(QEL_TASK_ENGINE, mTasks) == 0);
        CHECK(offsetof(QEL_TASK_ENGINE, mWorks) == 1024);
        CHECK(offsetof(QEL_TASK_ENGINE, mWorkStride) == 2048);
        CHECK(offsetof(QEL_TASK_ENGINE, mCurrent) == 2052);
        CHECK(sizeof(QEL_TASK_ENGINE) == 2056);
    }
    {
        QEL_THREAD *t = qelAllocThread();
        uint32_t level = 99;
        CHECK(t != NULL);
        CHECK(qelGetCurrentThread(t) == eqelSucceeded);
        CHECK(qelGetThreadPriority(t, &level) == eqelSucceeded && level == eqelThreadPriorityNormal);
        CHECK(qelSetThreadPriority(t, 7) == eqelFailed);
        CHECK(qelFreeThread(&t) == eqelSucceeded && t == NULL);
    }
    {
        QEL_TASK_ENGINE *e = qelAllocTaskEngine(4);
        CHECK(e != NULL);
        CHECK(qelTaskEngineSet(e, 300, count) == eqelSucceeded);
        CHECK(qelTaskEngineEmpty(e, 44) == 0);
        CHECK(qelTaskEngineIteration(e) == eqelSucceeded && calls == 44);
        CHECK(qelTaskEngineKill(e, 44) == eqelSucceeded && qelTaskEngineEmpty(e, 44) == 1);
        CHECK(qelFreeTaskEngine(&e) == eqelSucceeded && e == NULL);
    }
    {
        int32_t v[5] = {5, 4, 3, 2, 1};
        int32_t out[5];
        CHECK(qelDistCountSortInt(5, v, out, 1, 5) == eqelSucceeded && out[0] == 1 && out[4] == 5);
    }
    if (failures) return 1;
    printf("ok\n");
    return 0;
}
