/* The records of Arcfour, Rijndael, Blowfish and the semi-real random
   generator have the documented 32-bit layout, and the block ciphers answer
   a C caller through the full library. */
#include <qelkit/qelkit.h>

#include <string.h>

#include "layout.h"

/* Pins the pointer-free cipher records on every host and those with pointers only where a pointer
   has 4 bytes. It then encrypts one short message with each of Rijndael, Blowfish and Arcfour and
   compares selected output bytes with fixed values. Every cipher object is allocated, keyed, used
   and freed in its own block, so the three do not depend on each other. */
int main(void) {
    PIN(QEL_ARCFOUR, mI, 0);
    PIN(QEL_ARCFOUR, mJ, 1);
    PIN(QEL_ARCFOUR, mS, 2);
    /* Two one-byte indices and 256 state bytes make 258, with no padding. */
    SIZE(QEL_ARCFOUR, 258);
    PIN(QEL_ARCFOUR2BYTE, mI, 0);
    PIN(QEL_ARCFOUR2BYTE, mJ, 2);
    PIN(QEL_ARCFOUR2BYTE, mS, 4);
    SIZE(QEL_ARCFOUR2BYTE, 131074);
    PIN(QEL_RIJNDAEL_KEY_INSTANCE, mDirection, 0);
    PIN(QEL_RIJNDAEL_KEY_INSTANCE, mKeyBits, 4);
    PIN(QEL_RIJNDAEL_KEY_INSTANCE, mKeyText, 8);
    PIN(QEL_RIJNDAEL_KEY_INSTANCE, mRounds, 76);
    PIN(QEL_RIJNDAEL_KEY_INSTANCE, mRoundKeys, 80);
    /* Each schedule takes 240 bytes, 80 to 320 and 320 to 560. That is 15 round keys of 16 bytes,
       enough for the 14 rounds of a 256-bit key. */
    PIN(QEL_RIJNDAEL_KEY_INSTANCE, mEncryptRoundKeys, 320);
    SIZE(QEL_RIJNDAEL_KEY_INSTANCE, 560);
    PIN(QEL_RIJNDAEL_CIPHER_INSTANCE, mMode, 0);
    /* mIV starts at 1, so mMode must stay a one-byte field; a full enum or int would push it to a
       later offset. */
    PIN(QEL_RIJNDAEL_CIPHER_INSTANCE, mIV, 1);
    PIN(QEL_RIJNDAEL_CIPHER_INSTANCE, mOutputLength, 20);
    SIZE(QEL_RIJNDAEL_CIPHER_INSTANCE, 24);
    if (sizeof(void *) == 4) { /* the records that hold pointers */
        PIN(QEL_RIJNDAEL, mKeyInstance, 0);
        PIN(QEL_RIJNDAEL, mCipherInstance, 4);
        SIZE(QEL_RIJNDAEL, 8);
        PIN(QEL_BLOWFISH, mPArray, 0);
        PIN(QEL_BLOWFISH, mSBoxes, 4);
        SIZE(QEL_BLOWFISH, 8);
        PIN(QEL_SEMI_REAL_RANDOM, mFileSystem, 0);
        PIN(QEL_SEMI_REAL_RANDOM, mWide, 4);
        PIN(QEL_SEMI_REAL_RANDOM, pPath, 8);
        PIN(QEL_SEMI_REAL_RANDOM, mGetTempPath, 12);
        PIN(QEL_SEMI_REAL_RANDOM, mBitCount, 16);
        PIN(QEL_SEMI_REAL_RANDOM, mBitShift, 20);
        PIN(QEL_SEMI_REAL_RANDOM, mProbeTag, 24);
        SIZE(QEL_SEMI_REAL_RANDOM, 40);
    }
    {
        /* FIPS-197 C.1 through the interface as a C caller sets it up. */
        static const unsigned char plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
        unsigned char out[16];
        QEL_RIJNDAEL *r = qelAllocRijndael();
        CHECK(r != NULL);
        /* The mode is written straight into the record, as the encrypt call takes no mode
           argument. ECB uses no IV, so none is set. */
        r->mCipherInstance->mMode = eqelRijndaelModeECB;
        /* The key is text, 32 hex digits for 128 bits, and success is 1 here, not eqelSucceeded. */
        CHECK(qelRijndaelStringKey(r, "000102030405060708090a0b0c0d0e0f", 128, eqelRijndaelEncrypt) == 1);
        /* The input length is in bits, 128 for 16 bytes, while the output size is in bytes. */
        CHECK(qelRijndaelBlockEncrypt(r, out, sizeof out, plain, 128) == eqelSucceeded);
        CHECK(out[0] == 0x69 && out[15] == 0x5a);
        CHECK(qelFreeRijndael(&r) == eqelSucceeded && r == NULL);
    }
    {
        /* One array serves as key, input and output, so the encryption runs in place and
           overwrites the key bytes. */
        unsigned char block[8] = {0};
        QEL_BLOWFISH *b = qelAllocBlowfish(block, 8);
        CHECK(b != NULL);
        /* Success is the number of bytes written, 8, and not a result code. */
        CHECK(qelBlowfishEncrypt(b, block, block, 8) == 8);
        CHECK(block[0] == 0x45 && block[3] == 0x4e && block[4] == 0x78);
        CHECK(qelFreeBlowfish(&b) == eqelSucceeded);
    }
    {
        /* Arcfour keeps the length, so nine characters fill nine bytes and no terminator is
           stored. */
        unsigned char text[9];
        QEL_ARCFOUR *a = qelAllocArcfour("Key", 3);
        CHECK(a != NULL);
        CHECK(qelArcfourEncrypt(a, text, sizeof text, "Plaintext", 9) == eqelSucceeded);
        CHECK(text[0] == 0xbb && text[8] == 0xd3);
        CHECK(qelFreeArcfour(&a) == eqelSucceeded);
        CHECK(qelEncryptByte(0x01, 0) == 0x40 && qelDecryptByte(0x40, 0) == 0x01);
    }
    return LAYOUT_RESULT();
}
