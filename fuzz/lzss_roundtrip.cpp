// LZSS encoder: the input must come back exactly.
#include <qelkit/qelkit.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// The encoder and decoder share one static object, so whatever state an input leaves in it is
// carried into the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QEL_LZSS* lzss = qelAllocLZSS();
    const uint32_t n = uint32_t(size);
    // An eighth more than the input plus 8: n = 16 gives 26, and n = 0 still gives 8.
    std::vector<uint8_t> packed(n * 9 / 8 + 8);
    QEL_LZSS_HEADER h{};
    if (qelLZSSEncode(lzss, &h, packed.data(), uint32_t(packed.size()), data, n, 0xFFFFFFFFu, 3) !=
        eqelSucceeded)
        abort();
    std::vector<uint8_t> out(n);
    if (qelLZSSDecode(lzss, &h, out.data(), n, packed.data(), h.mCompressedSize, 3) != eqelSucceeded ||
        (n && memcmp(out.data(), data, n) != 0))
        abort();
    return 0;
}
