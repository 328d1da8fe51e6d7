// The MD5 adapter: a second RFC 1321 engine behind a small record. Its engine
// context carries no flags (the adapter keeps the finished mark), and whole
// blocks are transformed straight from the caller's data.
#include <qelkit/qelcore.h>
#include <qelkit/qelhash.h>

#include <cstring>

namespace {

constexpr uint32_t kDigestSize = 16;
constexpr uint32_t kDigestStrSize = 33;

inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Message words are little-endian; the library runs on little-endian hosts only.
inline uint32_t loadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t f(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t h(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t i(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

#define QELMD5A_STEP(fn, a, b, c, d, k, s, t)      \
    a += fn(b, c, d) + x[k] + uint32_t(t);         \
    a = rotl(a, s) + b

// G's two terms share no bits, so they can be added one by one; the message
// word and constant go in first, while b is still being computed.
#define QELMD5A_STEP_G(a, b, c, d, k, s, t)        \
    a += x[k] + uint32_t(t);                       \
    a += (~d & c);                                 \
    a += (d & b);                                  \
    a = rotl(a, s) + b

void transform(uint32_t state[4], const uint8_t* block) {
    uint32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = loadWord(block + 4 * k);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    QELMD5A_STEP(f, a, b, c, d, 0, 7, 0xd76aa478);
    QELMD5A_STEP(f, d, a, b, c, 1, 12, 0xe8c7b756);
    QELMD5A_STEP(f, c, d, a, b, 2, 17, 0x242070db);
    QELMD5A_STEP(f, b, c, d, a, 3, 22, 0xc1bdceee);
    QELMD5A_STEP(f, a, b, c, d, 4, 7, 0xf57c0faf);
    QELMD5A_STEP(f, d, a, b, c, 5, 12, 0x4787c62a);
    QELMD5A_STEP(f, c, d, a, b, 6, 17, 0xa8304613);
    QELMD5A_STEP(f, b, c, d, a, 7, 22, 0xfd469501);
    QELMD5A_STEP(f, a, b, c, d, 8, 7, 0x698098d8);
    QELMD5A_STEP(f, d, a, b, c, 9, 12, 0x8b44f7af);
    QELMD5A_STEP(f, c, d, a, b, 10, 17, 0xffff5bb1);
    QELMD5A_STEP(f, b, c, d, a, 11, 22, 0x895cd7be);
    QELMD5A_STEP(f, a, b, c, d, 12, 7, 0x6b901122);
    QELMD5A_STEP(f, d, a, b, c, 13, 12, 0xfd987193);
    QELMD5A_STEP(f, c, d, a, b, 14, 17, 0xa679438e);
    QELMD5A_STEP(f, b, c, d, a, 15, 22, 0x49b40821);

    QELMD5A_STEP_G(a, b, c, d, 1, 5, 0xf61e2562);
    QELMD5A_STEP_G(d, a, b, c, 6, 9, 0xc040b340);
    QELMD5A_STEP_G(c, d, a, b, 11, 14, 0x265e5a51);
    QELMD5A_STEP_G(b, c, d, a, 0, 20, 0xe9b6c7aa);
    QELMD5A_STEP_G(a, b, c, d, 5, 5, 0xd62f105d);
    QELMD5A_STEP_G(d, a, b, c, 10, 9, 0x02441453);
    QELMD5A_STEP_G(c, d, a, b, 15, 14, 0xd8a1e681);
    QELMD5A_STEP_G(b, c, d, a, 4, 20, 0xe7d3fbc8);
    QELMD5A_STEP_G(a, b, c, d, 9, 5, 0x21e1cde6);
    QELMD5A_STEP_G(d, a, b, c, 14, 9, 0xc33707d6);
    QELMD5A_STEP_G(c, d, a, b, 3, 14, 0xf4d50d87);
    QELMD5A_STEP_G(b, c, d, a, 8, 20, 0x455a14ed);
    QELMD5A_STEP_G(a, b, c, d, 13, 5, 0xa9e3e905);
    QELMD5A_STEP_G(d, a, b, c, 2, 9, 0xfcefa3f8);
    QELMD5A_STEP_G(c, d, a, b, 7, 14, 0x676f02d9);
    QELMD5A_STEP_G(b, c, d, a, 12, 20, 0x8d2a4c8a);

    QELMD5A_STEP(h, a, b, c, d, 5, 4, 0xfffa3942);
    QELMD5A_STEP(h, d, a, b, c, 8, 11, 0x8771f681);
    QELMD5A_STEP(h, c, d, a, b, 11, 16, 0x6d9d6122);
    QELMD5A_STEP(h, b, c, d, a, 14, 23, 0xfde5380c);
    QELMD5A_STEP(h, a, b, c, d, 1, 4, 0xa4beea44);
    QELMD5A_STEP(h, d, a, b, c, 4, 11, 0x4bdecfa9);
    QELMD5A_STEP(h, c, d, a, b, 7, 16, 0xf6bb4b60);
    QELMD5A_STEP(h, b, c, d, a, 10, 23, 0xbebfbc70);
    QELMD5A_STEP(h, a, b, c, d, 13, 4, 0x289b7ec6);
    QELMD5A_STEP(h, d, a, b, c, 0, 11, 0xeaa127fa);
    QELMD5A_STEP(h, c, d, a, b, 3, 16, 0xd4ef3085);
    QELMD5A_STEP(h, b, c, d, a, 6, 23, 0x04881d05);
    QELMD5A_STEP(h, a, b, c, d, 9, 4, 0xd9d4d039);
    QELMD5A_STEP(h, d, a, b, c, 12, 11, 0xe6db99e5);
    QELMD5A_STEP(h, c, d, a, b, 15, 16, 0x1fa27cf8);
    QELMD5A_STEP(h, b, c, d, a, 2, 23, 0xc4ac5665);

    QELMD5A_STEP(i, a, b, c, d, 0, 6, 0xf4292244);
    QELMD5A_STEP(i, d, a, b, c, 7, 10, 0x432aff97);
    QELMD5A_STEP(i, c, d, a, b, 14, 15, 0xab9423a7);
    QELMD5A_STEP(i, b, c, d, a, 5, 21, 0xfc93a039);
    QELMD5A_STEP(i, a, b, c, d, 12, 6, 0x655b59c3);
    QELMD5A_STEP(i, d, a, b, c, 3, 10, 0x8f0ccc92);
    QELMD5A_STEP(i, c, d, a, b, 10, 15, 0xffeff47d);
    QELMD5A_STEP(i, b, c, d, a, 1, 21, 0x85845dd1);
    QELMD5A_STEP(i, a, b, c, d, 8, 6, 0x6fa87e4f);
    QELMD5A_STEP(i, d, a, b, c, 15, 10, 0xfe2ce6e0);
    QELMD5A_STEP(i, c, d, a, b, 6, 15, 0xa3014314);
    QELMD5A_STEP(i, b, c, d, a, 13, 21, 0x4e0811a1);
    QELMD5A_STEP(i, a, b, c, d, 4, 6, 0xf7537e82);
    QELMD5A_STEP(i, d, a, b, c, 11, 10, 0xbd3af235);
    QELMD5A_STEP(i, c, d, a, b, 2, 15, 0x2ad7d2bb);
    QELMD5A_STEP(i, b, c, d, a, 9, 21, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef QELMD5A_STEP
#undef QELMD5A_STEP_G

void append(QEL_MD5_ENGINE* e, const uint8_t* src, uint32_t n) {
    const uint32_t used = (e->mCount[0] >> 3) & 63;
    const uint32_t low = e->mCount[0] + (n << 3);
    if (low < e->mCount[0]) ++e->mCount[1];
    e->mCount[0] = low;
    e->mCount[1] += n >> 29;

    if (used > 0) {
        const uint32_t room = 64 - used;
        if (n < room) {
            std::memcpy(e->mBlock + used, src, n);
            return;
        }
        std::memcpy(e->mBlock + used, src, room);
        transform(e->mState, e->mBlock);
        src += room;
        n -= room;
    }
    for (; n >= 64; src += 64, n -= 64) transform(e->mState, src);
    if (n > 0) std::memcpy(e->mBlock, src, n);
}

// Padding brings the message to 56 bytes past a block boundary; the bit count,
// taken before the padding changes it, fills the last 8 bytes.
void finish(QEL_MD5_ENGINE* e) {
    static const uint8_t kPadding[64] = {0x80};
    uint8_t bits[8];
    for (int k = 0; k < 4; ++k) {
        bits[k] = uint8_t(e->mCount[0] >> (8 * k));
        bits[4 + k] = uint8_t(e->mCount[1] >> (8 * k));
    }
    const uint32_t used = (e->mCount[0] >> 3) & 63;
    append(e, kPadding, ((55 - used) & 63) + 1);
    append(e, bits, 8);
}

}  // namespace

extern "C" {

QEL_MD5_ADAPTER* QELAPI qelAllocMD5Adapter(uint32_t option) {
    auto* adapter = static_cast<QEL_MD5_ADAPTER*>(qelAllocate(sizeof(QEL_MD5_ADAPTER)));
    if (adapter == nullptr) return nullptr;
    adapter->mEngine = static_cast<QEL_MD5_ENGINE*>(qelAllocate(sizeof(QEL_MD5_ENGINE)));
    if (adapter->mEngine == nullptr) {
        qelFree(&adapter);
        return nullptr;
    }
    adapter->mOption = option;
    qelMD5AdapterInit(adapter);
    return adapter;
}

QEL_RESULT QELAPI qelFreeMD5Adapter(QEL_MD5_ADAPTER** ppAdapter) {
    if (ppAdapter == nullptr || *ppAdapter == nullptr || (*ppAdapter)->mEngine == nullptr)
        return eqelFailed;
    qelFree(&(*ppAdapter)->mEngine);
    qelFree(ppAdapter);
    return eqelSucceeded;
}

// mBlock keeps whatever it holds: it is always written before it is read.
void QELAPI qelMD5AdapterInit(QEL_MD5_ADAPTER* adapter) {
    QEL_MD5_ENGINE* e = adapter->mEngine;
    e->mCount[0] = e->mCount[1] = 0;
    e->mState[0] = 0x67452301u;
    e->mState[1] = 0xefcdab89u;
    e->mState[2] = 0x98badcfeu;
    e->mState[3] = 0x10325476u;
    adapter->mFinished = 0;
}

QEL_RESULT QELAPI qelMD5AdapterLoad(QEL_MD5_ADAPTER* adapter, const void* src, int32_t srcSize) {
    if (srcSize < 0) return eqelFailed;
    qelMD5AdapterLoadStandard(adapter, src, srcSize);
    return eqelSucceeded;
}

void QELAPI qelMD5AdapterLoadStandard(QEL_MD5_ADAPTER* adapter, const void* src, int32_t srcSize) {
    if (adapter->mFinished || srcSize <= 0) return;
    append(adapter->mEngine, static_cast<const uint8_t*>(src), uint32_t(srcSize));
}

void QELAPI qelMD5AdapterFinal(QEL_MD5_ADAPTER* adapter) {
    if (adapter->mFinished) return;
    finish(adapter->mEngine);
    adapter->mFinished = 1;
}

QEL_RESULT QELAPI qelMD5AdapterDigest(QEL_MD5_ADAPTER* adapter, void* dst, uint32_t dstSize) {
    if (dstSize < kDigestSize) return eqelBufferTooSmall;
    auto* out = static_cast<uint8_t*>(dst);
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 4; ++k) out[4 * w + k] = uint8_t(adapter->mEngine->mState[w] >> (8 * k));
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMD5AdapterDigestStr(QEL_MD5_ADAPTER* adapter, char* dst, uint32_t dstSize) {
    static const char kHex[] = "0123456789abcdef";
    if (dstSize < kDigestStrSize) return eqelBufferTooSmall;
    uint8_t digest[kDigestSize];
    qelMD5AdapterDigest(adapter, digest, sizeof digest);
    for (uint32_t k = 0; k < kDigestSize; ++k) {
        dst[2 * k] = kHex[digest[k] >> 4];
        dst[2 * k + 1] = kHex[digest[k] & 15];
    }
    dst[2 * kDigestSize] = '\0';
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMD5AdapterFinalDigest(QEL_MD5_ADAPTER* adapter, void* dst, uint32_t dstSize) {
    qelMD5AdapterFinal(adapter);
    return qelMD5AdapterDigest(adapter, dst, dstSize);
}

QEL_RESULT QELAPI qelMD5AdapterFinalDigestStr(QEL_MD5_ADAPTER* adapter, char* dst,
                                              uint32_t dstSize) {
    qelMD5AdapterFinal(adapter);
    return qelMD5AdapterDigestStr(adapter, dst, dstSize);
}

}  // extern "C"
