/*
 * qelkit_c compression: the bit memory stream, LZW, LZSS, the library's
 * PackBits variant and the block-sort transform.
 */
#ifndef QELKIT_QELCOMPRESS_H
#define QELKIT_QELCOMPRESS_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------- bit memory stream and LZW */

/* ---------------------------------------------------------------- LZSS */

/* ------------------------------------------------------------ PackBits */

/* ---------------------------------------------------------- block sort */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCOMPRESS_H */
