// HC-256: the designer's vectors in this library's byte order, one continuous
// keystream whatever the split, Crypto++ as an oracle on long streams, and
// password keying against independently computed digests.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <qelkit/qelkit.h>

#include <cstring>

#include "keystream.h"
#include "qeltest.h"

#ifdef QELTEST_HAVE_PEERS
#include <openssl/sha.h>
#endif
#ifdef QELTEST_HAVE_CRYPTOPP
#include <cryptopp/hc256.h>
#endif

namespace {

// Each vector sets just element 0 of key and IV, so a pair of bytes describes both arrays. The
// expected text is 128 lowercase hex digits, 64 bytes of keystream.
struct HcVector {
    uint8_t key0, iv0;  // the only nonzero bytes
    const char* keystream;
};

const HcVector kVectors[] = {
    {0x00, 0x00,
     "5b078985d8f6f30d42c5c02fa6b6795153f06534801f89f24e74248b720b4818"
     "cd9227ecebcf4dbf8dbf6977e4ae14fae8504c7bc8a9f3ea6c0106f5327e6981"},
    {0x00, 0x01,
     "afe2a2bf4f17cee9fec2058bd1b18bb15fc042ee712b3101dd501fc60b082a50"
     "06c7feed41923d6348c4daa6ff6185af5a13045e34c44894f3e9e72ddf0b5237"},
    {0x55, 0x00,
     "1c404afe4fe25fed958f9ad1ae36c06f88a65a3cc0abe223aeb3902f420ed3a8"
     "6c3af05944eb396efb79758f5e7a1370d8b7106dcdf7d0adda233472e6dd75f5"},
};

// These two give the library calls the shapes the keystream helpers take. The second also checks
// the result code of each piece, so a refused call shows up as itself and not just as a wrong
// stream.
uint8_t process(QEL_HC256* r) { return qelHC256Process(r); }
void xorInPlace(QEL_HC256* r, uint8_t* p, uint32_t n) { EXPECT_EQ(qelHC256EncryptNoDestDOE(r, p, n), eqelSucceeded); }

TEST(HC256, PublishedVectors) {
    for (const HcVector& v : kVectors) {
        uint8_t key[32] = {v.key0}, iv[32] = {v.iv0};
        QEL_HC256* r = qelAllocHC256(key, 32, iv, 32);
        ASSERT_NE(r, nullptr);
        // Keying already generates the first block: 16 words of 4 bytes are the 64 unread bytes,
        // and the step counter stands at 16.
        EXPECT_EQ(r->mRemain, 64u);
        EXPECT_EQ(r->mCounter, 16u);
        const auto bytes = qeltest::bytesOneByOne(r, 64, process);
        EXPECT_EQ(qeltest::hex(bytes.data(), bytes.size()), v.keystream);
        qelFreeHC256(&r);
        EXPECT_EQ(r, nullptr);
    }
    uint8_t zero[32] = {};
    QEL_HC256* r = qelAllocHC256(zero, 32, zero, 32);
    // The word 0x8589075b is stored low byte first, so the first byte out is 0x5b, as in the first
    // vector's 5b078985.
    EXPECT_EQ(r->mKeystream[0], 0x8589075bu);
    EXPECT_EQ(qelHC256Process(r), 0x5b);
    qelFreeHC256(&r);
}

TEST(HC256, AnySplitIsOneContinuousKeystream) {
    const auto key = qeltest::randomBytes(32, 1), iv = qeltest::randomBytes(32, 2);
    // Past 2,048 steps, so both table halves and the wrap of the counter run.
    for (uint32_t seed : {5u, 6u}) {
        const auto pieces = qeltest::keystreamPieces(40000, seed);
        QEL_HC256* a = qelAllocHC256(key.data(), 32, iv.data(), 32);
        // The other allocator keys the second stream, so equal output also shows that both set up
        // the same state.
        QEL_HC256* b = qelAllocHC256Const(key.data(), 32, iv.data(), 32);
        const auto split = qeltest::bytesInPieces(a, pieces, xorInPlace);
        EXPECT_EQ(split, qeltest::bytesOneByOne(b, split.size(), process));
        // 40,000 bytes are exactly 625 blocks of 64, so a stream of that length ends on a block
        // edge. Even there mRemain may not rest at 0: a used-up block is replaced at once.
        EXPECT_NE(a->mRemain, 0u);
        qelFreeHC256(&a);
        qelFreeHC256(&b);
    }
}

TEST(HC256, SizesAndArguments) {
    const auto k = qeltest::randomBytes(32, 3);
    // Key and IV must each be exactly 32 bytes. Either length being off gives null from both
    // allocators.
    EXPECT_EQ(qelAllocHC256(k.data(), 16, k.data(), 32), nullptr);
    EXPECT_EQ(qelAllocHC256(k.data(), 32, k.data(), 31), nullptr);
    EXPECT_EQ(qelAllocHC256Const(k.data(), 16, k.data(), 32), nullptr);
    EXPECT_EQ(qelAllocHC256Const(k.data(), 32, k.data(), 31), nullptr);
    QEL_HC256* a = qelAllocHC256(k.data(), 32, k.data(), 32);
    QEL_HC256* b = qelAllocHC256(k.data(), 32, k.data(), 32);
    const auto plain = qeltest::randomBytes(500, 4);
    std::vector<uint8_t> dst(plain.size(), 1);
    // The destination is one byte short, 499 for 500. The refusal must also leave the stream
    // position alone, because the real encryption below has to stay in step with the untouched
    // record b.
    EXPECT_EQ(qelHC256EncryptDOE(a, dst.data(), uint32_t(plain.size() - 1), plain.data(), uint32_t(plain.size())),
              eqelArgumentError);
    EXPECT_EQ(dst, std::vector<uint8_t>(plain.size(), 1));
    ASSERT_EQ(qelHC256EncryptDOE(a, dst.data(), uint32_t(dst.size()), plain.data(), uint32_t(plain.size())),
              eqelSucceeded);
    // The cipher XORs a keystream, so a second encryption from the same start restores the text.
    // Source and destination are the same buffer here.
    ASSERT_EQ(qelHC256EncryptDOE(b, dst.data(), uint32_t(dst.size()), dst.data(), uint32_t(dst.size())),
              eqelSucceeded);
    EXPECT_EQ(dst, plain);
    qelFreeHC256(&a);
    qelFreeHC256(&b);
    // The first release cleared the pointer, so a second one has nothing to free and reports
    // failure.
    EXPECT_EQ(qelFreeHC256(&b), eqelFailed);
}

#ifdef QELTEST_HAVE_PEERS
TEST(HC256, PasswordKeying) {
    // The empty password counts as valid input: its data pointer may be null, and the allocation
    // must still succeed.
    for (size_t n : {0u, 3u, 64u, 777u}) {
        const auto p = qeltest::randomBytes(n, uint32_t(n) + 1);
        uint8_t key[32], d0[64], d1[64];
        // The key is SHA-256 of the password. The IV is the first 32 bytes of SHA-512 over d0,
        // password, d0, where d0 is SHA-512 of the password.
        SHA256(p.data(), n, key);
        SHA512(p.data(), n, d0);
        SHA512_CTX c;
        SHA512_Init(&c);
        SHA512_Update(&c, d0, 64);
        SHA512_Update(&c, p.data(), n);
        SHA512_Update(&c, d0, 64);
        SHA512_Final(d1, &c);
        QEL_HC256* a = qelAllocHC256NoLimitKeyLength(p.data(), uint32_t(n));
        QEL_HC256* b = qelAllocHC256(key, 32, d1, 32);
        ASSERT_NE(a, nullptr);
        // Comparing whole records also catches state that differs without showing in the first
        // output bytes.
        EXPECT_EQ(std::memcmp(a, b, sizeof *a), 0) << n;
        qelFreeHC256(&a);
        qelFreeHC256(&b);
    }
}
#endif

TEST(HC256, PasswordAllocationFailures) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_HC256* r = qelAllocHC256NoLimitKeyLength("secret", 6);
        // The result is null exactly when an allocation was made to fail. Releasing a null record
        // just returns a failure code, so the next line serves both outcomes.
        EXPECT_EQ(r == nullptr, failure.fired());
        qelFreeHC256(&r);
    });
}

#ifdef QELTEST_HAVE_CRYPTOPP
// Crypto++ 8.7 reads each key and IV word as b0 | b3<<8 | b2<<16 | b1<<24, so
// bytes 1 and 3 of every group of four are exchanged before it gets them; its
// in-place processing is wrong too, so it writes into a separate buffer.
std::vector<uint8_t> cryptoppOrder(std::vector<uint8_t> v) {
    // The bound leaves a tail of fewer than four bytes as it is. Bytes 00 01 02 03 become 00 03 02
    // 01.
    for (size_t i = 0; i + 3 < v.size(); i += 4) std::swap(v[i + 1], v[i + 3]);
    return v;
}

TEST(HC256, MatchesCryptoppOnLongStreams) {
    for (uint32_t seed : {11u, 12u, 13u}) {
        const auto key = qeltest::randomBytes(32, seed), iv = qeltest::randomBytes(32, seed + 100);
        // Lengths of 300,011 to 300,013 stop 43 to 45 bytes into a 64-byte block, so the partly
        // used last block is compared too.
        const auto plain = qeltest::randomBytes(300000 + seed, seed + 200);
        CryptoPP::HC256::Encryption peer;
        const auto k = cryptoppOrder(key), v = cryptoppOrder(iv);
        peer.SetKeyWithIV(k.data(), k.size(), v.data(), v.size());
        std::vector<uint8_t> expected(plain.size());
        peer.ProcessData(expected.data(), plain.data(), plain.size());
        QEL_HC256* r = qelAllocHC256(key.data(), 32, iv.data(), 32);
        auto ours = plain;
        qelHC256EncryptNoDestDOE(r, ours.data(), uint32_t(ours.size()));
        EXPECT_EQ(ours, expected) << seed;
        qelFreeHC256(&r);
    }
}
#endif

}  // namespace
