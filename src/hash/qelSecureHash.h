// The secure-hash dispatcher: one record that drives any of the seven digests
// by its algorithm identifier. Internal to the library (HMAC is built on it);
// no deliverable exports these names.
#pragma once

#include <qelkit/qelhash.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*QEL_SECURE_HASH_INIT)(void *context);
typedef void (*QEL_SECURE_HASH_LOAD)(void *context, const void *src, uint32_t srcSize);
typedef void (*QEL_SECURE_HASH_FINAL)(void *context);
typedef QEL_RESULT (*QEL_SECURE_HASH_DIGEST_STR)(const void *context, char *dst, uint32_t dstSize);
typedef QEL_RESULT (*QEL_SECURE_HASH_DIGEST)(const void *context, void *dst, uint32_t dstSize);

typedef struct QEL_SECURE_HASH {
    QEL_SECURE_HASH_INIT mInit;
    QEL_SECURE_HASH_LOAD mLoad;
    QEL_SECURE_HASH_FINAL mFinal;
    QEL_SECURE_HASH_DIGEST_STR mDigestStr;
    QEL_SECURE_HASH_DIGEST mDigest;
    uint32_t mDigestStrSize; /* 2 * mDigestSize + 1 */
    uint32_t mDigestSize;
    uint32_t mAlgorithm;
    void *mContext;       /* owned */
    uint8_t mInitialized; /* set by every qelSecureHashInit */
} QEL_SECURE_HASH;

/* A record with a fresh context of the algorithm; null for an unknown
   identifier or when out of memory. */
QEL_SECURE_HASH *qelAllocSecureHash(uint32_t algorithm);
/* eqelFailed for a null record; else wipes and releases the context (it has
   seen the message, a key perhaps) and releases the record. */
QEL_RESULT qelFreeSecureHash(QEL_SECURE_HASH **ppHash);
void qelSecureHashInit(QEL_SECURE_HASH *hash);
/* Runs Init first on a record that has never been initialised. */
void qelSecureHashLoad(QEL_SECURE_HASH *hash, const void *src, uint32_t srcSize);
void qelSecureHashFinal(QEL_SECURE_HASH *hash);
QEL_RESULT qelSecureHashDigest(const QEL_SECURE_HASH *hash, void *dst, uint32_t dstSize);
QEL_RESULT qelSecureHashDigestStr(const QEL_SECURE_HASH *hash, char *dst, uint32_t dstSize);

/* The block length B of a digest (HMAC), or 0 for an unknown identifier. */
uint32_t qelSecureHashBlockSize(uint32_t algorithm);

#ifdef __cplusplus
}
#endif
