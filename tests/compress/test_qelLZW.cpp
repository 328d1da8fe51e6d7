// LZW: the bit memory stream, exact code streams, the frozen dictionary, the
// decoder's cut-off and its answers to data no encoder writes.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <map>
#include <random>
#include <vector>

#include "compress/qelBitMemoryStream.h"
#include "compress_support.h"
#include "qeltest.h"

namespace {

using compresstest::bytes;
using compresstest::Kind;
using Bytes = std::vector<uint8_t>;

// The encoder stores this value in the header and the decoder checks it against its own argument;
// a difference answers eqelDigestMismatch and leaves the destination untouched.
constexpr uint32_t kSig = 0x4C5A5721;

// Owns one codec object for a scope. The size goes to qelAllocLZW; tests pass 1 to make the stream
// grow during a call. p can be null when an allocation is made to fail, so the destructor tests it
// first. Do not copy the struct, or the object is released twice.
struct Lzw {
    explicit Lzw(uint32_t size = 1024) : p(qelAllocLZW(size)) {}
    ~Lzw() {
        if (p) qelFreeLZW(&p);
    }
    QEL_LZW* p;
};

// ------------------------------------------------------------------ oracles

Bytes packCodes(const std::vector<uint32_t>& codes) {
    Bytes out;
    uint32_t acc = 0, n = 0;
    for (uint32_t c : codes) {
        for (int b = 14; b >= 0; --b) {
            acc = acc << 1 | ((c >> b) & 1);
            if (++n == 8) {
                out.push_back(uint8_t(acc));
                acc = n = 0;
            }
        }
    }
    // This last byte is written even when no bits are pending. Eight codes are 120 bits, or 15
    // full bytes, and the result still has a 16th byte of 0x00. The encoder under test must do the
    // same, so leaving it out for n == 0 would break the exact comparisons.
    out.push_back(uint8_t(acc << (8 - n)));
    return out;
}

// Keeps in w the code of the longest known string and extends it byte by byte; when the pair (w,
// byte) is unknown, it emits w and gives the pair the next code. "ABABABA" gives 65, 66, 256 (AB)
// and 258 (ABA). The source must not be empty, since src[0] is read without a test.
std::vector<uint32_t> oracleCodes(const Bytes& src) {
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> dict;
    uint32_t next = 256;
    std::vector<uint32_t> codes;
    uint32_t w = src[0];
    for (size_t i = 1; i < src.size(); ++i) {
        const auto it = dict.find({w, src[i]});
        if (it != dict.end()) {
            w = it->second;
            continue;
        }
        codes.push_back(w);
        // Codes have 15 bits, so 32767 is the last one that can be given out. After that nothing
        // is added or dropped, and the remaining input is coded with the entries that exist.
        if (next < 32768) dict[{w, src[i]}] = next++;
        w = src[i];
    }
    codes.push_back(w);
    return codes;
}

struct Decoded {
    QEL_RESULT result;
    Bytes out;  // the bytes written
};

// The decoder as the format defines it: strings by prefix chains, a
// single 0x00 for a code nothing defines yet, the output cut at dstSize; data
// that makes a chain loop or a string run past the origin size is refused.
Decoded oracleDecode(const Bytes& src, uint32_t originSize, uint32_t dstSize) {
    // 32768 is one above the largest code and marks the end of a chain. Entries not yet defined
    // hold that mark and a zero byte, so expanding one gives a single 0x00 without a special case.
    std::vector<uint32_t> prefix(32768, 32768);
    std::vector<uint8_t> byte(32768, 0);
    for (uint32_t i = 0; i < 256; ++i) byte[i] = uint8_t(i);
    uint32_t next = 256;
    uint64_t bit = 0;
    auto read = [&](uint32_t* code) {
        // A code is read whole or not at all. Left-over padding of fewer than 15 bits therefore
        // counts as the end of the data.
        if (bit + 15 > src.size() * 8ull) return false;
        uint32_t v = 0;
        for (int i = 0; i < 15; ++i, ++bit) v = v << 1 | ((src[bit / 8] >> (7 - bit % 8)) & 1);
        *code = v;
        return true;
    };
    auto str = [&](uint32_t code, Bytes* s) {
        s->clear();
        for (uint32_t k = code;; k = prefix[k]) {
            // There are 32,768 codes, so a chain without a loop ends with its 32,768th byte at the
            // latest. Needing one more means that some code came up twice.
            if (s->size() == 32768) return false;
            s->insert(s->begin(), byte[k]);
            if (prefix[k] == 32768) return true;
        }
    };
    const uint32_t limit = std::min(originSize, dstSize);
    Decoded d{eqelSucceeded, {}};
    // Bytes beyond the limit are dropped here, while remaining still counts the whole string.
    // Decoding thus goes on after the destination is full, and an error that lies behind the cut
    // still decides the result.
    auto put = [&](const Bytes& s) {
        for (uint8_t b : s)
            if (d.out.size() < limit) d.out.push_back(b);
    };
    auto insert = [&](uint32_t pre, uint8_t b) {
        if (next < 32768) {
            prefix[next] = pre;
            byte[next] = b;
            ++next;
        }
    };
    uint32_t code;
    if (!read(&code)) return {eqelFailed, {}};
    put({byte[code]});
    uint32_t prev = code, remaining = originSize - 1;
    Bytes s, sp;
    while (remaining > 0) {
        if (!read(&code)) return d.result = eqelFailed, d;
        if (code < next) {
            if (!str(code, &s) || s.size() > remaining) return d.result = eqelFormatError, d;
            // The new entry is the previous string plus the first byte of this one, the pair the
            // encoder added when it emitted the previous code.
            insert(prev, s[0]);
        } else {
            if (!str(prev, &sp)) return d.result = eqelFormatError, d;
            // The code has no entry yet, so the insert has to come before the lookup. If code
            // equals next, it names the very entry being made, whose string starts as the previous
            // one does. In 65, 66, 256, 258 the last code arrives with next at 258: the previous
            // string is "AB", so 258 becomes "ABA". A code above next still expands to one 0x00.
            insert(prev, sp[0]);
            if (!str(code, &s) || s.size() > remaining) return d.result = eqelFormatError, d;
        }
        put(s);
        remaining -= uint32_t(s.size());
        prev = code;
    }
    return d;
}

Bytes encode(QEL_LZW* p, const Bytes& src, int32_t option, QEL_LZW_HEADER* h) {
    // At worst every source byte costs one 15-bit code, a little under two bytes, and 16 more
    // cover the final byte for short sources.
    Bytes dst(src.size() * 2 + 16);
    EXPECT_EQ(qelLZWEncode(p, h, dst.data(), uint32_t(dst.size()), src.data(), uint32_t(src.size()),
                           0, kSig, option),
              eqelSucceeded);
    dst.resize(h->mCompressedSize);
    return dst;
}

// ------------------------------------------------------------------ bit memory stream

TEST(BitMemoryStream, GroupsOfBitsRoundTripMostSignificantFirst) {
    QEL_BIT_MEMORY_STREAM mbs{};
    mbs.mStream = qelAllocMemoryStream(1);
    ASSERT_EQ(qelBitMemoryStreamSeekByte(&mbs, 0, eqelBitMemoryStreamSeekSet), eqelSucceeded);
    std::mt19937 rng(7);
    std::vector<std::pair<uint32_t, uint32_t>> groups;
    for (int i = 0; i < 500; ++i) {
        // Widths run from 1 to 31, the range the reader accepts, as the test below shows by having
        // 0 and 32 refused. With 31 at most, the shift that builds the mask also stays within 32
        // bits.
        const uint32_t n = 1 + rng() % 31;
        groups.push_back({uint32_t(rng()) & ((1u << n) - 1), n});
        ASSERT_EQ(qelBitMemoryStreamWriteBits(&mbs, groups.back().first, n), eqelSucceeded);
    }
    ASSERT_EQ(qelBitMemoryStreamFlush(&mbs), eqelSucceeded);
    // 0x5 in three bits then a flush: 101 00000.
    uint64_t bits = 0;
    for (auto& g : groups) bits += g.second;
    // The flush adds a byte even when the bits end on a boundary, so 15 bits take 2 bytes and 16
    // bits take 3. This is the same rule as the final byte of packCodes.
    EXPECT_EQ(qelMemoryStreamGetSeekPoint(mbs.mStream), bits / 8 + 1);

    ASSERT_EQ(qelBitMemoryStreamSeekByte(&mbs, 0, eqelBitMemoryStreamSeekSet), eqelSucceeded);
    for (auto& g : groups) {
        uint32_t v = 0;
        ASSERT_EQ(qelBitMemoryStreamReadBits(&mbs, &v, g.second), eqelSucceeded);
        ASSERT_EQ(v, g.first);
    }
    qelFreeMemoryStream(&mbs.mStream);
}

TEST(BitMemoryStream, ExhaustedReadAndFailedAppendLeaveEverythingAsItWas) {
    QEL_BIT_MEMORY_STREAM mbs{};
    mbs.mStream = qelAllocMemoryStream(1);
    qelBitMemoryStreamSeekByte(&mbs, 0, eqelBitMemoryStreamSeekSet);
    ASSERT_EQ(qelBitMemoryStreamWriteBits(&mbs, 0x5, 3), eqelSucceeded);
    ASSERT_EQ(qelBitMemoryStreamFlush(&mbs), eqelSucceeded);
    EXPECT_EQ(mbs.mStream->mData[0], 0xA0);
    EXPECT_EQ(mbs.mWriteBitsLeft, 8u);

    // A write that needs the stream to grow, with the growth failing.
    const uint32_t at = qelMemoryStreamGetSeekPoint(mbs.mStream);
    const uint32_t size = mbs.mStream->mSize;
    // Two bits and then whole bytes never end on a byte boundary, so a partly filled write byte is
    // pending when the growth fails. Without it the checks of mWriteByte and mWriteBitsLeft would
    // have little to show.
    ASSERT_EQ(qelBitMemoryStreamWriteBits(&mbs, 0x3, 2), eqelSucceeded);
    while (qelMemoryStreamGetSeekPoint(mbs.mStream) < mbs.mStream->mSize)
        ASSERT_EQ(qelBitMemoryStreamWriteBits(&mbs, 0xFF, 8), eqelSucceeded);
    // The copy shares the stream through its pointer and so keeps only the bit state. The position
    // in the stream is saved separately in full.
    const QEL_BIT_MEMORY_STREAM before = mbs;
    const uint32_t full = qelMemoryStreamGetSeekPoint(mbs.mStream);
    {
        // The block limits the failure to these two calls, and the stream is used normally again
        // after it. The 15 bits must be refused as a whole: taking even the few that fit into the
        // pending byte would change the state checked below.
        qeltest::AllocationFailure failure(1, true);
        EXPECT_EQ(qelBitMemoryStreamWriteBits(&mbs, 0x7FFF, 15), eqelOutOfMemory);
        EXPECT_EQ(qelBitMemoryStreamFlush(&mbs), eqelOutOfMemory);
    }
    EXPECT_EQ(qelMemoryStreamGetSeekPoint(mbs.mStream), full);
    EXPECT_EQ(mbs.mWriteBitsLeft, before.mWriteBitsLeft);
    EXPECT_EQ(mbs.mWriteByte, before.mWriteByte);
    (void)at;
    (void)size;

    // Two bytes hold 16 bits: a 15-bit read fits, a second one does not.
    qelMemoryStreamLoadFromMemory(mbs.mStream, "\x12\x34", 2);
    qelBitMemoryStreamSeekByte(&mbs, 0, eqelBitMemoryStreamSeekSet);
    uint32_t v = 0;
    ASSERT_EQ(qelBitMemoryStreamReadBits(&mbs, &v, 15), eqelSucceeded);
    EXPECT_EQ(v, 0x1234u >> 1);
    const QEL_BIT_MEMORY_STREAM mid = mbs;
    EXPECT_EQ(qelBitMemoryStreamReadBits(&mbs, &v, 15), eqelFailed);
    EXPECT_EQ(qelMemoryStreamGetSeekPoint(mbs.mStream), qelMemoryStreamGetSeekPoint(mid.mStream));
    EXPECT_EQ(mbs.mReadBitsLeft, mid.mReadBitsLeft);
    EXPECT_EQ(mbs.mReadByte, mid.mReadByte);
    for (uint32_t n : {0u, 32u}) EXPECT_EQ(qelBitMemoryStreamReadBits(&mbs, &v, n), eqelFailed);
    // One bit of the 16 is left. Reading it still works after the refused reads, so they used up
    // nothing; it is the lowest bit of 0x1234, a 0.
    ASSERT_EQ(qelBitMemoryStreamReadBits(&mbs, &v, 1), eqelSucceeded);
    EXPECT_EQ(v, 0u);
    qelFreeMemoryStream(&mbs.mStream);
}

// ------------------------------------------------------------------ exact streams

TEST(LZW, KnownStreamsInEveryOption) {
    // In the sixteen-byte case each code from 256 to 259 names the entry that the decoder is only
    // just making, so the strings grow by one: 1 + 2 + 3 + 4 + 5 bytes, and a last single A makes
    // 16.
    struct Case {
        Bytes src;
        std::vector<uint32_t> codes;
        Bytes expected;
    } cases[] = {
        {bytes("A"), {65}, {0x00, 0x82}},
        {bytes("ABABABA"), {65, 66, 256, 258}, {0x00, 0x82, 0x01, 0x08, 0x08, 0x00, 0x10, 0x20}},
        {Bytes(16, 0x41),
         {65, 256, 257, 258, 259, 65},
         {0x00, 0x82, 0x04, 0x00, 0x08, 0x08, 0x10, 0x20, 0x20, 0x60, 0x10, 0x40}},
    };
    Lzw lzw;
    for (const auto& c : cases) {
        EXPECT_EQ(oracleCodes(c.src), c.codes);
        EXPECT_EQ(packCodes(c.codes), c.expected);
        // The option must not change the stream, only the header, which keeps it as an unsigned
        // value: -1 is stored as 0xFFFFFFFF.
        for (int32_t option : {0, 2, 4, -1}) {
            QEL_LZW_HEADER h{};
            EXPECT_EQ(encode(lzw.p, c.src, option, &h), c.expected) << option;
            EXPECT_EQ(h.mSignature, kSig);
            EXPECT_EQ(h.mOriginSize, c.src.size());
            EXPECT_EQ(h.mCompressedSize, c.expected.size());
            EXPECT_EQ(h.mOption, uint32_t(option));
            Bytes out(c.src.size());
            ASSERT_EQ(qelLZWDecode(lzw.p, &h, out.data(), uint32_t(out.size()), c.expected.data(),
                                   uint32_t(c.expected.size()), kSig),
                      eqelSucceeded);
            EXPECT_EQ(out, c.src);
        }
    }
    // Eight codes end on a byte boundary: fifteen bytes and a final 0x00.
    const Bytes eight = bytes("ABCDEFGH");
    QEL_LZW_HEADER h{};
    const Bytes packed = encode(lzw.p, eight, 0, &h);
    ASSERT_EQ(packed.size(), 16u);
    EXPECT_EQ(packed.back(), 0x00);
}

// Round trips over many sizes and kinds, through both methods, against the
// straightforward coder; long random inputs fill and freeze the dictionary.
TEST(LZW, MatchesTheOracleAndRoundTrips) {
    // The same object serves all kinds and sizes, so whatever one call leaves in the dictionary or
    // the stream must not show in the next.
    Lzw lzw(1);  // the stream has to grow
    uint32_t seed = 1;
    for (Kind kind : compresstest::kKinds) {
        for (size_t n : {1, 2, 3, 17, 255, 4096, 70000, 300000}) {
            const Bytes src = compresstest::make(kind, n, seed++);
            const auto codes = oracleCodes(src);
            const Bytes expected = packCodes(codes);
            for (int32_t option : {0, 2}) {
                QEL_LZW_HEADER h{};
                ASSERT_EQ(encode(lzw.p, src, option, &h), expected)
                    << compresstest::name(kind) << " " << n << " option " << option;
                Bytes out(n);
                ASSERT_EQ(qelLZWDecode(lzw.p, &h, out.data(), uint32_t(n), expected.data(),
                                       uint32_t(expected.size()), kSig),
                          eqelSucceeded);
                ASSERT_EQ(out, src) << compresstest::name(kind) << " " << n;
            }
        }
    }
}

TEST(LZW, DictionaryFreezesAtTheSamePointBothWays) {
    // Random bytes add a string for nearly every code: 32512 strings come
    // long before the end, and the rest is coded with the frozen dictionary.
    const Bytes src = compresstest::make(Kind::Random, 150000, 99);
    const auto codes = oracleCodes(src);
    // Each code except the last adds an entry until the 32,512 free ones are used up. More than
    // 40,000 codes therefore guarantee that several thousand are written with a full dictionary,
    // which is what this test needs from its input.
    ASSERT_GT(codes.size(), 40000u);
    Lzw lzw;
    QEL_LZW_HEADER h{};
    const Bytes packed = encode(lzw.p, src, 0, &h);
    EXPECT_EQ(lzw.p->mNextCode, 32768u);
    Bytes out(src.size());
    ASSERT_EQ(qelLZWDecode(lzw.p, &h, out.data(), uint32_t(out.size()), packed.data(),
                           uint32_t(packed.size()), kSig),
              eqelSucceeded);
    // The decoder makes its first entry only with the second code, one step later than the
    // encoder, and must still stop at the same count.
    EXPECT_EQ(lzw.p->mNextCode, 32768u);
    EXPECT_EQ(out, src);
}

// ------------------------------------------------------------------ encoder results

TEST(LZW, EncoderSizesAndFailures) {
    Lzw lzw;
    const Bytes src = compresstest::make(Kind::Text, 5000, 3);
    QEL_LZW_HEADER h{};
    const Bytes packed = encode(lzw.p, src, 0, &h);
    const uint32_t size = uint32_t(packed.size());
    Bytes dst(size + 8);

    // Exactly the size fits; the last code and final byte one short: eqelFailed
    // with the full length in the header; far too small: eqelBufferTooSmall
    // before the end, mCompressedSize untouched.
    QEL_LZW_HEADER e{};
    EXPECT_EQ(qelLZWEncode(lzw.p, &e, dst.data(), size, src.data(), 5000, 0, kSig, 0), eqelSucceeded);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + size), packed);
    e = {};
    // One byte short is noticed only at the end, when the full length is known, so a caller can
    // read from the header how large the destination has to be.
    EXPECT_EQ(qelLZWEncode(lzw.p, &e, dst.data(), size - 1, src.data(), 5000, 0, kSig, 0), eqelFailed);
    EXPECT_EQ(e.mCompressedSize, size);
    e = {};
    // A marker value: the early stop must leave this field alone, although the origin size and the
    // option are already filled in by then.
    e.mCompressedSize = 12345;
    EXPECT_EQ(qelLZWEncode(lzw.p, &e, dst.data(), size / 2, src.data(), 5000, 0, kSig, 2),
              eqelBufferTooSmall);
    EXPECT_EQ(e.mCompressedSize, 12345u);
    EXPECT_EQ(e.mOriginSize, 5000u);
    EXPECT_EQ(e.mOption, 2u);

    // An empty source is an error here, whereas the LZSS encoder accepts one and writes an empty
    // result.
    EXPECT_EQ(qelLZWEncode(lzw.p, &e, dst.data(), size, src.data(), 0, 0, kSig, 0), eqelFailed);
    EXPECT_EQ(qelLZWEncode(nullptr, &e, dst.data(), size, src.data(), 1, 0, kSig, 0), eqelArgumentError);
    EXPECT_EQ(qelLZWEncode(lzw.p, nullptr, dst.data(), size, src.data(), 1, 0, kSig, 0), eqelArgumentError);
    EXPECT_EQ(qelLZWEncode(lzw.p, &e, nullptr, size, src.data(), 1, 0, kSig, 0), eqelArgumentError);
    EXPECT_EQ(qelLZWEncode(lzw.p, &e, dst.data(), size, nullptr, 1, 0, kSig, 0), eqelArgumentError);
}

TEST(LZW, CreationAndOutOfMemory) {
    EXPECT_EQ(qelAllocLZW(0), nullptr);
    qeltest::forEachAllocationFailure([](const qeltest::AllocationFailure& failure) {
        QEL_LZW* p = qelAllocLZW(16);
        // Creation is all or nothing: a failure at any of its allocations must give null, and
        // without one the object must be complete.
        EXPECT_EQ(p == nullptr, failure.fired());
        if (p) {
            EXPECT_EQ(p->mbs->mWriteBitsLeft, 8u);
            EXPECT_EQ(qelFreeLZW(&p), eqelSucceeded);
            EXPECT_EQ(p, nullptr);
        }
    });
    EXPECT_EQ(qelFreeLZW(nullptr), eqelFailed);
    QEL_LZW* none = nullptr;
    EXPECT_EQ(qelFreeLZW(&none), eqelFailed);

    // Every allocation of a call failing in turn: the hash tables, the
    // stream's growth, the decoder's buffers. Each ends in a failure code and
    // the object keeps working.
    const Bytes src = compresstest::make(Kind::Text, 20000, 5);
    for (int32_t option : {0, 2}) {
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            Lzw lzw(1);
            Bytes dst(src.size() * 2);
            QEL_LZW_HEADER h{};
            // The failing allocation may already be one of those that create the object; there is
            // then nothing to call.
            if (lzw.p == nullptr) {
                EXPECT_TRUE(failure.fired());
                return;
            }
            const QEL_RESULT r = qelLZWEncode(lzw.p, &h, dst.data(), uint32_t(dst.size()), src.data(),
                             uint32_t(src.size()), 0, kSig, option);
            if (failure.fired()) {
                EXPECT_EQ(r, eqelOutOfMemory);
                return;
            }
            EXPECT_EQ(r, eqelSucceeded);
            Bytes out(src.size());
            const QEL_RESULT d = qelLZWDecode(lzw.p, &h, out.data(), uint32_t(out.size()),
                                              dst.data(), h.mCompressedSize, kSig);
            // Runs in which the failure struck earlier have returned by now, so one seen here came
            // after the encode. The decoder only has to report some failure code, while the
            // encoder must answer eqelOutOfMemory exactly.
            if (failure.fired()) {
                EXPECT_TRUE(QELKIT_FAILED(d));
                return;
            }
            EXPECT_EQ(d, eqelSucceeded);
            EXPECT_EQ(out, src);
        });
    }
}

// ------------------------------------------------------------------ decoder results

TEST(LZW, DecoderCutOffSignatureAndShortData) {
    Lzw lzw;
    const Bytes src = compresstest::make(Kind::Text, 3000, 8);
    QEL_LZW_HEADER h{};
    const Bytes packed = encode(lzw.p, src, 0, &h);
    const uint32_t csize = uint32_t(packed.size());

    // A destination smaller than the origin size is no error: the decoder fills it and succeeds.
    // With size 0 even a null destination is accepted, while null with size 3000 is refused below.
    for (uint32_t dstSize : {2999u, 1500u, 1u, 0u}) {
        Bytes out(dstSize + 1, 0xEE);
        ASSERT_EQ(qelLZWDecode(lzw.p, &h, dstSize ? out.data() : nullptr, dstSize, packed.data(),
                               csize, kSig),
                  eqelSucceeded);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + dstSize), Bytes(src.begin(), src.begin() + dstSize));
        EXPECT_EQ(out[dstSize], 0xEE);
    }

    Bytes out(3000, 0xEE);
    EXPECT_EQ(qelLZWDecode(lzw.p, &h, out.data(), 3000, packed.data(), csize, kSig + 1),
              eqelDigestMismatch);
    EXPECT_EQ(out, Bytes(3000, 0xEE));
    // A code cut short, the first one included.
    EXPECT_EQ(qelLZWDecode(lzw.p, &h, out.data(), 3000, packed.data(), csize / 2, kSig), eqelFailed);
    // One byte has 8 bits, too few for the first 15-bit code.
    EXPECT_EQ(qelLZWDecode(lzw.p, &h, out.data(), 3000, packed.data(), 1, kSig), eqelFailed);
    QEL_LZW_HEADER zero = h;
    zero.mOriginSize = 0;
    EXPECT_EQ(qelLZWDecode(lzw.p, &zero, out.data(), 3000, packed.data(), csize, kSig), eqelFailed);
    // No data at all is treated as a wrong argument, not as a code cut short, so a size of 0 and a
    // size of 1 give different results.
    EXPECT_EQ(qelLZWDecode(lzw.p, &h, out.data(), 3000, packed.data(), 0, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZWDecode(nullptr, &h, out.data(), 3000, packed.data(), csize, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZWDecode(lzw.p, nullptr, out.data(), 3000, packed.data(), csize, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZWDecode(lzw.p, &h, nullptr, 3000, packed.data(), csize, kSig), eqelArgumentError);
    EXPECT_EQ(qelLZWDecode(lzw.p, &h, out.data(), 3000, nullptr, csize, kSig), eqelArgumentError);
}

TEST(LZW, DataNoEncoderWritesIsBoundedAndAnswered) {
    Lzw lzw;
    // Packs hand-picked codes under a matching header, so the decoder gets past its signature
    // check and meets the codes themselves. Origin and destination size are separate, because the
    // first bounds the decoding and the second only what is stored.
    auto decode = [&](const std::vector<uint32_t>& codes, uint32_t origin, uint32_t dstSize,
                      Bytes* out) {
        const Bytes packed = packCodes(codes);
        QEL_LZW_HEADER h{kSig, origin, uint32_t(packed.size()), 0};
        out->assign(dstSize, 0xEE);
        return qelLZWDecode(lzw.p, &h, out->data(), dstSize, packed.data(), uint32_t(packed.size()), kSig);
    };
    Bytes out;
    // Undefined codes give a single 0x00, the first code included.
    EXPECT_EQ(decode({300, 65, 5000}, 3, 3, &out), eqelSucceeded);
    EXPECT_EQ(out, Bytes({0x00, 0x41, 0x00}));
    // A string running past the origin size: the bytes before it stay.
    EXPECT_EQ(decode({65, 66, 256, 256}, 5, 10, &out), eqelFormatError);
    // The strings are A, B and AB, 4 of the 5 bytes. The second 256 needs two bytes with one left,
    // so it is refused whole and not cut to fit.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), bytes("ABAB"));
    EXPECT_EQ(out[4], 0xEE);
    // Entry 256 = (500, 0) and 257 = (256, 'C'); then 500 is defined in turn
    // with the prefix 257 ... until the chain 256 -> 500 -> 257 -> 256 loops.
    std::vector<uint32_t> loop = {500, 256};
    for (uint32_t c = 258; c < 500; ++c) loop.push_back(c);
    loop.push_back(257);  // defines entry 500 with prefix 499 .. (no loop yet)
    loop.push_back(256);
    Bytes expectOut;
    // The origin size is the same in both passes, so the result must be too; only the number of
    // bytes kept may differ.
    for (uint32_t dst : {100000u, 10u}) {
        const auto oracle = oracleDecode(packCodes(loop), 100000, dst);
        const QEL_RESULT r = decode(loop, 100000, dst, &out);
        EXPECT_EQ(r, oracle.result);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + oracle.out.size()), oracle.out);
    }
}

// Random and damaged streams: the fast decoder agrees with the oracle on the
// result and on every byte written, whatever dst and origin sizes claim.
TEST(LZW, DamagedStreamsDecodeAsTheOracleDoes) {
    Lzw lzw;
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        const Bytes src = compresstest::make(compresstest::kKinds[round % 5], 1 + rng() % 3000, round);
        auto codes = oracleCodes(src);
        const int damage = round % 4;
        // A quarter of the rounds stay undamaged; the others replace up to 3, 6 or 9 codes.
        for (int i = 0; i < damage * 3; ++i) {
            const size_t at = rng() % codes.size();
            // Three times in four the new code lies close to the newest entry at that point, where
            // the decoder's cases meet. For at = 100 it is 336 to 375, while next stands at 355 in
            // an undamaged run: below it codes are defined, 355 is the entry being made, and above
            // it nothing is defined. Otherwise any 15-bit code may come up.
            codes[at] = rng() % 4 ? uint32_t(256 + at + rng() % 40 - 20) % 32768 : rng() % 32768;
        }
        Bytes packed = packCodes(codes);
        // At least one byte always remains. With none the library would answer eqelArgumentError,
        // while the oracle reports eqelFailed.
        if (round % 7 == 0) packed.resize(packed.size() - rng() % packed.size());
        if (packed.empty()) packed.push_back(uint8_t(rng()));
        // Never 0, because the oracle subtracts 1 from it before the first comparison.
        const uint32_t origin = round % 5 ? uint32_t(src.size()) : 1 + rng() % 6000;
        // In every third round the destination may be anything from empty to 49 bytes larger than
        // the origin size.
        const uint32_t dstSize = round % 3 ? origin : rng() % (origin + 50);
        const auto oracle = oracleDecode(packed, origin, dstSize);
        QEL_LZW_HEADER h{kSig, origin, uint32_t(packed.size()), uint32_t(round % 2 * 2)};
        Bytes out(dstSize + 1, 0xEE);
        const QEL_RESULT r = qelLZWDecode(lzw.p, &h, out.data(), dstSize, packed.data(),
                                          uint32_t(packed.size()), kSig);
        ASSERT_EQ(r, oracle.result) << "round " << round;
        ASSERT_EQ(Bytes(out.begin(), out.begin() + oracle.out.size()), oracle.out) << "round " << round;
        EXPECT_EQ(out[dstSize], 0xEE);
        // Agreement with the oracle alone would miss a mistake made by both, so undamaged rounds
        // are also held against the source. Streams cut short drop out through the result, and the
        // smaller size is used because the destination may be larger than the origin.
        if (damage == 0 && origin == src.size() && r == eqelSucceeded)
            EXPECT_EQ(Bytes(out.begin(), out.begin() + std::min<size_t>(dstSize, origin)),
                      Bytes(src.begin(), src.begin() + std::min<size_t>(dstSize, origin)));
    }
}

// One object serves any calls in any order: every call on a well-used object
// gives what the same call gives on a new one. The first sequence is the
// shortest that once left the hash method's slot table out of step with its
// count (an empty source between two encodes).
TEST(LZW, OneObjectAnswersEveryCallAsANewOneDoes) {
    std::mt19937 rng(19);
    Lzw shared(16);
    ASSERT_NE(shared.p, nullptr);
    // Runs the same call on a new object and on the shared one and compares everything it returns.
    // The call must depend on nothing but its argument, or the two runs would differ for reasons
    // that have nothing to do with the object's history.
    auto compare = [&](const char* what, auto call) {
        SCOPED_TRACE(what);
        Lzw fresh(16);
        ASSERT_NE(fresh.p, nullptr);
        const auto expected = call(fresh.p);
        const auto got = call(shared.p);
        EXPECT_EQ(got, expected);
    };
    struct Encoded {
        QEL_RESULT result;
        uint32_t compressedSize;
        // Holds the whole buffer with its 0xEE filling and one byte past the stated size, so
        // differences in what a failed call wrote, or wrote too far, show up as well.
        Bytes dst;
        bool operator==(const Encoded&) const = default;
    };
    auto encodeCall = [](const Bytes& src, uint32_t dstSize, int32_t option) {
        // Captures by value, so the closure carries its own copy of the source and both runs see
        // the same bytes.
        return [=](QEL_LZW* p) {
            QEL_LZW_HEADER h{};
            Bytes dst(dstSize + 1, 0xEE);
            const QEL_RESULT r = qelLZWEncode(p, &h, dst.data(), dstSize, src.data(),
                                              uint32_t(src.size()), 0, kSig, option);
            return Encoded{r, h.mCompressedSize, dst};
        };
    };
    struct DecodedBytes {
        QEL_RESULT result;
        Bytes dst;
        bool operator==(const DecodedBytes&) const = default;
    };
    auto decodeCall = [](const Bytes& packed, uint32_t origin, uint32_t option) {
        return [=](QEL_LZW* p) {
            QEL_LZW_HEADER h{kSig, origin, uint32_t(packed.size()), option};
            Bytes dst(origin + 1, 0xEE);
            const QEL_RESULT r = qelLZWDecode(p, &h, dst.data(), origin, packed.data(),
                                              uint32_t(packed.size()), kSig);
            return DecodedBytes{r, dst};
        };
    };
    for (const uint32_t n : {7u, 0u, 7u, 7u, 0u, 0u, 5000u, 0u, 7u})
        compare("7, empty, 7", encodeCall(compresstest::make(Kind::Text, n, n), 64 + n * 2, 0));

    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const uint32_t pick = rng() % 16;
        // Sizes from empty to past the point where the dictionary freezes.
        const uint32_t n = pick == 0 ? 0 : pick == 1 ? 40000 + rng() % 30000 : rng() % (pick < 8 ? 40 : 6000);
        const Bytes src = compresstest::make(compresstest::kKinds[rng() % 5], n, step);
        const int32_t option = int32_t(rng() % 4);
        // An empty source has to take this branch, since oracleCodes reads the first byte.
        if (rng() % 4 != 0 || n == 0) {
            // Room to spare, exactly too little for the end, or far too little.
            const uint32_t full = n * 2 + 16;
            // The + 2 keeps the divisor above zero for the smallest sources. For n = 5000 the
            // three choices are 10016, 4687 and something from 0 to 1251.
            const uint32_t dstSize = rng() % 3 ? full : rng() % 2 ? n * 15 / 16 : rng() % (n / 4 + 2);
            compare("encode", encodeCall(src, dstSize, option));
        } else {
            auto codes = oracleCodes(src);
            for (int i = rng() % 4; i > 0; --i) codes[rng() % codes.size()] = rng() % 32768;
            Bytes packed = packCodes(codes);
            // Keeps 1 to all of the bytes, so the decoder gets as far as its data and does not
            // stop at the size check.
            if (rng() % 5 == 0) packed.resize(1 + rng() % packed.size());
            compare("decode", decodeCall(packed, n, uint32_t(option)));
        }
        // A failed check inside compare ends at most that lambda, not this loop. Stopping here
        // keeps the first differing step from being buried under hundreds that follow from it.
        if (HasFailure()) break;
    }
}

using LZWFailedCheck = qeltest::FatalReportTest;

TEST_F(LZWFailedCheck, StreamThatCannotSeekToItsStartEndsTheProcess) {
    Lzw lzw;
    ASSERT_NE(lzw.p, nullptr);
    // Kept so that it can be put back after the check. The encode runs in a child process, so this
    // object still lives on here and is released at the end of the scope, which needs its stream
    // in place.
    QEL_MEMORYSTREAM* stream = lzw.p->mbs->mStream;
    lzw.p->mbs->mStream = nullptr;  // a seek on no stream fails
    // Stops just before the line number, so the check survives code moving within qelLZW.cpp, but
    // not a change to the wording of the condition or to the file name.
    const std::string head =
        "QELKIT_ASSERT(QELKIT_FAILED(qelBitMemoryStreamSeekByte(p->mbs,0,eqelBitMemoryStreamSeekSet))):"
        "\nfile:qelLZW.cpp / \n line:";
    const auto shown = qeltest::fatalReportShows(head);
    QEL_LZW_HEADER h{};
    uint8_t dst[16];
    EXPECT_EXIT(qelLZWEncode(lzw.p, &h, dst, sizeof dst, "A", 1, 0, kSig, 0),
                ::testing::ExitedWithCode(qeltest::kFatalExitStatus), shown);
    // The report also goes to a file, and its beginning must match the same text in the form that
    // writing in text mode gives it.
    EXPECT_THAT(reportFile(), ::testing::StartsWith(qeltest::asWrittenInTextMode(head)));
    lzw.p->mbs->mStream = stream;
}

}  // namespace
