// LZSS decoder on hostile data: two bytes of origin size, then the groups.
#include <qelkit/qelkit.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t origin = uint32_t(data[0]) << 8 | data[1];
    static QEL_LZSS* lzss = qelAllocLZSS();
    std::vector<uint8_t> src(data + 2, data + size);
    std::vector<uint8_t> dst(origin);
    QEL_LZSS_HEADER h{7, origin, uint32_t(src.size())};
    qelLZSSDecode(lzss, &h, dst.data(), origin, src.data(), uint32_t(src.size()), 7);
    return 0;
}
