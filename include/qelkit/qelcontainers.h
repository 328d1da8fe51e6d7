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

/*
 * A block of bytes with a read/write position: the library's in-memory file.
 * The end of the stream is the end of the block. A memory stream owns its
 * block; an adapter is the same record laid over memory that stays the
 * caller's (the caller keeps it valid and its size unchanged).
 */
typedef struct QEL_MEMORYSTREAM {
    uint8_t *mData;
    uint32_t mSize;
    uint32_t mSeekPoint;
} QEL_MEMORYSTREAM;

typedef QEL_MEMORYSTREAM QEL_MEMORYSTREAM_ADAPTER;

/* Seek origins; the generic stream uses the same three values. Offsets are
   unsigned: a backward move is the two's complement of the distance. */
typedef enum QEL_MEMORYSTREAM_SEEK {
    eqelMemoryStreamSeekSet = 0,
    eqelMemoryStreamSeekCurrent = 1,
    eqelMemoryStreamSeekEnd = 2
} QEL_MEMORYSTREAM_SEEK;

/* A stream over size zero bytes, position 0; size 0: null. */
QEL_MEMORYSTREAM *QELAPI qelAllocMemoryStream(uint32_t size);
/* An owned copy of the source's whole block, at the source's position. */
QEL_MEMORYSTREAM *QELAPI qelAllocMemoryStreamCopy(const QEL_MEMORYSTREAM *source);
QEL_RESULT QELAPI qelFreeMemoryStream(QEL_MEMORYSTREAM **ppStream);

/* Adapters over the caller's memory; releasing one leaves the memory alone. */
void QELAPI qelMemoryStreamAdapterInit(QEL_MEMORYSTREAM_ADAPTER *adapter, void *memory,
                                       uint32_t size);
QEL_MEMORYSTREAM_ADAPTER *QELAPI qelAllocMemoryStreamAdapter(void *memory, uint32_t size);
QEL_MEMORYSTREAM_ADAPTER *QELCAPI qelAllocMemoryStreamAdapterCopy(
    const QEL_MEMORYSTREAM_ADAPTER *source);
QEL_RESULT QELAPI qelFreeMemoryStreamAdapter(QEL_MEMORYSTREAM_ADAPTER **ppAdapter);

/* Position. A seek beyond the end or across the overflow test fails and leaves
   the position alone; seeking to exactly the end is allowed. */
QEL_RESULT QELAPI qelMemoryStreamSeek(QEL_MEMORYSTREAM *stream, uint32_t offset, uint32_t origin);
/* Moves the position back by count (at most 0x80000000). */
QEL_RESULT QELAPI qelMemoryStreamPopBack(QEL_MEMORYSTREAM *stream, uint32_t count);
uint32_t QELAPI qelMemoryStreamGetSeekPoint(const QEL_MEMORYSTREAM *stream);
uint32_t QELAPI qelMemoryStreamNowOffset(const QEL_MEMORYSTREAM *stream);
uint8_t *QELAPI qelMemoryStreamPointer(const QEL_MEMORYSTREAM *stream);

/* Reading and writing at the position. A read at the end gives
   eqelBufferTooSmall; a short read before it succeeds with the smaller count.
   Writes never grow the block, except the dynamic write (memory streams only),
   which grows it once by the library's growth rule. */
QEL_RESULT QELAPI qelMemoryStreamRead(QEL_MEMORYSTREAM *stream, void *dst, uint32_t count,
                                      uint32_t *pRead);
QEL_RESULT QELAPI qelMemoryStreamGet8(QEL_MEMORYSTREAM *stream, uint8_t *pByte);
QEL_RESULT QELAPI qelMemoryStreamWrite(QEL_MEMORYSTREAM *stream, const void *data, uint32_t count);
QEL_RESULT QELAPI qelMemoryStreamPut8(QEL_MEMORYSTREAM *stream, uint32_t value);
QEL_RESULT QELAPI qelMemoryStreamDynamicWrite(QEL_MEMORYSTREAM *stream, const void *data,
                                              uint32_t count);
/* Copies out of the block from its start: mode 0 the whole block, 1 as much as
   dst holds, 3 the bytes before the position. */
QEL_RESULT QELAPI qelMemoryStreamWriteToMemory(const QEL_MEMORYSTREAM *stream, void *dst,
                                               uint32_t dstSize, uint32_t mode);

/* Whole-block operations. Resize and the loads are for memory streams only and
   leave the position where it was, even beyond a smaller block's end. */
QEL_RESULT QELAPI qelMemoryStreamResize(QEL_MEMORYSTREAM *stream, uint32_t newSize);
QEL_RESULT QELAPI qelMemoryStreamClear(QEL_MEMORYSTREAM *stream);
QEL_RESULT QELAPI qelMemoryStreamLoadFromMemory(QEL_MEMORYSTREAM *stream, const void *data,
                                                uint32_t size);
/* mode 0: a file larger than limit fails; mode 1: the file is cut to limit. */
QEL_RESULT QELAPI qelMemoryStreamLoadFromFile(QEL_MEMORYSTREAM *stream, const char *path,
                                              uint32_t limit, uint32_t mode);
/* Replaces the file with the block (flag 0) or the bytes before the position. */
QEL_RESULT QELAPI qelMemoryStreamDump(const QEL_MEMORYSTREAM *stream, const char *path,
                                      int32_t flag);

/* ------------------------------------------------- fixed-element array */

/* ------------------------- queue, stack, deque, circular memory stream */

/* -------------------------------------------------- singly linked list */

/* -------------------------------------------------- binary search tree */

/* ------------------------------------------------------ red-black tree */

/* ---------------------------------------------------------- hash table */

/* -------------------------------------- same-object pool and unique ID */

/* -------------------------------------------------------------- string */

/*
 * A growable, terminated 8-bit text in a memory stream: the text and its
 * terminator from offset 0, the position just behind the terminator (length
 * + 1) after every change, and the length beside it. Positions and lengths
 * are in bytes. Texts passed in are taken for the length given; the string
 * writes the terminator itself.
 *
 * A change that cannot grow the block fails with the text and the length as
 * they were (the block may have grown meanwhile).
 */
typedef struct QEL_STRING {
    QEL_MEMORYSTREAM *mStream;
    uint32_t mLength;
} QEL_STRING;

/* Room for capacity characters and the terminator, length 0; null on failure. */
QEL_STRING *QELAPI qelAllocString(uint32_t capacity);
/* Null address, null pointer or a string without stream: eqelArgumentError. */
QEL_RESULT QELAPI qelFreeString(QEL_STRING **ppString);
/* Replaces the text by the length bytes of text: eqelSucceeded or eqelFailed. */
QEL_RESULT QELAPI qelStringCopy(QEL_STRING *string, const char *text, uint32_t length);
/* Appends the length bytes of text: eqelSucceeded or eqelFailed. */
QEL_RESULT QELAPI qelStringConcatenate(QEL_STRING *string, const char *text, uint32_t length);
/* Inserts before the byte at position; a position of length or length + 1
   appends. Length 0: eqelOutOfRange; a position above length + 1:
   eqelArgumentError; no memory: eqelFailed. */
QEL_RESULT QELAPI qelStringInsert(QEL_STRING *string, uint32_t position, const char *text,
                                  uint32_t length);
/* Removes count bytes from position. A range that reaches past the end of the
   text (position + count > length) changes nothing: eqelOutOfRange. */
QEL_RESULT QELAPI qelStringErase(QEL_STRING *string, uint32_t position, uint32_t count);
/* Replaces the bytes from start to end (exclusive) by text: the erase, then
   the insert; the first of them that fails gives the result, and the string
   is then as it was. */
QEL_RESULT QELAPI qelStringReplace(QEL_STRING *string, uint32_t start, uint32_t end,
                                   const char *text, uint32_t length);
/* The length (one operation under two names). */
uint32_t QELCAPI qelStringSize(const QEL_STRING *string);
uint32_t QELCAPI qelStringNum(const QEL_STRING *string);
/* The terminated text, in the stream's block (valid until the next change). */
char *QELAPI qelStringPointer(const QEL_STRING *string);
/* Copies the text and its terminator: eqelFailed for a null string or a
   destination smaller than length + 1. */
QEL_RESULT QELAPI qelStringGetBuffer(const QEL_STRING *string, char *dst, uint32_t dstSize);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCONTAINERS_H */
