/* Uses an installed qelkit_c: one digest through the public header. */
#include <qelkit/qelkit.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    char text[65];
    if (qelSecureHashCalculateStringDigest(eqelSecureHashSHA256, text, sizeof text, "abc", 3) !=
        eqelSucceeded)
        return 1;
    puts(text);
    return strcmp(text, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") != 0;
}
