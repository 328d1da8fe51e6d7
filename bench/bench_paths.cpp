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

namespace {

constexpr size_t kText = 16u << 20;
constexpr uint64_t kFile = 1ull << 30;

// Words of lower-case letters and spaces, with the pattern only at the end.
const std::string& asciiText() {
    static const std::string text = [] {
        std::mt19937 rng(1);
        std::string t;
        t.reserve(kText + 64);
        while (t.size() < kText - 32) {
            const int word = 2 + int(rng() % 9);
            for (int i = 0; i < word; ++i) t.push_back(char('a' + rng() % 26));
            t.push_back(' ');
        }
        t += "needle in a haystack";
        return t;
    }();
    return text;
}
const char kPattern[] = "needle in a haystack";

// Path-like text: mostly ASCII with one double-byte character in five,
// drawn from forty common kana and kanji of which two (so, hyou) have 0x5C as
// their second byte; the one real separator is last, behind a 0x01 byte that
// the peer looks for (the same distance).
const std::string& sjisText() {
    static const std::string text = [] {
        static const char* const chars[] = {
            "\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xA6", "\x82\xA8", "\x82\xA9", "\x82\xAB", "\x82\xAD",
            "\x82\xB5", "\x82\xB7", "\x82\xC8", "\x82\xC9", "\x82\xCC", "\x82\xE0", "\x82\xE9", "\x82\xF0",
            "\x83\x41", "\x83\x43", "\x83\x4E", "\x83\x58", "\x83\x5C", "\x83\x74", "\x83\x67", "\x83\x8B",
            "\x95\x5C", "\x93\xFA", "\x96\x7B", "\x8C\xEA", "\x8E\x9A", "\x8A\xBF", "\x95\xB6", "\x8F\x91",
            "\x90\x6C", "\x91\xE5", "\x92\x86", "\x8D\x91", "\x8E\x9E", "\x8A\xD4", "\x89\xEF", "\x8E\xD0"};
        std::mt19937 rng(2);
        std::string t;
        t.reserve(kText + 8);
        while (t.size() < kText - 4) {
            if (rng() % 5 == 0)
                t += chars[rng() % 40];
            else
                t.push_back(char('a' + rng() % 26));
        }
        t += "\x01\\";
        return t;
    }();
    return text;
}

void searchBytes(benchmark::State& state, size_t n) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n)); }

void oursBM(benchmark::State& state) {
    const std::string& t = asciiText();
    for (auto _ : state) benchmark::DoNotOptimize(qelBMStrStr(t.c_str(), kPattern));
    searchBytes(state, t.size());
}
void peerMemmem(benchmark::State& state) {
    const std::string& t = asciiText();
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
    for (auto _ : state) benchmark::DoNotOptimize(std::strpbrk(t.c_str(), "\x01/"));
    searchBytes(state, t.size());
}

// ---- files

std::string benchDir() {
    static const std::string dir = [] {
        const auto d = std::filesystem::temp_directory_path() / ("qelkit-bench-paths-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

// A 1 GiB source of random bytes and an equal second copy, made once.
const std::string& sourceFile() {
    static const std::string path = [] {
        const std::string p = benchDir() + "/source.bin", q = benchDir() + "/second.bin";
        std::vector<uint8_t> block(1 << 20);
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
        std::atexit([] { std::filesystem::remove_all(benchDir()); });
        return p;
    }();
    return path;
}

void fileBytes(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFile)); }

void oursCopy(benchmark::State& state) {
    const std::string src = sourceFile(), dst = benchDir() + "/ours.bin";
    for (auto _ : state) {
        if (qelFileCopy(dst.c_str(), src.c_str(), 1) != 1) state.SkipWithError("copy failed");
    }
    std::remove(dst.c_str());
    fileBytes(state);
}
void peerCp(benchmark::State& state) {
    const std::string src = sourceFile(), dst = benchDir() + "/peer.bin";
    const std::string cmd = "cp '" + src + "' '" + dst + "'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    std::remove(dst.c_str());
    fileBytes(state);
}
void oursCompare(benchmark::State& state) {
    const std::string a = sourceFile(), b = benchDir() + "/second.bin";
    for (auto _ : state) {
        if (qelFileBinaryCompare(a.c_str(), b.c_str()) != eqelSucceeded) state.SkipWithError("differ");
    }
    fileBytes(state);
}
void peerCmp(benchmark::State& state) {
    const std::string cmd = "cmp -s '" + sourceFile() + "' '" + benchDir() + "/second.bin'";
    for (auto _ : state) {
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
QELBENCH_PAIR("file copy vs cp/1GiB", oursCopy, peerCp, UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("binary compare vs cmp/1GiB", oursCompare, peerCmp, UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("string append vs std::string", oursAppend, peerAppend, Arg(16)->Arg(256));
