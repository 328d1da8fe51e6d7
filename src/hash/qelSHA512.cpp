// SHA-512 (FIPS 180-2), and the Load and Final that SHA-384 shares with it
// (qelSHA384.cpp): one record for both; they differ in their initial values
// and in how much of the state they show.
#include <bit>
#include <utility>

#include "core/qelCpuFeatures.h"
#include "hash/qelSHA.h"
#include "hash/qelSHA512Round.h"

namespace qelkit::hash {

// The first 64 bits of the fractional parts of the cube roots of the first 80 primes.
alignas(32) const uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

namespace {

inline uint64_t smallSigma0(uint64_t x) { return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7); }
inline uint64_t smallSigma1(uint64_t x) { return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6); }

// Round I (0..15) of a group of sixteen whose round constants start at k; the
// message words are a ring of sixteen, and from the second group on each
// round first computes its word from the ones sixteen, fifteen, seven and two
// before it, so that the schedule fills the gaps between the rounds'
// dependent steps.
template <int I, bool Schedule>
[[gnu::always_inline]] inline void plainRound(uint64_t (&v)[8], uint64_t& bc, uint64_t& sigma0, uint64_t (&w)[16],
                                              const uint64_t* k) {
    if constexpr (Schedule)
        w[I] += smallSigma1(w[(I + 14) % 16]) + w[(I + 9) % 16] + smallSigma0(w[(I + 1) % 16]);
    base::sha512Round<I % 8>(v, bc, sigma0, w[I] + k[I]);
}

template <bool Schedule, size_t... I>
[[gnu::always_inline]] inline void plainSixteen(std::index_sequence<I...>, uint64_t (&v)[8], uint64_t& bc,
                                                uint64_t& sigma0, uint64_t (&w)[16], const uint64_t* k) {
    (plainRound<int(I), Schedule>(v, bc, sigma0, w, k), ...);
}

}  // namespace

void sha512BlocksPortable(uint64_t* state, const uint8_t* p, size_t count) {
    constexpr auto kSixteen = std::make_index_sequence<16>();
    uint64_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = state[i];
    for (; count != 0; --count, p += 128) {
        uint64_t w[16];
        for (int t = 0; t < 16; ++t) w[t] = load64be(p + 8 * t);
        uint64_t bc = v[1] ^ v[2], sigma0 = 0;
        plainSixteen<false>(kSixteen, v, bc, sigma0, w, kSha512K);
#pragma GCC unroll 1
        for (int t = 16; t < 80; t += 16) plainSixteen<true>(kSixteen, v, bc, sigma0, w, kSha512K + t);
        v[0] += sigma0;
        for (int i = 0; i < 8; ++i) v[i] = state[i] += v[i];
    }
}

// The transforms on 64-bit integers pay where those fit a register; on
// 32-bit x86 the rounds run on vector registers instead.
#if defined(__x86_64__)
#define QELKIT_X86_64_PATH(fn) (fn)
#define QELKIT_X86_32_PATH(fn) nullptr
#elif defined(__i386__)
#define QELKIT_X86_64_PATH(fn) nullptr
#define QELKIT_X86_32_PATH(fn) (fn)
#else
#define QELKIT_X86_64_PATH(fn) nullptr
#define QELKIT_X86_32_PATH(fn) nullptr
#endif

constexpr uint32_t kAvx2Bmi = kCpuAvx2 | kCpuBmi1 | kCpuBmi2;

const CodePath<Sha64Blocks> kSha512Paths[6] = {
    {QELKIT_X86_64_PATH(sha512BlocksAvx2), kAvx2Bmi, "AVX2 schedule, BMI rounds"},
    {QELKIT_X86_64_PATH(sha512BlocksSse2), kCpuSse2, "SSE2 schedule"},
    {QELKIT_X86_32_PATH(sha512BlocksVectorAvx512), kCpuAvx512Vl, "AVX-512VL rounds"},
    {QELKIT_X86_32_PATH(sha512BlocksVectorAvx), kCpuAvx, "AVX vector rounds"},
    {QELKIT_X86_32_PATH(sha512BlocksVectorSse2), kCpuSse2, "SSE2 vector rounds"},
    {sha512BlocksPortable, 0, "portable"},
};

// As it always has been: whether this x86 processor has AVX2 and BMI,
// whichever transform the table then picks.
uint32_t sha512UseSimd() {
#if defined(__x86_64__) || defined(__i386__)
    return cpuHas(kAvx2Bmi) ? 1 : 0;
#else
    return 0;
#endif
}

void Sha512Common::start(Context* c, const uint64_t (&initial)[8]) {
    for (int i = 0; i < 8; ++i) c->mState[i] = initial[i];
    std::memset(c->mCount, 0, sizeof c->mCount);
    std::memset(c->mBlock, 0, sizeof c->mBlock);
    c->mBlockLen = 0;
    c->mFinished = 0;
}

void Sha512Common::loadWith(Context* c, const uint8_t* src, uint32_t n, Sha64Blocks blocks) {
    if (n == 0 || c->mFinished) return;
    addBitCount<4>(c->mCount, n);
    c->mBlockLen = bufferedLoad<128>(c->mBlock, c->mBlockLen, src, n,
                                     [c, blocks](const uint8_t* p, size_t k) { blocks(c->mState, p, k); });
}

// The count field ends up as if the padding had been loaded: it is then no
// longer the message length.
void Sha512Common::finalWith(Context* c, Sha64Blocks blocks) {
    if (c->mFinished) return;
    const uint32_t added = padFinal<128, 16, std::endian::big>(
        c->mBlock, c->mBlockLen, c->mCount, [c, blocks](const uint8_t* p, size_t k) { blocks(c->mState, p, k); });
    addBitCount<4>(c->mCount, added);
    c->mBlockLen = 0;
    c->mFinished = 1;
}

void Sha512::init(Context* c) {
    // The first 64 bits of the fractional parts of the square roots of the first 8 primes.
    static constexpr uint64_t kInitial[8] = {
        0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
        0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
    };
    start(c, kInitial);
}

void Sha512::writeDigest(const Context* c, uint8_t* out) {
    for (int i = 0; i < 8; ++i) store64be(out + 8 * i, c->mState[i]);
}

namespace {
using Sha512Protocol = DigestProtocol<Sha512>;

// SHA-512 contexts record whether the SIMD transform can run (mUseMMX).
QEL_SHA512* allocSha512() {
    auto* c = static_cast<QEL_SHA512*>(qelAllocate(sizeof(QEL_SHA512)));
    if (c == nullptr) return nullptr;
    c->mUseMMX = sha512UseSimd();
    Sha512::init(c);
    return c;
}
}  // namespace

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_SHA512* QELAPI qelAllocSHA512(void) { return allocSha512(); }
QEL_RESULT QELAPI qelFreeSHA512(QEL_SHA512** ppContext) { return qelkit::freeWiped(ppContext); }
void QELAPI qelSHA512Init(QEL_SHA512* context) { Sha512::init(context); }
void QELAPI qelSHA512Load(QEL_SHA512* context, const void* src, uint32_t srcSize) {
    Sha512::load(context, static_cast<const uint8_t*>(src), srcSize);
}
void QELAPI qelSHA512Final(QEL_SHA512* context) { Sha512::final(context); }
QEL_RESULT QELAPI qelSHA512Digest(const QEL_SHA512* context, void* dst, uint32_t dstSize) {
    return Sha512Protocol::digest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA512DigestStr(const QEL_SHA512* context, char* dst, uint32_t dstSize) {
    return Sha512Protocol::digestStr(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA512FinalDigest(QEL_SHA512* context, void* dst, uint32_t dstSize) {
    return Sha512Protocol::finalDigest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA512FinalDigestStr(QEL_SHA512* context, char* dst, uint32_t dstSize) {
    return Sha512Protocol::finalDigestStr(context, dst, dstSize);
}

}  // extern "C"
