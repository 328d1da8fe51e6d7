/* The compression section of the tour: a text through LZW, LZSS and PackBits
   and back, and the block sort of a word. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

int tour_compress(const char *workDir) {
    static unsigned char text[20000], packed[40000], out[20000];
    const char *words[] = {"stream ", "code ", "dictionary ", "ring ", "match ", "the "};
    size_t n = 0, i;
    int failures = 0;
    QEL_LZW *lzw;
    QEL_LZSS *lzss;
    QEL_LZW_HEADER lzwHeader;
    QEL_LZSS_HEADER lzssHeader;
    QEL_RLE_PACKBITS_HEADER rleHeader;
    QEL_BLOCKSORT_INFO info;
    unsigned char banana[] = "banana";
    (void)workDir;

    tour_heading("Compression");
    for (i = 0; n + 12 < sizeof text; ++i) {
        const char *w = words[(i * 7 + i / 3) % 6];
        memcpy(text + n, w, strlen(w));
        n += strlen(w);
    }

    /* Each encoder fills a header record that the caller keeps beside the data. */
    lzw = qelAllocLZW(4096);
    if (lzw == NULL) return 1;
    if (qelLZWEncode(lzw, &lzwHeader, packed, sizeof packed, text, (uint32_t)n, 0, 0x51454C31u, 0) == eqelSucceeded &&
        qelLZWDecode(lzw, &lzwHeader, out, sizeof out, packed, lzwHeader.mCompressedSize, 0x51454C31u) == eqelSucceeded &&
        memcmp(out, text, n) == 0) {
        printf("LZW:      %u bytes -> %u bytes, and back\n", (unsigned)n, (unsigned)lzwHeader.mCompressedSize);
    } else {
        printf("LZW round trip FAILED\n");
        ++failures;
    }
    qelFreeLZW(&lzw);

    /* LZSS gives up once the output would reach the limit: pass the source size
       and store the data as it is when compression does not pay. */
    lzss = qelAllocLZSS();
    if (lzss == NULL) return 1;
    if (qelLZSSEncode(lzss, &lzssHeader, packed, sizeof packed, text, (uint32_t)n, (uint32_t)n, 1) == eqelSucceeded &&
        qelLZSSDecode(lzss, &lzssHeader, out, sizeof out, packed, lzssHeader.mCompressedSize, 1) == eqelSucceeded &&
        memcmp(out, text, n) == 0) {
        printf("LZSS:     %u bytes -> %u bytes, and back\n", (unsigned)n, (unsigned)lzssHeader.mCompressedSize);
    } else {
        printf("LZSS round trip FAILED\n");
        ++failures;
    }
    printf("LZSS of random-looking data with the limit at its size: %s\n",
           qelLZSSEncode(lzss, &lzssHeader, packed, sizeof packed, "qxzj", 4, 4, 1) == eqelNotProcessed
               ? "not processed, store it as it is" : "compressed?");
    qelFreeLZSS(&lzss);

    /* PackBits wants twice the source as room. */
    memset(text, 'z', 300);
    if (qelRLEPackBitsEncode(&rleHeader, packed, 600, text, 300, 3) == eqelSucceeded &&
        qelRLEPackBitsDecode(&rleHeader, out, 300, packed, rleHeader.mCompressedSize) == eqelSucceeded &&
        memcmp(out, text, 300) == 0) {
        printf("PackBits: 300 equal bytes -> %u bytes (runs of 127, 127 and 46)\n",
               (unsigned)rleHeader.mCompressedSize);
    } else {
        printf("PackBits round trip FAILED\n");
        ++failures;
    }

    if (qelBlockSortEncode(banana, 6, &info) == eqelSucceeded) {
        printf("Block sort of banana: %s, primary index %u", (const char *)banana, (unsigned)info.mPrimaryIndex);
        if (qelBlockSortDecode(banana, 6, &info) == eqelSucceeded) printf(", back to %s\n", (const char *)banana);
        else ++failures;
    } else {
        ++failures;
    }
    return failures != 0;
}
