// The task engine: slots, their data, and procedures that change slots during
// a pass.
#include <qelkit/qelthread.h>

#include "qeltest.h"

#include <cstring>
#include <string>

namespace {

// What ran, in order: "slot:procedure" entries, slot from mCurrent.
std::string trace;

// Subtracting the first record from the running one gives the slot index, because the records lie
// in one contiguous table. Each entry ends with a space, so a pass that runs slot 10 and then slot
// 20 reads "10:sets20 20:plain ".
void note(QEL_TASK_ENGINE* engine, QEL_TASK* task, const char* proc) {
    const uint32_t fromRecord = uint32_t(task - engine->mTasks[0]);
    EXPECT_EQ(fromRecord, engine->mCurrent) << "the record and mCurrent name the same slot";
    trace += std::to_string(engine->mCurrent) + ":" + proc + " ";
}

void QELCALLBACK plain(QEL_TASK_ENGINE* e, QEL_TASK* t) { note(e, t, "plain"); }
void QELCALLBACK other(QEL_TASK_ENGINE* e, QEL_TASK* t) { note(e, t, "other"); }
// The result of Set is ignored on purpose: from the second pass on slot 20 is occupied, Set
// refuses, and plain stays there.
void QELCALLBACK setsTwenty(QEL_TASK_ENGINE* e, QEL_TASK* t) {
    note(e, t, "sets20");
    qelTaskEngineSet(e, 20, plain);
}
void QELCALLBACK setsFive(QEL_TASK_ENGINE* e, QEL_TASK* t) {
    note(e, t, "sets5");
    qelTaskEngineSet(e, 5, plain);
}
// The kill comes before the note, so the note also checks that the task record and mCurrent still
// agree after the slot has been emptied.
void QELCALLBACK killsSelf(QEL_TASK_ENGINE* e, QEL_TASK* t) {
    qelTaskEngineKill(e, e->mCurrent);
    note(e, t, "killsSelf");  // runs to its end after the kill
}
void QELCALLBACK killsTwenty(QEL_TASK_ENGINE* e, QEL_TASK* t) {
    note(e, t, "kills20");
    qelTaskEngineKill(e, 20);
}
void QELCALLBACK killsFive(QEL_TASK_ENGINE* e, QEL_TASK* t) {
    note(e, t, "kills5");
    qelTaskEngineKill(e, 5);
}
// The kill has to come first, since Set refuses an occupied slot. The new procedure does not run
// in this pass; the slot's turn is already being taken.
void QELCALLBACK replacesSelf(QEL_TASK_ENGINE* e, QEL_TASK* t) {
    note(e, t, "replacesSelf");
    qelTaskEngineKill(e, e->mCurrent);
    EXPECT_EQ(qelTaskEngineSet(e, e->mCurrent, other), eqelSucceeded);
}
void QELCALLBACK setsOccupied(QEL_TASK_ENGINE* e, QEL_TASK* t) {
    note(e, t, "setsOccupied");
    EXPECT_EQ(qelTaskEngineSet(e, e->mCurrent, other), eqelFailed);
}

// Owns one engine for the length of a test and checks its release. The null test keeps a failed
// allocation from being reported a second time by the destructor.
struct Engine {
    QEL_TASK_ENGINE* e;
    explicit Engine(uint32_t workSize = 16) : e(qelAllocTaskEngine(workSize)) {}
    ~Engine() {
        if (e != nullptr) EXPECT_EQ(qelFreeTaskEngine(&e), eqelSucceeded);
    }
    // Clearing the trace first makes the returned string cover this one pass, so successive passes
    // can be compared on their own.
    std::string pass() {
        trace.clear();
        EXPECT_EQ(qelTaskEngineIteration(e), eqelSucceeded);
        return trace;
    }
};

TEST(TaskEngine, NewEngineIsEmptyAndEachSlotOwnsItsPartOfTheWorkArea) {
    const uint32_t workSize = 24;
    Engine engine(workSize);
    ASSERT_NE(engine.e, nullptr);
    QEL_TASK_ENGINE* e = engine.e;
    EXPECT_EQ(e->mCurrent, 0);
    EXPECT_EQ(e->mWorkStride, workSize);
    uint8_t* area = static_cast<uint8_t*>(e->mWorks[0]);
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(qelTaskEngineEmpty(e, i), 1) << i;
        EXPECT_EQ(e->mTasks[i], e->mTasks[0] + i);
        EXPECT_EQ(e->mWorks[i], area + i * workSize);
        EXPECT_EQ(e->mTasks[i]->mWork, e->mWorks[i]);
        // Zero-filled; fill the whole part: the last slot's last byte is the
        // area's last (asan sees any overrun).
        uint8_t* w = static_cast<uint8_t*>(e->mWorks[i]);
        for (uint32_t b = 0; b < workSize; ++b) EXPECT_EQ(w[b], 0);
        // Each part is filled with its own slot number, which the loop below looks for once all
        // the parts are written.
        std::memset(w, int(i), workSize);
    }
    // Reading back waits until all 256 fills are done, because an overlap shows only after a later
    // slot has written over an earlier one. With 24 bytes per slot, slot 1 covers bytes 24 to 47,
    // and byte 47 must still hold 1.
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(e->mWorks[i])[workSize - 1], uint8_t(i)) << "parts overlap";
    EXPECT_EQ(engine.pass(), "") << "a pass over empty slots calls nothing of the caller's";
    // The pass steps through empty slots as well and leaves mCurrent on the last one; it is not
    // set back to 0 afterwards.
    EXPECT_EQ(e->mCurrent, 255);
}

TEST(TaskEngine, SetKillAndEmptyCountSlotsModulo256) {
    Engine engine;
    QEL_TASK_ENGINE* e = engine.e;
    EXPECT_EQ(qelTaskEngineSet(e, 3, plain), eqelSucceeded);
    EXPECT_EQ(qelTaskEngineSet(e, 3, other), eqelFailed);
    // 259 is 256 + 3 and so names slot 3 again, which is occupied.
    EXPECT_EQ(qelTaskEngineSet(e, 259, other), eqelFailed);
    EXPECT_EQ(e->mTasks[3]->mProc, plain) << "a refused Set changes nothing";
    EXPECT_EQ(qelTaskEngineEmpty(e, 3), 0);
    EXPECT_EQ(qelTaskEngineEmpty(e, 259), 0);
    // Only the low byte counts: 0xFFFFFF03 modulo 256 is 3.
    EXPECT_EQ(qelTaskEngineEmpty(e, 0xFFFFFF03u), 0);
    EXPECT_EQ(qelTaskEngineKill(e, 3), eqelSucceeded);
    EXPECT_EQ(qelTaskEngineEmpty(e, 3), 1);
    EXPECT_EQ(qelTaskEngineKill(e, 3), eqelSucceeded) << "killing an empty slot is fine";
    EXPECT_EQ(qelTaskEngineSet(e, 256 + 3, other), eqelSucceeded);
    EXPECT_EQ(engine.pass(), "3:other ");
}

TEST(TaskEngine, PassRunsSlotsInOrder) {
    Engine engine;
    // The slots are filled in the order 5, 2, 255 so that running by index can be told from
    // running by order of setting. The second pass shows that a procedure stays in its slot until
    // it is killed.
    qelTaskEngineSet(engine.e, 5, other);
    qelTaskEngineSet(engine.e, 2, plain);
    qelTaskEngineSet(engine.e, 255, plain);
    EXPECT_EQ(engine.pass(), "2:plain 5:other 255:plain ");
    EXPECT_EQ(engine.pass(), "2:plain 5:other 255:plain ");
}

// Changes made by a running procedure: to a later slot they count in the same
// pass, to the running slot or an earlier one from the next pass on.
TEST(TaskEngine, ProceduresChangingSlotsDuringAPass) {
    // One row per kind of change. Slot 10 holds the procedure making the change; a null atFive or
    // atTwenty leaves that slot empty at the start. The strings first and second are the full
    // traces of two successive passes, the second showing what takes effect late.
    struct Case {
        const char* what;
        QEL_TASK_PROC atTen;
        QEL_TASK_PROC atFive;
        QEL_TASK_PROC atTwenty;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"set a later slot", setsTwenty, nullptr, nullptr, "10:sets20 20:plain ",
         "10:sets20 20:plain "},
        {"set an earlier slot", setsFive, nullptr, nullptr, "10:sets5 ", "5:plain 10:sets5 "},
        {"kill itself", killsSelf, nullptr, nullptr, "10:killsSelf ", ""},
        {"kill a later slot", killsTwenty, nullptr, plain, "10:kills20 ", "10:kills20 "},
        {"kill an earlier slot", killsFive, plain, nullptr, "5:plain 10:kills5 ", "10:kills5 "},
        {"kill itself and set itself anew", replacesSelf, nullptr, nullptr, "10:replacesSelf ",
         "10:other "},
        {"set itself while occupied", setsOccupied, nullptr, nullptr, "10:setsOccupied ",
         "10:setsOccupied "},
    };
    for (const Case& c : cases) {
        // A fresh engine for each row keeps slots left occupied by one case out of the next.
        Engine engine;
        qelTaskEngineSet(engine.e, 10, c.atTen);
        if (c.atFive) qelTaskEngineSet(engine.e, 5, c.atFive);
        if (c.atTwenty) qelTaskEngineSet(engine.e, 20, c.atTwenty);
        EXPECT_EQ(engine.pass(), c.first) << c.what;
        EXPECT_EQ(engine.pass(), c.second) << c.what;
    }
}

TEST(TaskEngine, AllocationRefusals) {
    EXPECT_EQ(qelAllocTaskEngine(0), nullptr);
    // 256 x workSize must fit 32 bits, or the upper slots would point past the area.
    EXPECT_EQ(qelAllocTaskEngine(0xFFFFFFFFu / 256 + 1), nullptr);
    // The size tried just before is 16777216, and 256 times that is exactly 2^32, which 32 bits
    // would wrap to 0. Here the product would wrap to 0xFFFFFF00, so a check for a zero product
    // alone would miss it.
    EXPECT_EQ(qelAllocTaskEngine(0xFFFFFFFFu), nullptr);
    const uint32_t runs = qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& f) {
        QEL_TASK_ENGINE* e = qelAllocTaskEngine(8);
        if (f.fired()) {
            EXPECT_EQ(e, nullptr);  // and asan sees no leak of the blocks before
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(qelFreeTaskEngine(&e), eqelSucceeded);
        }
    });
    EXPECT_EQ(runs, 4u);  // engine, work area, slot table, then success
}

TEST(TaskEngine, FreeNullsThePointerAndRefusesNull) {
    QEL_TASK_ENGINE* e = qelAllocTaskEngine(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(qelFreeTaskEngine(&e), eqelSucceeded);
    EXPECT_EQ(e, nullptr);
    // Both forms of null give the same result here, unlike qelFreeReplace, which tells them apart.
    EXPECT_EQ(qelFreeTaskEngine(&e), eqelFailed);
    EXPECT_EQ(qelFreeTaskEngine(nullptr), eqelFailed);
}

// Init over the caller's own table and data: stride 0 gives every slot the
// same data pointer; every slot is emptied.
TEST(TaskEngine, InitOverCallerRecords) {
    Engine engine;
    qelTaskEngineSet(engine.e, 7, plain);
    // Only the original is released, by the Engine destructor. The copy must not be passed to
    // qelFreeTaskEngine, as it still carries the original's block pointers and its new table lies
    // on the stack.
    QEL_TASK_ENGINE copy = *engine.e;  // a second engine record over our own blocks
    QEL_TASK tasks[256];
    uint8_t shared[4];
    // The stride is read by Init, so it must be set before the call. At 0, slot i gets shared + i
    // * 0, which is why four bytes serve all 256 slots. The 9 below is there so that the reset of
    // mCurrent can be seen.
    copy.mWorkStride = 0;
    copy.mCurrent = 9;
    qelTaskEngineInit(&copy, tasks, shared);
    EXPECT_EQ(copy.mCurrent, 0);
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(copy.mTasks[i], &tasks[i]);
        EXPECT_EQ(copy.mWorks[i], shared);
        EXPECT_EQ(tasks[i].mWork, shared);
        EXPECT_EQ(qelTaskEngineEmpty(&copy, i), 1);
    }
    // Slot 7 was filled before the record was copied, so emptying the copy's slots must not reach
    // it.
    EXPECT_EQ(qelTaskEngineEmpty(engine.e, 7), 0) << "the first engine's slots are its own";
}

}  // namespace
