// SHA-256 (FIPS 180-2).
#include <bit>

#include "core/qelCpuFeatures.h"
#include "hash/qelSHA.h"

namespace qelkit::hash {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
alignas(16) const uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

namespace {

inline uint32_t bigSigma0(uint32_t x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
inline uint32_t bigSigma1(uint32_t x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
// Unlike the big sigmas, the last term of the small ones is a plain shift, so its low bits drop
// out instead of wrapping round.
inline uint32_t smallSigma0(uint32_t x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
inline uint32_t smallSigma1(uint32_t x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }

}  // namespace

// Updates the eight chaining words in place for whole 64-byte blocks; with a count of zero they
// stay as they are.
void sha256BlocksPlain(uint32_t* state, const uint8_t* p, size_t count) {
    for (; count != 0; --count, p += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load32be(p + 4 * i);
        // The schedule is expanded in full before the rounds. It starts at 16 because each word
        // reaches back 16 places: w[16] comes from w[14], w[9], w[1] and w[0].
        for (int t = 16; t < 64; ++t)
            w[t] = smallSigma1(w[t - 2]) + w[t - 7] + smallSigma0(w[t - 15]) + w[t - 16];
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
        for (int t = 0; t < 64; ++t) {
            // g ^ (e & (f ^ g)) takes the bit of f where e has a 1 and the bit of g where it has a
            // 0: with e = 1100, f = 1010 and g = 0110 it gives 1010.
            const uint32_t t1 = h + bigSigma1(e) + (g ^ (e & (f ^ g))) + kSha256K[t] + w[t];
            // The second term is the bitwise majority of a, b and c: for 1100, 1010 and 0110 it
            // gives 1110.
            const uint32_t t2 = bigSigma0(a) + ((a & b) | (c & (a | b)));
            // The variables move from h down to a, so each is read before it is replaced. In
            // particular e takes d + t1 before d receives c, and t1 and t2 hold what the new a
            // needs from the old values.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding the working variables to the previous state, modulo 2^32, chains this block to
        // the ones before it; the next block starts from these sums.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// The portable entry requires no processor feature, so it can serve wherever the SHA extensions
// are absent.
const CodePath<Sha32Blocks> kSha256Paths[2] = {
    {QELKIT_X86_PATH(sha256BlocksShaNi), kCpuSha | kCpuSse41 | kCpuSsse3, "SHA extensions"},
    {sha256BlocksPlain, 0, "portable"},
};

void Sha256::init(Context* c) {
    // The first 32 bits of the fractional parts of the square roots of the first 8 primes.
    static constexpr uint32_t kInitial[8] = {
        0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
        0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
    };
    start(c, kInitial);
}

namespace {
using Sha256Protocol = DigestProtocol<Sha256>;
}

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_SHA256* QELAPI qelAllocSHA256(void) { return Sha256Protocol::alloc(); }
QEL_RESULT QELAPI qelFreeSHA256(QEL_SHA256** ppContext) { return qelkit::freeWiped(ppContext); }
void QELAPI qelSHA256Init(QEL_SHA256* context) { Sha256::init(context); }
// A message may arrive in pieces of any size, since the context buffers a partial block between
// calls. An empty piece, or one that comes after Final, changes nothing.
void QELAPI qelSHA256Load(QEL_SHA256* context, const void* src, uint32_t srcSize) {
    Sha256::load(context, static_cast<const uint8_t*>(src), srcSize);
}
// A second call has no effect, because the finished mark is set by the first; only Init makes the
// context accept data again.
void QELAPI qelSHA256Final(QEL_SHA256* context) { Sha256::final(context); }
QEL_RESULT QELAPI qelSHA256Digest(const QEL_SHA256* context, void* dst, uint32_t dstSize) {
    return Sha256Protocol::digest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA256DigestStr(const QEL_SHA256* context, char* dst, uint32_t dstSize) {
    return Sha256Protocol::digestStr(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA256FinalDigest(QEL_SHA256* context, void* dst, uint32_t dstSize) {
    return Sha256Protocol::finalDigest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA256FinalDigestStr(QEL_SHA256* context, char* dst, uint32_t dstSize) {
    return Sha256Protocol::finalDigestStr(context, dst, dstSize);
}

}  // extern "C"
