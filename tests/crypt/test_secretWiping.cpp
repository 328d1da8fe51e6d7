// Passwords, keys and the digests made from them never stay behind in memory
// the library has freed: every freed block is searched for them.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qeltest.h"

namespace {

// The scan looks for these bytes as they stand, so the phrase is long enough not to turn up in a
// block by chance.
const std::string kPassword = "correct horse battery staple";

// Uses the library's own digest call, with the string serving as a byte container. The size passed
// is the digest's length in bytes.
std::string digestOf(uint32_t algorithm, const std::string& data, uint32_t size) {
    std::string d(size, '\0');
    EXPECT_EQ(qelSecureHashCalculateBinaryDigest(algorithm, d.data(), size, data.data(), uint32_t(data.size())),
              eqelSucceeded);
    return d;
}

// The password and, cut to 16 bytes so that a partial copy is found too,
// every digest the ciphers derive from it: SHA-1 (an IV), SHA-256 (a key),
// SHA-512 and the next digest of the chain (an IV).
std::vector<std::string> secrets() {
    // Kept at its full 64 bytes because the next digest of the chain hashes all of it; only the
    // watched copies are cut.
    const std::string d0 = digestOf(eqelSecureHashSHA512, kPassword, 64);
    return {kPassword,
            digestOf(eqelSecureHashSHA1, kPassword, 20).substr(0, 16),
            digestOf(eqelSecureHashSHA256, kPassword, 32).substr(0, 16),
            d0.substr(0, 16),
            digestOf(eqelSecureHashSHA512, d0 + kPassword + d0, 64).substr(0, 16)};
}

TEST(SecretWiping, FreedBlocksHoldNoPasswordKeyOrDerivedDigest) {
    qeltest::TempDir dir;
    const std::string plain = dir.file("plain"), dcf = dir.file("plain.dcf"), back = dir.file("back");
    // One repeated letter, so file contents left in a freed block cannot be mistaken for a watched
    // secret.
    qeltest::writeFile(plain, std::string(100000, 'p'));
    const void* pw = kPassword.data();
    const uint32_t n = uint32_t(kPassword.size());
    // The order matters: the password check reads the DCF file that the writing case leaves
    // behind. An ASSERT inside a lambda ends only that lambda, so the scan's checks still run for
    // the case.
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"SNOW 2.0 from a password",
         [&] {
             QEL_SNOW2* s = qelAllocSNOW2NoLimitKeyLength(pw, n);
             ASSERT_NE(s, nullptr);
             qelFreeSNOW2(&s);
         }},
        {"SNOW 2.0 IV from a password",
         [&] {
             // The results go to the caller's stack, so the blocks searched here are those the
             // call frees on its own.
             uint32_t a, b, c, d;
             EXPECT_EQ(qelSNOW2GetInitializeVector(pw, n, &a, &b, &c, &d), eqelSucceeded);
         }},
        {"HC-256 from a password",
         [&] {
             QEL_HC256* h = qelAllocHC256NoLimitKeyLength(pw, n);
             ASSERT_NE(h, nullptr);
             qelFreeHC256(&h);
         }},
        {"DCF record, writing",
         [&] {
             QEL_DCF* d = qelAllocDCF01(dcf.c_str(), eqelFile64Write, pw, n);
             ASSERT_NE(d, nullptr);
             uint32_t written = 0;
             EXPECT_EQ(qelDCF01Write(d, "some plain data", 15, &written), eqelSucceeded);
             EXPECT_EQ(qelDCF01WriteFinal(d), eqelSucceeded);
             qelFreeDCF(&d);
         }},
        {"DCF record, password check",
         [&] {
             QEL_DCF* d = qelAllocDCF01(dcf.c_str(), eqelFile64Read, pw, n);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(qelDCFPasswordCheck(d, 0, 0, 0), 1);
             qelFreeDCF(&d);
         }},
        {"whole files to DCF and back",
         [&] {
             EXPECT_EQ(qelFileToDCF(1, dcf.c_str(), plain.c_str(), pw, n), eqelSucceeded);
             EXPECT_EQ(qelDCFToFile(1, back.c_str(), dcf.c_str(), pw, n), eqelSucceeded);
         }},
        {"one-call digests of the password",
         [&] {
             // One pair of buffers serves all seven algorithms: the longest digest, SHA-512, has
             // 64 bytes, or 128 hex digits and a terminator as text.
             for (uint32_t a : {eqelSecureHashMD2, eqelSecureHashMD4, eqelSecureHashMD5, eqelSecureHashSHA1,
                                eqelSecureHashSHA256, eqelSecureHashSHA384, eqelSecureHashSHA512}) {
                 char d[64];
                 EXPECT_EQ(qelSecureHashCalculateBinaryDigest(a, d, sizeof d, pw, n), eqelSucceeded);
                 char text[129];
                 EXPECT_EQ(qelSecureHashCalculateStringDigest(a, text, sizeof text, pw, n), eqelSucceeded);
             }
         }},
        {"HMAC keyed with the password",
         [&] {
             // At 28 bytes the password is shorter than SHA-256's 64-byte block, so HMAC takes it
             // as the key directly instead of hashing it first.
             QEL_HMAC* h = qelAllocHMAC(eqelSecureHashSHA256);
             ASSERT_NE(h, nullptr);
             qelHMACInit(h, pw, n);
             qelHMACLoad(h, "message", 7);
             uint8_t mac[32];
             EXPECT_EQ(qelHMACFinalDigest(h, mac, sizeof mac), eqelSucceeded);
             qelFreeHMAC(&h);
         }},
        {"signed file keyed with the password",
         [&] {
             QEL_FILE_WITH_SIGNATURE* f =
                 qelOpenFileWithSignature(0, dir.file("signed").c_str(), "wb", pw, n, 0);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(qelFileWithSignatureWrite(f, "data", 4), eqelSucceeded);
             // Closed within the case, so that the blocks the record held are freed while the scan
             // is still watching.
             qelCloseFileWithSignature(&f);
         }},
        {"Arcfour and Blowfish keyed with the password",
         [&] {
             // The password itself is the key here. The cipher tables built from it are not on the
             // watched list, only the password and its digests.
             QEL_ARCFOUR* a = qelAllocArcfour(pw, n);
             ASSERT_NE(a, nullptr);
             qelFreeArcfour(&a);
             QEL_BLOWFISH* b = qelAllocBlowfish(pw, n);
             ASSERT_NE(b, nullptr);
             qelFreeBlowfish(&b);
         }},
    };
    // Computed before any scan exists, so the blocks used to make the watched values are not
    // searched themselves.
    const std::vector<std::string> watched = secrets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own scan, which must be alive while the case runs. A new case has to
        // free everything it allocates before it returns, or those blocks go unsearched.
        qeltest::FreedSecretScan scan(watched);
        c.run();
        // Without this a case that freed nothing would pass, since nothing searched means nothing
        // found.
        EXPECT_GT(scan.blocksSearched(), 0u);
        EXPECT_EQ(scan.leftBehind(), std::vector<std::string>{});
    }
}

// The scan itself finds what a plain free leaves.
TEST(SecretWiping, TheScanFindsAnUnwipedBlock) {
    // Guards the test above against a scan that never finds anything. It relies on qelFreeBuffer
    // releasing its contents unwiped; should that change, this test needs another block that keeps
    // its bytes.
    qeltest::FreedSecretScan scan({kPassword});
    QEL_BUFFER* b = qelAllocBuffer(kPassword.data(), uint32_t(kPassword.size()));
    ASSERT_NE(b, nullptr);
    qelFreeBuffer(&b);
    EXPECT_EQ(scan.leftBehind().size(), 1u);
}

}  // namespace
