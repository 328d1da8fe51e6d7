/* The public headers compile as strict C99, and a C program links and calls
   the library (QELTEST_SUBSET: qelkit3, with the caller-cleans convention). */
#include <qelkit/qelkit.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;
#define CHECK(cond)                                              \
    do {                                                         \
        if (!(cond)) {                                           \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                          \
        }                                                        \
    } while (0)

int main(void) {
    CHECK(qelIsLittleEndian() == 1);
#if defined(__i386__) || defined(__x86_64__)
    CHECK(qelIsMMX() == 1);
#endif
#ifndef QELTEST_SUBSET
    {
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
    if (failures == 0) puts("ok");
    return failures != 0;
}
