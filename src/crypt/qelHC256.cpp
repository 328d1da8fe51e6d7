// HC-256 in the designer's optimised form: sixteen steps per block, unrolled,
// with the windows mX and mY holding the sixteen table entries written last so
// that the look-backs of a step need no modular index arithmetic.
#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>

#include <cstring>
#include <utility>

#include "core/qelHeap.h"
#include "crypt/qelKeystream.h"
#include "crypt/qelPasswordKey.h"

namespace {
using namespace qelkit::crypt;
using qelkit::load32le;

constexpr uint32_t kTable = 1024;
constexpr uint32_t kParam = 32;

inline uint32_t rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t f1(uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
inline uint32_t f2(uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }

// h over the other table: four byte-indexed look-ups, one per quarter.
inline uint32_t h(const uint32_t* t, uint32_t x) {
    return t[x & 0xFF] + t[256 + ((x >> 8) & 0xFF)] + t[512 + ((x >> 16) & 0xFF)] + t[768 + (x >> 24)];
}

// Step k of a block at table offset cc: T[j] += T[j-10] + g(T[j-3], T[j-1023]),
// output h(T[j-12]) ^ T[j], with j = cc + k. The window w holds T[j-16..j-1]
// in slots (k..k+15) & 15; slot k is overwritten with the new T[j].
template <unsigned K>
inline void step(uint32_t* t, const uint32_t* other, uint32_t* w, uint32_t cc, uint32_t* z) {
    const uint32_t j = cc + K;
    const uint32_t next = t[(j + 1) & (kTable - 1)];  // T[j-1023]
    const uint32_t back3 = w[(K + 13) & 15];
    uint32_t u = t[j] + w[(K + 6) & 15] + ((rotr(next, 23) ^ rotr(back3, 10)) + other[(next ^ back3) & 0x3FF]);
    t[j] = u;
    w[K] = u;
    z[K] = h(other, w[(K + 4) & 15]) ^ u;
}

template <unsigned... K>
[[gnu::always_inline]] inline void block(uint32_t* t, const uint32_t* other, uint32_t* w, uint32_t cc, uint32_t* z,
                  std::integer_sequence<unsigned, K...>) {
    (step<K>(t, other, w, cc, z), ...);
}

void generate(QEL_HC256* r, uint32_t* z) {
    const uint32_t cc = r->mCounter & (kTable - 1);
    if (r->mCounter < kTable)
        block(r->mP, r->mQ, r->mX, cc, z, std::make_integer_sequence<unsigned, 16>{});
    else
        block(r->mQ, r->mP, r->mY, cc, z, std::make_integer_sequence<unsigned, 16>{});
    r->mCounter = (r->mCounter + 16) & (2 * kTable - 1);
}

void refill(QEL_HC256* r) { generate(r, r->mKeystream); }

using HcKeystream = Keystream<QEL_HC256, refill>;

QEL_HC256* allocKeyed(const uint8_t* key, const uint8_t* iv) {
    auto* r = static_cast<QEL_HC256*>(qelAllocate(sizeof(QEL_HC256)));
    if (r == nullptr) return nullptr;
    // W[0..511] only lead up to the entries that become P (W[512..1535]) and
    // Q (W[1536..2559]); they live on the stack, the rest straight in the tables.
    uint32_t head[512];
    auto W = [&](uint32_t i) -> uint32_t& { return i < 512 ? head[i] : (i < 1536 ? r->mP[i - 512] : r->mQ[i - 1536]); };
    for (uint32_t i = 0; i < 8; ++i) W(i) = load32le(key + 4 * i);
    for (uint32_t i = 0; i < 8; ++i) W(8 + i) = load32le(iv + 4 * i);
    for (uint32_t i = 16; i < 2560; ++i) W(i) = f2(W(i - 2)) + W(i - 7) + f1(W(i - 15)) + W(i - 16) + i;
    qelkit::wipe(head, sizeof head);
    std::memcpy(r->mX, r->mP + kTable - 16, sizeof r->mX);
    std::memcpy(r->mY, r->mQ + kTable - 16, sizeof r->mY);
    r->mCounter = 0;
    uint32_t z[16];
    for (uint32_t i = 0; i < 4096 / 16; ++i) generate(r, z);
    qelkit::wipe(z, sizeof z);
    HcKeystream::refill(r);
    return r;
}

}  // namespace

extern "C" {

QEL_HC256* QELAPI qelAllocHC256(const void* key, uint32_t keySize, const void* iv, uint32_t ivSize) {
    if (keySize != kParam || ivSize != kParam || key == nullptr || iv == nullptr) return nullptr;
    return allocKeyed(static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(iv));
}

QEL_HC256* QELCAPI qelAllocHC256Const(const void* key, uint32_t keySize, const void* iv, uint32_t ivSize) {
    if (keySize != kParam || ivSize != kParam || key == nullptr || iv == nullptr) return nullptr;
    uint8_t k[kParam], v[kParam];
    std::memcpy(k, key, sizeof k);
    std::memcpy(v, iv, sizeof v);
    QEL_HC256* r = allocKeyed(k, v);
    qelkit::wipe(k, sizeof k);
    qelkit::wipe(v, sizeof v);
    return r;
}

QEL_HC256* QELAPI qelAllocHC256NoLimitKeyLength(const void* password, uint32_t passwordLength) {
    uint8_t key[kParam], d0[kChainDigestBytes], d1[kChainDigestBytes];
    QEL_HC256* r = nullptr;
    if (QELKIT_SUCCEEDED(passwordDigest(eqelSecureHashSHA256, key, sizeof key, password, passwordLength)) &&
        QELKIT_SUCCEEDED(passwordDigest(eqelSecureHashSHA512, d0, sizeof d0, password, passwordLength))) {
        if (QEL_SHA512* context = qelAllocSHA512()) {
            chainDigest(context, d0, password, passwordLength, d1);
            qelFreeSHA512(&context);
            r = qelAllocHC256(key, sizeof key, d1, kParam);
        }
    }
    qelkit::wipe(key, sizeof key);
    qelkit::wipe(d0, sizeof d0);
    qelkit::wipe(d1, sizeof d1);
    return r;
}

QEL_RESULT QELAPI qelFreeHC256(QEL_HC256** ppHc) { return HcKeystream::release(ppHc); }

uint8_t QELAPI qelHC256Process(QEL_HC256* hc) { return HcKeystream::process(hc); }

QEL_RESULT QELAPI qelHC256EncryptNoDestDOE(QEL_HC256* hc, void* data, uint32_t length) {
    HcKeystream::apply(hc, static_cast<uint8_t*>(data), length);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelHC256EncryptDOE(QEL_HC256* hc, void* dst, uint32_t dstSize, const void* src,
                                     uint32_t srcLength) {
    return HcKeystream::encrypt(hc, dst, dstSize, src, srcLength);
}

}  // extern "C"
