// The generic stream beside the C library: the memory kind against memcpy,
// the file kinds against fread/fwrite. Every pass moves 1 MiB in pieces of the
// size given, ours and the peer on the same buffers and the same file.
#include <qelkit/qelkit.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ratios.h"

namespace {

// Bytes moved per pass. The loops advance by whole pieces without trimming the last one, so each
// piece size must divide this total: 64 gives 16384 calls, 4096 gives 256 and 65536 gives 16.
constexpr uint32_t kTotal = 1u << 20;

// The random number keeps runs that overlap in time from sharing a file; the tag tells writers
// from readers.
std::string scratchFile(const char* tag) {
    std::random_device rd;
    return (std::filesystem::temp_directory_path() /
            ("qelkit-bench-" + std::string(tag) + "-" + std::to_string(rd()) + ".bin"))
        .string();
}

// Pieces through a volatile pointer, so that the compiler cannot turn the
// peer's fixed-size copies into something the library's calls never get.
void* (*volatile gMemcpy)(void*, const void*, size_t) = std::memcpy;

// Each iteration counts as kTotal bytes whatever the piece size, so the rates of different sizes
// can be compared directly.
void report(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * kTotal); }

// ---------------------------------------------------------------- memory kind

void oursMemoryWrite(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> src(piece, 1);
    // Allocated once at the full size, outside the timing, so that the loop measures writes and
    // not the creation of the stream.
    QEL_STREAM* s = qelAllocStreamMemoryType(0, nullptr, kTotal);
    for (auto _ : state) {
        // Back to the start on every pass, so that the same 1 MiB is overwritten; without this the
        // position would run on past the block.
        qelStreamSeek(s, 0, eqelMemoryStreamSeekSet);
        for (uint32_t done = 0; done < kTotal; done += piece) qelStreamWrite8(s, src.data(), piece);
        // Makes the compiler treat the written memory as read by someone, so that it cannot drop a
        // pass whose bytes the next one overwrites.
        benchmark::ClobberMemory();
    }
    qelFreeStream(&s);
    report(state);
}

// The peers copy to and from a block of a memory stream as well: the same
// allocation, so that both sides see the same alignment between source and
// destination (memcpy's speed on large pieces depends on it).
void peerMemoryWrite(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> src(piece, 1);
    QEL_MEMORYSTREAM* block = qelAllocMemoryStream(kTotal);
    // The peer writes straight into the stream's block and makes no stream call until the free, so
    // this pointer stays valid throughout the loop.
    uint8_t* dst = block->mData;
    for (auto _ : state) {
        // The volatile pointer is loaded again for each piece, so every copy is a real indirect
        // call whose size the compiler cannot exploit.
        for (uint32_t done = 0; done < kTotal; done += piece) gMemcpy(dst + done, src.data(), piece);
        benchmark::ClobberMemory();
    }
    qelFreeMemoryStream(&block);
    report(state);
}

// The block holds real data: a block never written would be read from the
// system's shared zero page.
void oursMemoryRead(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> src(kTotal, 1), dst(piece);
    QEL_STREAM* s = qelAllocStreamMemoryType(0, src.data(), kTotal);
    uint32_t n = 0;
    for (auto _ : state) {
        // The previous pass left the position at the end of the data, where there would be nothing
        // more to read.
        qelStreamSeek(s, 0, eqelMemoryStreamSeekSet);
        for (uint32_t done = 0; done < kTotal; done += piece) qelStreamRead(s, dst.data(), piece, &n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    qelFreeStream(&s);
    report(state);
}

void peerMemoryRead(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(kTotal, 1), dst(piece);
    QEL_MEMORYSTREAM* block = qelAllocMemoryStream(kTotal);
    // Fills the whole block before the timing. The pointer is taken only afterwards, so it refers
    // to the block as the write left it.
    qelMemoryStreamWrite(block, data.data(), kTotal);
    const uint8_t* src = block->mData;
    for (auto _ : state) {
        for (uint32_t done = 0; done < kTotal; done += piece) gMemcpy(dst.data(), src + done, piece);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    qelFreeMemoryStream(&block);
    report(state);
}

// The memory stream's own read and write, without the generic stream's
// record in between, beside the same copies.
void oursMemoryStreamWrite(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> src(piece, 1);
    QEL_MEMORYSTREAM* m = qelAllocMemoryStream(kTotal);
    for (auto _ : state) {
        qelMemoryStreamSeek(m, 0, eqelMemoryStreamSeekSet);
        for (uint32_t done = 0; done < kTotal; done += piece) qelMemoryStreamWrite(m, src.data(), piece);
        benchmark::ClobberMemory();
    }
    qelFreeMemoryStream(&m);
    report(state);
}

void oursMemoryStreamRead(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(kTotal, 1), dst(piece);
    QEL_MEMORYSTREAM* m = qelAllocMemoryStream(kTotal);
    qelMemoryStreamWrite(m, data.data(), kTotal);
    uint32_t n = 0;
    for (auto _ : state) {
        // Needed on the first pass too: filling the stream above has moved its position to the
        // end.
        qelMemoryStreamSeek(m, 0, eqelMemoryStreamSeekSet);
        for (uint32_t done = 0; done < kTotal; done += piece) qelMemoryStreamRead(m, dst.data(), piece, &n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    qelFreeMemoryStream(&m);
    report(state);
}

// Typed reads of big-endian data: each 32-bit element reversed, beside a
// plain copy followed by a byte-swap loop.
void oursMemoryRead32Swapped(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> src(kTotal, 1), dst(piece);
    // The flag asks for big-endian elements. Every byte is 1, so a reversed element is still
    // 0x01010101: the passes measure time and say nothing about the byte order of the result.
    QEL_STREAM* s = qelAllocStreamMemoryType(eqelStreamBigEndian, src.data(), kTotal);
    uint32_t n = 0;
    for (auto _ : state) {
        qelStreamSeek(s, 0, eqelMemoryStreamSeekSet);
        // piece counts bytes here, not elements: it is the size of dst, and the loop moves on by
        // the same amount. 4096 bytes are 1024 elements.
        for (uint32_t done = 0; done < kTotal; done += piece) qelStreamRead32(s, dst.data(), piece, &n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    qelFreeStream(&s);
    report(state);
}

void peerMemoryRead32Swapped(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(kTotal, 1);
    // The element count for one piece, which must therefore be a multiple of 4: 4096 bytes give
    // 1024 values.
    std::vector<uint32_t> dst(piece / 4);
    QEL_MEMORYSTREAM* block = qelAllocMemoryStream(kTotal);
    qelMemoryStreamWrite(block, data.data(), kTotal);
    const uint8_t* src = block->mData;
    for (auto _ : state) {
        for (uint32_t done = 0; done < kTotal; done += piece) {
            gMemcpy(dst.data(), src + done, piece);
            // Swaps in place, right after the copy, so the loop works on a piece that is still in
            // the cache.
            for (auto& v : dst) v = __builtin_bswap32(v);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    qelFreeMemoryStream(&block);
    report(state);
}

// ----------------------------------------------------------------- file kinds

// The file kinds write and read the same 1 MiB scratch file, rewound each pass.
template <uint32_t OpenFlags>
QEL_STREAM* openStream(const std::string& path, bool write) {
    if (OpenFlags == 0) return qelAllocStreamFileType(0, path.c_str(), write ? "wb" : "rb");
    return qelAllocStreamFile64Type(0, path.c_str(), write ? eqelFile64Write : eqelFile64Read);
}

template <uint32_t OpenFlags>
void oursFileWrite(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    const std::string path = scratchFile("w");
    std::vector<uint8_t> src(piece, 1);
    QEL_STREAM* s = openStream<OpenFlags>(path, true);
    for (auto _ : state) {
        // Rewinding keeps the file at 1 MiB; otherwise it would grow by that much with every
        // iteration.
        qelStreamSeek(s, 0, eqelMemoryStreamSeekSet);
        for (uint32_t done = 0; done < kTotal; done += piece) qelStreamWrite8(s, src.data(), piece);
    }
    // The stream is freed before its file is removed, and both happen after the loop, so neither
    // is timed.
    qelFreeStream(&s);
    std::filesystem::remove(path);
    report(state);
}

void peerFileWrite(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    const std::string path = scratchFile("w");
    std::vector<uint8_t> src(piece, 1);
    FILE* f = std::fopen(path.c_str(), "wb");
    for (auto _ : state) {
        // fseek also hands the C library's buffered output to the system, so the tail of one pass
        // is paid for at the start of the next. The tail of the last pass goes out in fclose,
        // untimed.
        std::fseek(f, 0, SEEK_SET);
        for (uint32_t done = 0; done < kTotal; done += piece) std::fwrite(src.data(), 1, piece, f);
    }
    std::fclose(f);
    std::filesystem::remove(path);
    report(state);
}

template <uint32_t OpenFlags>
void oursFileRead(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    const std::string path = scratchFile("r");
    std::vector<uint8_t> data(kTotal, 1), dst(piece);
    // The file must exist at its full length before the stream opens it. It has also just been
    // written, so the reads will mostly find it in the system's cache.
    qelSaveBinary(data.data(), kTotal, path.c_str());
    QEL_STREAM* s = openStream<OpenFlags>(path, false);
    uint32_t n = 0;
    for (auto _ : state) {
        qelStreamSeek(s, 0, eqelMemoryStreamSeekSet);
        // The pieces add up to exactly the file's length, so a pass stops at its end and never
        // asks for more.
        for (uint32_t done = 0; done < kTotal; done += piece) qelStreamRead(s, dst.data(), piece, &n);
        benchmark::DoNotOptimize(dst.data());
    }
    qelFreeStream(&s);
    std::filesystem::remove(path);
    report(state);
}

void peerFileRead(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    const std::string path = scratchFile("r");
    std::vector<uint8_t> data(kTotal, 1), dst(piece);
    // Made by the same call as for the other side, so both read a file of equal content and
    // history.
    qelSaveBinary(data.data(), kTotal, path.c_str());
    FILE* f = std::fopen(path.c_str(), "rb");
    for (auto _ : state) {
        std::fseek(f, 0, SEEK_SET);
        for (uint32_t done = 0; done < kTotal; done += piece) std::fread(dst.data(), 1, piece, f);
        benchmark::DoNotOptimize(dst.data());
    }
    std::fclose(f);
    std::filesystem::remove(path);
    report(state);
}

// The two selectors for openStream. kFile64 needs to be non-zero to pick the file64 kind; the
// write benchmark uses it as well, despite the Read in the constant's name.
constexpr uint32_t kBuffered = 0, kFile64 = eqelFile64Read;

QELBENCH_PAIR("stream memory write", oursMemoryWrite, peerMemoryWrite, Arg(64)->Arg(4096)->Arg(65536));
QELBENCH_PAIR("stream memory read", oursMemoryRead, peerMemoryRead, Arg(64)->Arg(4096)->Arg(65536));
// The peers are those of the generic stream above, as the copies to beat are the same.
QELBENCH_PAIR("memory stream write", oursMemoryStreamWrite, peerMemoryWrite, Arg(64)->Arg(4096));
QELBENCH_PAIR("memory stream read", oursMemoryStreamRead, peerMemoryRead, Arg(64)->Arg(4096));
// One size only, and a multiple of 4, as the peer's element buffer requires.
QELBENCH_PAIR("stream memory read32 swapped", oursMemoryRead32Swapped, peerMemoryRead32Swapped,
              Arg(4096));
QELBENCH_PAIR("stream file write", oursFileWrite<kBuffered>, peerFileWrite, Arg(64)->Arg(4096)->Arg(65536));
QELBENCH_PAIR("stream file read", oursFileRead<kBuffered>, peerFileRead, Arg(64)->Arg(4096)->Arg(65536));
QELBENCH_PAIR("stream file64 write", oursFileWrite<kFile64>, peerFileWrite, Arg(64)->Arg(4096)->Arg(65536));
QELBENCH_PAIR("stream file64 read", oursFileRead<kFile64>, peerFileRead, Arg(64)->Arg(4096)->Arg(65536));

}  // namespace
