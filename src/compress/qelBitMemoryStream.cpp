// The bit memory stream.
//
// Whole groups of bits are handled at once: a write appends every byte it
// completes with one call into the memory stream, so that a failed growth
// leaves nothing half-written; a read first checks that the stream holds
// enough bits, so that an exhausted stream leaves the fields as they were.
#include "compress/qelBitMemoryStream.h"

QEL_RESULT qelBitMemoryStreamSeekByte(QEL_BIT_MEMORY_STREAM* mbs, uint32_t offset, uint32_t origin) {
    if (mbs == nullptr || origin != eqelBitMemoryStreamSeekSet) return eqelArgumentError;
    mbs->mReadBitsLeft = 0;
    mbs->mReadByte = 0;
    mbs->mWriteBitsLeft = 8;
    mbs->mWriteByte = 0;
    return qelMemoryStreamSeek(mbs->mStream, offset, eqelMemoryStreamSeekSet);
}

QEL_RESULT qelBitMemoryStreamWriteBits(QEL_BIT_MEMORY_STREAM* mbs, uint32_t value, uint32_t n) {
    if (mbs == nullptr || n > 32) return eqelArgumentError;
    uint8_t done[5];
    uint32_t count = 0;
    uint32_t left = mbs->mWriteBitsLeft;
    uint32_t byte = mbs->mWriteByte;
    for (uint32_t i = n; i-- > 0;) {
        --left;
        if ((value >> i) & 1u) byte |= 1u << left;
        if (left == 0) {
            done[count++] = static_cast<uint8_t>(byte);
            byte = 0;
            left = 8;
        }
    }
    if (count != 0 && QELKIT_FAILED(qelMemoryStreamDynamicWrite(mbs->mStream, done, count)))
        return eqelOutOfMemory;
    mbs->mWriteBitsLeft = left;
    mbs->mWriteByte = byte;
    return eqelSucceeded;
}

QEL_RESULT qelBitMemoryStreamFlush(QEL_BIT_MEMORY_STREAM* mbs) {
    if (mbs == nullptr) return eqelArgumentError;
    const uint8_t byte = static_cast<uint8_t>(mbs->mWriteByte);
    if (QELKIT_FAILED(qelMemoryStreamDynamicWrite(mbs->mStream, &byte, 1))) return eqelOutOfMemory;
    mbs->mWriteByte = 0;
    mbs->mWriteBitsLeft = 8;
    return eqelSucceeded;
}

QEL_RESULT qelBitMemoryStreamReadBits(QEL_BIT_MEMORY_STREAM* mbs, uint32_t* value, uint32_t n) {
    if (mbs == nullptr || value == nullptr || n < 1 || n > 31) return eqelFailed;
    QEL_MEMORYSTREAM* stream = mbs->mStream;
    const uint32_t at = qelMemoryStreamGetSeekPoint(stream);
    const uint32_t size = stream->mSize;
    const uint64_t available = (at < size ? uint64_t(size - at) * 8 : 0) + mbs->mReadBitsLeft;
    if (available < n) return eqelFailed;
    uint32_t left = mbs->mReadBitsLeft;
    uint32_t byte = mbs->mReadByte;
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (left == 0) {
            uint8_t next = 0;
            qelMemoryStreamGet8(stream, &next);
            byte = next;
            left = 8;
        }
        --left;
        v = (v << 1) | ((byte >> left) & 1u);
    }
    mbs->mReadBitsLeft = left;
    mbs->mReadByte = byte;
    *value = v;
    return eqelSucceeded;
}
