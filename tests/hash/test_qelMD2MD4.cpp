// MD2 and MD4: the RFC 1319 and RFC 1320 suites, MD2's padding block, and the
// digest reads that MD4 shares with MD5.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <string>

#include "digest_families.h"
#include "qeltest.h"

namespace {

using digesttest::bytesOf;
using digesttest::family;

// Checks MD2 and MD4 through the exported functions, comparing hex text with fixed digests. The
// suite messages go through the digesttest helpers, whole and then bytewise, while the other tests
// drive contexts themselves: allocate, load, finalize, read, free. A plain digest read does not
// finalize, so where it falls relative to Final decides whether it shows a starting state or a
// finished digest.
struct Vector {
    std::string message;
    const char* md2;
    const char* md4;
};

const Vector kRfcSuites[] = {
    {"", "8350e5a3e24c153df2275c9f80692773", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "da853b0d3f88d99b30283a69e6ded6bb", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "ab4f496bfb2a530b219ff33031fe06b0", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd",
     "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "d5976f79d83d3a0dc9806c3c66f3efd8", "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(MD2MD4, RfcSuitesWholeAndBytewise) {
    for (const Vector& v : kRfcSuites) {
        const auto m = bytesOf(v.message);
        // Each id travels with its own column of the table, so one body checks both algorithms.
        for (auto [id, expected] : {std::pair{eqelSecureHashMD2, v.md2}, std::pair{eqelSecureHashMD4, v.md4}}) {
            const auto& f = family(id);
            const auto whole = digesttest::digestWhole(f, m);
            EXPECT_EQ(qeltest::hex(whole.data(), whole.size()), expected) << f.name << " '" << v.message << "'";
            // Compared with the whole-message bytes rather than the table, so a failure here alone
            // points at buffering between loads.
            EXPECT_EQ(digesttest::digestBytewise(f, m), whole) << f.name << " '" << v.message << "'";
        }
    }
}

// A message that fills its last block exactly gets a whole block of padding.
TEST(MD2MD4, MD2PaddingAroundABlock) {
    // The lengths are 15, 16 and 17. MD2 pads with n bytes of value n up to a multiple of 16, so
    // they get 1, 16 and 15 bytes of padding.
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"abcdefghijklmno", "879f1ddf42343b52e24e125a0f341b2f"},
        {"abcdefghijklmnop", "7f17759865db3f1cd4f77daa7b203a72"},
        {"abcdefghijklmnopq", "1dad5ac3d40d6d941ba781a6ef3e5dfe"},
    };
    for (const auto& c : cases) {
        QEL_MD2* md2 = qelAllocMD2();
        ASSERT_NE(md2, nullptr);
        qelMD2Load(md2, c.message, uint32_t(std::string(c.message).size()));
        char text[33];
        ASSERT_EQ(qelMD2FinalDigestStr(md2, text, sizeof text), eqelSucceeded);
        EXPECT_STREQ(text, c.digest) << c.message;
        // Finalizing must leave no pending bytes, whichever padding length was used.
        EXPECT_EQ(md2->mBlockLen, 0u);
        qelFreeMD2(&md2);
    }
}

TEST(MD2MD4, FreshStateIsReadWithoutFinal) {
    QEL_MD2* md2 = qelAllocMD2();
    uint8_t out[16];
    // The filler differs from the expected zeros, so the check below passes only if the read
    // really wrote all 16 bytes.
    std::fill(std::begin(out), std::end(out), 0xee);
    EXPECT_EQ(qelMD2Digest(md2, out, sizeof out), eqelSucceeded);
    EXPECT_EQ(qeltest::hex(out, 16), std::string(32, '0'));
    EXPECT_EQ(qelFreeMD2(&md2), eqelSucceeded);
    EXPECT_EQ(md2, nullptr);

    QEL_MD4* md4 = qelAllocMD4();
    EXPECT_EQ(qelMD4Digest(md4, out, sizeof out), eqelSucceeded);
    // These are the initial chaining words in little-endian byte order: 0x67452301 comes out as 01
    // 23 45 67.
    EXPECT_EQ(qeltest::hex(out, 16), "0123456789abcdeffedcba9876543210");
    qelFreeMD4(&md4);
}

// MD4 and MD5 contexts share their layout, so each one's reads serve the other.
TEST(MD2MD4, MD4AndMD5ReadsAreInterchangeable) {
    QEL_MD4* md4 = qelAllocMD4();
    qelMD4Load(md4, "abc", 3);
    // Finalized once, before both reads, since neither DigestStr call does it.
    qelMD4Final(md4);
    char viaMd4[33], viaMd5[33];
    ASSERT_EQ(qelMD4DigestStr(md4, viaMd4, sizeof viaMd4), eqelSucceeded);
    ASSERT_EQ(qelMD5DigestStr(reinterpret_cast<QEL_MD5*>(md4), viaMd5, sizeof viaMd5), eqelSucceeded);
    EXPECT_STREQ(viaMd4, "a448017aaf21d8525fc10ae87aa6729d");
    EXPECT_STREQ(viaMd5, viaMd4);
    // The MD5 free releases the MD4 context and clears md4 through the cast pointer, so no
    // qelFreeMD4 may follow.
    EXPECT_EQ(qelFreeMD5(reinterpret_cast<QEL_MD5**>(&md4)), eqelSucceeded);
    EXPECT_EQ(md4, nullptr);
}

}  // namespace
