// Password digests and the digest chain of the stream ciphers.
#include "crypt/qelPasswordKey.h"

#include <qelkit/qelcore.h>

#include <cstring>

#include "core/qelHeap.h"

namespace qelkit::crypt {

QEL_RESULT passwordDigest(uint32_t algorithm, uint8_t* out, uint32_t outSize, const void* password,
                          uint32_t passwordLength) {
    static const uint8_t kNothing = 0;  // the empty password may come as a null pointer
    // Null with a length of 0 counts as the empty password; null with any other length is refused
    // before the dispatcher is called.
    if (password == nullptr && passwordLength != 0) return eqelArgumentError;
    return qelSecureHashCalculateBinaryDigest(algorithm, out, outSize, password ? password : &kNothing,
                                              passwordLength);
}

// Init comes first on each call, so one context serves a whole chain of digests. An empty password
// is not loaded, and the message is then prev twice, 128 bytes.
void chainDigest(QEL_SHA512* context, const uint8_t* prev, const void* password,
                 uint32_t passwordLength, uint8_t* next) {
    qelSHA512Init(context);
    qelSHA512Load(context, prev, kChainDigestBytes);
    if (passwordLength) qelSHA512Load(context, password, passwordLength);
    qelSHA512Load(context, prev, kChainDigestBytes);
    qelSHA512FinalDigest(context, next, kChainDigestBytes);
}

// D0 only seeds the chain and is not written out: for outSize 100, out gets the 64 bytes of D1 and
// then the first 36 of D2. An outSize of 0 succeeds with nothing written.
QEL_RESULT chainOutput(void* out, uint32_t outSize, const void* password, uint32_t passwordLength) {
    uint8_t digest[kChainDigestBytes];
    if (QELKIT_FAILED(passwordDigest(eqelSecureHashSHA512, digest, sizeof digest, password, passwordLength)))
        return eqelFailed;
    QEL_SHA512* context = qelAllocSHA512();
    if (context == nullptr) {
        wipe(digest, sizeof digest);
        return eqelOutOfMemory;
    }
    auto* p = static_cast<uint8_t*>(out);
    for (uint32_t left = outSize; left > 0;) {
        uint8_t next[kChainDigestBytes];
        chainDigest(context, digest, password, passwordLength, next);
        // The chain steps on with the full 64 bytes, however few of them the last round copies
        // out.
        std::memcpy(digest, next, sizeof digest);
        const uint32_t n = left < kChainDigestBytes ? left : kChainDigestBytes;
        std::memcpy(p, digest, n);
        p += n;
        left -= n;
        wipe(next, sizeof next);
    }
    wipe(digest, sizeof digest);
    qelFreeSHA512(&context);
    return eqelSucceeded;
}

}  // namespace qelkit::crypt
