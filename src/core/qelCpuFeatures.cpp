// Processor feature query for the accelerated code paths.
#include "core/qelCpuFeatures.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qelkit {

namespace {

constexpr uint32_t kKnown = 1u << 31;  // marks the cached word as filled in

uint32_t askProcessor() {
    uint32_t found = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    const unsigned highest = __get_cpuid_max(0, nullptr);
    if (highest < 1 || !__get_cpuid(1, &a, &b, &c, &d)) return found;
    // __get_cpuid_max first checks that the identification bit of the flags
    // register can be toggled, so processors without the instruction are
    // never asked.
    if (d & bit_MMX) found |= kCpuMmx;
    if (d & bit_SSE2) found |= kCpuSse2;
    if (c & bit_PCLMUL) found |= kCpuPclmul;
    if (c & bit_AES) found |= kCpuAes;
    if (c & bit_SSSE3) found |= kCpuSsse3;
    if (c & bit_SSE4_1) found |= kCpuSse41;
    bool ymmSaved = false, zmmSaved = false;
    if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
        unsigned lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        ymmSaved = (lo & 6) == 6;         // the OS saves the xmm and ymm state
        zmmSaved = (lo & 0xe6) == 0xe6;   // and the mask and zmm state
    }
    if (ymmSaved) found |= kCpuAvx;
    if (highest >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (ymmSaved && (b & bit_AVX2)) found |= kCpuAvx2;
        if (ymmSaved && (c & bit_VAES)) found |= kCpuVaes;
        if (zmmSaved && (b & bit_AVX512F) && (b & bit_AVX512VL)) found |= kCpuAvx512Vl;
        if (b & bit_BMI) found |= kCpuBmi1;
        if (b & bit_BMI2) found |= kCpuBmi2;
        if (b & bit_SHA) found |= kCpuSha;
    }
#endif
    return found;
}

}  // namespace

uint32_t cpuFeatures() {
    static std::atomic<uint32_t> cached{0};
    uint32_t v = cached.load(std::memory_order_relaxed);
    if (v == 0) {
        v = askProcessor() | kKnown;
        cached.store(v, std::memory_order_relaxed);
    }
    return v;
}

}  // namespace qelkit
