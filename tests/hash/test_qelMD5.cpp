// MD5: the RFC 1321 suite, and the two-stream load against two single loads.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <filesystem>
#include <string>

#include "digest_families.h"
#include "hash/qelMD5.h"
#include "qeltest.h"

namespace {

using digesttest::Bytes;

// Checks single-stream MD5 against fixed digests, then uses it as the reference for the double
// load, which advances two contexts over two inputs in one call. The double-load tests finalize
// both contexts and compare each text with md5Of over the same bytes. One test works a level lower
// and compares the four state words after whole blocks, without finalizing. The last one expects
// the process to exit when the two lengths differ.
const struct {
    const char* message;
    const char* digest;
} kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, Rfc1321SuiteWholeAndBytewise) {
    const auto& f = digesttest::family(eqelSecureHashMD5);
    for (const auto& v : kRfc1321) {
        const auto m = digesttest::bytesOf(v.message);
        const auto whole = digesttest::digestWhole(f, m);
        EXPECT_EQ(qeltest::hex(whole.data(), whole.size()), v.digest) << v.message;
        EXPECT_EQ(digesttest::digestBytewise(f, m), whole) << v.message;
    }
}

TEST(MD5, FreshContextDigestIsTheInitialState) {
    QEL_MD5* md5 = qelAllocMD5();
    uint8_t out[16];
    ASSERT_EQ(qelMD5Digest(md5, out, sizeof out), eqelSucceeded);
    // Nothing was loaded or finalized, so the read returns the four initial chaining words, low
    // byte first.
    EXPECT_EQ(qeltest::hex(out, sizeof out), "0123456789abcdeffedcba9876543210");
    qelFreeMD5(&md5);
}

// Reference digest from one single-stream load on a context of its own. The text is copied into
// the returned string, so callers can compare it with a char array by content.
std::string md5Of(const uint8_t* p, size_t n) {
    QEL_MD5* c = qelAllocMD5();
    qelMD5Load(c, p, uint32_t(n));
    char text[33];
    qelMD5FinalDigestStr(c, text, sizeof text);
    qelFreeMD5(&c);
    return text;
}

// Two fresh contexts, or two that first took `lead` bytes each; then one
// double load of n bytes. Each must end with its own input's MD5.
void expectDoubleLoad(size_t lead, size_t n, uint32_t seed) {
    // Neighbouring seeds give the two streams different data, so a mix-up between them would show
    // in the digests.
    const Bytes a = qeltest::randomBytes(lead + n, seed), b = qeltest::randomBytes(lead + n, seed + 1);
    QEL_MD5* c1 = qelAllocMD5();
    QEL_MD5* c2 = qelAllocMD5();
    // Both contexts take the same number of bytes, which leaves them at the same block offset
    // before the double load.
    qelMD5Load(c1, a.data(), uint32_t(lead));
    qelMD5Load(c2, b.data(), uint32_t(lead));
    qelMD5LoadDouble(c1, a.data() + lead, uint32_t(n), c2, b.data() + lead, uint32_t(n));
    char t1[33], t2[33];
    qelMD5FinalDigestStr(c1, t1, sizeof t1);
    qelMD5FinalDigestStr(c2, t2, sizeof t2);
    EXPECT_EQ(t1, md5Of(a.data(), a.size())) << "lead " << lead << ", size " << n;
    EXPECT_EQ(t2, md5Of(b.data(), b.size())) << "lead " << lead << ", size " << n;
    qelFreeMD5(&c1);
    qelFreeMD5(&c2);
}

TEST(MD5LoadDouble, EqualsTwoSingleLoads) {
    // Covers nothing, less than a block, exact blocks and blocks with a tail: 1000 is 15 blocks of
    // 64 and 40 bytes over.
    for (size_t n : {0, 10, 64, 100, 128, 200, 1000}) expectDoubleLoad(0, n, uint32_t(n));
    // These start with a partly filled block. 5 + 10 stays inside it, 5 + 59 fills it exactly, and
    // 63 + 65 ends exactly on the second block.
    for (size_t lead : {5, 63})
        for (size_t n : {10, 59, 65, 100}) expectDoubleLoad(lead, n, uint32_t(lead * 1000 + n));
}

TEST(MD5LoadDouble, RepeatedDoubleLoadsOfRandomSizes) {
    // A fixed seed repeats the same sizes and data on every run.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        QEL_MD5* c1 = qelAllocMD5();
        QEL_MD5* c2 = qelAllocMD5();
        Bytes all1, all2;
        for (int piece = 0; piece < 6; ++piece) {
            // One size, 0 to 299, serves both streams, because unequal lengths are a failed check.
            // It also keeps the contexts at equal block offsets from piece to piece.
            const size_t n = rng() % 300;
            const Bytes a = qeltest::randomBytes(n, rng()), b = qeltest::randomBytes(n, rng());
            qelMD5LoadDouble(c1, a.data(), uint32_t(n), c2, b.data(), uint32_t(n));
            // Collects everything each stream has received, to be hashed in one go for the
            // reference.
            all1.insert(all1.end(), a.begin(), a.end());
            all2.insert(all2.end(), b.begin(), b.end());
        }
        char t1[33], t2[33];
        qelMD5FinalDigestStr(c1, t1, sizeof t1);
        qelMD5FinalDigestStr(c2, t2, sizeof t2);
        EXPECT_EQ(t1, md5Of(all1.data(), all1.size()));
        EXPECT_EQ(t2, md5Of(all2.data(), all2.size()));
        qelFreeMD5(&c1);
        qelFreeMD5(&c2);
    }
}

// Outside its preconditions the double load still acts as the two loads: a
// finished context ignores the data, contexts at different block offsets get
// each its own input.
TEST(MD5LoadDouble, OutsideThePreconditionsActsAsTwoLoads) {
    const Bytes a = qeltest::randomBytes(150, 1), b = qeltest::randomBytes(150, 2);
    QEL_MD5* c1 = qelAllocMD5();
    QEL_MD5* c2 = qelAllocMD5();
    // Offsets 3 and 40 mean that c1 needs 61 more bytes to complete its block and c2 only 24, so
    // the two cannot step through blocks together.
    qelMD5Load(c1, a.data(), 3);
    qelMD5Load(c2, b.data(), 40);
    qelMD5LoadDouble(c1, a.data() + 3, 100, c2, b.data() + 40, 100);
    char t1[33], t2[33];
    qelMD5FinalDigestStr(c1, t1, sizeof t1);
    qelMD5FinalDigestStr(c2, t2, sizeof t2);
    // 3 + 100 bytes for the first stream, 40 + 100 for the second.
    EXPECT_EQ(t1, md5Of(a.data(), 103));
    EXPECT_EQ(t2, md5Of(b.data(), 140));

    // Only c2 starts again; c1 keeps its finished mark from the digest above.
    qelMD5Init(c2);
    qelMD5LoadDouble(c1, a.data(), 64, c2, b.data(), 64);  // c1 is finished
    qelMD5FinalDigestStr(c1, t1, sizeof t1);
    qelMD5FinalDigestStr(c2, t2, sizeof t2);
    // Still the digest of the first 103 bytes: neither the 64 new bytes nor the second finalizing
    // changed it.
    EXPECT_EQ(t1, md5Of(a.data(), 103));
    EXPECT_EQ(t2, md5Of(b.data(), 64));
    qelFreeMD5(&c1);
    qelFreeMD5(&c2);
}

// Every pair transform this processor runs against the single-block
// transform on random states.
TEST(MD5LoadDouble, PairTransformsMatchTheSingleTransform) {
    std::mt19937 rng(11);
    for (int round = 0; round < 50; ++round) {
        const size_t blocks = 1 + rng() % 4;
        const Bytes a = qeltest::randomBytes(64 * blocks, rng()), b = qeltest::randomBytes(64 * blocks, rng());
        uint32_t s1[4], s2[4], r1[4], r2[4];
        // s1 and s2 keep the random start for every path, while r1 and r2 are advanced in place to
        // become the expected result.
        for (int i = 0; i < 4; ++i) r1[i] = s1[i] = rng(), r2[i] = s2[i] = rng();
        qelkit::hash::md5Blocks(r1, a.data(), blocks);
        qelkit::hash::md5Blocks(r2, b.data(), blocks);
        for (const auto& path : qelkit::hash::kMd5PairPaths) {
            // A path may use instructions this processor lacks, so it is skipped rather than
            // called.
            if (!qelkit::pathRuns(path)) continue;
            uint32_t t1[4], t2[4];
            // The transform overwrites its state, so each path needs a fresh copy of the start.
            std::copy(s1, s1 + 4, t1);
            std::copy(s2, s2 + 4, t2);
            path.fn(t1, a.data(), t2, b.data(), blocks);
            EXPECT_TRUE(std::equal(r1, r1 + 4, t1)) << path.name;
            EXPECT_TRUE(std::equal(r2, r2 + 4, t2)) << path.name;
        }
        // And the load that chooses among them.
        QEL_MD5 c1{}, c2{};
        // The contexts are otherwise zero, so no bytes are pending. With a length that is a
        // multiple of 64, mState can be compared directly with the block transform's result.
        std::copy(s1, s1 + 4, c1.mState);
        std::copy(s2, s2 + 4, c2.mState);
        qelkit::hash::md5LoadPair(&c1, a.data(), &c2, b.data(), uint32_t(64 * blocks));
        EXPECT_TRUE(std::equal(r1, r1 + 4, c1.mState));
        EXPECT_TRUE(std::equal(r2, r2 + 4, c2.mState));
    }
}

TEST(MD5LoadDoubleDeathTest, UnequalSizesAreAFailedCheck) {
    qeltest::TempDir dir("death-md5-load-double");
    // The report is written under a relative name, so the current directory must be the temporary
    // one before the failing call. Declared after dir, cwd is also destroyed first.
    qeltest::ScopedCurrentDir cwd(dir.path());
    QEL_MD5* c1 = qelAllocMD5();
    QEL_MD5* c2 = qelAllocMD5();
    const Bytes a(20, 1), b(20, 2);
    // The statement runs in a child process, so the exit does not end the test. The parent's
    // contexts survive and are freed below, and the report reaches it only as a file.
    EXPECT_EXIT(qelMD5LoadDouble(c1, a.data(), 20, c2, b.data(), 19), ::testing::ExitedWithCode(qeltest::kFatalExitStatus), "");
    const std::string report = qeltest::readFile(dir.file("ERROR_TEMP.txt"));
    // The logged text is the condition that triggers the failure, not one that must hold.
    EXPECT_NE(report.find("QELKIT_ASSERT(len != len2)"), std::string::npos) << report;
    EXPECT_NE(report.find("file:qelMD5.cpp"), std::string::npos) << report;
    qelFreeMD5(&c1);
    qelFreeMD5(&c2);
}

}  // namespace
