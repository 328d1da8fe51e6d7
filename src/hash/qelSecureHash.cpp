// The secure-hash dispatcher and the one-call digests by identifier.
#include "core/qelHeap.h"
#include "hash/qelSecureHash.h"

#include "hash/qelDigest.h"

namespace qelkit::hash {

namespace {

// The operations of one digest family, seen through untyped context pointers.
struct Algorithm {
    uint32_t id;
    uint32_t digestSize;
    uint32_t blockSize;
    // Set to sizeof of the family's context type, so that qelFreeSecureHash knows how many bytes
    // to wipe behind the untyped pointer.
    uint32_t contextSize;
    void* (*alloc)();
    QEL_SECURE_HASH_INIT init;
    QEL_SECURE_HASH_LOAD load;
    QEL_SECURE_HASH_FINAL final;
    QEL_SECURE_HASH_DIGEST_STR digestStr;
    QEL_SECURE_HASH_DIGEST digest;
};

// Builds a table row from one family's typed functions. They are template arguments, so each
// lambda captures nothing and converts to a plain function pointer; it casts the void pointer back
// to C before the call, which avoids calling a function through a mismatched pointer type.
template <class C, C* (QELAPI* Alloc)(void), void(QELAPI* Init)(C*), void(QELAPI* Load)(C*, const void*, uint32_t),
          void(QELAPI* Final)(C*), QEL_RESULT(QELAPI* DigestStr)(const C*, char*, uint32_t),
          QEL_RESULT(QELAPI* Digest)(const C*, void*, uint32_t)>
constexpr Algorithm family(uint32_t id, uint32_t digestSize, uint32_t blockSize) {
    // The values are positional and must follow the field order of Algorithm.
    return Algorithm{
        id,
        digestSize,
        blockSize,
        uint32_t(sizeof(C)),
        []() -> void* { return Alloc(); },
        [](void* c) { Init(static_cast<C*>(c)); },
        [](void* c, const void* src, uint32_t n) { Load(static_cast<C*>(c), src, n); },
        [](void* c) { Final(static_cast<C*>(c)); },
        [](const void* c, char* dst, uint32_t n) { return DigestStr(static_cast<const C*>(c), dst, n); },
        [](const void* c, void* dst, uint32_t n) { return Digest(static_cast<const C*>(c), dst, n); },
    };
}

// Each row ties an identifier to its functions, its digest size and its block size, both in bytes.
// A new digest needs only a row here, with an identifier no other row uses, since the search stops
// at the first match.
constexpr Algorithm kAlgorithms[] = {
    family<QEL_MD2, qelAllocMD2, qelMD2Init, qelMD2Load, qelMD2Final, qelMD2DigestStr, qelMD2Digest>(
        eqelSecureHashMD2, 16, 16),
    family<QEL_MD4, qelAllocMD4, qelMD4Init, qelMD4Load, qelMD4Final, qelMD4DigestStr, qelMD4Digest>(
        eqelSecureHashMD4, 16, 64),
    family<QEL_MD5, qelAllocMD5, qelMD5Init, qelMD5Load, qelMD5Final, qelMD5DigestStr, qelMD5Digest>(
        eqelSecureHashMD5, 16, 64),
    family<QEL_SHA1, qelAllocSHA1, qelSHA1Init, qelSHA1Load, qelSHA1Final, qelSHA1DigestStr, qelSHA1Digest>(
        eqelSecureHashSHA1, 20, 64),
    family<QEL_SHA256, qelAllocSHA256, qelSHA256Init, qelSHA256Load, qelSHA256Final, qelSHA256DigestStr,
           qelSHA256Digest>(eqelSecureHashSHA256, 32, 64),
    family<QEL_SHA384, qelAllocSHA384, qelSHA384Init, qelSHA384Load, qelSHA384Final, qelSHA384DigestStr,
           qelSHA384Digest>(eqelSecureHashSHA384, 48, 128),
    family<QEL_SHA512, qelAllocSHA512, qelSHA512Init, qelSHA512Load, qelSHA512Final, qelSHA512DigestStr,
           qelSHA512Digest>(eqelSecureHashSHA512, 64, 128),
};

// The result points into the constant table, so it stays valid and is not freed; an unknown
// identifier gives null.
const Algorithm* findAlgorithm(uint32_t id) {
    for (const Algorithm& a : kAlgorithms)
        if (a.id == id) return &a;
    return nullptr;
}

// Runs a whole digest on a temporary hash. Read picks the output form at compile time, which is
// why readDigest and readText share one signature.
template <QEL_RESULT (*Read)(const QEL_SECURE_HASH*, void*, uint32_t)>
QEL_RESULT calculate(uint32_t algorithm, void* dst, uint32_t dstSize, const void* src, uint32_t srcSize) {
    QEL_SECURE_HASH* hash = qelAllocSecureHash(algorithm);
    // An unknown algorithm and a failed allocation look the same to the caller.
    if (hash == nullptr) return eqelFailed;
    qelSecureHashLoad(hash, src, srcSize);
    qelSecureHashFinal(hash);
    const QEL_RESULT r = Read(hash, dst, dstSize);
    // Reached even when Read fails, so the context is wiped on both outcomes while r keeps the
    // result of Read.
    qelFreeSecureHash(&hash);
    return r;
}

QEL_RESULT readDigest(const QEL_SECURE_HASH* hash, void* dst, uint32_t dstSize) {
    return qelSecureHashDigest(hash, dst, dstSize);
}
QEL_RESULT readText(const QEL_SECURE_HASH* hash, void* dst, uint32_t dstSize) {
    return qelSecureHashDigestStr(hash, static_cast<char*>(dst), dstSize);
}

}  // namespace

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_SECURE_HASH* qelAllocSecureHash(uint32_t algorithm) {
    auto* hash = static_cast<QEL_SECURE_HASH*>(qelAllocate(sizeof(QEL_SECURE_HASH)));
    if (hash == nullptr) return nullptr;
    const Algorithm* a = findAlgorithm(algorithm);
    // The null test comes first, so alloc is only called on a found row. Either failure leaves no
    // context to release, only the outer structure.
    if (a == nullptr || (hash->mContext = a->alloc()) == nullptr) {
        qelFree(&hash);
        return nullptr;
    }
    hash->mInit = a->init;
    hash->mLoad = a->load;
    hash->mFinal = a->final;
    hash->mDigestStr = a->digestStr;
    hash->mDigest = a->digest;
    // Two characters per digest byte and one for the terminator: 2 * 32 + 1 = 65 for SHA-256.
    hash->mDigestStrSize = 2 * a->digestSize + 1;
    hash->mDigestSize = a->digestSize;
    // Must stay unchanged while the hash lives: freeing looks up the context size by it.
    hash->mAlgorithm = algorithm;
    return hash;
}

QEL_RESULT qelFreeSecureHash(QEL_SECURE_HASH** ppHash) {
    if (ppHash == nullptr || *ppHash == nullptr) return eqelFailed;
    // The context has seen the message, which may be a key or a password.
    const Algorithm* a = findAlgorithm((*ppHash)->mAlgorithm);
    if (a != nullptr)
        qelkit::freeWiped(&(*ppHash)->mContext, a->contextSize);
    else
        qelFree(&(*ppHash)->mContext);
    // The structure goes last, because it holds the context pointer released above.
    return qelFree(ppHash);
}

void qelSecureHashInit(QEL_SECURE_HASH* hash) {
    hash->mInit(hash->mContext);
    hash->mInitialized = 1;
}

// The first load initializes the context, even for zero bytes. qelSecureHashFinal leaves
// mInitialized set, so a second message on the same hash needs an explicit qelSecureHashInit.
void qelSecureHashLoad(QEL_SECURE_HASH* hash, const void* src, uint32_t srcSize) {
    if (!hash->mInitialized) qelSecureHashInit(hash);
    hash->mLoad(hash->mContext, src, srcSize);
}

// Does not initialize by itself: an init or a load has to come first.
void qelSecureHashFinal(QEL_SECURE_HASH* hash) { hash->mFinal(hash->mContext); }

QEL_RESULT qelSecureHashDigest(const QEL_SECURE_HASH* hash, void* dst, uint32_t dstSize) {
    return hash->mDigest(hash->mContext, dst, dstSize);
}

QEL_RESULT qelSecureHashDigestStr(const QEL_SECURE_HASH* hash, char* dst, uint32_t dstSize) {
    return hash->mDigestStr(hash->mContext, dst, dstSize);
}

uint32_t qelSecureHashBlockSize(uint32_t algorithm) {
    const Algorithm* a = findAlgorithm(algorithm);
    // Zero marks an unknown identifier, as no row has a block size of zero.
    return a ? a->blockSize : 0;
}

QEL_RESULT QELAPI qelSecureHashCalculateBinaryDigest(uint32_t algorithm, void* dst, uint32_t dstSize,
                                                     const void* src, uint32_t srcSize) {
    return calculate<readDigest>(algorithm, dst, dstSize, src, srcSize);
}

QEL_RESULT QELAPI qelSecureHashCalculateStringDigest(uint32_t algorithm, char* dst, uint32_t dstSize,
                                                     const void* src, uint32_t srcSize) {
    return calculate<readText>(algorithm, dst, dstSize, src, srcSize);
}

}  // extern "C"
