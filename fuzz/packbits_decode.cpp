// PackBits decoder on hostile data: two bytes of origin size, then packets.
#include <qelkit/qelkit.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t origin = uint32_t(data[0]) << 8 | data[1];
    std::vector<uint8_t> src(data + 2, data + size);
    std::vector<uint8_t> dst(origin);
    QEL_RLE_PACKBITS_HEADER h{origin, uint32_t(src.size()), 3};
    qelRLEPackBitsDecode(&h, dst.data(), origin, src.data(), uint32_t(src.size()));
    return 0;
}
