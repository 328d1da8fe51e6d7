// LZSS over a 4,096-byte ring: greedy parse, matches found by binary search
// trees over the ring positions (one tree per first byte).
//
// The decoder does not keep a ring: a reference names an absolute ring
// position, which is a fixed distance back from the output byte it produces,
// so it is copied straight from earlier output in the destination (bytes from
// before the start of the output are the ring's initial zeros).
#include <qelkit/qelcompress.h>
#include <qelkit/qelcore.h>

#include <bit>
#include <cstring>

#include "compress/qelCodec.h"
#include "core/qelByteOrder.h"

namespace {

constexpr uint32_t N = QELKIT_LZSS_RING;
constexpr uint32_t F = QELKIT_LZSS_LOOKAHEAD;
constexpr uint32_t kThreshold = 2;  // matches of this length or shorter go out as literals
constexpr uint16_t kNil = uint16_t(N);
constexpr uint32_t kStart = N - F;  // the first write position

// Bytes 1-8 and 8-15 of a 16-byte string (byte 0 is equal within a tree) as
// big-endian words, so that comparing words compares the strings; the ring's
// mirrored tail keeps both loads inside it.
struct Key {
    uint64_t head, tail;
};

inline Key keyAt(const uint8_t* p) { return {qelkit::load64be(p + 1), qelkit::load64be(p + 8)}; }

// The first byte at which the strings differ (from byte 1 on), or F when they
// are equal; *less is whether the key's byte is the smaller there.
inline uint32_t commonLength(const Key& key, const uint8_t* b, bool* less) {
    const uint64_t head = qelkit::load64be(b + 1);
    if (head != key.head) {
        *less = key.head < head;
        return 1 + uint32_t(std::countl_zero(key.head ^ head)) / 8;
    }
    const uint64_t tail = qelkit::load64be(b + 8);
    if (tail != key.tail) {
        *less = key.tail < tail;
        return 8 + uint32_t(std::countl_zero(key.tail ^ tail)) / 8;
    }
    return F;
}

void initTrees(QEL_LZSS* p) {
    for (uint32_t i = N + 1; i <= N + 256; ++i) p->mLarger[i] = kNil;
    for (uint32_t i = 0; i < N; ++i) p->mParent[i] = kNil;
}

void insertNode(QEL_LZSS* p, uint32_t r) {
    uint16_t* parent = p->mParent;
    uint16_t* smaller = p->mSmaller;
    uint16_t* larger = p->mLarger;
    const Key key = keyAt(&p->mRing[r]);
    smaller[r] = larger[r] = kNil;
    uint32_t best = 0;
    uint32_t position = p->mMatchPosition;
    // Both children of a node are fetched with its string, so that the step
    // down waits for one load instead of two.
    uint32_t above = N + 1 + p->mRing[r];  // a root: only its larger link is used
    bool less = false;
    uint32_t node = larger[above];
    for (;;) {
        if (node == kNil) {
            (less ? smaller : larger)[above] = uint16_t(r);
            parent[r] = uint16_t(above);
            p->mMatchPosition = position;
            p->mMatchLength = best;
            return;
        }
        const uint32_t left = smaller[node];
        const uint32_t right = larger[node];
        const uint32_t i = commonLength(key, &p->mRing[node], &less);
        if (i > best) {
            position = node;
            best = i;
            if (i >= F) break;
        }
        above = node;
        node = less ? left : right;
    }
    p->mMatchPosition = position;
    p->mMatchLength = best;
    // The same string: r takes the node's place, the older position leaves.
    parent[r] = parent[node];
    smaller[r] = smaller[node];
    larger[r] = larger[node];
    parent[smaller[node]] = uint16_t(r);
    parent[larger[node]] = uint16_t(r);
    if (larger[parent[node]] == node)
        larger[parent[node]] = uint16_t(r);
    else
        smaller[parent[node]] = uint16_t(r);
    parent[node] = kNil;
}

void deleteNode(QEL_LZSS* p, uint32_t node) {
    uint16_t* parent = p->mParent;
    uint16_t* smaller = p->mSmaller;
    uint16_t* larger = p->mLarger;
    if (parent[node] == kNil) return;
    uint32_t q;
    if (larger[node] == kNil) {
        q = smaller[node];
    } else if (smaller[node] == kNil) {
        q = larger[node];
    } else {
        q = smaller[node];
        if (larger[q] != kNil) {
            do q = larger[q]; while (larger[q] != kNil);
            larger[parent[q]] = smaller[q];
            parent[smaller[q]] = parent[q];
            smaller[q] = smaller[node];
            parent[smaller[node]] = uint16_t(q);
        }
        larger[q] = larger[node];
        parent[larger[node]] = uint16_t(q);
    }
    parent[q] = parent[node];
    if (larger[parent[node]] == node)
        larger[parent[node]] = uint16_t(q);
    else
        smaller[parent[node]] = uint16_t(q);
    parent[node] = kNil;
}

// One flag byte and up to eight items, checked against the limits before it
// goes to the destination.
struct Group {
    uint8_t bytes[1 + 2 * 8];
    uint32_t size = 1;
    uint32_t mask = 1;
};

}  // namespace

extern "C" {

QEL_LZSS* QELAPI qelAllocLZSS(void) {
    return static_cast<QEL_LZSS*>(qelAllocate(sizeof(QEL_LZSS)));
}

QEL_RESULT QELAPI qelFreeLZSS(QEL_LZSS** pp) {
    return qelkit::freeWiped(pp);
}

QEL_RESULT QELAPI qelLZSSEncode(QEL_LZSS* p, QEL_LZSS_HEADER* header, void* dst,
                                uint32_t dstSize, const void* src, uint32_t srcSize,
                                uint32_t limit, uint32_t signature) {
    if (p == nullptr || header == nullptr || qelkit::codec::buffersBad(src, srcSize, dst, dstSize))
        return eqelArgumentError;
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    uint8_t* ring = p->mRing;
    uint32_t taken = 0;  // source bytes read so far
    uint32_t count = 0;  // compressed bytes so far

    initTrees(p);
    std::memset(ring, 0, sizeof p->mRing);
    uint32_t s = 0;
    uint32_t r = kStart;
    uint32_t len = 0;
    while (len < F && taken < srcSize) ring[r + len++] = in[taken++];
    if (len == 0) {
        header->mSignature = signature;
        header->mOriginSize = 0;
        header->mCompressedSize = 0;
        return eqelSucceeded;
    }
    for (uint32_t i = 1; i <= F; ++i) insertNode(p, r - i);
    insertNode(p, r);

    Group group;
    group.bytes[0] = 0;
    // Adds the group's size to the count and copies it, unless the count
    // reaches the limit (tested first) or the destination's size.
    auto emit = [&]() -> QEL_RESULT {
        count += group.size;
        if (count >= limit) return eqelNotProcessed;
        if (count >= dstSize) return eqelBufferTooSmall;
        std::memcpy(out + count - group.size, group.bytes, group.size);
        group.bytes[0] = 0;
        group.size = 1;
        group.mask = 1;
        return eqelSucceeded;
    };
    do {
        uint32_t matchLength = p->mMatchLength;
        if (matchLength > len) matchLength = len;
        if (matchLength <= kThreshold) {
            matchLength = 1;
            group.bytes[0] |= uint8_t(group.mask);
            group.bytes[group.size++] = ring[r];
        } else {
            const uint32_t pos = p->mMatchPosition;
            group.bytes[group.size++] = uint8_t(pos);
            group.bytes[group.size++] = uint8_t(((pos >> 4) & 0xF0) | (matchLength - (kThreshold + 1)));
        }
        group.mask <<= 1;
        if (group.mask == 0x100) {
            const QEL_RESULT res = emit();
            if (QELKIT_FAILED(res)) return res;
        }
        uint32_t i = 0;
        for (; i < matchLength && taken < srcSize; ++i) {
            const uint8_t c = in[taken++];
            deleteNode(p, s);
            ring[s] = c;
            if (s < F - 1) ring[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            insertNode(p, r);
        }
        for (; i < matchLength; ++i) {
            deleteNode(p, s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) insertNode(p, r);
        }
    } while (len > 0);
    if (group.size > 1) {
        const QEL_RESULT res = emit();
        if (QELKIT_FAILED(res)) return res;
    }
    header->mSignature = signature;
    header->mOriginSize = srcSize;
    header->mCompressedSize = count;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelLZSSDecode(QEL_LZSS* p, const QEL_LZSS_HEADER* header, void* dst,
                                uint32_t dstSize, const void* src, uint32_t srcSize,
                                uint32_t signature) {
    if (p == nullptr || header == nullptr || qelkit::codec::buffersBad(src, srcSize, dst, dstSize))
        return eqelArgumentError;
    const uint32_t total = header->mOriginSize;
    if (total > dstSize) return eqelBufferTooSmall;
    if (header->mSignature != signature) return eqelFailed;
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    uint32_t at = 0;   // source bytes consumed
    uint32_t pos = 0;  // output bytes written
    uint32_t flags = 0;
    while (pos < total) {
        if ((flags & 0x100) == 0) {
            if (at == srcSize) return eqelFormatError;
            flags = 0xFF00u | in[at++];
        }
        const bool literal = flags & 1;
        flags >>= 1;
        if (literal) {
            if (at == srcSize) return eqelFormatError;
            out[pos++] = in[at++];
            continue;
        }
        if (srcSize - at < 2) return eqelFormatError;
        const uint32_t ringPos = in[at] | (uint32_t(in[at + 1] & 0xF0) << 4);
        uint32_t n = (in[at + 1] & 0x0F) + kThreshold + 1;
        at += 2;
        if (n > total - pos) n = total - pos;
        // The ring position's distance back from the byte being written; the
        // write position itself holds the byte 4,096 back.
        uint32_t distance = (kStart + pos - ringPos) & (N - 1);
        if (distance == 0) distance = N;
        uint32_t i = 0;
        for (; i < n && pos < distance; ++i) out[pos++] = 0;  // the ring's initial zeros
        if (i == n) continue;
        uint8_t* d = out + pos;
        const uint8_t* from = d - distance;
        const uint32_t m = n - i;
        if (distance >= m)
            std::memcpy(d, from, m);
        else
            for (uint32_t k = 0; k < m; ++k) d[k] = from[k];
        pos += m;
    }
    return eqelSucceeded;
}

}  // extern "C"
