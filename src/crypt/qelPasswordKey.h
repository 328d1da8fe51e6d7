// Keys and IVs from passwords of any length, shared by the stream ciphers:
// one-call digests through the secure-hash dispatcher, and the digest chain
// D0 = SHA-512(P), D(i+1) = SHA-512(D(i), P, D(i)).
#pragma once

#include <qelkit/qelhash.h>

#include <cstdint>

namespace qelkit::crypt {

constexpr uint32_t kChainDigestBytes = 64;

// The dispatcher's one-call digest of the password; its result code.
QEL_RESULT passwordDigest(uint32_t algorithm, uint8_t* out, uint32_t outSize, const void* password,
                          uint32_t passwordLength);

// next = SHA-512(prev, password, prev), on a context the caller owns.
void chainDigest(QEL_SHA512* context, const uint8_t* prev, const void* password,
                 uint32_t passwordLength, uint8_t* next);

// D1, D2, ... laid end to end and cut to outSize bytes.
QEL_RESULT chainOutput(void* out, uint32_t outSize, const void* password, uint32_t passwordLength);

}  // namespace qelkit::crypt
