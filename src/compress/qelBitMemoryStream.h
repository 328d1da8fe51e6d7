// The bit memory stream: bit groups, most significant bit first, over a
// growable memory stream. The LZW codec is its one user; the functions are
// internal to the library.
#pragma once

#include <qelkit/qelcompress.h>

// Sets the bit fields to their empty state and seeks the memory stream to
// offset from its start.
QEL_RESULT qelBitMemoryStreamSeekByte(QEL_BIT_MEMORY_STREAM* mbs, uint32_t offset, uint32_t origin);
// Appends the low n bits of value (n from 0 to 32), most significant first.
// When the memory stream cannot grow, nothing of the write stays: the stream
// and the bit fields are as before, and the result is eqelOutOfMemory.
QEL_RESULT qelBitMemoryStreamWriteBits(QEL_BIT_MEMORY_STREAM* mbs, uint32_t value, uint32_t n);
// Appends the byte being assembled, even with no bit pending, and starts a new one.
QEL_RESULT qelBitMemoryStreamFlush(QEL_BIT_MEMORY_STREAM* mbs);
// Reads n bits (1 to 31) into *value. When the stream ends first, nothing is
// taken and the result is eqelFailed.
QEL_RESULT qelBitMemoryStreamReadBits(QEL_BIT_MEMORY_STREAM* mbs, uint32_t* value, uint32_t n);
