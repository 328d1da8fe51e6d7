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
/*
 * Small non-cryptographic checksums of a block, starting from h = 0, in
 * wrapping 32-bit arithmetic:
 *   qelHash8   h = h ^ (h + 8b), result h mod 251
 *   qelHash16  h = h + 8b,       result h mod 65521
 *   qelHash24  h = h ^ (h + 8b), result (h mod 65521) & 0xFFFFFF
 */
uint8_t QELCAPI qelHash8(const void *data, uint32_t size);
uint16_t QELCAPI qelHash16(const void *data, uint32_t size);
uint32_t QELCAPI qelHash24(const void *data, uint32_t size);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELHASH_H */
