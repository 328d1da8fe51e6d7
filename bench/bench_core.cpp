// The bounded copy beside the C library's memcpy.
#include <qelkit/qelkit.h>

#include <cstdlib>
#include <cstring>

#include "ratios.h"

namespace {

// Both sides copy between the same two areas: 64-byte aligned, and not a
// multiple of 4 KiB apart, so that neither meets store-to-load aliasing the
// other does not.
struct Areas {
    uint8_t* src;
    uint8_t* dst;
    explicit Areas(size_t n) {
        const size_t gap = ((n + 4095) / 4096) * 4096 + 320;
        block = static_cast<uint8_t*>(std::aligned_alloc(64, (gap + n + 63) / 64 * 64));
        src = block;
        dst = block + gap;
        std::memset(src, 1, n);
    }
    ~Areas() { std::free(block); }
    uint8_t* block;
};

void oursMemcpy(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Areas a(n);
    for (auto _ : state) {
        qel_memcpy(a.dst, n, a.src, n);
        benchmark::DoNotOptimize(a.dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void peerMemcpy(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    Areas a(n);
    // Through a volatile pointer, so that the compiler cannot inline a fixed-size copy
    // that the library's call could never get.
    void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
    for (auto _ : state) {
        copy(a.dst, a.src, n);
        benchmark::DoNotOptimize(a.dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

QELBENCH_PAIR("memcpy", oursMemcpy, peerMemcpy, Arg(64)->Arg(4096)->Arg(1 << 20));

}  // namespace
