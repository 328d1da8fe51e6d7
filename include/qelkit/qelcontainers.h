/*
 * qelkit_c containers: buffer, memory stream and memory-stream adapter, and the
 * other in-memory records of the library.
 *
 * Pattern of every record: qelAllocXxx returns a zero-filled, ready record or
 * null; qelFreeXxx(&p) releases it with everything it owns and sets p to null.
 */
#ifndef QELKIT_QELCONTAINERS_H
#define QELKIT_QELCONTAINERS_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ----------------------------------------------------------------- buffer */

/* An owned block of bytes of a size fixed at creation. */
typedef struct QEL_BUFFER {
    uint8_t *mData;
    uint32_t mSize;
} QEL_BUFFER;

/* A buffer of size bytes, holding a copy of data or zeros; size 0: null. */
QEL_BUFFER *QELAPI qelAllocBuffer(const void *data, uint32_t size);
QEL_BUFFER *QELAPI qelAllocBufferCopy(const QEL_BUFFER *source);
QEL_RESULT QELAPI qelFreeBuffer(QEL_BUFFER **ppBuffer);
QEL_RESULT QELAPI qelBufferSet(QEL_BUFFER *buffer, const void *data, uint32_t count);
QEL_RESULT QELAPI qelBufferSetOffset(QEL_BUFFER *buffer, const void *data, uint32_t count,
                                     uint32_t offset);
QEL_RESULT QELAPI qelBufferGet(const QEL_BUFFER *buffer, void *dst, uint32_t dstSize);
QEL_RESULT QELAPI qelBufferGetOffset(const QEL_BUFFER *buffer, void *dst, uint32_t count,
                                     uint32_t offset);
QEL_RESULT QELAPI qelBufferResize(QEL_BUFFER *buffer, uint32_t newSize);
uint32_t QELAPI qelBufferSize(const QEL_BUFFER *buffer);
uint8_t *QELAPI qelBufferPointer(const QEL_BUFFER *buffer);

/* ----------------------------------------------------------- memory stream */
/* (memory stream section) */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCONTAINERS_H */
