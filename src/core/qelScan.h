// The library's own scans of byte areas: a string's terminator, equality.
#pragma once

#include <cstddef>

namespace qelkit {

// The index of the first zero byte among the first limit bytes of s, or limit
// when there is none: strnlen, on the library's own vector loop on Windows,
// whose C run times (Wine's among them) may walk it byte by byte. The
// bytes of s are read only up to the first zero byte or the limit, whichever
// comes first, as far as the page size can tell; with a zero limit nothing is
// read, and s may be null.
size_t terminatorWithin(const char* s, size_t limit);

// Whether the first n bytes of a and b agree: memcmp's test for equality,
// on the library's own vector loop on Windows, for the same reason.
// Unlike equalConstantTime, it stops at the first difference.
bool bytesEqual(const void* a, const void* b, size_t n);

}  // namespace qelkit
