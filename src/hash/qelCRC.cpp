// The configurable CRC engine: the six-parameter model, table-driven, with a
// second path that folds long inputs by carry-less multiplication where the
// processor has it (qelCRCFold.cpp). Both paths leave the same register.
#include <qelkit/qelcore.h>
#include <qelkit/qelhash.h>

#include "hash/qelCRCFold.h"
#include "hash/qelCRCPath.h"

namespace qelkit::crc {

namespace {

// Folding takes 16 bytes at a time and is ahead of the table from the first
// 16 on. A parameter set without precomputed multipliers first derives them,
// which costs as much as several hundred bytes through the table, so it
// waits for longer input.
constexpr size_t kFoldFrom = 16;
constexpr size_t kFoldFromDerived = 512;

// Widths above 32 reach the arithmetic only as a record whose Init failed;
// the helpers treat them as 32 so that nothing shifts out of range.
uint32_t bits(uint32_t width) { return width > 32 ? 32 : width; }

uint32_t widthMask(uint32_t width) {
    const uint32_t w = bits(width);
    return w == 0 ? 0 : 0xFFFFFFFFu >> (32 - w);
}

uint32_t reflect(uint32_t v, uint32_t width) {
    const uint32_t w = bits(width);
    uint32_t r = 0;
    for (uint32_t i = 0; i < w; ++i) r |= ((v >> i) & 1u) << (w - 1 - i);
    return r;
}

bool wideTable(uint32_t width) { return width > 16; }

// Entry i is i * x^width mod P, bit by bit; bits above the width that the
// shifts leave behind never reach the low width bits of a result.
void buildTable(QEL_CRC* crc) {
    const uint32_t width = crc->mWidth;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = 0, index = i;
        if (width > 0) {
            const uint32_t top = 1u << (width - 1);
            for (int bit = 7; bit >= 0; --bit) {
                if ((i >> bit) & 1u) c ^= top;
                c = (c & top) ? (c << 1) ^ crc->mPoly : c << 1;
            }
            if (crc->mRefIn) {
                c = reflect(c, width);
                index = reflect(i, 8);
            }
        }
        if (wideTable(width))
            static_cast<uint32_t*>(crc->mTable)[index] = c;
        else
            static_cast<uint16_t*>(crc->mTable)[index] = uint16_t(c);
    }
}

template <class Entry>
uint32_t tableLoad(const QEL_CRC* crc, uint32_t reg, const uint8_t* p, const uint8_t* end) {
    const Entry* table = static_cast<const Entry*>(crc->mTable);
    const uint32_t width = crc->mWidth;
    // Registers of up to 16 bits stay 16 bits wide between bytes.
    const uint32_t keep = sizeof(Entry) == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if (crc->mRefIn) {
        for (; p != end; ++p) reg = (reg >> 8) ^ table[(reg ^ *p) & 0xFF];
    } else if (width >= 8) {
        const uint32_t down = width - 8;
        for (; p != end; ++p) reg = ((reg << 8) ^ table[((reg >> down) ^ *p) & 0xFF]) & keep;
    } else {
        // Below 8 bits the whole register enters the index, raised to the
        // byte's top: reg * x^8 + b * x^width = (reg * x^(8 - width) + b) * x^width.
        const uint32_t up = 8 - width;
        for (; p != end; ++p) reg = table[((reg << up) ^ *p) & 0xFF];
    }
    return reg;
}

// Folding keeps a 32-bit register of the polynomial raised to degree 32. In
// reflected order that register equals the table method's; in normal order it
// is the table method's shifted up, which holds bits above the width only for
// widths 17 to 31 (the table method keeps those until Final). Those stay on
// the table so that both paths leave the same mRegister.
bool foldFits(const QEL_CRC* crc) {
    const uint32_t w = crc->mWidth;
    if (w == 0 || w > 32) return false;
    return crc->mRefIn || w <= 16 || w == 32;
}

}  // namespace

bool foldApplies(const QEL_CRC* crc) { return foldFits(crc) && foldSupported(); }

void load(QEL_CRC* crc, const uint8_t* p, const uint8_t* end, Path path) {
    if (crc->mWidth > 32) {
        // The report's condition is the sentence "qelCRCLoadBlock中に32ビット以上の
        // 計算を要求された" (a computation of 32 bits or more was requested during
        // the block load), quotes included, in Shift-JIS like all the library's
        // texts: one piece per character.
        qelErrorMessage("\"qelCRCLoadBlock"
                        "\x92\x86" "\x82\xc9" "32" "\x83\x72" "\x83\x62" "\x83\x67" "\x88\xc8"
                        "\x8f\xe3" "\x82\xcc" "\x8c\x76" "\x8e\x5a" "\x82\xf0" "\x97\x76"
                        "\x8b\x81" "\x82\xb3" "\x82\xea" "\x82\xbd"
                        "\"",
                        QELKIT_SOURCE_FILE, __LINE__, nullptr);
    }
    if (p >= end || crc->mWidth == 0) return;
    const uint32_t width = crc->mWidth;
    uint32_t reg = crc->mRegister;

    const size_t n = size_t(end - p);
    const FoldFunctions* fold = foldFits(crc) ? foldFunctions() : nullptr;
    if (path != Path::Table && n >= kFoldFrom && fold != nullptr) {
        const uint32_t shift = 32 - width;
        const uint32_t poly32 = crc->mPoly << shift;
        const bool reflected = crc->mRefIn != 0;
        const FoldConstants* k = knownFoldConstants(poly32, reflected);
        FoldConstants derived;
        if (k == nullptr && (path == Path::Fold || n >= kFoldFromDerived)) {
            derived = deriveFoldConstants(poly32, reflected);
            k = &derived;
        }
        if (k != nullptr) {
            const size_t whole = n & ~size_t(15);
            if (reflected)
                reg = fold->reflected(reg, p, whole, *k);
            else
                reg = fold->normal((reg & widthMask(width)) << shift, p, whole, *k) >> shift;
            p += whole;
        }
    }

    if (wideTable(width)) {
        reg = tableLoad<uint32_t>(crc, reg, p, end);
    } else {
        reg = tableLoad<uint16_t>(crc, reg, p, end) & widthMask(width);
    }
    crc->mRegister = reg;
}

}  // namespace qelkit::crc

using namespace qelkit::crc;

extern "C" {

uint32_t QELAPI qelCRCGetUseTableSize(uint32_t width) {
    if (width <= 16) return 512;
    if (width <= 32) return 1024;
    return 0;
}

QEL_RESULT QELAPI qelCRCInit(QEL_CRC* crc, void* table, uint32_t width, uint32_t poly,
                             uint32_t init, uint32_t xorOut, uint32_t refIn, uint32_t refOut) {
    crc->mTable = table;
    crc->mWidth = width;
    crc->mPoly = poly;
    crc->mInitValue = init;
    crc->mXorOut = xorOut;
    crc->mRefIn = uint8_t(refIn);
    crc->mRefOut = uint8_t(refOut);
    crc->mResult = 0;
    if (width == 0)
        crc->mRegister = 0;
    else
        crc->mRegister = crc->mRefIn ? reflect(init, width) : init;
    if (width > 32) return eqelFailed;
    buildTable(crc);
    return eqelSucceeded;
}

QEL_CRC* QELAPI qelAllocCRC(uint32_t width, uint32_t poly, uint32_t init, uint32_t xorOut,
                            uint32_t refIn, uint32_t refOut) {
    auto* crc = static_cast<QEL_CRC*>(qelAllocate(sizeof(QEL_CRC)));
    if (crc == nullptr) return nullptr;
    void* table = qelAllocate(qelCRCGetUseTableSize(width));
    if (table == nullptr) {
        qelFree(&crc);
        return nullptr;
    }
    // A width above 32 still gives a record (with a table Init did not
    // build); loading it is a failed internal check.
    qelCRCInit(crc, table, width, poly, init, xorOut, refIn, refOut);
    return crc;
}

QEL_RESULT QELAPI qelFreeCRC(QEL_CRC** ppCrc) {
    if (ppCrc == nullptr || *ppCrc == nullptr) return eqelFailed;
    qelFree(&(*ppCrc)->mTable);
    return qelFree(ppCrc);
}

void QELAPI qelCRCLoad(QEL_CRC* crc, const void* src, uint32_t srcSize) {
    const auto* p = static_cast<const uint8_t*>(src);
    qelCRCLoadBlock(crc, p, p + srcSize);
}

void QELAPI qelCRCLoadBlock(QEL_CRC* crc, const void* begin, const void* end) {
    load(crc, static_cast<const uint8_t*>(begin), static_cast<const uint8_t*>(end), Path::Automatic);
}

// The register stays as it is, so Loads may go on after Final.
uint32_t QELAPI qelCRCFinal(QEL_CRC* crc) {
    uint32_t v = crc->mRegister;
    if ((crc->mRefOut != 0) != (crc->mRefIn != 0)) v = reflect(v, crc->mWidth);
    crc->mResult = (v ^ crc->mXorOut) & widthMask(crc->mWidth);
    return crc->mResult;
}

uint32_t QELAPI qelCRCResult(const QEL_CRC* crc) { return crc->mResult; }

QEL_CRC* QELAPI qelAllocCRC_32left(void) {
    return qelAllocCRC(32, 0xEDB88320u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0);
}
QEL_CRC* QELAPI qelAllocCRC_32right(void) {
    return qelAllocCRC(32, 0x04C11DB7u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1);
}
QEL_CRC* QELAPI qelAllocCRC_ansi16left(void) { return qelAllocCRC(16, 0x8005, 0, 0, 1, 1); }
QEL_CRC* QELAPI qelAllocCRC_ansi16right(void) { return qelAllocCRC(16, 0xA001, 0, 0, 0, 0); }
QEL_CRC* QELAPI qelAllocCRC_ccitt_left(void) { return qelAllocCRC(16, 0x1021, 0xFFFF, 0, 0, 0); }
QEL_CRC* QELAPI qelAllocCRC_ccitt_right(void) { return qelAllocCRC(16, 0x8005, 0xFFFF, 0, 1, 1); }
QEL_CRC* QELAPI qelAllocCRC_xmodem(void) { return qelAllocCRC(16, 0x8408, 0, 0, 1, 1); }

}  // extern "C"
