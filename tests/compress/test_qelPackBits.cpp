// PackBits: the packets for minRun, the size rules, and a decoder that keeps
// to both buffers.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <random>
#include <vector>

#include "compress_support.h"
#include "qeltest.h"

namespace {

using compresstest::Kind;
using Bytes = std::vector<uint8_t>;

// The encoder a step at a time, as the format describes it.
Bytes oracleEncode(const Bytes& src, uint32_t minRun) {
    Bytes out;
    // The loop below emits nothing when there is no input, so the empty source gets its one packet
    // here: a literal header of length zero.
    if (src.empty()) return {0x00};
    size_t i = 0;
    const size_t n = src.size();
    while (i < n) {
        // A run is capped at 127 because its length shares a byte with the 0x80 flag. 300 equal
        // bytes therefore split into 127 + 127 + 46, and the last header is 0x80 + 46 = 0xAE.
        size_t count = 1;
        while (count < 127 && i + count < n && src[i + count] == src[i]) ++count;
        if (count >= minRun) {
            out.push_back(uint8_t(0x80 + count));
            out.push_back(src[i]);
            i += count;
            continue;
        }
        // No packet-worthy run starts at i, so bytes are gathered as a literal until one does.
        // After each step, run is the length of the equal stretch that ends at the byte after the
        // one just stepped over, or 1 if that byte differs or the source has ended.
        size_t steps = 0, run = 1;
        while (steps < 127 && i + steps < n && run < minRun) {
            const size_t at = i + steps;
            run = at + 1 < n && src[at] == src[at + 1] ? run + 1 : 1;
            ++steps;
        }
        // When a run stopped the scan, its last byte is not yet in steps, so the literal ends at
        // steps + 1 - run. For 41 42 43 43 43 43 44 with minRun 3, the scan stops at steps 4 and
        // run 3, leaving a literal of 2 before the 43s. The result is at least 1, as a run
        // starting at i was taken above, so i always advances.
        const size_t literal = run >= minRun ? steps + 1 - run : steps;
        out.push_back(uint8_t(literal));
        out.insert(out.end(), src.begin() + i, src.begin() + i + literal);
        i += literal;
    }
    return out;
}

// Encodes with the library and returns just the packets, cut to the size the encoder put in h. The
// encoder wants a destination of at least twice the source; the extra byte is room for the single
// 0x00 of an empty source. The check is EXPECT because ASSERT cannot be used in a function that
// returns a value.
Bytes encode(const Bytes& src, uint32_t minRun, QEL_RLE_PACKBITS_HEADER* h) {
    Bytes dst(src.size() * 2 + 1);
    EXPECT_EQ(qelRLEPackBitsEncode(h, dst.data(), uint32_t(dst.size()), src.data(),
                                   uint32_t(src.size()), minRun),
              eqelSucceeded);
    dst.resize(h->mCompressedSize);
    return dst;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Each hand-written packet list is checked three ways: against the library, against oracleEncode,
// and by decoding it back to the source. This ties the oracle to known bytes before the next test
// relies on it.
TEST(PackBits, KnownPackets) {
    // 200 bytes without a repeat can form no run, so the literal limit alone splits them, into 127
    // + 73.
    Bytes distinct(200);
    for (int i = 0; i < 200; ++i) distinct[i] = uint8_t(i);
    const struct {
        Bytes src;
        uint32_t minRun;
        Bytes expected;
    } cases[] = {
        {{0x41, 0x42, 0x43, 0x43, 0x43, 0x43, 0x44}, 3, {0x02, 0x41, 0x42, 0x84, 0x43, 0x01, 0x44}},
        {{0x41, 0x42, 0x42}, 3, {0x03, 0x41, 0x42, 0x42}},
        {Bytes(300, 0x62), 3, {0xFF, 0x62, 0xFF, 0x62, 0xAE, 0x62}},
        {distinct, 3,
         concat({{127}, Bytes(distinct.begin(), distinct.begin() + 127), {73},
                 Bytes(distinct.begin() + 127, distinct.end())})},
        {{0x41, 0x41, 0x41, 0x41, 0x42}, 5, {0x05, 0x41, 0x41, 0x41, 0x41, 0x42}},
        {{}, 3, {0x00}},
        {{0x41, 0x41, 0x41}, 0x103, {0x83, 0x41}},  // only the low byte of minRun counts
    };
    for (const auto& c : cases) {
        QEL_RLE_PACKBITS_HEADER h{};
        EXPECT_EQ(encode(c.src, c.minRun, &h), c.expected);
        // The oracle uses minRun as given, so the mask to the low byte is applied here: 0x103
        // becomes 3.
        EXPECT_EQ(oracleEncode(c.src, c.minRun & 0xFF), c.expected);
        EXPECT_EQ(h.mOriginSize, c.src.size());
        EXPECT_EQ(h.mMinRun, int32_t(c.minRun & 0xFF));
        // The spare byte keeps out.data() a real address when the source is empty; it is left out
        // of the comparison below.
        Bytes out(c.src.size() + 1, 0xEE);
        ASSERT_EQ(qelRLEPackBitsDecode(&h, out.data(), uint32_t(c.src.size()), c.expected.data(),
                                       uint32_t(c.expected.size())),
                  eqelSucceeded);
        EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.src);
    }
}

TEST(PackBits, MatchesTheStepwiseEncoderAndRoundTrips) {
    uint32_t seed = 1;
    for (Kind kind : compresstest::kKinds) {
        // 126 to 129 lie around the 127-byte packet limit, and 8 and 9 around the minRun of 9:
        // nine equal bytes make a run, eight stay a literal.
        for (size_t n : {1, 2, 3, 8, 9, 126, 127, 128, 129, 1000, 65536}) {
            // The seed advances with each source, so no two share one, yet every execution of the
            // test repeats the same data.
            const Bytes src = compresstest::make(kind, n, seed++);
            for (uint32_t minRun : {3u, 4u, 9u, 127u}) {
                QEL_RLE_PACKBITS_HEADER h{};
                const Bytes packed = encode(src, minRun, &h);
                ASSERT_EQ(packed, oracleEncode(src, minRun))
                    << compresstest::name(kind) << " " << n << " minRun " << minRun;
                Bytes out(n);
                ASSERT_EQ(qelRLEPackBitsDecode(&h, out.data(), uint32_t(n), packed.data(),
                                               uint32_t(packed.size())),
                          eqelSucceeded);
                ASSERT_EQ(out, src);
            }
        }
    }
}

TEST(PackBits, SizeRulesAndArguments) {
    const Bytes src(10, 0x11);
    Bytes dst(20);
    // Recognizable values, so that the checks after the refused calls can tell that the origin and
    // compressed sizes were not touched.
    QEL_RLE_PACKBITS_HEADER h{7, 8, 9};
    // The accepted range is 3 to 127; 2 and 128 are the nearest values outside it.
    for (uint32_t minRun : {2u, 128u, 0u, 255u})
        EXPECT_EQ(qelRLEPackBitsEncode(&h, dst.data(), 20, src.data(), 10, minRun), eqelArgumentError);
    // Ten source bytes need a destination of 20, even though these ten would pack into two.
    EXPECT_EQ(qelRLEPackBitsEncode(&h, dst.data(), 19, src.data(), 10, 3), eqelArgumentError);
    // A source of 2 GiB or more needs more than any 32-bit destination.
    EXPECT_EQ(qelRLEPackBitsEncode(&h, dst.data(), 0xFFFFFFFFu, src.data(), 0x80000000u, 3),
              eqelArgumentError);
    EXPECT_EQ(h.mOriginSize, 7u);
    EXPECT_EQ(h.mCompressedSize, 8u);
    // An empty source still needs one byte for its 0x00 packet, so zero capacity has its own
    // result here, not the argument error of the other short destinations.
    EXPECT_EQ(qelRLEPackBitsEncode(&h, nullptr, 0, nullptr, 0, 3), eqelBufferTooSmall);
    EXPECT_EQ(qelRLEPackBitsEncode(nullptr, dst.data(), 20, src.data(), 10, 3), eqelArgumentError);
    EXPECT_EQ(qelRLEPackBitsEncode(&h, nullptr, 20, src.data(), 10, 3), eqelArgumentError);
    EXPECT_EQ(qelRLEPackBitsEncode(&h, dst.data(), 20, nullptr, 10, 3), eqelArgumentError);

    // The decoder checks below need this valid header and its packets: ten equal bytes become 0x8A
    // 0x11, so mCompressedSize is 2.
    ASSERT_EQ(qelRLEPackBitsEncode(&h, dst.data(), 20, src.data(), 10, 3), eqelSucceeded);
    Bytes out(10);
    // Copied after the successful encode, so that mMinRun is the one field wrong in the calls that
    // use it.
    QEL_RLE_PACKBITS_HEADER bad = h;
    EXPECT_EQ(qelRLEPackBitsDecode(&h, out.data(), 9, dst.data(), h.mCompressedSize), eqelArgumentError);
    EXPECT_EQ(qelRLEPackBitsDecode(&h, out.data(), 10, dst.data(), h.mCompressedSize - 1), eqelArgumentError);
    for (int32_t minRun : {2, 128, -1}) {
        bad.mMinRun = minRun;
        EXPECT_EQ(qelRLEPackBitsDecode(&bad, out.data(), 10, dst.data(), h.mCompressedSize), eqelArgumentError);
    }
    EXPECT_EQ(qelRLEPackBitsDecode(nullptr, out.data(), 10, dst.data(), 2), eqelArgumentError);
    EXPECT_EQ(qelRLEPackBitsDecode(&h, nullptr, 10, dst.data(), 2), eqelArgumentError);
    EXPECT_EQ(qelRLEPackBitsDecode(&h, out.data(), 10, nullptr, 2), eqelArgumentError);

    QEL_RLE* rle = qelAllocRLE();
    ASSERT_NE(rle, nullptr);
    EXPECT_EQ(Bytes(rle->mReserved, rle->mReserved + 256), Bytes(256, 0));
    // Freeing takes the pointer's address and sets it to null, which is why a second call on the
    // same variable reports failure instead of freeing twice.
    EXPECT_EQ(qelFreeRLE(&rle), eqelSucceeded);
    EXPECT_EQ(rle, nullptr);
    EXPECT_EQ(qelFreeRLE(&rle), eqelFailed);
    EXPECT_EQ(qelFreeRLE(nullptr), eqelFailed);
}

// The destination test the encoder makes before anything else: on 32-bit
// targets the overflow check of the two halves, which lets some wrapping
// ranges through (they then fail the size check, as the source is as large
// as the destination: nothing is written); on 64-bit targets the exact wrap.
TEST(PackBits, DestinationAddressTest) {
    // One byte is enough although c.size is passed as the source size, because every case is
    // expected to be refused before any data is read.
    const uint8_t src[1] = {0};
    struct Case {
        uintptr_t address;
        uint32_t size;
        QEL_RESULT result;
    };
    const Case cases32[] = {{0x80000001u, 0x7FFFFFFFu, eqelFailed},
                            {0x7FFFFFFFu, 0x80000001u, eqelFailed},
                            {0xFFFFFFF0u, 0xFFFFFFF0u, eqelFailed},
                            {0xF0000000u, 0x20000000u, eqelArgumentError},  // wraps, not caught
                            {0x80000000u, 0x7FFFFFFFu, eqelArgumentError}};
    // On 64 bits, top - 10 plus 100 wraps and fails. Top - 100 plus 100 lands exactly on the last
    // address, so it passes this test and is refused for its size, 100 where 200 is needed.
    const Case cases64[] = {{~uintptr_t(0) - 10, 100, eqelFailed},
                            {~uintptr_t(0) - 0x1000u, 0xFFFFFFF0u, eqelFailed},
                            {~uintptr_t(0) - 100, 100, eqelArgumentError}};
    const bool narrow = sizeof(uintptr_t) == 4;
    // The two tables are arrays of different lengths, so they are copied into vectors to give both
    // branches one type.
    for (const Case& c : narrow ? std::vector<Case>(std::begin(cases32), std::end(cases32))
                                : std::vector<Case>(std::begin(cases64), std::end(cases64))) {
        QEL_RLE_PACKBITS_HEADER h{};
        EXPECT_EQ(qelRLEPackBitsEncode(&h, reinterpret_cast<void*>(c.address), c.size, src, c.size, 3), c.result)
            << std::hex << c.address << " " << c.size;
    }
}

// Decoding stops at the damage but keeps what was written before it, so each case lists both the
// result and the expected prefix.
TEST(PackBits, DamagedPackets) {
    const struct {
        Bytes packets;
        uint32_t origin;
        QEL_RESULT result;
        Bytes written;
    } cases[] = {
        {{0x80, 0x41, 0x82, 0x42}, 2, eqelSucceeded, {0x42, 0x42}},  // 0x80: nothing
        {{0x00, 0x01, 0x43}, 1, eqelSucceeded, {0x43}},
        {{0x03, 0x41, 0x42}, 3, eqelFormatError, {}},                 // literal past the source
        {{0x01, 0x41, 0x85}, 6, eqelFormatError, {0x41}},             // run without its byte
        {{0x85, 0x41}, 3, eqelFormatError, {0x41, 0x41, 0x41}},       // more than the origin size
        {{0x04, 1, 2, 3, 4}, 2, eqelFormatError, {1, 2}},
        {{0x82, 0x41}, 5, eqelFormatError, {0x41, 0x41}},             // fewer than promised
    };
    for (const auto& c : cases) {
        // mCompressedSize is 0 although packets follow, and the decoder accepts that; the size
        // test above shows a source shorter than this field being refused.
        QEL_RLE_PACKBITS_HEADER h{c.origin, 0, 3};
        Bytes out(c.origin + 4, 0xEE);
        EXPECT_EQ(qelRLEPackBitsDecode(&h, out.data(), c.origin, c.packets.data(), uint32_t(c.packets.size())),
                  c.result);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.written.size()), c.written);
        // The first byte after the promised size must keep its filler: a run of 5 into an origin
        // size of 3 writes three bytes and leaves out[3] at 0xEE.
        EXPECT_EQ(out[c.origin], 0xEE);
    }
    // Random packets: no read or write outside the buffers (asan watches).
    std::mt19937 rng(3);
    for (int round = 0; round < 500; ++round) {
        const Bytes packets = compresstest::make(Kind::Random, rng() % 300, round);
        const uint32_t origin = rng() % 2000;
        QEL_RLE_PACKBITS_HEADER h{origin, 0, 3};
        // Sized to exactly origin, with no filler, so that a write past the end leaves the
        // allocation, where asan can report it.
        Bytes out(origin);
        const QEL_RESULT r = qelRLEPackBitsDecode(&h, out.data(), origin, packets.data(), uint32_t(packets.size()));
        EXPECT_TRUE(r == eqelSucceeded || r == eqelFormatError);
    }
}

}  // namespace
