/* The codecs' header records as a caller keeps them beside the data: four or
   three 32-bit fields, the block-sort record of an index and a pointer, and
   the bit memory stream. A round trip from C runs first, on every host; the
   layouts are checked where pointers are 4 bytes (win32). */
#include <qelkit/qelkit.h>

#include <string.h>

#include "layout.h"

int main(void) {
    {
        static const char text[] = "hello hello hello world";
        unsigned char packed[64], out[32];
        QEL_LZSS_HEADER h;
        QEL_LZSS *lzss = qelAllocLZSS();
        if (lzss == NULL || qelLZSSEncode(lzss, &h, packed, sizeof packed, text, 23, 23, 1) != eqelSucceeded ||
            h.mCompressedSize != 15 ||
            qelLZSSDecode(lzss, &h, out, sizeof out, packed, h.mCompressedSize, 1) != eqelSucceeded ||
            memcmp(out, text, 23) != 0 || qelFreeLZSS(&lzss) != eqelSucceeded || lzss != NULL) {
            fprintf(stderr, "LZSS round trip from C failed\n");
            ++failures;
        }
    }
    LAYOUT_32BIT_ONLY();
    PIN(QEL_LZW_HEADER, mSignature, 0);
    PIN(QEL_LZW_HEADER, mOriginSize, 4);
    PIN(QEL_LZW_HEADER, mCompressedSize, 8);
    PIN(QEL_LZW_HEADER, mOption, 12);
    SIZE(QEL_LZW_HEADER, 16);

    PIN(QEL_LZSS_HEADER, mSignature, 0);
    PIN(QEL_LZSS_HEADER, mOriginSize, 4);
    PIN(QEL_LZSS_HEADER, mCompressedSize, 8);
    SIZE(QEL_LZSS_HEADER, 12);

    PIN(QEL_RLE_PACKBITS_HEADER, mOriginSize, 0);
    PIN(QEL_RLE_PACKBITS_HEADER, mCompressedSize, 4);
    PIN(QEL_RLE_PACKBITS_HEADER, mMinRun, 8);
    SIZE(QEL_RLE_PACKBITS_HEADER, 12);
    SIZE(QEL_RLE, 256);

    PIN(QEL_BLOCKSORT_INFO, mPrimaryIndex, 0);
    PIN(QEL_BLOCKSORT_INFO, mResult, 4);
    SIZE(QEL_BLOCKSORT_INFO, 8);

    PIN(QEL_BIT_MEMORY_STREAM, mReadBitsLeft, 0);
    PIN(QEL_BIT_MEMORY_STREAM, mReadByte, 4);
    PIN(QEL_BIT_MEMORY_STREAM, mWriteBitsLeft, 8);
    PIN(QEL_BIT_MEMORY_STREAM, mWriteByte, 12);
    PIN(QEL_BIT_MEMORY_STREAM, mStream, 16);
    SIZE(QEL_BIT_MEMORY_STREAM, 20);
    return LAYOUT_RESULT();
}
