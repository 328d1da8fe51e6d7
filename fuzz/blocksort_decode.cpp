// Block-sort inverse on any last column and any primary index.
#include <qelkit/qelkit.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    QEL_BLOCKSORT_INFO info{uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2], nullptr};
    std::vector<uint8_t> buf(data + 3, data + size);
    if (data[3] & 1) info.mPrimaryIndex %= uint32_t(buf.size());
    qelBlockSortDecode(buf.data(), uint32_t(buf.size()), &info);
    return 0;
}
