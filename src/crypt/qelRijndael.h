// The Rijndael block operations inside the library: one table-driven path
// and, where the processor has the AES instructions, a second one. Both take
// the round keys as the key instance holds them (words read most significant
// byte first; the decryption keys those of the equivalent inverse cipher).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qelCpuFeatures.h"

namespace qelkit::aes {

// The block operations of one path.
struct AesFunctions {
    // n blocks, src to dst (which may be the same).
    void (*encrypt)(const uint32_t* rk, int rounds, uint8_t* dst, const uint8_t* src, size_t n);
    void (*decrypt)(const uint32_t* rk, int rounds, uint8_t* dst, const uint8_t* src, size_t n);
    // CBC over n blocks from the chaining value iv, which ends as the last
    // ciphertext block.
    void (*cbcEncrypt)(const uint32_t* rk, int rounds, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t n);
    void (*cbcDecrypt)(const uint32_t* rk, int rounds, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t n);
};

// The table path, which runs everywhere.
extern const AesFunctions kTableFunctions;

// The paths, fastest first: the AES instructions on ymm registers (two
// blocks to an instruction), on xmm registers, and the table path last. The
// tests run each that the processor can against the table path.
extern const CodePath<const AesFunctions*> kAesPaths[3];

// The path the library uses on this processor.
inline const AesFunctions& pick() { return *pickPath(kAesPaths); }

// Key schedule: the encryption round keys of a 16-, 24- or 32-byte key, and
// the decryption keys made from them. Returns the round count.
int expandEncryptKey(uint32_t* rk, const uint8_t* key, int keyBits);
void makeDecryptKey(uint32_t* dk, const uint32_t* ek, int rounds);

}  // namespace qelkit::aes
