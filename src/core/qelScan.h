// The library's own scan for a string's terminator.
#pragma once

#include <cstddef>

namespace qelkit {

// The index of the first zero byte among the first limit bytes of s, or limit
// when there is none: strnlen, on vector registers wherever the build has
// SSE2, since some C run times (Wine's among them) walk it byte by byte. The
// bytes of s are read only up to the first zero byte or the limit, whichever
// comes first, as far as the page size can tell.
size_t terminatorWithin(const char* s, size_t limit);

}  // namespace qelkit
