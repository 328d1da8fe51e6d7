// Arcfour against its published vectors and OpenSSL's RC4, and the library's
// 16-bit variant against a plain model of its definition.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "block_cipher_support.h"
#include "qeltest.h"

#if QELTEST_HAVE_PEERS
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>
#endif

namespace {

using blocktest::Bytes;
using blocktest::bytesOf;
using blocktest::fromHex;

struct Free1 {
    void operator()(QEL_ARCFOUR* p) const { qelFreeArcfour(&p); }
    void operator()(QEL_ARCFOUR2BYTE* p) const { qelFreeArcfour2Byte(&p); }
};
using Arcfour = std::unique_ptr<QEL_ARCFOUR, Free1>;
using Arcfour2 = std::unique_ptr<QEL_ARCFOUR2BYTE, Free1>;

Arcfour make(const Bytes& key) { return Arcfour(qelAllocArcfour(key.data(), uint32_t(key.size()))); }
Arcfour2 make2(const Bytes& key) { return Arcfour2(qelAllocArcfour2Byte(key.data(), uint32_t(key.size()))); }

TEST(Arcfour, PublishedVectors) {
    const struct {
        Bytes key, plain;
        const char* cipher;
    } cases[] = {
        {bytesOf("Key"), bytesOf("Plaintext"), "bbf316e8d940af0ad3"},
        {bytesOf("Wiki"), bytesOf("pedia"), "1021bf0420"},
        {bytesOf("Secret"), bytesOf("Attack at dawn"), "45a01f645fc35b383552544b9bf5"},
        // RFC 6229, the keystream at offset 0 of the 40- and 128-bit keys.
        {fromHex("0102030405"), Bytes(16), "b2396305f03dc027ccc3524a0a1118a8"},
        {fromHex("0102030405060708090a0b0c0d0e0f10"), Bytes(16), "9ac7cc9a609d1ef7b2932899cde41b97"},
    };
    for (const auto& c : cases) {
        Bytes out(c.plain.size());
        auto a = make(c.key);
        ASSERT_EQ(qelArcfourEncrypt(a.get(), out.data(), uint32_t(out.size()), c.plain.data(), uint32_t(c.plain.size())),
                  eqelSucceeded);
        EXPECT_EQ(qeltest::hex(out.data(), out.size()), c.cipher);
        // The same stream byte by byte and in place.
        auto b = make(c.key);
        Bytes ks;
        for (size_t k = 0; k < c.plain.size(); ++k) ks.push_back(uint8_t(c.plain[k] ^ qelArcfourProcess(b.get())));
        EXPECT_EQ(ks, out);
        auto d = make(c.key);
        Bytes inPlace = c.plain;
        qelArcfourEncryptNoDest(d.get(), inPlace.data(), uint32_t(inPlace.size()));
        EXPECT_EQ(inPlace, out);
    }
}

#if QELTEST_HAVE_PEERS
// Every key length from 1 to 300 (beyond 256 only the first 256 bytes
// count), and one long stream taken in pieces of every size through all
// three functions.
TEST(Arcfour, MatchesOpenSSL) {
    for (uint32_t length = 1; length <= 300; ++length) {
        const Bytes key = qeltest::randomBytes(length, length);
        const Bytes data = qeltest::randomBytes(97, length + 1000);
        RC4_KEY peer;
        RC4_set_key(&peer, int(length > 256 ? 256 : length), key.data());
        Bytes expected(data.size()), ours(data.size());
        RC4(&peer, data.size(), data.data(), expected.data());
        auto a = make(key);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(qelArcfourEncrypt(a.get(), ours.data(), uint32_t(ours.size()), data.data(), uint32_t(data.size())),
                  eqelSucceeded);
        ASSERT_EQ(ours, expected) << "key length " << length;
    }
    const Bytes key = qeltest::randomBytes(16, 7);
    const Bytes data = qeltest::randomBytes(1 << 20, 8);
    RC4_KEY peer;
    RC4_set_key(&peer, 16, key.data());
    Bytes expected(data.size());
    RC4(&peer, data.size(), data.data(), expected.data());
    auto a = make(key);
    Bytes ours = data;
    size_t at = 0;
    for (uint32_t piece = 0; at < data.size(); ++piece) {
        const size_t n = std::min<size_t>(piece % 301, data.size() - at);
        switch (piece % 3) {
            case 0:
                ASSERT_EQ(qelArcfourEncrypt(a.get(), &ours[at], uint32_t(n), &data[at], uint32_t(n)), eqelSucceeded);
                break;
            case 1:
                qelArcfourEncryptNoDest(a.get(), &ours[at], uint32_t(n));
                break;
            default:
                for (size_t k = 0; k < n; ++k) ours[at + k] ^= qelArcfourProcess(a.get());
        }
        at += n;
    }
    EXPECT_EQ(ours, expected);
}
#endif

TEST(Arcfour, RefusedKeysAndSizes) {
    const uint8_t key[1] = {1};
    EXPECT_EQ(qelAllocArcfour(nullptr, 5), nullptr);
    EXPECT_EQ(qelAllocArcfour(key, 0), nullptr);
    EXPECT_EQ(qelAllocArcfour2Byte(nullptr, 5), nullptr);
    EXPECT_EQ(qelAllocArcfour2Byte(key, 0), nullptr);
    EXPECT_EQ(qelFreeArcfour(nullptr), eqelFailed);
    EXPECT_EQ(qelFreeArcfour2Byte(nullptr), eqelFailed);
    {
        qeltest::AllocationFailure fail(1);
        EXPECT_EQ(qelAllocArcfour(key, 1), nullptr);
    }

    // Byte variant: refusals and empty calls leave record and data alone.
    auto a = make(bytesOf("key"));
    EXPECT_EQ(a->mI, 0);
    EXPECT_EQ(a->mJ, 0);
    const QEL_ARCFOUR before = *a;
    Bytes src(9, 0x11), dst(9, 0x22);
    EXPECT_EQ(qelArcfourEncrypt(a.get(), dst.data(), 8, src.data(), 9), eqelBufferTooSmall);
    EXPECT_EQ(qelArcfourEncrypt(a.get(), dst.data(), 0, src.data(), 0xFFFFFFFFu), eqelBufferTooSmall);
    EXPECT_EQ(qelArcfourEncrypt(a.get(), dst.data(), 9, src.data(), 0), eqelSucceeded);
    qelArcfourEncryptNoDest(a.get(), dst.data(), 0);
    EXPECT_EQ(std::memcmp(&before, a.get(), sizeof before), 0);
    EXPECT_EQ(dst, Bytes(9, 0x22));

    // 16-bit variant: the size first, then the odd length.
    auto w = make2(bytesOf("key"));
    EXPECT_EQ(w->mI, 0);
    EXPECT_EQ(w->mJ, 0);
    const auto saved = std::make_unique<QEL_ARCFOUR2BYTE>(*w);
    const struct {
        uint32_t dstSize, srcLength;
        QEL_RESULT result;
    } cases[] = {{8, 9, eqelBufferTooSmall}, {9, 9, eqelArgumentError}, {16, 9, eqelArgumentError},
                 {8, 10, eqelBufferTooSmall}, {0, 0xFFFFFFFFu, eqelBufferTooSmall},
                 {0xFFFFFFFFu, 0xFFFFFFFFu, eqelArgumentError}};
    for (const auto& c : cases)
        EXPECT_EQ(qelArcfour2ByteEncrypt(w.get(), dst.data(), c.dstSize, src.data(), c.srcLength), c.result)
            << c.dstSize << " " << c.srcLength;
    EXPECT_EQ(qelArcfour2ByteEncryptNoDest(w.get(), dst.data(), 3), eqelArgumentError);
    EXPECT_EQ(qelArcfour2ByteEncryptNoDest(w.get(), dst.data(), 0xFFFFFFFFu), eqelArgumentError);
    EXPECT_EQ(qelArcfour2ByteEncryptNoDest(w.get(), dst.data(), 0), eqelSucceeded);
    EXPECT_EQ(std::memcmp(saved.get(), w.get(), sizeof *saved), 0);
    EXPECT_EQ(dst, Bytes(9, 0x22));
}

// The 16-bit variant as its definition reads: the key expanded to 65,535
// values, j from 255, and a generation step modulo 65,536 in which index
// 65,535 stands for entry 0.
struct Model2 {
    std::vector<uint16_t> s = std::vector<uint16_t>(65535);
    uint32_t i = 0, j = 0;
    Model2(const Bytes& key, uint32_t jStart = 255) {
        std::vector<uint16_t> k(65535);
        for (uint32_t n = 0; n < 65535; ++n) {
            s[n] = uint16_t(n);
            k[n] = key[n % key.size()];
        }
        for (uint32_t n = 0, jj = jStart; n < 65535; ++n) {
            jj = (jj + s[n] + k[n]) % 256;
            std::swap(s[n], s[jj]);
        }
    }
    uint16_t& at(uint32_t index) { return s[index == 65535 ? 0 : index]; }
    uint16_t next() {
        i = (i + 1) % 65536;
        j = (j + at(i)) % 65536;
        std::swap(at(i), at(j));
        return at((at(i) + at(j)) % 65536);
    }
};

TEST(Arcfour2Byte, FollowsItsDefinitionPastIndex65535) {
    for (const Bytes& key : {bytesOf("k"), qeltest::randomBytes(40, 3), qeltest::randomBytes(300, 4)}) {
        Model2 model(key);
        auto w = make2(key);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(std::memcmp(w->mS, model.s.data(), 65535 * 2), 0);
        // The schedule starts j at 255: a start at 0 gives another table.
        EXPECT_NE(Model2(key, 0).s, model.s);
        // Past the 65,535th word, through all three functions; on a zero
        // buffer word k lands low byte first at offset 2k.
        Bytes buffer(2 * 70000);
        ASSERT_EQ(qelArcfour2ByteEncrypt(w.get(), buffer.data(), 60000, buffer.data(), 60000), eqelSucceeded);
        ASSERT_EQ(qelArcfour2ByteEncryptNoDest(w.get(), buffer.data() + 60000, 60000), eqelSucceeded);
        for (size_t at = 120000; at < buffer.size(); at += 2) {
            const uint16_t v = qelArcfour2ByteProcess(w.get());
            buffer[at] = uint8_t(v);
            buffer[at + 1] = uint8_t(v >> 8);
        }
        for (size_t k = 0; k < 70000; ++k) {
            const uint16_t v = model.next();
            ASSERT_EQ(buffer[2 * k], uint8_t(v)) << k;
            ASSERT_EQ(buffer[2 * k + 1], uint8_t(v >> 8)) << k;
        }
        EXPECT_EQ(w->mI, model.i);
        EXPECT_EQ(w->mJ, model.j);
        // Still a permutation of 0 to 65,534.
        std::vector<bool> seen(65535);
        for (uint16_t v : std::vector<uint16_t>(w->mS, w->mS + 65535)) {
            ASSERT_LT(v, 65535);
            seen[v] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 65535);
    }
}

TEST(Arcfour, TwoRecordsOfOneKeyUndoEachOther) {
    const Bytes key = qeltest::randomBytes(13, 21);
    const Bytes data = qeltest::randomBytes(5000, 22);
    auto a = make(key), b = make(key);
    Bytes c(data.size());
    ASSERT_EQ(qelArcfourEncrypt(a.get(), c.data(), uint32_t(c.size()), data.data(), uint32_t(data.size())), eqelSucceeded);
    EXPECT_NE(c, data);
    qelArcfourEncryptNoDest(b.get(), c.data(), uint32_t(c.size()));
    EXPECT_EQ(c, data);

    auto w = make2(key), v = make2(key);
    ASSERT_EQ(qelArcfour2ByteEncrypt(w.get(), c.data(), uint32_t(c.size()), data.data(), uint32_t(data.size())),
              eqelSucceeded);
    EXPECT_NE(c, data);
    ASSERT_EQ(qelArcfour2ByteEncryptNoDest(v.get(), c.data(), uint32_t(c.size())), eqelSucceeded);
    EXPECT_EQ(c, data);
}

}  // namespace
