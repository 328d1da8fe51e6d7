// Stream-cipher keystream XOR in place, ours beside OpenSSL's ChaCha20 and RC4
// as yardsticks and HC-256 beside Crypto++'s: one record per run, the stream
// continuing from iteration to iteration, at 64 bytes for the cost of a call
// and at 1 MiB for throughput.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <cryptopp/hc256.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>
#include <qelkit/qelkit.h>

#include <vector>

#include "ratios.h"

namespace {

// ChaCha20, HC-256 and SNOW2 are given all 32 bytes; RC4 takes the first 16.
const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
// Nine bytes are given and the other 23 are zero. Both HC-256 sides use this array with the same
// key, so they start from the same setup.
const uint8_t kIv[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};

// Relies on each run processing exactly state.range(0) bytes per iteration, which is the length
// its buffer was made with.
void report(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0)); }

void oursSnow2(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5A);
    // Key setup happens before the loop, so the 64-byte row shows the cost of a call, not of
    // keying.
    QEL_SNOW2* r = qelAllocSNOW2(kKey, 32, 4, 3, 2, 1);
    for (auto _ : state) {
        // The output of one iteration is the input of the next. That is harmless here: a keystream
        // XOR does the same work whatever bytes it meets.
        qelSNOW2EncryptNoDestDOE(r, data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    qelFreeSNOW2(&r);
    report(state);
}

void oursHc256(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5A);
    QEL_HC256* r = qelAllocHC256(kKey, 32, kIv, 32);
    for (auto _ : state) {
        qelHC256EncryptNoDestDOE(r, data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    qelFreeHC256(&r);
    report(state);
}

void peerChacha20(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5A);
    // EVP_chacha20 takes a 16-byte IV, block counter included, not just the 12-byte nonce.
    uint8_t iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, kKey, iv);
    int n = 0;
    for (auto _ : state) {
        // A stream cipher has no padding, so n comes back equal to the input length and no final
        // call is needed. The length parameter is an int, which the largest size, 1,048,576, fits
        // easily.
        EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), int(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    report(state);
}

void peerRc4(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5A);
    RC4_KEY key;
    RC4_set_key(&key, 16, kKey);
    for (auto _ : state) {
        // RC4 keeps its permutation and indices in key and advances them, so the stream runs on
        // between iterations without a new key schedule.
        RC4(&key, data.size(), data.data(), data.data());
        benchmark::DoNotOptimize(data.data());
    }
    report(state);
}

// Crypto++ gets separate input and output buffers: its in-place processing
// is not correct.
void peerCryptoppHc256(benchmark::State& state) {
    // out takes its size from in, which works because declarators in one declaration are
    // initialised from left to right.
    std::vector<uint8_t> in(size_t(state.range(0)), 0x5A), out(in.size());
    CryptoPP::HC256::Encryption peer;
    peer.SetKeyWithIV(kKey, 32, kIv, 32);
    for (auto _ : state) {
        peer.ProcessData(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

}  // namespace

// Each pair gives two rows, ending in /64 and /1048576.
QELBENCH_PAIR("snow2 xor ~chacha20", oursSnow2, peerChacha20, Arg(64)->Arg(1 << 20));
QELBENCH_PAIR("snow2 xor ~rc4", oursSnow2, peerRc4, Arg(64)->Arg(1 << 20));
QELBENCH_PAIR("hc256 xor ~chacha20", oursHc256, peerChacha20, Arg(64)->Arg(1 << 20));
QELBENCH_PAIR("hc256 xor ~rc4", oursHc256, peerRc4, Arg(64)->Arg(1 << 20));
QELBENCH_PAIR("hc256 xor ~crypto++", oursHc256, peerCryptoppHc256, Arg(64)->Arg(1 << 20));
