// MD5 and MD4 inside the library: the block transforms and the traits that
// the exported functions forward to.
#pragma once

#include "core/qelCpuFeatures.h"
#include "hash/qelMDFamily.h"

namespace qelkit::hash {

void md5Blocks(uint32_t state[4], const uint8_t* blocks, size_t count);
void md4Blocks(uint32_t state[4], const uint8_t* blocks, size_t count);

using Md5 = MdTraits<md5Blocks>;
using Md4 = MdTraits<md4Blocks>;
// MD4 reads its digest through the MD5 operations.
using Md5Protocol = DigestProtocol<Md5>;

// Transforms `count` block pairs: block i of p1 into state1, of p2 into state2.
using Md5PairBlocks = void (*)(uint32_t state1[4], const uint8_t* p1, uint32_t state2[4], const uint8_t* p2,
                               size_t count);
// Every pair transform, fastest first, the portable one (two single
// transforms) last.
extern const CodePath<Md5PairBlocks> kMd5PairPaths[2];

// The two-stream load behind qelMD5LoadDouble, for n bytes of each input.
void md5LoadPair(QEL_MD5* c1, const uint8_t* src1, QEL_MD5* c2, const uint8_t* src2, uint32_t n);

}  // namespace qelkit::hash
