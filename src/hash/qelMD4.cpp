// MD4 (RFC 1320). The context, buffering, padding and digest output are those
// of MD5, and the digest reads forward to MD5's protocol.
#include <bit>

#include "hash/qelMD5.h"

namespace qelkit::hash {

namespace {

// (b & c) | (~b & d)
template <int S>
inline void stepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
    a = std::rotl(a + x + (d ^ (b & (c ^ d))), S);
}
// The majority of b, c and d, as (b & (c ^ d)) + (c & d): the two terms have
// no bit in common, and only the first waits for b, the result of the step
// before; the rest of the sum is ready earlier.
template <int S>
inline void stepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
    a = std::rotl(a + x + 0x5a827999u + (c & d) + (b & (c ^ d)), S);
}
// Likewise b ^ (c ^ d), b last.
template <int S>
inline void stepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
    a = std::rotl(a + x + 0x6ed9eba1u + (b ^ (c ^ d)), S);
}

void md4Block(uint32_t state[4], const uint8_t* p) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load32le(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    stepF< 3>(a, b, c, d, x[ 0]);
    stepF< 7>(d, a, b, c, x[ 1]);
    stepF<11>(c, d, a, b, x[ 2]);
    stepF<19>(b, c, d, a, x[ 3]);
    stepF< 3>(a, b, c, d, x[ 4]);
    stepF< 7>(d, a, b, c, x[ 5]);
    stepF<11>(c, d, a, b, x[ 6]);
    stepF<19>(b, c, d, a, x[ 7]);
    stepF< 3>(a, b, c, d, x[ 8]);
    stepF< 7>(d, a, b, c, x[ 9]);
    stepF<11>(c, d, a, b, x[10]);
    stepF<19>(b, c, d, a, x[11]);
    stepF< 3>(a, b, c, d, x[12]);
    stepF< 7>(d, a, b, c, x[13]);
    stepF<11>(c, d, a, b, x[14]);
    stepF<19>(b, c, d, a, x[15]);

    stepG< 3>(a, b, c, d, x[ 0]);
    stepG< 5>(d, a, b, c, x[ 4]);
    stepG< 9>(c, d, a, b, x[ 8]);
    stepG<13>(b, c, d, a, x[12]);
    stepG< 3>(a, b, c, d, x[ 1]);
    stepG< 5>(d, a, b, c, x[ 5]);
    stepG< 9>(c, d, a, b, x[ 9]);
    stepG<13>(b, c, d, a, x[13]);
    stepG< 3>(a, b, c, d, x[ 2]);
    stepG< 5>(d, a, b, c, x[ 6]);
    stepG< 9>(c, d, a, b, x[10]);
    stepG<13>(b, c, d, a, x[14]);
    stepG< 3>(a, b, c, d, x[ 3]);
    stepG< 5>(d, a, b, c, x[ 7]);
    stepG< 9>(c, d, a, b, x[11]);
    stepG<13>(b, c, d, a, x[15]);

    stepH< 3>(a, b, c, d, x[ 0]);
    stepH< 9>(d, a, b, c, x[ 8]);
    stepH<11>(c, d, a, b, x[ 4]);
    stepH<15>(b, c, d, a, x[12]);
    stepH< 3>(a, b, c, d, x[ 2]);
    stepH< 9>(d, a, b, c, x[10]);
    stepH<11>(c, d, a, b, x[ 6]);
    stepH<15>(b, c, d, a, x[14]);
    stepH< 3>(a, b, c, d, x[ 1]);
    stepH< 9>(d, a, b, c, x[ 9]);
    stepH<11>(c, d, a, b, x[ 5]);
    stepH<15>(b, c, d, a, x[13]);
    stepH< 3>(a, b, c, d, x[ 3]);
    stepH< 9>(d, a, b, c, x[11]);
    stepH<11>(c, d, a, b, x[ 7]);
    stepH<15>(b, c, d, a, x[15]);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void md4Blocks(uint32_t state[4], const uint8_t* p, size_t count) {
    for (; count != 0; --count, p += 64) md4Block(state, p);
}

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_MD4* QELAPI qelAllocMD4(void) {
    return reinterpret_cast<QEL_MD4*>(DigestProtocol<Md4>::alloc());
}
QEL_RESULT QELAPI qelFreeMD4(QEL_MD4** ppContext) { return qelkit::freeWiped(ppContext); }
void QELAPI qelMD4Init(QEL_MD4* context) { Md4::init(asMd5(context)); }
void QELAPI qelMD4Load(QEL_MD4* context, const void* src, uint32_t srcSize) {
    Md4::load(asMd5(context), static_cast<const uint8_t*>(src), srcSize);
}
void QELAPI qelMD4Final(QEL_MD4* context) { Md4::final(asMd5(context)); }
QEL_RESULT QELAPI qelMD4FinalDigest(QEL_MD4* context, void* dst, uint32_t dstSize) {
    Md4::final(asMd5(context));
    return Md5Protocol::digest(asMd5(context), dst, dstSize);
}
QEL_RESULT QELAPI qelMD4FinalDigestStr(QEL_MD4* context, char* dst, uint32_t dstSize) {
    Md4::final(asMd5(context));
    return Md5Protocol::digestStr(asMd5(context), dst, dstSize);
}
// The result reads are MD5's: the two contexts have one layout.
QEL_RESULT QELAPI qelMD4Digest(const QEL_MD4* context, void* dst, uint32_t dstSize) {
    return Md5Protocol::digest(asMd5(context), dst, dstSize);
}
QEL_RESULT QELAPI qelMD4DigestStr(const QEL_MD4* context, char* dst, uint32_t dstSize) {
    return Md5Protocol::digestStr(asMd5(context), dst, dstSize);
}

}  // extern "C"
