// The deque: only its creation and release functions exist. Creation makes
// nothing; release takes any record that begins with its block pointer.
#include <qelkit/qelcontainers.h>

#include "containers/qelElements.h"

extern "C" {

QEL_DEQUE* QELAPI qelAllocDeque(uint32_t, uint32_t) { return nullptr; }

QEL_RESULT QELAPI qelFreeDeque(QEL_DEQUE** ppDeque) {
    return qelkit::containers::releaseBlockRecord(ppDeque, false);
}

}  // extern "C"
