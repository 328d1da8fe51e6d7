// LZW on one object that serves call after call: the input is a sequence of
// calls, each a control byte, a two-byte length and that many source bytes.
// Every encode (empty sources and too-small destinations included) and every
// decode of damaged data must give on the long-lived object what it gives on
// a new one, and every encode that succeeds must come back exactly.
#include <qelkit/qelkit.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSig = 9;

struct Encoded {
    QEL_RESULT result;
    QEL_LZW_HEADER header;
    std::vector<uint8_t> dst;
};

Encoded encode(QEL_LZW* p, const uint8_t* src, uint32_t n, uint32_t dstSize, int32_t option) {
    Encoded e{eqelFailed, {}, std::vector<uint8_t>(dstSize + 1, 0xEE)};
    e.result = qelLZWEncode(p, &e.header, e.dst.data(), dstSize, src, n, 0, kSig, option);
    return e;
}

bool same(const Encoded& a, const Encoded& b) {
    return a.result == b.result && std::memcmp(&a.header, &b.header, sizeof a.header) == 0 &&
           a.dst == b.dst;
}

QEL_RESULT decode(QEL_LZW* p, const QEL_LZW_HEADER& h, const std::vector<uint8_t>& src,
                  std::vector<uint8_t>& out) {
    out.assign(h.mOriginSize + 1, 0xEE);
    return qelLZWDecode(p, &h, out.data(), h.mOriginSize, src.data(), uint32_t(src.size()), kSig);
}

void check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QEL_LZW* lzw = qelAllocLZW(16);
    size_t at = 0;
    for (int calls = 0; at + 3 <= size && calls < 6; ++calls) {
        const uint8_t control = data[at];
        const uint32_t want = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        const uint32_t n = uint32_t(std::min<size_t>(want, size - at));
        const uint8_t* src = data + at;
        at += n;
        const int32_t option = control & 3;
        QEL_LZW* fresh = qelAllocLZW(16);
        check(fresh != nullptr);

        // Room to spare, or less than the whole result needs.
        const uint32_t full = n * 2 + 8;
        const Encoded expected = encode(fresh, src, n, full, option);
        const uint32_t dstSize = (control & 0x0C) == 0x08   ? (expected.header.mCompressedSize ? expected.header.mCompressedSize - 1 : 0)
                                 : (control & 0x0C) == 0x0C ? n / 4
                                                            : full;
        const Encoded reference = dstSize == full ? expected : encode(fresh, src, n, dstSize, option);
        const Encoded got = encode(lzw, src, n, dstSize, option);
        check(same(got, reference));
        check((n == 0) == (expected.result == eqelFailed) && (n == 0 || expected.result == eqelSucceeded));

        if (got.result == eqelSucceeded) {
            std::vector<uint8_t> packed(got.dst.begin(), got.dst.begin() + got.header.mCompressedSize);
            std::vector<uint8_t> out, outFresh;
            check(decode(lzw, got.header, packed, out) == eqelSucceeded && std::memcmp(out.data(), src, n) == 0);
            // A damaged copy: one byte changed, or the end cut off.
            if (control & 0x30) {
                if (control & 0x10) packed[(want * 7u) % packed.size()] ^= uint8_t(control | 1);
                if (control & 0x20) packed.resize(packed.size() - (want % packed.size()));
                if (!packed.empty()) {
                    const QEL_RESULT r = decode(lzw, got.header, packed, out);
                    check(r == decode(fresh, got.header, packed, outFresh) && out == outFresh);
                }
            }
        }
        qelFreeLZW(&fresh);
    }
    return 0;
}
