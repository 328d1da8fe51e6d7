// The sorts, the selection and the counting sorts on arbitrary arrays: every
// element size, counts and contents from the input, and comparisons that
// are an order or answer from the input's bytes. Orders must come out
// sorted; any comparison must leave the array a permutation of itself, and
// nothing may touch memory outside the arrays (the sanitizers watch).
#include <qelkit/qelalgo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t gSize = 1;
const uint8_t* gNoise = nullptr;
size_t gNoiseLength = 0, gNoiseAt = 0;

int32_t keyOf(const void* e) {
    const uint8_t* p = static_cast<const uint8_t*>(e);
    if (gSize < 4) return static_cast<int8_t>(p[0]);
    int32_t k;
    std::memcpy(&k, p, 4);
    return k;
}

int32_t QELCALLBACK byKey(const void* a, const void* b) {
    const int32_t x = keyOf(a), y = keyOf(b);
    return (x > y) - (x < y);
}

int32_t QELCALLBACK fromInput(const void*, const void*) {
    if (gNoiseLength == 0) return 1;
    const uint8_t b = gNoise[gNoiseAt++ % gNoiseLength];
    return int32_t(b % 3) - 1;
}

uint64_t contentSum(const std::vector<uint8_t>& v, uint32_t size) {
    uint64_t sum = 0;
    for (size_t i = 0; i + size <= v.size(); i += size) {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b = 0; b < size; ++b) h = (h ^ v[i + b]) * 1099511628211ull;
        sum += h;
    }
    return sum;
}

template <class T, class Sort>
void countingSort(const uint8_t* data, size_t length, Sort sort) {
    if (length < 2 * sizeof(T)) return;
    T lo, hi;
    std::memcpy(&lo, data, sizeof(T));
    std::memcpy(&hi, data + sizeof(T), sizeof(T));
    // A range is a table of counts; a wide one is a legitimate request for
    // gigabytes, which is not what this harness is after.
    if (int64_t(hi) - lo > (1 << 20)) hi = static_cast<T>(lo + (int64_t(hi) - lo) % (1 << 20));
    data += 2 * sizeof(T);
    length -= 2 * sizeof(T);
    const size_t n = length / sizeof(T);
    std::vector<T> src(n), dst(n, 0);
    if (n) std::memcpy(src.data(), data, n * sizeof(T));
    bool inRange = true;
    for (T v : src) inRange &= v >= lo && v <= hi;
    const QEL_RESULT r = sort(uint32_t(n), src.data(), dst.data(), lo, hi);
    if (!inRange || (lo > hi && n > 0)) {
        if (r != eqelOutOfRange) std::abort();
        for (T v : dst)
            if (v != 0) std::abort();
        return;
    }
    if (r != eqelSucceeded) std::abort();
    std::sort(src.begin(), src.end());
    if (src != dst) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
    if (length < 3) return 0;
    const uint8_t what = data[0] % 8;
    if (what >= 5) {
        data += 1;
        length -= 1;
        if (what == 5) countingSort<int8_t>(data, length, qelDistCountSortChar);
        if (what == 6) countingSort<int16_t>(data, length, qelDistCountSortShort);
        if (what == 7) countingSort<int32_t>(data, length, qelDistCountSortInt);
        return 0;
    }
    static const uint32_t kSizes[] = {1, 2, 3, 4, 5, 8, 12, 16, 24, 32, 33, 40, 100};
    gSize = kSizes[data[1] % (sizeof kSizes / sizeof kSizes[0])];
    // Orders for every sort; answers from the input only where a sort has a
    // fixed number of steps (comb sort ends on a quiet pass, the selection's
    // scans end by the order).
    const bool order = (data[2] & 1) || what == 2 || what == 4;
    data += 3;
    length -= 3;
    const uint32_t n = uint32_t(std::min<size_t>(length / gSize, what == 1 ? 300 : 4096));
    std::vector<uint8_t> a(data, data + size_t(n) * gSize);
    gNoise = data;
    gNoiseLength = length;
    gNoiseAt = 0;
    const QEL_SORT_COMPARE_FUNCTION cmp = order ? byKey : fromInput;
    const uint64_t before = contentSum(a, gSize);
    void* base = n ? a.data() : nullptr;
    switch (what) {
        case 0: qelShellSort(base, n, gSize, cmp); break;
        case 1: qelBubbleSort(base, n, gSize, cmp); break;
        case 2: qelCombSort(base, n, gSize, cmp); break;
        case 3: qelQuickSort(base, n, gSize, cmp); break;
        default: {
            if (n == 0) return 0;
            const uint32_t k = data[0] % n;
            std::vector<uint8_t> dst(gSize);
            if (qelSelect(dst.data(), a.data(), n, k, gSize, cmp) != eqelSucceeded) std::abort();
            std::vector<int32_t> keys(n);
            for (uint32_t i = 0; i < n; ++i) keys[i] = keyOf(a.data() + size_t(i) * gSize);
            std::nth_element(keys.begin(), keys.begin() + k, keys.end(), std::greater<int32_t>());
            if (keyOf(dst.data()) != keys[k]) std::abort();
            return 0;
        }
    }
    if (contentSum(a, gSize) != before) std::abort();
    if (order)
        for (uint32_t i = 1; i < n; ++i)
            if (byKey(a.data() + size_t(i - 1) * gSize, a.data() + size_t(i) * gSize) > 0) std::abort();
    return 0;
}
