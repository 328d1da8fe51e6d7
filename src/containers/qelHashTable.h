// The st_ table's private side, as far as the tests look at it.
#pragma once

#include <qelkit/qelcontainers.h>

namespace qelkit::st {

// Whether a table's index agrees with its chains: one slot for every linked
// entry and for nothing else, each with its entry's stored hash, reachable
// from its home slot, marked shared exactly when another slot has its hash.
// kNone: the table has no index at the moment (memory for it ran out) and
// answers from the chains alone.
enum class IndexState { kInStep, kNone, kOutOfStep };
IndexState indexState(const QEL_ST_TABLE* table);

}  // namespace qelkit::st
