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

/* Algorithm identifiers of the one-call digests and of HMAC. */
typedef enum QEL_SECURE_HASH_ALGORITHM {
    eqelSecureHashMD2 = 0,
    eqelSecureHashMD4 = 1,
    eqelSecureHashMD5 = 2,
    eqelSecureHashSHA1 = 17,
    eqelSecureHashSHA256 = 18,
    eqelSecureHashSHA384 = 19,
    eqelSecureHashSHA512 = 20
} QEL_SECURE_HASH_ALGORITHM;

/*
 * Every digest context follows one protocol of nine operations:
 *
 *   qelAllocX            a fresh context, or null
 *   qelFreeX             releases it and clears the pointer; eqelFailed for a
 *                        null address or pointer
 *   qelXInit             back to fresh, from any state
 *   qelXLoad             appends bytes; ignored once finished
 *   qelXFinal            padding and length; sets the finished mark (once)
 *   qelXDigest           the binary digest: eqelBufferTooSmall if dstSize is
 *                        below the digest size; the SHA family refuses an
 *                        unfinished context with eqelLogicError, MD2/MD4/MD5
 *                        write their current state
 *   qelXDigestStr        lowercase hexadecimal and a zero byte; the same rules
 *                        with the text size (2 * digest size + 1)
 *   qelXFinalDigest      Final, then Digest
 *   qelXFinalDigestStr   Final, then DigestStr
 *
 * Nothing is written to dst when a read operation fails.
 */

/* MD5 (RFC 1321): 16 bytes, the state words A B C D least significant byte first. */
typedef struct QEL_MD5 {
    uint32_t mCount[2]; /* message bits loaded, low word first */
    uint32_t mState[4]; /* A, B, C, D */
    uint8_t mBlock[64]; /* the partial block: (mCount[0] / 8) % 64 bytes */
    uint8_t mFlags;     /* bit 0: finished */
} QEL_MD5;

/* MD4 (RFC 1320): the layout of QEL_MD5. */
typedef struct QEL_MD4 {
    uint32_t mCount[2];
    uint32_t mState[4];
    uint8_t mBlock[64];
    uint8_t mFlags;
} QEL_MD4;

/* MD2 (RFC 1319). */
typedef struct QEL_MD2 {
    uint8_t mChecksum[16];
    uint8_t mState[48]; /* bytes 0-15 are the digest state, 16-47 work space */
    uint32_t mBlockLen;
    uint8_t mBlock[16];
    uint8_t mFlags; /* bit 0: finished */
} QEL_MD2;

/* SHA-1 (FIPS 180-2): 20 bytes, H0..H4 most significant byte first. */
typedef struct QEL_SHA1 {
    uint32_t mState[5];
    uint32_t mCount[2]; /* bits loaded, low word first */
    uint8_t mBlock[64];
    uint32_t mBlockLen;
    uint8_t mFinished;
} QEL_SHA1;

/* SHA-256: 32 bytes. */
typedef struct QEL_SHA256 {
    uint32_t mState[8];
    uint32_t mCount[2];
    uint8_t mBlock[64];
    uint32_t mBlockLen;
    uint8_t mFinished;
} QEL_SHA256;

/* SHA-512 (64 bytes) and SHA-384 (48 bytes, the first six words) share the
   record. mUseMMX tells whether the processor has the SIMD unit: qelAllocSHA512
   sets it, qelAllocSHA384 leaves it 0. The compression path is chosen from the
   processor's features whatever the field holds. */
typedef struct QEL_SHA512 {
    uint32_t mUseMMX;
    uint64_t mState[8];
    uint32_t mCount[4]; /* bits loaded, a 128-bit count, least significant word first */
    uint8_t mBlock[128];
    uint32_t mBlockLen;
    uint8_t mFinished;
} QEL_SHA512;
typedef QEL_SHA512 QEL_SHA384;

QEL_MD2 *QELAPI qelAllocMD2(void);
QEL_RESULT QELAPI qelFreeMD2(QEL_MD2 **ppContext);
void QELAPI qelMD2Init(QEL_MD2 *context);
void QELAPI qelMD2Load(QEL_MD2 *context, const void *src, uint32_t srcSize);
void QELAPI qelMD2Final(QEL_MD2 *context);
QEL_RESULT QELAPI qelMD2Digest(const QEL_MD2 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD2DigestStr(const QEL_MD2 *context, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD2FinalDigest(QEL_MD2 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD2FinalDigestStr(QEL_MD2 *context, char *dst, uint32_t dstSize);

QEL_MD4 *QELAPI qelAllocMD4(void);
QEL_RESULT QELAPI qelFreeMD4(QEL_MD4 **ppContext);
void QELAPI qelMD4Init(QEL_MD4 *context);
void QELAPI qelMD4Load(QEL_MD4 *context, const void *src, uint32_t srcSize);
void QELAPI qelMD4Final(QEL_MD4 *context);
QEL_RESULT QELAPI qelMD4Digest(const QEL_MD4 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD4DigestStr(const QEL_MD4 *context, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD4FinalDigest(QEL_MD4 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD4FinalDigestStr(QEL_MD4 *context, char *dst, uint32_t dstSize);

QEL_MD5 *QELAPI qelAllocMD5(void);
QEL_RESULT QELAPI qelFreeMD5(QEL_MD5 **ppContext);
void QELAPI qelMD5Init(QEL_MD5 *context);
void QELAPI qelMD5Load(QEL_MD5 *context, const void *src, uint32_t srcSize);
void QELAPI qelMD5Final(QEL_MD5 *context);
QEL_RESULT QELAPI qelMD5Digest(const QEL_MD5 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD5DigestStr(const QEL_MD5 *context, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD5FinalDigest(QEL_MD5 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelMD5FinalDigestStr(QEL_MD5 *context, char *dst, uint32_t dstSize);
/* Loads two equal-length inputs into two contexts in one pass, the two block
   streams sharing the SIMD unit: the effect of qelMD5Load(ctx1, src1, size1)
   and qelMD5Load(ctx2, src2, size2). Different sizes end the process through
   the fatal-error report. */
void QELAPI qelMD5LoadDouble(QEL_MD5 *ctx1, const void *src1, uint32_t size1, QEL_MD5 *ctx2,
                             const void *src2, uint32_t size2);

QEL_SHA1 *QELAPI qelAllocSHA1(void);
QEL_RESULT QELAPI qelFreeSHA1(QEL_SHA1 **ppContext);
void QELAPI qelSHA1Init(QEL_SHA1 *context);
void QELAPI qelSHA1Load(QEL_SHA1 *context, const void *src, uint32_t srcSize);
void QELAPI qelSHA1Final(QEL_SHA1 *context);
QEL_RESULT QELAPI qelSHA1Digest(const QEL_SHA1 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA1DigestStr(const QEL_SHA1 *context, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA1FinalDigest(QEL_SHA1 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA1FinalDigestStr(QEL_SHA1 *context, char *dst, uint32_t dstSize);

QEL_SHA256 *QELAPI qelAllocSHA256(void);
QEL_RESULT QELAPI qelFreeSHA256(QEL_SHA256 **ppContext);
void QELAPI qelSHA256Init(QEL_SHA256 *context);
void QELAPI qelSHA256Load(QEL_SHA256 *context, const void *src, uint32_t srcSize);
void QELAPI qelSHA256Final(QEL_SHA256 *context);
QEL_RESULT QELAPI qelSHA256Digest(const QEL_SHA256 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA256DigestStr(const QEL_SHA256 *context, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA256FinalDigest(QEL_SHA256 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA256FinalDigestStr(QEL_SHA256 *context, char *dst, uint32_t dstSize);

QEL_SHA384 *QELAPI qelAllocSHA384(void);
QEL_RESULT QELAPI qelFreeSHA384(QEL_SHA384 **ppContext);
void QELAPI qelSHA384Init(QEL_SHA384 *context);
void QELAPI qelSHA384Load(QEL_SHA384 *context, const void *src, uint32_t srcSize);
void QELAPI qelSHA384Final(QEL_SHA384 *context);
QEL_RESULT QELAPI qelSHA384Digest(const QEL_SHA384 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA384DigestStr(const QEL_SHA384 *context, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA384FinalDigest(QEL_SHA384 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA384FinalDigestStr(QEL_SHA384 *context, char *dst, uint32_t dstSize);

QEL_SHA512 *QELAPI qelAllocSHA512(void);
QEL_RESULT QELAPI qelFreeSHA512(QEL_SHA512 **ppContext);
void QELAPI qelSHA512Init(QEL_SHA512 *context);
void QELAPI qelSHA512Load(QEL_SHA512 *context, const void *src, uint32_t srcSize);
void QELAPI qelSHA512Final(QEL_SHA512 *context);
QEL_RESULT QELAPI qelSHA512Digest(const QEL_SHA512 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA512DigestStr(const QEL_SHA512 *context, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA512FinalDigest(QEL_SHA512 *context, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelSHA512FinalDigestStr(QEL_SHA512 *context, char *dst, uint32_t dstSize);

/* One-call digests of srcSize bytes at src, by identifier; the output comes
   first. eqelFailed for an unknown identifier (dst untouched) or when out of
   memory, eqelBufferTooSmall for a short dst. */
QEL_RESULT QELAPI qelSecureHashCalculateBinaryDigest(uint32_t algorithm, void *dst, uint32_t dstSize,
                                                     const void *src, uint32_t srcSize);
QEL_RESULT QELAPI qelSecureHashCalculateStringDigest(uint32_t algorithm, char *dst, uint32_t dstSize,
                                                     const void *src, uint32_t srcSize);

/* ------------------------------------------------------------------ HMAC */

/* HMAC (RFC 2104) over any digest of the list above. The record is keyed with
   qelHMACInit before its first Load or Final, and can be keyed again for the
   next message. The key blocks are wiped when the record is released. */
struct QEL_SECURE_HASH;
typedef struct QEL_HMAC {
    struct QEL_SECURE_HASH *mHash; /* the wrapped digest: inner, then outer hash */
    uint8_t mIpad;                 /* 0x36 */
    uint8_t *mIpadKey;             /* mBlockSize bytes: the padded key XOR 0x36 */
    uint8_t mOpad;                 /* 0x5c */
    uint8_t *mOpadKey;             /* mBlockSize bytes: the padded key XOR 0x5c */
    uint32_t mBlockSize;           /* the digest's block length B */
    uint8_t mInnerLoaded;          /* mIpadKey has gone into the hash */
} QEL_HMAC;

QEL_HMAC *QELAPI qelAllocHMAC(uint32_t algorithm);
QEL_RESULT QELAPI qelFreeHMAC(QEL_HMAC **ppHMAC);
void QELAPI qelHMACInit(QEL_HMAC *hmac, const void *key, uint32_t keySize);
void QELAPI qelHMACLoad(QEL_HMAC *hmac, const void *src, uint32_t srcSize);
/* Completes the inner and the outer hash. A second Final without a new Init
   hashes the first value again under the outer key. */
QEL_RESULT QELAPI qelHMACFinal(QEL_HMAC *hmac);
QEL_RESULT QELAPI qelHMACDigest(const QEL_HMAC *hmac, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelHMACDigestStr(const QEL_HMAC *hmac, char *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelHMACFinalDigest(QEL_HMAC *hmac, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelHMACFinalDigestStr(QEL_HMAC *hmac, char *dst, uint32_t dstSize);
/* Init, Load, Final and Digest (DigestStr) on one record: message, key, output. */
QEL_RESULT QELAPI qelHMAC(QEL_HMAC *hmac, const void *src, uint32_t srcSize, const void *key,
                          uint32_t keySize, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelHMACStr(QEL_HMAC *hmac, const void *src, uint32_t srcSize, const void *key,
                             uint32_t keySize, char *dst, uint32_t dstSize);
/* One-call forms by identifier: output, message, key. */
QEL_RESULT QELAPI qelHMACCalculateBinaryDigest(uint32_t algorithm, void *dst, uint32_t dstSize,
                                               const void *src, uint32_t srcSize, const void *key,
                                               uint32_t keySize);
QEL_RESULT QELAPI qelHMACHashCalculateStringDigest(uint32_t algorithm, char *dst, uint32_t dstSize,
                                                   const void *src, uint32_t srcSize,
                                                   const void *key, uint32_t keySize);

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
 * The configurable CRC engine: any CRC of width 1 to 32 bits in the usual
 * six-parameter model (width, polynomial, initial value, reflected input,
 * reflected output, final XOR), table-driven. Final can be taken at any point:
 * it leaves the register alone, so Loads may go on after it.
 *
 * mTable holds 256 entries: uint16_t for widths up to 16 (512 bytes), uint32_t
 * for widths 17 to 32 (1024 bytes). The record owns it.
 *
 * Width 0 has no bits: Init succeeds, Loads leave the register at 0 and every
 * result is 0. Widths 1 to 7 give the model's CRC with and without reflected
 * input.
 */
typedef struct QEL_CRC {
    void *mTable;
    uint32_t mRegister;  /* kept reflected when mRefIn is set */
    uint32_t mResult;    /* the value of the last qelCRCFinal */
    uint32_t mWidth;
    uint32_t mPoly;      /* normal notation, without the x^width term */
    uint32_t mInitValue; /* normal notation, as given */
    uint32_t mXorOut;
    uint8_t mRefIn;
    uint8_t mRefOut;
} QEL_CRC;

/* The table size in bytes: 512 for widths 0 to 16, 1024 for 17 to 32, 0 above. */
uint32_t QELAPI qelCRCGetUseTableSize(uint32_t width);
/* A record with its own table, initialised with these parameters; null when
   out of memory. Only the low 8 bits of refIn and refOut count. */
QEL_CRC *QELAPI qelAllocCRC(uint32_t width, uint32_t poly, uint32_t init, uint32_t xorOut,
                            uint32_t refIn, uint32_t refOut);
/* Starts a message with these parameters; table becomes the record's table
   (its own mTable, or a block of qelCRCGetUseTableSize(width) bytes from
   qelAllocate). eqelFailed for a width above 32, the table then not built. */
QEL_RESULT QELAPI qelCRCInit(QEL_CRC *crc, void *table, uint32_t width, uint32_t poly,
                             uint32_t init, uint32_t xorOut, uint32_t refIn, uint32_t refOut);
/* Releases the table and the record and clears the pointer: eqelSucceeded
   (eqelFailed for a null pointer). */
QEL_RESULT QELAPI qelFreeCRC(QEL_CRC **ppCrc);
/* Loads srcSize bytes. A record whose width is above 32 (one whose Init
   failed) is a failed internal check: the fatal-error report ends the process. */
void QELAPI qelCRCLoad(QEL_CRC *crc, const void *src, uint32_t srcSize);
/* Loads the bytes from begin up to, not including, end; as qelCRCLoad. */
void QELAPI qelCRCLoadBlock(QEL_CRC *crc, const void *begin, const void *end);
/* The CRC of everything loaded since Init, also kept in mResult. */
uint32_t QELAPI qelCRCFinal(QEL_CRC *crc);
uint32_t QELAPI qelCRCResult(const QEL_CRC *crc);

/*
 * Predefined engines. The names keep their historical parameter sets:
 *   qelAllocCRC_32right     CRC-32 (ISO-HDLC)                 check 0xCBF43926
 *   qelAllocCRC_32left      0xEDB88320 run unreflected        check 0x74EDF7BF
 *   qelAllocCRC_ansi16left  CRC-16/ARC                        check 0xBB3D
 *   qelAllocCRC_ansi16right 0xA001 run unreflected            check 0xA47B
 *   qelAllocCRC_ccitt_left  CRC-16/IBM-3740                   check 0x29B1
 *   qelAllocCRC_ccitt_right CRC-16/MODBUS (poly 0x8005)       check 0x4B37
 *   qelAllocCRC_xmodem      0x8408 run reflected (not XMODEM) check 0x0C73
 * (check: the CRC of the nine ASCII digits "123456789").
 */
QEL_CRC *QELAPI qelAllocCRC_32left(void);
QEL_CRC *QELAPI qelAllocCRC_32right(void);
QEL_CRC *QELAPI qelAllocCRC_ansi16left(void);
QEL_CRC *QELAPI qelAllocCRC_ansi16right(void);
QEL_CRC *QELAPI qelAllocCRC_ccitt_left(void);
QEL_CRC *QELAPI qelAllocCRC_ccitt_right(void);
QEL_CRC *QELAPI qelAllocCRC_xmodem(void);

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
