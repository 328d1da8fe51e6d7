/* The records of the stream ciphers, the DCF container and the file with
   signature, against their documented 32-bit layouts, and the exported
   functions called from C. */
#include <qelkit/qelkit.h>

#include "layout.h"

#include <string.h>

/* Pins the byte offsets and sizes of four records, then runs two ciphers through the exported C
   functions. The cipher records are checked whatever the pointer size, the two file records only
   where pointers take 4 bytes. Each cipher block allocates an object, compares its output with a
   known keystream value and frees it again; LAYOUT_RESULT supplies the exit status. */
int main(void) {
    CHECK(offsetof(QEL_SNOW2, mR1) == 64 && offsetof(QEL_SNOW2, mR2) == 68);
    CHECK(offsetof(QEL_SNOW2, mKeystream) == 72 && offsetof(QEL_SNOW2, mRemain) == 136);
    CHECK(sizeof(QEL_SNOW2) == 140);
    CHECK(offsetof(QEL_HC256, mQ) == 4096 && offsetof(QEL_HC256, mX) == 8192 && offsetof(QEL_HC256, mY) == 8256);
    CHECK(offsetof(QEL_HC256, mCounter) == 8320 && offsetof(QEL_HC256, mKeystream) == 8324);
    CHECK(offsetof(QEL_HC256, mRemain) == 8388 && sizeof(QEL_HC256) == 8392);
    if (sizeof(void *) == 4) {
        CHECK(offsetof(QEL_DCF, mStream) == 4 && offsetof(QEL_DCF, mSHA512) == 8 && offsetof(QEL_DCF, mBuffer) == 12);
        CHECK(offsetof(QEL_DCF, mCount) == 16 && offsetof(QEL_DCF, mInit) == 24);
        CHECK(offsetof(QEL_DCF, mDCFToFile) == 52 && sizeof(QEL_DCF) == 56);
        CHECK(offsetof(QEL_FILE_WITH_SIGNATURE, mSHA1) == 4 && offsetof(QEL_FILE_WITH_SIGNATURE, mKey) == 8);
        CHECK(offsetof(QEL_FILE_WITH_SIGNATURE, mWriting) == 12 && offsetof(QEL_FILE_WITH_SIGNATURE, mEnd) == 13);
        CHECK(offsetof(QEL_FILE_WITH_SIGNATURE, mHeader) == 14 && sizeof(QEL_FILE_WITH_SIGNATURE) == 56);
    }
    {
        /* SNOW 2.0, 128-bit key 80 00 .. 00, IV 0: the first word 8D590AE9. */
        unsigned char key[16] = {0x80};
        unsigned char data[4] = {0, 0, 0, 0};
        QEL_SNOW2 *snow = qelAllocSNOW2(key, 16, 0, 0, 0, 0);
        CHECK(snow != NULL);
        CHECK(qelSNOW2EncryptNoDestDOE(snow, data, 4) == eqelSucceeded);
        /* Encrypting zeros leaves the bare keystream in data. The word 8D590AE9 is stored low byte
           first, so E9 comes out at index 0 and 8D at index 3. */
        CHECK(data[0] == 0xE9 && data[3] == 0x8D);
        CHECK(qelFreeSNOW2(&snow) == eqelSucceeded && snow == NULL);
    }
    {
        /* The same 32 zero bytes serve as key and IV, for which the first keystream byte is 5B. */
        unsigned char zero[32] = {0};
        QEL_HC256 *hc = qelAllocHC256Const(zero, 32, zero, 32);
        CHECK(hc != NULL && qelHC256Process(hc) == 0x5B);
        CHECK(qelFreeHC256(&hc) == eqelSucceeded);
    }
    CHECK(qelFileToDCF(2, "never.dcf", "never", "p", 1) == eqelFailed);
    return LAYOUT_RESULT();
}
