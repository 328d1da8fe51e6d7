/* The codecs' header records as a caller keeps them: four or three 32-bit
   fields, and the block-sort record of an index and a pointer (32-bit layout
   checked where pointers are 4 bytes). */
#include <qelkit/qelkit.h>

#include <stddef.h>
#include <stdio.h>

static int failures = 0;
#define CHECK(cond)                                                    \
    do {                                                               \
        if (!(cond)) {                                                 \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                \
        }                                                              \
    } while (0)

int main(void) {
    CHECK(sizeof(QEL_LZW_HEADER) == 16);
    CHECK(offsetof(QEL_LZW_HEADER, mSignature) == 0);
    CHECK(offsetof(QEL_LZW_HEADER, mOriginSize) == 4);
    CHECK(offsetof(QEL_LZW_HEADER, mCompressedSize) == 8);
    CHECK(offsetof(QEL_LZW_HEADER, mOption) == 12);

    CHECK(sizeof(QEL_LZSS_HEADER) == 12);
    CHECK(offsetof(QEL_LZSS_HEADER, mSignature) == 0);
    CHECK(offsetof(QEL_LZSS_HEADER, mOriginSize) == 4);
    CHECK(offsetof(QEL_LZSS_HEADER, mCompressedSize) == 8);

    CHECK(sizeof(QEL_RLE_PACKBITS_HEADER) == 12);
    CHECK(offsetof(QEL_RLE_PACKBITS_HEADER, mOriginSize) == 0);
    CHECK(offsetof(QEL_RLE_PACKBITS_HEADER, mCompressedSize) == 4);
    CHECK(offsetof(QEL_RLE_PACKBITS_HEADER, mMinRun) == 8);

    CHECK(sizeof(QEL_RLE) == 256);
    CHECK(offsetof(QEL_BLOCKSORT_INFO, mPrimaryIndex) == 0);
    CHECK(offsetof(QEL_BIT_MEMORY_STREAM, mReadBitsLeft) == 0);
    CHECK(offsetof(QEL_BIT_MEMORY_STREAM, mReadByte) == 4);
    CHECK(offsetof(QEL_BIT_MEMORY_STREAM, mWriteBitsLeft) == 8);
    CHECK(offsetof(QEL_BIT_MEMORY_STREAM, mWriteByte) == 12);
    CHECK(offsetof(QEL_BIT_MEMORY_STREAM, mStream) == 16);
    if (sizeof(void *) == 4) {
        CHECK(sizeof(QEL_BLOCKSORT_INFO) == 8);
        CHECK(offsetof(QEL_BLOCKSORT_INFO, mResult) == 4);
        CHECK(sizeof(QEL_BIT_MEMORY_STREAM) == 20);
    }

    {
        /* A round trip through the library from C. */
        static const char text[] = "hello hello hello world";
        unsigned char packed[64], out[32];
        QEL_LZSS_HEADER h;
        QEL_LZSS *lzss = qelAllocLZSS();
        CHECK(lzss != NULL);
        CHECK(qelLZSSEncode(lzss, &h, packed, sizeof packed, text, 23, 23, 1) == eqelSucceeded);
        CHECK(h.mCompressedSize == 15);
        CHECK(qelLZSSDecode(lzss, &h, out, sizeof out, packed, h.mCompressedSize, 1) == eqelSucceeded);
        CHECK(out[0] == 'h' && out[22] == 'd');
        CHECK(qelFreeLZSS(&lzss) == eqelSucceeded && lzss == NULL);
    }
    if (failures == 0) printf("ok\n");
    return failures != 0;
}
