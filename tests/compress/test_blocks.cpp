// Blocks of the size a block container hands the codecs (a few MiB), every
// codec, every kind of data; long, so outside the default run.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <vector>

#include "compress_support.h"
#include "qeltest.h"

namespace {

using compresstest::Kind;
using Bytes = std::vector<uint8_t>;

// Takes 4 MiB of each kind of data through LZW, LZSS, PackBits and the block sort, and requires
// the original bytes back. The first three write to a separate buffer and fill a header, whose
// mCompressedSize tells the decoder how much to read. The two allocated codec objects are reused
// for all kinds, so a call must not depend on what an earlier one left in them.
TEST(CodecBlocks, FourMiBBlocksRoundTripThroughEveryCodec) {
    QELTEST_REQUIRE_LARGE();
    constexpr uint32_t n = 4u << 20;
    QEL_LZW* lzw = qelAllocLZW(1 << 16);
    QEL_LZSS* lzss = qelAllocLZSS();
    ASSERT_TRUE(lzw && lzss);
    for (Kind kind : compresstest::kKinds) {
        const Bytes src = compresstest::make(kind, n, 77);
        // One buffer of twice the input plus 16 bytes serves the three packing codecs, leaving
        // room for data that grows, as random bytes can.
        Bytes packed(2 * n + 16), out(n);
        for (int32_t option : {0, 2}) {
            QEL_LZW_HEADER h{};
            ASSERT_EQ(qelLZWEncode(lzw, &h, packed.data(), uint32_t(packed.size()), src.data(), n, 0, 5, option),
                      eqelSucceeded);
            ASSERT_EQ(qelLZWDecode(lzw, &h, out.data(), n, packed.data(), h.mCompressedSize, 5), eqelSucceeded);
            ASSERT_TRUE(out == src) << "LZW " << compresstest::name(kind);
        }
        QEL_LZSS_HEADER l{};
        ASSERT_EQ(qelLZSSEncode(lzss, &l, packed.data(), uint32_t(packed.size()), src.data(), n, 0xFFFFFFFFu, 5),
                  eqelSucceeded);
        ASSERT_EQ(qelLZSSDecode(lzss, &l, out.data(), n, packed.data(), l.mCompressedSize, 5), eqelSucceeded);
        ASSERT_TRUE(out == src) << "LZSS " << compresstest::name(kind);
        QEL_RLE_PACKBITS_HEADER r{};
        ASSERT_EQ(qelRLEPackBitsEncode(&r, packed.data(), uint32_t(packed.size()), src.data(), n, 3), eqelSucceeded);
        ASSERT_EQ(qelRLEPackBitsDecode(&r, out.data(), n, packed.data(), r.mCompressedSize), eqelSucceeded);
        ASSERT_TRUE(out == src) << "PackBits " << compresstest::name(kind);
        // The block sort works in place, so it gets a copy and src stays intact for the
        // comparison. The same info goes to both calls because the decoder needs the primary index
        // found by the encoder.
        out = src;
        QEL_BLOCKSORT_INFO info{};
        ASSERT_EQ(qelBlockSortEncode(out.data(), n, &info), eqelSucceeded);
        ASSERT_EQ(qelBlockSortDecode(out.data(), n, &info), eqelSucceeded);
        ASSERT_TRUE(out == src) << "block sort " << compresstest::name(kind);
    }
    qelFreeLZW(&lzw);
    qelFreeLZSS(&lzss);
}

}  // namespace
