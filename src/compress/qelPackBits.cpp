// The library's PackBits variant: a control byte 0x80 + n is a run of n
// copies of the next byte, a control byte n below 0x80 is followed by n
// literal bytes; runs shorter than the caller's minimum stay literal.
#include <qelkit/qelcompress.h>
#include <qelkit/qelcore.h>

#include <cstring>

#include "compress/qelCodec.h"

namespace {

constexpr uint32_t kMaxPacket = 127;
constexpr uint32_t kRunFlag = 0x80;

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// True when one of the eight bytes of x is zero (no false negatives).
inline bool hasZeroByte(uint64_t x) {
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// Length of the run of bytes equal to s[0], at most `max` (max >= 1).
inline uint32_t runLength(const uint8_t* s, uint32_t max) {
    uint32_t n = 1;
    while (n < max && s[n] == s[0]) ++n;
    return n;
}

// The bytes of a literal packet starting at s (end: the source's end).
// A run is measured as the scan goes: it starts at 1, grows when a byte equals
// its successor and falls back to 1 when it does not; the source's last byte
// has no successor and ends any run. The scan stops once the run has reached
// minRun, and a run of minRun or more that ends the scan is given back to the
// next packet.
uint32_t literalLength(const uint8_t* s, const uint8_t* end, uint32_t minRun) {
    const uint32_t avail = uint32_t(end - s);
    const uint32_t steps = avail < kMaxPacket ? avail : kMaxPacket;
    uint32_t run = 1;
    uint32_t k = 0;
    while (k < steps) {
        // Eight steps without an equal neighbour leave the run at 1.
        if (run == 1 && k + 8 <= steps && s + k + 9 <= end &&
            !hasZeroByte(load64(s + k) ^ load64(s + k + 1))) {
            k += 8;
            continue;
        }
        if (s + k + 1 < end && s[k] == s[k + 1])
            ++run;
        else
            run = 1;
        ++k;
        if (run >= minRun) return k + 1 - run;
    }
    return k;
}

}  // namespace

extern "C" {

QEL_RLE* QELAPI qelAllocRLE(void) { return static_cast<QEL_RLE*>(qelAllocate(sizeof(QEL_RLE))); }

QEL_RESULT QELAPI qelFreeRLE(QEL_RLE** pp) {
    return qelkit::freeWiped(pp);
}

QEL_RESULT QELAPI qelRLEPackBitsEncode(QEL_RLE_PACKBITS_HEADER* header, void* dst,
                                       uint32_t dstSize, const void* src, uint32_t srcSize,
                                       uint32_t minRun) {
    if (header == nullptr || qelkit::codec::buffersBad(src, srcSize, dst, dstSize))
        return eqelArgumentError;
    // The destination's address range must not wrap.
    const auto address = reinterpret_cast<uintptr_t>(dst);
    if (sizeof(uintptr_t) == 4 ? qelCheckOverflowULONG(uint32_t(address), dstSize) != 0
                               : address + dstSize < address)
        return eqelFailed;
    const uint32_t run = minRun & 0xFF;
    // Twice the source always holds the packets; counted in 64 bits so that a
    // source of 2 GiB or more cannot pass with a small destination.
    if (uint64_t(dstSize) < 2 * uint64_t(srcSize) || run > kMaxPacket || run < 3)
        return eqelArgumentError;
    auto* out = static_cast<uint8_t*>(dst);
    if (srcSize == 0) {
        if (dstSize == 0) return eqelBufferTooSmall;
        out[0] = 0;
        header->mOriginSize = 0;
        header->mCompressedSize = 1;
        header->mMinRun = int32_t(run);
        return eqelSucceeded;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    const uint8_t* end = s + srcSize;
    uint8_t* o = out;
    while (s < end) {
        const uint32_t avail = uint32_t(end - s);
        const uint32_t count = runLength(s, avail < kMaxPacket ? avail : kMaxPacket);
        if (count >= run) {
            o[0] = uint8_t(kRunFlag + count);
            o[1] = s[0];
            o += 2;
            s += count;
            continue;
        }
        const uint32_t n = literalLength(s, end, run);
        *o++ = uint8_t(n);
        std::memcpy(o, s, n);
        o += n;
        s += n;
    }
    header->mOriginSize = srcSize;
    header->mCompressedSize = uint32_t(o - out);
    header->mMinRun = int32_t(run);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelRLEPackBitsDecode(const QEL_RLE_PACKBITS_HEADER* header, void* dst,
                                       uint32_t dstSize, const void* src, uint32_t srcSize) {
    if (header == nullptr || qelkit::codec::buffersBad(src, srcSize, dst, dstSize))
        return eqelArgumentError;
    if (dstSize < header->mOriginSize || srcSize < header->mCompressedSize ||
        header->mMinRun > int32_t(kMaxPacket) || header->mMinRun < 3)
        return eqelArgumentError;
    const auto* s = static_cast<const uint8_t*>(src);
    const uint8_t* end = s + srcSize;
    auto* out = static_cast<uint8_t*>(dst);
    const uint32_t total = header->mOriginSize;
    uint32_t pos = 0;
    while (s < end) {
        const uint32_t control = *s++;
        if (control >= kRunFlag) {
            if (s == end) return eqelFormatError;
            const uint32_t n = control - kRunFlag;
            const uint8_t b = *s++;
            if (n > total - pos) {
                if (total > pos) std::memset(out + pos, b, total - pos);
                return eqelFormatError;
            }
            if (n != 0) std::memset(out + pos, b, n);
            pos += n;
        } else {
            if (uint32_t(end - s) < control) return eqelFormatError;
            if (control > total - pos) {
                if (total > pos) std::memcpy(out + pos, s, total - pos);
                return eqelFormatError;
            }
            if (control != 0) std::memcpy(out + pos, s, control);
            pos += control;
            s += control;
        }
    }
    // Packets that end short of the size the header promises lost data.
    return pos == total ? eqelSucceeded : eqelFormatError;
}

}  // extern "C"
