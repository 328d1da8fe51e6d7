// The MD5 adapter: MD5 behind a small record of its own. Its engine record
// carries no flags (the adapter keeps the finished mark); the transform,
// buffering, padding and text form are the digest family's.
#include <qelkit/qelcore.h>
#include <qelkit/qelhash.h>

#include <cstring>

#include "hash/qelMD5.h"

namespace {

using namespace qelkit::hash;
using qelkit::store32le;

constexpr uint32_t kDigestSize = 16;
constexpr uint32_t kDigestStrSize = 33;

// The engine record holds what an MD5 context holds, without the flags: the
// same transform, buffering and padding serve it.
void append(QEL_MD5_ENGINE* e, const uint8_t* src, uint32_t n) {
    const uint32_t used = (e->mCount[0] >> 3) & 63;
    const uint32_t low = e->mCount[0] + (n << 3);
    if (low < e->mCount[0]) ++e->mCount[1];
    e->mCount[0] = low;
    e->mCount[1] += n >> 29;
    bufferedLoad<64>(e->mBlock, used, src, n, [e](const uint8_t* p, size_t k) { md5Blocks(e->mState, p, k); });
}

// The count goes on as if the padding had been loaded.
void finish(QEL_MD5_ENGINE* e) {
    const uint32_t used = (e->mCount[0] >> 3) & 63;
    const uint32_t count[2] = {e->mCount[0], e->mCount[1]};
    const uint32_t added = padFinal<64, 8, std::endian::little>(
        e->mBlock, used, count, [e](const uint8_t* p, size_t k) { md5Blocks(e->mState, p, k); });
    const uint32_t low = e->mCount[0] + (added << 3);
    if (low < e->mCount[0]) ++e->mCount[1];
    e->mCount[0] = low;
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
    for (int w = 0; w < 4; ++w) store32le(out + 4 * w, adapter->mEngine->mState[w]);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelMD5AdapterDigestStr(QEL_MD5_ADAPTER* adapter, char* dst, uint32_t dstSize) {
    if (dstSize < kDigestStrSize) return eqelBufferTooSmall;
    uint8_t digest[kDigestSize];
    qelMD5AdapterDigest(adapter, digest, sizeof digest);
    formatHex(digest, kDigestSize, dst);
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
