// The keystream protocol that SNOW 2.0 and HC-256 share: a record buffers one
// block of sixteen 32-bit keystream words and hands it out as one continuous
// byte sequence, a byte at a time or XORed onto caller data, with whole
// 64-byte stretches done word by word.
//
// Byte order: byte 4k+j of the block is bits 8j..8j+7 of word k, on every
// host, so the bytes are the storage order of little-endian words.
#pragma once

#include <qelkit/qelcore.h>
#include <qelkit/qeldefs.h>

#include <cstdint>
#include <cstring>

#include "core/qelHeap.h"
#include "core/qelByteOrder.h"

namespace qelkit::crypt {

constexpr uint32_t kKeystreamBlockBytes = 64;

// XORs one block of keystream words onto 64 bytes of data.
inline void xorBlock(uint8_t* data, const uint32_t* words) {
    for (uint32_t k = 0; k < 16; ++k) store32le(data + 4 * k, load32le(data + 4 * k) ^ words[k]);
}

// Record: has uint32_t mKeystream[16] and an unsigned mRemain (0..64).
// Refill(record) generates the next block into mKeystream.
// XorBlocks(record, data, n), when given, does what n rounds of
// "xorBlock(data, mKeystream); data += 64; Refill(record)" do, faster.
template <class Record, void (*Refill)(Record*)>
void xorBlocksOneByOne(Record* r, uint8_t* data, size_t blocks) {
    for (size_t b = 0; b < blocks; ++b, data += kKeystreamBlockBytes) {
        xorBlock(data, r->mKeystream);
        Refill(r);
    }
}

template <class Record, void (*Refill)(Record*),
          void (*XorBlocks)(Record*, uint8_t*, size_t) = xorBlocksOneByOne<Record, Refill>>
struct Keystream {
    static void refill(Record* r) {
        Refill(r);
        r->mRemain = kKeystreamBlockBytes;
    }

    static uint8_t takeByte(Record* r) {
        const uint32_t i = kKeystreamBlockBytes - r->mRemain;
        --r->mRemain;
        return static_cast<uint8_t>(r->mKeystream[i >> 2] >> (8 * (i & 3)));
    }

    static uint8_t process(Record* r) {
        if (r->mRemain == 0) refill(r);
        return takeByte(r);
    }

    // Whole blocks while more than a block is left and the block is fresh or
    // used up; otherwise the bytes left in the block, in order. A block that
    // runs out is refilled at once unless whole blocks follow, so a call with
    // data never leaves mRemain at 0.
    static void apply(Record* r, uint8_t* data, uint32_t length) {
        while (length > 0) {
            if (length > kKeystreamBlockBytes &&
                (r->mRemain == kKeystreamBlockBytes || r->mRemain == 0)) {
                if (r->mRemain == 0) refill(r);
                const uint32_t blocks = (length - 1) / kKeystreamBlockBytes;
                XorBlocks(r, data, blocks);
                data += size_t(blocks) * kKeystreamBlockBytes;
                length -= blocks * kKeystreamBlockBytes;
                continue;
            }
            if (r->mRemain == 0) refill(r);
            const uint32_t k = length < r->mRemain ? length : uint32_t(r->mRemain);
            xorBytes(r, data, k);
            data += k;
            length -= k;
            if (r->mRemain == 0 && length <= kKeystreamBlockBytes) refill(r);
        }
    }

    // The next k bytes of the block (k no more than mRemain), as takeByte
    // would hand them out one by one.
    static void xorBytes(Record* r, uint8_t* data, uint32_t k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Little-endian words in storage order are the keystream bytes.
        const auto* ks = reinterpret_cast<const uint8_t*>(r->mKeystream) + (kKeystreamBlockBytes - r->mRemain);
        for (uint32_t i = 0; i < k; ++i) data[i] ^= ks[i];
        r->mRemain = static_cast<decltype(r->mRemain)>(r->mRemain - k);
#else
        for (uint32_t i = 0; i < k; ++i) data[i] ^= takeByte(r);
#endif
    }

    // The record holds key-derived state: cleared before it goes back.
    static QEL_RESULT release(Record** pp) { return qelkit::freeWiped(pp); }

    static QEL_RESULT encrypt(Record* r, void* dst, uint32_t dstSize, const void* src, uint32_t srcLength) {
        if (dstSize < srcLength) return eqelArgumentError;
        if (dst != src) std::memcpy(dst, src, srcLength);
        apply(r, static_cast<uint8_t*>(dst), srcLength);
        return eqelSucceeded;
    }
};

}  // namespace qelkit::crypt
