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

/* -------------------------------------------------------------- HC-256 */

/* ------------------------------------------------------- DCF container */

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
   or -BadKeyMaterial. */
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
   hexadecimal, ".tmp": the tag (process id, a sequence number and counter
   bits, drawn at allocation) keeps generators apart and the name unknown in
   advance. A generator is used by one thread at a time. */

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
