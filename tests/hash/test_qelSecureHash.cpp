// The protocol that all seven digests share, the dispatcher by identifier and
// its one-call digests, and (natively) OpenSSL as the oracle on random
// messages loaded in random pieces.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <string>

#include "digest_families.h"
#include "hash/qelSecureHash.h"
#include "qeltest.h"

namespace {

using digesttest::Bytes;
using digesttest::families;
using digesttest::Family;

// The digests of the empty message, through a context (with and without a
// zero-length Load) and through both Calculate functions.
TEST(SecureHash, EmptyMessageEverywhere) {
    // The loop pairs these rows with families() by index alone, so both must keep the same order.
    // The first three rows are all 32 digits long, so a mix-up among them would show only as a
    // wrong digest, not as a wrong length.
    const char* const expected[] = {
        "8350e5a3e24c153df2275c9f80692773",
        "31d6cfe0d16ae931b73c59d7e0c089c0",
        "d41d8cd98f00b204e9800998ecf8427e",
        "da39a3ee5e6b4b0d3255bfef95601890afd80709",
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
        "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
        "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
    };
    for (size_t i = 0; i < families().size(); ++i) {
        const Family& f = families()[i];
        // The text size counts the terminator: two hex digits for each digest byte and one zero
        // byte, so 16 bytes need 33 characters.
        std::string text(f.textSize(), '\0');
        void* c = f.alloc();
        ASSERT_NE(c, nullptr);
        // Neither init nor load has run on this context. A fresh one must already stand at the
        // start of a message.
        ASSERT_EQ(f.finalDigestStr(c, text.data(), f.textSize()), eqelSucceeded);
        EXPECT_STREQ(text.c_str(), expected[i]) << f.name;
        // Needed for the second check to mean anything: a finished context ignores Load, so
        // without init the old digest would come back whatever the zero-length Load did.
        f.init(c);
        f.load(c, "", 0);
        ASSERT_EQ(f.finalDigestStr(c, text.data(), f.textSize()), eqelSucceeded);
        EXPECT_STREQ(text.c_str(), expected[i]) << f.name;
        f.release(&c);
        ASSERT_EQ(qelSecureHashCalculateStringDigest(f.id, text.data(), f.textSize(), "", 0), eqelSucceeded);
        EXPECT_STREQ(text.c_str(), expected[i]) << f.name;
        Bytes bin(f.digestSize);
        // The text call above passes "" and this one a null pointer. With length 0 both have to
        // count as the empty message.
        ASSERT_EQ(qelSecureHashCalculateBinaryDigest(f.id, bin.data(), f.digestSize, nullptr, 0), eqelSucceeded);
        EXPECT_EQ(qeltest::hex(bin.data(), bin.size()), expected[i]) << f.name;
    }
}

// Around the places where the padding needs a second block, any split into
// Loads gives the digest of one Load.
TEST(SecureHash, AnySplitGivesTheSameDigest) {
    for (const Family& f : families()) {
        // With 64-byte blocks the padding takes one marker byte and 8 length bytes, so 55 bytes
        // still fit (55 + 1 + 8 = 64) and 56 spill into a second block. With 128-byte blocks and a
        // 16-byte length the edge is at 111 (111 + 1 + 16 = 128). 15 to 17 surround the 16-byte
        // block of MD2, and 300 spans several blocks of every size.
        for (size_t n : {1, 15, 16, 17, 55, 56, 57, 63, 64, 65, 111, 112, 113, 127, 128, 129, 300}) {
            // The length is also the seed, so a failure reported for some n can be repeated with
            // the same bytes.
            const Bytes m = qeltest::randomBytes(n, uint32_t(n));
            const Bytes whole = digesttest::digestWhole(f, m);
            EXPECT_EQ(digesttest::digestBytewise(f, m), whole) << f.name << " " << n;
            // Neither size divides a block, so the Load boundaries drift through the block and the
            // internal buffer is filled, topped up and carried over at changing offsets.
            for (uint32_t piece : {7u, 63u}) {
                std::vector<uint32_t> pieces(n / piece, piece);
                // The pieces must add up to n. For 300 and 63 that is four pieces of 63 and one of
                // 48; for 15 and 63 the division gives none and this remainder is the whole
                // message.
                if (n % piece) pieces.push_back(uint32_t(n % piece));
                EXPECT_EQ(digesttest::digestInPieces(f, m, pieces), whole) << f.name << " " << n << "/" << piece;
            }
        }
    }
}

// Final twice and Load after Final change nothing; Init starts a new message.
TEST(SecureHash, FinishedContextIgnoresLoadAndFinalUntilInit) {
    for (const Family& f : families()) {
        void* c = f.alloc();
        f.load(c, "abc", 3);
        f.final(c);
        Bytes first(f.digestSize), again(f.digestSize);
        ASSERT_EQ(f.digest(c, first.data(), f.digestSize), eqelSucceeded);
        f.final(c);
        // If these four bytes were absorbed, or the next final padded a second time, the digest
        // read below would differ from the first.
        f.load(c, "more", 4);
        f.final(c);
        ASSERT_EQ(f.digest(c, again.data(), f.digestSize), eqelSucceeded);
        EXPECT_EQ(again, first) << f.name;
        f.init(c);
        // A different message from "abc", so a stale digest left in the context or in the buffer
        // cannot pass the comparison.
        f.load(c, "message digest", 14);
        ASSERT_EQ(f.finalDigest(c, again.data(), f.digestSize), eqelSucceeded);
        EXPECT_EQ(again, digesttest::digestWhole(f, digesttest::bytesOf("message digest"))) << f.name;
        f.release(&c);
    }
}

// Short buffers are refused before anything is written; a buffer of exactly
// the size gets exactly the digest (or text and zero byte), nothing behind it.
TEST(SecureHash, ReadBufferRules) {
    for (const Family& f : families()) {
        void* c = f.alloc();
        f.load(c, "abc", 3);
        // The longest text is 129 bytes (64 digest bytes as hex and the terminator), so every
        // family leaves at least 71 marker bytes that show a write past the end.
        Bytes buf(200, 0xee);
        const Bytes untouched = buf;
        // Reading before final is an error only for the families that set this flag. The others
        // skip the block, as no behaviour is fixed for them here. Both buffers are large enough,
        // so the refusal can come only from the unfinished state.
        if (f.refusesUnfinished) {
            EXPECT_EQ(f.digest(c, buf.data(), f.digestSize), eqelLogicError) << f.name;
            EXPECT_EQ(f.digestStr(c, reinterpret_cast<char*>(buf.data()), f.textSize()), eqelLogicError) << f.name;
            // The size comes first.
            EXPECT_EQ(f.digestStr(c, reinterpret_cast<char*>(buf.data()), f.textSize() - 1), eqelBufferTooSmall);
            EXPECT_EQ(buf, untouched) << f.name;
        }
        f.final(c);
        // The context is finished now, which leaves the missing byte as the only reason to refuse.
        EXPECT_EQ(f.digest(c, buf.data(), f.digestSize - 1), eqelBufferTooSmall) << f.name;
        EXPECT_EQ(f.digestStr(c, reinterpret_cast<char*>(buf.data()), f.textSize() - 1), eqelBufferTooSmall);
        EXPECT_EQ(buf, untouched) << f.name;

        ASSERT_EQ(f.digest(c, buf.data(), f.digestSize), eqelSucceeded);
        const Bytes digest(buf.begin(), buf.begin() + f.digestSize);
        EXPECT_TRUE(std::all_of(buf.begin() + f.digestSize, buf.end(), [](uint8_t b) { return b == 0xee; }));
        // The markers are restored because the digest just written would otherwise hide what the
        // text call writes.
        buf = untouched;
        // The size passed is the whole buffer, not the text size, to show that the spare room is
        // neither filled nor cleared.
        ASSERT_EQ(f.digestStr(c, reinterpret_cast<char*>(buf.data()), 200), eqelSucceeded);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data())), qeltest::hex(digest.data(), digest.size()));
        EXPECT_EQ(buf[f.textSize() - 1], 0);
        EXPECT_EQ(buf[f.textSize()], 0xee) << f.name;  // no more than the text size is written
        f.release(&c);
    }
}

// Release takes the address of the caller's pointer so that it can null it. A null address and a
// null pointer both give eqelFailed, so releasing the same variable twice is reported rather than
// freeing the block again.
TEST(SecureHash, ReleaseRefusesNullAndClearsThePointer) {
    for (const Family& f : families()) {
        EXPECT_EQ(f.release(nullptr), eqelFailed);
        void* c = nullptr;
        EXPECT_EQ(f.release(&c), eqelFailed);
        c = f.alloc();
        EXPECT_EQ(f.release(&c), eqelSucceeded);
        EXPECT_EQ(c, nullptr);
    }
}

TEST(SecureHash, CalculateRefusesUnknownIdentifiersAndShortBuffers) {
    char buf[200];
    for (uint32_t id : {3u, 16u, 21u, 0xFFFFFFFFu}) {
        // Refilled for each identifier. The buffer is large enough for any digest, so a failure
        // comes from the identifier, and a surviving 'x' in every byte shows that nothing was
        // written.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(qelSecureHashCalculateBinaryDigest(id, buf, sizeof buf, "abc", 3), eqelFailed) << id;
        EXPECT_EQ(qelSecureHashCalculateStringDigest(id, buf, sizeof buf, "abc", 3), eqelFailed) << id;
        EXPECT_TRUE(std::all_of(buf, buf + sizeof buf, [](char c) { return c == 'x'; }));
        EXPECT_EQ(qelAllocSecureHash(id), nullptr);
    }
    // Both sides of each limit: for a 16-byte digest, 15 is refused and 16 accepted in binary, 32
    // refused and 33 accepted as text.
    for (const Family& f : families()) {
        EXPECT_EQ(qelSecureHashCalculateBinaryDigest(f.id, buf, f.digestSize - 1, "abc", 3), eqelBufferTooSmall);
        EXPECT_EQ(qelSecureHashCalculateBinaryDigest(f.id, buf, f.digestSize, "abc", 3), eqelSucceeded);
        EXPECT_EQ(qelSecureHashCalculateStringDigest(f.id, buf, f.textSize() - 1, "abc", 3), eqelBufferTooSmall);
        EXPECT_EQ(qelSecureHashCalculateStringDigest(f.id, buf, f.textSize(), "abc", 3), eqelSucceeded);
        // The buffer still holds bytes of earlier calls, so this length is right only if the last
        // call wrote its own terminator.
        EXPECT_EQ(std::strlen(buf), 2 * f.digestSize);
    }
}

TEST(SecureHash, DispatcherRecord) {
    for (const Family& f : families()) {
        QEL_SECURE_HASH* h = qelAllocSecureHash(f.id);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->mAlgorithm, f.id);
        EXPECT_EQ(h->mDigestSize, f.digestSize);
        EXPECT_EQ(h->mDigestStrSize, f.textSize());
        // Allocation alone leaves the flag at 0. The first Load sets it, which is why no init call
        // is needed between the two.
        EXPECT_EQ(h->mInitialized, 0);
        qelSecureHashLoad(h, "abc", 3);  // initialises once first
        EXPECT_EQ(h->mInitialized, 1);
        qelSecureHashFinal(h);
        Bytes viaRecord(f.digestSize);
        ASSERT_EQ(qelSecureHashDigest(h, viaRecord.data(), f.digestSize), eqelSucceeded);
        EXPECT_EQ(viaRecord, digesttest::digestWhole(f, digesttest::bytesOf("abc"))) << f.name;
        EXPECT_EQ(qelFreeSecureHash(&h), eqelSucceeded);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(qelFreeSecureHash(&h), eqelFailed);
    }
}

#ifdef QELTEST_HAVE_PEERS
// Random messages of random lengths in random pieces against OpenSSL, for
// every digest it still has (all but MD2); MD5 also through the double load.
TEST(SecureHashOracle, RandomMessagesInRandomPieces) {
    // The fixed seed makes failures repeatable. Lengths, contents and splits all draw on this
    // generator, so an added or removed draw changes the cases that follow.
    std::mt19937 rng(4321);
    for (const Family& f : families()) {
        if (f.id == eqelSecureHashMD2) continue;
        for (size_t n : digesttest::interestingLengths(rng, 80)) {
            const Bytes m = qeltest::randomBytes(n, rng());
            const Bytes expected = digesttest::oracleDigest(f.id, m);
            // Checked before the comparisons, so that an oracle result of the wrong length ends
            // the test here instead of looking like a wrong digest.
            ASSERT_EQ(expected.size(), f.digestSize);
            EXPECT_EQ(digesttest::digestInPieces(f, m, digesttest::randomSplit(n, rng)), expected) << f.name << " " << n;
            Bytes once(f.digestSize);
            ASSERT_EQ(qelSecureHashCalculateBinaryDigest(f.id, once.data(), f.digestSize, m.data(), uint32_t(n)),
                      eqelSucceeded);
            EXPECT_EQ(once, expected) << f.name << " " << n;
            if (f.id == eqelSecureHashMD5) {
                // The same pieces into two contexts side by side, the second
                // fed the message reversed.
                const Bytes r(m.rbegin(), m.rend());
                QEL_MD5* c1 = qelAllocMD5();
                QEL_MD5* c2 = qelAllocMD5();
                // One offset serves both messages, because each call passes the same piece length
                // k for both. The contexts get different bytes, so state leaking from one into the
                // other would spoil a digest.
                size_t at = 0;
                for (uint32_t k : digesttest::randomSplit(n, rng)) {
                    qelMD5LoadDouble(c1, m.data() + at, k, c2, r.data() + at, k);
                    at += k;
                }
                Bytes d1(16), d2(16);
                qelMD5FinalDigest(c1, d1.data(), 16);
                qelMD5FinalDigest(c2, d2.data(), 16);
                EXPECT_EQ(d1, expected) << n;
                EXPECT_EQ(d2, digesttest::oracleDigest(eqelSecureHashMD5, r)) << n;
                qelFreeMD5(&c1);
                qelFreeMD5(&c2);
            }
        }
    }
}
#endif

}  // namespace
