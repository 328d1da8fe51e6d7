// The MD5 adapter: RFC 1321 digests for every split of the input (OpenSSL as
// the oracle on random messages where it is available), the protocol's buffer
// rules and finished mark, and the signed length of Load.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qeltest.h"

#ifdef QELTEST_HAVE_PEERS
#include <openssl/evp.h>
#endif

namespace {

struct Adapter {
    Adapter() : p(qelAllocMD5Adapter(0x1234)) {}
    ~Adapter() {
        if (p) qelFreeMD5Adapter(&p);
    }
    QEL_MD5_ADAPTER* p;
};

std::string digestOf(QEL_MD5_ADAPTER* a) {
    uint8_t d[16];
    EXPECT_EQ(qelMD5AdapterDigest(a, d, sizeof d), eqelSucceeded);
    return qeltest::hex(d, sizeof d);
}

// Loads data in pieces of random lengths (some of them 0) and finishes.
std::string splitDigest(QEL_MD5_ADAPTER* a, const std::vector<uint8_t>& data, std::mt19937& rng) {
    qelMD5AdapterInit(a);
    size_t at = 0;
    while (at < data.size()) {
        const size_t piece = std::min<size_t>(data.size() - at, rng() % 3 == 0 ? rng() % 4 : rng() % 150);
        EXPECT_EQ(qelMD5AdapterLoad(a, data.data() + at, int32_t(piece)), eqelSucceeded);
        at += piece;
    }
    qelMD5AdapterFinal(a);
    return digestOf(a);
}

TEST(MD5Adapter, RFC1321Suite) {
    const struct {
        std::string message;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    Adapter a;
    ASSERT_NE(a.p, nullptr);
    std::mt19937 rng(5);
    for (const auto& v : suite) {
        SCOPED_TRACE(v.message);
        char text[33];
        qelMD5AdapterInit(a.p);
        qelMD5AdapterLoad(a.p, v.message.data(), int32_t(v.message.size()));
        EXPECT_EQ(qelMD5AdapterFinalDigestStr(a.p, text, sizeof text), eqelSucceeded);
        EXPECT_STREQ(text, v.digest);
        const std::vector<uint8_t> bytes(v.message.begin(), v.message.end());
        EXPECT_EQ(splitDigest(a.p, bytes, rng), v.digest);
    }
}

// Lengths around the padding edges and beyond a few blocks, each loaded whole
// and in random pieces; the pieces must not change the digest.
TEST(MD5Adapter, AnySplitGivesTheSameDigest) {
    Adapter a;
    std::mt19937 rng(11);
    for (uint32_t n : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 111u, 112u, 119u, 120u, 127u, 128u, 129u,
                       1000u, 4095u, 4096u, 4097u}) {
        SCOPED_TRACE(n);
        const auto data = qeltest::randomBytes(n, n + 1);
        qelMD5AdapterInit(a.p);
        qelMD5AdapterLoad(a.p, data.data(), int32_t(n));
        uint8_t whole[16];
        qelMD5AdapterFinalDigest(a.p, whole, sizeof whole);
        for (int round = 0; round < 4; ++round) EXPECT_EQ(splitDigest(a.p, data, rng), qeltest::hex(whole, 16));
    }
}

#ifdef QELTEST_HAVE_PEERS
TEST(MD5Adapter, MatchesOpenSSLOnRandomMessages) {
    Adapter a;
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; ++round) {
        const uint32_t n = round < 130 ? uint32_t(round) : rng() % 6000;
        const auto data = qeltest::randomBytes(n, rng());
        uint8_t expected[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        ASSERT_EQ(EVP_Digest(data.data(), n, expected, &len, EVP_md5(), nullptr), 1);
        ASSERT_EQ(splitDigest(a.p, data, rng), qeltest::hex(expected, len)) << "length " << n;
    }
}
#endif

TEST(MD5Adapter, FreshStateBufferRulesAndText) {
    Adapter a;
    uint8_t d[20];
    std::memset(d, 0xEE, sizeof d);
    // No finished check: a fresh adapter shows its initial chaining words.
    EXPECT_EQ(qelMD5AdapterDigest(a.p, d, 16), eqelSucceeded);
    EXPECT_EQ(qeltest::hex(d, 16), "0123456789abcdeffedcba9876543210");
    EXPECT_EQ(d[16], 0xEE);

    std::memset(d, 0xEE, sizeof d);
    EXPECT_EQ(qelMD5AdapterDigest(a.p, d, 15), eqelBufferTooSmall);
    EXPECT_EQ(d[0], 0xEE);

    char text[40];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(qelMD5AdapterDigestStr(a.p, text, 32), eqelBufferTooSmall);
    EXPECT_EQ(text[0], 'x');
    qelMD5AdapterLoad(a.p, "abc", 3);
    EXPECT_EQ(qelMD5AdapterFinalDigestStr(a.p, text, 33), eqelSucceeded);
    EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(text[33], 'x');
    EXPECT_EQ(a.p->mOption, 0x1234u);
}

TEST(MD5Adapter, SignedLengthAndFinishedMark) {
    Adapter a;
    const char* abc = "abc";
    // A negative length (0xFFFFFFFF read unsigned) is refused and loads nothing.
    EXPECT_EQ(qelMD5AdapterLoad(a.p, abc, int32_t(0xFFFFFFFFu)), eqelFailed);
    EXPECT_EQ(qelMD5AdapterLoad(a.p, abc, 0), eqelSucceeded);
    qelMD5AdapterLoadStandard(a.p, abc, -5);
    EXPECT_EQ(a.p->mEngine->mCount[0], 0u);
    EXPECT_EQ(a.p->mEngine->mCount[1], 0u);

    qelMD5AdapterLoad(a.p, abc, 3);
    qelMD5AdapterFinal(a.p);
    const std::string done = digestOf(a.p);
    EXPECT_EQ(done, "900150983cd24fb0d6963f7d28e17f72");
    // Finished: Loads and Finals change nothing until Init.
    EXPECT_EQ(qelMD5AdapterLoad(a.p, abc, 3), eqelSucceeded);
    qelMD5AdapterLoadStandard(a.p, abc, 3);
    qelMD5AdapterFinal(a.p);
    EXPECT_EQ(digestOf(a.p), done);

    qelMD5AdapterInit(a.p);
    qelMD5AdapterLoad(a.p, "a", 1);
    qelMD5AdapterFinal(a.p);
    EXPECT_EQ(digestOf(a.p), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(MD5Adapter, FreeReleasesAndClears) {
    QEL_MD5_ADAPTER* a = qelAllocMD5Adapter(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(qelFreeMD5Adapter(&a), eqelSucceeded);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(qelFreeMD5Adapter(&a), eqelFailed);
    EXPECT_EQ(qelFreeMD5Adapter(nullptr), eqelFailed);
    // A record without engine is refused (and left to its owner).
    QEL_MD5_ADAPTER bare{};
    QEL_MD5_ADAPTER* p = &bare;
    EXPECT_EQ(qelFreeMD5Adapter(&p), eqelFailed);
    EXPECT_EQ(p, &bare);
}

}  // namespace
