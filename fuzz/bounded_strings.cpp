// The bounded copy, append and compare family on arbitrary destinations:
// every member must stay inside the buffers it is given, whatever the stated
// lengths and counts, and the string members must leave a terminated text
// whenever they report success.
//
// Input: one byte choosing the member, the destination size, the stated
// length and the count (one byte each, so that the interesting small values
// come up often), then the destination's bytes and the source text, split at
// the first 0xFF byte. Every buffer is a heap block of exactly its size, so
// AddressSanitizer sees the first byte read or written beyond it.
#include <qelkit/qelcore.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// A heap block of exactly n bytes (malloc(0) gives a block ASan treats as empty).
struct Block {
    uint8_t* p;
    explicit Block(size_t n) : p(static_cast<uint8_t*>(std::malloc(n ? n : 1))) {}
    ~Block() { std::free(p); }
};

bool terminatedWithin(const uint8_t* p, uint32_t size) { return size != 0 && std::memchr(p, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t member = data[0] % 13;
    const uint32_t dstSize = data[1] % 48;
    const uint32_t length = data[2];
    uint32_t count = data[3];
    data += 4;
    size -= 4;
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
    const size_t dstBytes = split ? size_t(split - data) : size;
    const uint8_t* srcBytes = split ? split + 1 : data + size;
    const size_t srcLength = data + size - srcBytes;

    // The destination: the input's bytes, repeated or cut to its size, with
    // no terminator unless the input has one.
    Block dst(dstSize);
    for (uint32_t i = 0; i < dstSize; ++i) dst.p[i] = dstBytes ? data[i % dstBytes] : 'd';
    std::vector<uint8_t> before(dst.p, dst.p + dstSize);
    // The source: its bytes and a terminator (the family reads text sources
    // up to their terminator or the count, whichever comes first).
    Block src(srcLength + 1);
    std::memcpy(src.p, srcBytes, srcLength);
    src.p[srcLength] = 0;
    auto* d = reinterpret_cast<char*>(dst.p);
    const auto* s = reinterpret_cast<const char*>(src.p);
    // Byte sources hold exactly count bytes.
    const uint32_t byteCount = count % (srcLength + 1);

    QEL_RESULT r = eqelFailed;
    switch (member) {
        case 0: r = qel_memcpy(d, dstSize, s, byteCount); break;
        case 1: r = qel_memcpy_zc(d, dstSize, s, byteCount); break;
        case 2: {
            // Overlapping move inside the destination itself.
            const uint32_t from = dstSize ? length % dstSize : 0;
            const uint32_t n = dstSize ? count % (dstSize - from + 1) : 0;
            r = qel_memmove(d, dstSize, d + from, n);
            check(r == eqelSucceeded);
            return 0;
        }
        case 3: r = qel_strcpy(d, dstSize, s, count); break;
        case 4: r = qel_strcpy_amap(d, dstSize, s, count); break;
        case 5: r = qel_strcpy_amap2(d, dstSize, s); break;
        case 6: r = qel_strcat(d, dstSize, length, s, count); break;
        case 7: r = qel_strcat2(d, dstSize, s); break;
        case 8: r = qel_strcat_amap(d, dstSize, length, s, count); break;
        case 9: r = qel_strcat_amap2(d, dstSize, s); break;
        case 10: {
            // Wide append: the destination and source as 16-bit units.
            const uint32_t units = dstSize / 2;
            Block wdst(units * 2);
            std::memcpy(wdst.p, dst.p, units * 2);
            const size_t srcUnits = srcLength / 2;
            Block wsrc((srcUnits + 1) * 2);
            std::memcpy(wsrc.p, src.p, srcUnits * 2);
            std::memset(wsrc.p + srcUnits * 2, 0, 2);
            r = qel_wcscat2(reinterpret_cast<uint16_t*>(wdst.p), units * 2,
                            reinterpret_cast<const uint16_t*>(wsrc.p));
            return 0;
        }
        case 11: r = qel_memcmp(d, dstSize, s, byteCount); return 0;
        case 12: r = qel_strcmp(d, dstSize, s, byteCount); return 0;
    }

    const bool changed = dstSize != 0 && std::memcmp(before.data(), dst.p, dstSize) != 0;
    switch (member) {
        case 0:
        case 1:
            if (r == eqelSucceeded) check(std::memcmp(dst.p, src.p, byteCount) == 0);
            else check(!changed);
            break;
        case 3:
        case 6:
        case 7:
            // Success leaves a terminated text; a refusal writes nothing.
            if (r == eqelSucceeded) check(terminatedWithin(dst.p, dstSize));
            else check(r == eqelFailed && !changed);
            break;
        case 4:
        case 5:
            if (dstSize != 0) check(terminatedWithin(dst.p, dstSize));
            break;
        case 8:
        case 9:
            // Appending never removes a terminator the destination had.
            if (terminatedWithin(before.data(), dstSize)) check(terminatedWithin(dst.p, dstSize));
            else check(!changed);
            break;
    }
    return 0;
}
