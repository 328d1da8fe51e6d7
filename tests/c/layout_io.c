/* The 32-bit layouts of the file, file-system and generic-stream records:
   each field's offset and each record's size, as callers compiled against
   them see the records. Checked where pointers are 4 bytes (win32). */
#include <qelkit/qelkit.h>

#include "layout.h"

int main(void) {
    LAYOUT_32BIT_ONLY();
    PIN(QEL_FILE64, mHandle, 0);
    SIZE(QEL_FILE64, 4);

    PIN(QEL_CREATEFILE_ARGS, dwDesiredAccess, 0);
    PIN(QEL_CREATEFILE_ARGS, dwShareMode, 4);
    PIN(QEL_CREATEFILE_ARGS, lpSecurityAttributes, 8);
    PIN(QEL_CREATEFILE_ARGS, dwCreationDisposition, 12);
    PIN(QEL_CREATEFILE_ARGS, dwFlagsAndAttributes, 16);
    PIN(QEL_CREATEFILE_ARGS, hTemplateFile, 20);
    SIZE(QEL_CREATEFILE_ARGS, 24);

    PIN(QEL_GENERIC_FILESYSTEM, mContext, 0);
    PIN(QEL_GENERIC_FILESYSTEM, mReserved, 4);
    PIN(QEL_GENERIC_FILESYSTEM, mOpen, 8);
    PIN(QEL_GENERIC_FILESYSTEM, mClose, 12);
    PIN(QEL_GENERIC_FILESYSTEM, mRead, 16);
    PIN(QEL_GENERIC_FILESYSTEM, mWrite, 20);
    PIN(QEL_GENERIC_FILESYSTEM, mSeek, 24);
    PIN(QEL_GENERIC_FILESYSTEM, mTell, 28);
    PIN(QEL_GENERIC_FILESYSTEM, mDestroy, 32);
    PIN(QEL_GENERIC_FILESYSTEM, mDeleteFile, 36);
    SIZE(QEL_GENERIC_FILESYSTEM, 40);

    PIN(QEL_STREAM, mKind, 0);
    PIN(QEL_STREAM, mConvertByteOrder, 4);
    PIN(QEL_STREAM, mMode, 5);
    PIN(QEL_STREAM, mObject, 8);
    SIZE(QEL_STREAM, 12);

    return LAYOUT_RESULT();
}
