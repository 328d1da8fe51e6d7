// The generic stream over its four kinds.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <string>
#include <vector>

#include "io_support.h"
#include "qeltest.h"

namespace {

// Drives the generic stream through its public calls over owned memory, borrowed memory, a
// buffered file and a 64-bit file, and pins down where their results differ. Each stream sits in
// this holder, whose destructor frees it unless the pointer is already null. Because qelFreeStream
// takes the pointer's address and nulls it, a test can free early through the same member, for
// instance to read a finished file back by its path. The tests then follow position, count and
// result code from call to call, so the order of calls within a test matters.
struct Stream {
    explicit Stream(QEL_STREAM* stream) : s(stream) {}
    ~Stream() {
        if (s) qelFreeStream(&s);
    }
    QEL_STREAM* s;
};

// Copies raw memory into a vector so that EXPECT_EQ compares and prints the contents and not two
// addresses.
std::vector<uint8_t> bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Valid for the two memory kinds only, 1 and 0x100: the cast is unchecked, and a 64-bit file
// stream keeps a QEL_FILE64 behind the same pointer.
QEL_MEMORYSTREAM* memoryOf(QEL_STREAM* s) { return static_cast<QEL_MEMORYSTREAM*>(s->mObject); }

// How the creation flags resolve into kind, byte-order conversion and mode (on
// the little-endian machines the library is built for).
TEST(Stream, FlagResolution) {
    // The expected mode is a bit set of its own: 0x20 or 0x40 for the way of reading, with 0x40 as
    // the default, plus 0x80 when the flags carry it. So 0x00A9 splits into kind 0x01, conversion
    // 0x08, and 0x20 with 0x80, which gives mode 0xA0.
    struct Case {
        uint32_t flags;
        uint32_t kind;  // 0: creation fails
        uint8_t convert, mode;
    };
    const Case cases[] = {
        {0x0040, 0, 0, 0},
        {0x0000, 0, 0, 0},
        {0x0001, 1, 0, 0x40},
        {0x0003, 1, 0, 0x40},      // memory is taken first
        {0x0300 | 0x4, 0x100, 0, 0x40},  // adapter before 64-bit file; 0x4 is ignored
        {0x0009, 1, 1, 0x40},      // big-endian data converts
        {0x0011, 1, 0, 0x40},      // little-endian data does not
        {0x0019, 1, 1, 0x40},      // 0x8 wins
        {0x0061, 1, 0, 0x20},      // single-call reads win over complete reads
        {0x0021, 1, 0, 0x20},
        {0x0081, 1, 0, 0xC0},
        {0x00A9, 1, 1, 0xA0},
        {0xFFFF0001u, 1, 0, 0x40},
    };
    uint8_t memory[8] = {};
    for (const Case& c : cases) {
        // The arguments after the memory block are null in every case, so each case that expects a
        // stream has to resolve to a memory kind.
        Stream st(qelAllocStream(c.flags, memory, sizeof memory, nullptr, nullptr));
        if (c.kind == 0) {
            EXPECT_EQ(st.s, nullptr) << std::hex << c.flags;
            continue;
        }
        ASSERT_NE(st.s, nullptr) << std::hex << c.flags;
        EXPECT_EQ(st.s->mKind, c.kind) << std::hex << c.flags;
        EXPECT_EQ(st.s->mConvertByteOrder, c.convert) << std::hex << c.flags;
        EXPECT_EQ(st.s->mMode, c.mode) << std::hex << c.flags;
    }
    // The typed creators replace the kind bits.
    Stream a(qelAllocStreamMemoryAdapterType(eqelStreamInitMemory | eqelStreamBigEndian, memory, 8));
    ASSERT_NE(a.s, nullptr);
    EXPECT_EQ(a.s->mKind, 0x100u);
    EXPECT_EQ(a.s->mConvertByteOrder, 1);
    // The adapter works on the caller's own array, so that array has to outlive the stream; here
    // it is declared first and so destroyed last.
    EXPECT_EQ(memoryOf(a.s)->mData, memory);
    Stream m(qelAllocStreamMemoryType(eqelStreamInitFile64, memory, 8));
    ASSERT_NE(m.s, nullptr);
    EXPECT_EQ(m.s->mKind, 1u);
    EXPECT_NE(memoryOf(m.s)->mData, memory);  // an owned copy
}

TEST(Stream, MemoryKind) {
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Stream st(qelAllocStreamMemoryType(0, data, 8));
    ASSERT_NE(st.s, nullptr);
    EXPECT_EQ(qelStreamTell(st.s), 0);
    uint8_t out[16] = {};
    // The odd start value shows that the call really stores a count.
    uint32_t n = 77;
    // Asking for 16 with 8 left still succeeds and gives 8. Only a read that starts at the end
    // returns eqelBufferTooSmall, so the count has to be checked even on success.
    EXPECT_EQ(qelStreamRead(st.s, out, 16, &n), eqelSucceeded);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(bytes(out, 8), bytes(data, 8));
    EXPECT_EQ(qelStreamEOF(st.s), 0);
    EXPECT_EQ(qelStreamRead(st.s, out, 16, &n), eqelBufferTooSmall);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qelStreamRead(st.s, out, 16, nullptr), eqelBufferTooSmall);
    EXPECT_EQ(qelStreamEOF(st.s), 0);  // memory kinds have no end-of-file indicator
    EXPECT_EQ(qelStreamError(st.s), 0);

    // Writes never grow the block; origins are those of the memory stream.
    EXPECT_EQ(qelStreamSeek(st.s, 0xFFFFFFFEu, eqelMemoryStreamSeekEnd), eqelSucceeded);
    EXPECT_EQ(qelStreamTell(st.s), 6);
    // Three bytes do not fit into the two that are left. The write fails without moving the
    // position, which is why the two-byte write after it still fits exactly.
    EXPECT_EQ(qelStreamWrite8(st.s, "abc", 3), eqelFailed);
    EXPECT_EQ(qelStreamWrite8(st.s, "ab", 2), eqelSucceeded);
    EXPECT_EQ(qelStreamSeek(st.s, 0, 3), eqelArgumentError);
    EXPECT_EQ(qelStreamTell(st.s), 8);
    EXPECT_EQ(qelStreamFlush(st.s), eqelFailed);

    EXPECT_EQ(qelStreamSeek(st.s, 2, eqelMemoryStreamSeekSet), eqelSucceeded);
    // A peek: it delivers the bytes from position 2 on and leaves the position there.
    EXPECT_EQ(qelStreamRef(st.s, out, 3, &n), eqelSucceeded);
    EXPECT_EQ(bytes(out, 3), (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(qelStreamTell(st.s), 2);

    // On memory a clear zeroes the block and goes back to the start; on a buffered file the
    // position ends up behind the last byte cleared.
    EXPECT_EQ(qelStreamClear(st.s), eqelSucceeded);
    EXPECT_EQ(qelStreamTell(st.s), 0);
    EXPECT_EQ(bytes(memoryOf(st.s)->mData, 8), std::vector<uint8_t>(8, 0));

    // A size of zero is refused, while null data with a size gives a block filled with zeros.
    EXPECT_EQ(qelAllocStreamMemoryType(0, data, 0), nullptr);
    Stream zero(qelAllocStreamMemoryType(0, nullptr, 4));
    ASSERT_NE(zero.s, nullptr);
    EXPECT_EQ(bytes(memoryOf(zero.s)->mData, 4), std::vector<uint8_t>(4, 0));
}

// Typed transfers on a stream of big-endian data reverse every element; raw
// transfers and streams of the machine's order do not.
TEST(Stream, ByteOrderConversion) {
    uint8_t memory[16] = {};
    Stream st(qelAllocStreamMemoryAdapterType(eqelStreamBigEndian, memory, sizeof memory));
    ASSERT_NE(st.s, nullptr);
    const uint32_t v32 = 0x11223344u;
    const uint16_t v16[2] = {0x0102, 0x0304};
    const uint64_t v64 = 0x0102030405060708ull;
    // The three writes fill the block exactly, 4 + 4 + 8 bytes. Each 16-bit element is turned by
    // itself, so the pair is stored as 01 02 03 04 and its elements keep their order.
    EXPECT_EQ(qelStreamWrite32(st.s, &v32, 4), eqelSucceeded);
    EXPECT_EQ(qelStreamWrite16(st.s, v16, 4), eqelSucceeded);
    EXPECT_EQ(qelStreamWrite64(st.s, &v64, 8), eqelSucceeded);
    EXPECT_EQ(v32, 0x11223344u);  // the caller's data stays as it was
    EXPECT_EQ(qeltest::hex(memory, 16), "11223344010203040102030405060708");
    // Sizes count bytes and must be a multiple of the element size. The block is already full, so
    // getting eqelArgumentError and not eqelFailed shows that the size is tested before the room.
    EXPECT_EQ(qelStreamWrite32(st.s, &v32, 6), eqelArgumentError);
    EXPECT_EQ(qelStreamWrite16(st.s, &v32, 3), eqelArgumentError);
    EXPECT_EQ(qelStreamWrite64(st.s, &v64, 4), eqelArgumentError);

    ASSERT_EQ(qelStreamSeek(st.s, 0, 0), eqelSucceeded);
    uint32_t r32 = 0;
    uint16_t r16[2] = {};
    uint64_t r64 = 0;
    uint32_t n = 0;
    // The peek converts as the read does and leaves the position alone, so the read after it gets
    // the same element.
    EXPECT_EQ(qelStreamRef32(st.s, &r32, 4, &n), eqelSucceeded);
    EXPECT_EQ(r32, 0x11223344u);
    EXPECT_EQ(qelStreamTell(st.s), 0);
    EXPECT_EQ(qelStreamRead32(st.s, &r32, 4, &n), eqelSucceeded);
    EXPECT_EQ(qelStreamRef16(st.s, r16, 4, &n), eqelSucceeded);
    EXPECT_EQ(qelStreamRead16(st.s, r16, 4, &n), eqelSucceeded);
    EXPECT_EQ(r16[0], 0x0102);
    EXPECT_EQ(r16[1], 0x0304);
    EXPECT_EQ(qelStreamRef64(st.s, &r64, 8, nullptr), eqelSucceeded);
    EXPECT_EQ(qelStreamRead64(st.s, &r64, 8, &n), eqelSucceeded);
    EXPECT_EQ(r64, v64);
    n = 77;
    EXPECT_EQ(qelStreamRead32(st.s, &r32, 2, &n), eqelArgumentError);
    EXPECT_EQ(n, 0u);  // nothing read: the count says so
    EXPECT_EQ(qelStreamRef16(st.s, &r32, 1, &n), eqelArgumentError);
    EXPECT_EQ(qelStreamRead64(st.s, &r64, 12, &n), eqelArgumentError);

    // Raw transfers never convert.
    ASSERT_EQ(qelStreamSeek(st.s, 0, 0), eqelSucceeded);
    // The block starts with 11 22 33 44; taken over unchanged by a little-endian machine, these
    // bytes are the number 0x44332211.
    EXPECT_EQ(qelStreamRead8(st.s, &r32, 4, &n), eqelSucceeded);
    EXPECT_EQ(r32, 0x44332211u);

    // Only whole elements read are reversed: 6 bytes left, two 4-byte elements asked.
    const uint8_t six[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2};
    Stream shortStream(qelAllocStreamMemoryType(eqelStreamBigEndian, six, 6));
    ASSERT_NE(shortStream.s, nullptr);
    uint8_t out[8] = {};
    // The first element A1 A2 A3 A4 is reversed and the remaining B1 B2 stays in file order.
    // Reversing the incomplete element as well would pull two zero bytes of the buffer in front of
    // it.
    EXPECT_EQ(qelStreamRead32(shortStream.s, out, 8, &n), eqelSucceeded);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(qeltest::hex(out, 6), "a4a3a2a1b1b2");

    // The machine's own order is written as it is.
    uint8_t plain[4] = {};
    Stream little(qelAllocStreamMemoryAdapterType(eqelStreamLittleEndian, plain, 4));
    ASSERT_NE(little.s, nullptr);
    EXPECT_EQ(qelStreamWrite32(little.s, &v32, 4), eqelSucceeded);
    EXPECT_EQ(qeltest::hex(plain, 4), "44332211");
}

TEST(Stream, StrictByteOrderRefusesEveryWrite) {
    // Declared before the streams, so it is destroyed after them and the files are closed by then.
    qeltest::TempDir dir;
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string path = dir.file("strict.bin");
    // 0x88 joins the strict bit 0x80 with big-endian data, 0x08. The two together make a stream
    // refuse writes, raw ones included; 0x288 asks for the same on a 64-bit file.
    Stream mem(qelAllocStreamMemoryType(0x88, data, 4));
    Stream file(qelAllocStreamFileType(0x88, path.c_str(), "wb"));
    const uint32_t openFlags = eqelFile64Write;
    Stream file64(qelAllocStream(0x288, nullptr, 0, dir.file("strict64.bin").c_str(), &openFlags));
    ASSERT_NE(mem.s, nullptr);
    ASSERT_NE(file.s, nullptr);
    ASSERT_NE(file64.s, nullptr);
    EXPECT_EQ(bytes(memoryOf(mem.s)->mData, 4), std::vector<uint8_t>(4, 0));  // the initial data too
    uint32_t n = 0;
    for (QEL_STREAM* s : {mem.s, file.s, file64.s}) {
        EXPECT_EQ(qelStreamWriteWithWriteSize(s, data, 4, &n), eqelOutOfRange);
        EXPECT_EQ(qelStreamWrite8(s, data, 4), eqelOutOfRange);
        EXPECT_EQ(qelStreamWrite16(s, data, 4), eqelOutOfRange);
        EXPECT_EQ(qelStreamWrite32(s, data, 4), eqelOutOfRange);
        EXPECT_EQ(qelStreamWrite64(s, data, 8), eqelOutOfRange);
    }
    EXPECT_EQ(qelStreamClear(file.s), eqelSucceeded);  // an empty file needs no write
    // Freed here so that the file is closed before its size is taken. The holder's pointer is null
    // afterwards and its destructor does nothing.
    qelFreeStream(&file.s);
    EXPECT_EQ(qelFileSize(path.c_str()), 0u);

    // Without conversion the strict setting changes nothing.
    Stream relaxed(qelAllocStreamMemoryType(0x90, nullptr, 4));
    ASSERT_NE(relaxed.s, nullptr);
    EXPECT_EQ(qelStreamWrite32(relaxed.s, data, 4), eqelSucceeded);
}

// Both read modes of a buffered file, at its end and on a file not open for reading.
TEST(Stream, BufferedFileReads) {
    qeltest::TempDir dir;
    const std::string path = dir.file("ten.bin");
    qeltest::writeFile(path, "0123456789");
    for (int fully : {1, 0}) {
        SCOPED_TRACE(fully);
        Stream st(qelAllocStreamEncouragementFileType(path.c_str(), "rb", fully));
        ASSERT_NE(st.s, nullptr);
        EXPECT_EQ(st.s->mMode, fully ? 0x40 : 0x20);
        EXPECT_EQ(st.s->mConvertByteOrder, 0);
        char buf[16] = {};
        uint32_t n = 0;
        EXPECT_EQ(qelStreamRead(st.s, buf, 4, &n), eqelSucceeded);
        // Unlike memory, a buffered file reports eqelBufferTooSmall for a short read even though
        // it delivered bytes: 12 asked, 6 left, n is 6. The data up to n is good despite the
        // result.
        EXPECT_EQ(qelStreamRead(st.s, buf + 4, 12, &n), eqelBufferTooSmall);
        EXPECT_EQ(n, 6u);
        EXPECT_EQ(std::string(buf, 10), "0123456789");
        EXPECT_EQ(qelStreamEOF(st.s), 1);
        EXPECT_EQ(qelStreamRead(st.s, buf, 1, &n), eqelBufferTooSmall);  // until a seek clears it
        EXPECT_EQ(n, 0u);
        // The seek to -2 from the end also clears the end-of-file indicator, which had made the
        // one-byte read fail.
        EXPECT_EQ(qelStreamSeek(st.s, 0xFFFFFFFEu, eqelMemoryStreamSeekEnd), eqelSucceeded);
        EXPECT_EQ(qelStreamEOF(st.s), 0);
        EXPECT_EQ(qelStreamTell(st.s), 8);
        EXPECT_EQ(qelStreamRef(st.s, buf, 16, &n), eqelBufferTooSmall);
        EXPECT_EQ(n, 2u);
        EXPECT_EQ(qelStreamTell(st.s), 8);  // the peek goes back
        // Exactly the two bytes left are asked for, so this succeeds where the larger peek at the
        // same position did not.
        EXPECT_EQ(qelStreamRead(st.s, buf, 2, &n), eqelSucceeded);
        // Memory streams answer eqelArgumentError to the same origin; here it is eqelFailed. The
        // position stays at 10 either way of reading.
        EXPECT_EQ(qelStreamSeek(st.s, 0, 3), eqelFailed);  // unknown origin
        EXPECT_EQ(qelStreamTell(st.s), 10);
        EXPECT_EQ(qelStreamError(st.s), 0);
        EXPECT_EQ(qelStreamWrite8(st.s, "x", 1), eqelFailed);  // not open for writing
        EXPECT_EQ(qelStreamError(st.s), 1);
        // The error indicator stays set across a seek: every read fails.
        EXPECT_EQ(qelStreamSeek(st.s, 0, eqelMemoryStreamSeekSet), eqelSucceeded);
        EXPECT_EQ(qelStreamRead(st.s, buf, 1, &n), eqelFailed);
        // In single-call mode the byte has arrived although the result is eqelFailed.
        EXPECT_EQ(n, fully ? 0u : 1u);  // complete reads test the indicator first
    }

    Stream w(qelAllocStreamFileType(0, dir.file("w.bin").c_str(), "wb"));
    ASSERT_NE(w.s, nullptr);
    char buf[4];
    uint32_t n = 9;
    EXPECT_EQ(qelStreamRead(w.s, buf, 4, &n), eqelFailed);
    EXPECT_EQ(n, 0u);
    // The mode is switched on the live stream to take the same refused read through the
    // single-call path.
    w.s->mMode = eqelStreamReadOnce;
    EXPECT_EQ(qelStreamRead(w.s, buf, 4, &n), eqelFailed);
    EXPECT_EQ(n, 0u);

    EXPECT_EQ(qelAllocStreamFileType(0, dir.file("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(qelAllocStreamFileType(0, path.c_str(), nullptr), nullptr);
}

TEST(Stream, BufferedFileWritesFlushAndClear) {
    qeltest::TempDir dir;
    // The lengths lie below, on and between multiples of 1024: 1500 is one and 476 bytes over,
    // 3000 is two and 952 over. Clearing must neither stop short nor lengthen the file.
    for (uint32_t length : {0u, 1000u, 1024u, 1500u, 3000u}) {
        SCOPED_TRACE(length);
        const std::string path = dir.file("clear.bin");
        qeltest::writeFile(path, std::string(length, 'q'));
        // "r+b" keeps the contents and allows writing; "wb" would empty the file and leave nothing
        // to clear.
        Stream st(qelAllocStreamFileType(0, path.c_str(), "r+b"));
        ASSERT_NE(st.s, nullptr);
        EXPECT_EQ(qelStreamClear(st.s), eqelSucceeded);
        EXPECT_EQ(qelStreamTell(st.s), int32_t(length));
        // The zeros may still sit in the file's buffer, so they are flushed before the file is
        // read through its path.
        EXPECT_EQ(qelStreamFlush(st.s), eqelSucceeded);
        EXPECT_EQ(qeltest::readFile(path), std::string(length, '\0'));
    }
    const std::string path = dir.file("out.bin");
    Stream st(qelAllocStreamFileType(eqelStreamBigEndian, path.c_str(), "wb"));
    ASSERT_NE(st.s, nullptr);
    const uint16_t v = 0xBEEF;
    uint32_t n = 0;
    EXPECT_EQ(qelStreamWrite16(st.s, &v, 2), eqelSucceeded);
    EXPECT_EQ(qelStreamWriteWithWriteSize(st.s, "xyz", 3, &n), eqelSucceeded);
    // Freeing closes the file, which makes the contents complete on disk, and nulls the pointer. A
    // second call then finds a null pointer and fails.
    EXPECT_EQ(qelFreeStream(&st.s), eqelSucceeded);
    EXPECT_EQ(st.s, nullptr);
    EXPECT_EQ(qelFreeStream(&st.s), eqelFailed);
    EXPECT_EQ(qelFreeStream(nullptr), eqelFailed);
    // The 16-bit value was turned to BE EF, while the raw bytes after it stay as given.
    EXPECT_EQ(qeltest::readFile(path), "\xBE\xEFxyz");

    Stream ro(qelAllocStreamFileType(0, path.c_str(), "rb"));
    ASSERT_NE(ro.s, nullptr);
    EXPECT_EQ(qelStreamClear(ro.s), eqelFailed);  // not open for writing
    EXPECT_EQ(qeltest::readFile(path), "\xBE\xEFxyz");
}

TEST(Stream, File64Kind) {
    qeltest::TempDir dir;
    const std::string path = dir.file("data.bin");
    Stream w(qelAllocStreamFile64Type(eqelStreamBigEndian, path.c_str(), eqelFile64Write));
    ASSERT_NE(w.s, nullptr);
    const uint32_t values[2] = {0x01020304u, 0xA0B0C0D0u};
    uint32_t n = 0;
    EXPECT_EQ(qelStreamWrite32(w.s, values, 8), eqelSucceeded);
    EXPECT_EQ(qelStreamWriteWithWriteSize(w.s, "xy", 2, &n), eqelSucceeded);
    EXPECT_EQ(n, 2u);  // the 64-bit file reports the count written
    EXPECT_EQ(qelStreamTell(w.s), 10);
    // Standing at the end is enough here; no read has to run past it first, as it must on a
    // buffered file.
    EXPECT_EQ(qelStreamEOF(w.s), 1);
    EXPECT_EQ(qelStreamFlush(w.s), eqelSucceeded);
    EXPECT_EQ(qelStreamClear(w.s), eqelFailed);
    uint32_t r[2] = {};
    EXPECT_EQ(qelStreamRead32(w.s, r, 8, &n), eqelLogicError);  // open for writing only
    qelFreeStream(&w.s);
    EXPECT_EQ(qeltest::hex(qeltest::readFile(path).data(), 10), "01020304a0b0c0d07879");

    Stream rd(qelAllocStreamFile64Type(eqelStreamBigEndian, path.c_str(), eqelFile64Read));
    ASSERT_NE(rd.s, nullptr);
    EXPECT_EQ(qelStreamRef32(rd.s, r, 8, &n), eqelSucceeded);
    EXPECT_EQ(qelStreamTell(rd.s), 0);
    EXPECT_EQ(qelStreamRead32(rd.s, r, 8, &n), eqelSucceeded);
    EXPECT_EQ(r[0], values[0]);
    EXPECT_EQ(r[1], values[1]);
    // The position goes from 8 back to 7, which leaves 3 of the 10 bytes for the next read.
    EXPECT_EQ(qelStreamSeek(rd.s, 0xFFFFFFFFu, eqelMemoryStreamSeekCurrent), eqelSucceeded);  // -1
    EXPECT_EQ(qelStreamTell(rd.s), 7);
    EXPECT_EQ(qelStreamSeek(rd.s, 0, 3), eqelFailed);
    // Taken as signed this is -16, a place in front of the file, so the seek fails and the
    // position stays.
    EXPECT_EQ(qelStreamSeek(rd.s, 0xFFFFFFF0u, eqelMemoryStreamSeekSet), eqelFailed);
    EXPECT_EQ(qelStreamTell(rd.s), 7);
    char buf[8];
    EXPECT_EQ(qelStreamRead(rd.s, buf, 8, &n), eqelSucceeded);  // one call; short at the end
    EXPECT_EQ(n, 3u);
    // At the end a 64-bit file still returns success, with a count of 0. A loop that waits for an
    // error code would never finish, so the count has to end it.
    EXPECT_EQ(qelStreamRead(rd.s, buf, 8, &n), eqelSucceeded);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qelStreamEOF(rd.s), 1);
    EXPECT_EQ(qelStreamError(rd.s), 0);

    EXPECT_EQ(qelAllocStreamFile64Type(0, dir.file("missing").c_str(), eqelFile64Read), nullptr);
    EXPECT_EQ(qelAllocStream(eqelStreamInitFile64, nullptr, 0, path.c_str(), nullptr), nullptr);
}

// Beyond 2 GiB the 32-bit tell gives -1; the peek still returns to the full position.
TEST(Stream, File64BeyondTheTell) {
    qeltest::TempDir dir;
    const std::string path = dir.file("big.bin");
    ASSERT_TRUE(qeltest::makeSparseFile(path, 3 * qeltest::kGiB + 16));
    Stream st(qelAllocStreamFile64Type(0, path.c_str(), eqelFile64Read));
    ASSERT_NE(st.s, nullptr);
    auto* file = static_cast<QEL_FILE64*>(st.s->mObject);
    // Positioned through the file itself: the stream's seek takes its offset as signed, and 3 GiB
    // (0xC0000000) would be negative there.
    ASSERT_EQ(qelFile64Seek(file, uint32_t(3 * qeltest::kGiB), 0, 0), eqelSucceeded);
    EXPECT_EQ(qelStreamTell(st.s), -1);
    char buf[16] = {};
    uint32_t n = 0;
    EXPECT_EQ(qelStreamRef(st.s, buf, 16, &n), eqelSucceeded);
    EXPECT_EQ(n, 16u);
    // The last byte of the file, so the peek really read at 3 GiB and not at a truncated position.
    EXPECT_EQ(buf[15], 'Z');
    uint64_t position = 0;
    EXPECT_EQ(qelFile64Tell(file, &position), eqelSucceeded);
    EXPECT_EQ(position, 3 * qeltest::kGiB);
    // Relative seeks keep working up here, since they start from the full position and not from
    // the -1 that the tell gives.
    EXPECT_EQ(qelStreamSeek(st.s, 0xFFFFFFFFu, eqelMemoryStreamSeekCurrent), eqelSucceeded);
    EXPECT_EQ(qelFile64Tell(file, &position), eqelSucceeded);
    EXPECT_EQ(position, 3 * qeltest::kGiB - 1);
    // The furthest an absolute seek reaches in one call, and the largest position the tell can
    // return.
    ASSERT_EQ(qelStreamSeek(st.s, 0x7FFFFFFFu, eqelMemoryStreamSeekSet), eqelSucceeded);
    EXPECT_EQ(qelStreamTell(st.s), 0x7FFFFFFF);
}

// Copies what it is given, so the test can look at it after the call, and appends the stream's
// conversion flag as one extra byte. The return value 33 only has to come back unchanged from the
// process call.
QEL_RESULT QELCALLBACK recordHook(QEL_STREAM* s, void* buf, uint32_t size, void* user) {
    auto* seen = static_cast<std::vector<uint8_t>*>(user);
    seen->assign(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + size);
    seen->push_back(s->mConvertByteOrder);
    return 33;
}

TEST(Stream, ProcessingHooks) {
    uint8_t memory[4] = {};
    Stream conv(qelAllocStreamMemoryAdapterType(eqelStreamBigEndian, memory, 4));
    Stream plain(qelAllocStreamMemoryAdapterType(0, memory, 4));
    ASSERT_NE(conv.s, nullptr);
    ASSERT_NE(plain.s, nullptr);
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> seen;

    struct Case {
        // The four process calls share one signature, so a single loop can run them all.
        QEL_RESULT (QELAPI* process)(QEL_STREAM*, void*, uint32_t, QEL_STREAM_PROCESS_FUNCTION, void*);
        const char* converted;  // what the hook sees on a converting stream
    };
    const Case cases[] = {
        {qelStreamProcess, "0102030405060708"},
        {qelStreamProcess16, "0201040306050807"},
        {qelStreamProcess32, "0403020108070605"},
        {qelStreamProcess64, "0807060504030201"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.process(conv.s, data, 8, recordHook, &seen), 33);
        // Eight data bytes are compared; the ninth is the flag the hook appended. With 32-bit
        // elements 01 02 03 04 arrives as 04 03 02 01.
        EXPECT_EQ(qeltest::hex(seen.data(), 8), c.converted);
        EXPECT_EQ(seen.back(), 1);
        EXPECT_EQ(qeltest::hex(data, 8), "0102030405060708");  // the caller's buffer is kept
        EXPECT_EQ(c.process(plain.s, data, 8, recordHook, &seen), 33);
        EXPECT_EQ(qeltest::hex(seen.data(), 8), "0102030405060708");
    }
    // Emptied so that it can prove afterwards that the hook did not run.
    seen.clear();
    EXPECT_EQ(qelStreamProcess16(conv.s, data, 3, recordHook, &seen), eqelArgumentError);
    // The size is tested on a stream without conversion too: 6 is no multiple of 4.
    EXPECT_EQ(qelStreamProcess32(plain.s, data, 6, recordHook, &seen), eqelArgumentError);
    EXPECT_EQ(qelStreamProcess64(conv.s, data, 4, recordHook, &seen), eqelArgumentError);
    EXPECT_TRUE(seen.empty());  // not called
}

TEST(Stream, ReleaseLeavesAnAdaptersMemory) {
    uint8_t memory[4] = {9, 9, 9, 9};
    // Held as a plain pointer because the release itself is under test.
    QEL_STREAM* s = qelAllocStreamMemoryAdapterType(0, memory, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qelStreamWrite8(s, "ab", 2), eqelSucceeded);
    EXPECT_EQ(qelFreeStream(&s), eqelSucceeded);
    EXPECT_EQ(s, nullptr);
    // The two written bytes, 61 62, went straight into the caller's array, and both they and the
    // untouched 09 09 are still there after the release.
    EXPECT_EQ(qeltest::hex(memory, 4), "61620909");
}

}  // namespace
