// The block sort: the stable order of rotations, periodic blocks, the inverse.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "compress_support.h"
#include "rotation_sort.h"
#include "qeltest.h"

namespace {

using compresstest::bytes;
using compresstest::Kind;
using Bytes = std::vector<uint8_t>;

Bytes oracleEncode(const Bytes& b, uint32_t* primary) {
    return compresstest::rotationSortEncode(b.data(), b.size(), primary);
}

void checkBlock(const Bytes& block) {
    uint32_t primary = 0;
    const Bytes expected = oracleEncode(block, &primary);
    Bytes buf = block;
    QEL_BLOCKSORT_INFO info{0xFFFFFFFF, nullptr};
    ASSERT_EQ(qelBlockSortEncode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
    ASSERT_EQ(buf, expected) << qeltest::hex(block.data(), block.size());
    ASSERT_EQ(info.mPrimaryIndex, primary) << qeltest::hex(block.data(), block.size());
    EXPECT_EQ(info.mResult, buf.data());
    ASSERT_EQ(qelBlockSortDecode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
    ASSERT_EQ(buf, block);
}

TEST(BlockSort, KnownBlocks) {
    const struct {
        Bytes block, expected;
        uint32_t primary;
    } cases[] = {
        {bytes("banana"), bytes("nnbaaa"), 3},
        {bytes("abracadabra"), bytes("rdarcaaaabb"), 2},
        {bytes("aaaa"), bytes("aaaa"), 0},
        {bytes("abab"), bytes("bbaa"), 0},
        {bytes("x"), bytes("x"), 0},
    };
    for (const auto& c : cases) {
        Bytes buf = c.block;
        QEL_BLOCKSORT_INFO info{};
        ASSERT_EQ(qelBlockSortEncode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
        EXPECT_EQ(buf, c.expected);
        EXPECT_EQ(info.mPrimaryIndex, c.primary);
        ASSERT_EQ(qelBlockSortDecode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
        EXPECT_EQ(buf, c.block);
    }
}

// Small blocks against the rotation sort: random, small alphabets, and
// periodic blocks whose equal rotations must keep their position order.
TEST(BlockSort, MatchesTheRotationSort) {
    std::mt19937 rng(17);
    for (int round = 0; round < 1500; ++round) {
        const size_t n = 1 + rng() % 64;
        const uint32_t alphabet = round % 3 == 0 ? 2 : round % 3 == 1 ? 4 : 256;
        Bytes block(n);
        for (auto& b : block) b = uint8_t(rng() % alphabet);
        checkBlock(block);
    }
    for (size_t period : {1, 2, 3, 7}) {
        for (size_t reps : {1, 2, 3, 10, 37}) {
            for (int variant = 0; variant < 4; ++variant) {
                Bytes unit(period);
                for (auto& b : unit) b = uint8_t('a' + rng() % 3);
                Bytes block;
                for (size_t r = 0; r < reps; ++r) block.insert(block.end(), unit.begin(), unit.end());
                checkBlock(block);
            }
        }
    }
    // Lengths either side of multiples of 64, with runs of one letter that
    // reach across those points: a suffix's type follows the run to its end.
    for (size_t n : {63, 64, 65, 127, 128, 129, 191, 192, 193, 260}) {
        for (int variant = 0; variant < 12; ++variant) {
            Bytes block(n);
            size_t i = 0;
            while (i < n) {
                const uint8_t c = uint8_t('a' + rng() % (variant % 3 + 2));
                size_t run = 1 + rng() % (variant < 6 ? 4 : 150);
                while (run-- > 0 && i < n) block[i++] = c;
            }
            checkBlock(block);
        }
    }
    // Larger blocks of every kind, against the rotation sort where it is quick.
    for (Kind kind : compresstest::kKinds)
        for (size_t n : {300, 2000}) checkBlock(compresstest::make(kind, n, uint32_t(n)));
}

// The rotation order on the block written twice, compared with memcmp: quick
// enough for tens of kilobytes, where the sort takes its other paths (the
// direct sort of random-looking blocks, recursion on repeated names).
Bytes doubledEncode(const Bytes& b, uint32_t* primary) {
    const size_t n = b.size();
    Bytes twice(b);
    twice.insert(twice.end(), b.begin(), b.end());
    std::vector<uint32_t> rows(n);
    std::iota(rows.begin(), rows.end(), 0u);
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t x, uint32_t y) {
        return std::memcmp(&twice[x], &twice[y], n) < 0;
    });
    Bytes out(n);
    for (size_t r = 0; r < n; ++r) {
        out[r] = b[(rows[r] + n - 1) % n];
        if (rows[r] == 0) *primary = uint32_t(r);
    }
    return out;
}

// A word repeated q times with a tail: nothing, a proper prefix of the word
// (the block keeps the word's period, whose rotations fall into one run per
// phase), or one byte that breaks the period. Words from two letters or all
// 256, so that runs meet and part both early and late.
TEST(BlockSort, MatchesTheRotationSortOnRepeatedWords) {
    std::mt19937 rng(24);
    for (size_t p : {1, 2, 3, 5, 8, 13, 31}) {
        for (size_t q : {2, 7, 8, 9, 16, 40}) {
            for (int variant = 0; variant < 6; ++variant) {
                Bytes word(p);
                for (auto& b : word) b = uint8_t(variant % 2 == 0 ? 'a' + rng() % 2 : rng() % 256);
                Bytes block;
                for (size_t k = 0; k < q; ++k) block.insert(block.end(), word.begin(), word.end());
                const size_t tails[] = {0, 1, p / 2, p - 1};
                const size_t tail = variant < 4 ? tails[variant] : size_t(rng() % p);
                block.insert(block.end(), word.begin(), word.begin() + ptrdiff_t(tail));
                if (block.size() > 600) continue;  // the oracle is quadratic on these
                checkBlock(block);
                Bytes broken = block;
                broken.push_back(uint8_t(word[tail % p] ^ 1));
                checkBlock(broken);
            }
        }
    }
}

TEST(BlockSort, MatchesTheRotationOrderOnLargerBlocks) {
    std::vector<Bytes> blocks;
    for (Kind kind : compresstest::kKinds)
        for (size_t n : {5000, 70000}) blocks.push_back(compresstest::make(kind, n, uint32_t(n) + 3));
    // A random word repeated, whole and cut short: rotations alike for long stretches.
    const Bytes word = compresstest::make(Kind::Random, 1000, 9);
    for (size_t n : {20000, 20500}) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = word[i % word.size()];
        blocks.push_back(b);
        // The same with one byte changed: the period breaks there, and the
        // names of every level below repeat as the word did.
        b[n / 3] ^= 0x5A;
        blocks.push_back(b);
    }
    // Random bytes with a repeat inside, short and long: the direct sort
    // meets ties it settles by comparison, and ties it must hand on.
    for (size_t repeat : {40, 1200, 3000}) {
        Bytes spliced = compresstest::make(Kind::Random, 60000, uint32_t(repeat));
        std::copy(spliced.begin(), spliced.begin() + ptrdiff_t(repeat), spliced.begin() + 40000);
        blocks.push_back(spliced);
    }
    // Sixteen letters at random: many equal four-byte prefixes, all settled
    // within a few bytes more.
    {
        std::mt19937 rng(15);
        Bytes b(5000);
        for (auto& c : b) c = uint8_t('a' + rng() % 16);
        blocks.push_back(b);
    }
    for (const Bytes& block : blocks) {
        uint32_t primary = 0;
        const Bytes expected = doubledEncode(block, &primary);
        Bytes buf = block;
        QEL_BLOCKSORT_INFO info{};
        ASSERT_EQ(qelBlockSortEncode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
        ASSERT_TRUE(buf == expected) << block.size();
        ASSERT_EQ(info.mPrimaryIndex, primary) << block.size();
    }
}

TEST(BlockSort, LargeBlocksRoundTrip) {
    for (Kind kind : compresstest::kKinds) {
        const Bytes block = compresstest::make(kind, 1 << 20, 5);
        Bytes buf = block;
        QEL_BLOCKSORT_INFO info{};
        ASSERT_EQ(qelBlockSortEncode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
        ASSERT_EQ(qelBlockSortDecode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
        ASSERT_TRUE(buf == block) << compresstest::name(kind);
    }
}

TEST(BlockSort, SixtyFourMiBBlocksRoundTrip) {
    QELTEST_REQUIRE_LARGE();
    constexpr size_t n = size_t(64) << 20;
    const Bytes word = compresstest::make(Kind::Random, 1000, 12);
    for (int variant = 0; variant < 3; ++variant) {
        Bytes block = variant == 0   ? compresstest::make(Kind::Text, n, 13)
                      : variant == 1 ? compresstest::make(Kind::Random, n, 14)
                                     : Bytes(n);
        if (variant == 2)
            for (size_t i = 0; i < n; ++i) block[i] = word[i % word.size()];
        Bytes buf = block;
        QEL_BLOCKSORT_INFO info{};
        ASSERT_EQ(qelBlockSortEncode(buf.data(), uint32_t(n), &info), eqelSucceeded) << variant;
        ASSERT_LT(info.mPrimaryIndex, n);
        ASSERT_EQ(qelBlockSortDecode(buf.data(), uint32_t(n), &info), eqelSucceeded) << variant;
        ASSERT_TRUE(buf == block) << variant;
    }
}

TEST(BlockSort, EdgesAndFailures) {
    QEL_BLOCKSORT_INFO info{};
    uint8_t b[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(qelBlockSortEncode(b, 0, &info), eqelFailed);
    EXPECT_EQ(qelBlockSortDecode(nullptr, 0, &info), eqelSucceeded);
    EXPECT_EQ(qelBlockSortEncode(b, 4, nullptr), eqelArgumentError);
    EXPECT_EQ(qelBlockSortEncode(nullptr, 4, &info), eqelArgumentError);
    EXPECT_EQ(qelBlockSortDecode(b, 4, nullptr), eqelArgumentError);
    EXPECT_EQ(qelBlockSortDecode(nullptr, 4, &info), eqelArgumentError);
    info.mPrimaryIndex = 4;
    EXPECT_EQ(qelBlockSortDecode(b, 4, &info), eqelFormatError);
    EXPECT_EQ(Bytes(b, b + 4), bytes("abcd"));
    {
        qeltest::AllocationFailure failure(1);
        EXPECT_EQ(qelBlockSortEncode(b, 4, &info), eqelOutOfMemory);
        EXPECT_EQ(Bytes(b, b + 4), bytes("abcd"));
    }
    {
        info.mPrimaryIndex = 1;
        qeltest::AllocationFailure failure(1);
        EXPECT_EQ(qelBlockSortDecode(b, 4, &info), eqelOutOfMemory);
        EXPECT_EQ(Bytes(b, b + 4), bytes("abcd"));
    }
    // Any last column and index decode to some block without leaving the buffer.
    std::mt19937 rng(2);
    for (int round = 0; round < 200; ++round) {
        Bytes buf = compresstest::make(Kind::Random, 1 + rng() % 100, round);
        info.mPrimaryIndex = uint32_t(rng() % buf.size());
        EXPECT_EQ(qelBlockSortDecode(buf.data(), uint32_t(buf.size()), &info), eqelSucceeded);
    }
}

}  // namespace
