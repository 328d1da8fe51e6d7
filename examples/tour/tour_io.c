/* Streams and files: file queries, the memory stream, and a file of
   big-endian data written and read back through byte-order-converting streams. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

/* The 16-bit marker, then the 32-bit elements. */
static void print_elements(const char *label, const uint8_t *p, uint32_t n) {
    uint32_t i;
    printf("%s", label);
    for (i = 0; i < n; ++i) printf("%s%02x", (i == 2 || (i > 2 && (i - 2) % 4 == 0)) ? " " : "", p[i]);
    printf("\n");
}

int tour_io(const char *workDir) {
    static const uint32_t values[3] = {0x11223344u, 0xCAFEF00Du, 7u};
    static const uint16_t marker = 0xFEFF;
    char path[1024];
    uint8_t raw[32];
    uint32_t back[3] = {0, 0, 0};
    uint16_t markerBack = 0;
    uint32_t n = 0;
    QEL_STREAM *s;
    QEL_MEMORYSTREAM *m;
    QEL_RESULT r;
    int failures = 0;

    tour_heading("file queries and whole files");
    qel_strcpy_amap2(path, sizeof path, tour_path(workDir, "hello.txt"));
    qelSaveBinary("hello, qelkit", 13, path);
    printf("saved %s: file exists %d, its folder exists %d, size %u\n", path, (int)qelFileExist(path),
           (int)qelFolderExist(workDir), qelFileSize(path));
    qelAddLogFile(tour_path(workDir, "tour.log"), "step %d\n", 1);
    qelAddLogFile(tour_path(workDir, "tour.log"), "step %d\n", 2);
    /* Text mode: the two line feeds take two bytes each on Windows. */
    printf("the log file holds %u bytes after two appends of 7 characters\n",
           qelFileSize(tour_path(workDir, "tour.log")));

    tour_heading("memory stream");
    m = qelAllocMemoryStream(100);
    if (m == NULL) return 1;
    qelMemoryStreamSeek(m, 100, eqelMemoryStreamSeekSet);
    r = qelMemoryStreamWrite(m, "0123456789", 10);
    printf("plain write of 10 bytes at the end of 100: result %d (eqelFailed)\n", (int)r);
    r = qelMemoryStreamDynamicWrite(m, "0123456789", 10);
    printf("growing write: result %d, the block grew to %u bytes, position %u\n", (int)r, m->mSize,
           qelMemoryStreamGetSeekPoint(m));
    r = qelMemoryStreamSeek(m, 0xFFFFFFF8u, eqelMemoryStreamSeekCurrent);
    printf("seek back by 8 (offset 0xFFFFFFF8): result %d, position %u\n", (int)r,
           qelMemoryStreamGetSeekPoint(m));
    qelFreeMemoryStream(&m);

    tour_heading("stream with big-endian data");
    /* The data of this file is big-endian: on this little-endian machine the
       typed writes reverse every element on the way out... */
    qel_strcpy_amap2(path, sizeof path, tour_path(workDir, "values.be"));
    s = qelAllocStreamFile64Type(eqelStreamBigEndian, path, eqelFile64Write);
    if (s == NULL) return 1;
    printf("stream kind 0x%x, converts byte order: %d\n", s->mKind, (int)s->mConvertByteOrder);
    failures += qelStreamWrite16(s, &marker, sizeof marker) != eqelSucceeded;
    failures += qelStreamWrite32(s, values, sizeof values) != eqelSucceeded;
    printf("a write of 6 bytes as 32-bit elements: result %d (eqelArgumentError)\n",
           (int)qelStreamWrite32(s, values, 6));
    qelFreeStream(&s);

    if (qelLoadBinary(raw, sizeof raw, path, &n) != eqelSucceeded) return 1;
    print_elements("the file's bytes: ", raw, n);

    /* ...and the typed reads reverse them back. */
    s = qelAllocStreamFile64Type(eqelStreamBigEndian, path, eqelFile64Read);
    if (s == NULL) return 1;
    failures += qelStreamRead16(s, &markerBack, sizeof markerBack, &n) != eqelSucceeded;
    failures += qelStreamRead32(s, back, sizeof back, &n) != eqelSucceeded;
    printf("read back: 0x%04x, 0x%08x 0x%08x %u\n", markerBack, back[0], back[1], back[2]);
    failures += markerBack != marker || memcmp(back, values, sizeof values) != 0;
    r = qelStreamRead(s, raw, 4, &n);
    printf("a read at the end: result %d, %u bytes, end of file %d\n", (int)r, n, (int)qelStreamEOF(s));
    qelFreeStream(&s);

    /* Under the strict setting a converting stream refuses every write. */
    s = qelAllocStreamMemoryType(eqelStreamBigEndian | eqelStreamStrictByteOrder, NULL, 16);
    if (s == NULL) return 1;
    printf("strict converting stream, 32-bit write: result %d (eqelOutOfRange)\n",
           (int)qelStreamWrite32(s, values, 4));
    qelFreeStream(&s);

    printf("round trip %s\n", failures ? "FAILED" : "ok");
    return failures != 0;
}
