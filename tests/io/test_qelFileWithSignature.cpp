// The file with signature: header layout in both byte orders, reading up to
// the end offset, and the check against changed data, key and header.
#include <qelkit/qelkit.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "qeltest.h"

namespace {
using qeltest::readFile;
using qeltest::writeFile;

// Writes signed files through the library, reads them back and checks them, comparing the raw
// bytes with a 40-byte header followed by the data. Writing ends with the close, after which the
// file can be inspected or altered; reading has to run until the end of the stream is reported
// before the check gives a verdict. The fixture's two helpers do these round trips, and tests that
// need single results or the handle's fields make the calls themselves. The key is shared by both
// directions, since a different one has to fail the check.
const char kKey[] = "signing key";
// Without the terminating zero: 11 bytes. It has to agree with the strlen in readAndCheck, or the
// digests would differ.
const uint32_t kKeySize = sizeof kKey - 1;

// Gives the digest as 20 raw bytes, the form the header holds, computed in one call over the
// joined string.
std::string sha1(const std::string& s) {
    std::string d(20, '\0');
    qelSecureHashCalculateBinaryDigest(eqelSecureHashSHA1, d.data(), 20, s.data(), uint32_t(s.size()));
    return d;
}

// Goes from the highest byte down, so that s[at] ends up lowest: 8C followed by seven zeros gives
// 140. The cast to uint8_t keeps a byte such as 8C from being sign-extended over the higher bits.
// Eight bytes must be present from `at`.
uint64_t le64(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}
uint64_t be64(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

// The framework builds a new fixture for each test, so file names may repeat between tests without
// meeting.
class SignedFile : public ::testing::Test {
protected:
    std::string write(const std::string& data, uint32_t flags = 0, const std::string& name = "signed") {
        QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(flags, dir_.file(name).c_str(), "wb", kKey, kKeySize, 77);
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_NE(f, nullptr);
        // Empty data makes no write call at all, which leaves a file of header only.
        if (!data.empty()) EXPECT_EQ(qelFileWithSignatureWrite(f, data.data(), uint32_t(data.size())), eqelSucceeded);
        // The end offset and the digest depend on all the data, so the file is fit to be looked at
        // only after this close.
        EXPECT_EQ(qelCloseFileWithSignature(&f), eqelSucceeded);
        EXPECT_EQ(f, nullptr);
        return dir_.file(name);
    }

    // Opens, reads to the end in pieces of `piece`, checks; the check's result.
    QEL_RESULT readAndCheck(const std::string& path, const char* key = kKey, std::string* data = nullptr,
                            uint32_t piece = 64) {
        // Flags of 0 also for files written big-endian: the byte order comes from the header's
        // first byte.
        QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(0, path.c_str(), "rb", key, uint32_t(strlen(key)), 0);
        if (f == nullptr) return -100;
        std::string got;
        QEL_RESULT r;
        do {
            std::string buf(piece, '\0');
            uint32_t n = 0;
            r = qelFileWithSignatureRead(f, buf.data(), piece, &n);
            // Added before the code is looked at, because the read that reports the end can bring
            // the last bytes with it.
            got += buf.substr(0, n);
        } while (r == eqelSucceeded);
        // The check is asked only after a proper end; a read that failed otherwise hands its own
        // code to the caller.
        const QEL_RESULT check = r == eqelEndOfStream ? qelFileWithSignatureCheckCheat(f) : r;
        qelCloseFileWithSignature(&f);
        if (data) *data = got;
        return check;
    }

    qeltest::TempDir dir_;
};

// Layout: order flag at 0, three zeros, user value at 4, end offset at 8, digest at 16, four zeros
// at 36, data from 40. The end offset counts from the start of the file, so 100 bytes of data give
// 140.
TEST_F(SignedFile, HeaderLayoutAndReadingToTheEnd) {
    const auto bytes = qeltest::randomBytes(100, 1);
    const std::string data(bytes.begin(), bytes.end());
    const std::string path = write(data, eqelStreamLittleEndian);
    const std::string file = readFile(path);
    ASSERT_EQ(file.size(), 140u);
    EXPECT_EQ(qeltest::hex(file.data(), 8), "010000004d000000");  // flag, zeros, user value 77
    EXPECT_EQ(le64(file, 8), 140u);
    const std::string key(kKey, kKeySize);
    // The digest runs over the key, the data and the key again; no header byte goes into it.
    EXPECT_EQ(file.substr(16, 20), sha1(key + data + key));
    EXPECT_EQ(file.substr(36, 4), std::string(4, '\0'));
    EXPECT_EQ(file.substr(40), data);

    QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(0, path.c_str(), "rb", kKey, kKeySize, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mWriting, 0);
    char buf[30];
    uint32_t n = 0;
    // Three reads of 30 leave 10 of the 100 bytes, so the end is not yet reached.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(qelFileWithSignatureRead(f, buf, sizeof buf, &n), eqelSucceeded);
        EXPECT_EQ(n, 30u);
    }
    // The early check is refused without spoiling the digest: the same handle passes once the rest
    // is read.
    EXPECT_EQ(qelFileWithSignatureCheckCheat(f), eqelLogicError) << "before the end";
    EXPECT_EQ(qelFileWithSignatureRead(f, buf, sizeof buf, &n), eqelEndOfStream);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 10), data.substr(90));
    // Reading on after the end repeats the code with a count of 0 and does not disturb the check
    // that follows.
    EXPECT_EQ(qelFileWithSignatureRead(f, buf, sizeof buf, &n), eqelEndOfStream);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qelFileWithSignatureCheckCheat(f), eqelSucceeded);
    EXPECT_EQ(qelCloseFileWithSignature(&f), eqelSucceeded);
    EXPECT_EQ(qelCloseFileWithSignature(nullptr), eqelFailed);
}

TEST_F(SignedFile, TamperingIsFound) {
    const std::string data = "the data that must not change, of some length to cut into pieces";
    const std::string path = write(data);
    const std::string file = readFile(path);
    EXPECT_EQ(readAndCheck(path), eqelSucceeded);
    EXPECT_EQ(readAndCheck(path, "another key"), eqelDigestMismatch);
    // Offsets count from the start of the file: data begins at 40 and the digest at 16.
    struct Case {
        const char* what;
        size_t at;
    } cases[] = {{"a data byte", 40 + 7}, {"the last data byte", file.size() - 1}, {"a digest byte", 16 + 5},
                 {"the end offset", 8}};
    for (const Case& c : cases) {
        std::string changed = file;
        // Taking 1 away always changes the byte. For the end offset it turns 104 (40 + 64 bytes of
        // data) into 103: the reads still end properly, one byte early, and the digest is what
        // fails.
        changed[c.at] = char(changed[c.at] - 1);
        writeFile(dir_.file("changed"), changed);
        EXPECT_EQ(readAndCheck(dir_.file("changed")), eqelDigestMismatch) << c.what;
    }
    // The byte-order flag is not in the digest, but read the other way the
    // end offset points far past the file: the data never checks.
    std::string flag = file;
    // Read big-endian, the stored bytes 68 00 00 ... become 0x6800000000000000. Only failure is
    // expected, not a particular code.
    flag[0] = 0;
    writeFile(dir_.file("flag"), flag);
    EXPECT_NE(readAndCheck(dir_.file("flag")), eqelSucceeded);
    // Bytes after the end offset are not data.
    writeFile(dir_.file("appended"), file + "more");
    std::string back;
    // Pieces of 7 do not divide the 64 bytes, so the last read is a partial one that must stop at
    // 104 although the file goes on to 108.
    EXPECT_EQ(readAndCheck(dir_.file("appended"), kKey, &back, 7), eqelSucceeded);
    EXPECT_EQ(back, data);
}

// Words written in either byte order read back as the file holds them, and
// the file passes its own check.
TEST_F(SignedFile, BothByteOrdersWithTypedWriters) {
    const uint16_t w16[] = {0x0102, 0xA0B0};
    const uint32_t w32[] = {0x01020304, 0xCAFEBABE};
    const uint64_t w64[] = {0x0102030405060708ull};
    // An order of 0 has to give the same file as little-endian.
    for (uint32_t order : {uint32_t(eqelStreamLittleEndian), uint32_t(eqelStreamBigEndian), 0u}) {
        const std::string path = dir_.file("typed");
        QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(order, path.c_str(), "wb", kKey, kKeySize, 0x11223344);
        ASSERT_NE(f, nullptr);
        // The typed writers take sizes in bytes, not in words.
        EXPECT_EQ(qelFileWithSignatureWrite16(f, w16, sizeof w16), eqelSucceeded);
        EXPECT_EQ(qelFileWithSignatureWrite32(f, w32, sizeof w32), eqelSucceeded);
        EXPECT_EQ(qelFileWithSignatureWrite64(f, w64, sizeof w64), eqelSucceeded);
        EXPECT_EQ(qelFileWithSignatureWrite(f, "raw", 3), eqelSucceeded);
        // Three bytes are no whole 32-bit word. The refusal must write nothing, or the size of 63
        // below would not hold.
        EXPECT_EQ(qelFileWithSignatureWrite32(f, w32, 3), eqelArgumentError);
        qelCloseFileWithSignature(&f);
        const std::string file = readFile(path);
        ASSERT_EQ(file.size(), 40u + 4 + 8 + 8 + 3);
        const bool big = order == eqelStreamBigEndian;
        EXPECT_EQ(file[0], big ? 0 : 1);
        EXPECT_EQ(big ? be64(file, 8) : le64(file, 8), file.size());
        EXPECT_EQ(qeltest::hex(file.data() + 4, 4), big ? "11223344" : "44332211");
        // The 16-bit words start at 40, the 32-bit ones at 44 and the 64-bit one at 52. Each word
        // is turned by itself: 0102 A0B0 is stored little-endian as 02 01 B0 A0.
        EXPECT_EQ(qeltest::hex(file.data() + 40, 4), big ? "0102a0b0" : "0201b0a0");
        EXPECT_EQ(qeltest::hex(file.data() + 52, 8), big ? "0102030405060708" : "0807060504030201");
        EXPECT_EQ(readAndCheck(path), eqelSucceeded) << "order " << order;

        // Opened again, the header's numbers are in host order.
        f = qelOpenFileWithSignature(0, path.c_str(), "rb", kKey, kKeySize, 0);
        ASSERT_NE(f, nullptr);
        uint32_t user;
        uint64_t end;
        // Copied out because the header is addressed as bytes; reading through a cast pointer
        // could break alignment and aliasing rules.
        std::memcpy(&user, f->mHeader + 4, 4);
        std::memcpy(&end, f->mHeader + 8, 8);
        EXPECT_EQ(user, 0x11223344u);
        EXPECT_EQ(end, file.size());
        EXPECT_EQ(f->mStream->mConvertByteOrder, big ? 1 : 0);
        qelCloseFileWithSignature(&f);
    }
}

TEST_F(SignedFile, DataLessFile) {
    const std::string path = write("");
    EXPECT_EQ(readFile(path).size(), 40u);
    EXPECT_EQ(le64(readFile(path), 8), 40u);
    QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(0, path.c_str(), "rb", kKey, kKeySize, 0);
    char c;
    // Starts nonzero to show that the read stores a count even when there is nothing to deliver.
    uint32_t n = 9;
    EXPECT_EQ(qelFileWithSignatureRead(f, &c, 1, &n), eqelEndOfStream);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qelFileWithSignatureCheckCheat(f), eqelSucceeded);
    qelCloseFileWithSignature(&f);
}

TEST_F(SignedFile, RefusedArgumentsAndWrongDirection) {
    const std::string path = dir_.file("x");
    // Append, update and text modes are refused, and so is a capital letter.
    for (const char* mode : {"ab", "a+b", "wt", "rt", "Ab"})
        EXPECT_EQ(qelOpenFileWithSignature(0, path.c_str(), mode, kKey, kKeySize, 0), nullptr) << mode;
    EXPECT_EQ(qelOpenFileWithSignature(0, path.c_str(), "wb", nullptr, kKeySize, 0), nullptr);
    EXPECT_EQ(qelOpenFileWithSignature(0, path.c_str(), "wb", kKey, 0, 0), nullptr);
    EXPECT_EQ(qelOpenFileWithSignature(0, nullptr, "wb", kKey, kKeySize, 0), nullptr);
    EXPECT_EQ(qelOpenFileWithSignature(0, path.c_str(), nullptr, kKey, kKeySize, 0), nullptr);
    EXPECT_EQ(qelOpenFileWithSignature(0, dir_.file("missing").c_str(), "rb", kKey, kKeySize, 0), nullptr);

    // Closed without data, this leaves a valid file of header only, which the open for reading
    // further down needs.
    QEL_FILE_WITH_SIGNATURE* w = qelOpenFileWithSignature(0, path.c_str(), "wb", kKey, kKeySize, 0);
    ASSERT_NE(w, nullptr);
    char buf[4];
    uint32_t n = 5;
    // A read in the wrong direction still resets the count, here from 5 to 0.
    EXPECT_EQ(qelFileWithSignatureRead(w, buf, sizeof buf, &n), eqelLogicError);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qelFileWithSignatureCheckCheat(w), eqelLogicError);
    qelCloseFileWithSignature(&w);

    QEL_FILE_WITH_SIGNATURE* r = qelOpenFileWithSignature(0, path.c_str(), "rb", kKey, kKeySize, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(qelFileWithSignatureWrite(r, "x", 1), eqelSucceeded);
    qelCloseFileWithSignature(&r);
}

TEST_F(SignedFile, ShortFilesAndEndOffsetsOutsideTheFile) {
    const std::string file = readFile(write("0123456789"));
    // 39 is the longest file that is still too short for the header; a file of exactly 40 bytes
    // opens, as DataLessFile shows.
    for (size_t n : {0u, 1u, 39u}) {
        writeFile(dir_.file("short"), file.substr(0, n));
        EXPECT_EQ(qelOpenFileWithSignature(0, dir_.file("short").c_str(), "rb", kKey, kKeySize, 0), nullptr) << n;
    }
    // An end offset past the end of the file: the reads fail with a code and
    // never report the end, so the check refuses.
    std::string past = file;
    // The true end is 50. With 200 the reader expects 160 bytes of data and finds 10, which it
    // delivers along with the error.
    past[8] = char(200);
    writeFile(dir_.file("past"), past);
    QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(0, dir_.file("past").c_str(), "rb", kKey, kKeySize, 0);
    ASSERT_NE(f, nullptr);
    char buf[64];
    uint32_t n = 0;
    EXPECT_EQ(qelFileWithSignatureRead(f, buf, sizeof buf, &n), eqelBufferTooSmall);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(qelFileWithSignatureRead(f, buf, sizeof buf, &n), eqelBufferTooSmall);
    // A logic error and not a mismatch: the end was never reached, so there is no finished digest
    // to compare.
    EXPECT_EQ(qelFileWithSignatureCheckCheat(f), eqelLogicError);
    qelCloseFileWithSignature(&f);
    // An end offset before the data.
    std::string before = file;
    // 20 lies inside the 40-byte header. Here the read does mark the end, so the check goes ahead
    // and answers with a mismatch.
    before[8] = 20;
    writeFile(dir_.file("before"), before);
    f = qelOpenFileWithSignature(0, dir_.file("before").c_str(), "rb", kKey, kKeySize, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(qelFileWithSignatureRead(f, buf, sizeof buf, &n), eqelBeyondEnd);
    EXPECT_EQ(f->mEnd, 1);
    EXPECT_EQ(qelFileWithSignatureCheckCheat(f), eqelDigestMismatch);
    qelCloseFileWithSignature(&f);
}

TEST_F(SignedFile, AllocationFailures) {
    const std::string path = write("some data");
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(0, path.c_str(), "rb", kKey, kKeySize, 0);
        // Holds in both directions: a failed allocation must refuse the open, and without one the
        // open must succeed.
        EXPECT_EQ(f == nullptr, failure.fired());
        // Also reached with f null after a refused open, so closing a null handle has to be
        // harmless.
        qelCloseFileWithSignature(&f);
    });
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(eqelStreamBigEndian, dir_.file("w").c_str(), "wb", kKey,
                                                              kKeySize, 0);
        EXPECT_EQ(f == nullptr, failure.fired());
        if (f) {
            const uint32_t words[300] = {1, 2, 3};
            // Once the open has succeeded the write has to as well, whether or not the round's
            // failure is still to come. Big-endian order makes the 1200 bytes go through the word
            // conversion.
            EXPECT_EQ(qelFileWithSignatureWrite32(f, words, sizeof words), eqelSucceeded);
            qelCloseFileWithSignature(&f);
        }
    });
    // Relies on a round without a failure having left a complete file.
    EXPECT_EQ(readAndCheck(dir_.file("w")), eqelSucceeded);
}

// Past 4 GiB the end offset needs its 64 bits: the 32-bit tell is no guide
// to where the data ends.
TEST_F(SignedFile, DataPast4GiB) {
    QELTEST_REQUIRE_LARGE();
    // 2^32 + 105032704: an end offset cut to 32 bits would stop the reader after about 100 MiB.
    const uint64_t size = 4400000000u;
    std::vector<char> piece(1 << 22, 0);
    QEL_FILE_WITH_SIGNATURE* f = qelOpenFileWithSignature(0, dir_.file("huge").c_str(), "wb", kKey, kKeySize, 5);
    ASSERT_NE(f, nullptr);
    for (uint64_t at = 0; at < size;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(piece.size(), size - at));
        // The mark is the piece's number cut to a byte, so it repeats after 256 pieces; the
        // reading loop cuts its expected value the same way.
        piece[0] = char(at >> 22);  // a mark in every piece, so that pieces differ
        ASSERT_EQ(qelFileWithSignatureWrite(f, piece.data(), n), eqelSucceeded) << "at " << at;
        at += n;
    }
    // The tell can fail like this while the stream goes on working; the close below still has to
    // store the right end offset.
    EXPECT_EQ(qelStreamTell(f->mStream), -1) << "a position beyond the 32-bit tell";
    ASSERT_EQ(qelCloseFileWithSignature(&f), eqelSucceeded);
    EXPECT_EQ(std::filesystem::file_size(dir_.file("huge")), size + 40);
    std::string header(40, '\0');
    // Only the header is loaded, since readFile would take the whole 4.4 GB into memory.
    std::ifstream(dir_.file("huge"), std::ios::binary).read(header.data(), 40);
    EXPECT_EQ(le64(header, 8), size + 40);

    f = qelOpenFileWithSignature(0, dir_.file("huge").c_str(), "rb", kKey, kKeySize, 0);
    ASSERT_NE(f, nullptr);
    uint64_t total = 0;
    QEL_RESULT r;
    do {
        uint32_t n = 0;
        r = qelFileWithSignatureRead(f, piece.data(), uint32_t(piece.size()), &n);
        // Reads use the piece size of the writes, so each starts on a mark. A read that brings
        // nothing is left out, as the buffer would still hold the previous piece.
        if (n != 0) EXPECT_EQ(piece[0], char(total >> 22)) << "at " << total;
        total += n;
    } while (r == eqelSucceeded);
    EXPECT_EQ(r, eqelEndOfStream);
    EXPECT_EQ(total, size);
    EXPECT_EQ(qelFileWithSignatureCheckCheat(f), eqelSucceeded);
    qelCloseFileWithSignature(&f);
    std::filesystem::remove(dir_.file("huge"));
}

}  // namespace
