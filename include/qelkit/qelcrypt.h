/*
 * qelkit_c ciphers and randomness: the stream ciphers SNOW 2.0, HC-256 and
 * Arcfour, the block ciphers Rijndael and Blowfish, the byte ciphers, the
 * timing-based random generator and the DCF encrypted file container.
 */
#ifndef QELKIT_QELCRYPT_H
#define QELKIT_QELCRYPT_H

#include "qeldefs.h"
#include "qelio.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------------------ SNOW 2.0 */

/* SNOW 2.0 (Ekdahl and Johansson), 128- or 256-bit key and a 128-bit IV given
   as four words, always in the order iv3, iv2, iv1, iv0. The record buffers
   one block of sixteen keystream words.

   Keystream byte order of every function whose name ends in DOE, on every
   host: byte 4k+j of a block is bits 8j..8j+7 of word zk, so the first byte
   is the least significant byte of the first output word. DCF files depend on
   it. Encryption and decryption are the same operation. */
typedef struct QEL_SNOW2 {
    uint32_t mS[16];         /* the LFSR cells s0..s15 */
    uint32_t mR1;            /* the FSM registers */
    uint32_t mR2;
    uint32_t mKeystream[16]; /* the current block, z0 first */
    uint8_t mRemain;         /* bytes of the block not yet used, 0..64 */
} QEL_SNOW2;

/* Null for a key size other than 16 or 32 bytes, or when out of memory. */
QEL_SNOW2 *QELAPI qelAllocSNOW2(const void *key, uint32_t keySize, uint32_t iv3, uint32_t iv2,
                                uint32_t iv1, uint32_t iv0);
/* Re-keys a record. eqelArgumentError for a null record or key or a size
   other than 16 or 32 (record unchanged). eqelLogicError while bytes of the
   old block remain: the new state is loaded, but those old bytes are still
   handed out first and the new key's keystream starts after them. */
QEL_RESULT QELAPI qelSNOW2Init(QEL_SNOW2 *snow, const void *key, uint32_t keySize, uint32_t iv3,
                               uint32_t iv2, uint32_t iv1, uint32_t iv0);
QEL_RESULT QELAPI qelFreeSNOW2(QEL_SNOW2 **ppSnow);
/* The next keystream byte. */
uint8_t QELAPI qelSNOW2Process(QEL_SNOW2 *snow);
/* XORs the next length keystream bytes onto data in place; any split into
   calls (and single Process calls) consumes one continuous keystream.
   Always eqelSucceeded; nothing is checked. */
QEL_RESULT QELAPI qelSNOW2EncryptNoDestDOE(QEL_SNOW2 *snow, void *data, uint32_t length);
/* Copies src to dst (equal or disjoint areas) and encrypts there;
   eqelArgumentError, nothing changed, when dstSize < srcLength. */
QEL_RESULT QELAPI qelSNOW2EncryptDOE(QEL_SNOW2 *snow, void *dst, uint32_t dstSize, const void *src,
                                     uint32_t srcLength);
/* A password of any length (0 included): key = SHA-256(password), IV words
   from the first 16 bytes of SHA-1(password), read little-endian. */
QEL_SNOW2 *QELAPI qelAllocSNOW2NoLimitKeyLength(const void *password, uint32_t passwordLength);
/* The four IV words that qelAllocSNOW2NoLimitKeyLength uses, in the order
   they are passed to qelAllocSNOW2. */
QEL_RESULT QELAPI qelSNOW2GetInitializeVector(const void *password, uint32_t passwordLength,
                                              uint32_t *pIv3, uint32_t *pIv2, uint32_t *pIv1,
                                              uint32_t *pIv0);
/* Fills outSize bytes with D1, D2, ... laid end to end, where
   D0 = SHA-512(password) and D(i+1) = SHA-512(D(i), password, D(i)).
   eqelFailed when the first digest fails, eqelOutOfMemory without a context. */
QEL_RESULT QELAPI qelCalculateInitializeVector(void *out, uint32_t outSize, const void *password,
                                               uint32_t passwordLength);

/* -------------------------------------------------------------- HC-256 */

/* HC-256 (Wu), 256-bit key and IV, each read as eight little-endian words.
   Keystream bytes in the DOE order of SNOW 2.0: each word stored
   little-endian. A record is keyed once, when it is made. */
typedef struct QEL_HC256 {
    uint32_t mP[1024];
    uint32_t mQ[1024];
    uint32_t mX[16];         /* the last sixteen entries of P, in step order */
    uint32_t mY[16];         /* the same for Q */
    uint32_t mCounter;       /* the step number modulo 2048; below 1024 a block of P steps */
    uint32_t mKeystream[16]; /* the current block */
    uint32_t mRemain;        /* bytes of the block not yet used, 0..64 */
} QEL_HC256;

/* Null when a size is not 32 or when out of memory. */
QEL_HC256 *QELAPI qelAllocHC256(const void *key, uint32_t keySize, const void *iv, uint32_t ivSize);
/* The same record as qelAllocHC256, keyed from private copies of key and IV. */
QEL_HC256 *QELCAPI qelAllocHC256Const(const void *key, uint32_t keySize, const void *iv, uint32_t ivSize);
/* key = SHA-256(password); IV = the first 32 bytes of SHA-512(D0, password, D0)
   with D0 = SHA-512(password). */
QEL_HC256 *QELAPI qelAllocHC256NoLimitKeyLength(const void *password, uint32_t passwordLength);
QEL_RESULT QELAPI qelFreeHC256(QEL_HC256 **ppHc);
uint8_t QELAPI qelHC256Process(QEL_HC256 *hc);
QEL_RESULT QELAPI qelHC256EncryptNoDestDOE(QEL_HC256 *hc, void *data, uint32_t length);
QEL_RESULT QELAPI qelHC256EncryptDOE(QEL_HC256 *hc, void *dst, uint32_t dstSize, const void *src,
                                     uint32_t srcLength);

/* ------------------------------------------------------- DCF container */

/* A DCF file, version 1: the SHA-512 digest of the plain data (64 bytes, in
   clear), the plain length (64-bit little-endian, in clear), then the data
   XORed with the SNOW 2.0 keystream of qelAllocSNOW2NoLimitKeyLength(password).
   No magic, no version field, no salt: see docs/formats.md. */
struct QEL_SHA512;
struct QEL_DCF;
typedef struct QEL_DCF QEL_DCF;

/* Slot types: each slot holds one of the version's functions below. */
typedef QEL_RESULT(QELAPI *QEL_DCF_INIT_FUNCTION)(QEL_DCF *dcf);
typedef QEL_RESULT(QELAPI *QEL_DCF_WRITE_FUNCTION)(QEL_DCF *dcf, const void *data, uint32_t length,
                                                  uint32_t *pWritten);
typedef QEL_RESULT(QELAPI *QEL_DCF_FINAL_FUNCTION)(QEL_DCF *dcf);
typedef QEL_RESULT(QELAPI *QEL_DCF_READ_FUNCTION)(QEL_DCF *dcf, void *buf, uint32_t size,
                                                 uint32_t *pRead);
typedef QEL_RESULT(QELAPI *QEL_DCF_FREE_FUNCTION)(QEL_DCF **ppDcf);
typedef QEL_RESULT(QELAPI *QEL_DCF_CONVERT_FUNCTION)(const char *toPath, const char *fromPath,
                                                    const void *password, uint32_t passwordLength);

struct QEL_DCF {
    QEL_SNOW2 *mCipher;      /* borrowed */
    QEL_STREAM *mStream;     /* the DCF file, a 64-bit file stream; borrowed */
    struct QEL_SHA512 *mSHA512; /* the digest of the plain bytes; owned */
    QEL_BUFFER *mBuffer;     /* 65,536 bytes, the work area of writing; owned */
    uint64_t mCount;         /* plain bytes written or read since mInit */
    QEL_DCF_INIT_FUNCTION mInit;
    QEL_DCF_WRITE_FUNCTION mWrite;
    QEL_DCF_FINAL_FUNCTION mWriteFinal;
    QEL_DCF_READ_FUNCTION mRead;
    QEL_DCF_FINAL_FUNCTION mReadFinal;
    QEL_DCF_FREE_FUNCTION mFree;
    QEL_DCF_CONVERT_FUNCTION mFileToDCF;
    QEL_DCF_CONVERT_FUNCTION mDCFToFile;
};

/* Whole files. Version 1 is the only one; any other gives eqelFailed and
   touches no file. Decrypting writes the output path only when the length
   and the digest match: a wrong password or a damaged file gives
   eqelDigestMismatch and leaves the output path as it was. */
QEL_RESULT QELAPI qelFileToDCF(uint32_t version, const char *dcfPath, const char *sourcePath,
                               const void *password, uint32_t passwordLength);
QEL_RESULT QELAPI qelDCFToFile(uint32_t version, const char *outputPath, const char *dcfPath,
                               const void *password, uint32_t passwordLength);
QEL_RESULT QELAPI qelFileToDCF01(const char *dcfPath, const char *sourcePath, const void *password,
                                 uint32_t passwordLength);
QEL_RESULT QELAPI qelDCF01ToFile(const char *outputPath, const char *dcfPath, const void *password,
                                 uint32_t passwordLength);
/* The stored plain length; eqelFileNotFound for a missing file,
   eqelFormatError when the length field is short or disagrees with the file
   length (the stored value is delivered either way). */
QEL_RESULT QELAPI qelDCFFileSizeExpect(const char *dcfPath, uint64_t *pSize);

/* Records. A record from qelAllocDCF_Version01_SNOW2 borrows the cipher and
   the stream (at position 0, of the 64-bit file kind); one from qelAllocDCF01
   owns the cipher and stream it made, and its release closes them. mInit
   rewinds the stream, the digest and the count and sets the cipher back to
   the state it had when the record was made, so a second pass over a record
   (a password check, then reading) works. */
QEL_DCF *QELAPI qelAllocDCF_Version01_SNOW2(QEL_SNOW2 *cipher, QEL_STREAM *stream);
QEL_DCF *QELAPI qelAllocDCF01(const char *dcfPath, uint32_t openFlags, const void *password,
                              uint32_t passwordLength);
/* eqelFailed when *ppDcf is null, else the result of the record's mFree. */
QEL_RESULT QELAPI qelFreeDCF(QEL_DCF **ppDcf);
QEL_RESULT QELAPI qelFreeDCF01(QEL_DCF **ppDcf);
QEL_RESULT QELAPI qelDCF01Init(QEL_DCF *dcf);
/* Encrypts a copy of the data (the caller's bytes are not changed) and
   writes it; *pWritten receives the size of the last 64 KiB piece written. */
QEL_RESULT QELAPI qelDCF01Write(QEL_DCF *dcf, const void *data, uint32_t length, uint32_t *pWritten);
/* Writes the header: digest and length. */
QEL_RESULT QELAPI qelDCF01WriteFinal(QEL_DCF *dcf);
/* Reads and decrypts up to size bytes; eqelEndOfStream once the end of the
   file is reached (with the last bytes). */
QEL_RESULT QELAPI qelDCF01Read(QEL_DCF *dcf, void *buf, uint32_t size, uint32_t *pRead);
/* After the last read: eqelSucceeded, or eqelDigestMismatch for a wrong
   password, a damaged file or a length that disagrees. */
QEL_RESULT QELAPI qelDCF01ReadFinal(QEL_DCF *dcf);
/* 1 for the right password and intact data, 0 for a null record, else the
   failing code (eqelDigestMismatch for a wrong password). The last three
   arguments are not read. */
int32_t QELAPI qelDCFPasswordCheck(QEL_DCF *dcf, uint32_t unused1, uint32_t unused2, uint32_t unused3);
/* Reads the whole plain data into buf; eqelBufferOverflow when it does not
   fit, eqelArgumentError for a null record. */
QEL_RESULT QELAPI qelDCFAllRead(QEL_DCF *dcf, void *buf, uint32_t size);

/* ------------------------------------------------------------- Arcfour */

/* ------------------------------------------------------------ Rijndael */

/* ------------------------------------------------------------ Blowfish */

/* --------------------------------------------- byte ciphers and Vernam */

/* ------------------------------------------ semi-real random generator */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCRYPT_H */
