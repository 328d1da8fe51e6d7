/*
 * qelkit_c sorting and selection over caller arrays.
 */
#ifndef QELKIT_QELALGO_H
#define QELKIT_QELALGO_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ----------------------------------------------- sorting and selection */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELALGO_H */
