// The SHA family inside the library: block transforms (plain and
// accelerated), the traits behind the exported functions, and the choice of
// transform.
//
// Each algorithm lists its transforms in one table (qelCpuFeatures.h); the
// choice is made on each call from the cached feature word, so contexts carry
// no extra field. SHA-512 contexts also carry mUseMMX, which qelAllocSHA512
// sets where the AVX2 transform runs, as callers have always seen it; the
// table chooses the transform whatever the field holds, so contexts that keep
// it 0 (SHA-384's) or that set it by hand are as fast and as safe.
#pragma once

#include "core/qelCpuFeatures.h"
#include "hash/qelDigest.h"

namespace qelkit::hash {

// Transforms `count` consecutive blocks into the chaining words.
using Sha32Blocks = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);
using Sha64Blocks = void (*)(uint64_t* state, const uint8_t* blocks, size_t count);

// The round constants.
extern const uint32_t kSha256K[64];
extern const uint64_t kSha512K[80];

// The portable transforms.
void sha1BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count);
void sha256BlocksPlain(uint32_t* state, const uint8_t* blocks, size_t count);
void sha512BlocksPortable(uint64_t* state, const uint8_t* blocks, size_t count);

// The x86 transforms (qelSHA_x86.cpp, qelSHA512_x86.cpp); only x86 builds
// have them, and only the path tables below name them.
void sha1BlocksShaNi(uint32_t* state, const uint8_t* blocks, size_t count);
void sha256BlocksShaNi(uint32_t* state, const uint8_t* blocks, size_t count);
void sha512BlocksAvx2(uint64_t* state, const uint8_t* blocks, size_t count);
void sha512BlocksSse2(uint64_t* state, const uint8_t* blocks, size_t count);
void sha512BlocksVectorAvx512(uint64_t* state, const uint8_t* blocks, size_t count);
void sha512BlocksVectorAvx(uint64_t* state, const uint8_t* blocks, size_t count);
void sha512BlocksVectorSse2(uint64_t* state, const uint8_t* blocks, size_t count);

// Every transform of each algorithm, fastest first, the portable one last.
extern const CodePath<Sha32Blocks> kSha1Paths[2];
extern const CodePath<Sha32Blocks> kSha256Paths[2];
extern const CodePath<Sha64Blocks> kSha512Paths[6];

// The transforms the library uses on this processor.
inline Sha32Blocks sha1Blocks() { return pickPath(kSha1Paths); }
inline Sha32Blocks sha256Blocks() { return pickPath(kSha256Paths); }
inline Sha64Blocks sha512Blocks() { return pickPath(kSha512Paths); }
// What qelAllocSHA512 stores in mUseMMX: 1 when the AVX2 transform can run.
uint32_t sha512UseSimd();

// SHA-1 and SHA-256: 64-byte blocks, a 64-bit bit count and 32-bit words.
template <class C, uint32_t Words, uint32_t DigestBytes>
struct Sha32Traits {
    using Context = C;
    static constexpr uint32_t kDigestSize = DigestBytes;
    static constexpr bool kRefusesUnfinished = true;

    static void start(Context* c, const uint32_t (&initial)[Words]) {
        for (uint32_t i = 0; i < Words; ++i) c->mState[i] = initial[i];
        c->mCount[0] = c->mCount[1] = 0;
        std::memset(c->mBlock, 0, sizeof c->mBlock);
        c->mBlockLen = 0;
        c->mFinished = 0;
    }

    static void loadWith(Context* c, const uint8_t* src, uint32_t n, Sha32Blocks blocks) {
        if (n == 0 || c->mFinished) return;
        addBitCount<2>(c->mCount, n);
        c->mBlockLen = bufferedLoad<64>(c->mBlock, c->mBlockLen, src, n,
                                        [c, blocks](const uint8_t* p, size_t k) { blocks(c->mState, p, k); });
    }

    // The count field ends up as if the padding had been loaded: it is then
    // no longer the message length.
    static void finalWith(Context* c, Sha32Blocks blocks) {
        if (c->mFinished) return;
        const uint32_t added = padFinal<64, 8, std::endian::big>(
            c->mBlock, c->mBlockLen, c->mCount, [c, blocks](const uint8_t* p, size_t k) { blocks(c->mState, p, k); });
        addBitCount<2>(c->mCount, added);
        c->mBlockLen = 0;
        c->mFinished = 1;
    }

    static bool finished(const Context* c) { return c->mFinished != 0; }

    static void writeDigest(const Context* c, uint8_t* out) {
        for (uint32_t i = 0; i < DigestBytes / 4; ++i) store32be(out + 4 * i, c->mState[i]);
    }
};

struct Sha1 : Sha32Traits<QEL_SHA1, 5, 20> {
    static void init(Context* c);
    static void load(Context* c, const uint8_t* src, uint32_t n) { loadWith(c, src, n, sha1Blocks()); }
    static void final(Context* c) { finalWith(c, sha1Blocks()); }
};

struct Sha256 : Sha32Traits<QEL_SHA256, 8, 32> {
    static void init(Context* c);
    static void load(Context* c, const uint8_t* src, uint32_t n) { loadWith(c, src, n, sha256Blocks()); }
    static void final(Context* c) { finalWith(c, sha256Blocks()); }
};

// SHA-512 and SHA-384: 128-byte blocks, a 128-bit bit count, 64-bit words;
// one record and one Load and Final for both.
struct Sha512Common {
    using Context = QEL_SHA512;
    static constexpr bool kRefusesUnfinished = true;

    static void start(Context* c, const uint64_t (&initial)[8]);  // keeps mUseMMX
    static void loadWith(Context* c, const uint8_t* src, uint32_t n, Sha64Blocks blocks);
    static void finalWith(Context* c, Sha64Blocks blocks);
    static void load(Context* c, const uint8_t* src, uint32_t n) { loadWith(c, src, n, sha512Blocks()); }
    static void final(Context* c) { finalWith(c, sha512Blocks()); }
    static bool finished(const Context* c) { return c->mFinished != 0; }
};

struct Sha512 : Sha512Common {
    static constexpr uint32_t kDigestSize = 64;
    static void init(Context* c);
    static void writeDigest(const Context* c, uint8_t* out);
};

struct Sha384 : Sha512Common {
    static constexpr uint32_t kDigestSize = 48;
    static void init(Context* c);
    static void writeDigest(const Context* c, uint8_t* out);
};

}  // namespace qelkit::hash
