/*
 * qelkit_c streams and files: the generic stream, the 64-bit file and the
 * caller-supplied file system, whole-file helpers, and file and directory
 * queries.
 */
#ifndef QELKIT_QELIO_H
#define QELKIT_QELIO_H

#include <stdio.h>

#include "qeldefs.h"
#include "qelcontainers.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------------- file queries */

/* Truth values: 1 for yes or done, 0 for no, failure or a null path. */
int32_t QELAPI qelFileExist(const char *path);          /* exists, not a directory */
int32_t QELAPI qelFolderExist(const char *path);        /* exists, a directory */
int32_t QELAPI qelFileAndFolderExist(const char *path); /* exists at all */
/* The size from the status call (its low 32 bits); 0 when it cannot be had,
   so an empty file and a missing one look alike. */
uint32_t QELAPI qelFileSize(const char *path);
/* The 64-bit size of the first directory entry that the path matches (on
   Windows the path may be a wildcard pattern); 0 and the outputs untouched
   when nothing matches. */
int32_t QELAPI qelFileSize64(const char *path, uint32_t *pHigh, uint32_t *pLow);
int32_t QELAPI qelSetCurrentDirectory(const char *path);
/* 1 when the directory and its terminator fit into size bytes. */
int32_t QELAPI qelGetCurrentDirectory(char *buf, uint32_t size);

/* --------------------------------------------------- whole-file helpers */

/* The standard buffered open; null for a null path or mode. */
FILE *QELAPI qelFOpen(const char *path, const char *mode);
QEL_RESULT QELAPI qelFClose(FILE **ppFile);
/* Transfer until count bytes are moved or an indicator stops it; the result
   is the number of bytes moved. */
uint32_t QELAPI qelFReadAll(void *buf, uint32_t count, FILE *file);
uint32_t QELAPI qelFWriteAll(const void *data, uint32_t count, FILE *file);
/* The size of an open file; its position is kept. */
int32_t QELAPI qelFSize(FILE *file);

/* Save replaces the file; load reads at most count bytes and stores how many.
   The text forms translate line ends where the platform does (Windows). */
QEL_RESULT QELAPI qelSaveBinary(const void *data, uint32_t count, const char *path);
QEL_RESULT QELAPI qelSaveText(const void *data, uint32_t count, const char *path);
QEL_RESULT QELAPI qelLoadBinary(void *buf, uint32_t count, const char *path, uint32_t *pRead);
QEL_RESULT QELAPI qelLoadText(void *buf, uint32_t count, const char *path, uint32_t *pRead);
/* Both leave an empty file: 1 or eqelSucceeded on success. */
int32_t QELAPI qelCreateEmptyFile(const char *path);
QEL_RESULT QELAPI qelInitFileFast(const char *path);
/* Appends the formatted text (at most 2047 characters, no line feed added). */
QEL_RESULT QELCAPI qelAddLogFile(const char *path, const char *format, ...) QELKIT_PRINTF(2, 3);

/* ------------------------------------------------------------ 64-bit file */

/* An unbuffered descriptor of the run time's file layer, in binary mode, with
   64-bit positions; mHandle is -1 while no file is open. */
typedef struct QEL_FILE64 {
    int32_t mHandle;
} QEL_FILE64;

/* Open flags: the first of 1, 2, 4 that is set decides. */
typedef enum QEL_FILE64_OPEN {
    eqelFile64Read = 1,      /* read only; the file must exist */
    eqelFile64Write = 2,     /* write only; created or truncated */
    eqelFile64ReadWrite = 4  /* read and write; the file must exist */
} QEL_FILE64_OPEN;

QEL_RESULT QELAPI qelFreeFile64(QEL_FILE64 **ppFile);
QEL_RESULT QELAPI qelFile64Open(QEL_FILE64 *file, uint32_t flags, const char *path);
QEL_RESULT QELAPI qelFile64Close(QEL_FILE64 *file);
/* One call each; counts above 0x7FFFFFFF: eqelArgumentError. A read on a file
   not open for reading: eqelLogicError. */
QEL_RESULT QELAPI qelFile64Read(QEL_FILE64 *file, void *buf, uint32_t count, uint32_t *pRead);
QEL_RESULT QELAPI qelFile64Write(QEL_FILE64 *file, const void *data, uint32_t count,
                                 uint32_t *pWritten);
/* Moves to the signed 64-bit offset high:low from origin 0, 1 or 2. */
QEL_RESULT QELAPI qelFile64Seek(QEL_FILE64 *file, uint32_t low, uint32_t high, uint32_t origin);
QEL_RESULT QELAPI qelFile64Tell(QEL_FILE64 *file, uint64_t *pPosition);
/* 1 at the end, 0 before (or beyond) it, -1 for a file that is not open. */
int32_t QELAPI qelFile64EOF(QEL_FILE64 *file);

/* The argument words of CreateFileA that follow the file name. */
typedef struct QEL_CREATEFILE_ARGS {
    uint32_t dwDesiredAccess;
    uint32_t dwShareMode;
    uintptr_t lpSecurityAttributes;
    uint32_t dwCreationDisposition;
    uint32_t dwFlagsAndAttributes;
    uintptr_t hTemplateFile;
} QEL_CREATEFILE_ARGS;

/* Fills args for CreateFileA from the 64-bit file's open flags, read as a
   combination (bit 4: the file must exist). */
void QELCAPI qel_to_CreateFile_arg_data(QEL_CREATEFILE_ARGS *args, uint32_t flags);

/* ---------------------------------------------- caller-supplied file system */

/* A table of file operations that the caller fills (in a record obtained from
   qelAllocate) and the library forwards to, context first. Flags, arguments
   and results are the supplier's, except the two noted. */
typedef struct QEL_GENERIC_FILESYSTEM {
    void *mContext;
    uint32_t mReserved;
    int32_t(QELCALLBACK *mOpen)(void *context, uint32_t flags, const char *path); /* nonzero: open */
    QEL_RESULT(QELCALLBACK *mClose)(void *context);
    QEL_RESULT(QELCALLBACK *mRead)(void *context, void *buf, uint32_t size, uint32_t *pRead);
    QEL_RESULT(QELCALLBACK *mWrite)(void *context, const void *data, uint32_t size,
                                    uint32_t *pWritten);
    QEL_RESULT(QELCALLBACK *mSeek)(void *context, void *argument);
    QEL_RESULT(QELCALLBACK *mTell)(void *context, void *argument);
    int32_t(QELCALLBACK *mDestroy)(void *context); /* 0: the context is released */
    QEL_RESULT(QELCALLBACK *mDeleteFile)(void *context, const char *path);
} QEL_GENERIC_FILESYSTEM;

QEL_RESULT QELAPI qelGenericFileSystemOpen(QEL_GENERIC_FILESYSTEM *fs, uint32_t flags,
                                           const char *path);
QEL_RESULT QELAPI qelGenericFileSystemClose(QEL_GENERIC_FILESYSTEM *fs);
QEL_RESULT QELAPI qelGenericFileSystemRead(QEL_GENERIC_FILESYSTEM *fs, void *buf, uint32_t size,
                                           uint32_t *pRead);
QEL_RESULT QELAPI qelGenericFileSystemWrite(QEL_GENERIC_FILESYSTEM *fs, const void *data,
                                            uint32_t size, uint32_t *pWritten);
QEL_RESULT QELAPI qelGenericFileSystemSeek(QEL_GENERIC_FILESYSTEM *fs, void *argument);
QEL_RESULT QELAPI qelGenericFileSystemTell(QEL_GENERIC_FILESYSTEM *fs, void *argument);
QEL_RESULT QELAPI qelGenericFileSystemDeleteFile(QEL_GENERIC_FILESYSTEM *fs, const char *path);
/* Destroys the context first; if that fails the record stays and is usable. */
QEL_RESULT QELAPI qelFreeGenericFileSystem(QEL_GENERIC_FILESYSTEM **ppFs);

/* --------------------------------------------------------- generic stream */

/* Creation flags: a kind (the first of 0x1, 0x2, 0x100, 0x200 that is set),
   the byte order of the data, the read mode of buffered files, and whether
   writes are refused while the stream converts byte order. */
typedef enum QEL_STREAM_FLAGS {
    eqelStreamInitMemory = 0x0001,
    eqelStreamInitFile = 0x0002,
    eqelStreamBigEndian = 0x0008,
    eqelStreamLittleEndian = 0x0010,
    eqelStreamReadOnce = 0x0020,
    eqelStreamReadFully = 0x0040,
    eqelStreamStrictByteOrder = 0x0080,
    eqelStreamInitMemoryAdapter = 0x0100,
    eqelStreamInitFile64 = 0x0200
} QEL_STREAM_FLAGS;

/* One sequential interface over an owned memory stream, a buffered standard
   file, a memory-stream adapter or a 64-bit file (mObject, owned). Typed reads
   and writes reverse each element when mConvertByteOrder is 1. */
typedef struct QEL_STREAM {
    uint32_t mKind;            /* 1, 2, 0x100 or 0x200, as the creation flags */
    uint8_t mConvertByteOrder; /* 1 when the data's byte order is not the machine's */
    uint8_t mMode;             /* 0x20 single-call or 0x40 complete reads, + 0x80 strict */
    void *mObject;
} QEL_STREAM;

/* The hook of qelStreamProcess: the stream, the buffer (a reversed copy on a
   converting stream), its size and the caller's value. */
typedef QEL_RESULT(QELCALLBACK *QEL_STREAM_PROCESS_FUNCTION)(QEL_STREAM *stream, void *buf,
                                                             uint32_t size, void *user);

/* The last four arguments are read by kind: memory: data written raw into a
   new block of size bytes (null data: zeros); buffered file: path and an
   open-mode string; adapter: memory and size; 64-bit file: path, and mode the
   address of a 32-bit value holding the open flags. Null on any failure. */
QEL_STREAM *QELAPI qelAllocStream(uint32_t flags, const void *data, uint32_t size,
                                  const char *path, const void *mode);
QEL_STREAM *QELAPI qelAllocStreamMemoryType(uint32_t flags, const void *data, uint32_t size);
QEL_STREAM *QELAPI qelAllocStreamFileType(uint32_t flags, const char *path, const char *mode);
QEL_STREAM *QELAPI qelAllocStreamMemoryAdapterType(uint32_t flags, void *memory, uint32_t size);
QEL_STREAM *QELAPI qelAllocStreamFile64Type(uint32_t flags, const char *path, uint32_t openFlags);
/* A little-endian buffered-file stream, complete reads when fully is nonzero. */
QEL_STREAM *QELAPI qelAllocStreamEncouragementFileType(const char *path, const char *mode,
                                                       int32_t fully);
QEL_RESULT QELAPI qelFreeStream(QEL_STREAM **ppStream);

/* Position and state. Origins 0 start, 1 current, 2 end; offsets are signed
   32-bit for the file kinds. The tell is -1 where the position does not fit. */
QEL_RESULT QELAPI qelStreamSeek(QEL_STREAM *stream, uint32_t offset, uint32_t origin);
int32_t QELAPI qelStreamTell(QEL_STREAM *stream);
QEL_RESULT QELAPI qelStreamFlush(QEL_STREAM *stream);
int32_t QELAPI qelStreamEOF(QEL_STREAM *stream);
int32_t QELAPI qelStreamError(QEL_STREAM *stream);
QEL_RESULT QELAPI qelStreamClear(QEL_STREAM *stream);

/* Reads; pRead may be null. A read that meets the end gives eqelBufferTooSmall
   with the count read. The typed forms take whole elements and reverse each
   element read on a converting stream; the Ref forms read and keep the
   position. */
QEL_RESULT QELAPI qelStreamRead(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRead8(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRead16(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRead32(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRead64(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRef(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRef16(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRef32(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);
QEL_RESULT QELAPI qelStreamRef64(QEL_STREAM *stream, void *buf, uint32_t size, uint32_t *pRead);

/* Writes. Under eqelStreamStrictByteOrder a converting stream refuses every
   write with eqelOutOfRange. The typed forms write a reversed copy on a
   converting stream and leave the caller's data alone. */
QEL_RESULT QELAPI qelStreamWriteWithWriteSize(QEL_STREAM *stream, const void *data, uint32_t size,
                                              uint32_t *pWritten);
QEL_RESULT QELAPI qelStreamWrite8(QEL_STREAM *stream, const void *data, uint32_t size);
QEL_RESULT QELAPI qelStreamWrite16(QEL_STREAM *stream, const void *data, uint32_t size);
QEL_RESULT QELAPI qelStreamWrite32(QEL_STREAM *stream, const void *data, uint32_t size);
QEL_RESULT QELAPI qelStreamWrite64(QEL_STREAM *stream, const void *data, uint32_t size);

/* Calls fn(stream, buf, size, user). The typed forms hand fn a copy with each
   element reversed when the stream converts. */
QEL_RESULT QELAPI qelStreamProcess(QEL_STREAM *stream, void *buf, uint32_t size,
                                   QEL_STREAM_PROCESS_FUNCTION fn, void *user);
QEL_RESULT QELAPI qelStreamProcess16(QEL_STREAM *stream, void *buf, uint32_t size,
                                     QEL_STREAM_PROCESS_FUNCTION fn, void *user);
QEL_RESULT QELAPI qelStreamProcess32(QEL_STREAM *stream, void *buf, uint32_t size,
                                     QEL_STREAM_PROCESS_FUNCTION fn, void *user);
QEL_RESULT QELAPI qelStreamProcess64(QEL_STREAM *stream, void *buf, uint32_t size,
                                     QEL_STREAM_PROCESS_FUNCTION fn, void *user);

/* ------------------------------------------ Shift-JIS tests and search */

/* --------------------------------------------------------- path string */

/* ---------------------------------------------- file-system operations */

/* ---------------------------------------------------- directory search */

/* ------------------------------------------------- file with signature */

/* A file whose data (in clear) is guarded by a 40-byte header: the byte-order
   flag (1 little-endian, 0 big-endian), three zeros, the user value (32-bit),
   the end offset (64-bit, 40 + data length), the SHA-1 digest of key, data,
   key, and four zeros; numbers in the flag's byte order. The digest covers
   the data bytes as they lie in the file, so a file written in either byte
   order with the 16-, 32- and 64-bit writers passes its own check. It is not
   an HMAC: see docs/formats.md. */
struct QEL_SHA1;
typedef struct QEL_FILE_WITH_SIGNATURE {
    QEL_STREAM *mStream;     /* buffered file kind; owned */
    struct QEL_SHA1 *mSHA1;  /* owned */
    QEL_BUFFER *mKey;        /* a copy of the key; owned */
    uint8_t mWriting;        /* 1 when opened for writing */
    uint8_t mEnd;            /* 1 once reading reached the end offset */
    uint8_t mHeader[40];     /* when reading, its numbers in host byte order */
} QEL_FILE_WITH_SIGNATURE;

/* Mode text containing r reads, any other writes; modes with a or t are
   refused. For writing, eqelStreamLittleEndian or eqelStreamBigEndian in the
   flags choose the file's byte order (neither: the host's). Null on failure. */
QEL_FILE_WITH_SIGNATURE *QELAPI qelOpenFileWithSignature(uint32_t flags, const char *name,
                                                         const char *mode, const void *key,
                                                         uint32_t keySize, uint32_t userValue);
/* Completes the header of a file opened for writing and releases the record. */
QEL_RESULT QELAPI qelCloseFileWithSignature(QEL_FILE_WITH_SIGNATURE **ppFile);
QEL_RESULT QELAPI qelFileWithSignatureWrite(QEL_FILE_WITH_SIGNATURE *file, const void *data, uint32_t size);
/* Words in host order, stored in the file's byte order. */
QEL_RESULT QELAPI qelFileWithSignatureWrite16(QEL_FILE_WITH_SIGNATURE *file, const void *data, uint32_t size);
QEL_RESULT QELAPI qelFileWithSignatureWrite32(QEL_FILE_WITH_SIGNATURE *file, const void *data, uint32_t size);
QEL_RESULT QELAPI qelFileWithSignatureWrite64(QEL_FILE_WITH_SIGNATURE *file, const void *data, uint32_t size);
/* Bytes as they lie in the file, up to the end offset; eqelEndOfStream with
   the read that reaches it, eqelBeyondEnd past it, eqelLogicError on a
   record opened for writing. pRead may be null. */
QEL_RESULT QELAPI qelFileWithSignatureRead(QEL_FILE_WITH_SIGNATURE *file, void *buf, uint32_t size,
                                           uint32_t *pRead);
/* After the data was read to its end: eqelSucceeded, eqelDigestMismatch when
   data, key or header changed; eqelLogicError before the end or on a record
   opened for writing. */
QEL_RESULT QELAPI qelFileWithSignatureCheckCheat(QEL_FILE_WITH_SIGNATURE *file);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELIO_H */
