/* The CRC section of the tour: the CRC-32 of a file, a CRC that goes on
   after Final, and the small hashes. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

int tour_crc(const char *workDir) {
    static unsigned char data[100000];
    unsigned char piece[4096];
    const char *digits = "123456789";
    const char *name = tour_path(workDir, "tour-crc.bin");
    QEL_CRC *crc;
    FILE *f;
    size_t i, got;
    uint32_t partial;

    tour_heading("CRC and small hashes");

    /* A file of 100,000 bytes, read back in 4 KiB pieces into one running CRC. */
    for (i = 0; i < sizeof data; ++i) data[i] = (unsigned char)(i * 131 + 7);
    f = fopen(name, "wb");
    if (f == NULL || fwrite(data, 1, sizeof data, f) != sizeof data) {
        if (f) fclose(f);
        printf("cannot write %s\n", name);
        return 1;
    }
    fclose(f);

    crc = qelAllocCRC_32right();
    if (crc == NULL) return 1;
    f = fopen(name, "rb");
    if (f == NULL) {
        qelFreeCRC(&crc);
        return 1;
    }
    while ((got = fread(piece, 1, sizeof piece, f)) > 0) qelCRCLoad(crc, piece, (uint32_t)got);
    fclose(f);
    printf("CRC-32 of tour-crc.bin (%u bytes): %08x\n", (unsigned)sizeof data, qelCRCFinal(crc));

    /* Final leaves the register alone: the CRC of "1234", then of all nine digits. */
    qelCRCInit(crc, crc->mTable, 32, 0x04C11DB7u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1);
    qelCRCLoad(crc, digits, 4);
    partial = qelCRCFinal(crc);
    qelCRCLoad(crc, digits + 4, 5);
    printf("CRC-32 of \"1234\": %08x; after loading \"56789\" too: %08x (check value cbf43926)\n",
           partial, qelCRCFinal(crc));
    qelFreeCRC(&crc);

    crc = qelAllocCRC_ccitt_left();
    if (crc == NULL) return 1;
    qelCRCLoad(crc, digits, 9);
    printf("CRC-16/IBM-3740 of \"123456789\": %04x\n", qelCRCFinal(crc));
    qelFreeCRC(&crc);

    printf("small hashes of \"123456789\": qelHash8 %u, qelHash16 %u, qelHash24 %u\n",
           (unsigned)qelHash8(digits, 9), (unsigned)qelHash16(digits, 9), (unsigned)qelHash24(digits, 9));
    return partial == 0x9BE3E0A3u ? 0 : 1;
}
