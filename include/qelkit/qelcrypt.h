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
/* Bytes in front of the data: the digest and the length. */
#define QELKIT_DCF_HEADER_BYTES 72u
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

/* Arcfour (RC4): a 256-entry byte permutation and its two indices. Allocated
   zero-filled and keyed by qelAllocArcfour; holds no pointers. Encryption and
   decryption are the same operation; the keystream runs on across calls. */
typedef struct QEL_ARCFOUR {
    uint8_t mI;
    uint8_t mJ;
    uint8_t mS[256];
} QEL_ARCFOUR;

/* A keyed record, or null for a null key, a length of 0 or no memory. A key
   longer than 256 bytes contributes its first 256 bytes. */
QEL_ARCFOUR *QELAPI qelAllocArcfour(const void *key, uint32_t keyLength);
/* eqelFailed for a null address, else qelFree's result. */
QEL_RESULT QELAPI qelFreeArcfour(QEL_ARCFOUR **ppArcfour);
/* The next keystream byte. */
uint8_t QELAPI qelArcfourProcess(QEL_ARCFOUR *arcfour);
/* dst[k] = src[k] ^ keystream, in one pass (dst may equal src).
   eqelBufferTooSmall when dstSize < srcLength, with nothing changed. */
QEL_RESULT QELAPI qelArcfourEncrypt(QEL_ARCFOUR *arcfour, void *dst, uint32_t dstSize,
                                    const void *src, uint32_t srcLength);
void QELAPI qelArcfourEncryptNoDest(QEL_ARCFOUR *arcfour, void *data, uint32_t length);

/* The library's 16-bit widening of Arcfour: a permutation of the values 0 to
   65,534 and 16-bit indices, one 16-bit keystream word per step, data taken
   as little-endian 16-bit words (byte 2k takes the word's low byte).

   The indices run modulo 65,536 while the table has 65,535 entries: where a
   step needs entry 65,535 (i reaches it at the 65,535th word; j and the output
   index may reach it at any step) it uses entry 0 in its place, so the table
   stays a permutation and every access stays inside the record. */
typedef struct QEL_ARCFOUR2BYTE {
    uint16_t mI;
    uint16_t mJ;
    uint16_t mS[65535];
} QEL_ARCFOUR2BYTE;

QEL_ARCFOUR2BYTE *QELAPI qelAllocArcfour2Byte(const void *key, uint32_t keyLength);
QEL_RESULT QELAPI qelFreeArcfour2Byte(QEL_ARCFOUR2BYTE **ppArcfour);
uint16_t QELAPI qelArcfour2ByteProcess(QEL_ARCFOUR2BYTE *arcfour);
/* eqelBufferTooSmall when dstSize < srcLength, then eqelArgumentError for an
   odd srcLength; nothing is changed on either. */
QEL_RESULT QELAPI qelArcfour2ByteEncrypt(QEL_ARCFOUR2BYTE *arcfour, void *dst, uint32_t dstSize,
                                         const void *src, uint32_t srcLength);
/* eqelArgumentError for an odd length, with nothing changed. */
QEL_RESULT QELAPI qelArcfour2ByteEncryptNoDest(QEL_ARCFOUR2BYTE *arcfour, void *data,
                                               uint32_t length);

/* ------------------------------------------------------------ Rijndael */

/* Rijndael (AES) with 128-bit blocks and 128-, 192- or 256-bit keys, behind
   the key-instance / cipher-instance interface of the reference code.

   Use: qelAllocRijndael; set the mode and, for CBC and one-bit CFB, the IV
   directly in the cipher instance (mCipherInstance->mMode, ->mIV: there are
   no functions for them); qelRijndaelStringKey with the key in hexadecimal
   and the direction; then the block functions (lengths in bits, whole 128-bit
   blocks only) or the pad functions (lengths in bytes, PKCS#7 padding; ECB
   and CBC only). A key set up for decryption serves ECB and CBC decryption;
   one-bit CFB runs on the encryption round keys in both directions.

   CBC encryption starts every call from mIV and leaves it as it was; CBC
   decryption and one-bit CFB leave the chaining value in mIV, so their calls
   continue one another.

   The destination must hold what the call writes: whole blocks for the block
   functions ((bits / 128) * 16 bytes), the padded length for padded
   encryption ((bytes / 16 + 1) * 16) and the source length for padded
   decryption; a smaller dstSize gives eqelBufferTooSmall with nothing done.
   On success mOutputLength holds the bytes written, for padded decryption
   the plain length without the padding. */

/* Negative results of the cipher functions. */
typedef enum QEL_RIJNDAEL_RESULT {
    eqelRijndaelBadKeyDirection = -1,  /* direction not 0 or 1 */
    eqelRijndaelBadKeyMaterial = -2,   /* key size not 128/192/256, or not a hex digit */
    eqelRijndaelBadKeyInstance = -3,   /* no key instance */
    eqelRijndaelBadCipherState = -5,   /* no instance, bad mode, key of the wrong direction,
                                          or a pad function in one-bit CFB mode */
    eqelRijndaelBadData = -8,          /* padded length not a multiple of 16, bad padding */
    eqelRijndaelNoRecord = -9
} QEL_RIJNDAEL_RESULT;

typedef enum QEL_RIJNDAEL_MODE {
    eqelRijndaelModeECB = 1,
    eqelRijndaelModeCBC = 2,
    eqelRijndaelModeCFB1 = 3
} QEL_RIJNDAEL_MODE;

typedef enum QEL_RIJNDAEL_DIRECTION {
    eqelRijndaelEncrypt = 0,
    eqelRijndaelDecrypt = 1
} QEL_RIJNDAEL_DIRECTION;

/* Round keys are the words of the key schedule, each read from four key
   bytes most significant first; the decryption keys are those of the
   equivalent inverse cipher, last round first. */
typedef struct QEL_RIJNDAEL_KEY_INSTANCE {
    uint8_t mDirection;             /* 0 encryption, 1 decryption */
    int32_t mKeyBits;               /* 128, 192 or 256 */
    char mKeyText[65];              /* the key in hexadecimal */
    int32_t mRounds;                /* 10, 12 or 14 */
    uint32_t mRoundKeys[60];        /* for mDirection */
    uint32_t mEncryptRoundKeys[60]; /* for encryption, whatever mDirection is */
} QEL_RIJNDAEL_KEY_INSTANCE;

typedef struct QEL_RIJNDAEL_CIPHER_INSTANCE {
    uint8_t mMode;          /* QEL_RIJNDAEL_MODE; 0 after allocation */
    uint8_t mIV[16];
    uint32_t mOutputLength; /* bytes written by the last successful call */
} QEL_RIJNDAEL_CIPHER_INSTANCE;

typedef struct QEL_RIJNDAEL {
    QEL_RIJNDAEL_KEY_INSTANCE *mKeyInstance;       /* owned */
    QEL_RIJNDAEL_CIPHER_INSTANCE *mCipherInstance; /* owned */
} QEL_RIJNDAEL;

/* A record with both instances, zero-filled, or null. The two arguments of
   the Encrypt and Decrypt forms are not used; all three give the same. */
QEL_RIJNDAEL *QELAPI qelAllocRijndael(void);
QEL_RIJNDAEL *QELAPI qelAllocRijndaelEncrypt(uint32_t unused1, uint32_t unused2);
QEL_RIJNDAEL *QELAPI qelAllocRijndaelDecrypt(uint32_t unused1, uint32_t unused2);
/* Releases both instances and the record: eqelFailed for a null address,
   else qelFree's result. */
QEL_RESULT QELAPI qelFreeRijndael(QEL_RIJNDAEL **ppRijndael);
/* Sets up the key from keyBits / 4 hexadecimal digits of keyText (when
   keyText is null, from the text already in mKeyText) for direction 0 or 1.
   1 on success, else eqelRijndaelNoRecord, -BadKeyInstance, -BadKeyDirection
   or -BadKeyMaterial; a refused call leaves the key instance as it was. */
int32_t QELAPI qelRijndaelStringKey(QEL_RIJNDAEL *rijndael, const char *keyText, int32_t keyBits,
                                    int32_t direction);
/* eqelSucceeded, eqelBufferTooSmall or a QEL_RIJNDAEL_RESULT. A source length
   of 0 or less does nothing. */
QEL_RESULT QELAPI qelRijndaelBlockEncrypt(QEL_RIJNDAEL *rijndael, void *dst, int32_t dstSize,
                                          const void *src, int32_t srcBits);
QEL_RESULT QELAPI qelRijndaelBlockDecrypt(QEL_RIJNDAEL *rijndael, void *dst, int32_t dstSize,
                                          const void *src, int32_t srcBits);
QEL_RESULT QELAPI qelRijndaelPadEncrypt(QEL_RIJNDAEL *rijndael, void *dst, int32_t dstSize,
                                        const void *src, int32_t srcBytes);
/* Accepts padding of 1 to 16 bytes in both modes, and in ECB also a last
   byte of 0 (no padding), as data from the reference code may end. */
QEL_RESULT QELAPI qelRijndaelPadDecrypt(QEL_RIJNDAEL *rijndael, void *dst, int32_t dstSize,
                                        const void *src, int32_t srcBytes);
/* Always 1. */
int32_t QELAPI qelRijndaelErrorMessage(uint32_t unused1, uint32_t unused2, uint32_t unused3);

/* ------------------------------------------------------------ Blowfish */

/* Blowfish: 64-bit blocks, keys of 1 to 56 bytes, applied block after block
   (ECB). Each block is two 32-bit words stored least significant byte first,
   L in bytes 0-3 and R in bytes 4-7: the words are those of the published
   vectors, the bytes are not in their order. */
typedef struct QEL_BLOWFISH {
    uint32_t *mPArray; /* 18 words, owned */
    uint32_t *mSBoxes; /* S0, S1, S2, S3: 4 x 256 words in one block, owned */
} QEL_BLOWFISH;

/* A keyed record, or null for a null key, a length of 0 or above 56, or no memory. */
QEL_BLOWFISH *QELAPI qelAllocBlowfish(const void *key, uint32_t keyLength);
/* Re-keys: eqelFailed for a length above 56, eqelArgumentError for a null
   record, a null key or a length of 0 (the record unchanged on all three). */
QEL_RESULT QELAPI qelBlowfishInit(QEL_BLOWFISH *blowfish, const void *key, uint32_t keyLength);
/* eqelFailed for a null address or record, else qelFree's result. */
QEL_RESULT QELAPI qelFreeBlowfish(QEL_BLOWFISH **ppBlowfish);
/* length rounded up to a multiple of 8 (wraps to below length near 2^32). */
uint32_t QELAPI qelBlowfishGetOutputLength(uint32_t length);
/* Encrypts length bytes padded with zeros to whole blocks; dst (or, when dst
   equals src, the buffer) must hold qelBlowfishGetOutputLength(length) bytes.
   The output length, or 0 for a null record or a length whose rounding
   overflows, with nothing written. */
uint32_t QELAPI qelBlowfishEncrypt(QEL_BLOWFISH *blowfish, const void *src, void *dst,
                                   uint32_t length);
/* Decrypts the length rounded up to whole blocks (both buffers must hold it;
   the zero padding of encryption stays in the output). The number of bytes
   written, or 0 for a null record, a length of 0 or one whose rounding
   overflows. */
uint32_t QELAPI qelBlowfishDecrypt(QEL_BLOWFISH *blowfish, const void *src, void *dst,
                                   uint32_t length);

/* --------------------------------------------- byte ciphers and Vernam */

/* Scrambles one byte: bit order b7..b0 becomes b1 b0 b3 b2 b5 b4 b7 b6, then
   XOR with the key byte. qelDecryptByte undoes it. */
uint8_t QELAPI qelEncryptByte(uint8_t byte, uint8_t key);
uint8_t QELAPI qelDecryptByte(uint8_t byte, uint8_t key);

/* A pad generator: updates *seed and returns a value from 0 to limit.
   qelRandom has this shape and is the default. */
typedef uint32_t(QELAPI *QEL_RANDOM_FUNCTION)(uint32_t *seed, uint32_t limit);

/* data[i] ^= table[generate(&seed, limit)] for every byte; the table holds
   limit + 1 bytes. seed is the start value; the caller's variable is not
   touched. Applying it twice with the same arguments restores the data. */
void QELAPI qelVernamEncrypt(void *data, uint32_t length, const void *table, uint32_t limit,
                             uint32_t seed, QEL_RANDOM_FUNCTION generate);
/* data[i] ^= low 8 bits of generate(&seed, 255). */
void QELAPI qelEasyVernamEncrypt(void *data, uint32_t length, uint32_t seed,
                                 QEL_RANDOM_FUNCTION generate);

/* ------------------------------------------ semi-real random generator */

/* Random bits from timing jitter: a sample is the time (performance counter,
   low 32 bits of the difference as start XOR end) to create a probe file in
   the temporary directory, write a byte, close and delete it, all through the
   caller's file system (opened with flags 0x42, the file system's own
   convention). Init calibrates how many low bits of a sample toggle often
   enough (40 to 60 times in 128 samples); Get1 and Get32 hand them out.

   The allocation sets 8-bit mode, the platform's temporary-path query and a
   path buffer of 1044 characters that comes and goes with the record (one
   block), so Init can follow at once. A caller may replace the three before
   Init (wide mode: a buffer of 1044 bytes and a query in 16-bit characters);
   a buffer it supplies stays its own. The probe file is named "secure_rand_temp_" and mProbeTag in
   hexadecimal, ".tmp": the tag (process id, a sequence number and 64 random
   bits, drawn anew before every probe, so no name is opened twice) keeps
   generators apart and the name unknown in advance. A generator is used by
   one thread at a time.

   The probe lies in a directory others can write to. The file system's
   mOpen, given flags 0x42, must create a new file and nothing else: create
   it exclusively (O_CREAT | O_EXCL, CREATE_NEW) and never through a link
   (O_NOFOLLOW), failing when anything is at the name, so that an entry
   planted there cannot turn the probe's write onto another file. */

/* The temporary-directory query: writes the directory with a trailing
   separator and returns its length; with length 0 it returns the length it
   needs, terminator included; 0 on failure. length and the buffer are in
   characters of the record's mode. */
typedef uint32_t(QELCALLBACK *QEL_GET_TEMP_PATH_FUNCTION)(uint32_t length, void *buffer);

typedef struct QEL_SEMI_REAL_RANDOM {
    QEL_GENERIC_FILESYSTEM *mFileSystem;     /* owned, released with the record */
    uint32_t mWide;                          /* nonzero: the path in 16-bit characters */
    void *pPath;                             /* the probe's full path (see above) */
    QEL_GET_TEMP_PATH_FUNCTION mGetTempPath;
    uint32_t mBitCount;                      /* usable low bits per sample, from calibration */
    uint32_t mBitShift;                      /* the lowest usable bit: 0 after calibration */
    uint32_t mProbeTag[4];                   /* the unique part of the probe file's name */
} QEL_SEMI_REAL_RANDOM;

/* Null for a null file system or no memory; takes the file system over on success. */
QEL_SEMI_REAL_RANDOM *QELAPI qelAllocSemiRealRandomFromGFS(QEL_GENERIC_FILESYSTEM *fileSystem);
/* Releases the file system (qelFreeGenericFileSystem), the path buffer the
   allocation made and the record: eqelFailed for a null address or record. */
QEL_RESULT QELAPI qelFreeSemiRealRandom(QEL_SEMI_REAL_RANDOM **ppRandom);
/* Builds the probe path and calibrates, up to 64 attempts: eqelSucceeded or
   eqelFailed (no temporary path, a temporary path of 260 characters or more,
   a path too long for the buffer, or no calibration succeeded). */
QEL_RESULT QELAPI qelSemiRealRandomInit(QEL_SEMI_REAL_RANDOM *random);
/* One random bit; 0 when the probe fails. */
uint32_t QELAPI qelSemiRealRandomGet1(QEL_SEMI_REAL_RANDOM *random);
/* 1 with 32 random bits stored, or 0 with *pValue untouched (a probe failed,
   or 64 samples did not give 32 bits). */
int32_t QELAPI qelSemiRealRandomGet32(QEL_SEMI_REAL_RANDOM *random, uint32_t *pValue);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCRYPT_H */
