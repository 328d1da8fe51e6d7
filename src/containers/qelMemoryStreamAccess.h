// The memory stream's read and write at the position, inline: the exported
// functions and the generic stream's memory kinds share them, so that a
// stream read of a few bytes is one call, not a chain of them.
#pragma once

#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include "core/qelCopy.h"

namespace qelkit {

inline QEL_RESULT memoryStreamRead(QEL_MEMORYSTREAM* stream, void* dst, uint32_t count, uint32_t* pRead) {
    // Every outcome stores the count actually read, so a caller summing the
    // counts of a loop never picks up the previous call's.
    const uint32_t position = stream->mSeekPoint, size = stream->mSize;
    if (position >= size) {
        *pRead = 0;
        return position > size ? eqelFailed : eqelBufferTooSmall;
    }
    const uint32_t left = size - position;
    const uint32_t n = count < left ? count : left;
    stream->mSeekPoint = position + n;
    *pRead = n;
    static_assert(eqelSucceeded == 0);
    return copyThenZero(dst, stream->mData + position, n);
}

// Writes never grow the block: what does not fit is refused whole.
inline QEL_RESULT memoryStreamWrite(QEL_MEMORYSTREAM* stream, const void* data, uint32_t count) {
    const uint32_t position = stream->mSeekPoint;
    if (uint64_t(position) + count > stream->mSize) return eqelFailed;
    stream->mSeekPoint = position + count;
    return copyThenZero(stream->mData + position, data, count);
}

// "The bytes before the position", capped at the block for a position left
// beyond its end.
inline uint32_t memoryStreamWrittenBytes(const QEL_MEMORYSTREAM* s) {
    return s->mSeekPoint < s->mSize ? s->mSeekPoint : s->mSize;
}

}  // namespace qelkit
