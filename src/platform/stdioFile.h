// Buffered standard files for code that uses each FILE from one thread at a
// time (the generic stream): transfers and indicator tests without the run
// time's per-call lock, where the C library has such forms, else the
// standard calls. Only the C library's <cstdio> is needed.
#pragma once

#include <cstddef>
#include <cstdio>

namespace qelkit::platform::stdio {

#if defined(__GLIBC__)
inline size_t read(void* buf, size_t n, FILE* f) { return fread_unlocked(buf, 1, n, f); }
inline size_t write(const void* data, size_t n, FILE* f) { return fwrite_unlocked(data, 1, n, f); }
inline bool error(FILE* f) { return ferror_unlocked(f) != 0; }
inline bool atEnd(FILE* f) { return feof_unlocked(f) != 0; }
#else
inline size_t read(void* buf, size_t n, FILE* f) { return std::fread(buf, 1, n, f); }
inline size_t write(const void* data, size_t n, FILE* f) { return std::fwrite(data, 1, n, f); }
inline bool error(FILE* f) { return std::ferror(f) != 0; }
inline bool atEnd(FILE* f) { return std::feof(f) != 0; }
#endif

}  // namespace qelkit::platform::stdio
