// The seven digest families seen through one table, so that a test can run
// the same case over all of them; random splits of a message into Loads; and
// the OpenSSL oracle for the native build.
#pragma once

#include <qelkit/qelkit.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#ifdef QELTEST_HAVE_PEERS
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md4.h>
#endif

namespace digesttest {

using Bytes = std::vector<uint8_t>;

// One row per digest family, with a digest's C functions behind uniform pointers. Contexts travel
// as void* and each lambda casts them back to the family's own record type, so a context from one
// row's alloc must go to that same row's other entries.
struct Family {
    const char* name;
    // The eqelSecureHash value; family() looks rows up by it, and the HMAC tests pass it on as the
    // algorithm.
    uint32_t id;
    uint32_t digestSize;
    // Also the length to which HMAC pads its key: 16 for MD2, 128 for SHA384 and SHA512, 64 for
    // the rest.
    uint32_t blockSize;
    bool refusesUnfinished;  // the SHA family answers eqelLogicError before Final
    void* (*alloc)();
    QEL_RESULT (*release)(void** pp);
    void (*init)(void*);
    void (*load)(void*, const void*, uint32_t);
    void (*final)(void*);
    QEL_RESULT (*digest)(const void*, void*, uint32_t);
    QEL_RESULT (*digestStr)(const void*, char*, uint32_t);
    QEL_RESULT (*finalDigest)(void*, void*, uint32_t);
    QEL_RESULT (*finalDigestStr)(void*, char*, uint32_t);

    // Two hex digits per byte plus the terminating zero: 16 bytes of MD5 need 33 chars, 64 bytes
    // of SHA512 need 129.
    uint32_t textSize() const { return 2 * digestSize + 1; }
};

// X is both quoted and pasted: MD5 gives the name "MD5" and calls such as qelAllocMD5 and
// qelMD5Init, while C is the record type. The lambdas capture nothing, which is what lets them
// convert to plain function pointers. The initialisers go by position, so their order has to
// follow the fields of Family.
#define DIGESTTEST_FAMILY(X, C, id, size, block, refuses)                                                 \
    Family {                                                                                              \
        #X, id, size, block, refuses, []() -> void* { return qelAlloc##X(); },                           \
            [](void** pp) { return qelFree##X(reinterpret_cast<C**>(pp)); },                              \
            [](void* c) { qel##X##Init(static_cast<C*>(c)); },                                            \
            [](void* c, const void* s, uint32_t n) { qel##X##Load(static_cast<C*>(c), s, n); },           \
            [](void* c) { qel##X##Final(static_cast<C*>(c)); },                                           \
            [](const void* c, void* d, uint32_t n) { return qel##X##Digest(static_cast<const C*>(c), d, n); }, \
            [](const void* c, char* d, uint32_t n) {                                                      \
                return qel##X##DigestStr(static_cast<const C*>(c), d, n);                                 \
            },                                                                                            \
            [](void* c, void* d, uint32_t n) { return qel##X##FinalDigest(static_cast<C*>(c), d, n); },   \
            [](void* c, char* d, uint32_t n) { return qel##X##FinalDigestStr(static_cast<C*>(c), d, n); } \
    }

inline const std::vector<Family>& families() {
    // Built on the first call and constant afterwards, so references to its rows stay valid for
    // the whole run.
    static const std::vector<Family> all = {
        DIGESTTEST_FAMILY(MD2, QEL_MD2, eqelSecureHashMD2, 16, 16, false),
        DIGESTTEST_FAMILY(MD4, QEL_MD4, eqelSecureHashMD4, 16, 64, false),
        DIGESTTEST_FAMILY(MD5, QEL_MD5, eqelSecureHashMD5, 16, 64, false),
        DIGESTTEST_FAMILY(SHA1, QEL_SHA1, eqelSecureHashSHA1, 20, 64, true),
        DIGESTTEST_FAMILY(SHA256, QEL_SHA256, eqelSecureHashSHA256, 32, 64, true),
        DIGESTTEST_FAMILY(SHA384, QEL_SHA384, eqelSecureHashSHA384, 48, 128, true),
        DIGESTTEST_FAMILY(SHA512, QEL_SHA512, eqelSecureHashSHA512, 64, 128, true),
    };
    return all;
}

inline const Family& family(uint32_t id) {
    for (const Family& f : families())
        if (f.id == id) return f;
    // An id outside the table yields the first row, MD2, so callers pass one of the seven listed
    // ids.
    return families().front();
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Takes two digits at a time: "0102" becomes the bytes 1 and 2. An odd last digit is dropped, so
// "abc" gives the single byte 0xab.
inline Bytes fromHex(const std::string& h) {
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Piece lengths that add up to n: random, with zero-length pieces now and then.
inline std::vector<uint32_t> randomSplit(size_t n, std::mt19937& rng) {
    std::vector<uint32_t> pieces;
    size_t left = n;
    while (left > 0) {
        // About one piece in four may reach 300 bytes and so span several blocks; the others stay
        // at 70 or below.
        const uint32_t limit = (rng() % 4 == 0) ? 300 : 70;
        uint32_t k = uint32_t(rng() % (limit + 1));
        // Cutting the last piece to what is left keeps the sum exact: with 50 left, a draw of 60
        // becomes 50. For n = 0 the list stays empty.
        if (k > left) k = uint32_t(left);
        pieces.push_back(k);
        left -= k;
    }
    return pieces;
}

// Loads data into a context of the family in the given pieces and returns the digest.
inline Bytes digestInPieces(const Family& f, const Bytes& data, const std::vector<uint32_t>& pieces) {
    // The pieces must not add up to more than the data, since each Load starts where the previous
    // one ended.
    void* c = f.alloc();
    size_t at = 0;
    for (uint32_t k : pieces) {
        f.load(c, data.data() + at, k);
        at += k;
    }
    Bytes out(f.digestSize);
    f.finalDigest(c, out.data(), uint32_t(out.size()));
    f.release(&c);
    return out;
}

inline Bytes digestWhole(const Family& f, const Bytes& data) {
    // Empty data still makes one Load, of length 0, whereas digestBytewise then makes none.
    return digestInPieces(f, data, {uint32_t(data.size())});
}

inline Bytes digestBytewise(const Family& f, const Bytes& data) {
    return digestInPieces(f, data, std::vector<uint32_t>(data.size(), 1));
}

// Message lengths for the oracle runs: the padding edges, then random ones.
inline std::vector<size_t> interestingLengths(std::mt19937& rng, size_t randomCount) {
    // With 64-byte blocks, 55 bytes plus the 0x80 byte and an 8-byte length just fill one block,
    // and 56 need a second. With 128-byte blocks and a 16-byte length the same edge lies between
    // 111 and 112.
    std::vector<size_t> lengths = {0, 1, 3, 55, 56, 57, 63, 64, 65, 111, 112, 113, 119, 120, 127, 128, 129, 255, 256};
    for (size_t i = 0; i < randomCount; ++i) lengths.push_back(rng() % 5000);
    return lengths;
}

#ifdef QELTEST_HAVE_PEERS
inline const EVP_MD* evpOf(uint32_t id) {
    switch (id) {
        case eqelSecureHashMD5: return EVP_md5();
        case eqelSecureHashSHA1: return EVP_sha1();
        case eqelSecureHashSHA256: return EVP_sha256();
        case eqelSecureHashSHA384: return EVP_sha384();
        case eqelSecureHashSHA512: return EVP_sha512();
        // MD2 and MD4 end up here, so a caller has to handle those two before using the result.
        default: return nullptr;
    }
}

// OpenSSL's digest of data; MD4 through its low-level interface, which needs
// no legacy provider. Empty for MD2, which OpenSSL no longer has.
inline Bytes oracleDigest(uint32_t id, const Bytes& data) {
    if (id == eqelSecureHashMD4) {
        Bytes out(MD4_DIGEST_LENGTH);
        MD4(data.data(), data.size(), out.data());
        return out;
    }
    const EVP_MD* md = evpOf(id);
    if (md == nullptr) return {};
    // The buffer starts at OpenSSL's largest digest size and is then cut to the length reported in
    // n, for example 20 for SHA1.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
    out.resize(n);
    return out;
}
#endif

}  // namespace digesttest
