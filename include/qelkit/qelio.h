/*
 * qelkit_c streams, files and names of files: the generic stream, the 64-bit
 * file and the caller-supplied file system, whole-file helpers and file
 * queries; the Shift-JIS aware byte tests and searches, the path string,
 * file-system operations (nested directories, copy with progress, compare,
 * remove, rename) and the directory search; the file with signature, which
 * carries a tamper check.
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

/*
 * Text is Shift-JIS (code page 932): a character is one byte, or a lead byte
 * followed by a trail byte. A trail byte can have the value of an ASCII
 * character, the separator 0x5C among them, so these searches step over
 * double-byte characters. A lead byte followed by a byte that is no trail
 * byte counts as a single byte. Every test and search takes the low 8 bits of
 * its character argument; results are byte indexes, -1 for not found (and for
 * a null string).
 */
int32_t QELCAPI qelIsSJIS1(int32_t c); /* lead byte: 0x81-0x9F, 0xE0-0xF5 */
int32_t QELCAPI qelIsSJIS2(int32_t c); /* trail byte: 0x40-0x7E, 0x80-0xFC */
int32_t QELCAPI qelIsSpace(int32_t c); /* 0x00, 0x09, 0x0A, 0x0D, 0x20 */

/* The first (last) byte equal to ch that is not the trail byte of a
   double-byte character; lead bytes are compared. ch 0 finds the terminator. */
int32_t QELAPI qelSJIS_StrChrSearch(const char *str, int32_t ch);
int32_t QELAPI qelSJIS_StrChrSearchLast(const char *str, int32_t ch);
/* The nearest such byte at or before pos that is no byte of a double-byte
   character (lead and trail alike), the characters counted from the start
   of str. A pos of 0 or less tests index 0 only; a pos beyond the terminator
   starts at the terminator. */
int32_t QELAPI qelSJIS_StrChrSearchTail(const char *str, int32_t pos, int32_t ch);
/* The first (last) byte of str that occurs in the terminated byte set set;
   neither byte of a double-byte character is looked at. */
int32_t QELAPI qelSJIS_StrChrSearchInStr(const char *str, const char *set);
int32_t QELAPI qelSJIS_StrChrSearchInStrLast(const char *str, const char *set);
/* The first (last) separator, back slash or slash. */
int32_t QELAPI qelSJIS_SearchPathSep(const char *path);
int32_t QELAPI qelSJIS_SearchPathSepLast(const char *path);
/* The byte index of the first occurrence of pat in text (bytes, not
   characters), or -1. An empty pat is found at 0 by qelStrStr and not at all
   by qelBMStrStr, which gives the same index otherwise. */
int32_t QELAPI qelStrStr(const char *text, const char *pat);
int32_t QELAPI qelBMStrStr(const char *text, const char *pat);

/* --------------------------------------------------------- path string */

/*
 * Windows-style paths as Shift-JIS byte strings. Both separators count when
 * a path is searched; the byte functions write a back slash when they add
 * one. Buffers for absolute paths hold at least 522 bytes; the path-string
 * object and the joins take at most 259 bytes of path from the caller. What
 * the object then holds is the absolute form, which on POSIX may be longer
 * (the current directory in front of a relative name): up to 521 bytes.
 * Windows' own full-path call keeps it below 260.
 * docs/porting.md tells how the model maps onto POSIX paths.
 */

/* The class of the byte at index by a scan from the start: 0 single byte (or
   past the end), 1 lead byte, 2 trail byte. */
int32_t QELAPI qelIsShiftJIS(const char *str, uint32_t index);
/* Points behind the last dot after the last back slash, or at the terminator. */
char *QELAPI qelGetFileExtension(const char *path);
/* Relative: no colon outside double-byte characters. */
int32_t QELAPI qelIsRelativityPath(const char *path);
int32_t QELAPI qelIsAbsolutelyPath(const char *path);
/* 1 when the last separator stands at len - 1, or the path is empty. */
int32_t QELAPI qelIsTailPathSep(const char *path, uint32_t len);
/* Appends a back slash: eqelEndOfStream when the path ends in a separator
   already, eqelBufferOverflow when size < len + 2. */
QEL_RESULT QELAPI qelPushBackPathSep(char *buf, uint32_t len, uint32_t size);
/* Joins name with one separator between: eqelSucceeded, eqelOutOfRange when
   name was cut to fit, eqelFailed when not even the separator fits. */
QEL_RESULT QELAPI qelDirectoryConcatenate(char *buf, uint32_t len, uint32_t size,
                                          const char *name);
/* The same on the current directory, which is put into buf first. */
QEL_RESULT QELAPI qelCurrentDirectoryConcatenate(char *buf, uint32_t size, const char *name);
/* The absolute, normalised form of path (len is not used): dstSize below 522
   gives eqelBufferTooSmall. A relative path is taken from the current
   directory. */
QEL_RESULT QELAPI qelToAbsolutelyPath(char *dst, uint32_t dstSize, const char *path,
                                      uint32_t len);
/* 1 when path names an existing file whose absolute form holds none of
   * ? " < > |. */
int32_t QELAPI qelIsEffectivePath(const char *path, uint32_t len);

/* A normalised absolute path and the position of an element walk. */
typedef struct QEL_PATHSTRING {
    QEL_STRING *mString;
    uint32_t mIterateCount;
} QEL_PATHSTRING;

/* Null path: an empty object. Null also for a path holding * ? " < > | or one
   that cannot be made absolute. */
QEL_PATHSTRING *QELAPI qelAllocPathString(const char *path);
QEL_RESULT QELAPI qelFreePathString(QEL_PATHSTRING **ppPath);
uint32_t QELAPI qelPathStringSize(const QEL_PATHSTRING *ps);
const char *QELAPI qelPathStringPointer(const QEL_PATHSTRING *ps);
/* Replaces the content by the absolute form of path; len >= 260: eqelFailed. */
QEL_RESULT QELAPI qelPathStringCopy(QEL_PATHSTRING *ps, const char *path, uint32_t len);
/* Appends len bytes of name as one or more elements and normalises again;
   a total of 260 bytes or more: eqelFailed. */
QEL_RESULT QELAPI qelPathStringConcatenate(QEL_PATHSTRING *ps, const char *name, uint32_t len);
QEL_RESULT QELAPI qelPathStringNormalizeConcatenateLogic(QEL_PATHSTRING *ps, const char *name,
                                                         uint32_t len);
/* The element walk: Begin gives the drive letter (on POSIX the empty name
   before the root), each Next the following element, then eqelEndOfStream.
   Begin on a network path (no drive) gives eqelFailed. The _Logic forms keep
   the position in the caller's word instead of mIterateCount. */
QEL_RESULT QELAPI qelPathStringDevideBegin(QEL_PATHSTRING *ps, char *buf, uint32_t size);
QEL_RESULT QELAPI qelPathStringDevideNext(QEL_PATHSTRING *ps, char *buf, uint32_t size);
QEL_RESULT QELAPI qelPathStringDevideEnd(QEL_PATHSTRING *ps);
QEL_RESULT QELAPI qelPathStringDevideBegin_Logic(QEL_PATHSTRING *ps, uint32_t *pPosition,
                                                 char *buf, uint32_t size);
QEL_RESULT QELAPI qelPathStringDevideNext_Logic(QEL_PATHSTRING *ps, uint32_t *pPosition,
                                                char *buf, uint32_t size);
QEL_RESULT QELAPI qelPathStringDevideEnd_Logic(uint32_t *pPosition);
/* Element edits at pos, the start of an element as the walk reports it. The
   content is not normalised again. */
QEL_RESULT QELAPI qelPathStringElementInsert_Logic(QEL_PATHSTRING *ps, uint32_t pos,
                                                   const char *name, uint32_t len);
QEL_RESULT QELAPI qelPathStringElementErase_Logic(QEL_PATHSTRING *ps, uint32_t pos);
QEL_RESULT QELAPI qelPathStringElementReplace_Logic(QEL_PATHSTRING *ps, uint32_t pos,
                                                    const char *name, uint32_t len);
/* Queries. Drive and extension give eqelNotFound when the path has none; the
   file name of an empty object (no separator at all) is eqelFailed. The name
   and the extension need a buffer two bytes longer than the text. */
QEL_RESULT QELAPI qelPathStringGetDrive(QEL_PATHSTRING *ps, char *buf, uint32_t size);
QEL_RESULT QELAPI qelPathStringGetDirectory(QEL_PATHSTRING *ps, char *buf, uint32_t size);
QEL_RESULT QELAPI qelPathStringGetFileName(QEL_PATHSTRING *ps, char *buf, uint32_t size);
QEL_RESULT QELAPI qelPathStringGetFileExtension(QEL_PATHSTRING *ps, char *buf, uint32_t size);

/* ---------------------------------------------- file-system operations */

/* Truth values (1 done, 0 failed), as the file queries. */
int32_t QELAPI qelFileRemove(const char *path);
/* An existing newPath is refused (0) and both files are kept, on POSIX too. */
int32_t QELAPI qelFileRename(const char *oldPath, const char *newPath);
/* 0 when a file exists and overwrite is not exactly 1; else leaves an empty file. */
int32_t QELAPI qelCreateZeroByteFile(const char *path, int32_t overwrite);

/* What a copy's callback is shown: the source's size and the bytes copied so
   far. For a source of 4 GiB or more both are in KiB (MiB from 4 TiB), so
   that their ratio stays right. */
typedef struct QEL_FILECOPY_PROGRESS {
    uint32_t mTotal;
    uint32_t mCopied;
} QEL_FILECOPY_PROGRESS;
/* Called after each block; 0 cancels the copy. */
typedef int32_t(QELCALLBACK *QEL_FILECOPY_CALLBACK)(QEL_FILECOPY_PROGRESS *progress,
                                                    void *userData);

/* qelFileCopyEx(dst, src, 65536, overwrite, 0, null, null). */
int32_t QELAPI qelFileCopy(const char *dst, const char *src, int32_t overwrite);
/* Copies src to dst in blocks of blockSize bytes (at least 1024), under a
   lock of its own when useLock is nonzero. With overwrite 0 an existing dst
   is left alone (0). A source smaller than one block moves in one read and
   one write without a callback; an empty source leaves an empty dst (1). A
   src that is no plain file (missing, a folder, a device) copies nothing
   and leaves dst as it was (0). A cancelled or failed copy leaves the part
   written (0). A dst that names src itself (under another name too) is left
   alone (0). */
int32_t QELAPI qelFileCopyEx(const char *dst, const char *src, uint32_t blockSize,
                             int32_t overwrite, int32_t useLock, QEL_FILECOPY_CALLBACK callback,
                             void *userData);

/* Creates every level of path; each must be new (an existing one fails with
   eqelFailed, keeping the levels made before it). Longer than 260 bytes or
   holding * ? " < > |: eqelFailed; empty: eqelArgumentError. */
QEL_RESULT QELAPI qelCreateDirectory(const char *path);
/* eqelSucceeded for equal bytes, eqelFailed for different ones or sizes;
   eqelArgumentError when a path is no existing plain file (a folder or a
   device is none), eqelLogicError when a file cannot be read,
   eqelOutOfMemory. */
QEL_RESULT QELAPI qelFileBinaryCompare(const char *path1, const char *path2);
/* Writes size bytes; bit 0 of flags clear refuses an existing file
   (eqelArgumentError). */
QEL_RESULT QELAPI qelMemoryToFile(const char *path, const void *data, uint32_t size,
                                  uint32_t flags);
/* Reads the whole file: eqelFileNotFound, or eqelBufferTooSmall when it
   exceeds size. */
QEL_RESULT QELAPI qelFileToMemory(const char *path, void *buf, uint32_t size);

/* ---------------------------------------------------- directory search */

/* The file times and the entry record of the platform's directory search,
   laid out as Windows has them (WIN32_FIND_DATAA). */
typedef struct QEL_FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
} QEL_FILETIME;

typedef struct QEL_FIND_DATA {
    uint32_t dwFileAttributes; /* 0x10 directory, 0x80 normal, 0x01 read-only ... */
    QEL_FILETIME ftCreationTime;
    QEL_FILETIME ftLastAccessTime;
    QEL_FILETIME ftLastWriteTime;
    uint32_t nFileSizeHigh;
    uint32_t nFileSizeLow;
    uint32_t dwReserved0;
    uint32_t dwReserved1;
    char cFileName[260];
    char cAlternateFileName[14];
} QEL_FIND_DATA;

/* A directory search: the platform's handle (0 in a new record, -1 when
   closed) and the current entry. */
typedef struct QEL_FINDFILE {
    intptr_t mHandle;
    QEL_FIND_DATA mFindData;
} QEL_FINDFILE;

QEL_FINDFILE *QELAPI qelAllocFindFile(void);
/* Does not end a running search: close it first. Null address: eqelFailed. */
QEL_RESULT QELAPI qelFreeFindFile(QEL_FINDFILE **ppFind);
/* Starts a search on a pattern (a directory and a name with * and ?); the
   first entry becomes current. Nothing matches: eqelFailed. */
QEL_RESULT QELAPI qelFindFirstFile(QEL_FINDFILE *ff, const char *searchPath);
/* The next entry, or eqelEndOfStream after the last; eqelFailed on error. */
QEL_RESULT QELAPI qelFindNextFile(QEL_FINDFILE *ff);
/* eqelFailed when no search is open. */
QEL_RESULT QELAPI qelFindClose(QEL_FINDFILE *ff);
/* The current entry: its name (size must exceed the name's length), kind and size. */
QEL_RESULT QELAPI qelFindFileGetFileName(const QEL_FINDFILE *ff, char *buf, uint32_t size);
int32_t QELAPI qelFindFileIsFolder(const QEL_FINDFILE *ff); /* a directory, not . or .. */
int32_t QELAPI qelFindFileIsDot(const QEL_FINDFILE *ff);    /* . or .. */
int32_t QELAPI qelFindFileIsNormalFile(const QEL_FINDFILE *ff); /* 0x80 or 0 */
int32_t QELAPI qelFindFileIsReadOnly(const QEL_FINDFILE *ff);   /* 1 or 0 */
void QELAPI qelFindFileSize(const QEL_FINDFILE *ff, uint32_t *pHigh, uint32_t *pLow);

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
