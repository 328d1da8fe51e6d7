/*
 * qelkit_c: the whole public interface.
 *
 * Programs that link qelkit3 instead of the full library define QELKIT3 before
 * including this header (see qeldefs.h). qelversion.h is written by the build
 * (into the build tree's include/ folder) and installed beside these headers.
 */
#ifndef QELKIT_QELKIT_H
#define QELKIT_QELKIT_H

#include "qeldefs.h"
#include <qelkit/qelversion.h>
#include "qelcore.h"
#include "qelcontainers.h"
#include "qelio.h"
#include "qelhash.h"
#include "qelcrypt.h"
#include "qelcompress.h"
#include "qeltext.h"
#include "qelalgo.h"
#include "qelthread.h"

#endif /* QELKIT_QELKIT_H */
