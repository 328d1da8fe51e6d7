// Refilling two same-object pools side by side, for records that always take
// one block from each (a tree node and its key).
#pragma once

#include <qelkit/qelcontainers.h>

namespace qelkit::containers {

enum class PairRefill { kNotNeeded, kDone, kOutOfMemory };

// When both free lists are empty, both pools take the library's heap and
// share a reserve count, refills both with blocks allocated alternately, so
// that the k-th block of one lies next to the k-th block of the other: a
// search then finds a node and its key in neighbouring cache lines. Out of
// memory leaves both pools as they were.
PairRefill refillSideBySide(QEL_SAME_OBJECT_POOL* a, QEL_SAME_OBJECT_POOL* b);

}  // namespace qelkit::containers
