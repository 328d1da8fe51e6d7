/*
 * qelkit_c text processing: regular expressions over 16-bit text and the
 * replace object.
 */
#ifndef QELKIT_QELTEXT_H
#define QELKIT_QELTEXT_H

#include "qeldefs.h"
#include "qelio.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------- regular expressions */

/* Patterns and texts are 16-bit code units compared by value. The pattern
   syntax, the match rule and the limits are described in docs/regex.md. */

/* The compiled automaton: internal to the library, reached only through the
   functions below. */
typedef struct QEL_REGEX_NFA QEL_REGEX_NFA;

typedef struct QEL_REGEX {
    QEL_REGEX_NFA *mNfa;    /* the compiled automaton, owned */
    int32_t mCaseSensitive; /* nonzero: exact; 0: ASCII letters compare without case */
    int32_t mForward;       /* nonzero: searches move forwards; 0: backwards */
} QEL_REGEX;

/* Compiles a NUL-terminated pattern. A syntax error still gives an object,
   one that never matches; null when memory runs out or pattern is null. */
QEL_REGEX *QELAPI qelAllocRegex(const uint16_t *pattern, int32_t caseSensitive, int32_t forward);
/* eqelArgumentError for a null address or object. */
QEL_RESULT QELAPI qelFreeRegex(QEL_REGEX **ppRegex);
/* 1 and the match [*matchStart, *matchEnd) when a match is found at or after
   start (forward) or at or before it (backward), else 0. The object keeps
   scratch space: one object must not be searched from two threads at once. */
int32_t QELAPI qelRegexSearch(QEL_REGEX *regex, const uint16_t *text, uint32_t textLen,
                              uint32_t start, uint32_t *matchStart, uint32_t *matchEnd);
/* Compile, search and release in one call: 0 also when the pattern cannot be
   compiled for want of memory. */
int32_t QELAPI qelRegularExpressionSearch(const uint16_t *pattern, int32_t caseSensitive,
                                          int32_t forward, const uint16_t *text, uint32_t textLen,
                                          uint32_t start, uint32_t *matchStart, uint32_t *matchEnd);
/* 1 when the whole NUL-terminated text matches the pattern (anchors play no
   part here), else 0. */
int32_t QELAPI qelRegularExpressionMatch(const uint16_t *pattern, const uint16_t *text,
                                         int32_t caseSensitive);

/* ------------------------------------------------------------- replace */

/* The replace object: a working memory stream of 5012 zero bytes, owned. */
typedef struct QEL_REPLACE {
    QEL_STREAM *mStream;
} QEL_REPLACE;

/* Null when the record or its stream cannot be made. */
QEL_REPLACE *QELAPI qelAllocReplace(void);
/* eqelArgumentError for a null address; otherwise the result of releasing
   the record (eqelFailed when *ppReplace is already null). */
QEL_RESULT QELAPI qelFreeReplace(QEL_REPLACE **ppReplace);
/* Performs no replacement: returns eqelSucceeded and touches nothing. */
QEL_RESULT QELAPI qelReplaceRun(void *a1, void *a2, void *a3, void *a4, void *a5, void *a6);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELTEXT_H */
