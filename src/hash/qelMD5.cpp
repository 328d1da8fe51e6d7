// MD5 (RFC 1321), the digest operations that MD4 shares with it, and the
// two-stream load that transforms the blocks of two messages side by side.
#include "hash/qelMD5.h"

#include <bit>

#include "core/qelCpuFeatures.h"

// The step helpers take and return vectors only where they are inlined into
// the pair transform, which is compiled for SSE2; no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qelkit::hash {

namespace {

// The 64 steps are written once for any word type W: a 32-bit integer for one
// message, or a vector whose lanes carry the same variable of several
// messages. W needs +, &, |, ^, ~ and shifts by a constant.
template <class W>
[[gnu::always_inline]] inline W rotl(W v, int s) {
    return (v << s) | (v >> (32 - s));
}

// F(b,c,d) = (b & c) | (~b & d), written with one operation fewer.
template <int S, class W>
[[gnu::always_inline]] inline void stepF(W& a, W b, W c, W d, W x, uint32_t t) {
    a = rotl<W>(a + x + t + (d ^ (b & (c ^ d))), S) + b;
}
// G(b,c,d) = (b & d) | (c & ~d); the two terms share no bits, so they add,
// and the one without b is ready early.
template <int S, class W>
[[gnu::always_inline]] inline void stepG(W& a, W b, W c, W d, W x, uint32_t t) {
    a = rotl<W>(a + x + t + (c & ~d) + (b & d), S) + b;
}
template <int S, class W>
[[gnu::always_inline]] inline void stepH(W& a, W b, W c, W d, W x, uint32_t t) {
    a = rotl<W>(a + x + t + (b ^ c ^ d), S) + b;
}
template <int S, class W>
[[gnu::always_inline]] inline void stepI(W& a, W b, W c, W d, W x, uint32_t t) {
    a = rotl<W>(a + x + t + (c ^ (b | ~d)), S) + b;
}

template <class W>
[[gnu::always_inline]] inline void md5Rounds(W state[4], const W x[16]) {
    W a = state[0], b = state[1], c = state[2], d = state[3];

    stepF< 7>(a, b, c, d, x[ 0], 0xd76aa478u);
    stepF<12>(d, a, b, c, x[ 1], 0xe8c7b756u);
    stepF<17>(c, d, a, b, x[ 2], 0x242070dbu);
    stepF<22>(b, c, d, a, x[ 3], 0xc1bdceeeu);
    stepF< 7>(a, b, c, d, x[ 4], 0xf57c0fafu);
    stepF<12>(d, a, b, c, x[ 5], 0x4787c62au);
    stepF<17>(c, d, a, b, x[ 6], 0xa8304613u);
    stepF<22>(b, c, d, a, x[ 7], 0xfd469501u);
    stepF< 7>(a, b, c, d, x[ 8], 0x698098d8u);
    stepF<12>(d, a, b, c, x[ 9], 0x8b44f7afu);
    stepF<17>(c, d, a, b, x[10], 0xffff5bb1u);
    stepF<22>(b, c, d, a, x[11], 0x895cd7beu);
    stepF< 7>(a, b, c, d, x[12], 0x6b901122u);
    stepF<12>(d, a, b, c, x[13], 0xfd987193u);
    stepF<17>(c, d, a, b, x[14], 0xa679438eu);
    stepF<22>(b, c, d, a, x[15], 0x49b40821u);

    stepG< 5>(a, b, c, d, x[ 1], 0xf61e2562u);
    stepG< 9>(d, a, b, c, x[ 6], 0xc040b340u);
    stepG<14>(c, d, a, b, x[11], 0x265e5a51u);
    stepG<20>(b, c, d, a, x[ 0], 0xe9b6c7aau);
    stepG< 5>(a, b, c, d, x[ 5], 0xd62f105du);
    stepG< 9>(d, a, b, c, x[10], 0x02441453u);
    stepG<14>(c, d, a, b, x[15], 0xd8a1e681u);
    stepG<20>(b, c, d, a, x[ 4], 0xe7d3fbc8u);
    stepG< 5>(a, b, c, d, x[ 9], 0x21e1cde6u);
    stepG< 9>(d, a, b, c, x[14], 0xc33707d6u);
    stepG<14>(c, d, a, b, x[ 3], 0xf4d50d87u);
    stepG<20>(b, c, d, a, x[ 8], 0x455a14edu);
    stepG< 5>(a, b, c, d, x[13], 0xa9e3e905u);
    stepG< 9>(d, a, b, c, x[ 2], 0xfcefa3f8u);
    stepG<14>(c, d, a, b, x[ 7], 0x676f02d9u);
    stepG<20>(b, c, d, a, x[12], 0x8d2a4c8au);

    stepH< 4>(a, b, c, d, x[ 5], 0xfffa3942u);
    stepH<11>(d, a, b, c, x[ 8], 0x8771f681u);
    stepH<16>(c, d, a, b, x[11], 0x6d9d6122u);
    stepH<23>(b, c, d, a, x[14], 0xfde5380cu);
    stepH< 4>(a, b, c, d, x[ 1], 0xa4beea44u);
    stepH<11>(d, a, b, c, x[ 4], 0x4bdecfa9u);
    stepH<16>(c, d, a, b, x[ 7], 0xf6bb4b60u);
    stepH<23>(b, c, d, a, x[10], 0xbebfbc70u);
    stepH< 4>(a, b, c, d, x[13], 0x289b7ec6u);
    stepH<11>(d, a, b, c, x[ 0], 0xeaa127fau);
    stepH<16>(c, d, a, b, x[ 3], 0xd4ef3085u);
    stepH<23>(b, c, d, a, x[ 6], 0x04881d05u);
    stepH< 4>(a, b, c, d, x[ 9], 0xd9d4d039u);
    stepH<11>(d, a, b, c, x[12], 0xe6db99e5u);
    stepH<16>(c, d, a, b, x[15], 0x1fa27cf8u);
    stepH<23>(b, c, d, a, x[ 2], 0xc4ac5665u);

    stepI< 6>(a, b, c, d, x[ 0], 0xf4292244u);
    stepI<10>(d, a, b, c, x[ 7], 0x432aff97u);
    stepI<15>(c, d, a, b, x[14], 0xab9423a7u);
    stepI<21>(b, c, d, a, x[ 5], 0xfc93a039u);
    stepI< 6>(a, b, c, d, x[12], 0x655b59c3u);
    stepI<10>(d, a, b, c, x[ 3], 0x8f0ccc92u);
    stepI<15>(c, d, a, b, x[10], 0xffeff47du);
    stepI<21>(b, c, d, a, x[ 1], 0x85845dd1u);
    stepI< 6>(a, b, c, d, x[ 8], 0x6fa87e4fu);
    stepI<10>(d, a, b, c, x[15], 0xfe2ce6e0u);
    stepI<15>(c, d, a, b, x[ 6], 0xa3014314u);
    stepI<21>(b, c, d, a, x[13], 0x4e0811a1u);
    stepI< 6>(a, b, c, d, x[ 4], 0xf7537e82u);
    stepI<10>(d, a, b, c, x[11], 0xbd3af235u);
    stepI<15>(c, d, a, b, x[ 2], 0x2ad7d2bbu);
    stepI<21>(b, c, d, a, x[ 9], 0xeb86d391u);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#if defined(__x86_64__) || defined(__i386__)

// Two messages in the lanes 0 and 1 of one vector register; the upper lanes
// ride along unused.
typedef uint32_t PairWord __attribute__((vector_size(16)));

// Transforms `count` block pairs: block i of p1 into state1 and block i of p2
// into state2. Each message word pair is loaded as two 32-bit words and
// interleaved into one register.
__attribute__((target("sse2"))) QELKIT_ALIGN_STACK void md5PairBlocksSse2(uint32_t state1[4], const uint8_t* p1,
                                                                         uint32_t state2[4], const uint8_t* p2,
                                                                         size_t count) {
    PairWord state[4];
    for (int i = 0; i < 4; ++i) state[i] = PairWord{state1[i], state2[i], 0, 0};
    for (; count != 0; --count, p1 += 64, p2 += 64) {
        PairWord x[16];
        for (int i = 0; i < 16; ++i) x[i] = PairWord{load32le(p1 + 4 * i), load32le(p2 + 4 * i), 0, 0};
        md5Rounds(state, x);
    }
    for (int i = 0; i < 4; ++i) {
        state1[i] = state[i][0];
        state2[i] = state[i][1];
    }
}

#endif

void md5PairBlocksPortable(uint32_t state1[4], const uint8_t* p1, uint32_t state2[4], const uint8_t* p2,
                           size_t count) {
    md5Blocks(state1, p1, count);
    md5Blocks(state2, p2, count);
}

}  // namespace

const CodePath<Md5PairBlocks> kMd5PairPaths[2] = {
    {QELKIT_X86_PATH(md5PairBlocksSse2), kCpuSse2, "SSE2 lanes"},
    {md5PairBlocksPortable, 0, "portable"},
};

void md5Blocks(uint32_t state[4], const uint8_t* p, size_t count) {
    for (; count != 0; --count, p += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = load32le(p + 4 * i);
        md5Rounds(state, x);
    }
}

void md5LoadPair(QEL_MD5* c1, const uint8_t* src1, QEL_MD5* c2, const uint8_t* src2, uint32_t n) {
    // Outside the preconditions (a finished context, or the two standing at
    // different places in their blocks) two plain loads give the right result.
    if (((c1->mFlags | c2->mFlags) & kMdFinished) || mdBlockUsed(c1) != mdBlockUsed(c2)) {
        Md5::load(c1, src1, n);
        Md5::load(c2, src2, n);
        return;
    }
    if (n == 0) return;
    const Md5PairBlocks pair = pickPath(kMd5PairPaths);
    const uint32_t used = mdBlockUsed(c1);
    addBitCount<2>(c1->mCount, n);
    addBitCount<2>(c2->mCount, n);
    if (used != 0) {
        const uint32_t room = 64 - used;
        if (n < room) {
            std::memcpy(c1->mBlock + used, src1, n);
            std::memcpy(c2->mBlock + used, src2, n);
            return;
        }
        std::memcpy(c1->mBlock + used, src1, room);
        std::memcpy(c2->mBlock + used, src2, room);
        pair(c1->mState, c1->mBlock, c2->mState, c2->mBlock, 1);
        src1 += room;
        src2 += room;
        n -= room;
    }
    pair(c1->mState, src1, c2->mState, src2, n / 64);
    const uint32_t whole = n - n % 64;
    std::memcpy(c1->mBlock, src1 + whole, n % 64);
    std::memcpy(c2->mBlock, src2 + whole, n % 64);
}

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_MD5* QELAPI qelAllocMD5(void) { return Md5Protocol::alloc(); }
QEL_RESULT QELAPI qelFreeMD5(QEL_MD5** ppContext) { return qelkit::freeWiped(ppContext); }
void QELAPI qelMD5Init(QEL_MD5* context) { Md5::init(context); }
void QELAPI qelMD5Load(QEL_MD5* context, const void* src, uint32_t srcSize) {
    Md5::load(context, static_cast<const uint8_t*>(src), srcSize);
}
void QELAPI qelMD5Final(QEL_MD5* context) { Md5::final(context); }
QEL_RESULT QELAPI qelMD5Digest(const QEL_MD5* context, void* dst, uint32_t dstSize) {
    return Md5Protocol::digest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelMD5DigestStr(const QEL_MD5* context, char* dst, uint32_t dstSize) {
    return Md5Protocol::digestStr(context, dst, dstSize);
}
QEL_RESULT QELAPI qelMD5FinalDigest(QEL_MD5* context, void* dst, uint32_t dstSize) {
    return Md5Protocol::finalDigest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelMD5FinalDigestStr(QEL_MD5* context, char* dst, uint32_t dstSize) {
    return Md5Protocol::finalDigestStr(context, dst, dstSize);
}

void QELAPI qelMD5LoadDouble(QEL_MD5* ctx1, const void* src1, uint32_t len, QEL_MD5* ctx2,
                             const void* src2, uint32_t len2) {
    QELKIT_FATAL_IF(len != len2);
    md5LoadPair(ctx1, static_cast<const uint8_t*>(src1), ctx2, static_cast<const uint8_t*>(src2), len);
}

}  // extern "C"
