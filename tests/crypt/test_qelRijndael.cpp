// Rijndael: the key text, the three modes and the padding against FIPS-197,
// SP 800-38A and OpenSSL, every path of the build against the table path,
// and the result codes of the interface.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "block_cipher_support.h"
#include "core/qelCpuFeatures.h"
#include "crypt/qelRijndael.h"
#include "qeltest.h"

#if QELTEST_HAVE_PEERS
#include <openssl/evp.h>
#endif

namespace {

using blocktest::Bytes;
using blocktest::fromHex;

// The release function takes the address of a pointer and clears it. Here that is the deleter's
// own parameter, which is enough because unique_ptr drops its copy itself.
struct FreeRijndael {
    void operator()(QEL_RIJNDAEL* p) const { qelFreeRijndael(&p); }
};
using Rijndael = std::unique_ptr<QEL_RIJNDAEL, FreeRijndael>;

// Builds a record ready for use. Each hex digit is 4 bits, so 32 digits give a 128-bit key.
// Direction 0 encrypts and 1 decrypts. Key setup takes neither mode nor IV, so both are written
// straight into the cipher instance, and the IV passed in must hold at least 16 bytes.
Rijndael keyed(const std::string& hexKey, int direction, uint8_t mode, const Bytes& iv = Bytes(16)) {
    Rijndael r(qelAllocRijndael());
    EXPECT_EQ(qelRijndaelStringKey(r.get(), hexKey.c_str(), int32_t(hexKey.size() * 4), direction), 1);
    r->mCipherInstance->mMode = mode;
    std::memcpy(r->mCipherInstance->mIV, iv.data(), 16);
    return r;
}

std::string hexOf(const Bytes& b) { return qeltest::hex(b.data(), b.size()); }

TEST(Rijndael, StringKey) {
    Rijndael r(qelAllocRijndael());
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->mKeyInstance, nullptr);
    ASSERT_NE(r->mCipherInstance, nullptr);
    EXPECT_EQ(r->mCipherInstance->mMode, 0);
    const std::string k64 = "000102030405060708090A0B0C0D0E0F101112131415161718191a1b1c1d1e1f";
    // The round count is compared just for accepted keys, so refused rows carry 0. The size
    // 0x10080 has 128 in its low 16 bits and would pass if it were cut to a short before the
    // comparison.
    const struct {
        std::string text;
        int32_t bits, direction, result, rounds;
    } cases[] = {
        {k64.substr(0, 32), 128, 0, 1, 10},
        {k64.substr(0, 48), 192, 1, 1, 12},
        {k64, 256, 0, 1, 14},
        {k64.substr(0, 32), 0x10080, 0, -2, 0},  // bits are compared whole
        {k64.substr(0, 40), 160, 0, -2, 0},
        {"g" + k64.substr(1, 31), 128, 0, -2, 0},
        {k64.substr(0, 31), 128, 0, -2, 0},  // a text shorter than the key
        {k64.substr(0, 32), 128, 2, -1, 0},
        {k64.substr(0, 32), 128, 0x101, 1, 10},  // the low 8 bits of the direction count
    };
    for (const auto& c : cases) {
        Rijndael fresh(qelAllocRijndael());
        EXPECT_EQ(qelRijndaelStringKey(fresh.get(), c.text.c_str(), c.bits, c.direction), c.result)
            << c.text << " " << c.bits << " " << c.direction;
        if (c.result == 1) {
            EXPECT_EQ(fresh->mKeyInstance->mRounds, c.rounds);
            EXPECT_EQ(fresh->mKeyInstance->mKeyBits, c.bits);
            // The direction is stored as one byte, so 0x101 is kept as 1.
            EXPECT_EQ(fresh->mKeyInstance->mDirection, uint8_t(c.direction));
            // The text is kept as given, ended by a zero and with its letter case unchanged; the
            // first 32 digits here include capitals.
            EXPECT_EQ(std::string(fresh->mKeyInstance->mKeyText), c.text);
        }
    }
    EXPECT_EQ(qelRijndaelStringKey(nullptr, k64.c_str(), 256, 0), -9);
    // A record whose two parts are missing has its own code, -3, apart from the -9 for no record
    // at all.
    QEL_RIJNDAEL bare = {nullptr, nullptr};
    EXPECT_EQ(qelRijndaelStringKey(&bare, k64.c_str(), 256, 0), -3);
    // A null text takes the key text already in the record.
    std::memcpy(r->mKeyInstance->mKeyText, k64.c_str(), 33);
    // The copy above took 33 characters of a 64-digit text, so the last one is replaced by the
    // terminator. That leaves the 32 digits a 128-bit key needs.
    r->mKeyInstance->mKeyText[32] = '\0';
    EXPECT_EQ(qelRijndaelStringKey(r.get(), nullptr, 128, 0), 1);
    // FIPS-197 A.1: the last round key of 2b7e1516....
    Rijndael a1(qelAllocRijndael());
    ASSERT_EQ(qelRijndaelStringKey(a1.get(), "2b7e151628aed2a6abf7158809cf4f3c", 128, 0), 1);
    // A 128-bit key has 10 rounds and so 11 round keys of 4 words; the last one fills words 40 to
    // 43. The first byte of each word is its high byte.
    EXPECT_EQ(a1->mKeyInstance->mRoundKeys[40], 0xd014f9a8u);
    EXPECT_EQ(a1->mKeyInstance->mRoundKeys[43], 0xb6630ca6u);
    EXPECT_EQ(qelRijndaelErrorMessage(0, 0, 0), 1);
    EXPECT_EQ(qelRijndaelErrorMessage(7, 0xFFFFFFFFu, 3), 1);
}

// A refused re-key leaves the key instance byte for byte as it was: the old
// key still encrypts, and a decryption with it is still refused as the wrong
// direction rather than run with half-changed round keys.
TEST(Rijndael, RefusedReKeyLeavesTheKeyAsItWas) {
    const std::string k = "2b7e151628aed2a6abf7158809cf4f3c";
    // The bad digit stands first in one row and last in another. The late one catches a setup that
    // stores while it parses. Most rows ask for direction 1, so a direction written before the
    // refusal would let the decryption below run.
    const struct {
        std::string text;
        int32_t bits, direction, result;
    } refused[] = {
        {"g" + k.substr(1), 128, 1, -2},
        {k.substr(0, 31) + "x", 128, 0, -2},
        {k.substr(0, 20), 128, 1, -2},  // too few digits
        {k, 192, 1, -2},
        {k, 160, 1, -2},
        {k, 128, 2, -1},
    };
    const Bytes plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
    for (const bool nullText : {false, true})
        for (const auto& c : refused) {
            SCOPED_TRACE(c.text + " " + std::to_string(c.bits) + " " + std::to_string(c.direction) +
                         (nullText ? " from the stored text" : ""));
            Rijndael r = keyed(k, 0, eqelRijndaelModeECB);
            if (nullText) std::memcpy(r->mKeyInstance->mKeyText, c.text.c_str(), c.text.size() + 1);
            // The snapshot is taken after the stored text has been replaced, so it holds the
            // refused text beside the round keys of the old key. Taken earlier, it would differ
            // through the test's own change.
            const QEL_RIJNDAEL_KEY_INSTANCE before = *r->mKeyInstance;
            EXPECT_EQ(qelRijndaelStringKey(r.get(), nullText ? nullptr : c.text.c_str(), c.bits, c.direction),
                      c.result);
            EXPECT_EQ(std::memcmp(&before, r->mKeyInstance, sizeof before), 0);
            Bytes out(16), back(16);
            EXPECT_EQ(qelRijndaelBlockEncrypt(r.get(), out.data(), 16, plain.data(), 128), eqelSucceeded);
            EXPECT_EQ(hexOf(out), "3ad77bb40d7a3660a89ecaf32466ef97");  // SP 800-38A F.1.1
            EXPECT_EQ(qelRijndaelBlockDecrypt(r.get(), back.data(), 16, out.data(), 128), -5);
        }
}

TEST(Rijndael, PublishedVectors) {
    // FIPS-197 appendix C, ECB both ways.
    const std::string k = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    // All three sizes use a prefix of the same key text: bits / 4 digits, so 32, 48 or 64.
    const struct {
        int bits;
        const char* cipher;
    } fips[] = {{128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                {256, "8ea2b7ca516745bfeafc49904b496089"}};
    for (const auto& v : fips) {
        auto e = keyed(k.substr(0, v.bits / 4), 0, eqelRijndaelModeECB);
        // The direction is fixed when the key is set up, so decryption needs a record of its own.
        auto d = keyed(k.substr(0, v.bits / 4), 1, eqelRijndaelModeECB);
        Bytes out(16), back(16);
        // The block functions take the destination size in bytes but the source length in bits: 16
        // and 128 name the same single block.
        ASSERT_EQ(qelRijndaelBlockEncrypt(e.get(), out.data(), 16, plain.data(), 128), eqelSucceeded);
        EXPECT_EQ(hexOf(out), v.cipher);
        ASSERT_EQ(qelRijndaelBlockDecrypt(d.get(), back.data(), 16, out.data(), 128), eqelSucceeded);
        EXPECT_EQ(back, plain);
    }
    // SP 800-38A F.2.1 (CBC) and F.3.1 (one-bit CFB: the first 16 bits).
    const std::string key = "2b7e151628aed2a6abf7158809cf4f3c";
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes text = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    auto cbc = keyed(key, 0, eqelRijndaelModeCBC, iv);
    Bytes out(32);
    ASSERT_EQ(qelRijndaelBlockEncrypt(cbc.get(), out.data(), 32, text.data(), 256), eqelSucceeded);
    EXPECT_EQ(hexOf(out), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    auto cfb = keyed(key, 0, eqelRijndaelModeCFB1, iv);
    ASSERT_EQ(qelRijndaelBlockEncrypt(cfb.get(), out.data(), 16, text.data(), 128), eqelSucceeded);
    EXPECT_EQ(hexOf(Bytes(out.begin(), out.begin() + 2)), "68b3");
}

// Every path of the build that this processor can run gives the table path's
// blocks, for every key size, both directions and both block modes, over
// counts that cover the wide loops and their tails.
TEST(Rijndael, PathsAgree) {
    using namespace qelkit::aes;
    int ran = 0;
    for (const auto& entry : kAesPaths) {
        // A path needing instructions this processor lacks must be skipped, since calling it could
        // end the whole test program.
        if (!qelkit::pathRuns(entry)) continue;
        const AesFunctions* path = entry.fn;
        ++ran;
        // The log then shows which paths a given machine really covered.
        std::printf("Rijndael path %s runs here\n", entry.name);
        for (int bits : {128, 192, 256}) {
            const Bytes key = qeltest::randomBytes(size_t(bits / 8), uint32_t(bits));
            // Sixty words hold the largest schedule: 14 rounds for 256 bits need 15 round keys of
            // 4 words.
            uint32_t ek[60], dk[60];
            const int rounds = expandEncryptKey(ek, key.data(), bits);
            // The decryption schedule is derived from the encryption one, so that one has to be
            // complete first.
            makeDecryptKey(dk, ek, rounds);
            // The counts lie just below, at and just above eight blocks; 17 leaves one block after
            // two groups of eight, and 40 is five full groups.
            for (size_t n : {1, 7, 8, 9, 17, 40}) {
                // One byte into the buffer: the key instance's IV, say, is not aligned.
                const Bytes held = qeltest::randomBytes(16 * n + 1, uint32_t(n + bits));
                const Bytes data(held.begin() + 1, held.end());
                // The path's output has a spare byte in front as well, so source and destination
                // are both off alignment in the first comparison.
                Bytes tableOut(16 * n), pathOut(16 * n + 1);
                kTableFunctions.encrypt(ek, rounds, tableOut.data(), held.data() + 1, n);
                path->encrypt(ek, rounds, pathOut.data() + 1, held.data() + 1, n);
                EXPECT_EQ(Bytes(pathOut.begin() + 1, pathOut.end()), tableOut)
                    << entry.name << " unaligned " << bits << " " << n;
                const Bytes iv0 = qeltest::randomBytes(16, uint32_t(n));
                // Both sides start from equal IVs, each with its own copy, so a path that updates
                // its IV differently is seen.
                Bytes want(data.size()), got(data.size()), ivWant = iv0, ivGot = iv0;
                kTableFunctions.encrypt(ek, rounds, want.data(), data.data(), n);
                path->encrypt(ek, rounds, got.data(), data.data(), n);
                EXPECT_EQ(got, want) << entry.name << " ecb " << bits << " " << n;
                // Random bytes serve as ciphertext here: any block can be decrypted, and only
                // agreement with the table path matters.
                kTableFunctions.decrypt(dk, rounds, want.data(), data.data(), n);
                got = data;  // in place
                path->decrypt(dk, rounds, got.data(), got.data(), n);
                EXPECT_EQ(got, want) << entry.name << " ecb decrypt " << bits << " " << n;
                kTableFunctions.cbcEncrypt(ek, rounds, ivWant.data(), want.data(), data.data(), n);
                path->cbcEncrypt(ek, rounds, ivGot.data(), got.data(), data.data(), n);
                EXPECT_EQ(got, want) << entry.name << " cbc " << bits << " " << n;
                EXPECT_EQ(ivGot, ivWant);
                // The IVs are not reset after the encryption. Decryption starts from whatever that
                // call left in them, the same on both sides.
                kTableFunctions.cbcDecrypt(dk, rounds, ivWant.data(), want.data(), data.data(), n);
                // In place, each decrypted block overwrites the ciphertext the following block is
                // chained with. A path that does not save it first gives wrong output from the
                // second block on.
                got = data;
                path->cbcDecrypt(dk, rounds, ivGot.data(), got.data(), got.data(), n);
                EXPECT_EQ(got, want) << entry.name << " cbc decrypt " << bits << " " << n;
                EXPECT_EQ(ivGot, ivWant);
            }
        }
    }
    // Without this check the test would pass having compared nothing if every path were skipped.
    EXPECT_GE(ran, 1);
}

#if QELTEST_HAVE_PEERS
// Sizes other than 128 and 192 fall through to 256, and modes other than ECB and CBC to one-bit
// CFB, so callers must pass only the values tested here.
const EVP_CIPHER* peerCipher(int bits, uint8_t mode) {
    switch (mode) {
        case eqelRijndaelModeECB:
            return bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        case eqelRijndaelModeCBC:
            return bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
        default:
            return bits == 128 ? EVP_aes_128_cfb1() : bits == 192 ? EVP_aes_192_cfb1() : EVP_aes_256_cfb1();
    }
}

// Runs OpenSSL once over the whole input and returns what it wrote. With padding off, ECB and CBC
// input must be whole blocks, or the final call fails. ECB ignores the IV.
Bytes peer(bool encrypt, int bits, uint8_t mode, const Bytes& key, const Bytes& iv, const Bytes& in, bool padding) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, peerCipher(bits, mode), nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // The spare 32 bytes leave room for a padding block; the two written counts then cut the
    // buffer to its real length.
    Bytes out(in.size() + 32);
    int n = 0, m = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &m), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n + m));
    return out;
}

TEST(Rijndael, MatchesOpenSSL) {
    for (int bits : {128, 192, 256}) {
        for (uint8_t mode : {eqelRijndaelModeECB, eqelRijndaelModeCBC, eqelRijndaelModeCFB1}) {
            for (uint32_t round = 0; round < 4; ++round) {
                // The seed depends on just the key size, mode and round, so a failure repeats with
                // the same data.
                const uint32_t seed = uint32_t(bits) * 100 + mode * 10 + round;
                const Bytes key = qeltest::randomBytes(size_t(bits / 8), seed);
                const Bytes iv = qeltest::randomBytes(16, seed + 1);
                const std::string hexKey = qeltest::hex(key.data(), key.size());
                // One-bit CFB runs the cipher once for each bit, 128 times a block, so it gets 1
                // to 4 blocks. The other modes get 1, 14, 27 and 40.
                const size_t blocks = mode == eqelRijndaelModeCFB1 ? 1 + round : 1 + round * 13;
                const Bytes data = qeltest::randomBytes(16 * blocks, seed + 2);
                const int32_t dataBits = int32_t(data.size() * 8);
                // The block functions, over whole blocks.
                auto e = keyed(hexKey, 0, mode, iv);
                // CFB uses the cipher forwards in both directions, so decrypting needs a key set
                // up for encryption.
                auto d = keyed(hexKey, mode == eqelRijndaelModeCFB1 ? 0 : 1, mode, iv);
                Bytes out(data.size()), back(data.size());
                ASSERT_EQ(qelRijndaelBlockEncrypt(e.get(), out.data(), int32_t(out.size()), data.data(), dataBits),
                          eqelSucceeded);
                EXPECT_EQ(out, peer(true, bits, mode, key, iv, data, false)) << bits << " mode " << int(mode);
                ASSERT_EQ(qelRijndaelBlockDecrypt(d.get(), back.data(), int32_t(back.size()), out.data(), dataBits),
                          eqelSucceeded);
                EXPECT_EQ(back, data);
                // The pad functions refuse one-bit CFB, so that mode ends here.
                if (mode == eqelRijndaelModeCFB1) continue;
                // Padded encryption is PKCS#7, at lengths around the block edges.
                for (size_t length : {size_t(1), size_t(15), size_t(16), size_t(17), data.size() - 1, data.size()}) {
                    // In round 0 the data is a single block, so length 17 has to be skipped.
                    if (length > data.size()) continue;
                    const Bytes plain(data.begin(), data.begin() + long(length));
                    auto pe = keyed(hexKey, 0, mode, iv);
                    auto pd = keyed(hexKey, 1, mode, iv);
                    // Padding always adds at least one byte: 15 bytes become 16, while 16 and 17
                    // both become 32.
                    Bytes padded((length / 16 + 1) * 16), unpadded(padded.size());
                    // Unlike the block functions, the pad functions take the source length in
                    // bytes.
                    ASSERT_EQ(qelRijndaelPadEncrypt(pe.get(), padded.data(), int32_t(padded.size()), plain.data(),
                                                    int32_t(length)),
                              eqelSucceeded);
                    EXPECT_EQ(pe->mCipherInstance->mOutputLength, padded.size());
                    EXPECT_EQ(padded, peer(true, bits, mode, key, iv, plain, true)) << length;
                    ASSERT_EQ(qelRijndaelPadDecrypt(pd.get(), unpadded.data(), int32_t(unpadded.size()), padded.data(),
                                                    int32_t(padded.size())),
                              eqelSucceeded)
                        << length << " mode " << int(mode);
                    // After decryption the output length is that of the text without its padding,
                    // though the buffer given was larger.
                    ASSERT_EQ(pd->mCipherInstance->mOutputLength, length);
                    EXPECT_EQ(Bytes(unpadded.begin(), unpadded.begin() + long(length)), plain);
                }
            }
        }
    }
}
#endif

// CBC encryption restarts from the IV on every call; CBC decryption and
// one-bit CFB carry the chain on, so two calls equal one.
TEST(Rijndael, ChainingAcrossCalls) {
    const std::string key = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
    const Bytes iv = qeltest::randomBytes(16, 1);
    const Bytes data = qeltest::randomBytes(64, 2);
    for (uint8_t mode : {eqelRijndaelModeCBC, eqelRijndaelModeCFB1}) {
        auto e = keyed(key, 0, mode, iv);
        Bytes whole(64);
        ASSERT_EQ(qelRijndaelBlockEncrypt(e.get(), whole.data(), 64, data.data(), 512), 0);
        // This compares two truth values: the stored IV must be unchanged for CBC and must have
        // changed for one-bit CFB.
        EXPECT_EQ(Bytes(e->mCipherInstance->mIV, e->mCipherInstance->mIV + 16) == iv, mode == eqelRijndaelModeCBC);
        auto d = keyed(key, mode == eqelRijndaelModeCBC ? 1 : 0, mode, iv);
        Bytes back(64);
        ASSERT_EQ(qelRijndaelBlockDecrypt(d.get(), back.data(), 32, whole.data(), 256), 0);
        // The second half continues from the chain the first call stored. Had that call left the
        // IV alone, the first block here would come out wrong.
        ASSERT_EQ(qelRijndaelBlockDecrypt(d.get(), back.data() + 32, 32, whole.data() + 32, 256), 0);
        EXPECT_EQ(back, data) << int(mode);
    }
}

TEST(Rijndael, ResultCodes) {
    const std::string key = "000102030405060708090a0b0c0d0e0f";
    Bytes src(64, 0x5A), dst(64, 0xEE);
    // A fresh record has mode 0: -5 for every function, 0 for an empty source.
    Rijndael fresh(qelAllocRijndael());
    for (auto fn : {qelRijndaelBlockEncrypt, qelRijndaelBlockDecrypt, qelRijndaelPadEncrypt, qelRijndaelPadDecrypt}) {
        // For the block functions 32 is a bit count, less than one block. They still give -5, so
        // the mode is checked before whole blocks are counted.
        EXPECT_EQ(fn(fresh.get(), dst.data(), 64, src.data(), 32), -5);
        // The same record that gave -5 now gives 0: an empty or null source is settled before the
        // mode is looked at.
        EXPECT_EQ(fn(fresh.get(), dst.data(), 64, src.data(), 0), 0);
        EXPECT_EQ(fn(fresh.get(), dst.data(), 64, nullptr, 32), 0);
        EXPECT_EQ(fn(fresh.get(), dst.data(), 64, src.data(), -1), 0);  // 0xFFFFFFFF
        EXPECT_EQ(fn(nullptr, dst.data(), 64, src.data(), 32), -9);
    }
    EXPECT_EQ(dst, Bytes(64, 0xEE));

    auto enc = keyed(key, 0, eqelRijndaelModeECB);
    auto dec = keyed(key, 1, eqelRijndaelModeECB);
    // 127 bits: no whole block, nothing written.
    EXPECT_EQ(qelRijndaelBlockEncrypt(enc.get(), dst.data(), 0, src.data(), 127), 0);
    // The call above offered a destination of size 0 and still succeeded, because no whole block
    // means no room is needed.
    EXPECT_EQ(dst, Bytes(64, 0xEE));
    // Keys of the wrong direction; the pad functions refuse one-bit CFB.
    EXPECT_EQ(qelRijndaelBlockEncrypt(dec.get(), dst.data(), 64, src.data(), 128), -5);
    EXPECT_EQ(qelRijndaelPadEncrypt(dec.get(), dst.data(), 64, src.data(), 10), -5);
    EXPECT_EQ(qelRijndaelBlockDecrypt(enc.get(), dst.data(), 64, src.data(), 128), -5);
    EXPECT_EQ(qelRijndaelPadDecrypt(enc.get(), dst.data(), 64, src.data(), 16), -5);
    auto cfbDec = keyed(key, 1, eqelRijndaelModeCFB1);
    EXPECT_EQ(qelRijndaelPadEncrypt(cfbDec.get(), dst.data(), 64, src.data(), 10), -5);
    EXPECT_EQ(qelRijndaelPadDecrypt(cfbDec.get(), dst.data(), 64, src.data(), 16), -5);
    // Block decryption in one-bit CFB accepts a decrypting key as well. Only the result code is
    // checked here; the round trips in the other tests use an encrypting key.
    EXPECT_EQ(qelRijndaelBlockDecrypt(cfbDec.get(), dst.data(), 64, src.data(), 128), 0);
    enc->mCipherInstance->mMode = 4;
    EXPECT_EQ(qelRijndaelBlockEncrypt(enc.get(), dst.data(), 64, src.data(), 128), -5);
    // A valid mode is put back so that the next refusal can come from the round count alone.
    enc->mCipherInstance->mMode = eqelRijndaelModeECB;
    // A round count that no key setup gives is refused, not followed.
    enc->mKeyInstance->mRounds = 100;
    EXPECT_EQ(qelRijndaelBlockEncrypt(enc.get(), dst.data(), 64, src.data(), 128), -5);
    // This record has a mode but never had a key set up, which is refused with the same code.
    Rijndael noKey(qelAllocRijndael());
    noKey->mCipherInstance->mMode = eqelRijndaelModeECB;
    EXPECT_EQ(qelRijndaelBlockEncrypt(noKey.get(), dst.data(), 64, src.data(), 128), -5);
    QEL_RIJNDAEL bare = {nullptr, nullptr};
    EXPECT_EQ(qelRijndaelBlockEncrypt(&bare, dst.data(), 64, src.data(), 128), -5);
    // Padded decryption: lengths not a multiple of 16.
    EXPECT_EQ(qelRijndaelPadDecrypt(dec.get(), dst.data(), 64, src.data(), 20), -8);
    // Fifteen bytes are less than one block. The pad function reports such lengths as an error,
    // where the block functions leave out the incomplete block.
    EXPECT_EQ(qelRijndaelPadDecrypt(dec.get(), dst.data(), 64, src.data(), 15), -8);
}

// The destination must hold everything the call writes: each function one
// byte short is refused with nothing written (the destinations here are
// exactly as large as given, so the sanitizer sees any write past them).
TEST(Rijndael, DestinationSizeAtTheEdge) {
    const std::string key = "000102030405060708090a0b0c0d0e0f";
    const Bytes src = qeltest::randomBytes(64, 9);
    auto enc = keyed(key, 0, eqelRijndaelModeCBC);
    auto dec = keyed(key, 1, eqelRijndaelModeCBC);
    Bytes padded(48);
    // Forty bytes take 8 bytes of padding, giving the 48 bytes of valid input for the last case.
    ASSERT_EQ(qelRijndaelPadEncrypt(enc.get(), padded.data(), 48, src.data(), 40), 0);
    // Length is in bits for the block functions and in bytes for the pad ones, while needed is in
    // bytes throughout. Padded decryption needs room for all 48 bytes of its input, though just 40
    // are text.
    const struct {
        QEL_RIJNDAEL* r;
        QEL_RESULT(QELAPI* fn)(QEL_RIJNDAEL*, void*, int32_t, const void*, int32_t);
        const uint8_t* in;
        int32_t length, needed;
    } cases[] = {
        {enc.get(), qelRijndaelBlockEncrypt, src.data(), 300, 32},  // two whole blocks of 300 bits
        {dec.get(), qelRijndaelBlockDecrypt, src.data(), 512, 64},
        {enc.get(), qelRijndaelPadEncrypt, src.data(), 40, 48},
        {enc.get(), qelRijndaelPadEncrypt, src.data(), 32, 48},  // a whole block of padding
        {dec.get(), qelRijndaelPadDecrypt, padded.data(), 48, 48},
    };
    // The records are shared between the cases, and block decryption moves the IV of dec. The
    // later padded decryption still succeeds, because a wrong IV spoils only the first block and
    // the padding is in the last.
    for (const auto& c : cases) {
        auto shortDst = std::make_unique<uint8_t[]>(size_t(c.needed - 1));
        std::memset(shortDst.get(), 0xEE, size_t(c.needed - 1));
        EXPECT_EQ(c.fn(c.r, shortDst.get(), c.needed - 1, c.in, c.length), eqelBufferTooSmall) << c.needed;
        for (int32_t k = 0; k < c.needed - 1; ++k) ASSERT_EQ(shortDst[size_t(k)], 0xEE);
        auto exact = std::make_unique<uint8_t[]>(size_t(c.needed));
        EXPECT_EQ(c.fn(c.r, exact.get(), c.needed, c.in, c.length), eqelSucceeded) << c.needed;
        // A negative size must count as too small, not turn into a huge unsigned one.
        EXPECT_EQ(c.fn(c.r, exact.get(), -1, c.in, c.length), eqelBufferTooSmall);
    }
    // A length near the top of the range against a small destination.
    Bytes dst(16);
    EXPECT_EQ(qelRijndaelBlockEncrypt(enc.get(), dst.data(), 16, src.data(), 0x7FFFFFFF), eqelBufferTooSmall);
    // Padded, 0x7FFFFFFF bytes round up to 0x80000000, one more than a signed 32-bit length can
    // hold. The size check must not wrap there and accept the 16-byte buffer.
    EXPECT_EQ(qelRijndaelPadEncrypt(enc.get(), dst.data(), 16, src.data(), 0x7FFFFFFF), eqelBufferTooSmall);
}

TEST(Rijndael, Padding) {
    const std::string key = "000102030405060708090a0b0c0d0e0f";
    const Bytes iv = qeltest::randomBytes(16, 3);
    const Bytes plain = qeltest::randomBytes(16, 4);
    // CBC: 16 bytes become 32, the second block the chained encryption of
    // sixteen bytes of 16; the IV stays.
    auto enc = keyed(key, 0, eqelRijndaelModeCBC, iv);
    Bytes out(32);
    ASSERT_EQ(qelRijndaelPadEncrypt(enc.get(), out.data(), 32, plain.data(), 16), 0);
    Bytes block(16), expected(16);
    // This redoes the CBC chaining by hand: each padding byte of 16 is XORed with the first
    // ciphertext block, and a plain ECB encryption of the result must equal the second block.
    for (int k = 0; k < 16; ++k) block[size_t(k)] = uint8_t(16 ^ out[size_t(k)]);
    auto ecb = keyed(key, 0, eqelRijndaelModeECB);
    ASSERT_EQ(qelRijndaelBlockEncrypt(ecb.get(), expected.data(), 16, block.data(), 128), 0);
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), expected);
    EXPECT_EQ(Bytes(enc->mCipherInstance->mIV, enc->mCipherInstance->mIV + 16), iv);
    auto dec = keyed(key, 1, eqelRijndaelModeCBC, iv);
    Bytes back(32, 0xEE);
    ASSERT_EQ(qelRijndaelPadDecrypt(dec.get(), back.data(), 32, out.data(), 32), 0);
    EXPECT_EQ(dec->mCipherInstance->mOutputLength, 16u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 16), plain);
    // The padding is checked but not copied out: the call needed a 32-byte destination, yet the
    // bytes past the text keep their fill.
    EXPECT_EQ(Bytes(back.begin() + 16, back.end()), Bytes(16, 0xEE));

    // ECB takes the whole padding block its own encryption writes, and still
    // a last byte of 0 as no padding.
    auto ecbDec = keyed(key, 1, eqelRijndaelModeECB);
    ASSERT_EQ(qelRijndaelPadEncrypt(ecb.get(), out.data(), 32, plain.data(), 16), 0);
    ASSERT_EQ(qelRijndaelPadDecrypt(ecbDec.get(), back.data(), 32, out.data(), 32), 0);
    EXPECT_EQ(ecbDec->mCipherInstance->mOutputLength, 16u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 16), plain);
    Bytes zeroEnd = plain;
    zeroEnd[15] = 0;
    // Block encryption adds no padding, so the padded decryption really meets a last byte of 0 and
    // returns all 16 bytes as text.
    ASSERT_EQ(qelRijndaelBlockEncrypt(ecb.get(), out.data(), 16, zeroEnd.data(), 128), 0);
    ASSERT_EQ(qelRijndaelPadDecrypt(ecbDec.get(), back.data(), 16, out.data(), 16), 0);
    EXPECT_EQ(ecbDec->mCipherInstance->mOutputLength, 16u);

    // Bad padding: -8, and the destination untouched.
    const struct {
        uint8_t mode;
        Bytes tail;  // the last plain bytes, at the end of a 32-byte message
    } bad[] = {
        {eqelRijndaelModeCBC, {0x00}},
        {eqelRijndaelModeCBC, {0x11}},
        {eqelRijndaelModeECB, {0x11}},
        {eqelRijndaelModeCBC, {0x02, 0x03, 0x03}},
        {eqelRijndaelModeECB, {0x05, 0x04, 0x04, 0x04}},
    };
    // In CBC a last byte of 0 is refused, and 0x11 is 17, more than a block, in either mode. The
    // longer tails are wrong at their farthest byte: 03 asks for three equal bytes but the third
    // from the end is 02, and 04 asks for four but the fourth is 05.
    for (const auto& b : bad) {
        Bytes message = qeltest::randomBytes(32, 5);
        std::copy(b.tail.begin(), b.tail.end(), message.end() - long(b.tail.size()));
        auto e = keyed(key, 0, b.mode, iv);
        auto d = keyed(key, 1, b.mode, iv);
        Bytes cipher(32), target(32, 0xEE);
        // The message goes in without added padding, so its own last bytes are what the padded
        // decryption examines.
        ASSERT_EQ(qelRijndaelBlockEncrypt(e.get(), cipher.data(), 32, message.data(), 256), 0);
        EXPECT_EQ(qelRijndaelPadDecrypt(d.get(), target.data(), 32, cipher.data(), 32), -8) << int(b.mode);
        EXPECT_EQ(target, Bytes(32, 0xEE));
    }
}

TEST(Rijndael, AllocationAndRelease) {
    EXPECT_EQ(qelFreeRijndael(nullptr), eqelFailed);
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the list needs a single one.
    for (auto alloc : {+[] { return qelAllocRijndael(); }, +[] { return qelAllocRijndaelEncrypt(1, 2); },
                       +[] { return qelAllocRijndaelDecrypt(3, 4); }}) {
        qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            QEL_RIJNDAEL* r = alloc();
            // A failure at any of the allocations must give null, never a record with a part
            // missing. The return leaves just this run of the lambda.
            if (failure.fired()) {
                EXPECT_EQ(r, nullptr);
                return;
            }
            ASSERT_NE(r, nullptr);
            EXPECT_NE(r->mKeyInstance, nullptr);
            EXPECT_NE(r->mCipherInstance, nullptr);
            EXPECT_EQ(qelFreeRijndael(&r), eqelSucceeded);  // both parts too: the sanitizer sees a leak
            EXPECT_EQ(r, nullptr);
        });
    }
    // A valid address holding a null pointer gives the same failure code as the null address tried
    // at the start.
    QEL_RIJNDAEL* none = nullptr;
    EXPECT_EQ(qelFreeRijndael(&none), eqelFailed);
}

}  // namespace
