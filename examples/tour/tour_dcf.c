/* Keeping files: a file encrypted into the DCF container and back, its
   password checked first, a wrong password that leaves the output alone, and
   a file that carries a tamper check. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

/* 53 characters; the uses below pass sizeof kText - 1 to keep the terminator out of the files. */
static const char kText[] = "The minutes of the meeting, not for everybody's eyes.";

/* Returns the number of failed steps, which main adds to its total. The steps build on each other:
   the container written first is the input of both password checks and both decryptions. */
int tour_dcf(const char *workDir) {
    char plain[1024], dcfPath[1024], back[1024], signedPath[1024];
    char buf[128];
    uint64_t size = 0;
    uint32_t n = 0;
    QEL_DCF *dcf;
    QEL_FILE_WITH_SIGNATURE *sig;
    QEL_RESULT r;
    int failures = 0;

    tour_heading("DCF encrypted container");
    /* tour_path hands out one static buffer that its next call overwrites, so each path is copied
       into an array of its own. */
    qel_strcpy_amap2(plain, sizeof plain, tour_path(workDir, "minutes.txt"));
    qel_strcpy_amap2(dcfPath, sizeof dcfPath, tour_path(workDir, "minutes.dcf"));
    qel_strcpy_amap2(back, sizeof back, tour_path(workDir, "minutes.back"));
    qelSaveBinary(kText, sizeof kText - 1, plain);
    r = qelFileToDCF(1, dcfPath, plain, "tiger", 5);
    printf("encrypted %u bytes into %s: result %d, the DCF file holds %u bytes (72-byte header)\n",
           (unsigned)(sizeof kText - 1), dcfPath, (int)r, qelFileSize(dcfPath));
    failures += r != eqelSucceeded;
    r = qelDCFFileSizeExpect(dcfPath, &size);
    printf("stored plain length %u, consistent with the file: result %d\n", (unsigned)size, (int)r);

    /* The password is given when the container is opened, so trying another one takes a new
       handle. A failed open shows as -1. */
    dcf = qelAllocDCF01(dcfPath, eqelFile64Read, "tiger", 5);
    printf("password check with \"tiger\": %d (1 = right)\n", dcf ? (int)qelDCFPasswordCheck(dcf, 0, 0, 0) : -1);
    qelFreeDCF(&dcf);
    dcf = qelAllocDCF01(dcfPath, eqelFile64Read, "lion", 4);
    printf("password check with \"lion\": %d (10 = digest mismatch)\n", dcf ? (int)qelDCFPasswordCheck(dcf, 0, 0, 0) : -1);
    qelFreeDCF(&dcf);

    r = qelDCFToFile(1, back, dcfPath, "tiger", 5);
    /* Loading at most 127 of the 128 bytes leaves room for the terminator written at buf[n]. */
    qelLoadBinary(buf, sizeof buf - 1, back, &n);
    buf[n] = '\0';
    printf("decrypted: result %d, \"%s\"\n", (int)r, buf);
    /* The length is compared before the bytes, so a short or empty output cannot pass as a match
       of its first n bytes. However many of the three tests fail, this adds 1. */
    failures += r != eqelSucceeded || n != sizeof kText - 1 || memcmp(buf, kText, n) != 0;

    /* A known marker replaces the decrypted text, so that any write to the output by the failing
       call below would show in the strcmp. */
    qelSaveBinary("keep me", 7, back);
    r = qelDCFToFile(1, back, dcfPath, "lion", 4);
    qelLoadBinary(buf, sizeof buf - 1, back, &n);
    buf[n] = '\0';
    printf("decrypting with a wrong password: result %d, the output still holds \"%s\"\n", (int)r, buf);
    failures += r != eqelDigestMismatch || strcmp(buf, "keep me") != 0;

    tour_heading("file with signature");
    qel_strcpy_amap2(signedPath, sizeof signedPath, tour_path(workDir, "settings.sig"));
    sig = qelOpenFileWithSignature(eqelStreamLittleEndian, signedPath, "wb", "house key", 9, 1);
    if (sig == NULL) return failures + 1;
    qelFileWithSignatureWrite(sig, kText, sizeof kText - 1);
    qelCloseFileWithSignature(&sig);
    printf("wrote %s: %u bytes (40-byte header with SHA-1 of key, data, key)\n", signedPath,
           qelFileSize(signedPath));
    sig = qelOpenFileWithSignature(0, signedPath, "rb", "house key", 9, 0);
    if (sig == NULL) return failures + 1;
    /* The body is empty because only reaching the end matters: the pieces, at most 16 bytes each,
       overwrite one another in buf. */
    while ((r = qelFileWithSignatureRead(sig, buf, 16, &n)) == eqelSucceeded) {
    }
    /* The check runs only after the data has been read to its end; any other read result is kept
       in r and counts as a failure. */
    r = r == eqelEndOfStream ? qelFileWithSignatureCheckCheat(sig) : r;
    printf("read it back and checked it: result %d (0 = untouched)\n", (int)r);
    failures += r != eqelSucceeded;
    qelCloseFileWithSignature(&sig);
    /* This key has the same length, 9, and differs only in content. Here the mismatch is the
       expected outcome, so success or a read error counts as a failure. */
    sig = qelOpenFileWithSignature(0, signedPath, "rb", "other key", 9, 0);
    if (sig == NULL) return failures + 1;
    while ((r = qelFileWithSignatureRead(sig, buf, 16, &n)) == eqelSucceeded) {
    }
    r = r == eqelEndOfStream ? qelFileWithSignatureCheckCheat(sig) : r;
    printf("checked with another key: result %d (10 = digest mismatch)\n", (int)r);
    failures += r != eqelDigestMismatch;
    qelCloseFileWithSignature(&sig);
    return failures;
}
