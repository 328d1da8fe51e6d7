// Whole-file DCF conversion on a large file (1 GiB; QELBENCH_DCF_BYTES sets
// another size), both ways, beside two peers: `openssl enc -aes-256-ctr` on
// the same file, and the floor of any format that hashes and encrypts every
// byte on the caller's thread: reading the file and hashing it with SHA-512,
// plus the SNOW 2.0 keystream over the same bytes. Wall-clock time, since the
// openssl peer runs as a child process; one conversion per repetition, the
// ratio table repeating each pair. Every run writes a new output file: the
// previous run's output is flushed and removed, untimed, first, so that no
// run pays for writing back or discarding another run's gigabyte.
#include <qelkit/qelkit.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ratios.h"

namespace {
namespace fs = std::filesystem;

const char kPassword[] = "benchmark password";

uint64_t fileBytes() {
    const char* e = std::getenv("QELBENCH_DCF_BYTES");
    return e ? std::strtoull(e, nullptr, 10) : uint64_t(1) << 30;
}

// The files, made once per run: the plain source and its DCF.
struct Files {
    fs::path dir, source, dcf, out, openssl;
    Files() {
        dir = fs::temp_directory_path() / ("qelbench_dcf_" + std::to_string(fileBytes()));
        fs::create_directories(dir);
        source = dir / "source";
        dcf = dir / "source.dcf";
        out = dir / "out";
        openssl = dir / "openssl";
        if (!fs::exists(source) || fs::file_size(source) != fileBytes()) {
            std::FILE* f = std::fopen(source.c_str(), "wb");
            std::vector<uint8_t> piece(1 << 20);
            uint32_t x = 12345;
            for (uint64_t left = fileBytes(); left > 0;) {
                for (auto& b : piece) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
                const size_t n = left < piece.size() ? size_t(left) : piece.size();
                std::fwrite(piece.data(), 1, n, f);
                left -= n;
            }
            std::fclose(f);
        }
        qelFileToDCF(1, dcf.c_str(), source.c_str(), kPassword, sizeof kPassword - 1);
    }
};

const Files& files() {
    static const Files f;
    return f;
}

// Flushes and removes what an earlier run left at path, outside the timing.
void clearOutput(benchmark::State& state, const fs::path& path) {
    state.PauseTiming();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
    std::error_code e;
    fs::remove(path, e);
    state.ResumeTiming();
}

void report(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations() * fileBytes())); }

void oursEncrypt(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        clearOutput(state, f.out);
        if (qelFileToDCF(1, f.out.c_str(), f.source.c_str(), kPassword, sizeof kPassword - 1) != eqelSucceeded)
            state.SkipWithError("qelFileToDCF failed");
    }
    report(state);
}

void oursDecrypt(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        clearOutput(state, f.out);
        if (qelDCFToFile(1, f.out.c_str(), f.dcf.c_str(), kPassword, sizeof kPassword - 1) != eqelSucceeded)
            state.SkipWithError("qelDCFToFile failed");
    }
    report(state);
}

// Read, SHA-512, keystream: the work every byte needs in such a format; with
// an output path, also the write of every byte to a new file, which the
// conversion cannot avoid either.
void floorOf(benchmark::State& state, const fs::path& path, const fs::path* output = nullptr) {
    std::vector<uint8_t> piece(1 << 16);
    for (auto _ : state) {
        if (output) clearOutput(state, *output);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        std::setvbuf(in, nullptr, _IONBF, 0);
        std::FILE* out = output ? std::fopen(output->c_str(), "wb") : nullptr;
        if (out) std::setvbuf(out, nullptr, _IONBF, 0);
        QEL_SHA512* sha = qelAllocSHA512();
        QEL_SNOW2* snow = qelAllocSNOW2NoLimitKeyLength(kPassword, sizeof kPassword - 1);
        size_t n;
        while ((n = std::fread(piece.data(), 1, piece.size(), in)) > 0) {
            qelSHA512Load(sha, piece.data(), uint32_t(n));
            qelSNOW2EncryptNoDestDOE(snow, piece.data(), uint32_t(n));
            if (out) std::fwrite(piece.data(), 1, n, out);
        }
        if (out) std::fclose(out);
        uint8_t digest[64];
        qelSHA512FinalDigest(sha, digest, sizeof digest);
        benchmark::DoNotOptimize(digest);
        qelFreeSNOW2(&snow);
        qelFreeSHA512(&sha);
        std::fclose(in);
    }
    report(state);
}

void floorEncrypt(benchmark::State& state) { floorOf(state, files().source); }
void floorDecrypt(benchmark::State& state) { floorOf(state, files().dcf); }
void floorWriteEncrypt(benchmark::State& state) { floorOf(state, files().source, &files().openssl); }
void floorWriteDecrypt(benchmark::State& state) { floorOf(state, files().dcf, &files().openssl); }

void opensslEnc(benchmark::State& state, bool decrypt) {
    const Files& f = files();
    const std::string command =
        std::string("openssl enc ") + (decrypt ? "-d " : "") +
        "-aes-256-ctr -K 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f "
        "-iv 0f0e0d0c0b0a09080706050403020100 -in '" + (decrypt ? f.dcf : f.source).string() + "' -out '" +
        f.openssl.string() + "'";
    for (auto _ : state) {
        clearOutput(state, f.openssl);
        if (std::system(command.c_str()) != 0) state.SkipWithError("openssl enc failed");
    }
    report(state);
}

void opensslEncrypt(benchmark::State& state) { opensslEnc(state, false); }
void opensslDecrypt(benchmark::State& state) { opensslEnc(state, true); }

}  // namespace

QELBENCH_PAIR("dcf file to dcf ~floor/1GiB", oursEncrypt, floorEncrypt, Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("dcf dcf to file ~floor/1GiB", oursDecrypt, floorDecrypt, Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("dcf file to dcf ~floor and write/1GiB", oursEncrypt, floorWriteEncrypt, Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("dcf dcf to file ~floor and write/1GiB", oursDecrypt, floorWriteDecrypt, Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("dcf file to dcf ~openssl aes-256-ctr/1GiB", oursEncrypt, opensslEncrypt, Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond));
QELBENCH_PAIR("dcf dcf to file ~openssl aes-256-ctr/1GiB", oursDecrypt, opensslDecrypt, Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond));
