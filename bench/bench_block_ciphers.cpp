// Arcfour, Blowfish and Rijndael beside OpenSSL on the same input: a reused,
// keyed record on our side and a keyed RC4_KEY, BF_KEY or EVP context on
// OpenSSL's, at 64 bytes for the cost of one call and 1 MiB for throughput.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>
#include <qelkit/qelkit.h>

#include <string>
#include <vector>

#include "ratios.h"

namespace {

// Both sides get the same deterministic bytes. The cast keeps the low eight bits, so the values
// run 7, 138, 13 (269 - 256) and so on, and since 131 is odd, each run of 256 bytes holds every
// byte value once.
std::vector<uint8_t> input(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
    return v;
}

// The 16-byte ciphers and AES-128 use the first half of this array, AES-256 the whole of it.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};

// range(0) is the byte count of one iteration, so 1,000 iterations at 64 bytes report 64,000
// bytes. Both sides of each pair go through here, which keeps their rates comparable.
void done(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0)); }

// ---- RC4

void oursRc4(benchmark::State& state) {
    auto data = input(size_t(state.range(0)));
    // Keying happens before the loop, so the key setup stays out of the measured time.
    QEL_ARCFOUR* a = qelAllocArcfour(kKey, 16);
    for (auto _ : state) {
        // The cipher works in place and its keystream is not rewound, so each pass encrypts what
        // the pass before left in the buffer.
        qelArcfourEncryptNoDest(a, data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    qelFreeArcfour(&a);
    done(state);
}

void peerRc4(benchmark::State& state) {
    auto data = input(size_t(state.range(0)));
    RC4_KEY key;
    RC4_set_key(&key, 16, kKey);
    for (auto _ : state) {
        RC4(&key, data.size(), data.data(), data.data());
        benchmark::DoNotOptimize(data.data());
    }
    done(state);
}

QELBENCH_PAIR("rc4", oursRc4, peerRc4, Arg(64)->Arg(1 << 20));

// ---- Blowfish ECB

template <bool Decrypt>
void oursBlowfish(benchmark::State& state) {
    auto data = input(size_t(state.range(0)));
    QEL_BLOWFISH* b = qelAllocBlowfish(kKey, 16);
    for (auto _ : state) {
        // Decrypt is a template argument, so the compiler can settle this branch and leave a
        // single call in the loop.
        if (Decrypt)
            qelBlowfishDecrypt(b, data.data(), data.data(), uint32_t(data.size()));
        else
            qelBlowfishEncrypt(b, data.data(), data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    qelFreeBlowfish(&b);
    done(state);
}

// OpenSSL's ECB is one call per 8-byte block.
template <bool Decrypt>
void peerBlowfish(benchmark::State& state) {
    auto data = input(size_t(state.range(0)));
    BF_KEY key;
    BF_set_key(&key, 16, kKey);
    for (auto _ : state) {
        // The step of 8 needs a size that is a multiple of 8, or the last call would run past the
        // buffer. The registered sizes are: 64 bytes make 8 calls, 1 MiB makes 131,072.
        for (size_t k = 0; k < data.size(); k += 8)
            BF_ecb_encrypt(&data[k], &data[k], &key, Decrypt ? BF_DECRYPT : BF_ENCRYPT);
        benchmark::DoNotOptimize(data.data());
    }
    done(state);
}

QELBENCH_PAIR("blowfish-ecb-encrypt", oursBlowfish<false>, peerBlowfish<false>, Arg(64)->Arg(1 << 20));
QELBENCH_PAIR("blowfish-ecb-decrypt", oursBlowfish<true>, peerBlowfish<true>, Arg(64)->Arg(1 << 20));

// ---- AES

template <int Bits, uint8_t Mode, bool Decrypt>
void oursAes(benchmark::State& state) {
    auto data = input(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size());
    QEL_RIJNDAEL* r = qelAllocRijndael();
    // These are the bytes of kKey written as hexadecimal text, because this call takes a string.
    // Change one and the other must follow, or the two sides run under different keys.
    static const char kHex[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
    // The direction given with the key has to match the call made in the loop, so both follow
    // Decrypt.
    qelRijndaelStringKey(r, kHex, Bits, Decrypt ? eqelRijndaelDecrypt : eqelRijndaelEncrypt);
    r->mCipherInstance->mMode = Mode;
    // The block calls take the input length in bits but the output capacity in bytes: 64 bytes
    // become 512 bits, and 1 MiB becomes 8,388,608, well inside an int32_t.
    const int32_t bits = int32_t(data.size() * 8);
    for (auto _ : state) {
        if (Decrypt)
            qelRijndaelBlockDecrypt(r, out.data(), int32_t(out.size()), data.data(), bits);
        else
            qelRijndaelBlockEncrypt(r, out.data(), int32_t(out.size()), data.data(), bits);
        benchmark::DoNotOptimize(out.data());
    }
    qelFreeRijndael(&r);
    done(state);
}

template <int Bits, uint8_t Mode, bool Decrypt>
void peerAes(benchmark::State& state) {
    auto data = input(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size() + 16);
    // Any mode but ECB selects CBC here and any size but 128 selects 256, so a new mode or key
    // size needs its own branch.
    const EVP_CIPHER* cipher = Mode == eqelRijndaelModeECB ? (Bits == 128 ? EVP_aes_128_ecb() : EVP_aes_256_ecb())
                                                           : (Bits == 128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc());
    const uint8_t iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipher, nullptr, kKey, iv, Decrypt ? 0 : 1);
    // Without padding, an update writes out all the whole blocks it is given. With padding on,
    // decryption would hold back the last block until a final call, which this loop does not make.
    // It also means the input must be a multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    for (auto _ : state) {
        // The context is not set up again between passes, so in CBC mode each pass chains from the
        // last ciphertext block of the one before.
        EVP_CipherUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    done(state);
}

// The parentheses keep the commas of the template arguments from splitting them into separate
// macro arguments. The Blowfish pairs have one template argument and need none.
#define AES_PAIR(what, bits, mode, decrypt) \
    QELBENCH_PAIR(what, (oursAes<bits, mode, decrypt>), (peerAes<bits, mode, decrypt>), Arg(64)->Arg(1 << 20))

AES_PAIR("aes128-ecb-encrypt", 128, eqelRijndaelModeECB, false);
AES_PAIR("aes128-ecb-decrypt", 128, eqelRijndaelModeECB, true);
AES_PAIR("aes256-ecb-encrypt", 256, eqelRijndaelModeECB, false);
AES_PAIR("aes256-ecb-decrypt", 256, eqelRijndaelModeECB, true);
AES_PAIR("aes128-cbc-encrypt", 128, eqelRijndaelModeCBC, false);
AES_PAIR("aes128-cbc-decrypt", 128, eqelRijndaelModeCBC, true);
AES_PAIR("aes256-cbc-encrypt", 256, eqelRijndaelModeCBC, false);
AES_PAIR("aes256-cbc-decrypt", 256, eqelRijndaelModeCBC, true);

}  // namespace
