/* Runtime core and the buffer. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

/* Returns 1 only if the buffer cannot be allocated or its pointer is not cleared by the free; the
   other results are there to be read. */
int tour_core(const char *workDir) {
    char name[8];
    uint64_t total = 0, available = 0;
    QEL_BUFFER *buffer;
    QEL_RESULT r;
    (void)workDir;

    tour_heading("runtime core");
    printf("little-endian: %d, MMX: %d, path separators: \"%s\"\n", (int)qelIsLittleEndian(),
           (int)qelIsMMX(), qelGetPathSep());
    /* Shifting right by 20 divides by 1,048,576, turning bytes into MiB. */
    if (qelGetMemorySize(&total, &available) == eqelSucceeded)
        printf("physical memory: %llu MiB, %llu MiB available\n",
               (unsigned long long)(total >> 20), (unsigned long long)(available >> 20));

    /* Bounded copies never write past the destination: a text too long for it
       is cut, and the call says so. */
    r = qel_strcpy_amap2(name, sizeof name, "qelkit_c library");
    /* Eight bytes hold seven characters and the terminator, so "qelkit_" is what remains. */
    printf("cut copy into 8 bytes: \"%s\" (result %d, eqelOutOfRange)\n", name, (int)r);
    printf("growth rule: 4096 -> %u, 8192 (+1024) -> %u\n", qelReallocateSizeFunction(4096, 1024),
           qelReallocateSizeFunction(8192, 1024));
    printf("byte order: 0x11223344 reversed is 0x%08x\n", qelReverseEndian32(0x11223344u));

    tour_heading("buffer");
    buffer = qelAllocBuffer("0123456789abcdef", 16);
    if (buffer == NULL) return 1;
    /* 13 + 4 = 17 passes the end of the 16 bytes, while offset 12 below ends exactly at 16 and
       gives "0123456789abXYZW". */
    r = qelBufferSetOffset(buffer, "XYZW", 4, 13);
    printf("write 4 bytes at offset 13 of 16: result %d (eqelBufferTooSmall)\n", (int)r);
    r = qelBufferSetOffset(buffer, "XYZW", 4, 12);
    /* The 16 bytes were stored without a terminator, so the precision in %.16s is what stops the
       print. */
    printf("write 4 bytes at offset 12 of 16: result %d, now \"%.16s\"\n", (int)r,
           (const char *)qelBufferPointer(buffer));
    qelFreeBuffer(&buffer);
    return buffer != NULL;
}
