// Arcfour (RC4) and the library's 16-bit widening of it.
#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>

#include <cstring>

#include "core/qelHeap.h"

namespace {

// ---- the byte variant

// One run of the generator over n bytes: out[k] = in[k] ^ keystream. The
// indices live in registers for the whole run, and the table is the record's
// own, so a call of a few bytes costs no set-up. S[i] of the next step is
// loaded right after this step's swap, beside the output byte's load, so it
// is current even when the next i is this step's j.
inline void arcfourRun(QEL_ARCFOUR* a, uint8_t* out, const uint8_t* in, uint32_t n) {
    uint8_t* const s = a->mS;
    uint32_t i = a->mI, j = a->mJ;
    if (n != 0) {
        i = (i + 1) & 0xFF;
        uint32_t si = s[i];
        for (uint32_t k = 0; k < n; ++k) {
            j = (j + si) & 0xFF;
            const uint32_t sj = s[j];
            s[i] = static_cast<uint8_t>(sj);
            s[j] = static_cast<uint8_t>(si);
            const uint32_t t = (si + sj) & 0xFF;
            i = (i + 1) & 0xFF;
            const uint32_t next = s[i];  // after the swap: right even when i == j
            out[k] = static_cast<uint8_t>(in[k] ^ s[t]);
            si = next;
        }
        i = (i - 1) & 0xFF;
    }
    a->mI = static_cast<uint8_t>(i);
    a->mJ = static_cast<uint8_t>(j);
}

// ---- the 16-bit variant

// The generator's indices run modulo 65,536 over a table of 65,535 entries;
// index 65,535 is served by entry 0. Reducing every index this way keeps each
// access inside the table and every swap a swap of two real entries, so the
// table stays a permutation of 0 to 65,534.
constexpr uint32_t kWideEntries = 65535;
inline uint32_t entry(uint32_t index) { return index == kWideEntries ? 0 : index; }

inline uint16_t arcfour2Step(uint16_t* s, uint32_t& i, uint32_t& j) {
    i = (i + 1) & 0xFFFF;
    const uint32_t ei = entry(i);
    const uint32_t si = s[ei];
    j = (j + si) & 0xFFFF;
    const uint32_t ej = entry(j);
    const uint32_t sj = s[ej];
    s[ei] = static_cast<uint16_t>(sj);
    s[ej] = static_cast<uint16_t>(si);
    return s[entry((si + sj) & 0xFFFF)];
}

void arcfour2Run(QEL_ARCFOUR2BYTE* a, uint8_t* out, const uint8_t* in, uint32_t n) {
    uint16_t* const s = a->mS;
    uint32_t i = a->mI, j = a->mJ;
    for (uint32_t k = 0; k + 1 < n; k += 2) {
        const uint32_t w = arcfour2Step(s, i, j);
        out[k] = static_cast<uint8_t>(in[k] ^ w);
        out[k + 1] = static_cast<uint8_t>(in[k + 1] ^ (w >> 8));
    }
    a->mI = static_cast<uint16_t>(i);
    a->mJ = static_cast<uint16_t>(j);
}

}  // namespace

extern "C" {

QEL_ARCFOUR* QELAPI qelAllocArcfour(const void* key, uint32_t keyLength) {
    if (key == nullptr || keyLength == 0) return nullptr;
    auto* a = static_cast<QEL_ARCFOUR*>(qelAllocate(sizeof(QEL_ARCFOUR)));
    if (a == nullptr) return nullptr;
    const auto* k = static_cast<const uint8_t*>(key);
    for (uint32_t n = 0; n < 256; ++n) a->mS[n] = static_cast<uint8_t>(n);
    uint32_t j = 0, at = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        const uint8_t t = a->mS[n];
        j = (j + t + k[at]) & 0xFF;
        if (++at == keyLength) at = 0;
        a->mS[n] = a->mS[j];
        a->mS[j] = t;
    }
    return a;
}

QEL_RESULT QELAPI qelFreeArcfour(QEL_ARCFOUR** ppArcfour) {
    if (ppArcfour == nullptr) return eqelFailed;
    if (*ppArcfour != nullptr) qelkit::wipe(*ppArcfour, sizeof(QEL_ARCFOUR));
    return qelFree(ppArcfour);
}

uint8_t QELAPI qelArcfourProcess(QEL_ARCFOUR* arcfour) {
    uint8_t zero = 0;
    arcfourRun(arcfour, &zero, &zero, 1);
    return zero;
}

QEL_RESULT QELAPI qelArcfourEncrypt(QEL_ARCFOUR* arcfour, void* dst, uint32_t dstSize, const void* src,
                                    uint32_t srcLength) {
    if (dstSize < srcLength) return eqelBufferTooSmall;
    arcfourRun(arcfour, static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), srcLength);
    return eqelSucceeded;
}

void QELAPI qelArcfourEncryptNoDest(QEL_ARCFOUR* arcfour, void* data, uint32_t length) {
    arcfourRun(arcfour, static_cast<uint8_t*>(data), static_cast<const uint8_t*>(data), length);
}

QEL_ARCFOUR2BYTE* QELAPI qelAllocArcfour2Byte(const void* key, uint32_t keyLength) {
    if (key == nullptr || keyLength == 0) return nullptr;
    auto* a = static_cast<QEL_ARCFOUR2BYTE*>(qelAllocate(sizeof(QEL_ARCFOUR2BYTE)));
    if (a == nullptr) return nullptr;
    const auto* k = static_cast<const uint8_t*>(key);
    for (uint32_t n = 0; n < kWideEntries; ++n) a->mS[n] = static_cast<uint16_t>(n);
    // j starts at 255 and stays below 256, so only the first 256 entries are
    // ever exchange partners. The key is taken byte by byte, cycling, as the
    // expanded key of 65,535 values would give it.
    uint32_t j = 255, at = 0;
    for (uint32_t n = 0; n < kWideEntries; ++n) {
        const uint16_t t = a->mS[n];
        j = (j + t + k[at]) & 0xFF;
        if (++at == keyLength) at = 0;
        a->mS[n] = a->mS[j];
        a->mS[j] = t;
    }
    return a;
}

QEL_RESULT QELAPI qelFreeArcfour2Byte(QEL_ARCFOUR2BYTE** ppArcfour) {
    if (ppArcfour == nullptr) return eqelFailed;
    if (*ppArcfour != nullptr) qelkit::wipe(*ppArcfour, sizeof(QEL_ARCFOUR2BYTE));
    return qelFree(ppArcfour);
}

uint16_t QELAPI qelArcfour2ByteProcess(QEL_ARCFOUR2BYTE* arcfour) {
    uint32_t i = arcfour->mI, j = arcfour->mJ;
    const uint16_t w = arcfour2Step(arcfour->mS, i, j);
    arcfour->mI = static_cast<uint16_t>(i);
    arcfour->mJ = static_cast<uint16_t>(j);
    return w;
}

QEL_RESULT QELAPI qelArcfour2ByteEncrypt(QEL_ARCFOUR2BYTE* arcfour, void* dst, uint32_t dstSize,
                                         const void* src, uint32_t srcLength) {
    if (dstSize < srcLength) return eqelBufferTooSmall;
    if (srcLength & 1) return eqelArgumentError;
    arcfour2Run(arcfour, static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), srcLength);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelArcfour2ByteEncryptNoDest(QEL_ARCFOUR2BYTE* arcfour, void* data, uint32_t length) {
    if (length & 1) return eqelArgumentError;
    arcfour2Run(arcfour, static_cast<uint8_t*>(data), static_cast<const uint8_t*>(data), length);
    return eqelSucceeded;
}

}  // extern "C"
