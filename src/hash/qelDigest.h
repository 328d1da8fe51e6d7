// What the digest families share: byte-order loads and stores, the text form,
// the buffering of partial blocks and the nine-operation protocol. Each family
// describes itself in a small traits struct; the exported functions are thin
// forwarders to DigestProtocol<Traits>.
#pragma once

#include <qelkit/qelcore.h>
#include <qelkit/qelhash.h>

#include "core/qelHeap.h"
#include "core/qelByteOrder.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qelkit::hash {

// Writes the 2n lowercase hexadecimal characters of n bytes and a zero byte.
void formatHex(const uint8_t* bytes, uint32_t n, char* text);

// ---- partial blocks

// Appends n bytes to a block-buffered message: fills the partial block of
// `used` bytes, hands each complete block to blocks(p, count), whole blocks of
// the input straight from the caller's memory, and keeps the tail. Returns the
// new number of bytes in the partial block.
template <uint32_t B, class Blocks>
inline uint32_t bufferedLoad(uint8_t* block, uint32_t used, const uint8_t* src, uint32_t n,
                             Blocks&& blocks) {
    if (used != 0) {
        const uint32_t room = B - used;
        if (n < room) {
            std::memcpy(block + used, src, n);
            return used + n;
        }
        std::memcpy(block + used, src, room);
        blocks(block, size_t(1));
        src += room;
        n -= room;
    }
    if (n >= B) {
        blocks(src, size_t(n / B));
        src += n - n % B;
        n %= B;
    }
    if (n != 0) std::memcpy(block, src, n);
    return n;
}

// ---- the message length

// Adds the 8n bits of n more bytes to a bit count of Words 32-bit words,
// least significant first; the count wraps at its width.
template <uint32_t Words>
inline void addBitCount(uint32_t* count, uint32_t n) {
    const uint32_t low = count[0] + (n << 3);
    uint32_t carry = uint32_t(low < count[0]) + (n >> 29);
    count[0] = low;
    for (uint32_t i = 1; i < Words && carry != 0; ++i) {
        count[i] += carry;
        carry = count[i] < carry ? 1 : 0;
    }
}

// ---- padding

// The end of every message of the MD and SHA block family: 0x80, zeros, and
// the message's bit count in the last L bytes of a block, one block more when
// fewer than L bytes are free behind the 0x80. count holds the bit count as
// L / 4 words, least significant first; MD writes the field little-endian,
// SHA big-endian. Hands the one or two blocks to blocks(p, count) and returns
// the number of bytes the padding added (for records whose count goes on as
// if the padding had been loaded).
template <uint32_t B, uint32_t L, std::endian Order, class Blocks>
inline uint32_t padFinal(const uint8_t* block, uint32_t used, const uint32_t* count, Blocks&& blocks) {
    static_assert(L % 4 == 0 && L < B);
    uint8_t tail[2 * B] = {};
    std::memcpy(tail, block, used);
    tail[used] = 0x80;
    const uint32_t length = used < B - L ? B : 2 * B;
    uint8_t* field = tail + length - L;
    for (uint32_t i = 0; i < L / 4; ++i) {
        if constexpr (Order == std::endian::little)
            store32le(field + 4 * i, count[i]);
        else
            store32be(field + L - 4 - 4 * i, count[i]);
    }
    blocks(static_cast<const uint8_t*>(tail), size_t(length / B));
    return length - used;
}

// ---- the nine operations

// Traits of a family:
//   Context, kDigestSize, kRefusesUnfinished (the SHA family),
//   init(Context*), load(Context*, const uint8_t*, uint32_t), final(Context*),
//   finished(const Context*), writeDigest(const Context*, uint8_t* out).
template <class Traits>
struct DigestProtocol {
    using Context = typename Traits::Context;
    static constexpr uint32_t kDigestSize = Traits::kDigestSize;
    static constexpr uint32_t kTextSize = 2 * kDigestSize + 1;

    static Context* alloc() {
        auto* context = static_cast<Context*>(qelAllocate(sizeof(Context)));
        if (context != nullptr) Traits::init(context);
        return context;
    }

    static QEL_RESULT digest(const Context* context, void* dst, uint32_t dstSize) {
        if (dstSize < kDigestSize) return eqelBufferTooSmall;
        if (Traits::kRefusesUnfinished && !Traits::finished(context)) return eqelLogicError;
        Traits::writeDigest(context, static_cast<uint8_t*>(dst));
        return eqelSucceeded;
    }

    // Exactly kTextSize bytes land in dst, whatever dstSize is.
    static QEL_RESULT digestStr(const Context* context, char* dst, uint32_t dstSize) {
        if (dstSize < kTextSize) return eqelBufferTooSmall;
        if (Traits::kRefusesUnfinished && !Traits::finished(context)) return eqelLogicError;
        uint8_t bytes[kDigestSize];
        Traits::writeDigest(context, bytes);
        char text[kTextSize];
        formatHex(bytes, kDigestSize, text);
        return qel_strcpy(dst, dstSize, text, kTextSize - 1);
    }

    static QEL_RESULT finalDigest(Context* context, void* dst, uint32_t dstSize) {
        Traits::final(context);
        return digest(context, dst, dstSize);
    }

    static QEL_RESULT finalDigestStr(Context* context, char* dst, uint32_t dstSize) {
        Traits::final(context);
        return digestStr(context, dst, dstSize);
    }
};

}  // namespace qelkit::hash
