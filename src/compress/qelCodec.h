// What the codecs share: the test of their buffer arguments.
#pragma once

#include <qelkit/qelcore.h>

#include <cstdint>

#include "core/qelHeap.h"

namespace qelkit::codec {

// A null buffer is an argument error unless its size is 0.
inline bool buffersBad(const void* src, uint32_t srcSize, const void* dst, uint32_t dstSize) {
    return (src == nullptr && srcSize != 0) || (dst == nullptr && dstSize != 0);
}

}  // namespace qelkit::codec
