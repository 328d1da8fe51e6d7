// The memory stream and the memory-stream adapter.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <string>
#include <vector>

#include "qeltest.h"

namespace {

// Tests the memory stream, a sized block with a read and write position, and the adapter that puts
// the same interface over the caller's memory. Most tests fill a block with counted bytes, set the
// position by a seek or directly through its field, run an operation, and then compare result
// code, size, position and contents. Position and size are independent: a resize or load can leave
// the position beyond the end, and several tests depend on that. Tables of cases cover seeking,
// growth, copying out and file loading, with files kept in a temporary directory.
std::vector<uint8_t> contents(const QEL_MEMORYSTREAM* s) {
    return std::vector<uint8_t>(s->mData, s->mData + s->mSize);
}

// Byte i holds i + 1, so a byte names its place and small patterns differ from a zeroed block. The
// value wraps at 256: index 255 holds 0, which matters only for the larger blocks of the growth
// test.
std::vector<uint8_t> counting(uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = uint8_t(i + 1);
    return v;
}

// Owns a stream for the length of a scope, so it is released even when an ASSERT leaves the test
// early. The member is open so that tests can set the position directly, without the checks of a
// seek.
struct Stream {
    explicit Stream(uint32_t size) : s(qelAllocMemoryStream(size)) {}
    ~Stream() {
        // The allocation may have returned null, and releasing a null stream is an argument error.
        if (s) qelFreeMemoryStream(&s);
    }
    QEL_MEMORYSTREAM* s;
};

TEST(MemoryStream, CreationCopyAndRelease) {
    EXPECT_EQ(qelAllocMemoryStream(0), nullptr);
    QEL_MEMORYSTREAM* s = qelAllocMemoryStream(10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(contents(s), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(qelMemoryStreamGetSeekPoint(s), 0u);
    const auto data = counting(10);
    // Writing 7 of 10 bytes puts the position in the middle, so the copy has to carry over a
    // position that is neither the start nor the end.
    ASSERT_EQ(qelMemoryStreamWrite(s, data.data(), 7), eqelSucceeded);

    QEL_MEMORYSTREAM* copy = qelAllocMemoryStreamCopy(s);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->mData, s->mData);
    EXPECT_EQ(contents(copy), contents(s));
    EXPECT_EQ(qelMemoryStreamNowOffset(copy), 7u);
    // A change through the copy must not show in the source: the block is duplicated, not shared.
    copy->mData[0] = 99;
    EXPECT_EQ(s->mData[0], 1);

    for (QEL_MEMORYSTREAM** pp : {&s, &copy}) {
        EXPECT_EQ(qelFreeMemoryStream(pp), eqelSucceeded);
        EXPECT_EQ(*pp, nullptr);
        // The release has set the pointer to null, so a second one is refused rather than
        // releasing twice.
        EXPECT_EQ(qelFreeMemoryStream(pp), eqelArgumentError);
    }
    EXPECT_EQ(qelFreeMemoryStream(nullptr), eqelArgumentError);

    // A record without a block is refused and left alone.
    QEL_MEMORYSTREAM* empty = static_cast<QEL_MEMORYSTREAM*>(qelAllocate(sizeof(QEL_MEMORYSTREAM)));
    EXPECT_EQ(qelFreeMemoryStream(&empty), eqelFailed);
    EXPECT_NE(empty, nullptr);
    // The refused call left the record allocated, so it is given back directly.
    qelFree(&empty);
}

TEST(MemoryStream, ReadAndWriteAtTheEnd) {
    Stream st(10);
    QEL_MEMORYSTREAM* s = st.s;
    const auto data = counting(10);
    uint8_t out[16] = {};
    // A value no read here would produce, so that a count of 0 proves the call wrote it.
    uint32_t n = 77;

    EXPECT_EQ(qelMemoryStreamWrite(s, data.data(), 10), eqelSucceeded);
    EXPECT_EQ(qelMemoryStreamGetSeekPoint(s), 10u);
    // With the position exactly at the end, writes give eqelFailed while reads give
    // eqelBufferTooSmall.
    EXPECT_EQ(qelMemoryStreamPut8(s, 0xAB), eqelFailed);
    EXPECT_EQ(qelMemoryStreamWrite(s, data.data(), 1), eqelFailed);
    EXPECT_EQ(qelMemoryStreamRead(s, out, 1, &n), eqelBufferTooSmall);
    EXPECT_EQ(n, 0u);  // nothing read: the count says so
    uint8_t byte = 0;
    EXPECT_EQ(qelMemoryStreamGet8(s, &byte), eqelBufferTooSmall);

    // A short read before the end succeeds with the smaller count.
    ASSERT_EQ(qelMemoryStreamSeek(s, 6, eqelMemoryStreamSeekSet), eqelSucceeded);
    // From position 6 of 10 only 4 of the 8 requested bytes are there. The caller must look at the
    // count, not just at the result.
    EXPECT_EQ(qelMemoryStreamRead(s, out, 8, &n), eqelSucceeded);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(data.begin() + 6, data.end()));
    EXPECT_EQ(qelMemoryStreamGetSeekPoint(s), 10u);

    // A write that does not fit writes nothing and keeps the position.
    ASSERT_EQ(qelMemoryStreamSeek(s, 5, eqelMemoryStreamSeekSet), eqelSucceeded);
    const std::vector<uint8_t> ones(6, 0xEE);
    EXPECT_EQ(qelMemoryStreamWrite(s, ones.data(), 6), eqelFailed);
    // In 32 bits 5 + 0xFFFFFFFF is 4, which would pass a simple comparison with the size 10.
    EXPECT_EQ(qelMemoryStreamWrite(s, ones.data(), 0xFFFFFFFFu), eqelFailed);  // the sum would wrap
    EXPECT_EQ(contents(s), data);
    EXPECT_EQ(qelMemoryStreamGetSeekPoint(s), 5u);

    EXPECT_EQ(qelMemoryStreamPut8(s, 0x1FF), eqelSucceeded);  // the low 8 bits
    EXPECT_EQ(s->mData[5], 0xFF);
    // The single byte moved the position from 5 to 6, where the counted pattern holds 7.
    EXPECT_EQ(qelMemoryStreamGet8(s, &byte), eqelSucceeded);
    EXPECT_EQ(byte, 7);

    // Set again because a read on a null stream must also clear the count.
    n = 77;
    EXPECT_EQ(qelMemoryStreamRead(nullptr, out, 1, &n), eqelArgumentError);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qelMemoryStreamRead(s, out, 1, nullptr), eqelArgumentError);
    EXPECT_EQ(qelMemoryStreamWrite(nullptr, out, 1), eqelArgumentError);
    EXPECT_EQ(qelMemoryStreamGet8(nullptr, &byte), eqelArgumentError);
    EXPECT_EQ(qelMemoryStreamPut8(nullptr, 1), eqelArgumentError);
    EXPECT_EQ(qelMemoryStreamDynamicWrite(nullptr, out, 1), eqelArgumentError);
}

TEST(MemoryStream, SeekAndPopBack) {
    // One seek from a given start. The offset is unsigned, so a step back is written as its 32-bit
    // wrap: 0xFFFFFFF8 stands for -8. A refused seek must leave the position at the start value.
    struct Case {
        uint32_t start, offset, origin;
        QEL_RESULT result;
        uint32_t position;
    };
    // Seeking from the end adds the offset to the size: 10 + 0xFFFFFFFF wraps to 9, while 10 + 1
    // lies outside. The end itself, 10, is a valid position. Origins 3 and 0xFFFFFFFF are not
    // known ones and give an argument error instead of eqelFailed.
    const Case cases[] = {
        {10, 0xFFFFFFF8u, eqelMemoryStreamSeekCurrent, eqelSucceeded, 2},  // back by 8
        {10, 0xFFFFFFF0u, eqelMemoryStreamSeekCurrent, eqelFailed, 10},    // past the start
        {3, 0, eqelMemoryStreamSeekEnd, eqelSucceeded, 10},
        {3, 0xFFFFFFFFu, eqelMemoryStreamSeekEnd, eqelSucceeded, 9},
        {3, 10, eqelMemoryStreamSeekSet, eqelSucceeded, 10},  // exactly the end
        {3, 11, eqelMemoryStreamSeekSet, eqelFailed, 3},
        {3, 1, eqelMemoryStreamSeekEnd, eqelFailed, 3},
        {3, 0, 3, eqelArgumentError, 3},
        {3, 0, 0xFFFFFFFFu, eqelArgumentError, 3},
    };
    Stream st(10);
    for (const Case& c : cases) {
        // Set directly, so that a row doesn't depend on where the previous one ended.
        st.s->mSeekPoint = c.start;
        EXPECT_EQ(qelMemoryStreamSeek(st.s, c.offset, c.origin), c.result) << c.start << "+" << c.offset;
        EXPECT_EQ(st.s->mSeekPoint, c.position) << c.start << "+" << c.offset;
    }
    EXPECT_EQ(qelMemoryStreamSeek(nullptr, 0, 0), eqelArgumentError);

    // The overflow test of the relative seek: two values around half of the
    // range are refused even where the wrapped sum lies inside the block; a
    // large position minus a distance is refused by the same test.
    uint8_t byte = 0;
    QEL_MEMORYSTREAM_ADAPTER wide;
    // Claims nearly the whole 32-bit range over a single byte, to get positions near the overflow.
    // Only seeks may be run on this adapter, as a read or write would go past that byte.
    qelMemoryStreamAdapterInit(&wide, &byte, 0xFFFFFFFFu);
    ASSERT_EQ(qelMemoryStreamSeek(&wide, 0x80000001u, eqelMemoryStreamSeekSet), eqelSucceeded);
    // 0x80000001 + 0x7FFFFFFF wraps to 0, a position inside the block, yet it is refused.
    EXPECT_EQ(qelMemoryStreamSeek(&wide, 0x7FFFFFFFu, eqelMemoryStreamSeekCurrent), eqelFailed);
    // Eight back would be 0x7FFFFFF9, also inside the block. From a position this large a step
    // back needs an absolute seek.
    EXPECT_EQ(qelMemoryStreamSeek(&wide, 0xFFFFFFF8u, eqelMemoryStreamSeekCurrent), eqelFailed);
    EXPECT_EQ(wide.mSeekPoint, 0x80000001u);
    // One less than the refused distance: the sum is 0xFFFFFFFF, exactly the end, and doesn't
    // wrap.
    EXPECT_EQ(qelMemoryStreamSeek(&wide, 0x7FFFFFFEu, eqelMemoryStreamSeekCurrent), eqelSucceeded);
    EXPECT_EQ(wide.mSeekPoint, 0xFFFFFFFFu);

    st.s->mSeekPoint = 7;
    // A count this large is rejected as an argument, whereas 8 from position 7 is a plain failure.
    // Neither moves the position.
    EXPECT_EQ(qelMemoryStreamPopBack(st.s, 0x80000001u), eqelArgumentError);
    EXPECT_EQ(qelMemoryStreamPopBack(st.s, 8), eqelFailed);
    EXPECT_EQ(st.s->mSeekPoint, 7u);
    EXPECT_EQ(qelMemoryStreamPopBack(st.s, 3), eqelSucceeded);
    EXPECT_EQ(st.s->mSeekPoint, 4u);
    // Going back by the whole position is allowed and ends at 0.
    EXPECT_EQ(qelMemoryStreamPopBack(st.s, 4), eqelSucceeded);
    EXPECT_EQ(st.s->mSeekPoint, 0u);
    EXPECT_EQ(qelMemoryStreamPopBack(nullptr, 1), eqelArgumentError);
}

// A dynamic write enlarges the block at most once. If the data still doesn't fit, it fails with
// the position unchanged, but the block keeps its new size.
TEST(MemoryStream, DynamicWriteGrowsOnce) {
    struct Case {
        uint32_t size, position, count;
        QEL_RESULT result;
        uint32_t grownSize, finalPosition;
    };
    // In the small rows that grow, the new size is twice the sum of size and position: (100 + 0) *
    // 2 = 200, (100 + 50) * 2 = 300, (100 + 100) * 2 = 400. In the large rows it is that sum plus
    // three times the count, with the count taken as at least 256: 12000 + 768 = 12768 and 12000 +
    // 3000 = 15000.
    const Case cases[] = {
        {100, 0, 1000, eqelFailed, 200, 0},       // one doubling is not enough
        {100, 100, 10, eqelSucceeded, 400, 110},  // position + size grows: fourfold
        {100, 50, 60, eqelSucceeded, 300, 110},
        {100, 0, 100, eqelSucceeded, 100, 100},    // fits: no growth
        {6000, 6000, 10, eqelSucceeded, 12000 + 3 * 256, 6010},  // past 5120: + 3k, k at least 256
        {6000, 6000, 1000, eqelSucceeded, 12000 + 3 * 1000, 7000},
    };
    for (const Case& c : cases) {
        // A new stream for each row, since growth changes the size the next row would start from.
        Stream st(c.size);
        const auto before = counting(c.size);
        qelMemoryStreamWrite(st.s, before.data(), c.size);
        // The fill left the position at the end; the row needs its own.
        st.s->mSeekPoint = c.position;
        const std::vector<uint8_t> data(c.count, 0x5A);
        EXPECT_EQ(qelMemoryStreamDynamicWrite(st.s, data.data(), c.count), c.result) << c.size << "/" << c.count;
        EXPECT_EQ(st.s->mSize, c.grownSize) << c.size << "/" << c.count;
        EXPECT_EQ(st.s->mSeekPoint, c.finalPosition);
        // Only the bytes before the position are compared, because the write replaces those from
        // there on.
        EXPECT_EQ(std::memcmp(st.s->mData, before.data(), c.position), 0);  // what was there stays
    }
}

TEST(MemoryStream, CopyOut) {
    Stream st(10);
    const auto data = counting(10);
    qelMemoryStreamWrite(st.s, data.data(), 10);
    st.s->mSeekPoint = 6;
    // One copy into a destination of the given size; the last field is how many bytes must arrive.
    struct Case {
        uint32_t dstSize, mode;
        QEL_RESULT result;
        uint32_t copied;
    };
    // Mode 0 copies the whole block or fails: 10 fit into 10 but not into 9. Mode 1 cuts to the
    // destination, so 4 bytes take 4 and 16 take the 10 there are. Mode 3 copies the 6 bytes
    // before the position, and 5 are too few for that. Modes 2 and 4 fail even with ample room.
    const Case cases[] = {
        {10, 0, eqelSucceeded, 10}, {9, 0, eqelFailed, 0},   {4, 1, eqelSucceeded, 4},
        {16, 1, eqelSucceeded, 10}, {16, 2, eqelFailed, 0},  {6, 3, eqelSucceeded, 6},
        {5, 3, eqelFailed, 0},      {16, 4, eqelFailed, 0},
    };
    for (const Case& c : cases) {
        // The filler shows that bytes past the copied part stay untouched, and that a refused copy
        // writes nothing.
        std::vector<uint8_t> out(c.dstSize, 0xCC);
        EXPECT_EQ(qelMemoryStreamWriteToMemory(st.s, out.data(), c.dstSize, c.mode), c.result) << c.mode;
        std::vector<uint8_t> expected(data.begin(), data.begin() + c.copied);
        expected.resize(c.dstSize, 0xCC);
        EXPECT_EQ(out, expected) << c.mode << "/" << c.dstSize;
    }
    // Copying out doesn't move the position, in any of the modes.
    EXPECT_EQ(st.s->mSeekPoint, 6u);
}

// A resize below the position leaves the position where it was: reads and
// writes fail until a seek brings it back, and "the bytes before the position"
// are the whole block.
TEST(MemoryStream, ResizeBelowThePosition) {
    Stream st(10);
    const auto data = counting(10);
    qelMemoryStreamWrite(st.s, data.data(), 10);
    st.s->mSeekPoint = 8;
    ASSERT_EQ(qelMemoryStreamResize(st.s, 4), eqelSucceeded);
    EXPECT_EQ(st.s->mSize, 4u);
    EXPECT_EQ(st.s->mSeekPoint, 8u);

    uint8_t out[8] = {};
    uint32_t n = 77;
    uint8_t byte = 0;
    // Beyond the end a read gives eqelFailed; exactly at the end it would be eqelBufferTooSmall.
    EXPECT_EQ(qelMemoryStreamRead(st.s, out, 1, &n), eqelFailed);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qelMemoryStreamGet8(st.s, &byte), eqelFailed);
    EXPECT_EQ(qelMemoryStreamWrite(st.s, out, 1), eqelFailed);
    EXPECT_EQ(qelMemoryStreamPut8(st.s, 1), eqelFailed);
    // Mode 3 asks for the bytes before position 8, but the block has only 4, so the count is
    // limited to the size.
    EXPECT_EQ(qelMemoryStreamWriteToMemory(st.s, out, sizeof out, 3), eqelSucceeded);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(data.begin(), data.begin() + 4));
    // Even a step of 0 is refused, as the target 8 lies outside the block. A relative seek is
    // checked by where it lands.
    EXPECT_EQ(qelMemoryStreamSeek(st.s, 0, eqelMemoryStreamSeekCurrent), eqelFailed);
    // Stepping back does work from beyond the end: 8 - 5 = 3, which is inside again and leaves one
    // byte to read.
    EXPECT_EQ(qelMemoryStreamPopBack(st.s, 5), eqelSucceeded);
    EXPECT_EQ(st.s->mSeekPoint, 3u);
    EXPECT_EQ(qelMemoryStreamRead(st.s, out, 8, &n), eqelSucceeded);
    EXPECT_EQ(n, 1u);

    // Growing keeps the common prefix; bad sizes change nothing.
    ASSERT_EQ(qelMemoryStreamResize(st.s, 64), eqelSucceeded);
    EXPECT_EQ(std::memcmp(st.s->mData, data.data(), 4), 0);
    EXPECT_EQ(qelMemoryStreamResize(st.s, 0), eqelArgumentError);
    EXPECT_EQ(st.s->mSize, 64u);
    EXPECT_EQ(qelMemoryStreamResize(nullptr, 4), eqelArgumentError);

    // Clearing zeroes the bytes and returns the position to 0, but keeps the size of 64.
    EXPECT_EQ(qelMemoryStreamClear(st.s), eqelSucceeded);
    EXPECT_EQ(contents(st.s), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(st.s->mSeekPoint, 0u);

    // Loading replaces both contents and size, 64 becoming 10, yet leaves the position at 20, now
    // beyond the end. A caller who wants to read the data has to seek first.
    st.s->mSeekPoint = 20;
    EXPECT_EQ(qelMemoryStreamLoadFromMemory(st.s, data.data(), 10), eqelSucceeded);
    EXPECT_EQ(contents(st.s), data);
    EXPECT_EQ(st.s->mSeekPoint, 20u);
    // A load of no bytes is refused before the old contents are touched.
    EXPECT_EQ(qelMemoryStreamLoadFromMemory(st.s, data.data(), 0), eqelArgumentError);
    EXPECT_EQ(contents(st.s), data);
}

TEST(MemoryStream, LoadFromFileAndDump) {
    qeltest::TempDir dir;
    const std::string ten = dir.file("ten.bin"), empty = dir.file("empty.bin");
    const auto data = counting(10);
    qeltest::writeFile(ten, std::string(data.begin(), data.end()));
    qeltest::writeFile(empty, "");

    // One load into a stream of 3 bytes. The limit is the most bytes the caller accepts, and the
    // mode says what happens to a longer file.
    struct Case {
        std::string path;
        uint32_t limit, mode;
        QEL_RESULT result;
        uint32_t size;  // of the block afterwards (it starts at 3)
    };
    // Mode 0 refuses a file above the limit: 10 bytes fail with 9 and pass with 10. Mode 1 reads
    // only up to the limit, so 4 gives the first 4 bytes. Other modes, here 2, are argument
    // errors, and so is an empty file, because a block can't have size 0.
    const Case cases[] = {
        {dir.file("missing"), 100, 0, eqelFileNotFound, 3},
        {dir.path().string(), 100, 0, eqelFileNotFound, 3},  // a directory is no file
        {ten, 9, 0, eqelFailed, 3},
        {ten, 10, 0, eqelSucceeded, 10},
        {ten, 4, 1, eqelSucceeded, 4},
        {ten, 100, 1, eqelSucceeded, 10},
        {ten, 100, 2, eqelArgumentError, 3},
        {empty, 100, 0, eqelArgumentError, 3},
    };
    for (const Case& c : cases) {
        Stream st(3);
        st.s->mSeekPoint = 2;
        EXPECT_EQ(qelMemoryStreamLoadFromFile(st.s, c.path.c_str(), c.limit, c.mode), c.result) << c.path;
        EXPECT_EQ(st.s->mSize, c.size) << c.path << " " << c.mode;
        // The position stays at 2 whether the load worked or not.
        EXPECT_EQ(st.s->mSeekPoint, 2u);
        if (c.result == eqelSucceeded)
            EXPECT_EQ(contents(st.s), std::vector<uint8_t>(data.begin(), data.begin() + c.size));
    }

    Stream st(10);
    qelMemoryStreamWrite(st.s, data.data(), 10);
    st.s->mSeekPoint = 4;
    const std::string out = dir.file("dump.bin");
    EXPECT_EQ(qelMemoryStreamDump(st.s, out.c_str(), 0), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(out), std::string(data.begin(), data.end()));
    // Mode 1 dumps only the bytes before the position. The file shrinks from 10 bytes to 4, so a
    // dump replaces an existing file instead of writing over its front.
    EXPECT_EQ(qelMemoryStreamDump(st.s, out.c_str(), 1), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(out), std::string(data.begin(), data.begin() + 4));
    // The parent directories don't exist, and the dump doesn't create them.
    EXPECT_EQ(qelMemoryStreamDump(st.s, dir.file("no/such/dir").c_str(), 0), eqelFailed);
}

// The low 32 bits of a file of 4 GiB and more look like a small file; the load
// goes by the whole size. The file is sparse, so this costs nothing.
TEST(MemoryStream, LoadFromFileBeyondFourGiB) {
    qeltest::TempDir dir;
    const std::string big = dir.file("big.bin");
    QEL_FILE64 file = {-1};
    ASSERT_EQ(qelFile64Open(&file, eqelFile64Write, big.c_str()), eqelSucceeded);
    // The offset is passed as a low and a high half: 9 and 1 make 4 GiB + 9. The single byte
    // written there ends the file at 4 GiB + 10.
    ASSERT_EQ(qelFile64Seek(&file, 9, 1, eqelMemoryStreamSeekSet), eqelSucceeded);
    uint32_t n = 0;
    ASSERT_EQ(qelFile64Write(&file, "x", 1, &n), eqelSucceeded);  // 4 GiB + 10 bytes
    qelFile64Close(&file);
    // The 32-bit size reports just 10, which is what makes this file a trap for a limit check.
    ASSERT_EQ(qelFileSize(big.c_str()), 10u);

    Stream st(3);
    EXPECT_EQ(qelMemoryStreamLoadFromFile(st.s, big.c_str(), 100, 0), eqelFailed);
    EXPECT_EQ(st.s->mSize, 3u);
    // The load must cut to 16 bytes. Going by the low half of the size it would stop at 10. The
    // zeros come from the unwritten front of the file.
    EXPECT_EQ(qelMemoryStreamLoadFromFile(st.s, big.c_str(), 16, 1), eqelSucceeded);
    EXPECT_EQ(contents(st.s), std::vector<uint8_t>(16, 0));
}

TEST(MemoryStream, AdapterOverCallerMemory) {
    uint8_t array[16] = {};
    QEL_MEMORYSTREAM_ADAPTER* a = qelAllocMemoryStreamAdapter(array, sizeof array);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mData, array);
    const auto data = counting(16);
    // There is no block in between: the write lands in the caller's array.
    EXPECT_EQ(qelMemoryStreamWrite(a, data.data(), 16), eqelSucceeded);
    EXPECT_EQ(std::memcmp(array, data.data(), 16), 0);
    EXPECT_EQ(qelMemoryStreamPut8(a, 0), eqelFailed);

    ASSERT_EQ(qelMemoryStreamSeek(a, 5, eqelMemoryStreamSeekSet), eqelSucceeded);
    // Copies the record, not the memory: both adapters point at the same array, and the copy
    // starts at the source's position.
    QEL_MEMORYSTREAM_ADAPTER* copy = qelAllocMemoryStreamAdapterCopy(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mData, array);
    EXPECT_EQ(copy->mSize, 16u);
    EXPECT_EQ(copy->mSeekPoint, 5u);

    // Clearing through the copy zeroes the shared array, so the other adapter sees it too; only
    // the copy's position goes back to 0.
    EXPECT_EQ(qelMemoryStreamClear(copy), eqelSucceeded);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(a->mSeekPoint, 5u);  // each adapter has its own position

    for (QEL_MEMORYSTREAM_ADAPTER** pp : {&a, &copy}) {
        EXPECT_EQ(qelFreeMemoryStreamAdapter(pp), eqelSucceeded);
        EXPECT_EQ(*pp, nullptr);
        // A repeated release gives eqelFailed here, whereas the stream's own function gives
        // eqelArgumentError.
        EXPECT_EQ(qelFreeMemoryStreamAdapter(pp), eqelFailed);
    }
    array[3] = 42;  // the memory is still the caller's
    EXPECT_EQ(qelAllocMemoryStreamAdapterCopy(nullptr), nullptr);

    QEL_MEMORYSTREAM_ADAPTER local;
    // Filled with junk first, so the checks below fail if the initialisation leaves a field unset.
    std::memset(&local, 0xFF, sizeof local);
    // Covers only the first 8 of the 16 bytes: the size is what the caller states.
    qelMemoryStreamAdapterInit(&local, array, 8);
    EXPECT_EQ(local.mData, array);
    EXPECT_EQ(local.mSize, 8u);
    EXPECT_EQ(local.mSeekPoint, 0u);
    uint8_t out[8];
    uint32_t n = 0;
    EXPECT_EQ(qelMemoryStreamRead(&local, out, 8, &n), eqelSucceeded);
    // The 42 was stored in the array after the adapters were released, and is read back through
    // the new one.
    EXPECT_EQ(out[3], 42);
}

}  // namespace
