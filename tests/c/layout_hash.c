/* The 32-bit layouts of the digest, HMAC, MD5-adapter and CRC records:
   each field's offset and each record's size, as callers compiled against
   them see the records. Checked where pointers are 4 bytes (win32). */
#include <qelkit/qelkit.h>

#include "layout.h"

int main(void) {
    LAYOUT_32BIT_ONLY();
    PIN(QEL_MD5, mCount, 0);
    PIN(QEL_MD5, mState, 8);
    PIN(QEL_MD5, mBlock, 24);
    PIN(QEL_MD5, mFlags, 88);
    SIZE(QEL_MD5, 92);
    PIN(QEL_MD4, mCount, 0);
    PIN(QEL_MD4, mState, 8);
    PIN(QEL_MD4, mBlock, 24);
    PIN(QEL_MD4, mFlags, 88);
    SIZE(QEL_MD4, 92);

    PIN(QEL_MD2, mChecksum, 0);
    PIN(QEL_MD2, mState, 16);
    PIN(QEL_MD2, mBlockLen, 64);
    PIN(QEL_MD2, mBlock, 68);
    PIN(QEL_MD2, mFlags, 84);
    SIZE(QEL_MD2, 88);

    PIN(QEL_SHA1, mState, 0);
    PIN(QEL_SHA1, mCount, 20);
    PIN(QEL_SHA1, mBlock, 28);
    PIN(QEL_SHA1, mBlockLen, 92);
    PIN(QEL_SHA1, mFinished, 96);
    SIZE(QEL_SHA1, 100);

    PIN(QEL_SHA256, mState, 0);
    PIN(QEL_SHA256, mCount, 32);
    PIN(QEL_SHA256, mBlock, 40);
    PIN(QEL_SHA256, mBlockLen, 104);
    PIN(QEL_SHA256, mFinished, 108);
    SIZE(QEL_SHA256, 112);

    /* 64-bit words sit on 8-byte boundaries, as 32-bit Windows compilers lay them out. */
    PIN(QEL_SHA512, mUseMMX, 0);
    PIN(QEL_SHA512, mState, 8);
    PIN(QEL_SHA512, mCount, 72);
    PIN(QEL_SHA512, mBlock, 88);
    PIN(QEL_SHA512, mBlockLen, 216);
    PIN(QEL_SHA512, mFinished, 220);
    SIZE(QEL_SHA512, 224);
    SIZE(QEL_SHA384, 224);

    PIN(QEL_HMAC, mHash, 0);
    PIN(QEL_HMAC, mIpad, 4);
    PIN(QEL_HMAC, mIpadKey, 8);
    PIN(QEL_HMAC, mOpad, 12);
    PIN(QEL_HMAC, mOpadKey, 16);
    PIN(QEL_HMAC, mBlockSize, 20);
    PIN(QEL_HMAC, mInnerLoaded, 24);
    SIZE(QEL_HMAC, 28);

    PIN(QEL_MD5_ENGINE, mCount, 0);
    PIN(QEL_MD5_ENGINE, mState, 8);
    PIN(QEL_MD5_ENGINE, mBlock, 24);
    SIZE(QEL_MD5_ENGINE, 88);
    PIN(QEL_MD5_ADAPTER, mEngine, 0);
    PIN(QEL_MD5_ADAPTER, mOption, 4);
    PIN(QEL_MD5_ADAPTER, mFinished, 8);
    SIZE(QEL_MD5_ADAPTER, 12);

    PIN(QEL_CRC, mTable, 0);
    PIN(QEL_CRC, mRegister, 4);
    PIN(QEL_CRC, mResult, 8);
    PIN(QEL_CRC, mWidth, 12);
    PIN(QEL_CRC, mPoly, 16);
    PIN(QEL_CRC, mInitValue, 20);
    PIN(QEL_CRC, mXorOut, 24);
    PIN(QEL_CRC, mRefIn, 28);
    PIN(QEL_CRC, mRefOut, 29);
    SIZE(QEL_CRC, 32);

    return LAYOUT_RESULT();
}
