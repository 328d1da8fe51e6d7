/* The public headers compile as strict C99, and a C program links and calls
   the library (QELTEST_SUBSET: qelkit3, with the caller-cleans convention). */
#include <qelkit/qelkit.h>

#include <stdio.h>
#include <string.h>

/* CHECK adds to this count and main reduces it to the exit status. */
static int failures = 0;
/* The condition is evaluated once, so a call with side effects can stand inside it. A failed check
   is printed and the run goes on, and do/while (0) makes the macro one statement that is safe
   under an if. */
#define CHECK(cond)                                              \
    do {                                                         \
        if (!(cond)) {                                           \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                          \
        }                                                        \
    } while (0)

/* Runs its checks in blocks, each allocating, using and freeing its own objects. Under
   QELTEST_SUBSET the first block drops out and only the digests remain. */
int main(void) {
    CHECK(qelIsLittleEndian() == 1);
#if defined(__i386__) || defined(__x86_64__)
    CHECK(qelIsMMX() == 1);
#endif
#ifndef QELTEST_SUBSET
    {
        /* Eight bytes hold "qelkit" and its terminator with one to spare. The append of "_c!"
           below therefore keeps just "_", still terminates the text and reports eqelOutOfRange. */
        char text[8];
        QEL_BUFFER *buffer = qelAllocBuffer("abcd", 4);
        CHECK(buffer != NULL && qelBufferSize(buffer) == 4);
        CHECK(qelFreeBuffer(&buffer) == eqelSucceeded && buffer == NULL);
        CHECK(qel_strcpy(text, sizeof text, "qelkit", 6) == eqelSucceeded && strcmp(text, "qelkit") == 0);
        CHECK(qel_strcat_amap2(text, sizeof text, "_c!") == eqelOutOfRange && strcmp(text, "qelkit_") == 0);
        CHECK(qelReverseEndian32(0x11223344u) == 0x44332211u);
        CHECK(QELKIT_FAILED(eqelEndOfStream));
        CHECK(qelPrime79(40) == 41);
    }
#endif
    {
        /* Digests and HMAC, in both libraries (qelkit3 exports these too). */
        char text[65];
        /* SHA-256 as text is 64 hex digits and a terminator, hence 65. MD5 needs 33 and reuses the
           buffer. */
        unsigned char mac[16];
        QEL_SHA256 *sha256 = qelAllocSHA256();
        CHECK(sha256 != NULL);
        qelSHA256Load(sha256, "abc", 3);
        CHECK(qelSHA256FinalDigestStr(sha256, text, sizeof text) == eqelSucceeded);
        CHECK(strcmp(text, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") == 0);
        CHECK(qelFreeSHA256(&sha256) == eqelSucceeded && sha256 == NULL);
        CHECK(qelSecureHashCalculateStringDigest(eqelSecureHashMD5, text, sizeof text, "abc", 3) == eqelSucceeded);
        CHECK(strcmp(text, "900150983cd24fb0d6963f7d28e17f72") == 0);
        /* The message comes before the key, and 28 and 4 count their characters without the
           terminators. Only the first and last of the 16 bytes are compared. */
        CHECK(qelHMACCalculateBinaryDigest(eqelSecureHashMD5, mac, sizeof mac, "what do ya want for nothing?", 28,
                                           "Jefe", 4) == eqelSucceeded);
        CHECK(mac[0] == 0x75 && mac[15] == 0x38);
    }
    if (failures == 0) puts("ok");
    /* Returns 0 or 1 rather than the count, which an 8-bit exit status could wrap to 0 at 256
       failures. */
    return failures != 0;
}
