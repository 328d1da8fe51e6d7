// HMAC: the RFC 2202 and RFC 4231 cases, the key and message edge cases, the
// record's life over several keys, and (natively) OpenSSL as the oracle.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <string>

#include "digest_families.h"
#include "qeltest.h"

#ifdef QELTEST_HAVE_PEERS
#include <openssl/hmac.h>
#endif

namespace {

using digesttest::Bytes;
using digesttest::bytesOf;
using digesttest::families;
using digesttest::Family;
using digesttest::fromHex;

// The MAC through the library's one-call form, in a buffer of exactly the digest size. A failure
// is recorded by EXPECT, and the buffer is returned all the same.
Bytes hmacOf(uint32_t id, const Bytes& key, const Bytes& message) {
    Bytes out(digesttest::family(id).digestSize);
    EXPECT_EQ(qelHMACCalculateBinaryDigest(id, out.data(), uint32_t(out.size()), message.data(),
                                           uint32_t(message.size()), key.data(), uint32_t(key.size())),
              eqelSucceeded);
    return out;
}

Bytes digestOf(uint32_t id, const Bytes& m) { return digesttest::digestWhole(digesttest::family(id), m); }

// RFC 2104 written out with the plain digests: H(K ^ opad || H(K ^ ipad || m)).
Bytes hmacByDefinition(uint32_t id, Bytes key, const Bytes& m) {
    const Family& f = digesttest::family(id);
    // The comparison is strict: a key of exactly the block size is not hashed. The key is a copy,
    // so it can be changed here.
    if (key.size() > f.blockSize) key = digestOf(id, key);
    // Zeros fill the key up to one block, whether it was hashed or not. An 80-byte key under MD5
    // becomes a 16-byte digest followed by 48 zeros.
    key.resize(f.blockSize, 0);
    Bytes inner = key, outer = key;
    // The inner and outer pads of RFC 2104, XORed over the whole block and so over the zero
    // filling too.
    for (auto& b : inner) b ^= 0x36;
    for (auto& b : outer) b ^= 0x5c;
    inner.insert(inner.end(), m.begin(), m.end());
    // Only plain digests are used from here on, so the result doesn't depend on the library's HMAC
    // code.
    const Bytes innerDigest = digestOf(id, inner);
    outer.insert(outer.end(), innerDigest.begin(), innerDigest.end());
    return digestOf(id, outer);
}

// One published case. The expected MAC is kept as lower-case hex, and its length decides how many
// digits are compared.
struct RfcCase {
    uint32_t id;
    Bytes key;
    Bytes data;
    const char* mac;  // shorter than the digest where the RFC truncates
};

std::vector<RfcCase> rfcCases() {
    // key25 is the bytes 0x01 to 0x19, counting up by one, as both RFCs use it.
    const Bytes cd50(50, 0xcd), dd50(50, 0xdd), key25 = fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819");
    const Bytes large = bytesOf("Test Using Larger Than Block-Size Key - Hash Key First");
    const Bytes largeData = bytesOf("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data");
    const Bytes large4231 = bytesOf(
        "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
        "hashed before being used by the HMAC algorithm.");
    const Bytes jefe = bytesOf("Jefe"), what = bytesOf("what do ya want for nothing?"), hi = bytesOf("Hi There");
    const Bytes trunc = bytesOf("Test With Truncation");
    std::vector<RfcCase> c = {
        // RFC 2202, HMAC-MD5
        {eqelSecureHashMD5, Bytes(16, 0x0b), hi, "9294727a3638bb1c13f48ef8158bfc9d"},
        {eqelSecureHashMD5, jefe, what, "750c783e6ab0b503eaa86e310a5db738"},
        {eqelSecureHashMD5, Bytes(16, 0xaa), dd50, "56be34521d144c88dbb8c733f0e8b3f6"},
        {eqelSecureHashMD5, key25, cd50, "697eaf0aca3a3aea3a75164746ffaa79"},
        {eqelSecureHashMD5, Bytes(16, 0x0c), trunc, "56461ef2342edc00f9bab995690efd4c"},
        {eqelSecureHashMD5, Bytes(80, 0xaa), large, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {eqelSecureHashMD5, Bytes(80, 0xaa), largeData, "6f630fad67cda0ee1fb1f562db3aa53e"},
        // RFC 2202, HMAC-SHA-1
        {eqelSecureHashSHA1, Bytes(20, 0x0b), hi, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {eqelSecureHashSHA1, jefe, what, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {eqelSecureHashSHA1, Bytes(20, 0xaa), dd50, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {eqelSecureHashSHA1, key25, cd50, "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {eqelSecureHashSHA1, Bytes(20, 0x0c), trunc, "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {eqelSecureHashSHA1, Bytes(80, 0xaa), large, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {eqelSecureHashSHA1, Bytes(80, 0xaa), largeData, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // RFC 4231 test cases 1 to 7 (case 5 is truncated to 128 bits).
    const Bytes keys[7] = {Bytes(20, 0x0b), jefe, Bytes(20, 0xaa), key25, Bytes(20, 0x0c), Bytes(131, 0xaa),
                           Bytes(131, 0xaa)};
    // Goes with keys and the three result arrays by index. The 131-byte keys of the last two cases
    // exceed even the 128-byte block of SHA-384 and SHA-512, so they are hashed first in all three
    // families.
    const Bytes data[7] = {hi, what, dd50, cd50, trunc, large, large4231};
    const char* const sha256[7] = {
        "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
        "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
        "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
        "a3b6167473100ee06e0c796c2955552b",
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
        "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
    };
    const char* const sha384[7] = {
        "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
        "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
        "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27",
        "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb",
        "3abf34c3503b2a23a46efc619baef897",
        "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952",
        "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e",
    };
    const char* const sha512[7] = {
        "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854",
        "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737",
        "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb",
        "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd",
        "415fad6271580a531d4179bc891d87a6",
        "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598",
        "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58",
    };
    // Adds three entries per RFC 4231 case, 21 in all, to the 14 from RFC 2202.
    for (int i = 0; i < 7; ++i) {
        c.push_back({eqelSecureHashSHA256, keys[i], data[i], sha256[i]});
        c.push_back({eqelSecureHashSHA384, keys[i], data[i], sha384[i]});
        c.push_back({eqelSecureHashSHA512, keys[i], data[i], sha512[i]});
    }
    return c;
}

TEST(HMAC, Rfc2202AndRfc4231Cases) {
    for (const RfcCase& c : rfcCases()) {
        const Bytes mac = hmacOf(c.id, c.key, c.data);
        const std::string expected = c.mac;
        // Only as many digits as the case lists are compared: a truncated one has 32, so for
        // SHA-256 the first half of the 64 digits counts.
        EXPECT_EQ(qeltest::hex(mac.data(), mac.size()).substr(0, expected.size()), expected)
            << "algorithm " << c.id << ", key of " << c.key.size();
        // Compares the full MAC, so the bytes that a truncated case leaves out are checked here.
        EXPECT_EQ(hmacByDefinition(c.id, c.key, c.data), mac);
    }
}

// MD2 and MD4 (no published cases) against the definition, with keys below,
// at and above their block lengths.
TEST(HMAC, MD2AndMD4FollowTheDefinition) {
    for (uint32_t id : {eqelSecureHashMD2, eqelSecureHashMD4}) {
        // MD2's block is 16 bytes and MD4's 64, so 16 and 17 straddle the limit for the first and
        // 64 and 65 for the second; 0 is the empty key.
        for (size_t keySize : {0, 5, 16, 17, 64, 65, 100}) {
            const Bytes key = qeltest::randomBytes(keySize, uint32_t(keySize));
            // The id serves as the seed, so a family sees the same message under all its key
            // lengths.
            const Bytes m = qeltest::randomBytes(77, uint32_t(id));
            EXPECT_EQ(hmacOf(id, key, m), hmacByDefinition(id, key, m)) << id << " key " << keySize;
        }
    }
}

// A key of exactly B bytes is used as given; one byte more is hashed first,
// so it gives the same value as its digest used as key. An empty key is B
// zero bytes.
TEST(HMAC, KeyLengthsAroundTheBlock) {
    for (const Family& f : families()) {
        const Bytes m = bytesOf("message");
        const Bytes exact = qeltest::randomBytes(f.blockSize, 1), longer = qeltest::randomBytes(f.blockSize + 1, 2);
        EXPECT_EQ(hmacOf(f.id, exact, m), hmacByDefinition(f.id, exact, m)) << f.name;
        EXPECT_EQ(hmacOf(f.id, longer, m), hmacOf(f.id, digestOf(f.id, longer), m)) << f.name;
        // Without its last byte the longer key would be exactly one block. The values must differ,
        // which shows that an overlong key is not simply cut to the block size.
        EXPECT_NE(hmacOf(f.id, longer, m), hmacOf(f.id, Bytes(longer.begin(), longer.end() - 1), m)) << f.name;
        // Both keys fill the block with zeros, so HMAC can't tell them apart.
        EXPECT_EQ(hmacOf(f.id, {}, m), hmacOf(f.id, Bytes(f.blockSize, 0), m)) << f.name;
    }
}

// Init then Final without a Load is the HMAC of the empty message; any split
// of the message gives the value of one Load.
TEST(HMAC, EmptyMessageAndPieces) {
    for (const Family& f : families()) {
        const Bytes key = bytesOf("key"), m = qeltest::randomBytes(300, f.id);
        QEL_HMAC* h = qelAllocHMAC(f.id);
        ASSERT_NE(h, nullptr);
        // The record must carry the block size of the digest it wraps, since the key is padded to
        // that length.
        EXPECT_EQ(h->mBlockSize, f.blockSize);
        qelHMACInit(h, key.data(), uint32_t(key.size()));
        Bytes out(f.digestSize);
        ASSERT_EQ(qelHMACFinal(h), eqelSucceeded);
        ASSERT_EQ(qelHMACDigest(h, out.data(), f.digestSize), eqelSucceeded);
        EXPECT_EQ(out, hmacByDefinition(f.id, key, {})) << f.name;

        // Init after a Final starts a new MAC on the same record, so nothing of the empty message
        // may remain.
        qelHMACInit(h, key.data(), uint32_t(key.size()));
        // 300 bytes give 42 pieces of 7 and a last one of 6. As 7 divides none of the block sizes,
        // pieces run across block borders.
        for (size_t at = 0; at < m.size(); at += 7) qelHMACLoad(h, m.data() + at, uint32_t(std::min<size_t>(7, m.size() - at)));
        ASSERT_EQ(qelHMACFinalDigest(h, out.data(), f.digestSize), eqelSucceeded);
        EXPECT_EQ(out, hmacOf(f.id, key, m)) << f.name;
        EXPECT_EQ(qelFreeHMAC(&h), eqelSucceeded);
        EXPECT_EQ(h, nullptr);
    }
}

// One record, several messages under several keys, through every form.
TEST(HMAC, RekeyingTheSameRecord) {
    // k2 is longer than SHA-256's 64-byte block and k1 is shorter, so the record changes between a
    // hashed key and one used directly.
    const Bytes k1 = bytesOf("first key"), k2 = qeltest::randomBytes(200, 3), m1 = bytesOf("one"),
                m2 = bytesOf("the second message");
    QEL_HMAC* h = qelAllocHMAC(eqelSecureHashSHA256);
    Bytes out(32);
    qelHMACInit(h, k1.data(), uint32_t(k1.size()));
    qelHMACLoad(h, m1.data(), uint32_t(m1.size()));
    // The first MAC is finished but never read; the Init that follows must replace both the key
    // and the state.
    qelHMACFinal(h);
    qelHMACInit(h, k2.data(), uint32_t(k2.size()));
    qelHMACLoad(h, m2.data(), uint32_t(m2.size()));
    ASSERT_EQ(qelHMACFinalDigest(h, out.data(), 32), eqelSucceeded);
    EXPECT_EQ(out, hmacOf(eqelSecureHashSHA256, k2, m2));

    // The one-call forms on an existing record take the message before the key and start by keying
    // it, so what the record held before must not matter.
    ASSERT_EQ(qelHMAC(h, m1.data(), uint32_t(m1.size()), k1.data(), uint32_t(k1.size()), out.data(), 32),
              eqelSucceeded);
    EXPECT_EQ(out, hmacOf(eqelSecureHashSHA256, k1, m1));
    // 64 hex digits and the terminating zero.
    char text[65];
    ASSERT_EQ(qelHMACStr(h, m2.data(), uint32_t(m2.size()), k2.data(), uint32_t(k2.size()), text, sizeof text),
              eqelSucceeded);
    const Bytes expected = hmacOf(eqelSecureHashSHA256, k2, m2);
    EXPECT_EQ(std::string(text), qeltest::hex(expected.data(), 32));
    qelFreeHMAC(&h);
}

TEST(HMAC, ReadRulesAndOneCallForms) {
    for (const Family& f : families()) {
        const uint32_t l = f.digestSize;
        QEL_HMAC* h = qelAllocHMAC(f.id);
        qelHMACInit(h, "k", 1);
        qelHMACLoad(h, "abc", 3);
        // One char longer than the digits and the zero need, and filled with 'x', so that a
        // refused read can be seen to have written nothing.
        std::string text(2 * l + 2, 'x');
        // Before Final the reads answer as the wrapped digest's do.
        EXPECT_EQ(qelHMACDigestStr(h, text.data(), 2 * l + 1), f.refusesUnfinished ? eqelLogicError : eqelSucceeded);
        qelHMACFinal(h);
        // Filled again because the read before Final succeeds for the MD families and may have
        // written to the buffer.
        text.assign(2 * l + 2, 'x');
        // 2 * l would hold the digits but not the zero, and that already counts as too small: for
        // MD5, 32 is refused and 33 accepted.
        EXPECT_EQ(qelHMACDigestStr(h, text.data(), 2 * l), eqelBufferTooSmall) << f.name;
        EXPECT_EQ(text, std::string(2 * l + 2, 'x'));
        EXPECT_EQ(qelHMACDigestStr(h, text.data(), 2 * l + 1), eqelSucceeded) << f.name;
        EXPECT_EQ(text[2 * l], '\0');
        Bytes out(l);
        EXPECT_EQ(qelHMACDigest(h, out.data(), l - 1), eqelBufferTooSmall);
        EXPECT_EQ(qelHMACDigest(h, out.data(), l), eqelSucceeded);
        // The text form must spell out the same bytes as the binary form, in lower case as
        // qeltest::hex gives them.
        EXPECT_EQ(text.substr(0, 2 * l), qeltest::hex(out.data(), l));
        EXPECT_EQ(out, hmacOf(f.id, bytesOf("k"), bytesOf("abc")));

        std::string calc(2 * l + 1, '\0');
        // The one-call forms without a record take the algorithm, the output and its size, then
        // the message and last the key.
        EXPECT_EQ(qelHMACHashCalculateStringDigest(f.id, calc.data(), 2 * l + 1, "abc", 3, "k", 1), eqelSucceeded);
        EXPECT_STREQ(calc.c_str(), text.c_str());
        EXPECT_EQ(qelHMACHashCalculateStringDigest(f.id, calc.data(), 2 * l, "abc", 3, "k", 1), eqelBufferTooSmall);
        // The binary form needs the full digest size; one byte less is refused and not answered
        // with a shortened MAC.
        EXPECT_EQ(qelHMACCalculateBinaryDigest(f.id, out.data(), l - 1, "abc", 3, "k", 1), eqelBufferTooSmall);
        qelFreeHMAC(&h);
    }
    // Eight bytes would be too few for any of the digests, yet the calls below answer eqelFailed
    // and not eqelBufferTooSmall, so the algorithm is judged before the size.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(qelAllocHMAC(3), nullptr);
    EXPECT_EQ(qelHMACCalculateBinaryDigest(3, buf, sizeof buf, "abc", 3, "k", 1), eqelFailed);
    EXPECT_EQ(qelHMACHashCalculateStringDigest(21, buf, sizeof buf, "abc", 3, "k", 1), eqelFailed);
    // A refused algorithm leaves the caller's buffer as it was.
    EXPECT_STREQ(buf, "xxxxxxx");
    QEL_HMAC* none = nullptr;
    EXPECT_EQ(qelFreeHMAC(&none), eqelFailed);
}

// Final has no guard: a second one hashes the first value under the outer key.
TEST(HMAC, SecondFinalHashesTheFirstValueAgain) {
    // Three bytes, far below SHA-1's block, so the outer key block is simply these bytes and 61
    // zeros, XORed with 0x5c.
    const Bytes key = bytesOf("key");
    QEL_HMAC* h = qelAllocHMAC(eqelSecureHashSHA1);
    qelHMACInit(h, key.data(), 3);
    qelHMACLoad(h, "abc", 3);
    Bytes first(20), second(20);
    qelHMACFinalDigest(h, first.data(), 20);
    // No Init or Load lies between the two calls, so the second one works on the state that the
    // first left behind.
    qelHMACFinalDigest(h, second.data(), 20);
    Bytes outer(64, 0);
    std::copy(key.begin(), key.end(), outer.begin());
    for (auto& b : outer) b ^= 0x5c;
    outer.insert(outer.end(), first.begin(), first.end());
    // The outer block followed by the 20 bytes of the first value, hashed once: just the outer
    // half of HMAC, without a new inner hash.
    EXPECT_EQ(second, digestOf(eqelSecureHashSHA1, outer));
    qelFreeHMAC(&h);
}

#ifdef QELTEST_HAVE_PEERS
// Random keys and messages of random lengths, the message in random pieces,
// against OpenSSL's HMAC (MD4 against the definition over OpenSSL's MD4).
TEST(HMACOracle, RandomKeysAndMessages) {
    std::mt19937 rng(777);
    for (const Family& f : families()) {
        // MD2 has no oracle: evpOf returns null for it and oracleDigest an empty result.
        if (f.id == eqelSecureHashMD2) continue;
        // 19 fixed lengths and 25 random ones make 44 messages per family.
        for (size_t n : digesttest::interestingLengths(rng, 25)) {
            // Keys of 0 to 299 bytes fall on both sides of the 64-byte and the 128-byte block.
            const Bytes key = qeltest::randomBytes(rng() % 300, rng()), m = qeltest::randomBytes(n, rng());
            Bytes expected;
            // evpOf has no entry for MD4, so its HMAC is put together here from OpenSSL's plain
            // digest. hmacByDefinition would not do, as it uses the library's own MD4 and not an
            // independent one.
            if (f.id == eqelSecureHashMD4) {
                Bytes k = key.size() > 64 ? digesttest::oracleDigest(f.id, key) : key;
                k.resize(64, 0);
                Bytes inner = k, outer = k;
                for (auto& b : inner) b ^= 0x36;
                for (auto& b : outer) b ^= 0x5c;
                inner.insert(inner.end(), m.begin(), m.end());
                const Bytes d = digesttest::oracleDigest(f.id, inner);
                outer.insert(outer.end(), d.begin(), d.end());
                expected = digesttest::oracleDigest(f.id, outer);
            } else {
                expected.resize(EVP_MAX_MD_SIZE);
                unsigned int len = 0;
                HMAC(digesttest::evpOf(f.id), key.data(), int(key.size()), m.data(), m.size(), expected.data(), &len);
                // The buffer had OpenSSL's maximum size, so it is cut to the reported length
                // before it can be compared with out.
                expected.resize(len);
            }
            QEL_HMAC* h = qelAllocHMAC(f.id);
            qelHMACInit(h, key.data(), uint32_t(key.size()));
            size_t at = 0;
            // For an empty message the split has no pieces, so Final follows Init directly. In
            // other cases zero-length Loads may occur between the real ones.
            for (uint32_t k : digesttest::randomSplit(n, rng)) {
                qelHMACLoad(h, m.data() + at, k);
                at += k;
            }
            Bytes out(f.digestSize);
            ASSERT_EQ(qelHMACFinalDigest(h, out.data(), f.digestSize), eqelSucceeded);
            EXPECT_EQ(out, expected) << f.name << " message " << n << " key " << key.size();
            qelFreeHMAC(&h);
        }
    }
}
#endif

}  // namespace
