// The CRC engine: the predefined engines and catalogued CRCs of many widths,
// Loads after Final, the table sizes and the record's life, the failed check
// for a width above 32, and both load paths (table and folding) against a
// bit-by-bit model and, for CRC-32, against zlib.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hash/qelCRCFold.h"
#include "hash/qelCRCPath.h"
#include "qeltest.h"

#ifdef QELTEST_HAVE_PEERS
#include <zlib.h>
#endif

namespace {

using qelkit::crc::Path;

// The nine digits as single chars, without a terminating zero, so sizeof is the message length.
// CRC catalogues quote their check values for this message.
const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The parameters as CRC catalogues give them: poly is written with its highest power first and
// without the x^width term, also when refIn is set. The tables below fill it by position, so the
// field order matters.
struct Params {
    uint32_t width, poly, init, xorOut;
    bool refIn, refOut;
};

// Mirrors the low w bits and drops those above: 0x01 with w = 8 becomes 0x80, and 3 (binary 011)
// with w = 3 becomes 6 (110).
uint32_t reflectBits(uint32_t v, uint32_t w) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < w; ++i)
        if ((v >> i) & 1) r |= 1u << (w - 1 - i);
    return r;
}

// The parameterised model itself, one message bit at a time.
uint32_t modelCRC(const Params& p, const uint8_t* data, size_t n) {
    // Width 32 has its own case because shifting a 32-bit value by 32 is undefined. Width 0 is
    // outside the model's range: the shift count for top would wrap round.
    const uint32_t mask = p.width == 32 ? 0xFFFFFFFFu : (1u << p.width) - 1;
    const uint32_t top = 1u << (p.width - 1);
    uint32_t reg = p.init & mask;
    for (size_t i = 0; i < n; ++i) {
        // Reflected input is handled by mirroring the byte and not the register, so one
        // left-shifting loop serves both settings.
        const uint32_t byte = p.refIn ? reflectBits(data[i], 8) : data[i];
        for (int bit = 7; bit >= 0; --bit) {
            // Feedback occurs when the message bit differs from the register's top bit. For width
            // 3 and poly 3, a register of 4 and a message bit of 0 differ: the shift leaves 0
            // after masking, and the poly makes it 3. Since a single bit goes in per step, widths
            // below 8 need no special case.
            const bool feedback = (((byte >> bit) & 1) != 0) != ((reg & top) != 0);
            reg = (reg << 1) & mask;
            if (feedback) reg ^= p.poly & mask;
        }
    }
    // The register is mirrored before xorOut is applied; with an xorOut that is not symmetric the
    // other order would give another value.
    if (p.refOut) reg = reflectBits(reg, p.width);
    return (reg ^ p.xorOut) & mask;
}

QEL_CRC* alloc(const Params& p) {
    return qelAllocCRC(p.width, p.poly, p.init, p.xorOut, p.refIn, p.refOut);
}

// Owns one record and frees it at scope end, also when a failed ASSERT returns early. A record
// should belong to a single Crc, because the destructor frees whatever p holds.
struct Crc {
    explicit Crc(QEL_CRC* c) : p(c) {}
    ~Crc() {
        // The guard is for a null record, for which qelFreeCRC would answer eqelFailed.
        if (p) qelFreeCRC(&p);
    }
    QEL_CRC* p;
};

TEST(CRC, PredefinedCheckValues) {
    const struct {
        const char* name;
        QEL_CRC* (QELAPI* alloc)(void);
        uint32_t check;
    } engines[] = {
        {"32left", qelAllocCRC_32left, 0x74EDF7BF},
        {"32right", qelAllocCRC_32right, 0xCBF43926},
        {"ansi16left", qelAllocCRC_ansi16left, 0xBB3D},
        {"ansi16right", qelAllocCRC_ansi16right, 0xA47B},
        {"ccitt_left", qelAllocCRC_ccitt_left, 0x29B1},
        {"ccitt_right", qelAllocCRC_ccitt_right, 0x4B37},
        {"xmodem", qelAllocCRC_xmodem, 0x0C73},
    };
    for (const auto& e : engines) {
        SCOPED_TRACE(e.name);
        Crc crc(e.alloc());
        ASSERT_NE(crc.p, nullptr);
        // Until the first Final the result reads 0, whatever the engine's initial register is;
        // after that it repeats the last Final's value.
        EXPECT_EQ(qelCRCResult(crc.p), 0u);
        qelCRCLoad(crc.p, kCheck, sizeof kCheck);
        EXPECT_EQ(qelCRCFinal(crc.p), e.check);
        EXPECT_EQ(qelCRCResult(crc.p), e.check);
    }
}

// Catalogued CRCs (name, width, poly, init, xorout, refin, refout, check).
// The widths below 8 without reflected input run through the whole-register
// index step and give the catalogue's values too.
TEST(CRC, CataloguedCRCsOfManyWidths) {
    const struct {
        const char* name;
        Params p;
        uint32_t check;
    } catalogue[] = {
        {"CRC-3/GSM", {3, 0x3, 0x0, 0x7, false, false}, 0x4},
        {"CRC-3/ROHC", {3, 0x3, 0x7, 0x0, true, true}, 0x6},
        {"CRC-4/INTERLAKEN", {4, 0x3, 0xF, 0xF, false, false}, 0xB},
        {"CRC-4/G-704", {4, 0x3, 0x0, 0x0, true, true}, 0x7},
        {"CRC-5/USB", {5, 0x05, 0x1F, 0x1F, true, true}, 0x19},
        {"CRC-6/CDMA2000-A", {6, 0x27, 0x3F, 0x0, false, false}, 0x0D},
        {"CRC-7/MMC", {7, 0x09, 0x0, 0x0, false, false}, 0x75},
        {"CRC-7/ROHC", {7, 0x4F, 0x7F, 0x0, true, true}, 0x53},
        {"CRC-8/SMBUS", {8, 0x07, 0x0, 0x0, false, false}, 0xF4},
        {"CRC-12/UMTS", {12, 0x80F, 0x0, 0x0, false, true}, 0xDAF},
        {"CRC-16/KERMIT", {16, 0x1021, 0x0, 0x0, true, true}, 0x2189},
        {"CRC-16/XMODEM", {16, 0x1021, 0x0, 0x0, false, false}, 0x31C3},
        {"CRC-17/CAN-FD", {17, 0x1685B, 0x0, 0x0, false, false}, 0x04F03},
        {"CRC-21/CAN-FD", {21, 0x102899, 0x0, 0x0, false, false}, 0x0ED841},
        {"CRC-24/OPENPGP", {24, 0x864CFB, 0xB704CE, 0x0, false, false}, 0x21CF02},
        {"CRC-31/PHILIPS", {31, 0x04C11DB7, 0x7FFFFFFF, 0x7FFFFFFF, false, false}, 0x0CE9E46C},
        {"CRC-32/BZIP2", {32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false, false}, 0xFC891918},
        {"CRC-32/MPEG-2", {32, 0x04C11DB7, 0xFFFFFFFF, 0x0, false, false}, 0x0376E6E7},
        {"CRC-32/ISCSI", {32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true, true}, 0xE3069283},
    };
    for (const auto& c : catalogue) {
        SCOPED_TRACE(c.name);
        // The model is checked against the catalogue first, so a mistyped row or an error in the
        // model stops the test before the engine is judged.
        ASSERT_EQ(modelCRC(c.p, kCheck, sizeof kCheck), c.check);
        Crc crc(alloc(c.p));
        ASSERT_NE(crc.p, nullptr);
        qelCRCLoad(crc.p, kCheck, sizeof kCheck);
        EXPECT_EQ(qelCRCFinal(crc.p), c.check);
        // Byte by byte, with a Final in between, gives the same.
        qelCRCInit(crc.p, crc.p->mTable, c.p.width, c.p.poly, c.p.init, c.p.xorOut, c.p.refIn, c.p.refOut);
        // This works only if Final leaves the register alone: were the output reflection or xorOut
        // written back, the next byte would start from a wrong state.
        for (uint8_t b : kCheck) {
            qelCRCLoad(crc.p, &b, 1);
            qelCRCFinal(crc.p);
        }
        EXPECT_EQ(qelCRCResult(crc.p), c.check);
    }
}

TEST(CRC, LoadsContinueAfterFinal) {
    Crc crc(qelAllocCRC_32right());
    qelCRCLoad(crc.p, kCheck, 4);
    EXPECT_EQ(qelCRCFinal(crc.p), 0x9BE3E0A3u);  // CRC-32 of "1234"
    // LoadBlock takes a begin and an end pointer, the end not included, so this adds "56789" to
    // the "1234" already loaded.
    qelCRCLoadBlock(crc.p, kCheck + 4, kCheck + 9);
    EXPECT_EQ(qelCRCFinal(crc.p), 0xCBF43926u);
    EXPECT_EQ(qelCRCResult(crc.p), 0xCBF43926u);

    // Init starts over and clears the last result.
    qelCRCInit(crc.p, crc.p->mTable, 32, 0x04C11DB7u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1);
    EXPECT_EQ(qelCRCResult(crc.p), 0u);
    // With no data the register still holds 0xFFFFFFFF, and the final XOR with 0xFFFFFFFF gives 0.
    EXPECT_EQ(qelCRCFinal(crc.p), 0u);  // the CRC-32 of nothing
}

TEST(CRC, EmptyLoadChangesNothing) {
    // A register that carries bits above a 16-bit width, as Init leaves it.
    Crc crc(qelAllocCRC(16, 0x1021, 0xFFFFFFFFu, 0, 0, 0));
    const uint32_t before = crc.p->mRegister;
    EXPECT_EQ(before, 0xFFFFFFFFu);
    // Both forms of an empty Load are tried: begin equal to end, and a length of 0. The register
    // must keep even its bits above the width, so neither call may mask it.
    qelCRCLoadBlock(crc.p, kCheck + 3, kCheck + 3);
    qelCRCLoad(crc.p, kCheck, 0);
    EXPECT_EQ(crc.p->mRegister, before);
    qelCRCLoad(crc.p, kCheck, sizeof kCheck);
    // The same value as with an initial register of 0xFFFF, which is the check value of the
    // ccitt_left engine.
    EXPECT_EQ(qelCRCFinal(crc.p), 0x29B1u);  // the bits above the width never count
}

TEST(CRC, TableSizesAndReinitialisation) {
    // The sizes are 256 entries of 2 bytes up to width 16 and 256 entries of 4 bytes from 17 to
    // 32; above 32 there is no table and the size is 0. Only the first element spells out
    // std::pair, because the type of the list is deduced from it.
    for (auto [width, size] : {std::pair{0u, 512u}, {1u, 512u}, {16u, 512u}, {17u, 1024u}, {32u, 1024u},
                               {33u, 0u}, {0xFFFFFFFFu, 0u}})
        EXPECT_EQ(qelCRCGetUseTableSize(width), size) << width;

    // A record re-initialised on its own table with a narrower parameter set.
    Crc crc(qelAllocCRC_32right());
    // The table was allocated for width 32, 1024 bytes, so the 512 bytes of a 16-bit table fit
    // into it. Going from a narrow record to a wider one would need a larger table.
    EXPECT_EQ(qelCRCInit(crc.p, crc.p->mTable, 16, 0x1021, 0, 0, 1, 1), eqelSucceeded);
    qelCRCLoad(crc.p, kCheck, sizeof kCheck);
    EXPECT_EQ(qelCRCFinal(crc.p), 0x2189u);  // CRC-16/KERMIT

    // A width above 32 is refused and leaves the table as it was.
    std::vector<uint8_t> table(1024, 0xAB);
    // This record and its table belong to the test and not to the library, so neither is passed to
    // qelFreeCRC.
    QEL_CRC record{};
    EXPECT_EQ(qelCRCInit(&record, table.data(), 33, 0x1021, 0, 0, 0, 0), eqelFailed);
    // The refused Init has still stored the table pointer and the width in the record. The stored
    // width is what a later Load can check.
    EXPECT_EQ(record.mTable, table.data());
    EXPECT_EQ(record.mWidth, 33u);
    // The 0xAB filling would show any byte that Init had written.
    EXPECT_EQ(std::vector<uint8_t>(1024, 0xAB), table);
}

TEST(CRC, WidthZeroHasNoBits) {
    Crc crc(qelAllocCRC(0, 0x7, 0xFF, 0xFF, 0, 0));
    ASSERT_NE(crc.p, nullptr);
    // An initial value of 0xFF was passed, but with a width of 0 no bit of it survives, and
    // neither loading nor the 0xFF of xorOut brings one back.
    EXPECT_EQ(crc.p->mRegister, 0u);
    qelCRCLoad(crc.p, kCheck, sizeof kCheck);
    EXPECT_EQ(crc.p->mRegister, 0u);
    EXPECT_EQ(qelCRCFinal(crc.p), 0u);
}

TEST(CRC, FreeReleasesAndClears) {
    QEL_CRC* crc = qelAllocCRC_ccitt_left();
    ASSERT_NE(crc, nullptr);
    EXPECT_EQ(qelFreeCRC(&crc), eqelSucceeded);
    EXPECT_EQ(crc, nullptr);
    // The first call has set the pointer to null, so a second release is answered with a failure
    // code and frees nothing twice. A null address gets the same answer.
    EXPECT_EQ(qelFreeCRC(&crc), eqelFailed);
    EXPECT_EQ(qelFreeCRC(nullptr), eqelFailed);
}

// ---------------------------------------------------------------- failed check

// The Shift-JIS text of the check, quotes included.
const std::string kWidthCondition =
    "\"qelCRCLoadBlock\x92\x86\x82\xc9"
    "32\x83r\x83"
    "b\x83g\x88\xc8\x8f\xe3\x82\xcc\x8cv\x8eZ\x82\xf0\x97v\x8b\x81\x82\xb3\x82\xea\x82\xbd\"";

using CRCFailedCheck = qeltest::FatalReportTest;

TEST_F(CRCFailedCheck, LoadAboveWidth32EndsTheProcess) {
    // The record comes back although its Init failed; loading it is the check.
    Crc crc(qelAllocCRC(33, 0x1021, 0, 0, 0, 0));
    ASSERT_NE(crc.p, nullptr);
    // The expected text stops right after "line:", so the test doesn't depend on where in
    // qelCRC.cpp the check stands.
    const std::string head = "QELKIT_ASSERT(" + kWidthCondition + "):\nfile:qelCRC.cpp / \n line:";
    const auto shown = qeltest::fatalReportShows(head);
    // EXPECT_EXIT runs the call in a child process, so this process lives on and the same record
    // can serve for the next check.
    EXPECT_EXIT(qelCRCLoad(crc.p, kCheck, sizeof kCheck), ::testing::ExitedWithCode(qeltest::kFatalExitStatus), shown);
    // An empty range ends the process too, so the width is checked before it matters whether there
    // is anything to load.
    EXPECT_EXIT(qelCRCLoadBlock(crc.p, kCheck, kCheck), ::testing::ExitedWithCode(qeltest::kFatalExitStatus), shown);
    EXPECT_THAT(reportFile(), ::testing::StartsWith(qeltest::asWrittenInTextMode(head)));
}

// ------------------------------------------------------------------ the paths

// Loads the same pieces through each path; after every piece the registers
// must agree, and at the end the result must be the model's.
void comparePaths(const Params& p, const std::vector<uint8_t>& data, std::mt19937& rng) {
    // Three records with equal parameters, one per path. Splitting the data at the same places for
    // all three is what makes the registers comparable after each piece.
    Crc table(alloc(p)), fold(alloc(p)), automatic(alloc(p));
    size_t at = 0;
    while (at < data.size()) {
        size_t piece = data.size() - at;
        // Half of the draws take all that remains, the others at most 299 bytes. A piece of 0 is
        // possible; it leaves the position where it was and the loop draws again.
        if (rng() % 2) piece = std::min<size_t>(piece, rng() % 300);
        const uint8_t* b = data.data() + at;
        qelkit::crc::load(table.p, b, b + piece, Path::Table);
        qelkit::crc::load(fold.p, b, b + piece, Path::Fold);
        qelkit::crc::load(automatic.p, b, b + piece, Path::Automatic);
        // The raw registers are compared, not just the results, so folding must also leave the
        // same bits above the width, and one path could take over from another between Loads.
        ASSERT_EQ(fold.p->mRegister, table.p->mRegister) << "piece " << piece << " at " << at;
        ASSERT_EQ(automatic.p->mRegister, table.p->mRegister) << "piece " << piece << " at " << at;
        at += piece;
    }
    // Checking the table's record is enough: the other two ended with the same register and have
    // the same parameters.
    ASSERT_EQ(qelCRCFinal(table.p), modelCRC(p, data.data(), data.size()));
}

TEST(CRCPaths, FoldingIsAvailableHere) {
    Crc crc(qelAllocCRC_32right());
    // Without the instruction foldApplies has nothing to report, so the test counts as skipped and
    // not as failed.
    if (!qelkit::crc::foldSupported()) GTEST_SKIP() << "the processor has no PCLMULQDQ: the table path only";
    EXPECT_TRUE(qelkit::crc::foldApplies(crc.p));
    // The table keeps widths 17 to 31 in normal order (their register holds
    // bits above the width between Loads).
    Crc wide(qelAllocCRC(24, 0x864CFB, 0xB704CE, 0, 0, 0));
    EXPECT_FALSE(qelkit::crc::foldApplies(wide.p));
}

TEST(CRCPaths, PredefinedParameterSetsAgreeOnEveryPath) {
    // Some rows hold a polynomial in mirrored bit order, such as 0xEDB88320 for 0x04C11DB7,
    // together with refIn false. The model takes them literally, as just another polynomial.
    const Params sets[] = {
        {32, 0xEDB88320, 0xFFFFFFFF, 0xFFFFFFFF, false, false}, {32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, true, true},
        {16, 0x8005, 0, 0, true, true},     {16, 0xA001, 0, 0, false, false},
        {16, 0x1021, 0xFFFF, 0, false, false}, {16, 0x8005, 0xFFFF, 0, true, true},
        {16, 0x8408, 0, 0, true, true},
    };
    // A fixed seed makes the pieces the same in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Lengths around the 16-, 64- and 128-byte steps of the folding, and at
    // every alignment.
    for (const Params& p : sets) {
        // The lengths sit on, just below and just above the steps: 127, 128 and 129, for example.
        // 4111 is 4096 + 15, which leaves the longest possible tail after whole 16-byte steps.
        for (size_t n : {0, 15, 16, 17, 31, 32, 48, 63, 64, 65, 79, 80, 127, 128, 129, 191, 192, 255, 256, 1000,
                         4096, 4111}) {
            SCOPED_TRACE(::testing::Message() << "width " << p.width << " poly " << std::hex << p.poly
                                              << std::dec << " length " << n);
            const auto buffer = qeltest::randomBytes(n + 15, uint32_t(n) * 31 + p.poly);
            const size_t offset = rng() % 16;
            comparePaths(p, std::vector<uint8_t>(buffer.begin() + offset, buffer.begin() + offset + n), rng);
        }
    }
}

TEST(CRCPaths, RandomParameterSetsAgreeOnEveryPath) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        Params p{};
        // The widths go round from 1 to 32, so 300 rounds give each of them nine or ten parameter
        // sets.
        p.width = 1 + round % 32;
        const uint32_t mask = p.width == 32 ? 0xFFFFFFFFu : (1u << p.width) - 1;
        // The polynomial is any value within the width, including even ones and 0, since the paths
        // have to agree for whatever a caller passes.
        p.poly = rng() & mask;
        p.init = rng() & mask;
        p.xorOut = rng() & mask;
        p.refIn = rng() & 1;
        p.refOut = rng() & 1;
        // One round in three stays below 200 bytes, where the tails and the start of folding weigh
        // most; the others go up to 4999.
        const size_t n = rng() % 3 == 0 ? rng() % 200 : rng() % 5000;
        SCOPED_TRACE(::testing::Message() << "width " << p.width << " poly " << std::hex << p.poly << " refIn "
                                          << p.refIn << std::dec << " length " << n);
        comparePaths(p, qeltest::randomBytes(n, rng()), rng);
    }
}

#ifdef QELTEST_HAVE_PEERS
TEST(CRCPaths, CRC32MatchesZlib) {
    std::mt19937 rng(99);
    // The 64 extra bytes leave room for a start offset of up to 63 in front of the longest message
    // of 1 << 20 bytes.
    const auto buffer = qeltest::randomBytes((1 << 20) + 64, 3);
    for (Path path : {Path::Automatic, Path::Table, Path::Fold}) {
        for (int round = 0; round < 200; ++round) {
            // Round 0 takes a full 1 << 20 bytes, rounds 1 to 99 fewer than 300 and the remaining
            // ones fewer than 70000.
            const size_t n = round == 0 ? (1 << 20) : rng() % (round < 100 ? 300 : 70000);
            const uint8_t* data = buffer.data() + rng() % 64;
            Crc crc(qelAllocCRC_32right());
            // Called with a null buffer, zlib's crc32 returns its starting value, which the loop
            // then carries from piece to piece.
            uLong expected = crc32(0, nullptr, 0);
            for (size_t at = 0; at < n;) {
                const size_t piece = std::min<size_t>(n - at, rng() % 2 ? n : rng() % 5000);
                qelkit::crc::load(crc.p, data + at, data + at + piece, path);
                expected = crc32(expected, data + at, uInt(piece));
                at += piece;
                // Taking the Final after each piece is possible because it doesn't disturb the
                // register, and it shows the first piece at which the two differ.
                ASSERT_EQ(qelCRCFinal(crc.p), expected) << "length " << n << " at " << at;
            }
        }
    }
}
#endif

}  // namespace
