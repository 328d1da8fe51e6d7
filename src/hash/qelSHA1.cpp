// SHA-1 (FIPS 180-2).
#include <bit>

#include "core/qelCpuFeatures.h"
#include "hash/qelSHA.h"

namespace qelkit::hash {

// Updates the five chaining words in place, one 64-byte block at a time; a count of zero leaves
// them unchanged. Nothing is kept between calls, so partial blocks must be buffered by the caller,
// as loadWith does.
void sha1BlocksPlain(uint32_t* state, const uint8_t* p, size_t count) {
    for (; count != 0; --count, p += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = load32be(p + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 80
        for (int t = 0; t < 80; ++t) {
            // The 16 words form a ring: modulo 16, t + 13, t + 8 and t + 2 stand for t - 3, t - 8
            // and t - 14, and slot t still holds word t - 16. At t = 16 this mixes slots 13, 8, 2
            // and 0, then overwrites slot 0, whose old word no later round needs.
            if (t >= 16)
                w[t & 15] = std::rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
            // f carries the round constant of its 20-round group along with the mixing function.
            uint32_t f;
            if (t < 20)
                f = (d ^ (b & (c ^ d))) + 0x5a827999u;
            else if (t < 40)
                f = (b ^ c ^ d) + 0x6ed9eba1u;
            else if (t < 60)
                f = ((b & c) | (d & (b | c))) + 0x8f1bbcdcu;
            else
                f = (b ^ c ^ d) + 0xca62c1d6u;
            const uint32_t next = std::rotl(a, 5) + f + e + w[t & 15];
            // The new a was computed from the old a and e above, so the shift can run from e down
            // to b; the reverse order would copy values already overwritten.
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

const CodePath<Sha32Blocks> kSha1Paths[2] = {
    {QELKIT_X86_PATH(sha1BlocksShaNi), kCpuSha | kCpuSse41 | kCpuSsse3, "SHA extensions"},
    {sha1BlocksPlain, 0, "portable"},
};

// start also clears the count and the finished mark, so a finished context can take a new message.
void Sha1::init(Context* c) {
    static constexpr uint32_t kInitial[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
    start(c, kInitial);
}

namespace {
using Sha1Protocol = DigestProtocol<Sha1>;
}

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_SHA1* QELAPI qelAllocSHA1(void) { return Sha1Protocol::alloc(); }
QEL_RESULT QELAPI qelFreeSHA1(QEL_SHA1** ppContext) { return qelkit::freeWiped(ppContext); }
void QELAPI qelSHA1Init(QEL_SHA1* context) { Sha1::init(context); }
void QELAPI qelSHA1Load(QEL_SHA1* context, const void* src, uint32_t srcSize) {
    Sha1::load(context, static_cast<const uint8_t*>(src), srcSize);
}
void QELAPI qelSHA1Final(QEL_SHA1* context) { Sha1::final(context); }
QEL_RESULT QELAPI qelSHA1Digest(const QEL_SHA1* context, void* dst, uint32_t dstSize) {
    return Sha1Protocol::digest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA1DigestStr(const QEL_SHA1* context, char* dst, uint32_t dstSize) {
    return Sha1Protocol::digestStr(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA1FinalDigest(QEL_SHA1* context, void* dst, uint32_t dstSize) {
    return Sha1Protocol::finalDigest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA1FinalDigestStr(QEL_SHA1* context, char* dst, uint32_t dstSize) {
    return Sha1Protocol::finalDigestStr(context, dst, dstSize);
}

}  // extern "C"
