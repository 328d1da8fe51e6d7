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
