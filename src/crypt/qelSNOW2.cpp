// SNOW 2.0, the table-driven form: multiplication by alpha and alpha^-1 over
// GF(2^32) is one table look-up, a shift and an XOR each, the S-box step four
// word-table look-ups, and the sixteen clocks of a block are written out with
// the roles of the LFSR cells rotating instead of the cells moving.
#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>

#include <cstring>
#include <utility>

#include "core/qelHeap.h"
#include "crypt/qelAesField.h"
#include "crypt/qelKeystream.h"
#include "crypt/qelPasswordKey.h"

namespace {
using namespace qelkit::crypt;
using qelkit::load32be;
using qelkit::load32le;

// ---- tables, computed from their definitions at build time

// Multiplication in GF(2^8) modulo the given polynomial (with its x^8 bit).
constexpr uint8_t gfMul(uint8_t a, uint8_t b, uint32_t poly) {
    uint32_t r = 0, x = a;
    for (int i = 0; i < 8; ++i) {
        if (b & (1u << i)) r ^= x;
        x <<= 1;
        if (x & 0x100) x ^= poly;
    }
    return static_cast<uint8_t>(r);
}

constexpr uint8_t gfPow(uint8_t a, uint32_t e, uint32_t poly) {
    uint8_t r = 1;
    for (uint32_t i = 0; i < e; ++i) r = gfMul(r, a, poly);
    return r;
}

// alpha is a root of x^4 + b^23 x^3 + b^245 x^2 + b^48 x + b^239 over
// GF(2^8), b a root of x^8 + x^7 + x^5 + x^3 + 1.
constexpr uint32_t kBetaPoly = 0x1A9;

struct WordTable {
    uint32_t v[256];
};

constexpr WordTable alphaTable(uint32_t e3, uint32_t e2, uint32_t e1, uint32_t e0) {
    WordTable t{};
    const uint8_t b3 = gfPow(2, e3, kBetaPoly), b2 = gfPow(2, e2, kBetaPoly), b1 = gfPow(2, e1, kBetaPoly),
                  b0 = gfPow(2, e0, kBetaPoly);
    for (uint32_t c = 0; c < 256; ++c) {
        const auto x = static_cast<uint8_t>(c);
        t.v[c] = (uint32_t(gfMul(x, b3, kBetaPoly)) << 24) | (uint32_t(gfMul(x, b2, kBetaPoly)) << 16) |
                 (uint32_t(gfMul(x, b1, kBetaPoly)) << 8) | gfMul(x, b0, kBetaPoly);
    }
    return t;
}

// alpha * w = (w << 8) ^ kMulAlpha[w >> 24]; alpha^-1 * w = (w >> 8) ^ kDivAlpha[w & 0xFF].
constexpr WordTable kMulAlpha = alphaTable(23, 245, 48, 239);
constexpr WordTable kDivAlpha = alphaTable(16, 39, 6, 64);

// S(w): SubBytes and MixColumns of AES on the column w0..w3 (w0 the least
// significant byte), one table per input byte: table j holds column j of the
// MixColumns matrix times S[w_j], result byte i at bits 8i.
struct SboxTables {
    uint32_t t[4][256];
};

constexpr SboxTables sboxTables() {
    SboxTables s{};
    constexpr uint8_t mix[4][4] = {{2, 3, 1, 1}, {1, 2, 3, 1}, {1, 1, 2, 3}, {3, 1, 1, 2}};
    for (uint32_t c = 0; c < 256; ++c) {
        const uint8_t v = qelkit::aes::kSBoxes.forward[c];
        for (int j = 0; j < 4; ++j) {
            uint32_t w = 0;
            for (int i = 0; i < 4; ++i) w |= qelkit::aes::gmul(v, mix[i][j]) << (8 * i);
            s.t[j][c] = w;
        }
    }
    return s;
}

constexpr SboxTables kSbox = sboxTables();
static_assert(kSbox.t[0][0] == 0xA56363C6u, "AES column table");
static_assert(kMulAlpha.v[1] == 0xE19FCF13u && kDivAlpha.v[1] == 0x180F40CDu, "alpha tables");

inline uint32_t mulAlpha(uint32_t w) { return (w << 8) ^ kMulAlpha.v[w >> 24]; }
inline uint32_t divAlpha(uint32_t w) { return (w >> 8) ^ kDivAlpha.v[w & 0xFF]; }
inline uint32_t sbox(uint32_t w) {
    return kSbox.t[0][w & 0xFF] ^ kSbox.t[1][(w >> 8) & 0xFF] ^ kSbox.t[2][(w >> 16) & 0xFF] ^ kSbox.t[3][w >> 24];
}

// ---- the generator

struct State {
    uint32_t s[16];
    uint32_t r1, r2;
};

// Step k of a block: cell k becomes the new s15; the cells keep their places.
template <unsigned K>
inline void clockNormal(State& st, uint32_t* z) {
    st.s[K] = mulAlpha(st.s[K]) ^ st.s[(K + 2) & 15] ^ divAlpha(st.s[(K + 11) & 15]);
    const uint32_t t = st.r2 + st.s[(K + 5) & 15];
    st.r2 = sbox(st.r1);
    st.r1 = t;
    z[K] = ((st.r1 + st.s[K]) ^ st.r2) ^ st.s[(K + 1) & 15];
}

// Initialisation mode: the FSM output goes into the feedback, nothing out.
template <unsigned K>
inline void clockInit(State& st) {
    const uint32_t f = (st.r1 + st.s[(K + 15) & 15]) ^ st.r2;
    st.s[K] = mulAlpha(st.s[K]) ^ st.s[(K + 2) & 15] ^ divAlpha(st.s[(K + 11) & 15]) ^ f;
    const uint32_t t = st.r2 + st.s[(K + 5) & 15];
    st.r2 = sbox(st.r1);
    st.r1 = t;
}

template <unsigned... K>
[[gnu::always_inline]] inline void blockNormal(State& st, uint32_t* z, std::integer_sequence<unsigned, K...>) {
    (clockNormal<K>(st, z), ...);
}

template <unsigned... K>
inline void blockInit(State& st, std::integer_sequence<unsigned, K...>) {
    (clockInit<K>(st), ...);
}

using Sixteen = std::make_integer_sequence<unsigned, 16>;

inline State loadState(const QEL_SNOW2* r) {
    State st;
    std::memcpy(st.s, r->mS, sizeof st.s);
    st.r1 = r->mR1;
    st.r2 = r->mR2;
    return st;
}

inline void storeState(QEL_SNOW2* r, const State& st) {
    std::memcpy(r->mS, st.s, sizeof st.s);
    r->mR1 = st.r1;
    r->mR2 = st.r2;
}

void refill(QEL_SNOW2* r) {
    State st = loadState(r);
    uint32_t z[16];
    blockNormal(st, z, Sixteen{});
    storeState(r, st);
    std::memcpy(r->mKeystream, z, sizeof z);
}

// Whole stretches with the generator state kept in locals from block to block.
void xorBlocks(QEL_SNOW2* r, uint8_t* data, size_t blocks) {
    State st = loadState(r);
    uint32_t z[16];
    std::memcpy(z, r->mKeystream, sizeof z);
    for (size_t b = 0; b < blocks; ++b, data += kKeystreamBlockBytes) {
        xorBlock(data, z);
        blockNormal(st, z, Sixteen{});
    }
    storeState(r, st);
    std::memcpy(r->mKeystream, z, sizeof z);
}

using SnowKeystream = Keystream<QEL_SNOW2, refill, xorBlocks>;

// Key bytes are read as the published cipher reads them: the first four form
// s15, most significant byte first, the next four s14, and so on.
void loadKey(State& st, const uint8_t* key, uint32_t keySize, uint32_t iv3, uint32_t iv2, uint32_t iv1,
             uint32_t iv0) {
    uint32_t* s = st.s;
    if (keySize == 16) {
        for (int i = 0; i < 4; ++i) {
            const uint32_t k = load32be(key + 4 * i);
            s[15 - i] = k;
            s[11 - i] = ~k;
            s[7 - i] = k;
            s[3 - i] = ~k;
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            const uint32_t k = load32be(key + 4 * i);
            s[15 - i] = k;
            s[7 - i] = ~k;
        }
    }
    s[15] ^= iv0;
    s[12] ^= iv1;
    s[10] ^= iv2;
    s[9] ^= iv3;
    st.r1 = st.r2 = 0;
    blockInit(st, Sixteen{});
    blockInit(st, Sixteen{});
}

constexpr uint32_t kIvDigestBytes = 20;

QEL_RESULT ivWords(const void* password, uint32_t passwordLength, uint32_t w[4]) {
    uint8_t d[kIvDigestBytes];
    const QEL_RESULT r = passwordDigest(eqelSecureHashSHA1, d, sizeof d, password, passwordLength);
    if (QELKIT_FAILED(r)) return r;
    for (int k = 0; k < 4; ++k) w[k] = load32le(d + 4 * k);
    qelkit::wipe(d, sizeof d);
    return eqelSucceeded;
}

}  // namespace

extern "C" {

QEL_SNOW2* QELAPI qelAllocSNOW2(const void* key, uint32_t keySize, uint32_t iv3, uint32_t iv2, uint32_t iv1,
                                uint32_t iv0) {
    auto* r = static_cast<QEL_SNOW2*>(qelAllocate(sizeof(QEL_SNOW2)));
    if (r == nullptr) return nullptr;
    if (QELKIT_FAILED(qelSNOW2Init(r, key, keySize, iv3, iv2, iv1, iv0))) qelFreeSNOW2(&r);
    return r;
}

QEL_RESULT QELAPI qelSNOW2Init(QEL_SNOW2* snow, const void* key, uint32_t keySize, uint32_t iv3, uint32_t iv2,
                               uint32_t iv1, uint32_t iv0) {
    if (snow == nullptr || key == nullptr) return eqelArgumentError;
    if (keySize != 16 && keySize != 32) return eqelArgumentError;
    State st;
    loadKey(st, static_cast<const uint8_t*>(key), keySize, iv3, iv2, iv1, iv0);
    storeState(snow, st);
    qelkit::wipe(&st, sizeof st);
    // The old block's unused bytes are still owed to the caller.
    if (snow->mRemain != 0) return eqelLogicError;
    SnowKeystream::refill(snow);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFreeSNOW2(QEL_SNOW2** ppSnow) { return SnowKeystream::release(ppSnow); }

uint8_t QELAPI qelSNOW2Process(QEL_SNOW2* snow) { return SnowKeystream::process(snow); }

QEL_RESULT QELAPI qelSNOW2EncryptNoDestDOE(QEL_SNOW2* snow, void* data, uint32_t length) {
    SnowKeystream::apply(snow, static_cast<uint8_t*>(data), length);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelSNOW2EncryptDOE(QEL_SNOW2* snow, void* dst, uint32_t dstSize, const void* src,
                                     uint32_t srcLength) {
    return SnowKeystream::encrypt(snow, dst, dstSize, src, srcLength);
}

QEL_SNOW2* QELAPI qelAllocSNOW2NoLimitKeyLength(const void* password, uint32_t passwordLength) {
    uint32_t w[4];
    if (QELKIT_FAILED(ivWords(password, passwordLength, w))) return nullptr;
    uint8_t key[32];
    if (QELKIT_FAILED(passwordDigest(eqelSecureHashSHA256, key, sizeof key, password, passwordLength)))
        return nullptr;
    QEL_SNOW2* r = qelAllocSNOW2(key, sizeof key, w[3], w[2], w[1], w[0]);
    qelkit::wipe(key, sizeof key);
    qelkit::wipe(w, sizeof w);
    return r;
}

QEL_RESULT QELAPI qelSNOW2GetInitializeVector(const void* password, uint32_t passwordLength, uint32_t* pIv3,
                                              uint32_t* pIv2, uint32_t* pIv1, uint32_t* pIv0) {
    uint32_t w[4];
    const QEL_RESULT r = ivWords(password, passwordLength, w);
    if (QELKIT_FAILED(r)) return r;
    *pIv3 = w[3];
    *pIv2 = w[2];
    *pIv1 = w[1];
    *pIv0 = w[0];
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelCalculateInitializeVector(void* out, uint32_t outSize, const void* password,
                                               uint32_t passwordLength) {
    return chainOutput(out, outSize, password, passwordLength);
}

}  // extern "C"
