// The element stack, the ring queue, the circular memory stream and the deque.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <qeltest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------- stack

TEST(Stack, PushTopPopAndGrowth) {
    // Sizes are given as an element count and an element size in bytes, so this block holds 2 * 4
    // = 8 bytes and the third push finds no room.
    QEL_STACK* s = qelAllocStack(2, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qelStackIsEmpty(s), 1);
    uint32_t v = 0;
    EXPECT_EQ(qelStackTop(s, &v), eqelFailed);
    for (uint32_t x : {10u, 20u}) EXPECT_EQ(qelStackPush(s, &x), eqelSucceeded);
    uint32_t x = 30;
    // A plain push never grows the block. On a full stack it fails and leaves the two elements
    // alone, and the same value then goes in through the growing push.
    EXPECT_EQ(qelStackPush(s, &x), eqelFailed);
    EXPECT_EQ(qelStackSize(s), 2u);
    EXPECT_EQ(qelStackDynamicPush(s, &x), eqelSucceeded);
    // mSize counts bytes, not elements. Growth doubled the block from 8 to 16 bytes, which gives a
    // capacity of 16 / 4 = 4 elements, and with three in use one is left.
    EXPECT_EQ(s->mSize, 16u);
    EXPECT_EQ(qelStackCapacity(s), 4u);
    EXPECT_EQ(qelStackRestSize(s), 1u);
    EXPECT_EQ(qelStackTop(s, &v), eqelSucceeded);
    EXPECT_EQ(v, 30u);
    const uint32_t bottom[3] = {10, 20, 30};
    // The stack pointer is the base of the block, so the elements read from it bottom first. This
    // also shows that growth carried the two older elements over.
    EXPECT_EQ(std::memcmp(qelStackPointer(s), bottom, sizeof bottom), 0);
    qelStackPop(s);
    qelStackPop(s);
    qelStackPop(s);
    qelStackPop(s);  // empty: nothing happens
    EXPECT_EQ(qelStackSize(s), 0u);
    qelStackPush(s, &x);
    qelStackClear(s);
    EXPECT_EQ(qelStackIsEmpty(s), 1);
    EXPECT_EQ(qelFreeStack(&s), eqelSucceeded);
    EXPECT_EQ(s, nullptr);
    // The first release set s to null, so a second call through the same variable is refused with
    // an argument error instead of releasing the block twice.
    EXPECT_EQ(qelFreeStack(&s), eqelArgumentError);
    EXPECT_EQ(qelFreeStack(nullptr), eqelArgumentError);
}

TEST(Stack, CreationRefusesEmptyAndWrappingSizes) {
    EXPECT_EQ(qelAllocStack(0, 4), nullptr);
    EXPECT_EQ(qelAllocStack(4, 0), nullptr);
    EXPECT_EQ(qelAllocStack(0x40000000u, 8), nullptr);  // 2^33 bytes would wrap to 0
    // The product is 2^32 + 4. Cut to 32 bits it looks like a valid 4-byte block, so a test for a
    // zero size alone would let it pass and the stack would claim far more elements than it has
    // memory for.
    EXPECT_EQ(qelAllocStack(0x40000001u, 4), nullptr);  // would wrap to 4
}

TEST(Stack, FailedGrowthLeavesTheStackAsItWas) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        // There is room for one element only, so the second push has to allocate. That gives the
        // failure two places to strike: the creation and the growth.
        QEL_STACK* s = qelAllocStack(1, 4);
        if (s == nullptr) {
            EXPECT_TRUE(failure.fired());
            return;
        }
        uint32_t values[2] = {7, 8};
        bool grown = true;
        // The push stands to the left of && so that it runs for every value, even after an earlier
        // one failed. With the operands swapped, a failure would skip the remaining pushes.
        for (uint32_t& v : values) grown = qelStackDynamicPush(s, &v) == eqelSucceeded && grown;
        if (!grown) {
            EXPECT_TRUE(failure.fired());
            EXPECT_EQ(qelStackSize(s), 1u);
            // A failed growth must leave the old block in place with its old size: 4 bytes, still
            // holding the first value.
            EXPECT_EQ(s->mSize, 4u);
        } else {
            EXPECT_EQ(std::memcmp(qelStackPointer(s), values, 8), 0);
        }
        qelFreeStack(&s);
    });
}

// Random pushes (plain and growing), tops and pops against a vector, with the
// block grown from one element past the doubling range.
TEST(Stack, RandomOperationsMatchAVector) {
    // The fixed seed makes each run draw the same sequence, so a step number printed by a failed
    // assertion can be reached again.
    std::mt19937 rng(8086);
    QEL_STACK* s = qelAllocStack(1, 6);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> model;
    // Bytes 0 to 3 hold the step, byte 4 a value derived from it and byte 5 a constant. A copy
    // that moves only the first four bytes of an element shows up in the last two.
    uint8_t element[6], out[6];
    for (uint32_t step = 0; step < 40000; ++step) {
        const uint32_t op = rng() % 100;
        // Out of 100 draws, 0 to 44 are growing pushes, 45 to 54 plain pushes, 55 to 59 may clear,
        // and 60 to 99 pop. Pushes outnumber pops, so the stack tends to grow.
        if (op < 55) {
            std::memcpy(element, &step, 4);
            element[4] = uint8_t(step >> 3), element[5] = 0x5A;
            const bool dynamic = op < 45;
            // Worked out before the push, because a growing push changes mSize. With one 6-byte
            // element in a 6-byte block, (1 + 1) * 6 = 12 exceeds 6 and the block is full.
            const bool full = (model.size() + 1) * 6 > s->mSize;
            const QEL_RESULT r = dynamic ? qelStackDynamicPush(s, element) : qelStackPush(s, element);
            ASSERT_EQ(r, !dynamic && full ? eqelFailed : eqelSucceeded) << step;
            if (r == eqelSucceeded) model.push_back(step);
        } else if (op < 60) {
            // Clearing happens in about one step of a thousand (5 in 100, then 1 in 50), which
            // leaves long stretches in which the stack can grow.
            if (rng() % 50 == 0) qelStackClear(s), model.clear();
        } else {
            // The stack is popped even when empty, which must do nothing. The vector needs the
            // guard, since pop_back on an empty vector is undefined.
            qelStackPop(s);
            if (!model.empty()) model.pop_back();
        }
        ASSERT_EQ(qelStackSize(s), model.size());
        ASSERT_EQ(qelStackIsEmpty(s), model.empty() ? 1 : 0);
        ASSERT_EQ(qelStackRestSize(s), qelStackCapacity(s) - model.size());
        if (model.empty()) {
            ASSERT_EQ(qelStackTop(s, out), eqelFailed);
        } else {
            ASSERT_EQ(qelStackTop(s, out), eqelSucceeded);
            uint32_t top;
            std::memcpy(&top, out, 4);
            ASSERT_EQ(top, model.back());
            ASSERT_EQ(out[4], uint8_t(top >> 3));
            ASSERT_EQ(out[5], 0x5A);
        }
    }
    // Every element stays where it was pushed, bottom first.
    for (size_t i = 0; i < model.size(); ++i) {
        uint32_t v;
        // Copied out rather than read through a cast pointer: with 6-byte elements, element 1
        // starts at offset 6, which is not aligned for a uint32_t.
        std::memcpy(&v, qelStackPointer(s) + 6 * i, 4);
        ASSERT_EQ(v, model[i]);
    }
    qelFreeStack(&s);
}

// ---------------------------------------------------------------- queue

std::vector<uint8_t> drain(QEL_QUEUE* q) {
    std::vector<uint8_t> out;
    uint8_t v;
    // Reads the front before each pop and stops when the empty queue refuses. The queue is left
    // empty, and its elements must be one byte wide, since that is all v can take.
    while (qelQueueTop(q, &v) == eqelSucceeded) {
        out.push_back(v);
        qelQueuePop(q);
    }
    return out;
}

TEST(Queue, WrapsAroundInOrder) {
    QEL_QUEUE* q = qelAllocQueue(3, 1);
    ASSERT_NE(q, nullptr);
    uint8_t v = 0;
    EXPECT_EQ(qelQueueTop(q, &v), eqelFailed);
    for (uint8_t x : {1, 2, 3}) EXPECT_EQ(qelQueuePush(q, &x), eqelSucceeded);
    EXPECT_EQ(q->mWriteOffset, 3u);  // the write offset wraps on the next push only
    uint8_t four = 4, five = 5, six = 6;
    // The write offset stands at the end of the block and no slot has been freed, so the queue
    // must report full rather than wrap over the front element.
    EXPECT_EQ(qelQueuePush(q, &four), eqelFailed);
    qelQueuePop(q);
    qelQueuePop(q);
    EXPECT_EQ(qelQueuePush(q, &four), eqelSucceeded);
    EXPECT_EQ(qelQueuePush(q, &five), eqelSucceeded);
    EXPECT_EQ(qelQueuePush(q, &six), eqelFailed);
    // The two pops freed slots 0 and 1, and 4 and 5 wrapped into them while 3 stayed in slot 2.
    // Memory order is now 4 5 3, but the queue order is 3 4 5.
    EXPECT_EQ(q->mData[0], 4);
    EXPECT_EQ(q->mData[1], 5);
    EXPECT_EQ(qelQueueSize(q), 3u);
    EXPECT_EQ(drain(q), (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(qelQueueIsEmpty(q), 1);
    qelQueuePop(q);  // empty: nothing happens
    EXPECT_EQ(qelQueueSize(q), 0u);
    qelQueueClear(nullptr);
    EXPECT_EQ(qelFreeQueue(&q), eqelSucceeded);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(qelFreeQueue(&q), eqelArgumentError);
}

TEST(Queue, GrowthKeepsTheOrderWhereverTheRingStands) {
    // For every position of the front in a full ring, and for both ways the
    // ring is rearranged (small blocks double, large ones grow by three
    // elements), the elements come out in the order they went in.
    for (uint32_t count : {5u, 6u, 2000u}) {
        // The small rings try every front position. The ring of 2000 is sampled at 0, 397, 794,
        // 1191, 1588 and 1985 to keep the run short.
        for (uint32_t front = 0; front < count; front += (count > 10 ? 397 : 1)) {
            QEL_QUEUE* q = qelAllocQueue(count, 4);
            ASSERT_NE(q, nullptr);
            // next is the value to push and expect the value due at the front. For count 5 and
            // front 3, the values 0 to 2 go in and out, 3 to 7 fill the ring, the growing pushes
            // add 8 to 10, and 3 to 10 must come out.
            uint32_t next = 0, expect = 0;
            for (uint32_t i = 0; i < front; ++i) qelQueuePush(q, &next), ++next;
            for (uint32_t i = 0; i < front; ++i) qelQueuePop(q), ++expect;
            while (qelQueueSize(q) < count) qelQueuePush(q, &next), ++next;
            for (int i = 0; i < 3; ++i, ++next) ASSERT_EQ(qelQueueDynamicPush(q, &next), eqelSucceeded);
            uint32_t v;
            while (qelQueueTop(q, &v) == eqelSucceeded) {
                ASSERT_EQ(v, expect) << "count " << count << " front " << front;
                ++expect;
                qelQueuePop(q);
            }
            // The loop above would also end quietly if elements were lost at the back. Only expect
            // reaching next shows that every pushed value came out.
            EXPECT_EQ(expect, next);
            qelFreeQueue(&q);
        }
    }
}

TEST(Queue, FailedGrowthLeavesTheQueueAsItWas) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_QUEUE* q = qelAllocQueue(2, 2);
        if (q == nullptr) {
            EXPECT_TRUE(failure.fired());
            return;
        }
        const uint16_t values[3] = {1, 2, 3};
        qelQueuePush(q, &values[0]);
        qelQueuePush(q, &values[1]);
        qelQueuePop(q);
        qelQueuePush(q, &values[2]);  // wrapped and full: 2 3
        const uint16_t four = 4;
        const QEL_RESULT r = qelQueueDynamicPush(q, &four);
        // Once the queue exists, the growing push on the full ring is the one step that needs
        // memory, so it fails exactly when the injected failure struck.
        EXPECT_EQ(r != eqelSucceeded, failure.fired());
        std::vector<uint16_t> out;
        uint16_t v;
        while (qelQueueTop(q, &v) == eqelSucceeded) out.push_back(v), qelQueuePop(q);
        // Either way the wrapped elements come out in order. A failed growth drops only the new
        // value and must not disturb the ring it was about to rearrange.
        if (r == eqelSucceeded) EXPECT_EQ(out, (std::vector<uint16_t>{2, 3, 4}));
        else EXPECT_EQ(out, (std::vector<uint16_t>{2, 3}));
        qelFreeQueue(&q);
    });
}

// Random pushes and pops against std::deque, with element sizes that take
// both the word path and the general copy, and growth past the doubling range.
TEST(Queue, RandomOperationsMatchADeque) {
    for (uint32_t elementSize : {4u, 8u, 12u}) {
        std::mt19937 rng(20261222 + elementSize);
        QEL_QUEUE* q = qelAllocQueue(3, elementSize);
        ASSERT_NE(q, nullptr);
        std::deque<uint32_t> model;
        uint32_t counter = 0;
        std::vector<uint8_t> element(elementSize), out(elementSize);
        for (int step = 0; step < 40000; ++step) {
            // Lean towards pushes at first, so that the queue grows large.
            const bool push = rng() % 100 < (step < 20000 ? 60u : 45u);
            if (push) {
                ++counter;
                // Every byte gets the counter's low byte, then the first four are overwritten with
                // the counter itself. The bytes past the fourth thus let the check below notice a
                // copy that is too short.
                std::memset(element.data(), int(counter & 0xFF), elementSize);
                std::memcpy(element.data(), &counter, 4);
                const bool dynamic = rng() % 4 != 0;
                const QEL_RESULT r = dynamic ? qelQueueDynamicPush(q, element.data()) : qelQueuePush(q, element.data());
                const bool full = model.size() >= q->mSize / elementSize || (!dynamic && r != eqelSucceeded);
                if (r == eqelSucceeded) model.push_back(counter);
                else ASSERT_TRUE(full) << step;
            } else {
                qelQueuePop(q);
                // As with the stack, popping an empty queue is allowed, while pop_front on an
                // empty deque is undefined and needs the guard.
                if (!model.empty()) model.pop_front();
            }
            ASSERT_EQ(qelQueueSize(q), model.size());
            if (model.empty()) {
                ASSERT_EQ(qelQueueTop(q, out.data()), eqelFailed);
            } else {
                ASSERT_EQ(qelQueueTop(q, out.data()), eqelSucceeded);
                uint32_t front;
                std::memcpy(&front, out.data(), 4);
                ASSERT_EQ(front, model.front()) << step;
                // In elements of 8 or 12 bytes the last byte is the fill, the counter's low byte.
                // In a 4-byte element it belongs to the counter itself, and is its high byte in
                // little-endian order.
                ASSERT_EQ(out[elementSize - 1], elementSize > 4 ? uint8_t(front) : uint8_t(front >> 24));
            }
            // The two bounds differ on purpose: the write offset may rest at mSize until the next
            // push wraps it, but the read offset must always name a slot inside the block.
            ASSERT_LE(q->mWriteOffset, q->mSize);
            ASSERT_LT(q->mReadOffset, q->mSize);
        }
        EXPECT_GT(q->mSize, 5120u);  // the run went past the doubling range
        qelFreeQueue(&q);
    }
}

// --------------------------------------------------- circular memory stream

TEST(CircularMemoryStream, WrapsAndReadsInWriteOrder) {
    QEL_CIRCULARMEMORYSTREAM* s = qelAllocCircularMemoryStream(8);
    ASSERT_NE(s, nullptr);
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t out[16] = {};
    uint32_t n = 99;
    // A write is all or nothing. Nine bytes do not fit in eight, so none is stored and the fill
    // stays 0.
    EXPECT_EQ(qelCircularMemoryStreamWrite(s, data, 9), eqelFailed);
    EXPECT_EQ(s->mFill, 0u);
    EXPECT_EQ(qelCircularMemoryStreamRead(s, out, 4, &n), eqelFailed);
    EXPECT_EQ(qelCircularMemoryStreamWrite(s, data, 6), eqelSucceeded);
    EXPECT_EQ(qelCircularMemoryStreamRead(s, out, 4, &n), eqelSucceeded);
    EXPECT_EQ(n, 4u);
    // Six bytes written and four read leave the write position at 6 with two bytes held. Of these
    // five, two go to positions 6 and 7 and three to 0 to 2, so the write position ends at 3 and
    // the fill at 7.
    EXPECT_EQ(qelCircularMemoryStreamWrite(s, data + 4, 5), eqelSucceeded);  // wraps
    EXPECT_EQ(s->mWritePos, 3u);
    EXPECT_EQ(qelCircularMemoryStreamWrite(s, data, 2), eqelFailed);  // one byte of room
    uint8_t peek1[16] = {}, peek2[16] = {};
    // Reference copies like a read but consumes nothing, so a second call must give the same
    // bytes. Both buffers start zeroed, which lets all 16 bytes be compared although only 7 are
    // filled.
    EXPECT_EQ(qelCircularMemoryStreamReference(s, peek1, 16, &n), eqelSucceeded);
    EXPECT_EQ(qelCircularMemoryStreamReference(s, peek2, 16, &n), eqelSucceeded);
    EXPECT_EQ(std::memcmp(peek1, peek2, 16), 0);
    // Asking for more than the stream holds is no error: the read delivers what there is and
    // reports the count in n. The 5 6 left from the first write come before the wrapped 5 to 9.
    EXPECT_EQ(qelCircularMemoryStreamRead(s, out, 16, &n), eqelSucceeded);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{5, 6, 5, 6, 7, 8, 9}));
    EXPECT_EQ(std::memcmp(peek1, out, 7), 0);
    EXPECT_EQ(qelCircularMemoryStreamRead(s, out, 16, &n), eqelFailed);
    EXPECT_EQ(qelFreeCircularMemoryStream(&s), eqelSucceeded);
    EXPECT_EQ(s, nullptr);
}

TEST(CircularMemoryStream, ArgumentsAndClear) {
    EXPECT_EQ(qelAllocCircularMemoryStream(0), nullptr);
    QEL_CIRCULARMEMORYSTREAM* s = qelAllocCircularMemoryStream(4);
    ASSERT_NE(s, nullptr);
    uint8_t b[4] = {1, 2, 3, 4};
    uint32_t n;
    EXPECT_EQ(qelCircularMemoryStreamWrite(nullptr, b, 1), eqelArgumentError);
    EXPECT_EQ(qelCircularMemoryStreamWrite(s, nullptr, 1), eqelArgumentError);
    // A count of zero is an argument error, not a write that succeeds with nothing to do.
    EXPECT_EQ(qelCircularMemoryStreamWrite(s, b, 0), eqelArgumentError);
    EXPECT_EQ(qelCircularMemoryStreamRead(nullptr, b, 1, &n), eqelArgumentError);
    EXPECT_EQ(qelCircularMemoryStreamRead(s, b, 1, nullptr), eqelArgumentError);
    EXPECT_EQ(qelCircularMemoryStreamWrite(s, b, 3), eqelSucceeded);
    EXPECT_EQ(qelCircularMemoryStreamRead(s, nullptr, 1, &n), eqelArgumentError);  // nowhere to put it
    // The refused read must not consume anything, or the byte would be lost with no buffer to
    // receive it.
    EXPECT_EQ(s->mFill, 3u);
    EXPECT_EQ(qelCircularMemoryStreamClear(s), eqelSucceeded);
    EXPECT_EQ(s->mFill + s->mReadPos + s->mWritePos, 0u);
    EXPECT_EQ(s->mData[2], 3);  // the bytes stay
    EXPECT_EQ(qelCircularMemoryStreamClear(nullptr), eqelArgumentError);
    EXPECT_EQ(qelFreeCircularMemoryStream(nullptr), eqelArgumentError);
    qelFreeCircularMemoryStream(&s);
    EXPECT_EQ(qelFreeCircularMemoryStream(&s), eqelArgumentError);
}

TEST(CircularMemoryStream, CopyTakesContentsAndPositions) {
    QEL_CIRCULARMEMORYSTREAM* s = qelAllocCircularMemoryStream(5);
    ASSERT_NE(s, nullptr);
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t out[8];
    uint32_t n;
    qelCircularMemoryStreamWrite(s, data, 4);
    qelCircularMemoryStreamRead(s, out, 3, &n);
    // The earlier read left only the 4, at position 3. The new bytes go to positions 4, 0 and 1,
    // so a copy that took the bytes without the read position would start at the wrong place.
    qelCircularMemoryStreamWrite(s, data + 4, 3);  // wraps: holds 4 5 6 7
    QEL_CIRCULARMEMORYSTREAM* c = qelAllocCircularMemoryStreamCopy(s);
    ASSERT_NE(c, nullptr);
    // The copy owns a block of its own, so reading from or releasing one stream does not affect
    // the other.
    EXPECT_NE(c->mData, s->mData);
    EXPECT_EQ(c->mSize, 5u);
    EXPECT_EQ(qelCircularMemoryStreamRead(c, out, 8, &n), eqelSucceeded);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(s->mFill, 4u);  // the source is untouched
    EXPECT_EQ(qelAllocCircularMemoryStreamCopy(nullptr), nullptr);
    qelFreeCircularMemoryStream(&c);
    qelFreeCircularMemoryStream(&s);
}

// Random writes, reads and peeks against a byte deque, with counts around the
// capacity so that every read and write meets the block's end now and then.
TEST(CircularMemoryStream, RandomOperationsMatchADeque) {
    std::mt19937 rng(77);
    const uint32_t capacity = 61;
    QEL_CIRCULARMEMORYSTREAM* s = qelAllocCircularMemoryStream(capacity);
    ASSERT_NE(s, nullptr);
    std::deque<uint8_t> model;
    uint8_t counter = 0;
    std::vector<uint8_t> buf(capacity + 10);
    for (int step = 0; step < 30000; ++step) {
        // Counts run from 1 to 66 against a capacity of 61, so some writes can never fit and some
        // reads ask for more than a full stream holds.
        const uint32_t count = 1 + rng() % (capacity + 5);
        const uint32_t op = rng() % 3;
        if (op == 0) {
            for (uint32_t i = 0; i < count; ++i) buf[i] = counter++;
            const QEL_RESULT r = qelCircularMemoryStreamWrite(s, buf.data(), count);
            if (count <= capacity - model.size()) {
                ASSERT_EQ(r, eqelSucceeded);
                model.insert(model.end(), buf.begin(), buf.begin() + count);
            } else {
                ASSERT_EQ(r, eqelFailed);
                // Takes back the values of a refused write, so that the accepted bytes stay
                // consecutive. The arithmetic is modulo 256: from 250, ten bytes bring the counter
                // to 4, and 4 - 10 gives 250 again.
                counter = uint8_t(counter - count);
            }
        } else {
            uint32_t n = 0;
            const QEL_RESULT r = op == 1 ? qelCircularMemoryStreamRead(s, buf.data(), count, &n)
                                         : qelCircularMemoryStreamReference(s, buf.data(), count, &n);
            if (model.empty()) {
                ASSERT_EQ(r, eqelFailed);
                continue;
            }
            ASSERT_EQ(r, eqelSucceeded);
            ASSERT_EQ(n, std::min<size_t>(count, model.size()));
            ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + n, model.begin())) << step;
            // Only a read consumes, so a peek (op 2) leaves the model alone and the next call must
            // see the same bytes.
            if (op == 1) model.erase(model.begin(), model.begin() + n);
        }
        ASSERT_EQ(s->mFill, model.size());
        ASSERT_LT(s->mReadPos, capacity);
        ASSERT_LT(s->mWritePos, capacity);
        // The three fields must agree: with read position 58 and fill 7, the write position is 65
        // % 61 = 4. Equal positions mean either empty or full, and only mFill tells which.
        ASSERT_EQ((s->mReadPos + s->mFill) % capacity, s->mWritePos);
    }
    qelFreeCircularMemoryStream(&s);
}

TEST(CircularMemoryStream, CreationAndCopyUnderAllocationFailure) {
    QEL_CIRCULARMEMORYSTREAM* s = qelAllocCircularMemoryStream(16);
    ASSERT_NE(s, nullptr);
    // The source is created outside the loop, so the injected failures strike only the copy.
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_CIRCULARMEMORYSTREAM* c = qelAllocCircularMemoryStreamCopy(s);
        EXPECT_EQ(c == nullptr, failure.fired());
        if (c != nullptr) qelFreeCircularMemoryStream(&c);
    });
    qelFreeCircularMemoryStream(&s);
}

// ---------------------------------------------------------------- deque

TEST(Deque, CreatesNothingAndReleasesLikeTheStream) {
    // Plausible arguments still give null: no deque is ever created here, which is why the release
    // below has to borrow another record.
    EXPECT_EQ(qelAllocDeque(4, 4), nullptr);
    EXPECT_EQ(qelFreeDeque(nullptr), eqelArgumentError);
    QEL_DEQUE* none = nullptr;
    EXPECT_EQ(qelFreeDeque(&none), eqelArgumentError);
    // The release takes any record that begins with its block.
    QEL_CIRCULARMEMORYSTREAM* s = qelAllocCircularMemoryStream(4);
    ASSERT_NE(s, nullptr);
    auto* d = reinterpret_cast<QEL_DEQUE*>(s);
    // The release nulls d only. s still holds the old address and must not be used or released
    // after this.
    EXPECT_EQ(qelFreeDeque(&d), eqelSucceeded);
    EXPECT_EQ(d, nullptr);
}

}  // namespace
