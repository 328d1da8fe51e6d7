// The codecs beside zlib (compress2 at level 1, uncompress) on 8 MiB of
// text-like and of random data, the LZSS encoder beside the same method
// written plainly, and the block sort beside libdivsufsort's divbwt and
// inverse_bw_transform on blocks of 64 KiB to 8 MiB. zlib merely stores random
// data, so those ratios say what the codecs cost where nothing is gained.
#include <divsufsort.h>
#include <qelkit/qelkit.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "../tests/compress/compress_support.h"
#include "../tests/compress/lzss_plain.h"
#include "ratios.h"

namespace {

using compresstest::Kind;
using Bytes = std::vector<uint8_t>;

// 8,388,608 bytes. It is also the largest block that blockOf can cut from the shared inputs.
constexpr size_t kSize = 8 << 20;

// The first call builds both inputs, whichever kind is asked for, and later calls return
// references to the same vectors. The benchmarks call it before their loops, so generation is not
// timed.
const Bytes& input(Kind kind) {
    static Bytes text = compresstest::make(Kind::Text, kSize, 1);
    static Bytes random = compresstest::make(Kind::Random, kSize, 2);
    return kind == Kind::Text ? text : random;
}

// Zero means text and any other value random, so the periodic kinds 2 and 3 must be handled before
// this is asked.
Kind kindOf(const benchmark::State& state) { return state.range(0) ? Kind::Random : Kind::Text; }

// Block-sort inputs: range(0) 0 text, 1 random, 2 periodic (a 1,000-byte
// random word repeated, which does not divide the block, so every rotation
// shares long prefixes with others), 3 nearly periodic (the same with one
// byte in every 64 KiB changed, which breaks the period); range(1) the block
// size.
Bytes blockOf(const benchmark::State& state) {
    const size_t n = size_t(state.range(1));
    if (state.range(0) >= 2) {
        const Bytes word = compresstest::make(Kind::Random, 1000, 3);
        Bytes b(n);
        // The last copy of the word is cut short: a 65,536-byte block holds 65 whole words and 536
        // bytes of another.
        for (size_t i = 0; i < n; ++i) b[i] = word[i % word.size()];
        // The modulo keeps the first change inside even a block shorter than 12,346 bytes. A 64
        // KiB block gets one changed byte, at 12345, and a 1 MiB block gets 16. XOR with a nonzero
        // constant guarantees that each chosen byte really changes.
        if (state.range(0) == 3)
            for (size_t i = 12345 % n; i < n; i += 65536) b[i] ^= 0x5A;
        return b;
    }
    const Bytes& all = input(kindOf(state));
    // This copies the first n bytes, so n must not exceed kSize. The largest registered block,
    // 8192 KiB, is exactly that long.
    return Bytes(all.begin(), all.begin() + ptrdiff_t(n));
}

// n is the uncompressed size for encoders and decoders alike, so a rate does not depend on how far
// the data shrank.
void done(benchmark::State& state, size_t n) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// ---------------------------------------------------------------- zlib

void zlibCompress(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    // compressBound gives the worst-case output size, so even random data, which grows slightly,
    // fits.
    Bytes dst(compressBound(uLong(src.size())));
    for (auto _ : state) {
        // compress2 reads size as the capacity and overwrites it with the compressed length. It
        // must be set again in each pass, or the next call would be offered only the length of the
        // last result.
        uLongf size = uLongf(dst.size());
        compress2(dst.data(), &size, src.data(), uLong(src.size()), 1);
        benchmark::DoNotOptimize(size);
    }
    done(state, kSize);
}

void zlibUncompress(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    Bytes packed(compressBound(uLong(src.size())));
    uLongf packedSize = uLongf(packed.size());
    // Packing is done once before the loop, so only uncompress is timed. packedSize now holds the
    // actual length, not the capacity.
    compress2(packed.data(), &packedSize, src.data(), uLong(src.size()), 1);
    Bytes out(src.size());
    for (auto _ : state) {
        // As with compress2, this is the capacity on entry and the length on return, hence the
        // reset in each pass.
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(size);
    }
    done(state, kSize);
}

// ---------------------------------------------------------------- LZW

void lzwEncode(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    QEL_LZW* p = qelAllocLZW(1 << 20);
    // Twice the source leaves room for output that grows, as it can with random data.
    Bytes dst(src.size() * 2);
    QEL_LZW_HEADER h{};
    for (auto _ : state) {
        // The last argument comes from range(1), so one function serves both the plain and the
        // tree benchmark, registered with 0 and 2. The coder record and the output buffer are
        // reused across passes.
        qelLZWEncode(p, &h, dst.data(), uint32_t(dst.size()), src.data(), uint32_t(src.size()), 0, 1,
                     int32_t(state.range(1)));
        benchmark::DoNotOptimize(h.mCompressedSize);
    }
    // Compressed over original, taken from the header of the last pass: 4 MiB out of 8 MiB would
    // show as 0.5, and a value above 1 means the data grew.
    state.counters["ratio"] = double(h.mCompressedSize) / double(src.size());
    qelFreeLZW(&p);
    done(state, kSize);
}

void lzwDecode(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    QEL_LZW* p = qelAllocLZW(1 << 20);
    Bytes packed(src.size() * 2);
    QEL_LZW_HEADER h{};
    // The stream is made with the same arguments as the plain lzw-encode benchmark, last argument
    // 0. The decoder is then given this header and the compressed length from it, not the size of
    // the whole buffer.
    qelLZWEncode(p, &h, packed.data(), uint32_t(packed.size()), src.data(), uint32_t(src.size()), 0, 1, 0);
    Bytes out(src.size());
    for (auto _ : state) {
        qelLZWDecode(p, &h, out.data(), uint32_t(out.size()), packed.data(), h.mCompressedSize, 1);
        benchmark::DoNotOptimize(out.data());
    }
    qelFreeLZW(&p);
    done(state, kSize);
}

// The second number is read only by lzwEncode. zlibCompress looks at range(0) alone, so both LZW
// variants are measured against the same zlib work.
QELBENCH_PAIR("lzw-encode/text-8M", lzwEncode, zlibCompress, Args({0, 0})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzw-encode-tree/text-8M", lzwEncode, zlibCompress, Args({0, 2})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzw-decode/text-8M", lzwDecode, zlibUncompress, Args({0})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzw-encode/random-8M", lzwEncode, zlibCompress, Args({1, 0})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzw-decode/random-8M", lzwDecode, zlibUncompress, Args({1})->Unit(benchmark::kMillisecond));

// ---------------------------------------------------------------- LZSS

void lzssEncode(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    QEL_LZSS* p = qelAllocLZSS();
    Bytes dst(src.size() * 2);
    QEL_LZSS_HEADER h{};
    for (auto _ : state) {
        // The last two arguments are repeated in lzssDecode, so the stream decoded there is the
        // one whose encoding is measured here. Change them together.
        qelLZSSEncode(p, &h, dst.data(), uint32_t(dst.size()), src.data(), uint32_t(src.size()),
                      0xFFFFFFFFu, 1);
        benchmark::DoNotOptimize(h.mCompressedSize);
    }
    state.counters["ratio"] = double(h.mCompressedSize) / double(src.size());
    qelFreeLZSS(&p);
    done(state, kSize);
}

void lzssDecode(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    QEL_LZSS* p = qelAllocLZSS();
    Bytes packed(src.size() * 2);
    QEL_LZSS_HEADER h{};
    qelLZSSEncode(p, &h, packed.data(), uint32_t(packed.size()), src.data(), uint32_t(src.size()),
                  0xFFFFFFFFu, 1);
    // The output buffer is sized once, before timing, to the full source length.
    Bytes out(src.size());
    for (auto _ : state) {
        qelLZSSDecode(p, &h, out.data(), uint32_t(out.size()), packed.data(), h.mCompressedSize, 1);
        benchmark::DoNotOptimize(out.data());
    }
    qelFreeLZSS(&p);
    done(state, kSize);
}

// The same method written plainly, the yardstick of the encoder's own speed.
void plainLzssEncode(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    // One encoder object serves all passes, so its construction is not timed, just as the record
    // on the other side is allocated before its loop.
    auto plain = std::make_unique<compresstest::PlainLzssEncoder>();
    size_t size = 0;
    for (auto _ : state) {
        size = plain->encode(src).size();
        benchmark::DoNotOptimize(size);
    }
    done(state, kSize);
}

QELBENCH_PAIR("lzss-encode/text-8M", lzssEncode, zlibCompress, Args({0})->Unit(benchmark::kMillisecond));
// The pairs marked ~plain tree keep the same encoder on our side and change only the peer, so
// their ratio isolates the implementation from the choice of method.
QELBENCH_PAIR("lzss-encode ~plain tree/text-8M", lzssEncode, plainLzssEncode, Args({0})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzss-encode ~plain tree/random-8M", lzssEncode, plainLzssEncode, Args({1})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzss-decode/text-8M", lzssDecode, zlibUncompress, Args({0})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzss-encode/random-8M", lzssEncode, zlibCompress, Args({1})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("lzss-decode/random-8M", lzssDecode, zlibUncompress, Args({1})->Unit(benchmark::kMillisecond));

// ---------------------------------------------------------------- PackBits

void packBitsEncode(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    Bytes dst(src.size() * 2);
    QEL_RLE_PACKBITS_HEADER h{};
    for (auto _ : state) {
        // There is no coder record to allocate here, unlike LZW and LZSS: the call gets just the
        // header and the two buffers.
        qelRLEPackBitsEncode(&h, dst.data(), uint32_t(dst.size()), src.data(), uint32_t(src.size()), 3);
        benchmark::DoNotOptimize(h.mCompressedSize);
    }
    done(state, kSize);
}

void packBitsDecode(benchmark::State& state) {
    const Bytes& src = input(kindOf(state));
    Bytes packed(src.size() * 2);
    QEL_RLE_PACKBITS_HEADER h{};
    // The last argument matches the one in packBitsEncode, so both benchmarks deal with the same
    // packed form.
    qelRLEPackBitsEncode(&h, packed.data(), uint32_t(packed.size()), src.data(), uint32_t(src.size()), 3);
    Bytes out(src.size());
    for (auto _ : state) {
        qelRLEPackBitsDecode(&h, out.data(), uint32_t(out.size()), packed.data(), h.mCompressedSize);
        benchmark::DoNotOptimize(out.data());
    }
    done(state, kSize);
}

QELBENCH_PAIR("packbits-encode/text-8M", packBitsEncode, zlibCompress, Args({0})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("packbits-decode/text-8M", packBitsDecode, zlibUncompress, Args({0})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("packbits-encode/random-8M", packBitsEncode, zlibCompress, Args({1})->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("packbits-decode/random-8M", packBitsDecode, zlibUncompress, Args({1})->Unit(benchmark::kMillisecond));

// ---------------------------------------------------------------- block sort

void blockSortEncode(benchmark::State& state) {
    const Bytes src = blockOf(state);
    Bytes buf(src.size());
    QEL_BLOCKSORT_INFO info{};
    for (auto _ : state) {
        // The sort overwrites its input, so each pass starts from a fresh copy. Without it the
        // second pass would sort the output of the first. The sizes are equal, so the assignment
        // reuses the storage, and its cost is that of a copy.
        buf = src;
        qelBlockSortEncode(buf.data(), uint32_t(buf.size()), &info);
        benchmark::DoNotOptimize(info.mPrimaryIndex);
    }
    done(state, src.size());
}

void divbwtEncode(benchmark::State& state) {
    const Bytes src = blockOf(state);
    Bytes buf(src.size());
    // divbwt needs one index per input byte. Allocating them here keeps that cost out of the timed
    // loop.
    std::vector<saidx_t> work(src.size());
    for (auto _ : state) {
        buf = src;  // the same copy as ours, which works in place
        benchmark::DoNotOptimize(divbwt(buf.data(), buf.data(), work.data(), saidx_t(buf.size())));
    }
    done(state, src.size());
}

void blockSortDecode(benchmark::State& state) {
    const Bytes src = blockOf(state);
    Bytes last = src;
    QEL_BLOCKSORT_INFO info{};
    // The decoder needs the info that the encoder fills in as well as the sorted bytes, so both
    // are kept. The same info is passed to every decode below.
    qelBlockSortEncode(last.data(), uint32_t(last.size()), &info);
    Bytes buf(src.size());
    for (auto _ : state) {
        buf = last;
        qelBlockSortDecode(buf.data(), uint32_t(buf.size()), &info);
        benchmark::DoNotOptimize(buf.data());
    }
    done(state, src.size());
}

void divInverse(benchmark::State& state) {
    const Bytes src = blockOf(state);
    Bytes last(src.size());
    std::vector<saidx_t> work(src.size());
    // The returned primary index tells the inverse where the original text starts, so it must stay
    // paired with these bytes. Each decoder is fed by its own library's encoder and never by the
    // other's.
    const saidx_t primary = divbwt(src.data(), last.data(), work.data(), saidx_t(src.size()));
    Bytes buf(src.size());
    for (auto _ : state) {
        buf = last;
        inverse_bw_transform(buf.data(), buf.data(), work.data(), saidx_t(buf.size()), primary);
        benchmark::DoNotOptimize(buf.data());
    }
    done(state, src.size());
}

// Names: the kind and the block size in KiB.
#define QELBENCH_BLOCKSORT(kind, code, kib)                                                          \
    QELBENCH_PAIR("blocksort-encode/" kind "-" #kib "K", blockSortEncode, divbwtEncode,            \
                  Args({code, (kib) << 10})->Unit(benchmark::kMillisecond));                       \
    QELBENCH_PAIR("blocksort-decode/" kind "-" #kib "K", blockSortDecode, divInverse,              \
                  Args({code, (kib) << 10})->Unit(benchmark::kMillisecond))
// Each line registers an encode and a decode pair. Here the names end in text-64K, range(0) is 0
// and range(1) is 64 << 10, or 65,536 bytes.
QELBENCH_BLOCKSORT("text", 0, 64);
QELBENCH_BLOCKSORT("text", 0, 1024);
QELBENCH_BLOCKSORT("text", 0, 8192);
QELBENCH_BLOCKSORT("random", 1, 64);
QELBENCH_BLOCKSORT("random", 1, 1024);
QELBENCH_BLOCKSORT("random", 1, 8192);
// Codes 2 and 3 must agree with the cases in blockOf, since the quoted kind goes only into the
// name.
QELBENCH_BLOCKSORT("periodic", 2, 64);
QELBENCH_BLOCKSORT("periodic", 2, 1024);
QELBENCH_BLOCKSORT("periodic", 2, 8192);
QELBENCH_BLOCKSORT("nearly-periodic", 3, 64);
QELBENCH_BLOCKSORT("nearly-periodic", 3, 1024);
QELBENCH_BLOCKSORT("nearly-periodic", 3, 8192);

}  // namespace
