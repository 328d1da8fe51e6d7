// Internal pieces of the 64-bit file.
#pragma once

#include <qelkit/qelio.h>

extern "C" {

// A record opened with qelFile64Open, or null (nothing left allocated).
QEL_FILE64* QELAPI qelAllocFile64(uint32_t flags, const char* path);

// A record over a descriptor the library opened itself, which it then owns;
// null (the descriptor left open) without memory.
QEL_FILE64* QELAPI qelAllocFile64OverDescriptor(int32_t descriptor);

}  // extern "C"
