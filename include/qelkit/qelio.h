/*
 * qelkit_c streams and files: the generic stream, the 64-bit file and the
 * caller-supplied file system, whole-file helpers, and file and directory
 * queries.
 */
#ifndef QELKIT_QELIO_H
#define QELKIT_QELIO_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELIO_H */
