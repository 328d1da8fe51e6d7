// Blowfish: the published vectors word for word (stored least significant
// byte first), OpenSSL on random keys and buffers, the length rule with zero
// padding, and the refusals.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <memory>

#include "block_cipher_support.h"
#include "qeltest.h"

#if QELTEST_HAVE_PEERS
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#endif

namespace {

using blocktest::Bytes;
using blocktest::fromHex;

// Checks the library's Blowfish against fixed answers, against OpenSSL where that is built in, and
// against its own rules for lengths and refused arguments. Records come from make and are owned by
// a unique_ptr with this deleter, so they are released even when a failed ASSERT leaves a test
// early. Data in the published byte order passes through swapWords before it meets the library's
// output, while keys are handed over unchanged. Buffers whose content matters after a refusal are
// filled with a marker or compared with an earlier result.
struct FreeBlowfish {
    void operator()(QEL_BLOWFISH* p) const { qelFreeBlowfish(&p); }
};
using Blowfish = std::unique_ptr<QEL_BLOWFISH, FreeBlowfish>;

// A refused key gives an empty pointer, not an exception, which is why several callers assert that
// it is not null before they use it.
Blowfish make(const Bytes& key) { return Blowfish(qelAllocBlowfish(key.data(), uint32_t(key.size()))); }

// The published form (two words, most significant byte first) and the
// library's storage of the same words swap the bytes within each word.
Bytes swapWords(Bytes b) {
    // The bytes 4e f9 97 45 become 45 97 f9 4e. Swapping twice restores the input, so one function
    // serves both directions. A tail shorter than four bytes would stay as it is; the callers here
    // pass whole 8-byte blocks.
    for (size_t k = 0; k + 4 <= b.size(); k += 4) {
        std::swap(b[k], b[k + 3]);
        std::swap(b[k + 1], b[k + 2]);
    }
    return b;
}

TEST(Blowfish, PublishedVectors) {
    const struct {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    };
    for (const auto& c : cases) {
        auto b = make(fromHex(c.key));
        ASSERT_NE(b, nullptr);
        // The data is swapped but the key above is not: the key schedule takes its bytes in the
        // published order.
        const Bytes plain = swapWords(fromHex(c.plain));
        Bytes out(8), back(8);
        EXPECT_EQ(qelBlowfishEncrypt(b.get(), plain.data(), out.data(), 8), 8u);
        EXPECT_EQ(qeltest::hex(out.data(), 8), qeltest::hex(swapWords(fromHex(c.cipher)).data(), 8)) << c.key;
        EXPECT_EQ(qelBlowfishDecrypt(b.get(), out.data(), back.data(), 8), 8u);
        EXPECT_EQ(back, plain);
    }
    // The all-zero case, byte by byte as stored.
    auto zero = make(Bytes(8));
    // The vector starts as eight zeros and is encrypted in place. The expected text is written out
    // in stored order, so this check does not depend on swapWords.
    Bytes block(8);
    qelBlowfishEncrypt(zero.get(), block.data(), block.data(), 8);
    EXPECT_EQ(qeltest::hex(block.data(), 8), "4597f94e78dd9861");
}

#if QELTEST_HAVE_PEERS
TEST(Blowfish, MatchesOpenSSL) {
    // Covers every accepted key length. The data runs from 1 to 9 blocks: length 8 gives 8 * (1 +
    // 8) = 72 bytes, length 9 gives 8.
    for (uint32_t length = 1; length <= 56; ++length) {
        const Bytes key = qeltest::randomBytes(length, length * 7);
        const Bytes data = qeltest::randomBytes(8 * (1 + length % 9), length);
        auto b = make(key);
        ASSERT_NE(b, nullptr);
        Bytes ours(data.size()), expected = swapWords(data);
        ASSERT_EQ(qelBlowfishEncrypt(b.get(), data.data(), ours.data(), uint32_t(data.size())), data.size());
        BF_KEY peer;
        BF_set_key(&peer, int(length), key.data());
        // BF_ecb_encrypt handles one 8-byte block a call, hence the loop. It works on the
        // published byte order, so its result is swapped back before the comparison.
        for (size_t k = 0; k < expected.size(); k += 8) BF_ecb_encrypt(&expected[k], &expected[k], &peer, BF_ENCRYPT);
        ASSERT_EQ(ours, swapWords(expected)) << "key length " << length;
        // Re-keyed in place, the record gives the same.
        const Bytes other = qeltest::randomBytes(length, length * 7 + 1);
        ASSERT_EQ(qelBlowfishInit(b.get(), other.data(), length), eqelSucceeded);
        BF_set_key(&peer, int(length), other.data());
        expected = swapWords(data);
        for (size_t k = 0; k < expected.size(); k += 8) BF_ecb_encrypt(&expected[k], &expected[k], &peer, BF_ENCRYPT);
        // This round encrypts and decrypts in place, where the first one used separate buffers.
        ours = data;
        qelBlowfishEncrypt(b.get(), ours.data(), ours.data(), uint32_t(ours.size()));
        ASSERT_EQ(ours, swapWords(expected));
        ASSERT_EQ(qelBlowfishDecrypt(b.get(), ours.data(), ours.data(), uint32_t(ours.size())), data.size());
        ASSERT_EQ(ours, data);
    }
}
#endif

TEST(Blowfish, LengthRuleAndZeroPadding) {
    const struct {
        uint32_t in, out;
    } lengths[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {0xFFFFFFF8u, 0xFFFFFFF8u}};
    // Lengths round up to a multiple of 8. 0xFFFFFFF8 is the largest such multiple in 32 bits and
    // must come back unchanged.
    for (const auto& l : lengths) EXPECT_EQ(qelBlowfishGetOutputLength(l.in), l.out) << l.in;

    auto b = make(fromHex("0123456789abcdef"));
    const Bytes data = qeltest::randomBytes(12, 1);
    // Copying: the destination is exactly the output length.
    Bytes copied(16, 0xEE);
    EXPECT_EQ(qelBlowfishEncrypt(b.get(), data.data(), copied.data(), 12), 16u);
    // In place, with stale bytes behind the data that must become zeros.
    Bytes inPlace = data;
    // The length passed below stays 12, so the four 0x77 bytes are not data. If they were
    // encrypted as they stand, the second block would differ from the copied one.
    inPlace.resize(16, 0x77);
    EXPECT_EQ(qelBlowfishEncrypt(b.get(), inPlace.data(), inPlace.data(), 12), 16u);
    EXPECT_EQ(inPlace, copied);
    // The second block is the last 4 bytes and four zeros.
    Bytes second(data.begin() + 8, data.end()), expected(8);
    second.resize(8, 0);
    // Blocks do not depend on each other, so the padded tail encrypted alone must equal bytes 8 to
    // 15 of the whole result.
    qelBlowfishEncrypt(b.get(), second.data(), expected.data(), 8);
    EXPECT_EQ(Bytes(copied.begin() + 8, copied.end()), expected);
    Bytes back(16, 0xEE);
    EXPECT_EQ(qelBlowfishDecrypt(b.get(), copied.data(), back.data(), 16), 16u);
    Bytes want = data;
    want.resize(16, 0);
    EXPECT_EQ(back, want);
    // Decryption of a length that is not whole blocks rounds it up too.
    EXPECT_EQ(qelBlowfishDecrypt(b.get(), copied.data(), back.data(), 12), 16u);
    EXPECT_EQ(back, want);

    // Nothing done: null record, empty input, rounding that overflows.
    Bytes untouched(16, 0xEE);
    EXPECT_EQ(qelBlowfishEncrypt(nullptr, data.data(), untouched.data(), 12), 0u);
    EXPECT_EQ(qelBlowfishEncrypt(b.get(), data.data(), untouched.data(), 0), 0u);
    // 4294967289 is 0xFFFFFFF9, the first length whose rounding up reaches 2^32 and would wrap to
    // 0. The source holds 12 bytes, so the refusal has to come before any data is read.
    EXPECT_EQ(qelBlowfishEncrypt(b.get(), data.data(), untouched.data(), 4294967289u), 0u);
    EXPECT_EQ(qelBlowfishEncrypt(b.get(), data.data(), untouched.data(), 0xFFFFFFFFu), 0u);
    EXPECT_EQ(qelBlowfishDecrypt(nullptr, data.data(), untouched.data(), 8), 0u);
    EXPECT_EQ(qelBlowfishDecrypt(b.get(), data.data(), untouched.data(), 0), 0u);
    EXPECT_EQ(qelBlowfishDecrypt(b.get(), data.data(), untouched.data(), 0xFFFFFFFFu), 0u);
    EXPECT_EQ(untouched, Bytes(16, 0xEE));
}

TEST(Blowfish, KeysAndRecords) {
    const Bytes k56 = qeltest::randomBytes(56, 2), k57 = qeltest::randomBytes(57, 3);
    // The accepted key lengths are 1 to 56 bytes; 57, 0 and a null key give no record.
    EXPECT_EQ(qelAllocBlowfish(k57.data(), 57), nullptr);
    EXPECT_EQ(qelAllocBlowfish(k56.data(), 0), nullptr);
    EXPECT_EQ(qelAllocBlowfish(nullptr, 8), nullptr);
    auto b = make(k56);
    ASSERT_NE(b, nullptr);
    Bytes block(8), before(8);
    // The encrypted zero block serves as a fingerprint of the key schedule and is compared again
    // after the refused calls.
    qelBlowfishEncrypt(b.get(), block.data(), before.data(), 8);
    // Refused re-keying leaves the record as it was.
    EXPECT_EQ(qelBlowfishInit(b.get(), k57.data(), 57), eqelFailed);
    // A null key, a zero length or a null record is an argument error, whereas a key that is too
    // long gives eqelFailed.
    EXPECT_EQ(qelBlowfishInit(b.get(), nullptr, 8), eqelArgumentError);
    EXPECT_EQ(qelBlowfishInit(b.get(), k56.data(), 0), eqelArgumentError);
    EXPECT_EQ(qelBlowfishInit(nullptr, k56.data(), 8), eqelArgumentError);
    Bytes after(8);
    qelBlowfishEncrypt(b.get(), block.data(), after.data(), 8);
    EXPECT_EQ(after, before);

    EXPECT_EQ(qelFreeBlowfish(nullptr), eqelFailed);
    QEL_BLOWFISH* none = nullptr;
    EXPECT_EQ(qelFreeBlowfish(&none), eqelFailed);
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_BLOWFISH* r = qelAllocBlowfish(k56.data(), 56);
        // A failed allocation must surface as a null record. The return leaves this run of the
        // lambda, not the test.
        if (failure.fired()) {
            EXPECT_EQ(r, nullptr);
            return;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qelFreeBlowfish(&r), eqelSucceeded);
        EXPECT_EQ(r, nullptr);
    });
}

}  // namespace
