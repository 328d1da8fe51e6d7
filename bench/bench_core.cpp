// The bounded copy beside the C library's memcpy.
#include <qelkit/qelkit.h>

#include <cstring>
#include <vector>

#include "ratios.h"

namespace {

void oursMemcpy(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> src(n, 1), dst(n);
    for (auto _ : state) {
        qel_memcpy(dst.data(), n, src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void peerMemcpy(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> src(n, 1), dst(n);
    // Through a volatile pointer, so that the compiler cannot inline a fixed-size copy
    // that the library's call could never get.
    void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
    for (auto _ : state) {
        copy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

QELBENCH_PAIR("memcpy", oursMemcpy, peerMemcpy, Arg(64)->Arg(4096)->Arg(1 << 20));

}  // namespace
