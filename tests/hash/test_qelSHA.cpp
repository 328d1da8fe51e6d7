// SHA-1, SHA-256, SHA-384 and SHA-512: the FIPS 180-2 vectors, the read rules
// of the family, and the agreement of every transform the library has.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdio>
#include <string>

#include "digest_families.h"
#include "core/qelCpuFeatures.h"
#include "hash/qelSHA.h"
#include "qeltest.h"

namespace {

using digesttest::Bytes;
using digesttest::family;

const std::string kAbc = "abc";
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

const struct {
    uint32_t id;
    const std::string* message;
    const char* digest;
} kFips[] = {
    {eqelSecureHashSHA1, &kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {eqelSecureHashSHA1, &k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {eqelSecureHashSHA256, &kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {eqelSecureHashSHA256, &k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {eqelSecureHashSHA384, &kAbc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {eqelSecureHashSHA384, &k896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {eqelSecureHashSHA512, &kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {eqelSecureHashSHA512, &k896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
};

TEST(SHA, Fips180VectorsWholeAndBytewise) {
    for (const auto& v : kFips) {
        const auto& f = family(v.id);
        const Bytes m = digesttest::bytesOf(*v.message);
        const Bytes whole = digesttest::digestWhole(f, m);
        EXPECT_EQ(qeltest::hex(whole.data(), whole.size()), v.digest) << f.name << " " << *v.message;
        EXPECT_EQ(digesttest::digestBytewise(f, m), whole) << f.name;
    }
}

// One million 'a', loaded in pieces of 1000 (and through the text form).
TEST(SHA, Fips180MillionA) {
    const struct {
        uint32_t id;
        const char* digest;
    } cases[] = {
        {eqelSecureHashSHA1, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {eqelSecureHashSHA256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {eqelSecureHashSHA384,
         "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
        {eqelSecureHashSHA512,
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    const std::string thousand(1000, 'a');
    for (const auto& c : cases) {
        const auto& f = family(c.id);
        void* ctx = f.alloc();
        for (int i = 0; i < 1000; ++i) f.load(ctx, thousand.data(), 1000);
        std::string text(f.textSize(), '\0');
        ASSERT_EQ(f.finalDigestStr(ctx, text.data(), f.textSize()), eqelSucceeded);
        EXPECT_STREQ(text.c_str(), c.digest) << f.name;
        f.release(&ctx);
    }
}

TEST(SHA, SHA384ReadsTakeItsOwnSizes) {
    QEL_SHA384* c = qelAllocSHA384();
    qelSHA384Load(c, "abc", 3);
    qelSHA384Final(c);
    uint8_t digest[48];
    char text[97];
    EXPECT_EQ(qelSHA384Digest(c, digest, 47), eqelBufferTooSmall);
    EXPECT_EQ(qelSHA384Digest(c, digest, 48), eqelSucceeded);
    EXPECT_EQ(qelSHA384DigestStr(c, text, 96), eqelBufferTooSmall);
    EXPECT_EQ(qelSHA384DigestStr(c, text, 97), eqelSucceeded);
    EXPECT_EQ(std::string(text), qeltest::hex(digest, 48));
    EXPECT_EQ(c->mUseMMX, 0u);  // SHA-384 keeps the plain transform
    qelFreeSHA384(&c);
}

TEST(SHA, SHA512ContextTakesTheSimdTransformWhereItRuns) {
    QEL_SHA512* c = qelAllocSHA512();
    EXPECT_EQ(c->mUseMMX, qelkit::hash::sha512UseSimd());
    c->mUseMMX ^= 1;
    qelSHA512Init(c);  // Init keeps the choice
    EXPECT_EQ(c->mUseMMX, qelkit::hash::sha512UseSimd() ^ 1);
    qelFreeSHA512(&c);
}

// The field holds what it always has, whichever transform the table picks:
// 1 where an x86 processor has AVX2, BMI1 and BMI2.
TEST(SHA, SHA512UseMMXKeepsItsValues) {
    using namespace qelkit;
    QEL_SHA512* c = qelAllocSHA512();
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(c->mUseMMX, cpuHas(kCpuAvx2 | kCpuBmi1 | kCpuBmi2) ? 1u : 0u);
#else
    EXPECT_EQ(c->mUseMMX, 0u);
#endif
    qelFreeSHA512(&c);
}

// On x86 the portable transform is the tests' oracle, not what contexts use:
// every target has a faster row for a processor with SSE2.
TEST(SHA, SHA512TakesAFasterRowOnX86) {
#if defined(__x86_64__) || defined(__i386__)
    if (!qelkit::cpuHas(qelkit::kCpuSse2)) GTEST_SKIP() << "no SSE2";
    EXPECT_NE(qelkit::hash::sha512Blocks(), &qelkit::hash::sha512BlocksPortable);
#else
    GTEST_SKIP() << "no x86 rows on this target";
#endif
}

// A context whose mUseMMX was set by hand gets the SIMD transform only where
// the processor runs it, and the same digest either way.
TEST(SHA, SHA512UseMMXSetByHandIsSafe) {
    const Bytes m = qeltest::randomBytes(1000, 5);
    Bytes plain(64), forced(64);
    QEL_SHA512* c = qelAllocSHA512();
    c->mUseMMX = 0;
    qelSHA512Load(c, m.data(), uint32_t(m.size()));
    qelSHA512FinalDigest(c, plain.data(), 64);
    c->mUseMMX = 1;
    qelSHA512Init(c);
    qelSHA512Load(c, m.data(), uint32_t(m.size()));
    qelSHA512FinalDigest(c, forced.data(), 64);
    EXPECT_EQ(forced, plain);
    qelFreeSHA512(&c);
}

// ---- every transform on the same inputs

// Loads a message into a SHA context through a given transform.
template <class Traits, class Blocks>
Bytes shaWith(Blocks blocks, const Bytes& m, const std::vector<uint32_t>& pieces) {
    typename Traits::Context c;
    Traits::init(&c);
    size_t at = 0;
    for (uint32_t k : pieces) {
        Traits::loadWith(&c, m.data() + at, k, blocks);
        at += k;
    }
    Traits::finalWith(&c, blocks);
    Bytes out(Traits::kDigestSize);
    Traits::writeDigest(&c, out.data());
    return out;
}

Bytes sha512With(uint32_t useSimd, const Bytes& m, const std::vector<uint32_t>& pieces) {
    QEL_SHA512* c = qelAllocSHA512();
    c->mUseMMX = useSimd;
    size_t at = 0;
    for (uint32_t k : pieces) {
        qelSHA512Load(c, m.data() + at, k);
        at += k;
    }
    Bytes out(64);
    qelSHA512FinalDigest(c, out.data(), 64);
    qelFreeSHA512(&c);
    return out;
}

// Whole messages in random pieces through every path of each table that this
// processor runs, against the portable path and the peer.
TEST(SHA, AllTransformsAgree) {
    using namespace qelkit::hash;
    using qelkit::pathRuns;
    for (const auto* table : {&kSha1Paths, &kSha256Paths})
        for (const auto& path : *table)
            if (!pathRuns(path)) std::printf("note: %s is not compared on this processor\n", path.name);
    for (const auto& path : kSha512Paths)
        if (!pathRuns(path)) std::printf("note: SHA-512 %s is not compared on this build or processor\n", path.name);
    std::mt19937 rng(2024);
    for (size_t n : digesttest::interestingLengths(rng, 60)) {
        const Bytes m = qeltest::randomBytes(n, uint32_t(n) * 7 + 1);
        const auto pieces = digesttest::randomSplit(n, rng);
        const auto whole = std::vector<uint32_t>{uint32_t(n)};
        const Bytes sha1 = shaWith<Sha1>(sha1BlocksPlain, m, whole);
        const Bytes sha256 = shaWith<Sha256>(sha256BlocksPlain, m, whole);
        const Bytes sha512 = sha512With(0, m, whole);
        for (const auto& path : kSha1Paths)
            if (pathRuns(path)) EXPECT_EQ(shaWith<Sha1>(path.fn, m, pieces), sha1) << path.name << " " << n;
        for (const auto& path : kSha256Paths)
            if (pathRuns(path)) EXPECT_EQ(shaWith<Sha256>(path.fn, m, pieces), sha256) << path.name << " " << n;
        for (const auto& path : kSha512Paths)
            if (pathRuns(path)) EXPECT_EQ(shaWith<Sha512>(path.fn, m, pieces), sha512) << path.name << " " << n;
        EXPECT_EQ(sha512With(0, m, pieces), sha512) << n;
        EXPECT_EQ(sha512With(1, m, pieces), sha512) << n;
        // The exported functions take whichever transform the processor allows.
        EXPECT_EQ(digesttest::digestInPieces(family(eqelSecureHashSHA1), m, pieces), sha1) << n;
        EXPECT_EQ(digesttest::digestInPieces(family(eqelSecureHashSHA256), m, pieces), sha256) << n;
#ifdef QELTEST_HAVE_PEERS
        EXPECT_EQ(sha1, digesttest::oracleDigest(eqelSecureHashSHA1, m)) << n;
        EXPECT_EQ(sha256, digesttest::oracleDigest(eqelSecureHashSHA256, m)) << n;
        EXPECT_EQ(sha512, digesttest::oracleDigest(eqelSecureHashSHA512, m)) << n;
#endif
    }
}

// Every path of each table on random chaining values, many blocks at once,
// against the table's portable path (its last entry).
template <class Word, size_t Words, class Table>
void comparePaths(const Table& table, const Bytes& m, size_t blocks, std::mt19937& rng) {
    Word start[Words];
    for (auto& w : start) w = Word(uint64_t(rng()) << 32 | rng());
    Word expected[Words];
    std::copy(start, start + Words, expected);
    table[std::size(table) - 1].fn(expected, m.data(), blocks);
    for (const auto& path : table) {
        if (!qelkit::pathRuns(path)) continue;
        Word got[Words];
        std::copy(start, start + Words, got);
        path.fn(got, m.data(), blocks);
        EXPECT_TRUE(std::equal(got, got + Words, expected)) << path.name << " " << blocks;
    }
}

TEST(SHA, TransformsAgreeOnRandomStates) {
    using namespace qelkit::hash;
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        const size_t blocks = 1 + rng() % 5;
        const Bytes m = qeltest::randomBytes(128 * blocks, rng());
        comparePaths<uint32_t, 5>(kSha1Paths, m, 2 * blocks, rng);
        comparePaths<uint32_t, 8>(kSha256Paths, m, 2 * blocks, rng);
        comparePaths<uint64_t, 8>(kSha512Paths, m, blocks, rng);
        // The transform the library picks is the portable one's equal.
        uint64_t a[8], b[8];
        for (int i = 0; i < 8; ++i) a[i] = b[i] = uint64_t(rng()) << 32 | rng();
        sha512Blocks()(a, m.data(), blocks);
        sha512BlocksPortable(b, m.data(), blocks);
        EXPECT_TRUE(std::equal(a, a + 8, b));
    }
}

}  // namespace
