/* The 32-bit layouts of the core records and of the buffer and memory stream:
   each field's offset and each record's size, as callers compiled against
   them see the records. Checked where pointers are 4 bytes (win32). */
#include <qelkit/qelkit.h>

#include "layout.h"

int main(void) {
    LAYOUT_32BIT_ONLY();
    PIN(QEL_LIBRARY, mModule, 0);
    SIZE(QEL_LIBRARY, 4);

    PIN(QEL_BUFFER, mData, 0);
    PIN(QEL_BUFFER, mSize, 4);
    SIZE(QEL_BUFFER, 8);

    PIN(QEL_MEMORYSTREAM, mData, 0);
    PIN(QEL_MEMORYSTREAM, mSize, 4);
    PIN(QEL_MEMORYSTREAM, mSeekPoint, 8);
    SIZE(QEL_MEMORYSTREAM, 12);
    SIZE(QEL_MEMORYSTREAM_ADAPTER, 12);

    return LAYOUT_RESULT();
}
