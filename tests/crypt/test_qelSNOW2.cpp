// SNOW 2.0: the designers' vectors in this library's byte order, one
// continuous keystream whatever the split, re-keying, and keys and IVs from
// passwords checked against independently computed digests.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <qelkit/qelkit.h>

#include <cstring>

#include "keystream.h"
#include "qeltest.h"

#ifdef QELTEST_HAVE_PEERS
#include <openssl/evp.h>
#include <openssl/sha.h>
#endif

namespace {

// One row of the vector table: key size, fill pattern, IV and the first five keystream words those
// inputs must give.
struct SnowVector {
    uint32_t keySize;
    uint8_t fill;  // 0x80 then zeros, or every byte 0xAA
    uint32_t iv[4];  // iv3, iv2, iv1, iv0
    uint32_t z[5];
};

// Eight rows: both key sizes, each with both fills, each with a zero IV and with 4, 3, 2, 1. The
// IV words stand in the order in which qelAllocSNOW2 takes them, so a row is passed on without
// reordering.
const SnowVector kVectors[] = {
    {16, 0x80, {0, 0, 0, 0}, {0x8D590AE9, 0xA74A7D05, 0x6DC9CA74, 0xB72D1A45, 0x99B0A083}},
    {16, 0xAA, {0, 0, 0, 0}, {0xE00982F5, 0x25F02054, 0x214992D8, 0x706F2B20, 0xDA585E5B}},
    {16, 0x80, {4, 3, 2, 1}, {0xD6403358, 0xE0354A69, 0x57F43FCE, 0x44B4B13F, 0xF78E24C2}},
    {16, 0xAA, {4, 3, 2, 1}, {0xC355385D, 0xB31D6CBD, 0xF774AF53, 0x66C2E877, 0x4DEADAC7}},
    {32, 0x80, {0, 0, 0, 0}, {0x0B5BCCE2, 0x0323E28E, 0x0FC20380, 0x9C66AB73, 0xCA35A680}},
    {32, 0xAA, {0, 0, 0, 0}, {0xD9CC22FD, 0x861492D0, 0xAE6F43FB, 0x0F072012, 0x078C5AEE}},
    {32, 0x80, {4, 3, 2, 1}, {0x7861080D, 0x5755E90B, 0x736F1091, 0x6ED519B1, 0x2C1A3A42}},
    {32, 0xAA, {4, 3, 2, 1}, {0x29261FCE, 0x5ED03820, 0x1D6AFAF8, 0xB87E74FE, 0xD49ECB10}},
};

// For the 0x80 fill the vector starts as zeros and only the first byte is set, giving 80 00 00 and
// so on. For 0xAA every byte already has the value and the write to key[0] changes nothing.
std::vector<uint8_t> vectorKey(const SnowVector& v) {
    std::vector<uint8_t> key(v.keySize, v.fill == 0x80 ? 0 : v.fill);
    key[0] = v.fill;
    return key;
}

// The IV is fixed, so two records made from one key run the same keystream, which lets the tests
// use one as the reference for the other. The caller frees the record.
QEL_SNOW2* fresh(const std::vector<uint8_t>& key) {
    return qelAllocSNOW2(key.data(), uint32_t(key.size()), 4, 3, 2, 1);
}

// Adapters that give the shared keystream helpers one signature for byte-wise and in-place use.
uint8_t process(QEL_SNOW2* r) { return qelSNOW2Process(r); }
void xorInPlace(QEL_SNOW2* r, uint8_t* p, uint32_t n) { EXPECT_EQ(qelSNOW2EncryptNoDestDOE(r, p, n), eqelSucceeded); }

TEST(SNOW2, PublishedVectorsFirstByteIsLowByteOfFirstWord) {
    for (const SnowVector& v : kVectors) {
        const auto key = vectorKey(v);
        QEL_SNOW2* r = qelAllocSNOW2(key.data(), v.keySize, v.iv[0], v.iv[1], v.iv[2], v.iv[3]);
        ASSERT_NE(r, nullptr);
        // Allocation has already produced the first 64-byte block, so the words in mKeystream can
        // be read before any byte is taken.
        EXPECT_EQ(r->mRemain, 64);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r->mKeystream[k], v.z[k]) << v.keySize << " " << int(v.fill) << " word " << k;
            // The low byte leaves first: 0x8D590AE9 must come out as E9, 0A, 59, 8D.
            for (int j = 0; j < 4; ++j) EXPECT_EQ(qelSNOW2Process(r), uint8_t(v.z[k] >> (8 * j)));
        }
        qelFreeSNOW2(&r);
        EXPECT_EQ(r, nullptr);
    }
}

TEST(SNOW2, AnySplitIsOneContinuousKeystream) {
    const auto key = qeltest::randomBytes(32, 7);
    for (uint32_t seed : {1u, 2u, 3u}) {
        const auto pieces = qeltest::keystreamPieces(20000, seed);
        QEL_SNOW2* a = fresh(key);
        QEL_SNOW2* b = fresh(key);
        const auto split = qeltest::bytesInPieces(a, pieces, xorInPlace);
        // The reference takes exactly as many bytes as the pieces held, one at a time, so a byte
        // lost or repeated at a piece boundary shifts everything after it and shows up here.
        EXPECT_EQ(split, qeltest::bytesOneByOne(b, split.size(), process)) << "seed " << seed;
        EXPECT_NE(a->mRemain, 0);
        qelFreeSNOW2(&a);
        qelFreeSNOW2(&b);
    }
    // Process calls and XOR calls interleaved on one record.
    QEL_SNOW2* a = fresh(key);
    QEL_SNOW2* b = fresh(key);
    std::vector<uint8_t> mixed;
    // With one Process byte before each piece, the XOR calls begin at keystream bytes 1, 5, 136,
    // 201 and 263. None is a block boundary; the first stays inside its block, and the 64-byte
    // piece starts 8 bytes into one block and ends in the next.
    for (uint32_t n : {3u, 130u, 64u, 61u, 200u}) {
        mixed.push_back(qelSNOW2Process(a));
        // The piece starts as zeros, so the XOR leaves the bare keystream in it and it can be
        // compared with Process output.
        std::vector<uint8_t> piece(n);
        qelSNOW2EncryptNoDestDOE(a, piece.data(), n);
        mixed.insert(mixed.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(mixed, qeltest::bytesOneByOne(b, mixed.size(), process));
    qelFreeSNOW2(&a);
    qelFreeSNOW2(&b);
}

TEST(SNOW2, EncryptTwiceRestoresAndCopyForm) {
    const auto key = qeltest::randomBytes(16, 9);
    const auto plain = qeltest::randomBytes(1000, 10);
    QEL_SNOW2* a = fresh(key);
    QEL_SNOW2* b = fresh(key);
    std::vector<uint8_t> dst(plain.size(), 0x5A);
    // One byte short: refused, destination untouched, keystream not consumed.
    EXPECT_EQ(qelSNOW2EncryptDOE(a, dst.data(), uint32_t(plain.size() - 1), plain.data(), uint32_t(plain.size())),
              eqelArgumentError);
    EXPECT_EQ(dst, std::vector<uint8_t>(plain.size(), 0x5A));
    EXPECT_EQ(a->mRemain, 64);
    // The refused call took no keystream, so this one starts at the first byte. That is why b, a
    // record not used before, can undo it below.
    ASSERT_EQ(qelSNOW2EncryptDOE(a, dst.data(), uint32_t(dst.size()), plain.data(), uint32_t(plain.size())),
              eqelSucceeded);
    EXPECT_NE(dst, plain);
    // In place (destination equal to source) decrypts.
    ASSERT_EQ(qelSNOW2EncryptDOE(b, dst.data(), uint32_t(dst.size()), dst.data(), uint32_t(dst.size())),
              eqelSucceeded);
    EXPECT_EQ(dst, plain);
    qelFreeSNOW2(&a);
    qelFreeSNOW2(&b);
}

TEST(SNOW2, KeySizesAndArguments) {
    const auto key = qeltest::randomBytes(32, 1);
    // Only 16 and 32 are accepted sizes. The key buffer holds 32 bytes, so 33 has to be refused
    // before the key is read.
    for (uint32_t size : {0u, 8u, 20u, 24u, 31u, 33u}) {
        EXPECT_EQ(qelAllocSNOW2(key.data(), size, 0, 0, 0, 0), nullptr) << size;
    }
    EXPECT_EQ(qelAllocSNOW2(nullptr, 16, 0, 0, 0, 0), nullptr);
    QEL_SNOW2* r = fresh(key);
    // A copy of the whole record, compared after the four refused calls: a bad argument must be
    // noticed before anything in the record changes.
    const QEL_SNOW2 before = *r;
    EXPECT_EQ(qelSNOW2Init(r, key.data(), 20, 0, 0, 0, 0), eqelArgumentError);
    EXPECT_EQ(qelSNOW2Init(r, key.data(), 24, 0, 0, 0, 0), eqelArgumentError);
    EXPECT_EQ(qelSNOW2Init(r, nullptr, 16, 0, 0, 0, 0), eqelArgumentError);
    EXPECT_EQ(qelSNOW2Init(nullptr, key.data(), 16, 0, 0, 0, 0), eqelArgumentError);
    EXPECT_EQ(std::memcmp(&before, r, sizeof before), 0);
    qelFreeSNOW2(&r);
    // The first free set r to null, so a second one reports failure instead of releasing the block
    // twice.
    EXPECT_EQ(qelFreeSNOW2(&r), eqelFailed);
}

TEST(SNOW2, ReKeyingOwesTheOldBlockFirst) {
    const auto k1 = qeltest::randomBytes(16, 3), k2 = qeltest::randomBytes(32, 4);
    QEL_SNOW2* r = fresh(k1);
    QEL_SNOW2* old = fresh(k1);
    QEL_SNOW2* next = qelAllocSNOW2(k2.data(), 32, 8, 7, 6, 5);
    qelSNOW2Process(r);
    // One byte has been taken and 63 are still owed. Init answers with eqelLogicError, yet the new
    // key is not lost: the 63 old bytes come out first and the new keystream follows, as the
    // comparison below shows. A caller must not read this code as "nothing happened".
    EXPECT_EQ(qelSNOW2Init(r, k2.data(), 32, 8, 7, 6, 5), eqelLogicError);
    EXPECT_EQ(r->mRemain, 63);
    auto expected = qeltest::bytesOneByOne(old, 64, process);
    // r has already given out the first byte of the old block, so it is dropped from the
    // expectation, leaving 63 old bytes and then 100 new ones.
    expected.erase(expected.begin());
    const auto fromNew = qeltest::bytesOneByOne(next, 100, process);
    expected.insert(expected.end(), fromNew.begin(), fromNew.end());
    EXPECT_EQ(qeltest::bytesOneByOne(r, expected.size(), process), expected);

    // With the block used up, re-keying starts the new keystream at once.
    QEL_SNOW2* again = qelAllocSNOW2(k2.data(), 32, 8, 7, 6, 5);
    // The 100 new bytes were one full block and 36 bytes of the next, so 28 more calls bring
    // mRemain to 0.
    for (int i = 0; i < 64 - 100 % 64; ++i) qelSNOW2Process(r);
    ASSERT_EQ(r->mRemain, 0);
    EXPECT_EQ(qelSNOW2Init(r, k2.data(), 32, 8, 7, 6, 5), eqelSucceeded);
    EXPECT_EQ(qeltest::bytesOneByOne(r, 64, process), qeltest::bytesOneByOne(again, 64, process));
    // The free goes through a copy of each pointer, so the four names are not set to null and must
    // not be used after this loop.
    for (QEL_SNOW2* p : {r, old, next, again}) qelFreeSNOW2(&p);
}

// Digests of "abc" and of the empty input, from FIPS 180.
const char kSha1Abc[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
const char kSha256Abc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kSha1Empty[] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
const char kSha256Empty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Takes two digits at a time, so "a9" becomes the byte 0xA9 and 40 digits become 20 bytes; a
// single digit left at the end is ignored.
std::vector<uint8_t> unhex(const char* h) {
    std::vector<uint8_t> v;
    for (size_t i = 0; h[i] && h[i + 1]; i += 2) v.push_back(uint8_t(std::stoul(std::string(h + i, 2), nullptr, 16)));
    return v;
}

// The top byte is widened to unsigned before the shift because a value of 0x80 or more would not
// fit a signed int there. The bytes a9 99 3e 36 give 0x363E99A9.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Both digests come from outside the library, so the derivation is not compared with itself. A
// failed ASSERT leaves only this helper, not the test that calls it.
void expectPasswordKeying(const std::string& password, const std::vector<uint8_t>& sha1,
                          const std::vector<uint8_t>& sha256) {
    uint32_t iv[4] = {};
    ASSERT_EQ(qelSNOW2GetInitializeVector(password.data(), uint32_t(password.size()), &iv[0], &iv[1], &iv[2], &iv[3]),
              eqelSucceeded);
    // The digest words fill the IV from the far end: word 0 goes to iv[3], the last IV argument.
    // Four words use 16 of the 20 digest bytes.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(iv[3 - k], le32(sha1.data() + 4 * k)) << "iv word " << k;
    QEL_SNOW2* a = qelAllocSNOW2NoLimitKeyLength(password.data(), uint32_t(password.size()));
    QEL_SNOW2* b = qelAllocSNOW2(sha256.data(), 32, iv[0], iv[1], iv[2], iv[3]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // 200 bytes run past three 64-byte blocks, so agreement covers the running state as well as
    // the first block.
    EXPECT_EQ(qeltest::bytesOneByOne(a, 200, process), qeltest::bytesOneByOne(b, 200, process));
    qelFreeSNOW2(&a);
    qelFreeSNOW2(&b);
}

TEST(SNOW2, PasswordKeyIsSha256AndIvIsSha1Words) {
    expectPasswordKeying("abc", unhex(kSha1Abc), unhex(kSha256Abc));
    expectPasswordKeying("", unhex(kSha1Empty), unhex(kSha256Empty));
    // A null password is accepted when its length is 0.
    QEL_SNOW2* r = qelAllocSNOW2NoLimitKeyLength(nullptr, 0);
    EXPECT_NE(r, nullptr);
    qelFreeSNOW2(&r);
#ifdef QELTEST_HAVE_PEERS
    // 55 bytes is the longest input whose padding still fits one 64-byte hash block, 64 pushes the
    // padding into a second, and 1000 spans many.
    for (size_t n : {1u, 55u, 64u, 1000u}) {
        const auto p = qeltest::randomBytes(n, uint32_t(n));
        std::vector<uint8_t> d1(20), d256(32);
        SHA1(p.data(), n, d1.data());
        SHA256(p.data(), n, d256.data());
        expectPasswordKeying(std::string(p.begin(), p.end()), d1, d256);
    }
#endif
}

#ifdef QELTEST_HAVE_PEERS
// Hashes a, p and b as one message; empty vectors at both ends give the plain digest of p.
std::vector<uint8_t> sha512(const std::vector<uint8_t>& a, const std::string& p, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out(64);
    SHA512_CTX c;
    SHA512_Init(&c);
    SHA512_Update(&c, a.data(), a.size());
    SHA512_Update(&c, p.data(), p.size());
    SHA512_Update(&c, b.data(), b.size());
    SHA512_Final(out.data(), &c);
    return out;
}

TEST(SNOW2, InitializeVectorIsTheDigestChain) {
    for (const std::string& p : std::vector<std::string>{"", "password", std::string(300, 'x')}) {
        // d0 only seeds the chain and is not part of the output, which begins with d1. Each later
        // digest wraps the password between two copies of the one before.
        const auto d0 = sha512({}, p, {});
        const auto d1 = sha512(d0, p, d0), d2 = sha512(d1, p, d1), d3 = sha512(d2, p, d2);
        std::vector<uint8_t> expected(d1);
        expected.insert(expected.end(), d2.begin(), d2.end());
        // 64 + 64 + 22 makes the 150 bytes requested, so the third digest is cut short.
        expected.insert(expected.end(), d3.begin(), d3.begin() + 22);
        // One byte more than requested, holding a marker that a write past the end would change.
        std::vector<uint8_t> out(151, 0xEE);
        ASSERT_EQ(qelCalculateInitializeVector(out.data(), 150, p.data(), uint32_t(p.size())), eqelSucceeded);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 150), expected);
        EXPECT_EQ(out[150], 0xEE);
    }
}
#endif

TEST(SNOW2, InitializeVectorOfSizeZeroWritesNothing) {
    uint8_t out = 0x77;
    EXPECT_EQ(qelCalculateInitializeVector(&out, 0, "pw", 2), eqelSucceeded);
    EXPECT_EQ(out, 0x77);
}

TEST(SNOW2, AllocationFailures) {
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_SNOW2* r = qelAllocSNOW2NoLimitKeyLength("secret", 6);
        // The result must be null exactly when the planned failure was hit; a record returned
        // despite it would mean the failure was swallowed.
        EXPECT_EQ(r == nullptr, failure.fired());
        qelFreeSNOW2(&r);
    });
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        // 100 bytes need more than one 64-byte digest, so failures in a later step of the chain
        // are reached too.
        uint8_t out[100];
        const QEL_RESULT r = qelCalculateInitializeVector(out, sizeof out, "secret", 6);
        if (failure.fired()) EXPECT_TRUE(r == eqelFailed || r == eqelOutOfMemory) << r;
        else EXPECT_EQ(r, eqelSucceeded);
    });
}

}  // namespace
