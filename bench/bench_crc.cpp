// CRC-32 beside zlib's crc32, at 64 bytes (the cost of a call), 4 KiB and
// 1 MiB; and the MD5 adapter beside OpenSSL's MD5.
#include <openssl/evp.h>
#include <qelkit/qelkit.h>
#include <zlib.h>

#include <vector>

#include "ratios.h"

namespace {

std::vector<uint8_t> input(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
    return v;
}

// A running engine, as a caller keeps it: each iteration extends the message
// and reads the CRC so far, like a running crc32(crc, ...) call.
void oursCRC32(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const auto data = input(n);
    QEL_CRC* crc = qelAllocCRC_32right();
    for (auto _ : state) {
        qelCRCLoad(crc, data.data(), n);
        benchmark::DoNotOptimize(qelCRCFinal(crc));
    }
    qelFreeCRC(&crc);
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void peerCRC32(benchmark::State& state) {
    const auto n = static_cast<uInt>(state.range(0));
    const auto data = input(n);
    uLong crc = crc32(0, nullptr, 0);
    for (auto _ : state) {
        crc = crc32(crc, data.data(), n);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

QELBENCH_PAIR("crc32", oursCRC32, peerCRC32, Arg(64)->Arg(4096)->Arg(1 << 20));

void oursMD5Adapter(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto data = input(size_t(n));
    QEL_MD5_ADAPTER* md5 = qelAllocMD5Adapter(0);
    uint8_t digest[16];
    for (auto _ : state) {
        qelMD5AdapterInit(md5);
        qelMD5AdapterLoad(md5, data.data(), n);
        qelMD5AdapterFinalDigest(md5, digest, sizeof digest);
        benchmark::DoNotOptimize(digest);
    }
    qelFreeMD5Adapter(&md5);
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void peerMD5(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const auto data = input(n);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        EVP_DigestUpdate(ctx, data.data(), n);
        EVP_DigestFinal_ex(ctx, digest, &len);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

QELBENCH_PAIR("md5adapter", oursMD5Adapter, peerMD5, Arg(1 << 20));

}  // namespace
