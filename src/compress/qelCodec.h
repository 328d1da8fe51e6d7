// What the codecs share: the test of their buffer arguments and the release
// of a record that owns nothing.
#pragma once

#include <qelkit/qelcore.h>

#include <cstdint>

namespace qelkit::codec {

// A null buffer is an argument error unless its size is 0.
inline bool buffersBad(const void* src, uint32_t srcSize, const void* dst, uint32_t dstSize) {
    return (src == nullptr && srcSize != 0) || (dst == nullptr && dstSize != 0);
}

// The one body of the release functions of the records without parts:
// eqelFailed for a null address or pointer.
template <class Record>
QEL_RESULT releaseRecord(Record** pp) {
    if (pp == nullptr || *pp == nullptr) return eqelFailed;
    return qelFree(pp);
}

}  // namespace qelkit::codec
