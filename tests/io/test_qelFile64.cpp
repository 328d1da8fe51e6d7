// The 64-bit file over the run time's descriptor layer, and the translation of
// its open flags for CreateFileA.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <string>

#include "io/qelFile64.h"
#include "io_support.h"
#include "qeltest.h"

namespace {

// Owns an open file for the length of a scope. The handle must start at -1, because opening a
// record that seems to be open closes its file first, and an uninitialised handle would look like
// one.
struct File64 {
    File64() { file.mHandle = -1; }
    ~File64() {
        // A test may have closed the file itself; close leaves -1 behind, so the file is not
        // closed twice.
        if (file.mHandle != -1) qelFile64Close(&file);
    }
    QEL_FILE64 file;
};

uint64_t tell(QEL_FILE64* f) {
    // Starts at a value that no test expects, so a call that stores nothing cannot pass for
    // position 0.
    uint64_t position = ~0ull;
    EXPECT_EQ(qelFile64Tell(f, &position), eqelSucceeded);
    return position;
}

// What each open flag does to a missing file and to one holding "hello".
TEST(File64, OpenFlags) {
    struct Case {
        uint32_t flags;
        QEL_RESULT onMissing;  // and whether it creates the file
        std::string afterOpen; // contents of the existing file after opening it
        bool reads, writes;
    };
    const Case cases[] = {
        {0, eqelFailed, "hello", true, false},
        {eqelFile64Read, eqelFailed, "hello", true, false},
        {eqelFile64Write, eqelSucceeded, "", false, true},
        {eqelFile64ReadWrite, eqelFailed, "hello", true, true},
        {eqelFile64Read | eqelFile64Write, eqelFailed, "hello", true, false},  // flag 1 decides
        {eqelFile64Write | eqelFile64ReadWrite, eqelSucceeded, "", false, true},
        {8, eqelFailed, "hello", true, false},  // no known flag: read only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        qeltest::TempDir dir;
        const std::string missing = dir.file("missing"), existing = dir.file("existing");
        // Declared after dir and therefore destroyed before it: the file is closed by the time the
        // directory is removed, which Windows requires. The same order matters in the other tests.
        File64 m;
        EXPECT_EQ(qelFile64Open(&m.file, c.flags, missing.c_str()), c.onMissing);
        EXPECT_EQ(qelFileExist(missing.c_str()), c.onMissing == eqelSucceeded);
        if (c.onMissing != eqelSucceeded) EXPECT_EQ(m.file.mHandle, -1);

        qeltest::writeFile(existing, "hello");
        File64 e;
        ASSERT_EQ(qelFile64Open(&e.file, c.flags, existing.c_str()), eqelSucceeded);
        // Measured before any read or write, so a size of 0 shows that the open itself emptied the
        // file.
        EXPECT_EQ(qelFileSize(existing.c_str()), c.afterOpen.size());
        char buf[8] = {};
        uint32_t n = 0;
        const QEL_RESULT read = qelFile64Read(&e.file, buf, 5, &n);
        // A file opened for writing only answers a read with eqelLogicError, not with the general
        // failure code.
        EXPECT_EQ(read, c.reads ? eqelSucceeded : eqelLogicError);
        if (c.reads) EXPECT_EQ(std::string(buf, n), "hello");
        EXPECT_EQ(qelFile64Write(&e.file, "!", 1, &n) == eqelSucceeded, c.writes);
    }
}

TEST(File64, ReadWriteAndTheEnd) {
    qeltest::TempDir dir;
    const std::string path = dir.file("data.bin");
    File64 f;
    ASSERT_EQ(qelFile64Open(&f.file, eqelFile64Write, path.c_str()), eqelSucceeded);
    uint32_t n = 0;
    EXPECT_EQ(qelFile64Write(&f.file, "0123456789", 10, &n), eqelSucceeded);
    EXPECT_EQ(n, 10u);
    // One more than a signed 32-bit count can hold. The length has to be refused before the data
    // is touched, as only the literal "x" stands behind the pointer.
    EXPECT_EQ(qelFile64Write(&f.file, "x", 0x80000000u, &n), eqelArgumentError);
    // The position is 10 and so is the size. The test works on a write-only file too.
    EXPECT_EQ(qelFile64EOF(&f.file), 1);

    // Opening an open record closes the first file.
    ASSERT_EQ(qelFile64Open(&f.file, eqelFile64ReadWrite, path.c_str()), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(path), "0123456789");
    char buf[16] = {};
    // A marker that no read here could return, to show that the failing call really stores a
    // count.
    n = 77;
    EXPECT_EQ(qelFile64Read(&f.file, buf, 0x80000000u, &n), eqelArgumentError);
    EXPECT_EQ(n, 0u);  // a failed read stores 0, not what the count held
    EXPECT_EQ(tell(&f.file), 0u);
    EXPECT_EQ(qelFile64EOF(&f.file), 0);
    EXPECT_EQ(qelFile64Read(&f.file, buf, 16, &n), eqelSucceeded);  // short at the end: no error
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(qelFile64EOF(&f.file), 1);
    EXPECT_EQ(tell(&f.file), 10u);  // the end-of-file test keeps the position
    // A read at the end succeeds with a count of 0, so a loop has to look at the count, not the
    // result, to know when to stop.
    EXPECT_EQ(qelFile64Read(&f.file, buf, 16, &n), eqelSucceeded);
    EXPECT_EQ(n, 0u);

    // Seeks: the origins, a failed seek keeps the position.
    struct Case {
        uint32_t low, high, origin;
        QEL_RESULT result;
        uint64_t position;
    };
    // The rows depend on their order, since each starts where the one before ended: 4, then 4 + 2
    // = 6, then 6 - 1 = 5, then 10 - 3 = 7. Low and high are the halves of one signed 64-bit
    // offset, so a negative offset needs 0xFFFFFFFF in the high half.
    const Case cases[] = {
        {4, 0, 0, eqelSucceeded, 4},
        {2, 0, 1, eqelSucceeded, 6},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, eqelSucceeded, 5},  // -1 from the current position
        {0xFFFFFFFDu, 0xFFFFFFFFu, 2, eqelSucceeded, 7},  // -3 from the end
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, eqelFailed, 7},     // before the start
        {0, 0, 3, eqelFailed, 7},                         // unknown origin
        {20, 0, 0, eqelSucceeded, 20},                    // beyond the end is allowed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qelFile64Seek(&f.file, c.low, c.high, c.origin), c.result) << c.low << "/" << c.origin;
        EXPECT_EQ(tell(&f.file), c.position) << c.low << "/" << c.origin;
    }
    // The position is 20 in a file of 10 bytes. A loop that waits for this test to give 1 would
    // not end after such a seek.
    EXPECT_EQ(qelFile64EOF(&f.file), 0);  // beyond the end is not the end

    EXPECT_EQ(qelFile64Close(&f.file), eqelSucceeded);
    EXPECT_EQ(f.file.mHandle, -1);
    EXPECT_EQ(qelFile64Close(&f.file), eqelFailed);
    EXPECT_EQ(qelFile64EOF(&f.file), -1);
    uint64_t position = 5;
    EXPECT_EQ(qelFile64Tell(&f.file, &position), eqelFailed);
    EXPECT_EQ(qelFile64Seek(&f.file, 0, 0, 0), eqelFailed);
    EXPECT_EQ(qelFile64Write(&f.file, "x", 1, &n), eqelFailed);
    n = 77;
    // On a closed record a read differs from write, seek and tell: it gives eqelLogicError where
    // they give eqelFailed, and it still stores a count of 0.
    EXPECT_EQ(qelFile64Read(&f.file, buf, 1, &n), eqelLogicError);  // nothing open for reading
    EXPECT_EQ(n, 0u);
}

TEST(File64, PositionsBeyondFourGiB) {
    qeltest::TempDir dir;
    const std::string path = dir.file("big.bin");
    ASSERT_TRUE(qeltest::makeSparseFile(path, 5 * qeltest::kGiB));
    File64 f;
    ASSERT_EQ(qelFile64Open(&f.file, eqelFile64Read, path.c_str()), eqelSucceeded);
    // High 1 and low 0 make 2^32. If the high half were lost, the position would be 0.
    ASSERT_EQ(qelFile64Seek(&f.file, 0, 1, 0), eqelSucceeded);
    EXPECT_EQ(tell(&f.file), 4294967296ull);
    EXPECT_EQ(qelFile64EOF(&f.file), 0);
    // One byte before the end is where the helper put its single "Z", so the read of 4 below gets
    // exactly 1 byte.
    ASSERT_EQ(qelFile64Seek(&f.file, 0xFFFFFFFFu, 0xFFFFFFFFu, 2), eqelSucceeded);
    EXPECT_EQ(tell(&f.file), 5 * qeltest::kGiB - 1);
    char last[4] = {};
    uint32_t n = 0;
    EXPECT_EQ(qelFile64Read(&f.file, last, 4, &n), eqelSucceeded);
    EXPECT_EQ(std::string(last, n), "Z");
    EXPECT_EQ(qelFile64EOF(&f.file), 1);
}

TEST(File64, RecordLifeAndBadArguments) {
    qeltest::TempDir dir;
    const std::string path = dir.file("a.bin");
    // Allocation opens the file as well, and a failed open gives a null pointer instead of a
    // closed record.
    EXPECT_EQ(qelAllocFile64(eqelFile64Read, path.c_str()), nullptr);  // missing
    QEL_FILE64* f = qelAllocFile64(eqelFile64Write, path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->mHandle, -1);
    EXPECT_EQ(qelFreeFile64(&f), eqelSucceeded);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(qelFreeFile64(&f), eqelFailed);

    EXPECT_EQ(qelFile64Open(nullptr, eqelFile64Read, path.c_str()), eqelArgumentError);
    File64 g;
    // A null name gives eqelFailed, while the null record above gives eqelArgumentError.
    EXPECT_EQ(qelFile64Open(&g.file, eqelFile64Read, nullptr), eqelFailed);
    EXPECT_EQ(qelFile64Open(&g.file, eqelFile64Read, dir.path().string().c_str()), eqelFailed);  // a directory
    EXPECT_EQ(g.file.mHandle, -1);
}

TEST(File64, CreateFileArguments) {
    struct Case {
        uint32_t flags, access, share, disposition;
    };
    const uint32_t R = 0x80000000u, W = 0x40000000u;
    // Access is built bit by bit: 1 adds R, 2 adds W and 4 adds nothing. Share is 1 as soon as bit
    // 1 or 2 is set. Disposition is 2 for flag 2 alone, 3 whenever bit 1 or 4 is set, and 0
    // without flags. So 2 gives 2, but 6 gives 3.
    const Case cases[] = {
        {0, 0, 0, 0},          {1, R, 1, 3},     {2, W, 1, 2},     {3, R | W, 1, 3},
        {4, 0, 0, 3},          {5, R, 1, 3},     {6, W, 1, 3},     {7, R | W, 1, 3},
        {0xFFFFFFFEu, W, 1, 3},  // only bits 4, 2 and 1 count: 6
    };
    for (const Case& c : cases) {
        QEL_CREATEFILE_ARGS args;
        // Filled with a pattern first, so a field that the function leaves unset shows up as
        // 0xEEEEEEEE, even where the expected value is 0.
        std::memset(&args, 0xEE, sizeof args);
        qel_to_CreateFile_arg_data(&args, c.flags);
        EXPECT_EQ(args.dwDesiredAccess, c.access) << c.flags;
        EXPECT_EQ(args.dwShareMode, c.share) << c.flags;
        EXPECT_EQ(args.lpSecurityAttributes, 0u) << c.flags;
        EXPECT_EQ(args.dwCreationDisposition, c.disposition) << c.flags;
        EXPECT_EQ(args.dwFlagsAndAttributes, 0x80u) << c.flags;
        EXPECT_EQ(args.hTemplateFile, 0u) << c.flags;
    }
}

}  // namespace
