/*
 * qelkit_c threads and tasks: the recursive thread lock, thread and process
 * priority levels and the cooperative task engine.
 */
#ifndef QELKIT_QELTHREAD_H
#define QELKIT_QELTHREAD_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* --------------------------------------------------------- thread lock */

/* ---------------------------------------------------------- priorities */

/* --------------------------------------------------------- task engine */

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELTHREAD_H */
