// LZW encoder: the input (after an option byte) must come back exactly.
#include <qelkit/qelkit.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t option = data[0] & 3;
    const uint8_t* src = data + 1;
    const uint32_t n = uint32_t(size - 1);
    static QEL_LZW* lzw = qelAllocLZW(16);
    std::vector<uint8_t> packed(n * 2 + 8);
    QEL_LZW_HEADER h{};
    if (qelLZWEncode(lzw, &h, packed.data(), uint32_t(packed.size()), src, n, 0, 9, option) != eqelSucceeded)
        abort();
    std::vector<uint8_t> out(n);
    if (qelLZWDecode(lzw, &h, out.data(), n, packed.data(), h.mCompressedSize, 9) != eqelSucceeded ||
        memcmp(out.data(), src, n) != 0)
        abort();
    return 0;
}
