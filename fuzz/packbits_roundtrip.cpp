// PackBits encoder: after a minRun byte, the input must come back exactly.
#include <qelkit/qelkit.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Keeps minRun within 3 to 127: a first byte of 200 gives 3 + 75 = 78.
    const uint32_t minRun = 3 + data[0] % 125;
    const uint8_t* src = data + 1;
    const uint32_t n = uint32_t(size - 1);
    // The extra byte keeps the destination non-empty when n is 0.
    std::vector<uint8_t> packed(n * 2 + 1);
    QEL_RLE_PACKBITS_HEADER h{};
    if (qelRLEPackBitsEncode(&h, packed.data(), uint32_t(packed.size()), src, n, minRun) != eqelSucceeded)
        abort();
    std::vector<uint8_t> out(n);
    // With n of 0, out.data() may be null, so the comparison is skipped.
    if (qelRLEPackBitsDecode(&h, out.data(), n, packed.data(), h.mCompressedSize) != eqelSucceeded ||
        (n && memcmp(out.data(), src, n) != 0))
        abort();
    return 0;
}
