/* The block-cipher section of the tour: AES with a padded CBC round trip,
   Blowfish, Arcfour, the byte cipher and Vernam pad, and random bits from
   the timing of file probes through a file system of the caller's. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "tour.h"

static void show(const char *label, const unsigned char *p, unsigned n) {
    unsigned i;
    printf("%s", label);
    for (i = 0; i < n; ++i) printf("%02x", p[i]);
    printf("\n");
}

/* A file system over stdio: the generator creates, writes, closes and
   deletes its probe file through these. */
static FILE *probeFile = NULL;
static int32_t QELCALLBACK fsOpen(void *context, uint32_t flags, const char *path) {
    (void)context;
    (void)flags;
    /* A probe is always a new file: created exclusively, so that nothing
       planted at its name (a link to another file, say) is opened. */
#ifdef _WIN32
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    probeFile = fd < 0 ? NULL : _fdopen(fd, "wb");
    if (fd >= 0 && probeFile == NULL) _close(fd);
#else
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    probeFile = fd < 0 ? NULL : fdopen(fd, "wb");
    if (fd >= 0 && probeFile == NULL) close(fd);
#endif
    return probeFile != NULL;
}
static QEL_RESULT QELCALLBACK fsClose(void *context) {
    (void)context;
    if (probeFile) fclose(probeFile);
    probeFile = NULL;
    return eqelSucceeded;
}
static QEL_RESULT QELCALLBACK fsWrite(void *context, const void *data, uint32_t size, uint32_t *written) {
    (void)context;
    *written = (uint32_t)fwrite(data, 1, size, probeFile);
    return eqelSucceeded;
}
static QEL_RESULT QELCALLBACK fsDelete(void *context, const char *path) {
    (void)context;
    return remove(path) == 0 ? eqelSucceeded : eqelFailed;
}
static int32_t QELCALLBACK fsDestroy(void *context) {
    (void)context;
    return 0;
}

int tour_block_ciphers(const char *workDir) {
    static const char message[] = "Attack at dawn, bring the map.";
    const uint32_t length = (uint32_t)(sizeof message - 1);
    unsigned char cipher[48], plain[48];
    QEL_RIJNDAEL *aes;
    QEL_BLOWFISH *blowfish;
    QEL_ARCFOUR *arcfour;
    QEL_GENERIC_FILESYSTEM *fs;
    QEL_SEMI_REAL_RANDOM *random;
    uint32_t value, seed = 2024;
    unsigned char pad[8] = "pad-tab";
    int failures = 0;
    (void)workDir;

    tour_heading("Block ciphers, byte ciphers and timing random bits");

    /* AES-128 in CBC mode: the mode and the IV are fields of the cipher
       instance; padded encryption adds PKCS#7 padding. */
    aes = qelAllocRijndael();
    if (aes == NULL) return 1;
    aes->mCipherInstance->mMode = eqelRijndaelModeCBC;
    memcpy(aes->mCipherInstance->mIV, "initial vector!!", 16);
    qelRijndaelStringKey(aes, "2b7e151628aed2a6abf7158809cf4f3c", 128, eqelRijndaelEncrypt);
    if (qelRijndaelPadEncrypt(aes, cipher, sizeof cipher, message, (int32_t)length) != eqelSucceeded) ++failures;
    printf("AES-128-CBC of %u bytes gives %u bytes\n", length, aes->mCipherInstance->mOutputLength);
    show("  ", cipher, aes->mCipherInstance->mOutputLength);
    qelRijndaelStringKey(aes, NULL, 128, eqelRijndaelDecrypt); /* the same key text, for decryption */
    if (qelRijndaelPadDecrypt(aes, plain, sizeof plain, cipher, 32) != eqelSucceeded) ++failures;
    printf("  decrypted: %.*s\n", (int)aes->mCipherInstance->mOutputLength, (const char *)plain);
    qelFreeRijndael(&aes);

    /* Blowfish: zero padding to whole 8-byte blocks. */
    blowfish = qelAllocBlowfish("a blowfish key", 14);
    if (blowfish == NULL) return failures + 1;
    printf("Blowfish of %u bytes writes %u bytes\n", length, qelBlowfishEncrypt(blowfish, message, cipher, length));
    qelBlowfishDecrypt(blowfish, cipher, plain, 32);
    printf("  decrypted: %.*s\n", (int)length, (const char *)plain);
    qelFreeBlowfish(&blowfish);

    /* Arcfour: the published "Key" / "Plaintext" example. */
    arcfour = qelAllocArcfour("Key", 3);
    if (arcfour == NULL) return failures + 1;
    qelArcfourEncrypt(arcfour, cipher, sizeof cipher, "Plaintext", 9);
    show("Arcfour of \"Plaintext\" under \"Key\": ", cipher, 9);
    qelFreeArcfour(&arcfour);

    /* The byte cipher and the Vernam pads undo themselves. */
    printf("byte cipher: 0x5a -> 0x%02x -> 0x%02x\n", qelEncryptByte(0x5a, 0x33),
           qelDecryptByte(qelEncryptByte(0x5a, 0x33), 0x33));
    memcpy(plain, message, length);
    qelVernamEncrypt(plain, length, pad, 7, seed, NULL);
    qelVernamEncrypt(plain, length, pad, 7, seed, NULL);
    printf("Vernam pad applied twice: %s\n", memcmp(plain, message, length) == 0 ? "data restored" : "FAILED");

    /* Random bits from the time file probes take in the temporary directory. */
    fs = (QEL_GENERIC_FILESYSTEM *)qelAllocate(sizeof *fs);
    if (fs == NULL) return failures + 1;
    fs->mOpen = fsOpen;
    fs->mClose = fsClose;
    fs->mWrite = fsWrite;
    fs->mDeleteFile = fsDelete;
    fs->mDestroy = fsDestroy;
    random = qelAllocSemiRealRandomFromGFS(fs);
    if (random == NULL) {
        qelFree(&fs);
        return failures + 1;
    }
    if (qelSemiRealRandomInit(random) == eqelSucceeded && qelSemiRealRandomGet32(random, &value)) {
        printf("semi-real random: %u usable bits per probe, a 32-bit value: %08x\n", random->mBitCount, value);
    } else {
        printf("semi-real random: calibration FAILED\n");
        ++failures;
    }
    qelFreeSemiRealRandom(&random);
    return failures != 0;
}
