/*
 * qelkit_c text processing: regular expressions over 16-bit text and the
 * replace object.
 */
#ifndef QELKIT_QELTEXT_H
#define QELKIT_QELTEXT_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------- regular expressions */

/* ------------------------------------------------------------- replace */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELTEXT_H */
