// Digests and HMAC beside OpenSSL's EVP interface, on the same input: a whole
// message per iteration (Init, Load, Final and Digest on a reused context, as
// OpenSSL's EVP_DigestInit_ex/Update/Final_ex on a reused EVP_MD_CTX), at
// 64 bytes for the cost of one call and at 1 MiB for throughput; and the
// one-call digest beside EVP_Digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/md4.h>
#include <qelkit/qelkit.h>

#include <vector>

#include "ratios.h"

namespace {

// Fills n bytes with a fixed pattern, so that both sides of a pair hash the same message. The
// bytes run 7, 138, 13 (269 mod 256) and so on; as 131 is odd, each byte value turns up once in
// every 256 bytes.
std::vector<uint8_t> input(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
    return v;
}

// One body serves several digests: the functions of a family are template arguments, fixed at
// compile time, so the loop carries no run-time choice of algorithm. QELAPI has to stand in each
// pointer type, since the calling convention is part of the type to be matched.
template <class C, C* (QELAPI* Alloc)(void), void(QELAPI* Init)(C*), void(QELAPI* Load)(C*, const void*, uint32_t),
          QEL_RESULT(QELAPI* FinalDigest)(C*, void*, uint32_t), QEL_RESULT(QELAPI* Free)(C**)>
void ours(benchmark::State& state) {
    const auto data = input(size_t(state.range(0)));
    C* c = Alloc();
    // 64 bytes hold a SHA-512 digest, the longest one paired below.
    uint8_t out[64];
    for (auto _ : state) {
        // Init starts a new message on the same context, which keeps the allocation out of the
        // measured time.
        Init(c);
        Load(c, data.data(), uint32_t(data.size()));
        FinalDigest(c, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    Free(&c);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

template <const char* Name>
void peer(benchmark::State& state) {
    const auto data = input(size_t(state.range(0)));
    // Fetched once, ahead of the loop: the lookup among OpenSSL's providers is a setup cost and
    // would weigh heavily on the 64-byte case.
    EVP_MD* md = EVP_MD_fetch(nullptr, Name, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        // The _ex form leaves the context allocated, ready for the next EVP_DigestInit_ex.
        EVP_DigestFinal_ex(ctx, out, &n);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// OpenSSL 3 keeps MD4 in its legacy provider; its low-level interface needs none.
void peerMd4(benchmark::State& state) {
    const auto data = input(size_t(state.range(0)));
    MD4_CTX ctx;
    uint8_t out[MD4_DIGEST_LENGTH];
    for (auto _ : state) {
        MD4_Init(&ctx);
        MD4_Update(&ctx, data.data(), data.size());
        MD4_Final(out, &ctx);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Named arrays with static storage, because a string literal cannot itself be a template argument
// of peer.
constexpr char kMd5[] = "MD5", kSha1[] = "SHA1", kSha256[] = "SHA256", kSha384[] = "SHA384", kSha512[] = "SHA512";

// Builds the function names by pasting: X = SHA256 gives qelAllocSHA256, qelSHA256Init,
// qelSHA256Load and so on. The parentheses around ours<...> keep its commas from splitting the
// arguments of QELBENCH_PAIR.
#define DIGEST_PAIR(what, X, C, name) \
    QELBENCH_PAIR(what, (ours<C, qelAlloc##X, qel##X##Init, qel##X##Load, qel##X##FinalDigest, qelFree##X>), \
                  peer<name>, Arg(64)->Arg(1 << 20))

DIGEST_PAIR("md5", MD5, QEL_MD5, kMd5);
DIGEST_PAIR("sha1", SHA1, QEL_SHA1, kSha1);
DIGEST_PAIR("sha256", SHA256, QEL_SHA256, kSha256);
DIGEST_PAIR("sha384", SHA384, QEL_SHA384, kSha384);
DIGEST_PAIR("sha512", SHA512, QEL_SHA512, kSha512);
// Written out in full because the peer here is peerMd4, not an instance of peer<name>.
QELBENCH_PAIR("md4", (ours<QEL_MD4, qelAllocMD4, qelMD4Init, qelMD4Load, qelMD4FinalDigest, qelFreeMD4>), peerMd4,
              Arg(64)->Arg(1 << 20));

// The one-call digest, which creates its context on every call.
void oursOneCall(benchmark::State& state) {
    const auto data = input(size_t(state.range(0)));
    uint8_t out[32];
    for (auto _ : state) {
        qelSecureHashCalculateBinaryDigest(eqelSecureHashSHA256, out, sizeof out, data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void peerOneCall(benchmark::State& state) {
    const auto data = input(size_t(state.range(0)));
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    for (auto _ : state) {
        // EVP_Digest sets up and discards a context inside the call, so both sides pay for one per
        // message.
        EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

QELBENCH_PAIR("sha256-onecall", oursOneCall, peerOneCall, Arg(64));

// HMAC-SHA256, keyed afresh for every message on a reused record.
const char kKey[] = "a key of some thirty-two bytes..";

void oursHmac(benchmark::State& state) {
    const auto data = input(size_t(state.range(0)));
    QEL_HMAC* h = qelAllocHMAC(eqelSecureHashSHA256);
    uint8_t out[32];
    for (auto _ : state) {
        // sizeof kKey - 1 leaves out the terminating zero, giving 32 key bytes. That is below
        // SHA-256's 64-byte block, so HMAC pads the key and does not hash it first.
        qelHMAC(h, data.data(), uint32_t(data.size()), kKey, sizeof kKey - 1, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    qelFreeHMAC(&h);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void peerHmac(benchmark::State& state) {
    const auto data = input(size_t(state.range(0)));
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA256";
    // The length 0 makes OpenSSL measure the string itself. The parameter keeps a pointer to
    // digest, not a copy, so the array must live as long as params is used.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    uint8_t out[32];
    size_t n = 0;
    for (auto _ : state) {
        // Passing the key and parameters again on every pass repeats the key setup, which the call
        // on the other side also gets its key for each time.
        EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(kKey), sizeof kKey - 1, params);
        EVP_MAC_update(ctx, data.data(), data.size());
        EVP_MAC_final(ctx, out, &n, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

QELBENCH_PAIR("hmac-sha256", oursHmac, peerHmac, Arg(64)->Arg(1 << 20));

}  // namespace
