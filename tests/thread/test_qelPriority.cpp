// Thread and process priority levels through the platform: the round trips
// the platform grants, the refusals, and values outside the table.
#include <qelkit/qelthread.h>

#include "qeltest.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#endif

namespace {

TEST(Priority, ThreadRecord) {
    QEL_THREAD* t = qelAllocThread();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mHandle, nullptr);
    EXPECT_EQ(t->mId, 0u);
    EXPECT_EQ(qelGetCurrentThread(t), eqelSucceeded);
#ifdef _WIN32
    EXPECT_EQ(t->mHandle, GetCurrentThread());
    EXPECT_EQ(t->mId, GetCurrentThreadId());
#else
    EXPECT_EQ(t->mId, uint32_t(syscall(SYS_gettid)));
#endif
    EXPECT_EQ(qelFreeThread(&t), eqelSucceeded);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(qelFreeThread(&t), eqelFailed);
}

TEST(Priority, LevelsOutsideTheTablesFail) {
    for (uint32_t level : {7u, 8u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(qelSetCurrentThreadPriority(level), eqelFailed) << level;
    }
    for (uint32_t level : {4u, 0xFFFFFFFFu}) EXPECT_EQ(qelSetCurrentProcessPriority(level), eqelFailed);
    uint32_t level = 99;
    EXPECT_EQ(qelGetCurrentThreadPriority(&level), eqelSucceeded);
    EXPECT_EQ(level, uint32_t(eqelThreadPriorityNormal)) << "the refusals changed nothing";
}

// A zero-filled record names no thread and no process: the platform refuses.
TEST(Priority, RecordThatNamesNothingFails) {
    QEL_THREAD none = {nullptr, 0};
    uint32_t level = 99;
    EXPECT_EQ(qelSetThreadPriority(&none, eqelThreadPriorityNormal), eqelFailed);
    EXPECT_EQ(qelGetThreadPriority(&none, &level), eqelFailed);
    EXPECT_EQ(qelSetProcessPriority(&none, eqelProcessPriorityNormal), eqelFailed);
    EXPECT_EQ(qelGetProcessPriority(&none, &level), eqelFailed);
    EXPECT_EQ(level, 99u);
}

#ifdef _WIN32

// Every thread level round-trips through Set/GetThreadPriority.
TEST(Priority, ThreadLevelsRoundTrip) {
    const int platform[] = {THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                            THREAD_PRIORITY_NORMAL,  THREAD_PRIORITY_ABOVE_NORMAL,
                            THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_IDLE,
                            THREAD_PRIORITY_TIME_CRITICAL};
    for (uint32_t level = 0; level <= 6; ++level) {
        ASSERT_EQ(qelSetCurrentThreadPriority(level), eqelSucceeded) << level;
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), platform[level]) << level;
        uint32_t back = 99;
        EXPECT_EQ(qelGetCurrentThreadPriority(&back), eqelSucceeded);
        EXPECT_EQ(back, level);
    }
    ASSERT_EQ(qelSetCurrentThreadPriority(eqelThreadPriorityNormal), eqelSucceeded);
}

TEST(Priority, ProcessLevelsRoundTrip) {
    uint32_t level = 99;
    ASSERT_EQ(qelGetCurrentProcessPriority(&level), eqelSucceeded);
    EXPECT_EQ(level, uint32_t(eqelProcessPriorityNormal));
    const DWORD classes[] = {HIGH_PRIORITY_CLASS, IDLE_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS,
                             REALTIME_PRIORITY_CLASS};
    QEL_THREAD process = {GetCurrentProcess(), 0};
    for (uint32_t l = 0; l <= 3; ++l) {
        ASSERT_EQ(qelSetProcessPriority(&process, l), eqelSucceeded) << l;
        uint32_t back = 99;
        ASSERT_EQ(qelGetProcessPriority(&process, &back), eqelSucceeded);
        // Windows grants the real-time class to a process without the right
        // to it as the high class.
        if (l == eqelProcessPriorityRealtime && back == eqelProcessPriorityHigh) continue;
        EXPECT_EQ(back, l);
        EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), classes[l]);
    }
    // Below- and above-normal have no level: Get fails and stores nothing.
    for (DWORD cls : {DWORD(BELOW_NORMAL_PRIORITY_CLASS), DWORD(ABOVE_NORMAL_PRIORITY_CLASS)}) {
        ASSERT_TRUE(SetPriorityClass(GetCurrentProcess(), cls));
        level = 99;
        EXPECT_EQ(qelGetCurrentProcessPriority(&level), eqelFailed);
        EXPECT_EQ(level, 99u);
    }
    ASSERT_EQ(qelSetCurrentProcessPriority(eqelProcessPriorityNormal), eqelSucceeded);
}

#else

int niceOfThisThread() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }

// Runs body on a thread of its own: a nice value raised there is not
// inherited by anything else in the test run, and dies with the thread.
template <class Body>
void onOwnThread(Body body) {
    std::thread t(body);
    t.join();
}

// The levels at and below normal map onto nice 0, 5, 10 and 19, which any
// process may set going down; the way back up, and the levels above normal
// (nice -5, -10, -20), need CAP_SYS_NICE. Where the kernel refuses, Set fails
// and the level stays.
TEST(Priority, ThreadLevelsMapOntoNiceValues) {
    onOwnThread([] {
        if (niceOfThisThread() != 0) GTEST_SKIP() << "the test runs niced";
        uint32_t level = 99;
        ASSERT_EQ(qelGetCurrentThreadPriority(&level), eqelSucceeded);
        EXPECT_EQ(level, uint32_t(eqelThreadPriorityNormal));
        struct Step {
            uint32_t level;
            int nice;
        };
        for (const Step s : {Step{eqelThreadPriorityNormal, 0}, Step{eqelThreadPriorityBelowNormal, 5},
                             Step{eqelThreadPriorityLowest, 10}, Step{eqelThreadPriorityIdle, 19}}) {
            ASSERT_EQ(qelSetCurrentThreadPriority(s.level), eqelSucceeded) << s.level;
            EXPECT_EQ(niceOfThisThread(), s.nice);
            uint32_t back = 99;
            EXPECT_EQ(qelGetCurrentThreadPriority(&back), eqelSucceeded);
            EXPECT_EQ(back, s.level);
        }
        for (const Step s : {Step{eqelThreadPriorityAboveNormal, -5}, Step{eqelThreadPriorityHighest, -10},
                             Step{eqelThreadPriorityTimeCritical, -20}, Step{eqelThreadPriorityNormal, 0}}) {
            const int before = niceOfThisThread();
            const QEL_RESULT r = qelSetCurrentThreadPriority(s.level);
            if (geteuid() != 0) EXPECT_EQ(r, eqelFailed) << "unprivileged, level " << s.level;
            EXPECT_EQ(niceOfThisThread(), r == eqelSucceeded ? s.nice : before);
            uint32_t back = 99;
            EXPECT_EQ(qelGetCurrentThreadPriority(&back), eqelSucceeded);
            if (r == eqelSucceeded) EXPECT_EQ(back, s.level);
        }
    });
}

// A nice value that is none of the seven reads back as a failure, with
// nothing stored; another thread is reached through its record.
TEST(Priority, NiceValueOutsideTheTableFails) {
    QEL_THREAD worker = {nullptr, 0};
    onOwnThread([&] {
        qelGetCurrentThread(&worker);
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(worker.mId), 3), 0);
        uint32_t level = 99;
        EXPECT_EQ(qelGetCurrentThreadPriority(&level), eqelFailed);
        EXPECT_EQ(level, 99u);
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(worker.mId), 12), 0);
        EXPECT_EQ(qelGetThreadPriority(&worker, &level), eqelFailed);
        EXPECT_EQ(qelSetThreadPriority(&worker, eqelThreadPriorityIdle), eqelSucceeded);
        EXPECT_EQ(qelGetThreadPriority(&worker, &level), eqelSucceeded);
        EXPECT_EQ(level, uint32_t(eqelThreadPriorityIdle));
    });
}

// The process level is the main thread's nice value. Lowering it cannot be
// undone without privilege, so it is tried in a child process.
TEST(Priority, ProcessLevelsMapOntoTheMainThreadsNice) {
    if (getpriority(PRIO_PROCESS, getpid()) != 0) GTEST_SKIP() << "the test runs niced";
    uint32_t level = 99;
    ASSERT_EQ(qelGetCurrentProcessPriority(&level), eqelSucceeded);
    EXPECT_EQ(level, uint32_t(eqelProcessPriorityNormal));
    EXPECT_EQ(qelSetCurrentProcessPriority(eqelProcessPriorityNormal), eqelSucceeded);
    if (geteuid() != 0) {
        EXPECT_EQ(qelSetCurrentProcessPriority(eqelProcessPriorityHigh), eqelFailed);
        EXPECT_EQ(qelSetCurrentProcessPriority(eqelProcessPriorityRealtime), eqelFailed);
    }
    EXPECT_EXIT(
        {
            // Nice 5 has no process level: Get fails and stores nothing.
            uint32_t back = 99;
            const bool refused = setpriority(PRIO_PROCESS, getpid(), 5) == 0 &&
                                 qelGetCurrentProcessPriority(&back) == eqelFailed && back == 99;
            // Idle is nice 19, reachable from 5 without privilege.
            const bool idle = qelSetCurrentProcessPriority(eqelProcessPriorityIdle) == eqelSucceeded &&
                              getpriority(PRIO_PROCESS, getpid()) == 19 &&
                              qelGetCurrentProcessPriority(&back) == eqelSucceeded &&
                              back == eqelProcessPriorityIdle;
            std::exit(refused && idle ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What an unprivileged process cannot do: raise a thread or the process
// above normal, or climb back to normal once lowered. A test run as root
// drops to an ordinary user in a child process to see it.
TEST(Priority, UnprivilegedRefusals) {
    if (getpriority(PRIO_PROCESS, getpid()) != 0) GTEST_SKIP() << "the test runs niced";
    EXPECT_EXIT(
        {
            // No nice headroom from the resource limit either.
            struct rlimit none;
            none.rlim_cur = none.rlim_max = 0;
            if (setrlimit(RLIMIT_NICE, &none) != 0) std::exit(1);
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(2);
            int failed = 0;
            uint32_t level = 99;
            for (uint32_t l : {eqelThreadPriorityAboveNormal, eqelThreadPriorityHighest,
                               eqelThreadPriorityTimeCritical})
                if (qelSetCurrentThreadPriority(l) != eqelFailed) failed |= 4;
            if (qelGetCurrentThreadPriority(&level) != eqelSucceeded ||
                level != eqelThreadPriorityNormal || niceOfThisThread() != 0)
                failed |= 8;
            for (uint32_t l : {eqelProcessPriorityHigh, eqelProcessPriorityRealtime})
                if (qelSetCurrentProcessPriority(l) != eqelFailed) failed |= 16;
            if (qelSetCurrentThreadPriority(eqelThreadPriorityBelowNormal) != eqelSucceeded ||
                qelSetCurrentThreadPriority(eqelThreadPriorityNormal) != eqelFailed ||
                niceOfThisThread() != 5)
                failed |= 32;
            std::exit(failed);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
