// The general-purpose sort beside glibc's qsort and std::sort with the same
// comparison function, the counting sort beside std::sort on the same data,
// and the selection beside std::nth_element. Each iteration starts from the
// same unsorted copy; the copy is part of both sides' time.
#include <qelkit/qelkit.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ratios.h"
#include "sort_inputs.h"

namespace {

using namespace sortbench;

// Times one in-place sort over a work buffer allocated once, outside the loop, so that allocation
// stays out of the figure. T must be trivially copyable, since elements are restored with memcpy,
// and sort must leave the vector's length alone, since the next copy writes input.size() elements
// into it.
template <class T, class Sort>
void runSort(benchmark::State& state, const std::vector<T>& input, Sort sort) {
    std::vector<T> work(input.size());
    for (auto _ : state) {
        // Sorting is in place, so without this copy the iterations after the first would time
        // input that is already sorted.
        std::memcpy(work.data(), input.data(), input.size() * sizeof(T));
        sort(work);
        benchmark::DoNotOptimize(work.data());
        // DoNotOptimize lets the buffer's address escape; this call then makes the compiler treat
        // the sorted elements as read, so the writes cannot be dropped as dead.
        benchmark::ClobberMemory();
    }
    // Counts the input once per iteration and leaves out the extra traffic of the memcpy:
    // 1,000,000 int32 values are 4,000,000 bytes. The ratio table divides these rates, so both
    // sides of a pair have to count the same way.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size() * sizeof(T)));
}

void oursQuickInts(benchmark::State& state) {
    const auto input = randomInts(size_t(state.range(0)), INT32_MIN, INT32_MAX);
    // The element count is narrowed to uint32_t, so a size given to Arg has to stay below 2^32.
    // The 4 is the width of an int32_t in bytes.
    runSort(state, input, [](std::vector<int32_t>& v) { qelQuickSort(v.data(), uint32_t(v.size()), 4, intCompare); });
}
void qsortInts(benchmark::State& state) {
    const auto input = randomInts(size_t(state.range(0)), INT32_MIN, INT32_MAX);
    runSort(state, input, [](std::vector<int32_t>& v) {
        std::qsort(v.data(), v.size(), 4, reinterpret_cast<int (*)(const void*, const void*)>(intCompare));
    });
}
void stdSortInts(benchmark::State& state) {
    const auto input = randomInts(size_t(state.range(0)), INT32_MIN, INT32_MAX);
    runSort(state, input, [](std::vector<int32_t>& v) {
        const auto cmp = intCompare;
        // std::sort needs a strict ordering, so the three-way result is tested with < 0: two equal
        // values compare as 0 and neither goes before the other. With <= 0 each would precede the
        // other, which std::sort does not allow.
        std::sort(v.begin(), v.end(), [cmp](const int32_t& a, const int32_t& b) { return cmp(&a, &b) < 0; });
    });
}

void oursQuickRecords(benchmark::State& state) {
    const auto input = randomRecords(size_t(state.range(0)));
    runSort(state, input, [](std::vector<Record>& v) {
        // The array holds the records themselves, so sizeof(Record) is the stride and the cost of
        // moving whole records is part of the time.
        qelQuickSort(v.data(), uint32_t(v.size()), sizeof(Record), recordCompare);
    });
}
void qsortRecords(benchmark::State& state) {
    const auto input = randomRecords(size_t(state.range(0)));
    runSort(state, input, [](std::vector<Record>& v) {
        std::qsort(v.data(), v.size(), sizeof(Record),
                   reinterpret_cast<int (*)(const void*, const void*)>(recordCompare));
    });
}
void stdSortRecords(benchmark::State& state) {
    const auto input = randomRecords(size_t(state.range(0)));
    runSort(state, input, [](std::vector<Record>& v) {
        const auto cmp = recordCompare;
        std::sort(v.begin(), v.end(), [cmp](const Record& a, const Record& b) { return cmp(&a, &b) < 0; });
    });
}

// The same function is registered once per peer, under the peer's own label, so each ratio uses a
// run of ours made beside that peer. The Arg value arrives as state.range(0) and becomes the
// suffix of the name, and so of the table's row. The millisecond unit changes the console's time
// column, not the bytes per second behind the ratio.
QELBENCH_PAIR("quicksort-vs-qsort int32", oursQuickInts, qsortInts, Arg(1000000)->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("quicksort-vs-std::sort int32", oursQuickInts, stdSortInts, Arg(1000000)->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("quicksort-vs-qsort record100", oursQuickRecords, qsortRecords, Arg(100000)->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("quicksort-vs-std::sort record100", oursQuickRecords, stdSortRecords, Arg(100000)->Unit(benchmark::kMillisecond));

// Counting sort: 1,000,000 values in [-32768, 32767]; std::sort with its own
// inlined comparison, the fastest form it has.
void oursCounting(benchmark::State& state) {
    // The bounds here must stay within those handed to qelDistCountSortInt below, and must match
    // those in stdSortCounting. They span 65,536 possible values, so 1,000,000 elements average
    // about 15 per value.
    const auto input = randomInts(size_t(state.range(0)), -32768, 32767);
    std::vector<int32_t> out(input.size());
    for (auto _ : state) {
        // The result goes to a separate array and the input stays unsorted, so this side needs no
        // restoring copy; the std::sort side pays for its memcpy inside runSort.
        qelDistCountSortInt(uint32_t(input.size()), input.data(), out.data(), -32768, 32767);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size() * 4));
}
void stdSortCounting(benchmark::State& state) {
    const auto input = randomInts(size_t(state.range(0)), -32768, 32767);
    runSort(state, input, [](std::vector<int32_t>& v) { std::sort(v.begin(), v.end()); });
}
QELBENCH_PAIR("countingsort-vs-std::sort int32", oursCounting, stdSortCounting, Arg(1000000)->Unit(benchmark::kMillisecond));

// Selection of the median of 1,000,000 integers; qelSelect copies the array
// itself, the peer's copy is in its loop.
void oursSelect(benchmark::State& state) {
    const auto input = randomInts(size_t(state.range(0)), INT32_MIN, INT32_MAX);
    int32_t out = 0;
    for (auto _ : state) {
        // The input is const and the result lands in out, so each iteration starts from the same
        // data. For 1,000,000 elements the rank asked for is 500,000.
        qelSelect(&out, input.data(), uint32_t(input.size()), uint32_t(input.size() / 2), 4, intCompare);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size() * 4));
}
void nthElement(benchmark::State& state) {
    const auto input = randomInts(size_t(state.range(0)), INT32_MIN, INT32_MAX);
    std::vector<int32_t> work(input.size());
    for (auto _ : state) {
        // nth_element rearranges its range, so the original order has to be restored before each
        // call.
        std::memcpy(work.data(), input.data(), input.size() * 4);
        const auto cmp = intCompare;
        // The > 0 makes this a descending order, unlike the < 0 of the sorts above. Position
        // 500,000 of 1,000,000 therefore receives what would stand at index 499,999 in ascending
        // order. Turning the sign round would pick the neighbouring element of the two in the
        // middle.
        std::nth_element(work.begin(), work.begin() + work.size() / 2, work.end(),
                         [cmp](const int32_t& a, const int32_t& b) { return cmp(&a, &b) > 0; });
        benchmark::DoNotOptimize(work[work.size() / 2]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size() * 4));
}
QELBENCH_PAIR("select-vs-nth_element int32", oursSelect, nthElement, Arg(1000000)->Unit(benchmark::kMillisecond));

}  // namespace
