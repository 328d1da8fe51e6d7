/* The program the README's link lines build: a digest through whichever
   library it is linked to (qelkit3 exports the digests too). */
#include <qelkit/qelkit.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    char text[33];
    QEL_MD5 *md5 = qelAllocMD5();
    if (md5 == NULL) return 1;
    qelMD5Load(md5, "abc", 3);
    if (qelMD5FinalDigestStr(md5, text, sizeof text) != eqelSucceeded) return 1;
    qelFreeMD5(&md5);
    if (strcmp(text, "900150983cd24fb0d6963f7d28e17f72") != 0) return 1;
    puts("ok");
    return 0;
}
