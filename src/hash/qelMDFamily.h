// MD4 and MD5 share one context layout and everything around the block
// transform: the 64-bit little-endian bit count, the partial block that the
// count implies, the padding and the digest output. Only the transform
// differs, so the traits take it as a parameter.
#pragma once

#include <cstddef>

#include "hash/qelDigest.h"

namespace qelkit::hash {

static_assert(sizeof(QEL_MD4) == sizeof(QEL_MD5) && offsetof(QEL_MD4, mState) == offsetof(QEL_MD5, mState) &&
                  offsetof(QEL_MD4, mBlock) == offsetof(QEL_MD5, mBlock) &&
                  offsetof(QEL_MD4, mFlags) == offsetof(QEL_MD5, mFlags),
              "MD4 and MD5 contexts share one layout");

// The transform of `count` consecutive 64-byte blocks into the four state words.
using MdBlocks = void (*)(uint32_t state[4], const uint8_t* blocks, size_t count);

inline constexpr uint8_t kMdFinished = 1;

// Bytes of the message in the partial block.
inline uint32_t mdBlockUsed(const QEL_MD5* c) { return (c->mCount[0] >> 3) & 63; }

template <MdBlocks Blocks>
struct MdTraits {
    using Context = QEL_MD5;
    static constexpr uint32_t kDigestSize = 16;
    static constexpr bool kRefusesUnfinished = false;

    static void init(Context* c) {
        c->mCount[0] = c->mCount[1] = 0;
        c->mState[0] = 0x67452301u;
        c->mState[1] = 0xefcdab89u;
        c->mState[2] = 0x98badcfeu;
        c->mState[3] = 0x10325476u;
        std::memset(c->mBlock, 0, sizeof c->mBlock);
        c->mFlags = 0;
    }

    static void load(Context* c, const uint8_t* src, uint32_t n) {
        if ((c->mFlags & kMdFinished) || n == 0) return;
        const uint32_t used = mdBlockUsed(c);
        addBitCount<2>(c->mCount, n);
        bufferedLoad<64>(c->mBlock, used, src, n,
                         [c](const uint8_t* p, size_t blocks) { Blocks(c->mState, p, blocks); });
    }

    static void final(Context* c) {
        if (c->mFlags & kMdFinished) return;
        padFinal<64, 8, std::endian::little>(c->mBlock, mdBlockUsed(c), c->mCount,
                                             [c](const uint8_t* p, size_t blocks) { Blocks(c->mState, p, blocks); });
        c->mFlags |= kMdFinished;
    }

    static bool finished(const Context* c) { return (c->mFlags & kMdFinished) != 0; }

    static void writeDigest(const Context* c, uint8_t* out) {
        for (int i = 0; i < 4; ++i) store32le(out + 4 * i, c->mState[i]);
    }
};

inline const QEL_MD5* asMd5(const QEL_MD4* c) { return reinterpret_cast<const QEL_MD5*>(c); }
inline QEL_MD5* asMd5(QEL_MD4* c) { return reinterpret_cast<QEL_MD5*>(c); }

}  // namespace qelkit::hash
