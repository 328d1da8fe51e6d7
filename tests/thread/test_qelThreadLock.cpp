// The recursive thread lock: holder and count, waiting, release with holds,
// and several threads on one lock.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "qeltest.h"

namespace {

// The value mOwner holds while no thread has the lock.
constexpr uint32_t kNobody = 0xFFFFFFFFu;

// The join comes before the return, so answer is written by then and needs no atomic. It starts at
// -1, which is neither of the two expected answers, 0 and 1.
int32_t askFromAnotherThread(QEL_THREAD_LOCK* lock) {
    int32_t answer = -1;
    std::thread([&] { answer = qelThreadLockIsLockedByThisThread(lock); }).join();
    return answer;
}

TEST(ThreadLock, HolderCountAndWaiting) {
    QEL_THREAD_LOCK* lock = qelAllocThreadLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->mOwner, kNobody);
    EXPECT_EQ(lock->mCount, 0);
    EXPECT_EQ(qelThreadLockIsLockedByThisThread(lock), 0);
    EXPECT_EQ(askFromAnotherThread(lock), 0);

    qelThreadLock_Lock(lock);
    // The second Lock by the same thread returns at once and raises the count to 2, so a single
    // Unlock leaves the lock held.
    qelThreadLock_Lock(lock);
    EXPECT_EQ(lock->mCount, 2);
    qelThreadLock_Unlock(lock);
    EXPECT_EQ(qelThreadLockIsLockedByThisThread(lock), 1);
    EXPECT_EQ(askFromAnotherThread(lock), 0);

    // Another thread's Lock waits until the last Unlock here.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        qelThreadLock_Lock(lock);
        entered = true;
        EXPECT_EQ(qelThreadLockIsLockedByThisThread(lock), 1);
        qelThreadLock_Unlock(lock);
    });
    // The pause gives the other thread time to reach its Lock. If it starts late, the check below
    // still passes, so a slow machine cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    qelThreadLock_Unlock(lock);
    // The other thread may already be inside by now. The answer is 0 either way, since the
    // question concerns the calling thread alone.
    EXPECT_EQ(qelThreadLockIsLockedByThisThread(lock), 0);
    // Owner and count are read only after the join; before it the other thread could still be
    // changing them.
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock->mOwner, kNobody);
    EXPECT_EQ(lock->mCount, 0);
    EXPECT_EQ(qelFreeThreadLock(&lock), eqelSucceeded);
}

// An Unlock from a thread that holds nothing changes nothing: neither when
// nobody holds the lock, nor while another thread holds it, which keeps it
// and keeps a third thread waiting.
TEST(ThreadLock, UnlockByAThreadThatHoldsNothingChangesNothing) {
    QEL_THREAD_LOCK* lock = qelAllocThreadLock();
    ASSERT_NE(lock, nullptr);
    std::thread([&] { qelThreadLock_Unlock(lock); }).join();
    EXPECT_EQ(lock->mOwner, kNobody);
    EXPECT_EQ(lock->mCount, 0);

    qelThreadLock_Lock(lock);
    // The holder's id is taken from the lock itself, to be compared after the foreign Unlocks.
    const uint32_t me = lock->mOwner;
    std::thread([&] {
        // Two Unlocks against a count of 1: if they were counted, the lock would be free after the
        // first and the count would go below zero with the second.
        qelThreadLock_Unlock(lock);
        qelThreadLock_Unlock(lock);
    }).join();
    EXPECT_EQ(lock->mOwner, me);
    EXPECT_EQ(lock->mCount, 1);
    EXPECT_EQ(qelThreadLockIsLockedByThisThread(lock), 1);
    std::atomic<bool> entered{false};
    std::thread third([&] {
        qelThreadLock_Lock(lock);
        entered = true;
        qelThreadLock_Unlock(lock);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered) << "a third thread got in while the holder was inside";
    qelThreadLock_Unlock(lock);
    third.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(lock->mOwner, kNobody);
    EXPECT_EQ(lock->mCount, 0);
    EXPECT_EQ(qelFreeThreadLock(&lock), eqelSucceeded);
}

TEST(ThreadLock, ReleaseGivesUpTheHolds) {
    QEL_THREAD_LOCK* lock = qelAllocThreadLock();
    ASSERT_NE(lock, nullptr);
    // Three holds are still open when the lock is freed; the release must succeed without three
    // Unlocks first.
    for (int i = 0; i < 3; ++i) qelThreadLock_Lock(lock);
    EXPECT_EQ(qelFreeThreadLock(&lock), eqelSucceeded);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(qelFreeThreadLock(&lock), eqelArgumentError);
    EXPECT_EQ(qelFreeThreadLock(nullptr), eqelArgumentError);

    qeltest::AllocationFailure failure(1);
    EXPECT_EQ(qelAllocThreadLock(), nullptr);
}

// Threads take the lock to random depths; at every depth the holder sees
// itself as owner with that count, and the work done under the lock adds up.
TEST(ThreadLock, ManyThreadsWithRecursion) {
    QEL_THREAD_LOCK* lock = qelAllocThreadLock();
    ASSERT_NE(lock, nullptr);
    constexpr int kThreads = 6, kRounds = 4000;
    uint64_t shared = 0;  // guarded by the lock alone
    // Faults are counted here and checked after the joins, which keeps the worker threads free of
    // test assertions.
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Seeding with the thread's index gives each thread the same depths in every run; only
            // the interleaving varies.
            std::mt19937 rng(t);
            for (int round = 0; round < kRounds; ++round) {
                const int depth = 1 + int(rng() % 4);
                for (int d = 1; d <= depth; ++d) {
                    qelThreadLock_Lock(lock);
                    // Reading mCount directly is sound here because this thread holds the lock. At
                    // depth 3 it must read 1, 2, 3 on the way in and 3, 2, 1 before the Unlocks on
                    // the way out.
                    if (lock->mCount != d || !qelThreadLockIsLockedByThisThread(lock)) ++faults;
                }
                // A plain increment on purpose: two threads inside at once could lose one, and the
                // total would fall short of 6 * 4000 = 24000.
                ++shared;
                for (int d = depth; d >= 1; --d) {
                    if (lock->mCount != d) ++faults;
                    qelThreadLock_Unlock(lock);
                }
                // The last Unlock has been made, so this thread must no longer be the owner,
                // whoever has taken the lock since.
                if (qelThreadLockIsLockedByThisThread(lock)) ++faults;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(shared, uint64_t(kThreads) * kRounds);
    EXPECT_EQ(lock->mCount, 0);
    EXPECT_EQ(lock->mOwner, kNobody);
    qelFreeThreadLock(&lock);
}

using ThreadLockFatal = qeltest::FatalReportTest;

// The call runs in a child process, which is expected to end with the fatal status. The report
// file is then read in the parent, so the report must outlive the process that wrote it.
TEST_F(ThreadLockFatal, NullLockEndsTheProcess) {
    EXPECT_EXIT(qelThreadLock_Lock(nullptr), ::testing::ExitedWithCode(qeltest::kFatalExitStatus),
                qeltest::fatalReportShows("NULL==p"));
    EXPECT_NE(reportFile().find("qelThreadLock"), std::string::npos) << reportFile();
}

}  // namespace
