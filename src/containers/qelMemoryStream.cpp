// The memory stream (an owned block with a read/write position) and the
// memory-stream adapter (the same record over the caller's memory). Loading
// from and dumping to files is the file layer's (io/qelMemoryStreamFile.cpp).
//
// A resize or a load may leave the position beyond the end of a smaller
// block; it stays there until a seek brings it back. Reads and writes fail
// with eqelFailed meanwhile, and the operations that take "the bytes before
// the position" take the whole block.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include <cstring>

#include "containers/qelMemoryStreamAccess.h"

namespace {

bool fits(const QEL_MEMORYSTREAM* s, uint32_t count) {
    return uint64_t(s->mSeekPoint) + count <= s->mSize;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ creation

QEL_MEMORYSTREAM* QELAPI qelAllocMemoryStream(uint32_t size) {
    if (size == 0) return nullptr;
    auto* stream = static_cast<QEL_MEMORYSTREAM*>(qelAllocate(sizeof(QEL_MEMORYSTREAM)));
    if (stream == nullptr) return nullptr;
    stream->mData = static_cast<uint8_t*>(qelAllocate(size));
    if (stream->mData == nullptr) {
        qelFree(&stream);
        return nullptr;
    }
    stream->mSize = size;
    return stream;
}

QEL_MEMORYSTREAM* QELAPI qelAllocMemoryStreamCopy(const QEL_MEMORYSTREAM* source) {
    if (source == nullptr) return nullptr;
    QEL_MEMORYSTREAM* copy = qelAllocMemoryStream(source->mSize);
    if (copy == nullptr) return nullptr;
    qel_memcpy(copy->mData, copy->mSize, source->mData, source->mSize);
    qelMemoryStreamSeek(copy, source->mSeekPoint, eqelMemoryStreamSeekSet);
    return copy;
}

QEL_RESULT QELAPI qelFreeMemoryStream(QEL_MEMORYSTREAM** ppStream) {
    if (ppStream == nullptr || *ppStream == nullptr) return eqelArgumentError;
    if ((*ppStream)->mData == nullptr) return eqelFailed;
    qelFree(&(*ppStream)->mData);
    return qelFree(ppStream);
}

void QELAPI qelMemoryStreamAdapterInit(QEL_MEMORYSTREAM_ADAPTER* adapter, void* memory,
                                       uint32_t size) {
    adapter->mData = static_cast<uint8_t*>(memory);
    adapter->mSize = size;
    adapter->mSeekPoint = 0;
}

QEL_MEMORYSTREAM_ADAPTER* QELAPI qelAllocMemoryStreamAdapter(void* memory, uint32_t size) {
    auto* adapter =
        static_cast<QEL_MEMORYSTREAM_ADAPTER*>(qelAllocate(sizeof(QEL_MEMORYSTREAM_ADAPTER)));
    if (adapter != nullptr) qelMemoryStreamAdapterInit(adapter, memory, size);
    return adapter;
}

QEL_MEMORYSTREAM_ADAPTER* QELCAPI qelAllocMemoryStreamAdapterCopy(
    const QEL_MEMORYSTREAM_ADAPTER* source) {
    if (source == nullptr) return nullptr;
    QEL_MEMORYSTREAM_ADAPTER* copy = qelAllocMemoryStreamAdapter(source->mData, source->mSize);
    if (copy != nullptr) copy->mSeekPoint = source->mSeekPoint;
    return copy;
}

QEL_RESULT QELAPI qelFreeMemoryStreamAdapter(QEL_MEMORYSTREAM_ADAPTER** ppAdapter) {
    return qelFree(ppAdapter);  // the memory stays the caller's
}

// ------------------------------------------------------------ position

QEL_RESULT QELAPI qelMemoryStreamSeek(QEL_MEMORYSTREAM* stream, uint32_t offset, uint32_t origin) {
    if (stream == nullptr) return eqelArgumentError;
    uint32_t base;
    switch (origin) {
        case eqelMemoryStreamSeekSet: base = 0; break;
        case eqelMemoryStreamSeekCurrent: base = stream->mSeekPoint; break;
        case eqelMemoryStreamSeekEnd: base = stream->mSize; break;
        default: return eqelArgumentError;
    }
    // A backward move is an offset in two's complement: its sum wraps below the
    // range and lands on the lower position. The overflow test only catches
    // sums of two values around or above half of the range.
    const uint32_t position = base + offset;
    if (qelCheckOverflowULONG(base, offset) || position > stream->mSize) return eqelFailed;
    stream->mSeekPoint = position;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMemoryStreamPopBack(QEL_MEMORYSTREAM* stream, uint32_t count) {
    if (stream == nullptr || count > 0x80000000u) return eqelArgumentError;
    if (count > stream->mSeekPoint) return eqelFailed;
    return qelMemoryStreamSeek(stream, 0u - count, eqelMemoryStreamSeekCurrent);
}

uint32_t QELAPI qelMemoryStreamGetSeekPoint(const QEL_MEMORYSTREAM* stream) {
    return stream->mSeekPoint;
}

uint32_t QELAPI qelMemoryStreamNowOffset(const QEL_MEMORYSTREAM* stream) {
    return qelMemoryStreamGetSeekPoint(stream);
}

uint8_t* QELAPI qelMemoryStreamPointer(const QEL_MEMORYSTREAM* stream) { return stream->mData; }

// ------------------------------------------------------ reading, writing

QEL_RESULT QELAPI qelMemoryStreamRead(QEL_MEMORYSTREAM* stream, void* dst, uint32_t count,
                                      uint32_t* pRead) {
    if (pRead == nullptr) return eqelArgumentError;
    if (stream == nullptr) {
        *pRead = 0;
        return eqelArgumentError;
    }
    return qelkit::memoryStreamRead(stream, dst, count, pRead);
}

QEL_RESULT QELAPI qelMemoryStreamGet8(QEL_MEMORYSTREAM* stream, uint8_t* pByte) {
    if (stream == nullptr) return eqelArgumentError;
    if (stream->mSeekPoint > stream->mSize) return eqelFailed;
    if (stream->mSeekPoint == stream->mSize) return eqelBufferTooSmall;
    *pByte = stream->mData[stream->mSeekPoint++];
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMemoryStreamWrite(QEL_MEMORYSTREAM* stream, const void* data, uint32_t count) {
    if (stream == nullptr) return eqelArgumentError;
    return qelkit::memoryStreamWrite(stream, data, count);
}

QEL_RESULT QELAPI qelMemoryStreamPut8(QEL_MEMORYSTREAM* stream, uint32_t value) {
    if (stream == nullptr) return eqelArgumentError;
    if (!fits(stream, 1)) return eqelFailed;
    stream->mData[stream->mSeekPoint++] = static_cast<uint8_t>(value);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMemoryStreamDynamicWrite(QEL_MEMORYSTREAM* stream, const void* data,
                                              uint32_t count) {
    if (stream == nullptr) return eqelArgumentError;
    if (!fits(stream, count)) {
        // One growth step: what grows is the position plus the size, so a
        // stream written up to its end grows fourfold while it is small.
        const uint32_t k = count < 256 ? 256 : count;
        const uint32_t newSize = qelReallocateSizeFunction(stream->mSeekPoint + stream->mSize, k);
        // A size that wrapped around the 32-bit range would shrink the block.
        if (newSize <= stream->mSize) return eqelFailed;
        void* block = stream->mData;
        void* grown = nullptr;
        if (QELKIT_FAILED(qelReallocate(&grown, newSize, &block))) return eqelFailed;
        stream->mData = static_cast<uint8_t*>(grown);
        stream->mSize = newSize;
    }
    return qelMemoryStreamWrite(stream, data, count);
}

QEL_RESULT QELAPI qelMemoryStreamWriteToMemory(const QEL_MEMORYSTREAM* stream, void* dst,
                                               uint32_t dstSize, uint32_t mode) {
    uint32_t count;
    switch (mode) {
        case 0: count = stream->mSize; break;
        case 1: count = dstSize < stream->mSize ? dstSize : stream->mSize; break;
        case 3: count = qelkit::memoryStreamWrittenBytes(stream); break;
        default: return eqelFailed;
    }
    return qel_memcpy(dst, dstSize, stream->mData, count);
}

// ---------------------------------------------------- whole-block operations

QEL_RESULT QELAPI qelMemoryStreamResize(QEL_MEMORYSTREAM* stream, uint32_t newSize) {
    if (stream == nullptr || newSize == 0) return eqelArgumentError;
    void* block = stream->mData;
    void* resized = nullptr;
    if (QELKIT_FAILED(qelReallocate(&resized, newSize, &block))) return eqelFailed;
    stream->mData = static_cast<uint8_t*>(resized);
    stream->mSize = newSize;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMemoryStreamClear(QEL_MEMORYSTREAM* stream) {
    std::memset(stream->mData, 0, stream->mSize);
    stream->mSeekPoint = 0;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMemoryStreamLoadFromMemory(QEL_MEMORYSTREAM* stream, const void* data,
                                                uint32_t size) {
    const QEL_RESULT r = qelMemoryStreamResize(stream, size);
    if (QELKIT_FAILED(r)) return r;
    return qel_memcpy(stream->mData, stream->mSize, data, size);
}

}  // extern "C"
