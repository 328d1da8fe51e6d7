// HMAC (RFC 2104) over the digests of the secure-hash dispatcher.
#include "core/qelHeap.h"
#include "hash/qelDigest.h"
#include "hash/qelSecureHash.h"

namespace qelkit::hash {

namespace {

// Sizes the stack buffer in qelHMACFinal, while the number of bytes copied into it is the run-time
// mDigestSize. An algorithm with a digest longer than 64 bytes needs this raised first.
constexpr uint32_t kLargestDigest = 64;

// Starts the inner hash with the inner key block, once per message.
void startInner(QEL_HMAC* hmac) {
    // Both qelHMACLoad and qelHMACFinal come through here, so the key block goes in ahead of the
    // first message byte, and also when the message is empty and no Load was made.
    if (hmac->mInnerLoaded) return;
    qelSecureHashLoad(hmac->mHash, hmac->mIpadKey, hmac->mBlockSize);
    // Stays set through qelHMACFinal; qelHMACInit clears it. That is how the next keying knows
    // that the hash has been used and must be restarted.
    hmac->mInnerLoaded = 1;
}

// Runs one whole message on an existing record. Keying comes first and resets whatever an earlier
// message left, so the same record can serve call after call. Read selects the binary or the text
// form, and Out follows the type of its destination.
template <class Read, class Out>
QEL_RESULT oneCall(QEL_HMAC* hmac, const void* src, uint32_t srcSize, const void* key, uint32_t keySize, Out* dst,
                   uint32_t dstSize, Read read) {
    qelHMACInit(hmac, key, keySize);
    qelHMACLoad(hmac, src, srcSize);
    const QEL_RESULT r = qelHMACFinal(hmac);
    if (QELKIT_FAILED(r)) return r;
    return read(hmac, dst, dstSize);
}

template <class Read, class Out>
QEL_RESULT calculate(uint32_t algorithm, Out* dst, uint32_t dstSize, const void* src, uint32_t srcSize,
                     const void* key, uint32_t keySize, Read read) {
    QEL_HMAC* hmac = qelAllocHMAC(algorithm);
    if (hmac == nullptr) return eqelFailed;
    // The result is kept in a local so that the temporary record is released on success and on
    // failure alike.
    const QEL_RESULT r = oneCall(hmac, src, srcSize, key, keySize, dst, dstSize, read);
    qelFreeHMAC(&hmac);
    return r;
}

QEL_RESULT readDigest(QEL_HMAC* hmac, void* dst, uint32_t dstSize) { return qelHMACDigest(hmac, dst, dstSize); }
QEL_RESULT readText(QEL_HMAC* hmac, char* dst, uint32_t dstSize) { return qelHMACDigestStr(hmac, dst, dstSize); }

}  // namespace

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_HMAC* QELAPI qelAllocHMAC(uint32_t algorithm) {
    auto* hmac = static_cast<QEL_HMAC*>(qelAllocate(sizeof(QEL_HMAC)));
    if (hmac == nullptr) return nullptr;
    hmac->mHash = qelAllocSecureHash(algorithm);
    // The block size is asked for only once the hash exists. If any of the three allocations
    // fails, control falls to the shared cleanup below, and the caller gets null rather than a
    // half-built record.
    if (hmac->mHash != nullptr) {
        hmac->mBlockSize = qelSecureHashBlockSize(algorithm);
        hmac->mIpad = 0x36;
        hmac->mOpad = 0x5c;
        // Cleared, so that a Load before the first key hashes zeros, not
        // whatever the heap held.
        hmac->mIpadKey = static_cast<uint8_t*>(qelAllocate(hmac->mBlockSize));
        hmac->mOpadKey = static_cast<uint8_t*>(qelAllocate(hmac->mBlockSize));
    }
    if (hmac->mHash == nullptr || hmac->mIpadKey == nullptr || hmac->mOpadKey == nullptr) {
        qelFreeHMAC(&hmac);
        return nullptr;
    }
    return hmac;
}

QEL_RESULT QELAPI qelFreeHMAC(QEL_HMAC** ppHMAC) {
    if (ppHMAC == nullptr || *ppHMAC == nullptr) return eqelFailed;
    QEL_HMAC* hmac = *ppHMAC;
    // The key blocks and a context that has seen them hold key material.
    qelkit::freeWiped(&hmac->mIpadKey, hmac->mBlockSize);
    // The size is passed because the buffers were allocated with the run-time block size. It is
    // read from the record, so the record itself has to be freed last.
    qelkit::freeWiped(&hmac->mOpadKey, hmac->mBlockSize);
    if (hmac->mHash) qelFreeSecureHash(&hmac->mHash);
    return qelFree(ppHMAC);
}

// Must run before each message, even under an unchanged key, because qelHMACFinal leaves the hash
// holding the outer result. The buffer mIpadKey first serves as workspace for the plain key,
// padded to a full block, and is then turned into the inner pad in place.
void QELAPI qelHMACInit(QEL_HMAC* hmac, const void* key, uint32_t keySize) {
    QEL_SECURE_HASH* hash = hmac->mHash;
    const uint32_t blockSize = hmac->mBlockSize;
    uint8_t* ipadKey = hmac->mIpadKey;
    uint32_t n = keySize;
    if (keySize > blockSize) {
        // A key longer than a block is replaced by its digest. The record's
        // own hash computes it, so keying needs no memory and cannot fail.
        qelSecureHashInit(hash);
        qelSecureHashLoad(hash, key, keySize);
        qelSecureHashFinal(hash);
        // The digest lands directly in the key block, which requires the digest to be no longer
        // than a block.
        qelSecureHashDigest(hash, ipadKey, blockSize);
        n = hash->mDigestSize;
        // The hash has just been finished over the key, so this forces the restart below even on a
        // fresh record.
        hmac->mInnerLoaded = 1;  // the hash must start over
    } else if (keySize != 0) {
        std::memcpy(ipadKey, key, keySize);
    }
    if (hmac->mInnerLoaded) {
        qelSecureHashInit(hash);
        hmac->mInnerLoaded = 0;
    }
    // Clears what an earlier, longer key may have left. With 64-byte blocks, a 20-byte key is
    // followed by 44 zeros, a 64-byte key by none, and an empty key becomes a block of zeros.
    std::memset(ipadKey + n, 0, blockSize - n);
    // The outer pad has to be taken before the inner one overwrites the key byte. A key byte 0x0b
    // gives 0x57 in mOpadKey and then 0x3d in mIpadKey; a padding zero gives 0x5c and 0x36.
    for (uint32_t i = 0; i < blockSize; ++i) {
        hmac->mOpadKey[i] = ipadKey[i] ^ hmac->mOpad;
        ipadKey[i] ^= hmac->mIpad;
    }
}

void QELAPI qelHMACLoad(QEL_HMAC* hmac, const void* src, uint32_t srcSize) {
    startInner(hmac);
    qelSecureHashLoad(hmac->mHash, src, srcSize);
}

// Computes H(outer pad, H(inner pad, message)) with one hash context used twice. Call it once per
// keyed message, since a second call would not start the inner hash again.
QEL_RESULT QELAPI qelHMACFinal(QEL_HMAC* hmac) {
    QEL_SECURE_HASH* hash = hmac->mHash;
    const uint32_t digestSize = hash->mDigestSize;
    // The inner digest stays on the stack: no allocation, so Final cannot fail.
    uint8_t inner[kLargestDigest];
    startInner(hmac);
    qelSecureHashFinal(hash);
    qelSecureHashDigest(hash, inner, digestSize);
    // The context can be reset only now that the inner digest has been copied out.
    qelSecureHashInit(hash);
    qelSecureHashLoad(hash, hmac->mOpadKey, hmac->mBlockSize);
    qelSecureHashLoad(hash, inner, digestSize);
    qelSecureHashFinal(hash);
    qelkit::wipe(inner, digestSize);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelHMACDigest(const QEL_HMAC* hmac, void* dst, uint32_t dstSize) {
    return qelSecureHashDigest(hmac->mHash, dst, dstSize);
}

QEL_RESULT QELAPI qelHMACDigestStr(const QEL_HMAC* hmac, char* dst, uint32_t dstSize) {
    return qelSecureHashDigestStr(hmac->mHash, dst, dstSize);
}

// The result of qelHMACFinal is dropped because it always reports success; the caller sees the
// result of reading the digest.
QEL_RESULT QELAPI qelHMACFinalDigest(QEL_HMAC* hmac, void* dst, uint32_t dstSize) {
    qelHMACFinal(hmac);
    return qelHMACDigest(hmac, dst, dstSize);
}

QEL_RESULT QELAPI qelHMACFinalDigestStr(QEL_HMAC* hmac, char* dst, uint32_t dstSize) {
    qelHMACFinal(hmac);
    return qelHMACDigestStr(hmac, dst, dstSize);
}

QEL_RESULT QELAPI qelHMAC(QEL_HMAC* hmac, const void* src, uint32_t srcSize, const void* key, uint32_t keySize,
                          void* dst, uint32_t dstSize) {
    return oneCall(hmac, src, srcSize, key, keySize, dst, dstSize, readDigest);
}

QEL_RESULT QELAPI qelHMACStr(QEL_HMAC* hmac, const void* src, uint32_t srcSize, const void* key, uint32_t keySize,
                             char* dst, uint32_t dstSize) {
    return oneCall(hmac, src, srcSize, key, keySize, dst, dstSize, readText);
}

// Needs no record from the caller: it allocates one for this call. An algorithm for which none can
// be allocated yields eqelFailed with dst untouched.
QEL_RESULT QELAPI qelHMACCalculateBinaryDigest(uint32_t algorithm, void* dst, uint32_t dstSize, const void* src,
                                               uint32_t srcSize, const void* key, uint32_t keySize) {
    return calculate(algorithm, dst, dstSize, src, srcSize, key, keySize, readDigest);
}

QEL_RESULT QELAPI qelHMACHashCalculateStringDigest(uint32_t algorithm, char* dst, uint32_t dstSize,
                                                   const void* src, uint32_t srcSize, const void* key,
                                                   uint32_t keySize) {
    return calculate(algorithm, dst, dstSize, src, srcSize, key, keySize, readText);
}

}  // extern "C"
