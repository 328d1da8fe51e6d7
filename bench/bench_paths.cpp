// The path and file families beside the C library and the shell's tools:
// the substring searches against memmem and strstr, the Shift-JIS character
// search against strchr, the file copy against cp, the binary comparison
// against cmp (both through the shell, timed by the wall clock), and the
// growable string's append against std::string.
#include <qelkit/qelkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ratios.h"
#include "search_inputs.h"

namespace {

using namespace searchbench;

// A whole number of the 1 MiB blocks that sourceFile writes: 1024 of them. With another size the
// last block would overshoot and the reported rate would be off.
constexpr uint64_t kFile = 1ull << 30;

// Credits each iteration with the whole text, so the rate is meaningful for a search that runs
// through to the end.
void searchBytes(benchmark::State& state, size_t n) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n)); }

void oursBM(benchmark::State& state) {
    const std::string& t = asciiText();
    // Gets no length, only the terminating zero, whereas memmem below is told both sizes in
    // advance.
    for (auto _ : state) benchmark::DoNotOptimize(qelBMStrStr(t.c_str(), kPattern));
    searchBytes(state, t.size());
}
void peerMemmem(benchmark::State& state) {
    const std::string& t = asciiText();
    // kPattern has to be an array for this: sizeof a pointer would give the wrong length. The 1
    // taken off is the terminating zero.
    for (auto _ : state) benchmark::DoNotOptimize(memmem(t.data(), t.size(), kPattern, sizeof kPattern - 1));
    searchBytes(state, t.size());
}
void oursStrStr(benchmark::State& state) {
    const std::string& t = asciiText();
    for (auto _ : state) benchmark::DoNotOptimize(qelStrStr(t.c_str(), kPattern));
    searchBytes(state, t.size());
}
void peerStrstr(benchmark::State& state) {
    const std::string& t = asciiText();
    for (auto _ : state) benchmark::DoNotOptimize(std::strstr(t.c_str(), kPattern));
    searchBytes(state, t.size());
}
void oursSjisChr(benchmark::State& state) {
    const std::string& t = sjisText();
    for (auto _ : state) benchmark::DoNotOptimize(qelSJIS_StrChrSearch(t.c_str(), '\\'));
    searchBytes(state, t.size());
}
void peerStrchr(benchmark::State& state) {
    const std::string& t = sjisText();
    // strchr sees bytes, not characters. In Shift-JIS the second byte of a character may be 0x5C,
    // the backslash, where a byte search would stop; 0x01 cannot be such a second byte.
    for (auto _ : state) benchmark::DoNotOptimize(std::strchr(t.c_str(), '\x01'));
    searchBytes(state, t.size());
}
void oursPathSep(benchmark::State& state) {
    const std::string& t = sjisText();
    for (auto _ : state) benchmark::DoNotOptimize(qelSJIS_SearchPathSep(t.c_str()));
    searchBytes(state, t.size());
}
void peerStrpbrk(benchmark::State& state) {
    const std::string& t = sjisText();
    // Two bytes are sought, as for the two separators. The slash, 0x2F, lies below the range of
    // second bytes, which starts at 0x40, and 0x01 replaces the backslash.
    for (auto _ : state) benchmark::DoNotOptimize(std::strpbrk(t.c_str(), "\x01/"));
    searchBytes(state, t.size());
}

// ---- files

std::string benchDir() {
    // Initialised on the first call only, so every later call returns the same directory. The
    // random number in its name gives each run its own.
    static const std::string dir = [] {
        const auto d = std::filesystem::temp_directory_path() / ("qelkit-bench-paths-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

// A 1 GiB source of random bytes and an equal second copy, made once.
const std::string& sourceFile() {
    // The first caller pays for making both files. The benchmarks call this ahead of their loops,
    // so that cost stays out of the timing.
    static const std::string path = [] {
        const std::string p = benchDir() + "/source.bin", q = benchDir() + "/second.bin";
        std::vector<uint8_t> block(1 << 20);
        // A fixed seed, so every run copies and compares the same bytes.
        std::mt19937 rng(3);
        FILE* a = std::fopen(p.c_str(), "wb");
        FILE* b = std::fopen(q.c_str(), "wb");
        for (uint64_t done = 0; done < kFile; done += block.size()) {
            for (auto& x : block) x = uint8_t(rng());
            std::fwrite(block.data(), 1, block.size(), a);
            std::fwrite(block.data(), 1, block.size(), b);
        }
        std::fclose(a);
        std::fclose(b);
        // Exit handlers and static objects are undone in reverse order. benchDir's string was
        // complete before this registration, so it is still alive when the handler asks for it.
        std::atexit([] { std::filesystem::remove_all(benchDir()); });
        return p;
    }();
    return path;
}

void fileBytes(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFile)); }

void oursCopy(benchmark::State& state) {
    const std::string src = sourceFile(), dst = benchDir() + "/ours.bin";
    for (auto _ : state) {
        // From the second iteration on, the destination already exists and gets replaced, as it
        // does with cp.
        if (qelFileCopy(dst.c_str(), src.c_str(), 1) != 1) state.SkipWithError("copy failed");
    }
    std::remove(dst.c_str());
    fileBytes(state);
}
void peerCp(benchmark::State& state) {
    const std::string src = sourceFile(), dst = benchDir() + "/peer.bin";
    // The quotes keep a path with spaces together as one argument for the shell.
    const std::string cmd = "cp '" + src + "' '" + dst + "'";
    for (auto _ : state) {
        // The measured time includes starting a shell and the tool itself, a small share next to
        // copying 1 GiB.
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    std::remove(dst.c_str());
    fileBytes(state);
}
void oursCompare(benchmark::State& state) {
    // sourceFile() writes second.bin as well, so this call is what makes b exist.
    const std::string a = sourceFile(), b = benchDir() + "/second.bin";
    for (auto _ : state) {
        // The files are equal, so the comparison cannot stop early and has to go through the full
        // 1 GiB.
        if (qelFileBinaryCompare(a.c_str(), b.c_str()) != eqelSucceeded) state.SkipWithError("differ");
    }
    fileBytes(state);
}
void peerCmp(benchmark::State& state) {
    const std::string cmd = "cmp -s '" + sourceFile() + "' '" + benchDir() + "/second.bin'";
    for (auto _ : state) {
        // cmp -s prints nothing and returns 0 only if the files are equal.
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cmp failed");
    }
    fileBytes(state);
}

// ---- string append: 16-byte pieces up to 1 MiB, from an empty string

constexpr uint32_t kAppendTotal = 1u << 20;

void oursAppend(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    const std::string text(piece, 'a');
    for (auto _ : state) {
        // Created inside the loop, so each iteration pays for all the growth from empty to 1 MiB:
        // 65536 appends of 16 bytes, or 4096 of 256.
        QEL_STRING* s = qelAllocString(0);
        for (uint32_t done = 0; done < kAppendTotal; done += piece) qelStringConcatenate(s, text.data(), piece);
        benchmark::DoNotOptimize(qelStringPointer(s));
        qelFreeString(&s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kAppendTotal);
}
void peerAppend(benchmark::State& state) {
    const auto piece = static_cast<uint32_t>(state.range(0));
    const std::string text(piece, 'a');
    for (auto _ : state) {
        // Constructed and destroyed on each pass, as the other side's string is allocated and
        // freed.
        std::string s;
        for (uint32_t done = 0; done < kAppendTotal; done += piece) s.append(text.data(), piece);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kAppendTotal);
}

}  // namespace

QELBENCH_PAIR("bm search vs memmem/16MiB", oursBM, peerMemmem, Unit(benchmark::kMillisecond));
QELBENCH_PAIR("plain search vs strstr/16MiB", oursStrStr, peerStrstr, Unit(benchmark::kMillisecond));
QELBENCH_PAIR("sjis char search vs strchr/16MiB", oursSjisChr, peerStrchr, Unit(benchmark::kMillisecond));
QELBENCH_PAIR("sjis separator search vs strpbrk/16MiB", oursPathSep, peerStrpbrk, Unit(benchmark::kMillisecond));
// Wall-clock time is needed because cp works in a child process, whose processor time is not
// counted as this thread's.
QELBENCH_PAIR("file copy vs cp/1GiB", oursCopy, peerCp, UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("binary compare vs cmp/1GiB", oursCompare, peerCmp, UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("string append vs std::string", oursAppend, peerAppend, Arg(16)->Arg(256));
