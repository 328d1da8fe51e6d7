// Thread and process priority levels over the platform's scheduler.
//
// Each level stands for one platform value; Set looks the value up (a level
// outside the table fails before the platform is asked), Get maps the answer
// back, and every platform value outside the table fails, so the two maps
// are exact inverses.
#include <qelkit/qelcore.h>
#include <qelkit/qelthread.h>

#include "platform/platform.h"

namespace {

// Indexed by level: THREAD_PRIORITY_LOWEST ... _TIME_CRITICAL.
constexpr int32_t kThreadValues[] = {-2, -1, 0, 1, 2, -15, 15};
// Indexed by level: HIGH_, IDLE_, NORMAL_, REALTIME_PRIORITY_CLASS.
constexpr uint32_t kProcessClasses[] = {0x80, 0x40, 0x20, 0x100};

constexpr uint32_t kThreadLevels = sizeof kThreadValues / sizeof kThreadValues[0];
constexpr uint32_t kProcessLevels = sizeof kProcessClasses / sizeof kProcessClasses[0];

template <class T, uint32_t N>
bool levelOf(const T (&values)[N], T value, uint32_t* level) {
    for (uint32_t i = 0; i < N; ++i)
        if (values[i] == value) {
            *level = i;
            return true;
        }
    return false;
}

}  // namespace

extern "C" {

QEL_THREAD* QELAPI qelAllocThread(void) {
    return static_cast<QEL_THREAD*>(qelAllocate(sizeof(QEL_THREAD)));
}

QEL_RESULT QELAPI qelFreeThread(QEL_THREAD** ppThread) {
    if (ppThread == nullptr) return eqelFailed;
    return qelFree(ppThread);
}

QEL_RESULT QELAPI qelGetCurrentThread(QEL_THREAD* thread) {
    qelkit::platform::currentThread(&thread->mHandle, &thread->mId);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelSetThreadPriority(QEL_THREAD* thread, uint32_t level) {
    if (level >= kThreadLevels) return eqelFailed;
    return qelkit::platform::setThreadPriority(thread->mHandle, thread->mId, kThreadValues[level])
               ? eqelSucceeded
               : eqelFailed;
}

QEL_RESULT QELAPI qelGetThreadPriority(QEL_THREAD* thread, uint32_t* pLevel) {
    const int32_t value = qelkit::platform::getThreadPriority(thread->mHandle, thread->mId);
    return levelOf(kThreadValues, value, pLevel) ? eqelSucceeded : eqelFailed;
}

QEL_RESULT QELAPI qelSetCurrentThreadPriority(uint32_t level) {
    QEL_THREAD self;
    qelGetCurrentThread(&self);
    return qelSetThreadPriority(&self, level);
}

QEL_RESULT QELAPI qelGetCurrentThreadPriority(uint32_t* pLevel) {
    QEL_THREAD self;
    qelGetCurrentThread(&self);
    return qelGetThreadPriority(&self, pLevel);
}

QEL_RESULT QELAPI qelSetProcessPriority(QEL_THREAD* process, uint32_t level) {
    if (level >= kProcessLevels) return eqelFailed;
    return qelkit::platform::setPriorityClass(process->mHandle, kProcessClasses[level])
               ? eqelSucceeded
               : eqelFailed;
}

QEL_RESULT QELAPI qelGetProcessPriority(QEL_THREAD* process, uint32_t* pLevel) {
    const uint32_t value = qelkit::platform::getPriorityClass(process->mHandle);
    return levelOf(kProcessClasses, value, pLevel) ? eqelSucceeded : eqelFailed;
}

QEL_RESULT QELAPI qelSetCurrentProcessPriority(uint32_t level) {
    QEL_THREAD self{qelkit::platform::currentProcess(), 0};
    return qelSetProcessPriority(&self, level);
}

QEL_RESULT QELAPI qelGetCurrentProcessPriority(uint32_t* pLevel) {
    QEL_THREAD self{qelkit::platform::currentProcess(), 0};
    return qelGetProcessPriority(&self, pLevel);
}

}  // extern "C"
