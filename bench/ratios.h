// Naming convention of the benchmarks: a pair is "ours:<what>/<size>" and
// "peer:<what>/<size>"; both report bytes per second through SetBytesProcessed.
// The ratio table pairs them by <what>/<size>.
#pragma once

#include <benchmark/benchmark.h>

#define QELBENCH_PAIR(what, ours, peer, ...)                         \
    BENCHMARK(ours)->Name("ours:" what)->__VA_ARGS__;               \
    BENCHMARK(peer)->Name("peer:" what)->__VA_ARGS__
