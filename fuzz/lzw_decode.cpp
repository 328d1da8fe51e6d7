// LZW decoder on hostile data: the header's sizes and option come from the
// input, then the compressed bytes. The decoder must stay inside src and dst.
#include <qelkit/qelkit.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint32_t origin = uint32_t(data[0]) << 8 | data[1];
    const uint32_t dstSize = uint32_t(data[2]) << 8 | data[3];
    const uint32_t option = data[4] & 3;
    static QEL_LZW* lzw = qelAllocLZW(64);
    // Copies of exactly the given sizes, so that any overrun is seen.
    std::vector<uint8_t> src(data + 5, data + size);
    std::vector<uint8_t> dst(dstSize);
    QEL_LZW_HEADER h{1, origin, uint32_t(src.size()), option};
    qelLZWDecode(lzw, &h, dst.data(), dstSize, src.data(), uint32_t(src.size()), 1);
    return 0;
}
