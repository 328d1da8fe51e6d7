// The digest records that take more than one block, with each of their
// allocations failing in turn: the result says so (a null record or a failure
// code), nothing leaks (the asan preset), and a run that got its blocks gives
// the right value.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <string>
#include <vector>

#include "hash/qelSecureHash.h"
#include "qeltest.h"

namespace {

// SHA-512's block is 128 bytes, so there the same 100 bytes are used as they are and both ways of
// treating a key get exercised.
const std::string kKey(100, 'k');  // longer than MD5's and SHA-256's block: digested first
const std::string kMessage = "what do ya want for nothing?";

// Gives the reference value, computed while no allocation is made to fail. The 64 bytes hold the
// longest MAC, SHA-512's. Shorter ones leave a tail that started as zeros, and because the tests
// compare whole vectors, that tail has to match as well.
std::vector<uint8_t> macOf(uint32_t algorithm) {
    std::vector<uint8_t> mac(64);
    EXPECT_EQ(qelHMACCalculateBinaryDigest(algorithm, mac.data(), uint32_t(mac.size()), kMessage.data(),
                                           uint32_t(kMessage.size()), kKey.data(), uint32_t(kKey.size())),
              eqelSucceeded);
    return mac;
}

// SHA-384 is the one family of the digest table that is not in this list.
const uint32_t kAlgorithms[] = {eqelSecureHashMD2,  eqelSecureHashMD4,    eqelSecureHashMD5,
                                eqelSecureHashSHA1, eqelSecureHashSHA256, eqelSecureHashSHA512};

TEST(HashAllocationFailure, HMACRecord) {
    for (uint32_t algorithm : kAlgorithms) {
        // Computed before the failure runs start, so that the reference itself can't be hit by a
        // failing allocation.
        const auto expected = macOf(algorithm);
        const uint32_t runs = qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            QEL_HMAC* hmac = qelAllocHMAC(algorithm);
            // Asked after the allocation call, because the failure can only have struck by then.
            // With a null record there is nothing to free here, so blocks obtained before the
            // failing one must have been released by qelAllocHMAC itself.
            if (failure.fired()) {
                EXPECT_EQ(hmac, nullptr) << algorithm;
                return;
            }
            // A failed ASSERT leaves just this lambda and not the test, and it needs the lambda to
            // return void.
            ASSERT_NE(hmac, nullptr);
            qelHMACInit(hmac, kKey.data(), uint32_t(kKey.size()));
            qelHMACLoad(hmac, kMessage.data(), uint32_t(kMessage.size()));
            std::vector<uint8_t> mac(64);
            EXPECT_EQ(qelHMACFinalDigest(hmac, mac.data(), uint32_t(mac.size())), eqelSucceeded);
            EXPECT_EQ(mac, expected) << algorithm;
            EXPECT_EQ(qelFreeHMAC(&hmac), eqelSucceeded);
        });
        // The count includes the run in which nothing fails, so three runs stand for at least two
        // allocations that failed in turn.
        EXPECT_GE(runs, 3u) << "the record, its digest and key blocks: " << algorithm;
    }
}

TEST(HashAllocationFailure, OneCallDigestsAndMacs) {
    for (uint32_t algorithm : kAlgorithms) {
        const auto expected = macOf(algorithm);
        std::vector<uint8_t> digest(64);
        // The plain digest's reference value, taken before the failure runs for the same reason as
        // the MAC's.
        ASSERT_EQ(qelSecureHashCalculateBinaryDigest(algorithm, digest.data(), 64, "abc", 3), eqelSucceeded);
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            std::vector<uint8_t> mac(64);
            const QEL_RESULT r =
                qelHMACCalculateBinaryDigest(algorithm, mac.data(), uint32_t(mac.size()), kMessage.data(),
                                             uint32_t(kMessage.size()), kKey.data(), uint32_t(kKey.size()));
            if (failure.fired()) {
                // Any code but success will do; which one is left open, and the buffer's content
                // is not looked at after a failure.
                EXPECT_NE(r, eqelSucceeded) << algorithm;
            } else {
                EXPECT_EQ(r, eqelSucceeded);
                EXPECT_EQ(mac, expected) << algorithm;
            }
        });
        // The same pattern for the one-call digest: a run either reports a failure or yields the
        // reference value.
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            std::vector<uint8_t> got(64);
            const QEL_RESULT r = qelSecureHashCalculateBinaryDigest(algorithm, got.data(), 64, "abc", 3);
            if (failure.fired()) {
                EXPECT_NE(r, eqelSucceeded) << algorithm;
            } else {
                EXPECT_EQ(r, eqelSucceeded);
                EXPECT_EQ(got, digest) << algorithm;
            }
        });
        // The record alone, without hashing: a failed allocation must give null, and a complete
        // record must be released with success.
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            QEL_SECURE_HASH* hash = qelAllocSecureHash(algorithm);
            if (failure.fired()) {
                EXPECT_EQ(hash, nullptr) << algorithm;
                return;
            }
            ASSERT_NE(hash, nullptr);
            EXPECT_EQ(qelFreeSecureHash(&hash), eqelSucceeded);
        });
    }
}

TEST(HashAllocationFailure, CRCAndMD5Adapter) {
    QEL_CRC* (QELAPI* const engines[])() = {qelAllocCRC_32right, qelAllocCRC_ccitt_left};
    // Matches engines by index: the CRCs of "123456789" for the 32-bit and the 16-bit engine, so
    // the two arrays have to be extended together.
    const uint32_t checks[] = {0xCBF43926u, 0x29B1u};
    for (size_t k = 0; k < 2; ++k) {
        const uint32_t runs = qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            QEL_CRC* crc = engines[k]();
            if (failure.fired()) {
                EXPECT_EQ(crc, nullptr);
                return;
            }
            ASSERT_NE(crc, nullptr);
            // The length 9 leaves out the literal's terminating zero, which would change the CRC.
            qelCRCLoad(crc, "123456789", 9);
            EXPECT_EQ(qelCRCFinal(crc), checks[k]);
            EXPECT_EQ(qelFreeCRC(&crc), eqelSucceeded);
        });
        EXPECT_GE(runs, 3u) << "the record and its table";
    }
    const uint32_t runs = qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_MD5_ADAPTER* adapter = qelAllocMD5Adapter(0);
        if (failure.fired()) {
            EXPECT_EQ(adapter, nullptr);
            return;
        }
        ASSERT_NE(adapter, nullptr);
        qelMD5AdapterLoad(adapter, "abc", 3);
        // Room for the 32 hex digits of an MD5 value and the terminating zero.
        char text[33];
        EXPECT_EQ(qelMD5AdapterFinalDigestStr(adapter, text, sizeof text), eqelSucceeded);
        EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
        EXPECT_EQ(qelFreeMD5Adapter(&adapter), eqelSucceeded);
    });
    // Here the count is exact: one run for each of the two blocks failing and one in which both
    // are granted. An added allocation in the adapter would change it.
    EXPECT_EQ(runs, 3u) << "the adapter and its engine";
}

}  // namespace
