/*
 * qelkit_c ciphers and randomness: the stream ciphers SNOW 2.0, HC-256 and
 * Arcfour, the block ciphers Rijndael and Blowfish, the byte ciphers, the
 * timing-based random generator and the DCF encrypted file container.
 */
#ifndef QELKIT_QELCRYPT_H
#define QELKIT_QELCRYPT_H

#include "qeldefs.h"
#include "qelio.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------------------------ SNOW 2.0 */

/* -------------------------------------------------------------- HC-256 */

/* ------------------------------------------------------- DCF container */

/* ------------------------------------------------------------- Arcfour */

/* ------------------------------------------------------------ Rijndael */

/* ------------------------------------------------------------ Blowfish */

/* --------------------------------------------- byte ciphers and Vernam */

/* ------------------------------------------ semi-real random generator */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCRYPT_H */
