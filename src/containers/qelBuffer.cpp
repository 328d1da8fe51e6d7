// The buffer: one owned heap block and its size.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

extern "C" {

// Buffers are made here as two allocations, a QEL_BUFFER record and the byte block it owns, with
// mSize giving the block's length. Creation fails as a whole, so a caller gets either a complete
// buffer or null. The set and get calls bound their copies by mSize, and only a resize changes it
// afterwards.
QEL_BUFFER* QELAPI qelAllocBuffer(const void* data, uint32_t size) {
    if (size == 0) return nullptr;
    auto* buffer = static_cast<QEL_BUFFER*>(qelAllocate(sizeof(QEL_BUFFER)));
    if (buffer == nullptr) return nullptr;
    buffer->mData = static_cast<uint8_t*>(qelAllocate(size));
    if (buffer->mData == nullptr) {
        qelFree(&buffer);
        return nullptr;
    }
    buffer->mSize = size;
    if (data != nullptr) qel_memcpy(buffer->mData, size, data, size);
    return buffer;
}

QEL_BUFFER* QELAPI qelAllocBufferCopy(const QEL_BUFFER* source) {
    if (source == nullptr) return nullptr;
    return qelAllocBuffer(source->mData, source->mSize);
}

QEL_RESULT QELAPI qelFreeBuffer(QEL_BUFFER** ppBuffer) {
    if (ppBuffer == nullptr || *ppBuffer == nullptr) return eqelArgumentError;
    // The block goes first, since its pointer lives in the record freed next.
    qelFree(&(*ppBuffer)->mData);
    return qelFree(ppBuffer);
}

QEL_RESULT QELAPI qelBufferSet(QEL_BUFFER* buffer, const void* data, uint32_t count) {
    return qel_memcpy(buffer->mData, buffer->mSize, data, count);
}

QEL_RESULT QELAPI qelBufferSetOffset(QEL_BUFFER* buffer, const void* data, uint32_t count,
                                     uint32_t offset) {
    // The sum is taken in 64 bits: offset 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and
    // pass.
    if (uint64_t(offset) + count > buffer->mSize) return eqelBufferTooSmall;
    qel_memcpy(buffer->mData + offset, buffer->mSize - offset, data, count);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelBufferGet(const QEL_BUFFER* buffer, void* dst, uint32_t dstSize) {
    // The whole block is requested whatever dstSize is, which serves only as the destination's
    // capacity.
    return qel_memcpy(dst, dstSize, buffer->mData, buffer->mSize);
}

QEL_RESULT QELAPI qelBufferGetOffset(const QEL_BUFFER* buffer, void* dst, uint32_t count,
                                     uint32_t offset) {
    if (uint64_t(offset) + count > buffer->mSize) return eqelBufferTooSmall;
    qel_memcpy(dst, count, buffer->mData + offset, count);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelBufferResize(QEL_BUFFER* buffer, uint32_t newSize) {
    if (buffer == nullptr || newSize == 0 || buffer->mData == nullptr) return eqelArgumentError;
    // Work on a local pointer, so that mData and mSize keep their values when reallocation fails.
    void* block = buffer->mData;
    void* grown = nullptr;
    if (QELKIT_FAILED(qelReallocate(&grown, newSize, &block))) return eqelFailed;
    buffer->mData = static_cast<uint8_t*>(grown);
    buffer->mSize = newSize;
    return eqelSucceeded;
}

uint32_t QELAPI qelBufferSize(const QEL_BUFFER* buffer) { return buffer->mSize; }

// This is the buffer's own block, not a copy: fetch it again after a resize, which may replace it.
uint8_t* QELAPI qelBufferPointer(const QEL_BUFFER* buffer) { return buffer->mData; }

}  // extern "C"
