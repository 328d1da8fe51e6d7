/*
 * qelkit_c runtime core: allocation, the fatal-error report, bounded memory and
 * string primitives, byte order, environment queries, library loading and
 * small numerics.
 */
#ifndef QELKIT_QELCORE_H
#define QELKIT_QELCORE_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------------------ allocation */

/* A zero-filled block, or null. Every record of the library comes from here. */
void *QELCAPI qelAllocate(uint32_t size);
/* A block whose contents are not cleared, or null. */
void *QELCAPI qelAllocateFast(uint32_t size);
/* A block with every byte set to the low 8 bits of fill, or null. */
void *QELCAPI qelAllocateFill(uint32_t size, int32_t fill);
/* ppBlock is the address of a block pointer (any T**). Releases the block and
   clears the pointer: eqelSucceeded; a null pointer: eqelFailed. */
QEL_RESULT QELCAPI qelFree(void *ppBlock);
/* The default allocate/release pair of callbacks. */
void *QELCAPI qelMallocAdapter(uint32_t size);
void QELCAPI qelFreeAdapter(void *block);

/* The growth rule: 2s up to 5120 bytes, s + 3k below 10 MiB, s + k above. */
uint32_t QELCAPI qelReallocateSizeFunction(uint32_t size, uint32_t increment);

/*
 * Reallocation. ppNew receives the new block; ppBlock is the address of the
 * caller's block pointer (a local copy of it, typically). On success the new
 * block goes to *ppNew and *ppBlock is set to null; on failure both the block
 * and *ppBlock are left as they were.
 */
QEL_RESULT QELAPI qelReallocate(void *ppNew, uint32_t newSize, void *ppBlock);
QEL_RESULT QELAPI qelReallocateEx(QEL_REALLOC_FUNCTION fn, void *ppNew, uint32_t newSize,
                                  void *ppBlock);
/* Grows a block of size bytes by the growth rule, retrying with smaller
   requests (at most 8 attempts, never below size). *pNewSize gets the size. */
QEL_RESULT QELAPI qelReallocateAutoExpand(QEL_REALLOC_FUNCTION fn, void *ppNew, void *ppBlock,
                                          uint32_t size, uint32_t *pNewSize);

/* Total and available physical memory in bytes. */
QEL_RESULT QELAPI qelGetMemorySize(uint64_t *pTotal, uint64_t *pAvailable);
/* 1 if every character of mode is one of "wrtb+", else 0. */
int32_t QELCAPI qelIs_foepn_mode(const char *mode);
void QELAPI qelCheckMemoryLeak(void *unused);
int32_t QELCAPI qelDynamicCheckEnvironment(void);

/* Formats at most 2047 characters and sends them to the debug output. */
QEL_RESULT QELCAPI qelOutputDebugString(const char *format, ...) QELKIT_PRINTF(1, 2);

/*
 * The fatal-error report: writes the report to the debug output and appends it
 * to "ERROR_TEMP.txt" in the current directory, shows it to the user and ends
 * the process with status -1. Never returns.
 */
void QELCAPI qelErrorMessage(const char *condition, const char *file, int32_t line,
                             const char *format, ...) QELKIT_NORETURN QELKIT_PRINTF(4, 5);

#ifndef QELKIT_SOURCE_FILE
#define QELKIT_SOURCE_FILE __FILE__
#endif

/* Fires when its condition is TRUE, unlike the C library's assert: the
   condition names the broken state ("NULL==p"), and when it holds the process
   ends through the fatal-error report, which quotes the condition's text.
   The name and the report's text are kept as they are for existing callers;
   QELKIT_FATAL_IF is the same check under a name that reads the right way. */
#define QELKIT_ASSERT(cond)                                                        \
    do {                                                                           \
        if (cond) qelErrorMessage(#cond, QELKIT_SOURCE_FILE, __LINE__, NULL);      \
    } while (0)
#define QELKIT_FATAL_IF(cond) QELKIT_ASSERT(cond)

/* ------------------------------------------------ bounded copies and compares */

QEL_RESULT QELAPI qel_memcpy(void *dst, uint32_t dstSize, const void *src, uint32_t count);
QEL_RESULT QELAPI qel_memcpy_zc(void *dst, uint32_t dstSize, const void *src, uint32_t count);
QEL_RESULT QELAPI qel_memmove(void *dst, uint32_t dstSize, const void *src, uint32_t count);
QEL_RESULT QELAPI qel_strcpy(char *dst, uint32_t dstSize, const char *src, uint32_t count);
QEL_RESULT QELAPI qel_strcpy_amap(char *dst, uint32_t dstSize, const char *src, uint32_t count);
QEL_RESULT QELAPI qel_strcpy_amap2(char *dst, uint32_t dstSize, const char *src);
/* Appends: the check (length + count + 1 <= dstSize) and amap's count
   (dstSize - length - 1) use the stated present length; the characters go
   behind the destination's real terminator, found within dstSize. Where the
   real text leaves less room than stated, qel_strcat refuses and amap cuts;
   a destination without a terminator within dstSize has no room. The "2"
   forms measure the destination within dstSize. Nothing is written past
   dstSize. */
QEL_RESULT QELAPI qel_strcat(char *dst, uint32_t dstSize, uint32_t length, const char *src,
                             uint32_t count);
QEL_RESULT QELAPI qel_strcat2(char *dst, uint32_t dstSize, const char *src);
QEL_RESULT QELAPI qel_strcat_amap(char *dst, uint32_t dstSize, uint32_t length, const char *src,
                                  uint32_t count);
QEL_RESULT QELAPI qel_strcat_amap2(char *dst, uint32_t dstSize, const char *src);
QEL_RESULT QELAPI qel_wcscat2(uint16_t *dst, uint32_t dstBytes, const uint16_t *src);
QEL_RESULT QELAPI qel_memcmp(const void *a, uint32_t aSize, const void *b, uint32_t count);
QEL_RESULT QELAPI qel_strcmp(const char *a, uint32_t aSize, const char *b, uint32_t count);

/* ------------------------------------------------------- block operations */

/* Exchanges the first n bytes with the remaining size - n (left rotation by n). */
QEL_RESULT QELCAPI qel_stream_swap(void *area, uint32_t size, uint32_t n);
QEL_RESULT QELAPI qelRotateShiftRightMemory(void *area, uint32_t size, uint32_t amount);
void QELCAPI qel_memswap(void *a, void *b, uint32_t count);
void QELAPI qelSwap64(void *a, void *b, uint32_t size);
void QELAPI qelSwap(void *a, void *b, uint32_t size);
int32_t QELAPI qelSwapFast(void *a, void *b, uint32_t size);
void QELCAPI qel_memreverse(void *base, uint32_t count, uint32_t elementSize);
void QELCAPI qel_memlrotate(void *base, uint32_t k, uint32_t count, uint32_t elementSize);
void QELCAPI qel_memrrotate(void *base, uint32_t k, uint32_t count, uint32_t elementSize);

/* ------------------------------------------------------------- byte order */

uint16_t QELCAPI qelReverseEndian16(uint16_t v);
uint32_t QELCAPI qelReverseEndian32(uint32_t v);
uint64_t QELCAPI qelReverseEndian64(uint64_t v);
int32_t QELCAPI qelIsLittleEndian(void);
int32_t QELAPI qelGetByteOrder(void);
void QELAPI qelTwoDWORDToULONGLONG(uint64_t *out, uint32_t high, uint32_t low);
void QELAPI qelTwoLONGToLONGLONG(int64_t *out, int32_t high, int32_t low);
void QELAPI qelULONGLONGToTwoDWORD(uint32_t *high, uint32_t *low, uint64_t v);
void QELAPI qelLONGLONGToTwoLONG(int32_t *high, int32_t *low, int64_t v);

/* --------------------------------------------------------- small numerics */

/* 1 when both values lie around or above half of the range (see the docs). */
int32_t QELCAPI qelCheckOverflowULONG(uint32_t a, uint32_t b);
int32_t QELCAPI qelCheckOverflowULONGLONG(uint64_t a, uint64_t b);
/* The number of powers of ten from 10 upwards that do not exceed v. */
int32_t QELCAPI qel_beam(int32_t v);

/* The caller-held linear congruential generator. */
uint32_t QELAPI qelSrand(uint32_t *state, uint32_t seed);
int32_t QELAPI qelRand(uint32_t *state);
uint32_t QELAPI qelRandom(uint32_t *state, uint32_t maximum);
/* n*n - 79n + 1601, a prime for n from 0 to 79. */
uint32_t QELAPI qelPrime79(uint32_t n);

/* ---------------------------------------------------- environment queries */

int32_t QELAPI qelGetOSVersion(void);
int32_t QELCAPI qelIsOS9x(void);
int32_t QELCAPI qelIsOSNT(void);
int32_t QELAPI qelIsMMX(void);
/* The two path separators, back slash and slash. */
const char *QELAPI qelGetPathSep(void);
/* 0 if one of the first length bytes is one of * ? " < > |, else 1; null: eqelFailed. */
int32_t QELAPI qelIsNativePathString(const char *text, uint32_t length);

/* ------------------------------------------------------- library loading */

typedef struct QEL_LIBRARY {
    void *mModule;
} QEL_LIBRARY;

QEL_LIBRARY *QELAPI qelLoadLibrary(const char *fileName);
void *QELAPI qelGetProcAddress(QEL_LIBRARY *library, const char *name);
QEL_RESULT QELAPI qelUnloadLibrary(QEL_LIBRARY **ppLibrary);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCORE_H */
