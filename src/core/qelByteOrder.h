// Little- and big-endian words in byte buffers, whatever the host's order:
// the one set of loads and stores the digests, ciphers and containers share.
// Unaligned addresses are fine; each compiles to a move and at most a swap.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace qelkit {

namespace byteorder {
template <class T>
inline T swap(T v) {
    if constexpr (sizeof(T) == 2) return __builtin_bswap16(v);
    else if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
    else return __builtin_bswap64(v);
}
template <class T, std::endian Order>
inline T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native != Order) v = swap(v);
    return v;
}
template <class T, std::endian Order>
inline void store(uint8_t* p, T v) {
    if constexpr (std::endian::native != Order) v = swap(v);
    std::memcpy(p, &v, sizeof v);
}
}  // namespace byteorder

inline uint32_t load32le(const uint8_t* p) { return byteorder::load<uint32_t, std::endian::little>(p); }
inline uint32_t load32be(const uint8_t* p) { return byteorder::load<uint32_t, std::endian::big>(p); }
inline uint64_t load64le(const uint8_t* p) { return byteorder::load<uint64_t, std::endian::little>(p); }
inline uint64_t load64be(const uint8_t* p) { return byteorder::load<uint64_t, std::endian::big>(p); }
inline void store32le(uint8_t* p, uint32_t v) { byteorder::store<uint32_t, std::endian::little>(p, v); }
inline void store32be(uint8_t* p, uint32_t v) { byteorder::store<uint32_t, std::endian::big>(p, v); }
inline void store64le(uint8_t* p, uint64_t v) { byteorder::store<uint64_t, std::endian::little>(p, v); }
inline void store64be(uint8_t* p, uint64_t v) { byteorder::store<uint64_t, std::endian::big>(p, v); }

}  // namespace qelkit
