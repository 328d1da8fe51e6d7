// SHA-384 (FIPS 180-2): SHA-512's record, Load and Final (qelSHA512.cpp)
// with its own initial values and a digest of the first six state words.
// Its contexts keep mUseMMX 0 and take the same transform as SHA-512.
#include "hash/qelSHA.h"

namespace qelkit::hash {

void Sha384::init(Context* c) {
    // The same for the ninth to sixteenth primes.
    static constexpr uint64_t kInitial[8] = {
        0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
        0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull,
    };
    start(c, kInitial);
}

void Sha384::writeDigest(const Context* c, uint8_t* out) {
    for (int i = 0; i < 6; ++i) store64be(out + 8 * i, c->mState[i]);
}

}  // namespace qelkit::hash

using namespace qelkit::hash;

namespace {
using Sha384Protocol = DigestProtocol<Sha384>;
}  // namespace

extern "C" {

QEL_SHA384* QELAPI qelAllocSHA384(void) { return Sha384Protocol::alloc(); }
QEL_RESULT QELAPI qelFreeSHA384(QEL_SHA384** ppContext) { return qelkit::freeWiped(ppContext); }
void QELAPI qelSHA384Init(QEL_SHA384* context) { Sha384::init(context); }
void QELAPI qelSHA384Load(QEL_SHA384* context, const void* src, uint32_t srcSize) {
    Sha512::load(context, static_cast<const uint8_t*>(src), srcSize);
}
void QELAPI qelSHA384Final(QEL_SHA384* context) { Sha512::final(context); }
QEL_RESULT QELAPI qelSHA384Digest(const QEL_SHA384* context, void* dst, uint32_t dstSize) {
    return Sha384Protocol::digest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA384DigestStr(const QEL_SHA384* context, char* dst, uint32_t dstSize) {
    return Sha384Protocol::digestStr(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA384FinalDigest(QEL_SHA384* context, void* dst, uint32_t dstSize) {
    return Sha384Protocol::finalDigest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelSHA384FinalDigestStr(QEL_SHA384* context, char* dst, uint32_t dstSize) {
    return Sha384Protocol::finalDigestStr(context, dst, dstSize);
}

}  // extern "C"
