// Byte order and the 64-bit halves.
#include <qelkit/qelcore.h>

// Reverses byte order and moves 64-bit values to and from their 32-bit halves with shifts, each
// function working on its arguments alone. The assertion stops a build for any other byte order,
// which is what lets both order queries return a constant.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "qelkit_c is built for little-endian machines");

extern "C" {

uint16_t QELCAPI qelReverseEndian16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t QELCAPI qelReverseEndian32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t QELCAPI qelReverseEndian64(uint64_t v) { return __builtin_bswap64(v); }

// The library is built for little-endian machines only.
int32_t QELCAPI qelIsLittleEndian(void) { return 1; }
int32_t QELAPI qelGetByteOrder(void) { return 1; }

void QELAPI qelTwoDWORDToULONGLONG(uint64_t* out, uint32_t high, uint32_t low) {
    *out = (uint64_t(high) << 32) | low;
}

// The low half passes through uint32_t so that its sign does not spread: high 0 and low -1 give
// 0xFFFFFFFF, not -1.
void QELAPI qelTwoLONGToLONGLONG(int64_t* out, int32_t high, int32_t low) {
    *out = static_cast<int64_t>((uint64_t(uint32_t(high)) << 32) | uint32_t(low));
}

void QELAPI qelULONGLONGToTwoDWORD(uint32_t* high, uint32_t* low, uint64_t v) {
    *high = static_cast<uint32_t>(v >> 32);
    *low = static_cast<uint32_t>(v);
}

void QELAPI qelLONGLONGToTwoLONG(int32_t* high, int32_t* low, int64_t v) {
    *high = static_cast<int32_t>(static_cast<uint64_t>(v) >> 32);
    *low = static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // extern "C"
