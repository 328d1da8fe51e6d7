// The circular memory stream: a byte ring with a read and a write position.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include <cstring>

#include "containers/qelElements.h"

namespace {

// Copies count stored bytes from the read position on, across the block's end.
void copyOut(const QEL_CIRCULARMEMORYSTREAM* s, uint8_t* dst, uint32_t count) {
    const uint32_t first = s->mSize - s->mReadPos < count ? s->mSize - s->mReadPos : count;
    std::memcpy(dst, s->mData + s->mReadPos, first);
    std::memcpy(dst + first, s->mData, count - first);
}

QEL_RESULT peek(const QEL_CIRCULARMEMORYSTREAM* s, void* dst, uint32_t count, uint32_t* pRead) {
    if (s == nullptr || s->mData == nullptr || pRead == nullptr) return eqelArgumentError;
    if (s->mFill == 0) return eqelFailed;
    const uint32_t n = count < s->mFill ? count : s->mFill;
    if (n != 0 && dst == nullptr) return eqelArgumentError;
    copyOut(s, static_cast<uint8_t*>(dst), n);
    *pRead = n;
    return eqelSucceeded;
}

}  // namespace

extern "C" {

QEL_CIRCULARMEMORYSTREAM* QELAPI qelAllocCircularMemoryStream(uint32_t capacity) {
    // Positions move modulo the capacity: a ring of no bytes has none to move on.
    if (capacity == 0) return nullptr;
    auto* s = static_cast<QEL_CIRCULARMEMORYSTREAM*>(qelAllocate(sizeof(QEL_CIRCULARMEMORYSTREAM)));
    if (s == nullptr) return nullptr;
    s->mData = static_cast<uint8_t*>(qelAllocate(capacity));
    if (s->mData == nullptr) {
        qelFree(&s);
        return nullptr;
    }
    s->mSize = capacity;
    return s;
}

// A copy is of use only with what the source holds: the whole block, both
// positions and the fill come along, so reading the copy gives what reading
// the source would.
QEL_CIRCULARMEMORYSTREAM* QELAPI qelAllocCircularMemoryStreamCopy(
    const QEL_CIRCULARMEMORYSTREAM* source) {
    if (source == nullptr || source->mData == nullptr) return nullptr;
    QEL_CIRCULARMEMORYSTREAM* s = qelAllocCircularMemoryStream(source->mSize);
    if (s == nullptr) return nullptr;
    std::memcpy(s->mData, source->mData, source->mSize);
    s->mReadPos = source->mReadPos;
    s->mWritePos = source->mWritePos;
    s->mFill = source->mFill;
    return s;
}

QEL_RESULT QELAPI qelFreeCircularMemoryStream(QEL_CIRCULARMEMORYSTREAM** ppStream) {
    return qelkit::containers::releaseBlockRecord(ppStream, false);
}

QEL_RESULT QELAPI qelCircularMemoryStreamWrite(QEL_CIRCULARMEMORYSTREAM* stream, const void* data,
                                               uint32_t count) {
    if (stream == nullptr || data == nullptr || count == 0) return eqelArgumentError;
    if (stream->mData == nullptr) return eqelArgumentError;
    if (stream->mSize - stream->mFill < count) return eqelFailed;
    const uint32_t first = stream->mSize - stream->mWritePos < count ? stream->mSize - stream->mWritePos : count;
    std::memcpy(stream->mData + stream->mWritePos, data, first);
    std::memcpy(stream->mData, static_cast<const uint8_t*>(data) + first, count - first);
    stream->mWritePos = count - first != 0 ? count - first : stream->mWritePos + first;
    if (stream->mWritePos == stream->mSize) stream->mWritePos = 0;
    stream->mFill += count;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelCircularMemoryStreamRead(QEL_CIRCULARMEMORYSTREAM* stream, void* dst,
                                              uint32_t count, uint32_t* pRead) {
    const QEL_RESULT r = peek(stream, dst, count, pRead);
    if (r != eqelSucceeded) return r;
    const uint32_t n = *pRead;
    stream->mReadPos = uint32_t((uint64_t(stream->mReadPos) + n) % stream->mSize);
    stream->mFill -= n;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelCircularMemoryStreamReference(const QEL_CIRCULARMEMORYSTREAM* stream,
                                                   void* dst, uint32_t count, uint32_t* pRead) {
    return peek(stream, dst, count, pRead);
}

QEL_RESULT QELAPI qelCircularMemoryStreamClear(QEL_CIRCULARMEMORYSTREAM* stream) {
    if (stream == nullptr || stream->mData == nullptr) return eqelArgumentError;
    stream->mReadPos = 0;
    stream->mWritePos = 0;
    stream->mFill = 0;
    return eqelSucceeded;
}

}  // extern "C"
