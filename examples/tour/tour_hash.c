/* The hash section of the tour: the digests of a file, by every algorithm,
   and HMAC over it. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

/* tour_hash sizes its loop from this table, so a new algorithm needs only a new row, provided its
   hex digest fits the text buffer there. */
static const struct {
    uint32_t id;
    const char *name;
} kDigests[] = {
    {eqelSecureHashMD2, "MD2"},       {eqelSecureHashMD4, "MD4"},         {eqelSecureHashMD5, "MD5"},
    {eqelSecureHashSHA1, "SHA-1"},    {eqelSecureHashSHA256, "SHA-256"}, {eqelSecureHashSHA384, "SHA-384"},
    {eqelSecureHashSHA512, "SHA-512"},
};

/* Writes the file the section digests: a line of text, repeated. */
static int writeSample(const char *path, unsigned char *data, size_t size) {
    static const char line[] = "The quick brown fox jumps over the lazy dog.\n";
    FILE *f;
    size_t i;
    /* The sizeof counts the terminator, so one is taken off to keep zero bytes out of the file.
       The line has 45 characters, so 1000 bytes make 22 whole lines and the first 10 characters of
       another. */
    for (i = 0; i < size; ++i) data[i] = (unsigned char)line[i % (sizeof line - 1)];
    /* Binary mode keeps each line feed one byte on Windows too, so the size and the digests do not
       depend on the platform. */
    f = fopen(path, "wb");
    if (f == NULL) return 1;
    if (fwrite(data, 1, size, f) != size) {
        fclose(f);
        return 1;
    }
    /* Buffered bytes may reach the disk only here, so a failed close counts as a failed write. */
    return fclose(f) != 0;
}

/* Returns the bytes read, at most capacity. A file that cannot be opened gives 0, just as an empty
   one does. */
static size_t readFile(const char *path, unsigned char *data, size_t capacity) {
    size_t n;
    FILE *f = fopen(path, "rb");
    if (f == NULL) return 0;
    n = fread(data, 1, capacity, f);
    fclose(f);
    return n;
}

int tour_hash(const char *workDir) {
    static unsigned char data[4096];
    const char *path = tour_path(workDir, "tour-digests.txt");
    /* SHA-512 is the longest digest here: 128 hex digits and the terminator fill the 129 bytes
       exactly. */
    char text[129], again[129];
    size_t size, i, at;
    int failures = 0;
    QEL_SHA256 *sha256;
    QEL_HMAC *hmac;

    tour_heading("digests");
    if (writeSample(path, data, 1000)) return 1;
    size = readFile(path, data, sizeof data);
    printf("file tour-digests.txt, %u bytes\n", (unsigned)size);
    for (i = 0; i < sizeof kDigests / sizeof kDigests[0]; ++i) {
        if (qelSecureHashCalculateStringDigest(kDigests[i].id, text, sizeof text, data, (uint32_t)size) !=
            eqelSucceeded) {
            ++failures;
            continue;
        }
        printf("%-8s %s\n", kDigests[i].name, text);
    }

    /* A context takes the same file in pieces of any size. */
    sha256 = qelAllocSHA256();
    if (sha256 == NULL) return 1;
    /* 1000 bytes make 27 pieces of 37 and a last one of 1 byte. */
    for (at = 0; at < size; at += 37) qelSHA256Load(sha256, data + at, (uint32_t)(size - at < 37 ? size - at : 37));
    qelSHA256FinalDigestStr(sha256, again, sizeof again);
    /* The table loop left the digest of its last row in text, so the one-call SHA-256 is computed
       again for the comparison. */
    qelSecureHashCalculateStringDigest(eqelSecureHashSHA256, text, sizeof text, data, (uint32_t)size);
    printf("SHA-256 in pieces of 37 bytes: %s\n", strcmp(text, again) == 0 ? "the same" : "DIFFERENT");
    failures += strcmp(text, again) != 0;
    /* The SHA family has no digest before Final. */
    qelSHA256Init(sha256);
    printf("SHA-256 digest read before Final: result %d (eqelLogicError)\n",
           (int)qelSHA256DigestStr(sha256, again, sizeof again));
    qelFreeSHA256(&sha256);

    tour_heading("HMAC");
    if (qelHMACHashCalculateStringDigest(eqelSecureHashSHA256, text, sizeof text, data, (uint32_t)size,
                                         "tour key", 8) != eqelSucceeded)
        return 1;
    printf("HMAC-SHA-256, key \"tour key\": %s\n", text);
    hmac = qelAllocHMAC(eqelSecureHashMD5);
    if (hmac == NULL) return 1;
    qelHMACStr(hmac, "what do ya want for nothing?", 28, "Jefe", 4, text, sizeof text);
    printf("HMAC-MD5 of RFC 2202 case 2: %s\n", text);
    /* strcmp also holds the digest to lower-case hex digits. */
    failures += strcmp(text, "750c783e6ab0b503eaa86e310a5db738") != 0;
    qelFreeHMAC(&hmac);
    return failures != 0;
}
