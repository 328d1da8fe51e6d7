// The CRC engine's second path: folding the message with carry-less
// multiplication (PCLMULQDQ), for the parameter sets whose register it can
// carry exactly. See qelCRCFold.cpp for the arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qelCpuFeatures.h"

namespace qelkit::crc {

// Multipliers for one polynomial and bit order. Each pair is laid out as the
// folding loads it: {multiplier of the low 64-bit half, of the high half}.
struct FoldConstants {
    uint64_t fold512[2];  // moves 128 bits forward by 512 bits
    uint64_t fold384[2];
    uint64_t fold256[2];
    uint64_t fold128[2];
    uint64_t reduce[2];   // 128 bits down to 64
    uint64_t barrett[2];  // {P, floor(x^64 / P)}
};

// poly32 is a degree-32 polynomial without its x^32 term, in normal notation.
// A CRC of width w runs as the width-32 CRC of poly << (32 - w): its register,
// shifted up by 32 - w (normal order) or unchanged (reflected order), follows
// the same steps.
FoldConstants deriveFoldConstants(uint32_t poly32, bool reflected);
// The constants of the predefined engines, computed at compile time; null for
// any other parameter set.
const FoldConstants* knownFoldConstants(uint32_t poly32, bool reflected);

// The register after n bytes at p; n is a multiple of 16 and at least 16. The
// reflected form takes and gives the register as the table method keeps it;
// the normal form takes and gives it in its top bits (width-32 form).
struct FoldFunctions {
    uint32_t (*reflected)(uint32_t reg, const uint8_t* p, size_t n, const FoldConstants& k);
    uint32_t (*normal)(uint32_t reg, const uint8_t* p, size_t n, const FoldConstants& k);
};

// The folding paths, fastest first; the last entry is the table method,
// which has no folding functions (null).
extern const CodePath<const FoldFunctions*> kFoldPaths[2];

// The folding this processor runs, or null: the table method only.
inline const FoldFunctions* foldFunctions() { return pickPath(kFoldPaths); }
inline bool foldSupported() { return foldFunctions() != nullptr; }

}  // namespace qelkit::crc
