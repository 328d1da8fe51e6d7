// The Rijndael block operations inside the library: one table-driven path
// and, where the processor has the AES instructions, a second one. Both take
// the round keys as the key instance holds them (words read most significant
// byte first; the decryption keys those of the equivalent inverse cipher).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelkit::aes {

struct Path {
    const char* name;
    uint32_t features;  // CpuFeature bits the path needs
    // n blocks, src to dst (which may be the same).
    void (*encrypt)(const uint32_t* rk, int rounds, uint8_t* dst, const uint8_t* src, size_t n);
    void (*decrypt)(const uint32_t* rk, int rounds, uint8_t* dst, const uint8_t* src, size_t n);
    // CBC over n blocks from the chaining value iv, which ends as the last
    // ciphertext block.
    void (*cbcEncrypt)(const uint32_t* rk, int rounds, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t n);
    void (*cbcDecrypt)(const uint32_t* rk, int rounds, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t n);
};

// The table path, always there.
extern const Path kTablePath;
// The AES-instruction paths on xmm and on ymm registers; their functions are
// null where the build has none.
extern const Path kAesNiPath;
extern const Path kVaesPath;

// Every path of this build, the table path first and the most preferred
// last; the tests run each that the processor can.
inline const Path* const kPaths[] = {&kTablePath, &kAesNiPath, &kVaesPath};

// The path the library uses on this processor: the last of kPaths that it
// can run (the processor's features are asked once).
const Path& pick();

// Key schedule: the encryption round keys of a 16-, 24- or 32-byte key, and
// the decryption keys made from them. Returns the round count.
int expandEncryptKey(uint32_t* rk, const uint8_t* key, int keyBits);
void makeDecryptKey(uint32_t* dk, const uint32_t* ek, int rounds);

}  // namespace qelkit::aes
