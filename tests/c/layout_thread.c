/* The 32-bit layouts of the thread and task-engine records, and the
   priority, task-engine and sorting functions called from C through the full
   library (standard call and caller-cleans alike). The calls run everywhere;
   the layouts are checked where pointers are 4 bytes (win32). */
#include <qelkit/qelkit.h>

#include "layout.h"

static int calls = 0;
static void QELCALLBACK count(QEL_TASK_ENGINE *engine, QEL_TASK *task) {
    (void)task;
    calls += engine->mCurrent;
}

static void callFromC(void) {
    QEL_THREAD *t = qelAllocThread();
    QEL_TASK_ENGINE *e = qelAllocTaskEngine(4);
    uint32_t level = 99;
    int32_t v[5] = {5, 4, 3, 2, 1};
    int32_t out[5];

    CHECK(t != NULL);
    CHECK(qelGetCurrentThread(t) == eqelSucceeded);
    CHECK(qelGetThreadPriority(t, &level) == eqelSucceeded && level == eqelThreadPriorityNormal);
    CHECK(qelSetThreadPriority(t, 7) == eqelFailed);
    CHECK(qelFreeThread(&t) == eqelSucceeded && t == NULL);

    CHECK(e != NULL);
    CHECK(qelTaskEngineSet(e, 300, count) == eqelSucceeded);
    CHECK(qelTaskEngineEmpty(e, 44) == 0);
    CHECK(qelTaskEngineIteration(e) == eqelSucceeded && calls == 44);
    CHECK(qelTaskEngineKill(e, 44) == eqelSucceeded && qelTaskEngineEmpty(e, 44) == 1);
    CHECK(qelFreeTaskEngine(&e) == eqelSucceeded && e == NULL);

    CHECK(qelDistCountSortInt(5, v, out, 1, 5) == eqelSucceeded && out[0] == 1 && out[4] == 5);
}

int main(void) {
    callFromC();
    if (failures) return 1;
    LAYOUT_32BIT_ONLY();
    PIN(QEL_THREAD, mHandle, 0);
    PIN(QEL_THREAD, mId, 4);
    SIZE(QEL_THREAD, 8);

    PIN(QEL_TASK, mWork, 0);
    PIN(QEL_TASK, mProc, 4);
    SIZE(QEL_TASK, 8);

    PIN(QEL_TASK_ENGINE, mTasks, 0);
    PIN(QEL_TASK_ENGINE, mWorks, 1024);
    PIN(QEL_TASK_ENGINE, mWorkStride, 2048);
    PIN(QEL_TASK_ENGINE, mCurrent, 2052);
    SIZE(QEL_TASK_ENGINE, 2056);

    return LAYOUT_RESULT();
}
