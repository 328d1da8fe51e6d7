/*
 * qelkit_c hashing: seven message digests behind one protocol, the one-call
 * digests by algorithm identifier, HMAC, the configurable CRC engine and the
 * small hashes.
 */
#ifndef QELKIT_QELHASH_H
#define QELKIT_QELHASH_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------- digests and dispatcher */

/* ------------------------------------------------------------------ HMAC */

/* ----------------------------------------------------------- MD5 adapter */

/*
 * A second MD5 engine behind a small adapter record, with its own context and
 * block routine. It follows the digest protocol of the other digests (the
 * finished mark lives in the adapter) and gives the same RFC 1321 digests.
 */
typedef struct QEL_MD5_ENGINE {
    uint32_t mCount[2];  /* message length in bits, low word first */
    uint32_t mState[4];  /* chaining words A, B, C, D */
    uint8_t mBlock[64];  /* the partial block */
} QEL_MD5_ENGINE;

typedef struct QEL_MD5_ADAPTER {
    QEL_MD5_ENGINE *mEngine; /* owned */
    uint32_t mOption;        /* the value given to qelAllocMD5Adapter; kept, never read */
    uint8_t mFinished;
} QEL_MD5_ADAPTER;

/* A ready adapter, or null when out of memory (nothing left allocated). */
QEL_MD5_ADAPTER *QELAPI qelAllocMD5Adapter(uint32_t option);
/* eqelFailed for a null pointer or a record without engine; otherwise releases
   both blocks, clears the pointer and returns eqelSucceeded. */
QEL_RESULT QELAPI qelFreeMD5Adapter(QEL_MD5_ADAPTER **ppAdapter);
void QELAPI qelMD5AdapterInit(QEL_MD5_ADAPTER *adapter);
/* A negative srcSize (above 0x7FFFFFFF read unsigned): eqelFailed, nothing
   loaded. Otherwise qelMD5AdapterLoadStandard and eqelSucceeded. */
QEL_RESULT QELAPI qelMD5AdapterLoad(QEL_MD5_ADAPTER *adapter, const void *src, int32_t srcSize);
/* Appends srcSize bytes unless finished; a size of 0 or below is ignored. */
void QELAPI qelMD5AdapterLoadStandard(QEL_MD5_ADAPTER *adapter, const void *src, int32_t srcSize);
void QELAPI qelMD5AdapterFinal(QEL_MD5_ADAPTER *adapter);
/* 16 bytes (dstSize >= 16), or 32 hexadecimal characters and a zero byte
   (dstSize >= 33); else eqelBufferTooSmall. No finished check: before Final
   they give the current chaining state. */
QEL_RESULT QELAPI qelMD5AdapterDigest(QEL_MD5_ADAPTER *adapter, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD5AdapterDigestStr(QEL_MD5_ADAPTER *adapter, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD5AdapterFinalDigest(QEL_MD5_ADAPTER *adapter, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD5AdapterFinalDigestStr(QEL_MD5_ADAPTER *adapter, char *dst, uint32_t dstSize);

/* ------------------------------------------------- CRC and small hashes */
/*
 * Small non-cryptographic checksums of a block, starting from h = 0, in
 * wrapping 32-bit arithmetic:
 *   qelHash8   h = h ^ (h + 8b), result h mod 251
 *   qelHash16  h = h + 8b,       result h mod 65521
 *   qelHash24  h = h ^ (h + 8b), result (h mod 65521) & 0xFFFFFF
 */
uint8_t QELCAPI qelHash8(const void *data, uint32_t size);
uint16_t QELCAPI qelHash16(const void *data, uint32_t size);
uint32_t QELCAPI qelHash24(const void *data, uint32_t size);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELHASH_H */
