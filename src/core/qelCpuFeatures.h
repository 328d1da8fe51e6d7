// The processor features that select the library's accelerated code paths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelkit {

enum CpuFeature : uint32_t {
    kCpuSse2 = 1u << 0,
    kCpuSsse3 = 1u << 1,
    kCpuSse41 = 1u << 2,
    kCpuAvx = 1u << 3,  // with the operating system saving the ymm registers
    kCpuAvx2 = 1u << 4,
    kCpuBmi1 = 1u << 5,
    kCpuBmi2 = 1u << 6,
    kCpuSha = 1u << 7,
    kCpuPclmul = 1u << 8,
    kCpuMmx = 1u << 9,
    kCpuAes = 1u << 10,
    kCpuVaes = 1u << 11,  // the AES instructions on ymm registers, with the ymm state saved
    kCpuAvx512Vl = 1u << 12,  // AVX-512F and VL, with the operating system saving the zmm and mask registers
};

// The features of this processor, as a set of CpuFeature bits.
//
// The answer is asked of the processor once and kept in one atomic word.
// Every thread that asks first computes the same value and stores it, so the
// word is a constant once set; concurrent first calls are harmless.
uint32_t cpuFeatures();

inline bool cpuHas(uint32_t features) { return (cpuFeatures() & features) == features; }

// One code path of an operation: its function (null where this build has no
// such code), the features the processor needs for it, and a name for tests
// and notes. An operation lists its paths fastest first and ends with the
// portable one, which needs nothing; pickPath takes the first that runs, and
// the agreement tests loop over the same table.
template <class Fn>
struct CodePath {
    Fn fn;
    uint32_t features;
    const char* name;
};

template <class Fn>
inline bool pathRuns(const CodePath<Fn>& path) {
    return path.fn != nullptr && cpuHas(path.features);
}

template <class Fn, size_t N>
inline Fn pickPath(const CodePath<Fn> (&paths)[N]) {
    static_assert(N >= 1, "a table ends with its portable path");
    for (size_t i = 0; i + 1 < N; ++i)
        if (pathRuns(paths[i])) return paths[i].fn;
    return paths[N - 1].fn;
}

}  // namespace qelkit

// A path's function where this build compiles x86 code for it, else null, so
// that a table names every path once and no target needs a stub.
#if defined(__x86_64__) || defined(__i386__)
#define QELKIT_X86_PATH(fn) (fn)
#else
#define QELKIT_X86_PATH(fn) nullptr
#endif

// Entry points of SIMD code realign the stack on 32-bit x86, where callers
// may keep only 4-byte alignment and spilled vectors need 16.
#if defined(__i386__)
#define QELKIT_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define QELKIT_ALIGN_STACK
#endif
