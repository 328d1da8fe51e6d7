/*
 * qelkit_c hashing: seven message digests behind one protocol, the one-call
 * digests by algorithm identifier, HMAC, the configurable CRC engine and the
 * small hashes.
 */
#ifndef QELKIT_QELHASH_H
#define QELKIT_QELHASH_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------- digests and dispatcher */

/* ------------------------------------------------------------------ HMAC */

/* ----------------------------------------------------------- MD5 adapter */

/* ------------------------------------------------- CRC and small hashes */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELHASH_H */
