// Rijndael (FIPS-197) with 128-bit blocks: the table-driven cipher, the key
// schedule, and the key-instance / cipher-instance interface over them with
// ECB, CBC and one-bit CFB.
#include "crypt/qelRijndael.h"

#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>

#include <array>
#include <cstring>

#include "core/qelCpuFeatures.h"
#include "core/qelHeap.h"
#include "core/qelByteOrder.h"
#include "crypt/qelAesField.h"

namespace qelkit::aes {

namespace {

// ---- tables, computed from the field GF(2^8) mod x^8 + x^4 + x^3 + x + 1

constexpr const SBoxes& kS = kSBoxes;

// Turns the table of one row into that of the next: 0x11223344 becomes 0x44112233.
constexpr uint32_t ror8(uint32_t w) { return (w >> 8) | (w << 24); }

using Table = std::array<std::array<uint32_t, 256>, 4>;

// Te[n][x]: SubBytes and MixColumns of byte x in row n, as a column word.
constexpr Table makeEncryptTables() {
    Table t{};
    for (int x = 0; x < 256; ++x) {
        const uint32_t s = kS.forward[x];
        // The MixColumns column 2, 1, 1, 3 times s, top byte first. For x = 0, s is 0x63 and w is
        // 0xC66363A5; row 1 then holds 0xA5C66363.
        uint32_t w = gmul(s, 2) << 24 | s << 16 | s << 8 | gmul(s, 3);
        for (int n = 0; n < 4; ++n, w = ror8(w)) t[n][x] = w;
    }
    return t;
}

// Td[n][x] is the inverse S-box and then InvMixColumns of byte x in row n. For x = 0 the inverse
// S-box gives 0x52, and the factors 14, 9, 13, 11 make the row 0 word 0x51F4A750.
constexpr Table makeDecryptTables() {
    Table t{};
    for (int x = 0; x < 256; ++x) {
        const uint32_t s = kS.inverse[x];
        uint32_t w = gmul(s, 14) << 24 | gmul(s, 9) << 16 | gmul(s, 13) << 8 | gmul(s, 11);
        for (int n = 0; n < 4; ++n, w = ror8(w)) t[n][x] = w;
    }
    return t;
}

// Both tables are built at compile time, 4 KiB each, so no setup call has to come before the first
// block.
alignas(64) constexpr Table kTe = makeEncryptTables();
alignas(64) constexpr Table kTd = makeDecryptTables();

// The S-box on each byte without MixColumns, as the key schedule needs it; the tables above have
// the two steps merged.
inline uint32_t subWord(uint32_t w) {
    return uint32_t(kS.forward[w >> 24]) << 24 | uint32_t(kS.forward[(w >> 16) & 0xFF]) << 16 |
           uint32_t(kS.forward[(w >> 8) & 0xFF]) << 8 | kS.forward[w & 0xFF];
}

// ---- the table path

inline uint32_t b0(uint32_t w) { return w >> 24; }
// Row numbers count from the most significant byte, because load32be puts the first byte of a
// column at the top: b1 of 0x11223344 is 0x22.
inline uint32_t b1(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t b2(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t b3(uint32_t w) { return w & 0xFF; }

// Each state word is one column. All 16 input bytes are read before the first output byte is
// written, so out may be in. The key schedule must hold 4 * (rounds + 1) words.
void encryptBlock(const uint32_t* rk, int rounds, uint8_t* out, const uint8_t* in) {
    uint32_t s0 = load32be(in) ^ rk[0], s1 = load32be(in + 4) ^ rk[1];
    uint32_t s2 = load32be(in + 8) ^ rk[2], s3 = load32be(in + 12) ^ rk[3];
    const auto& T0 = kTe[0];
    const auto& T1 = kTe[1];
    const auto& T2 = kTe[2];
    const auto& T3 = kTe[3];
    // The table rounds number rounds - 1, nine for a 128-bit key; the final round has no
    // MixColumns and is done apart.
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // ShiftRows lies in the choice of columns: row n of new column j comes from old column j +
        // n, modulo 4. So t1 reads s1, s2, s3, s0.
        const uint32_t t0 = T0[b0(s0)] ^ T1[b1(s1)] ^ T2[b2(s2)] ^ T3[b3(s3)] ^ rk[0];
        const uint32_t t1 = T0[b0(s1)] ^ T1[b1(s2)] ^ T2[b2(s3)] ^ T3[b3(s0)] ^ rk[1];
        const uint32_t t2 = T0[b0(s2)] ^ T1[b1(s3)] ^ T2[b2(s0)] ^ T3[b3(s1)] ^ rk[2];
        const uint32_t t3 = T0[b0(s3)] ^ T1[b1(s0)] ^ T2[b2(s1)] ^ T3[b3(s2)] ^ rk[3];
        // The new columns wait in t0 to t3 because each of them reads all four old ones.
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const auto& S = kS.forward;
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(S[b0(a)]) << 24 | uint32_t(S[b1(b)]) << 16 | uint32_t(S[b2(c)]) << 8 | S[b3(d)];
    };
    store32be(out, last(s0, s1, s2, s3) ^ rk[0]);
    store32be(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    store32be(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    store32be(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

// Expects the keys of makeDecryptKey, not the encryption keys in reverse: the inner rounds add the
// round key after InvMixColumns, so those keys must have been through it too.
void decryptBlock(const uint32_t* rk, int rounds, uint8_t* out, const uint8_t* in) {
    uint32_t s0 = load32be(in) ^ rk[0], s1 = load32be(in + 4) ^ rk[1];
    uint32_t s2 = load32be(in + 8) ^ rk[2], s3 = load32be(in + 12) ^ rk[3];
    const auto& T0 = kTd[0];
    const auto& T1 = kTd[1];
    const auto& T2 = kTd[2];
    const auto& T3 = kTd[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Inverse ShiftRows turns the other way: row n of column j comes from column j - n, modulo
        // 4, so t0 reads s0, s3, s2, s1.
        const uint32_t t0 = T0[b0(s0)] ^ T1[b1(s3)] ^ T2[b2(s2)] ^ T3[b3(s1)] ^ rk[0];
        const uint32_t t1 = T0[b0(s1)] ^ T1[b1(s0)] ^ T2[b2(s3)] ^ T3[b3(s2)] ^ rk[1];
        const uint32_t t2 = T0[b0(s2)] ^ T1[b1(s1)] ^ T2[b2(s0)] ^ T3[b3(s3)] ^ rk[2];
        const uint32_t t3 = T0[b0(s3)] ^ T1[b1(s2)] ^ T2[b2(s1)] ^ T3[b3(s0)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round undoes SubBytes only, so it takes the plain inverse S-box instead of the Td
    // tables.
    const auto& S = kS.inverse;
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(S[b0(a)]) << 24 | uint32_t(S[b1(b)]) << 16 | uint32_t(S[b2(c)]) << 8 | S[b3(d)];
    };
    store32be(out, last(s0, s3, s2, s1) ^ rk[0]);
    store32be(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
    store32be(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
    store32be(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

void xor16(uint8_t* d, const uint8_t* a, const uint8_t* b) {
    for (int k = 0; k < 16; ++k) d[k] = uint8_t(a[k] ^ b[k]);
}

// A count of 0 touches neither buffer; the padded calls in run rely on that when the text has no
// whole block besides the last.
void tableEncrypt(const uint32_t* rk, int rounds, uint8_t* dst, const uint8_t* src, size_t n) {
    for (; n != 0; --n, src += 16, dst += 16) encryptBlock(rk, rounds, dst, src);
}

void tableDecrypt(const uint32_t* rk, int rounds, uint8_t* dst, const uint8_t* src, size_t n) {
    for (; n != 0; --n, src += 16, dst += 16) decryptBlock(rk, rounds, dst, src);
}

void tableCbcEncrypt(const uint32_t* rk, int rounds, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t n) {
    uint8_t block[16];
    for (; n != 0; --n, src += 16, dst += 16) {
        xor16(block, src, iv);
        // The cipher block is written into iv itself, which is at once the chaining value for the
        // next block and, after the loop, the value handed back to the caller.
        encryptBlock(rk, rounds, iv, block);
        std::memcpy(dst, iv, 16);
    }
}

void tableCbcDecrypt(const uint32_t* rk, int rounds, uint8_t* iv, uint8_t* dst, const uint8_t* src, size_t n) {
    uint8_t block[16], cipher[16];
    for (; n != 0; --n, src += 16, dst += 16) {
        std::memcpy(cipher, src, 16);  // src may be dst
        decryptBlock(rk, rounds, block, cipher);
        xor16(dst, block, iv);
        // The chain takes the ciphertext, not the plaintext, and takes it from the copy because
        // dst may already have overwritten src.
        std::memcpy(iv, cipher, 16);
    }
}

}  // namespace

// The order must match the members of AesFunctions; a swapped pair of the same signature would
// still compile.
const AesFunctions kTableFunctions = {tableEncrypt, tableDecrypt, tableCbcEncrypt, tableCbcDecrypt};

// The key length sets everything: 128, 192 and 256 bits give nk = 4, 6, 8, then 10, 12, 14 rounds
// and 44, 52, 60 words. rk must have room for 60 words whatever the key.
int expandEncryptKey(uint32_t* rk, const uint8_t* key, int keyBits) {
    const int nk = keyBits / 32, rounds = nk + 6, words = 4 * (rounds + 1);
    for (int i = 0; i < nk; ++i) rk[i] = load32be(key + 4 * i);
    uint32_t rcon = 1;
    for (int i = nk; i < words; ++i) {
        uint32_t t = rk[i - 1];
        if (i % nk == 0) {
            // Every nk-th word is rotated left by one byte, substituted and given the round
            // constant in its top byte. The constant then doubles in the field: 1, 2, 4 up to
            // 0x80, then 0x1B.
            t = subWord((t << 8) | (t >> 24)) ^ (rcon << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Only 256-bit keys get this extra substitution, halfway between two rotated words: i
            // = 12, 20, 28 and so on.
            t = subWord(t);
        }
        rk[i] = rk[i - nk] ^ t;
    }
    // Clears what a longer key may have left: after a 128-bit key, words 44 to 59.
    for (int i = words; i < 60; ++i) rk[i] = 0;
    return rounds;
}

// The equivalent inverse cipher: the round keys in reverse order, those of
// the inner rounds through InvMixColumns. Td[n][S[x]] is InvMixColumns of x
// in row n, the S-box and its inverse cancelling.
void makeDecryptKey(uint32_t* dk, const uint32_t* ek, int rounds) {
    // Round keys swap places but keep their four words in order: with 10 rounds, dk[0..3] is
    // ek[40..43].
    for (int r = 0; r <= rounds; ++r)
        for (int k = 0; k < 4; ++k) dk[4 * r + k] = ek[4 * (rounds - r) + k];
    const auto& S = kS.forward;
    // The first and last round keys stay as they are, since no InvMixColumns lies between them and
    // the state they are added to. With 10 rounds the loop covers words 4 to 39.
    for (int i = 4; i < 4 * rounds; ++i) {
        const uint32_t w = dk[i];
        dk[i] = kTd[0][S[b0(w)]] ^ kTd[1][S[b1(w)]] ^ kTd[2][S[b2(w)]] ^ kTd[3][S[b3(w)]];
    }
    for (int i = 4 * (rounds + 1); i < 60; ++i) dk[i] = 0;
}

}  // namespace qelkit::aes

namespace {

using namespace qelkit::aes;

// These negative codes go out to the caller unchanged, from key setup as well as from the data
// calls; key setup reports success as 1.
constexpr int32_t kBadKeyDirection = -1, kBadKeyMaterial = -2, kBadKeyInstance = -3, kBadCipherState = -5,
                  kBadData = -8, kNoRecord = -9;

QEL_RIJNDAEL* allocRecord() {
    auto* r = static_cast<QEL_RIJNDAEL*>(qelAllocate(sizeof(QEL_RIJNDAEL)));
    if (r == nullptr) return nullptr;
    r->mKeyInstance = static_cast<QEL_RIJNDAEL_KEY_INSTANCE*>(qelAllocate(sizeof(QEL_RIJNDAEL_KEY_INSTANCE)));
    r->mCipherInstance =
        static_cast<QEL_RIJNDAEL_CIPHER_INSTANCE*>(qelAllocate(sizeof(QEL_RIJNDAEL_CIPHER_INSTANCE)));
    // A record is kept only with both instances in place. The return below counts on qelFree
    // having set r to null.
    if (r->mKeyInstance == nullptr || r->mCipherInstance == nullptr) {
        qelFree(&r->mKeyInstance);
        qelFree(&r->mCipherInstance);
        qelFree(&r);
    }
    return r;
}

// Gives 0 to 15, or -1 for anything else, the terminator included.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The block operations take their length in bits, the padded ones in bytes.
enum class Op { BlockEncrypt, BlockDecrypt, PadEncrypt, PadDecrypt };

// What the call writes at most, for the size check: whole blocks for the
// block functions, the padded length for padded encryption, the source length
// for padded decryption.
int64_t bytesWritten(Op op, int32_t length) {
    if (length <= 0) return 0;
    switch (op) {
        case Op::BlockEncrypt:
        case Op::BlockDecrypt:
            // 300 bits make two whole blocks, 32 bytes; the 44 bits left over are not processed.
            return int64_t(length / 128) * 16;
        case Op::PadEncrypt:
            // Padding is added even to a full last block: 16 bytes become 32, and so do 20. The
            // 64-bit arithmetic matters near the top of int32_t, where the padded length no longer
            // fits in 32 bits.
            return (int64_t(length) / 16 + 1) * 16;
        case Op::PadDecrypt:
            // How much padding comes off is known only after decryption, so the bound is the full
            // source length.
            return length;
    }
    return length;
}

// One-bit CFB over n blocks, 128 steps each: the top bit of E(iv) XORs one
// data bit (most significant first) and the cipher bit is shifted into iv.
void cfb1(const AesFunctions& path, const uint32_t* ek, int rounds, uint8_t* iv, uint8_t* dst, const uint8_t* src,
          size_t n, bool decrypt) {
    for (; n != 0; --n, src += 16, dst += 16) {
        uint8_t in[16], out[16], e[16];
        // The copy keeps the ciphertext bits readable when dst is src. out starts as the data and
        // has the keystream XORed into it bit by bit.
        std::memcpy(in, src, 16);
        std::memcpy(out, in, 16);
        // The shift register takes cipher bits in both directions: the input when decrypting, the
        // output just made when encrypting.
        const uint8_t* cipherBits = decrypt ? in : out;
        for (int k = 0; k < 128; ++k) {
            path.encrypt(ek, rounds, e, iv, 1);
            const int bit = 7 - (k & 7);
            // For k = 10 the top bit of e moves down two places and lands on 0x20 of byte 1. This
            // must come before the feedback line, because when encrypting the bit in out is a
            // cipher bit only from here on.
            out[k >> 3] ^= uint8_t((e[0] & 0x80) >> (k & 7));
            const uint8_t feedback = uint8_t((cipherBits[k >> 3] >> bit) & 1);
            // Going up from byte 0, iv[t + 1] still has its old top bit when it is carried into
            // iv[t].
            for (int t = 0; t < 15; ++t) iv[t] = uint8_t((iv[t] << 1) | (iv[t + 1] >> 7));
            iv[15] = uint8_t((iv[15] << 1) | feedback);
        }
        std::memcpy(dst, out, 16);
    }
}

// All four public data calls end up here. Checks run before any output is written, and
// mOutputLength is set only on the paths that succeed.
QEL_RESULT run(Op op, QEL_RIJNDAEL* record, void* dstVoid, int32_t dstSize, const void* srcVoid, int32_t length) {
    if (record == nullptr) return kNoRecord;
    if (int64_t(dstSize) < bytesWritten(op, length)) return eqelBufferTooSmall;
    QEL_RIJNDAEL_KEY_INSTANCE* key = record->mKeyInstance;
    QEL_RIJNDAEL_CIPHER_INSTANCE* cipher = record->mCipherInstance;
    if (key == nullptr || cipher == nullptr) return kBadCipherState;
    // Comes before the mode and key checks, so an empty call succeeds even with no key set. Padded
    // encryption of 0 bytes thus writes no padding block.
    if (srcVoid == nullptr || length <= 0) {
        cipher->mOutputLength = 0;
        return eqelSucceeded;
    }
    const uint8_t mode = cipher->mMode;
    const bool pad = op == Op::PadEncrypt || op == Op::PadDecrypt;
    const bool encrypting = op == Op::BlockEncrypt || op == Op::PadEncrypt;
    if (mode < eqelRijndaelModeECB || mode > eqelRijndaelModeCFB1) return kBadCipherState;
    // With one-bit CFB ruled out here, the else branches of the padded cases below can only mean
    // CBC.
    if (pad && mode == eqelRijndaelModeCFB1) return kBadCipherState;
    // Encryption needs a key set up for encryption, decryption in ECB and CBC
    // one set up for decryption; one-bit CFB decrypts with either.
    if (encrypting ? key->mDirection != eqelRijndaelEncrypt
                   : mode != eqelRijndaelModeCFB1 && key->mDirection != eqelRijndaelDecrypt)
        return kBadCipherState;
    // Round counts are public fields: anything but a key set up by
    // qelRijndaelStringKey would walk off the round keys.
    const int rounds = key->mRounds;
    if (rounds != 10 && rounds != 12 && rounds != 14) return kBadCipherState;
    // Lengths of 0 and below have already returned, so a length that passes here holds at least
    // one block, which the step back to the last block needs.
    if (op == Op::PadDecrypt && length % 16 != 0) return kBadData;

    const AesFunctions& path = pick();
    auto* dst = static_cast<uint8_t*>(dstVoid);
    const auto* src = static_cast<const uint8_t*>(srcVoid);
    // These keys match the direction the key was set up for; one-bit CFB does not use them.
    const uint32_t* rk = key->mRoundKeys;
    uint8_t iv[16];
    // The CBC calls advance this copy, so the record's IV changes only where it is written back on
    // purpose.
    std::memcpy(iv, cipher->mIV, 16);

    switch (op) {
        case Op::BlockEncrypt:
        case Op::BlockDecrypt: {
            const size_t blocks = size_t(length / 128);
            if (mode == eqelRijndaelModeECB) {
                (encrypting ? path.encrypt : path.decrypt)(rk, rounds, dst, src, blocks);
            } else if (mode == eqelRijndaelModeCBC) {
                (encrypting ? path.cbcEncrypt : path.cbcDecrypt)(rk, rounds, iv, dst, src, blocks);
                // Decryption carries the chain on to the next call; encryption
                // starts every call from the IV.
                if (!encrypting) std::memcpy(cipher->mIV, iv, 16);
            } else {
                // Both directions run the cipher forward, hence the encryption keys even for
                // decryption. The record's own IV is passed, so the shift register carries on into
                // the next call either way.
                cfb1(path, key->mEncryptRoundKeys, rounds, cipher->mIV, dst, src, blocks, !encrypting);
            }
            // The length came in as bits, but the output length is kept in bytes.
            cipher->mOutputLength = uint32_t(blocks * 16);
            return eqelSucceeded;
        }
        case Op::PadEncrypt: {
            const size_t whole = size_t(length / 16);
            const uint32_t rest = uint32_t(length % 16);
            uint8_t last[16];
            std::memcpy(last, src + 16 * whole, rest);
            // Each padding byte holds the padding length. For 20 bytes, whole is 1, rest is 4 and
            // twelve bytes of 12 follow; for 16 bytes, rest is 0 and the whole block is sixteens.
            std::memset(last + rest, int(16 - rest), 16 - rest);
            if (mode == eqelRijndaelModeECB) {
                path.encrypt(rk, rounds, dst, src, whole);
                path.encrypt(rk, rounds, dst + 16 * whole, last, 1);
            } else {
                path.cbcEncrypt(rk, rounds, iv, dst, src, whole);
                // iv now holds the last whole cipher block, or still the record's IV if there was
                // none, so the padded block continues the same chain.
                path.cbcEncrypt(rk, rounds, iv, dst + 16 * whole, last, 1);
            }
            cipher->mOutputLength = uint32_t(16 * (whole + 1));
            return eqelSucceeded;
        }
        case Op::PadDecrypt: {
            // The last block first: bad padding leaves the destination as it was.
            const size_t blocks = size_t(length / 16);
            const uint8_t* lastIn = src + 16 * (blocks - 1);
            uint8_t last[16];
            if (mode == eqelRijndaelModeECB) {
                path.decrypt(rk, rounds, last, lastIn, 1);
            } else {
                uint8_t chain[16];
                // The last block chains from the ciphertext before it, or from the IV if it is the
                // only one. A separate buffer is used because cbcDecrypt overwrites its chaining
                // value, and iv is still needed for the blocks in front.
                std::memcpy(chain, blocks > 1 ? lastIn - 16 : iv, 16);
                path.cbcDecrypt(rk, rounds, chain, last, lastIn, 1);
            }
            // Padding of 1 to 16 bytes in both modes; ECB also takes a last
            // byte of 0 as no padding at all.
            const uint32_t p = last[15];
            if (p > 16 || (p == 0 && mode != eqelRijndaelModeECB)) return kBadData;
            // With p = 4, bytes 12 to 15 must all be 4. With p = 0 the loop has nothing to test
            // and all 16 bytes are kept.
            for (uint32_t k = 16 - p; k < 16; ++k)
                if (last[k] != p) return kBadData;
            if (mode == eqelRijndaelModeECB)
                path.decrypt(rk, rounds, dst, src, blocks - 1);
            else
                path.cbcDecrypt(rk, rounds, iv, dst, src, blocks - 1);
            // Only the text bytes are copied, so no padding reaches the destination; with p = 16
            // nothing is.
            std::memcpy(dst + 16 * (blocks - 1), last, 16 - p);
            qelkit::wipe(last, sizeof last);
            cipher->mOutputLength = uint32_t(length) - p;
            return eqelSucceeded;
        }
    }
    return kBadCipherState;
}

}  // namespace

extern "C" {

QEL_RIJNDAEL* QELAPI qelAllocRijndael(void) { return allocRecord(); }
// The arguments are ignored and the record is the same as from qelAllocRijndael: key size and
// direction are settled by qelRijndaelStringKey.
QEL_RIJNDAEL* QELAPI qelAllocRijndaelEncrypt(uint32_t, uint32_t) { return allocRecord(); }
QEL_RIJNDAEL* QELAPI qelAllocRijndaelDecrypt(uint32_t, uint32_t) { return allocRecord(); }

QEL_RESULT QELAPI qelFreeRijndael(QEL_RIJNDAEL** ppRijndael) {
    if (ppRijndael == nullptr) return eqelFailed;
    QEL_RIJNDAEL* r = *ppRijndael;
    if (r != nullptr) {
        // The instances go first, since the only pointers to them are in the record.
        qelkit::freeWiped(&r->mKeyInstance);
        qelkit::freeWiped(&r->mCipherInstance);
    }
    return qelFree(ppRijndael);
}

// Must succeed before data can be processed. It returns 1, not eqelSucceeded, when the key is in
// place, and a negative code otherwise.
int32_t QELAPI qelRijndaelStringKey(QEL_RIJNDAEL* rijndael, const char* keyText, int32_t keyBits,
                                    int32_t direction) {
    if (rijndael == nullptr) return kNoRecord;
    QEL_RIJNDAEL_KEY_INSTANCE* key = rijndael->mKeyInstance;
    if (key == nullptr) return kBadKeyInstance;
    const uint8_t dir = uint8_t(direction);
    if (dir != eqelRijndaelEncrypt && dir != eqelRijndaelDecrypt) return kBadKeyDirection;
    if (keyBits != 128 && keyBits != 192 && keyBits != 256) return kBadKeyMaterial;
    const int digits = keyBits / 4;
    // The whole key is read before the record changes, so that a refused
    // re-key leaves the key that was there, direction and text included.
    char keyTextNew[sizeof key->mKeyText] = {};
    if (keyText != nullptr) {
        // Up to the text's terminator; a short text then fails as a bad digit.
        for (int k = 0; k < digits && keyText[k] != '\0'; ++k) keyTextNew[k] = keyText[k];
    } else {
        // Without a text the stored one is used again, for instance to switch direction. Asking
        // for more digits than were stored fails on the zero bytes behind them.
        std::memcpy(keyTextNew, key->mKeyText, sizeof keyTextNew);
    }
    uint8_t material[32];
    for (int k = 0; k < digits / 2; ++k) {
        const int hi = hexDigit(keyTextNew[2 * k]), lo = hexDigit(keyTextNew[2 * k + 1]);
        if (hi < 0 || lo < 0) {
            qelkit::wipe(material, sizeof material);
            qelkit::wipe(keyTextNew, sizeof keyTextNew);
            return kBadKeyMaterial;
        }
        // Two digits make a byte, the high one first: "a3" gives 0xA3.
        material[k] = uint8_t(hi << 4 | lo);
    }
    // Nothing from here on can fail, so the record goes from the old key to the new one as a
    // whole.
    key->mDirection = dir;
    key->mKeyBits = keyBits;
    std::memcpy(key->mKeyText, keyTextNew, sizeof keyTextNew);
    qelkit::wipe(keyTextNew, sizeof keyTextNew);
    // The encryption keys are kept for both directions: the decryption keys are derived from them,
    // and one-bit CFB uses them either way.
    key->mRounds = expandEncryptKey(key->mEncryptRoundKeys, material, keyBits);
    if (dir == eqelRijndaelDecrypt)
        makeDecryptKey(key->mRoundKeys, key->mEncryptRoundKeys, key->mRounds);
    else
        std::memcpy(key->mRoundKeys, key->mEncryptRoundKeys, sizeof key->mRoundKeys);
    qelkit::wipe(material, sizeof material);
    return 1;
}

// srcBits counts bits while dstSize counts bytes: 256 with a dstSize of 32 is two blocks.
QEL_RESULT QELAPI qelRijndaelBlockEncrypt(QEL_RIJNDAEL* rijndael, void* dst, int32_t dstSize, const void* src,
                                          int32_t srcBits) {
    return run(Op::BlockEncrypt, rijndael, dst, dstSize, src, srcBits);
}

// In CBC, successive calls continue one chain, unlike encryption, so a long text can be decrypted
// in pieces of whole blocks.
QEL_RESULT QELAPI qelRijndaelBlockDecrypt(QEL_RIJNDAEL* rijndael, void* dst, int32_t dstSize, const void* src,
                                          int32_t srcBits) {
    return run(Op::BlockDecrypt, rijndael, dst, dstSize, src, srcBits);
}

// srcBytes counts bytes here, and dst needs up to 16 bytes more than the source.
QEL_RESULT QELAPI qelRijndaelPadEncrypt(QEL_RIJNDAEL* rijndael, void* dst, int32_t dstSize, const void* src,
                                        int32_t srcBytes) {
    return run(Op::PadEncrypt, rijndael, dst, dstSize, src, srcBytes);
}

// The true text length is in the cipher instance's mOutputLength afterwards; the result code does
// not carry it.
QEL_RESULT QELAPI qelRijndaelPadDecrypt(QEL_RIJNDAEL* rijndael, void* dst, int32_t dstSize, const void* src,
                                        int32_t srcBytes) {
    return run(Op::PadDecrypt, rijndael, dst, dstSize, src, srcBytes);
}

int32_t QELAPI qelRijndaelErrorMessage(uint32_t, uint32_t, uint32_t) { return 1; }

}  // extern "C"
