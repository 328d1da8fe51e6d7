/*
 * qelkit_c: basic types, calling conventions and result codes.
 *
 * Every public header of the library includes this one. It compiles as C99
 * and as C++.
 */
#ifndef QELKIT_QELDEFS_H
#define QELKIT_QELDEFS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QELKIT_EXTERN_C_BEGIN extern "C" {
#define QELKIT_EXTERN_C_END }
#else
#define QELKIT_EXTERN_C_BEGIN
#define QELKIT_EXTERN_C_END
#endif

/*
 * Calling conventions.
 *
 * QELAPI   the convention of the functions with a fixed argument list. In the
 *          full 32-bit Windows libraries (qelkit_cDLL, qelkit_cDLLMT) that is
 *          the standard call, exported as _name@bytes. qelkit3 uses the
 *          caller-cleans convention for everything: a program that links
 *          qelkit3 defines QELKIT3 before it includes the headers.
 * QELCAPI  the caller-cleans convention, used by the variadic functions and
 *          by the few others that are exported under their plain names in
 *          every deliverable.
 * On other platforms both are empty.
 */
#if defined(_WIN32) && !defined(_WIN64)
#define QELCAPI __cdecl
#if defined(QELKIT3)
#define QELAPI __cdecl
#else
#define QELAPI __stdcall
#endif
#else
#define QELCAPI
#define QELAPI
#endif

/* Callbacks that the caller supplies use the caller-cleans convention. */
#define QELCALLBACK QELCAPI

#if defined(__GNUC__)
#define QELKIT_NORETURN __attribute__((noreturn))
#define QELKIT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QELKIT_NORETURN
#define QELKIT_PRINTF(fmt, args)
#endif

/* A result code: 0 is success, every other value a failure of its own kind. */
typedef int32_t QEL_RESULT;

typedef enum QEL_RESULT_CODE {
    eqelSucceeded = 0,
    eqelFailed = -1,
    eqelNotFound = 1,
    eqelFileNotFound = 2,
    eqelArgumentError = 4,
    eqelLogicError = 6,
    eqelBufferTooSmall = 7,
    eqelBufferOverflow = 8,
    eqelDigestMismatch = 10,
    eqelOutOfRange = 11,
    eqelOutOfMemory = 13,
    eqelEndOfStream = 14,
    eqelFormatError = 15,
    eqelNotProcessed = 16,
    eqelBeyondEnd = 18
} QEL_RESULT_CODE;

/* QELKIT_FAILED is true for every result other than eqelSucceeded, so
   eqelEndOfStream and eqelNotProcessed count as failures: where those are a
   normal outcome, test for them by value first. QELKIT_SUCCEEDED is true for
   eqelSucceeded alone. */
#define QELKIT_FAILED(r) ((r) != eqelSucceeded)
#define QELKIT_SUCCEEDED(r) ((r) == eqelSucceeded)

/* The caller-supplied reallocation function: the shape of the standard realloc.
   It returns null and leaves the old block untouched when it cannot grow it. */
typedef void *(QELCALLBACK *QEL_REALLOC_FUNCTION)(void *block, size_t size);

#endif /* QELKIT_QELDEFS_H */
