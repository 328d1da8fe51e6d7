// LZSS: exact groups from the tree's matches, the limit and destination tests
// in their order, and a decoder that stays inside both buffers.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "compress_support.h"
#include "lzss_plain.h"
#include "qeltest.h"

namespace {

using compresstest::bytes;
using compresstest::Kind;
using Bytes = std::vector<uint8_t>;

// The encoder copies this signature into the header, and the decoder compares the header's copy
// with its own argument, which is why kSig + 1 must give eqelFailed further down.
constexpr uint32_t kSig = 0x4C5A5353;

// Owns one codec object for the length of a test. The destructor skips a null p because releasing
// nothing answers eqelFailed. Hand out p and never copy the struct: two copies would release the
// same object.
struct Lzss {
    Lzss() : p(qelAllocLZSS()) {}
    ~Lzss() {
        if (p) qelFreeLZSS(&p);
    }
    QEL_LZSS* p;
};

// The decoder as the format defines it: a 4,096-byte ring of zeros written
// from 4,080 on, references copied a byte at a time through the ring.
struct Decoded {
    QEL_RESULT result;
    Bytes out;
};
// Walks the stream item by item. One flag byte governs the next eight items, lowest bit first: 1
// is a literal byte, 0 a two-byte reference. When the data ends early, the bytes decoded so far
// stay in out, so the tests can compare partial output as well.
Decoded oracleDecode(const Bytes& src, uint32_t originSize) {
    uint8_t ring[4096] = {};
    uint32_t r = 4080, at = 0, flags = 0;
    Decoded d{eqelSucceeded, {}};
    auto put = [&](uint8_t b) {
        d.out.push_back(b);
        ring[r] = b;
        r = (r + 1) & 4095;
    };
    while (d.out.size() < originSize) {
        // The 0xFF00 put in with a flag byte counts its items. Bit 8 stays set for seven shifts
        // and is clear after the eighth, which loads the next flag byte. Starting from 0 makes the
        // first pass load at once.
        if (((flags >>= 1) & 0x100) == 0) {
            if (at >= src.size()) return d.result = eqelFormatError, d;
            flags = src[at++] | 0xFF00u;
        }
        if (flags & 1) {
            if (at >= src.size()) return d.result = eqelFormatError, d;
            put(src[at++]);
        } else {
            if (at + 2 > src.size()) return d.result = eqelFormatError, d;
            // For the bytes 0xF0 0xF2 the position is 0xF0 | 0xF00 = 4080, where the ring's first
            // output byte lies, and the length is 2 + 3 = 5.
            const uint32_t pos = src[at] | (uint32_t(src[at + 1] & 0xF0) << 4);
            const uint32_t len = (src[at + 1] & 0x0F) + 3;
            at += 2;
            // Each byte is read from the ring after the one before it was stored, so a reference
            // may run into its own output: after "AB", position 4080 and length 5 give "ABABA".
            // Reaching originSize inside a reference just ends the copy and is no error.
            for (uint32_t k = 0; k < len && d.out.size() < originSize; ++k) put(ring[(pos + k) & 4095]);
        }
    }
    return d;
}

Bytes encode(QEL_LZSS* p, const Bytes& src, QEL_LZSS_HEADER* h) {
    // The longest outcome is all literals, with one flag byte for every eight of them. The extra
    // 16 cover the rounding and the rule that the data must be strictly shorter than the buffer: 7
    // source bytes get 7 + 16 = 23, and need at most 8.
    Bytes dst(src.size() * 9 / 8 + 16);
    EXPECT_EQ(qelLZSSEncode(p, h, dst.data(), uint32_t(dst.size()), src.data(), uint32_t(src.size()),
                            0xFFFFFFFFu, kSig),
              eqelSucceeded);
    dst.resize(h->mCompressedSize);
    return dst;
}

TEST(LZSS, KnownStreams) {
    // In the last case 0xBF has only bit 6 clear: six literals "hello ", then 0xF0 0xF9 copies 9 +
    // 3 = 12 bytes from 4080, then the literal w; 0x0F opens a second group of four literals. The
    // 20 zeros need no literal, since the ring starts out as zeros: a reference of 16 bytes, then
    // one of 4.
    const struct {
        Bytes src;
        Bytes expected;
    } cases[] = {
        {bytes("A"), {0x01, 0x41}},
        {bytes("ABABABA"), {0x03, 0x41, 0x42, 0xF0, 0xF2}},
        {Bytes(20, 0), {0x00, 0xE0, 0xFD, 0xFF, 0xF1}},
        {bytes("hello hello hello world"),
         {0xBF, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x20, 0xF0, 0xF9, 0x77, 0x0F, 0x6F, 0x72, 0x6C, 0x64}},
    };
    Lzss lzss;
    for (const auto& c : cases) {
        QEL_LZSS_HEADER h{};
        EXPECT_EQ(encode(lzss.p, c.src, &h), c.expected);
        EXPECT_EQ(h.mSignature, kSig);
        EXPECT_EQ(h.mOriginSize, c.src.size());
        EXPECT_EQ(h.mCompressedSize, c.expected.size());
        Bytes out(c.src.size());
        ASSERT_EQ(qelLZSSDecode(lzss.p, &h, out.data(), uint32_t(out.size()), c.expected.data(),
                                uint32_t(c.expected.size()), kSig),
                  eqelSucceeded);
        EXPECT_EQ(out, c.src);
    }
}

// Every size of the first look-ahead, then many sizes and kinds; the decoder
// also agrees with the ring-based one.
TEST(LZSS, RoundTripsAndMatchesTheByteWiseTrees) {
    Lzss lzss;
    auto oracle = std::make_unique<compresstest::PlainLzssEncoder>();
    uint32_t seed = 1;
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 16; ++n) sizes.push_back(n);
    for (size_t n : {17, 100, 4095, 4096, 4097, 4111, 20000, 200000}) sizes.push_back(n);
    for (Kind kind : compresstest::kKinds) {
        for (size_t n : sizes) {
            const Bytes src = compresstest::make(kind, n, seed++);
            QEL_LZSS_HEADER h{};
            const Bytes packed = encode(lzss.p, src, &h);
            Bytes out(n);
            ASSERT_EQ(qelLZSSDecode(lzss.p, &h, out.data(), uint32_t(n), packed.data(),
                                    uint32_t(packed.size()), kSig),
                      eqelSucceeded);
            ASSERT_EQ(out, src) << compresstest::name(kind) << " " << n;
            // Decoding with the ring shows that the packed bytes keep to the format, not just that
            // the library can read its own output. Sizes 4097 and 4111 overwrite the oldest bytes
            // of the ring.
            if (n < 5000) ASSERT_EQ(oracleDecode(packed, uint32_t(n)).out, src);
            if (n <= 20000) ASSERT_EQ(packed, oracle->encode(src)) << compresstest::name(kind) << " " << n;
        }
    }
}

TEST(LZSS, LimitAndDestinationTests) {
    Lzss lzss;
    for (size_t n : {7u, 23u, 5000u}) {  // a last group that is incomplete, or not
        const Bytes src = compresstest::make(Kind::Text, n, uint32_t(n));
        QEL_LZSS_HEADER h{};
        const Bytes packed = encode(lzss.p, src, &h);
        const uint32_t size = uint32_t(packed.size());
        Bytes dst(size + 1);
        // Recognisable values: after the three refused calls all of them must still be there.
        QEL_LZSS_HEADER e{1, 2, 3};
        // The data must be strictly shorter than both.
        EXPECT_EQ(qelLZSSEncode(lzss.p, &e, dst.data(), size + 1, src.data(), uint32_t(n), size, kSig),
                  eqelNotProcessed);
        EXPECT_EQ(qelLZSSEncode(lzss.p, &e, dst.data(), size, src.data(), uint32_t(n), size + 1, kSig),
                  eqelBufferTooSmall);
        // Both tests fail here, and eqelNotProcessed shows that the limit is tested before the
        // destination size.
        EXPECT_EQ(qelLZSSEncode(lzss.p, &e, dst.data(), size, src.data(), uint32_t(n), size, kSig),
                  eqelNotProcessed);
        EXPECT_EQ(e.mSignature, 1u);
        EXPECT_EQ(e.mOriginSize, 2u);
        EXPECT_EQ(e.mCompressedSize, 3u);
        EXPECT_EQ(qelLZSSEncode(lzss.p, &e, dst.data(), size + 1, src.data(), uint32_t(n), size + 1, kSig),
                  eqelSucceeded);
        EXPECT_EQ(Bytes(dst.begin(), dst.begin() + size), packed);
    }
    // An empty source: nothing written, and a header that decodes to nothing.
    QEL_LZSS_HEADER e{1, 2, 3};
    uint8_t byte = 0x5A;
    // Zero bytes are strictly shorter than the limit and the destination of 1 each, so the call
    // passes the usual tests. The null source is accepted because its size is 0; with size 1 it is
    // refused below.
    EXPECT_EQ(qelLZSSEncode(lzss.p, &e, &byte, 1, nullptr, 0, 1, kSig), eqelSucceeded);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(e.mOriginSize, 0u);
    EXPECT_EQ(e.mCompressedSize, 0u);
    EXPECT_EQ(qelLZSSDecode(lzss.p, &e, nullptr, 0, nullptr, 0, kSig), eqelSucceeded);

    EXPECT_EQ(qelLZSSEncode(nullptr, &e, &byte, 1, "A", 1, 9, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZSSEncode(lzss.p, nullptr, &byte, 1, "A", 1, 9, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZSSEncode(lzss.p, &e, nullptr, 1, "A", 1, 9, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZSSEncode(lzss.p, &e, &byte, 1, nullptr, 1, 9, kSig), eqelArgumentError);
}

TEST(LZSS, DecoderResults) {
    Lzss lzss;
    const Bytes src = compresstest::make(Kind::Text, 3000, 4);
    QEL_LZSS_HEADER h{};
    const Bytes packed = encode(lzss.p, src, &h);
    const uint32_t csize = uint32_t(packed.size());
    Bytes out(3000, 0xEE);
    EXPECT_EQ(qelLZSSDecode(lzss.p, &h, out.data(), 2999, packed.data(), csize, kSig), eqelBufferTooSmall);
    EXPECT_EQ(out, Bytes(3000, 0xEE));
    EXPECT_EQ(qelLZSSDecode(lzss.p, &h, out.data(), 3000, packed.data(), csize, kSig + 1), eqelFailed);
    EXPECT_EQ(qelLZSSDecode(nullptr, &h, out.data(), 3000, packed.data(), csize, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZSSDecode(lzss.p, nullptr, out.data(), 3000, packed.data(), csize, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZSSDecode(lzss.p, &h, nullptr, 3000, packed.data(), csize, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZSSDecode(lzss.p, &h, out.data(), 3000, nullptr, csize, kSig), eqelArgumentError);
    // Compressed data that ends early: every cut, the bytes before it exact.
    for (uint32_t cut : {0u, 1u, csize / 3, csize - 1}) {
        out.assign(3000, 0xEE);
        EXPECT_EQ(qelLZSSDecode(lzss.p, &h, out.data(), 3000, packed.data(), cut, kSig), eqelFormatError);
        // The oracle gets the same shortened data but the full origin size, so its out holds just
        // the bytes that can be decoded before the cut.
        const auto oracle = oracleDecode(Bytes(packed.begin(), packed.begin() + cut), 3000);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + oracle.out.size()), oracle.out);
    }
    // A reference of the longest nibble (18 bytes) reaching back into the
    // initial zeros and across the ring's wrap.
    const Bytes crafted = {0x7E, 0x41, 0x00, 0xFF, 0xF0, 0xFF, 0xFF, 0xF0, 0xF0};
    for (uint32_t origin : {1u, 19u, 40u, 57u}) {
        QEL_LZSS_HEADER c{kSig, origin, uint32_t(crafted.size())};
        const auto oracle = oracleDecode(crafted, origin);
        // One byte more than the decoder is told about; the 0xEE at out[origin] must survive.
        out.assign(origin + 1, 0xEE);
        EXPECT_EQ(qelLZSSDecode(lzss.p, &c, out.data(), origin, crafted.data(), uint32_t(crafted.size()), kSig),
                  oracle.result);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + oracle.out.size()), oracle.out);
        EXPECT_EQ(out[origin], 0xEE);
    }
}

// Random and damaged streams against the ring-based decoder.
TEST(LZSS, DamagedStreamsDecodeAsTheRingDoes) {
    Lzss lzss;
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        Bytes packed;
        uint32_t origin;
        // Odd rounds decode arbitrary bytes with an unrelated origin size, even rounds a real
        // stream with up to four bits flipped. Over the even rounds round % 5 runs 0, 2, 4, 1, 3,
        // so all five kinds take part.
        if (round % 2) {
            packed = compresstest::make(Kind::Random, rng() % 2000, round);
            origin = rng() % 12000;
        } else {
            const Bytes src = compresstest::make(compresstest::kKinds[round % 5], 1 + rng() % 9000, round);
            QEL_LZSS_HEADER h{};
            packed = encode(lzss.p, src, &h);
            for (int i = 0; i < 4; ++i) packed[rng() % packed.size()] ^= uint8_t(1 << (rng() % 8));
            origin = uint32_t(src.size()) + rng() % 3;
        }
        const auto oracle = oracleDecode(packed, origin);
        QEL_LZSS_HEADER h{kSig, origin, uint32_t(packed.size())};
        Bytes out(origin + 1, 0xEE);
        ASSERT_EQ(qelLZSSDecode(lzss.p, &h, out.data(), origin, packed.data(), uint32_t(packed.size()), kSig),
                  oracle.result)
            << round;
        ASSERT_EQ(Bytes(out.begin(), out.begin() + oracle.out.size()), oracle.out) << round;
        EXPECT_EQ(out[origin], 0xEE);
    }
}

TEST(LZSS, CreationAndRelease) {
    QEL_LZSS* p = qelAllocLZSS();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(qelFreeLZSS(&p), eqelSucceeded);
    EXPECT_EQ(p, nullptr);
    // The first release set p to null, so the second finds nothing to free and reports it instead
    // of releasing twice.
    EXPECT_EQ(qelFreeLZSS(&p), eqelFailed);
    EXPECT_EQ(qelFreeLZSS(nullptr), eqelFailed);
    qeltest::AllocationFailure failure(1);
    EXPECT_EQ(qelAllocLZSS(), nullptr);
}

}  // namespace
