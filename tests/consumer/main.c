/* Uses qelkit_c as a user's project would: one digest through the public
   header, and the version the header states against the one its package
   (or the project that builds it) states. */
#include <qelkit/qelkit.h>

#include <stdio.h>
#include <string.h>

#if !defined(QELKIT_VERSION_NUMBER) || QELKIT_VERSION_NUMBER < 0x1000
#error "qelkit.h states no version, or one before 1.0.0"
#endif

int main(void) {
    char text[65];
    char version[32];
    if (qelSecureHashCalculateStringDigest(eqelSecureHashSHA256, text, sizeof text, "abc", 3) !=
        eqelSucceeded)
        return 1;
    puts(text);
    if (strcmp(text, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") != 0) return 1;
    snprintf(version, sizeof version, "%d.%d.%d", QELKIT_VERSION_MAJOR, QELKIT_VERSION_MINOR, QELKIT_VERSION_PATCH);
    printf("%s %s 0x%04x\n", version, QELKIT_VERSION_STRING, (unsigned)QELKIT_VERSION_NUMBER);
    if (strcmp(version, QELKIT_VERSION_STRING) != 0 || strcmp(version, CONSUMER_EXPECTED_VERSION) != 0) return 1;
    if (QELKIT_VERSION_NUMBER !=
        ((QELKIT_VERSION_MAJOR << 12) | (QELKIT_VERSION_MINOR << 8) | (QELKIT_VERSION_PATCH << 4)))
        return 1;
    return 0;
}
