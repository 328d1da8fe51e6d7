// The cooperative task engine: 256 slots of procedure and data, run in slot
// order by the caller, one pass per qelTaskEngineIteration.
#include <qelkit/qelcore.h>
#include <qelkit/qelthread.h>

namespace {

constexpr uint32_t kSlots = 256;

// The procedure of an empty slot; a slot is empty exactly when it holds this.
void QELCALLBACK emptyProcedure(QEL_TASK_ENGINE*, QEL_TASK*) {}

inline QEL_TASK* slot(QEL_TASK_ENGINE* engine, uint32_t index) {
    return engine->mTasks[index & (kSlots - 1)];
}

}  // namespace

extern "C" {

QEL_TASK_ENGINE* QELCAPI qelAllocTaskEngine(uint32_t workSize) {
    // The work area's size must fit the 32-bit allocator: a wrapped size would
    // hand the upper slots data pointers past its end.
    if (workSize == 0 || workSize > 0xFFFFFFFFu / kSlots) return nullptr;
    auto* engine = static_cast<QEL_TASK_ENGINE*>(qelAllocate(sizeof(QEL_TASK_ENGINE)));
    if (engine == nullptr) return nullptr;
    void* works = qelAllocate(workSize * kSlots);
    if (works == nullptr) {
        qelFree(&engine);
        return nullptr;
    }
    auto* tasks = static_cast<QEL_TASK*>(qelAllocate(sizeof(QEL_TASK) * kSlots));
    if (tasks == nullptr) {
        qelFree(&works);
        qelFree(&engine);
        return nullptr;
    }
    // Each slot owns its workSize bytes of the work area.
    engine->mWorkStride = workSize;
    qelTaskEngineInit(engine, tasks, works);
    return engine;
}

QEL_RESULT QELCAPI qelFreeTaskEngine(QEL_TASK_ENGINE** ppEngine) {
    if (ppEngine == nullptr || *ppEngine == nullptr) return eqelFailed;
    QEL_TASK_ENGINE* engine = *ppEngine;
    // Slot 0's record starts the slot table and its data pointer the work area.
    QEL_TASK* tasks = engine->mTasks[0];
    void* works = engine->mWorks[0];
    qelFree(&tasks);
    qelFree(&works);
    return qelFree(ppEngine);
}

void QELCAPI qelTaskEngineInit(QEL_TASK_ENGINE* engine, QEL_TASK* tasks, void* works) {
    uint8_t* work = static_cast<uint8_t*>(works);
    for (uint32_t i = 0; i < kSlots; ++i) {
        void* data = work + size_t(i) * engine->mWorkStride;
        engine->mWorks[i] = data;
        tasks[i].mWork = data;
        tasks[i].mProc = emptyProcedure;
        engine->mTasks[i] = &tasks[i];
    }
    engine->mCurrent = 0;
}

QEL_RESULT QELCAPI qelTaskEngineSet(QEL_TASK_ENGINE* engine, uint32_t index, QEL_TASK_PROC proc) {
    QEL_TASK* task = slot(engine, index);
    if (task->mProc != emptyProcedure) return eqelFailed;
    task->mProc = proc;
    return eqelSucceeded;
}

QEL_RESULT QELCAPI qelTaskEngineKill(QEL_TASK_ENGINE* engine, uint32_t index) {
    slot(engine, index)->mProc = emptyProcedure;
    return eqelSucceeded;
}

QEL_RESULT QELCAPI qelTaskEngineIteration(QEL_TASK_ENGINE* engine) {
    // The record and its procedure are read afresh for every slot, so that a
    // procedure's changes to later slots count in this very pass.
    for (uint32_t i = 0; i < kSlots; ++i) {
        engine->mCurrent = static_cast<uint8_t>(i);
        QEL_TASK* task = engine->mTasks[i];
        task->mProc(engine, task);
    }
    return eqelSucceeded;
}

int32_t QELCAPI qelTaskEngineEmpty(QEL_TASK_ENGINE* engine, uint32_t index) {
    return slot(engine, index)->mProc == emptyProcedure ? 1 : 0;
}

}  // extern "C"
