// The DCF container: its byte layout, whole-file conversion both ways (a
// failed decryption leaves the output path as it was), the record's piecewise
// writing and reading, and damaged or truncated files.
#include <qelkit/qelkit.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "io/qelFileBeside.h"
#include "qeltest.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {
namespace fs = std::filesystem;
using qeltest::readFile;
using qeltest::writeFile;

// Converts files to DCF and back in temporary directories and compares the results byte for byte.
// A DCF is a 64-byte SHA-512 digest of the plain data, an 8-byte length and the data under a SNOW2
// keystream, 72 bytes more than its source. The fixture's encrypt writes a source and converts it
// in one call, and that output is the reference for the piecewise and borrowed-stream tests. This
// works because the same data and password give the same file. Failure tests also compare the old
// output and the directory listing, so a partial file left behind is noticed.
const char kPassword[] = "correct horse";
// Leaves out the terminating null, giving 13; with it the key would be a different one.
const uint32_t kPasswordLength = sizeof kPassword - 1;

// Gives the 64 raw digest bytes, not hex text, so that they compare directly with the start of a
// DCF.
std::string sha512(const std::string& data) {
    std::string d(64, '\0');
    EXPECT_EQ(qelSecureHashCalculateBinaryDigest(eqelSecureHashSHA512, d.data(), 64, data.data(), uint32_t(data.size())),
              eqelSucceeded);
    return d;
}

std::string randomText(size_t n, uint32_t seed) {
    const auto v = qeltest::randomBytes(n, seed);
    return std::string(v.begin(), v.end());
}

// Each test gets a fresh fixture and so its own directory, which lets tests reuse names such as
// "out" and compare whole listings.
class DCF : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.file(name); }

    // Source written, converted; returns the DCF path.
    std::string encrypt(const std::string& plain, const std::string& name = "plain") {
        // The source stays in the directory beside the DCF. Tests that compare listings have to
        // count both, and some use "plain" again as a source later.
        writeFile(path(name), plain);
        EXPECT_EQ(qelFileToDCF(1, path(name + ".dcf").c_str(), path(name).c_str(), kPassword, kPasswordLength),
                  eqelSucceeded);
        return path(name + ".dcf");
    }

    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir_.path())) v.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before lists are
        // compared.
        std::sort(v.begin(), v.end());
        return v;
    }

    qeltest::TempDir dir_;
};

TEST_F(DCF, LayoutOfA3000ByteFile) {
    const std::string plain = randomText(3000, 1);
    const std::string file = readFile(encrypt(plain));
    // 64 digest bytes, 8 length bytes and 3000 data bytes make 3072.
    ASSERT_EQ(file.size(), 3072u);
    EXPECT_EQ(file.substr(0, 64), sha512(plain));
    // 3000 is 0x0bb8, stored least significant byte first as b8 0b and six zeros.
    EXPECT_EQ(qeltest::hex(file.data() + 64, 8), "b80b000000000000");
    QEL_SNOW2* ks = qelAllocSNOW2NoLimitKeyLength(kPassword, kPasswordLength);
    std::string data = file.substr(72);
    // Encrypting again removes the keystream. It starts at file offset 72, so the header is
    // neither encrypted nor counted in the keystream.
    qelSNOW2EncryptNoDestDOE(ks, data.data(), uint32_t(data.size()));
    EXPECT_EQ(data, plain);
    qelFreeSNOW2(&ks);
}

TEST_F(DCF, RoundTripAndFailuresLeaveTheOutputAsItWas) {
    const std::string plain = randomText(200000, 2);
    const std::string dcf = encrypt(plain);
    EXPECT_EQ(qelDCFToFile(1, path("out").c_str(), dcf.c_str(), kPassword, kPasswordLength), eqelSucceeded);
    EXPECT_EQ(readFile(path("out")), plain);

    std::string damaged = readFile(dcf);
    // Flips a bit in data byte 1234, behind the 72-byte header. The same bit of the decrypted byte
    // changes, so the digest no longer fits.
    damaged[72 + 1234] ^= 1;
    writeFile(path("damaged.dcf"), damaged);
    std::string badLength = readFile(dcf);
    // 200000 has 0x40 as its lowest byte, so the field now says 200001 while the file still holds
    // 200000 data bytes.
    badLength[64] ^= 1;
    writeFile(path("length.dcf"), badLength);
    // The stored digest is compared to its last byte.
    for (size_t at : {0u, 63u}) {
        std::string badDigest = readFile(dcf);
        badDigest[at] ^= 0x80;
        writeFile(path("digest" + std::to_string(at) + ".dcf"), badDigest);
    }
    struct Case {
        const char* what;
        std::string dcf;
        const char* password;
    } cases[] = {{"wrong password", dcf, "wrong horse"},
                 {"damaged data", path("damaged.dcf"), kPassword},
                 {"length field", path("length.dcf"), kPassword},
                 {"first digest byte", path("digest0.dcf"), kPassword},
                 {"last digest byte", path("digest63.dcf"), kPassword}};
    for (const Case& c : cases) {
        // With an output present its content must survive; with none, the failed call must not
        // create one.
        for (bool existing : {true, false}) {
            const std::string out = path("target");
            fs::remove(out);
            if (existing) writeFile(out, "what the output held");
            // Listed after the target is set up and before the call, so a difference afterwards
            // comes from the conversion itself.
            const auto before = names();
            EXPECT_EQ(qelDCFToFile(1, out.c_str(), c.dcf.c_str(), c.password, uint32_t(strlen(c.password))),
                      eqelDigestMismatch)
                << c.what;
            EXPECT_EQ(fs::exists(out), existing) << c.what;
            if (existing) EXPECT_EQ(readFile(out), "what the output held") << c.what;
            EXPECT_EQ(names(), before) << c.what << ": nothing left beside the output";
        }
    }
    // An existing output is replaced on success.
    writeFile(path("out"), "old");
    EXPECT_EQ(qelDCF01ToFile(path("out").c_str(), dcf.c_str(), kPassword, kPasswordLength), eqelSucceeded);
    EXPECT_EQ(readFile(path("out")), plain);
}

TEST_F(DCF, FileSizeExpect) {
    const std::string dcf = encrypt(randomText(3000, 3));
    uint64_t size = 0;
    EXPECT_EQ(qelDCFFileSizeExpect(dcf.c_str(), &size), eqelSucceeded);
    EXPECT_EQ(size, 3000u);
    const std::string file = readFile(dcf);
    writeFile(path("short.dcf"), file.substr(0, file.size() - 1));
    // Cleared so that the check below shows the call wrote it: the stored length is handed out
    // even when it does not fit the file's size.
    size = 0;
    EXPECT_EQ(qelDCFFileSizeExpect(path("short.dcf").c_str(), &size), eqelFormatError);
    EXPECT_EQ(size, 3000u);
    // Cuts inside the header, down to 71 bytes, one short of the full 72.
    for (size_t n : {0u, 64u, 71u}) {
        writeFile(path("cut.dcf"), file.substr(0, n));
        EXPECT_EQ(qelDCFFileSizeExpect(path("cut.dcf").c_str(), &size), eqelFormatError) << n;
    }
    EXPECT_EQ(qelDCFFileSizeExpect(path("missing.dcf").c_str(), &size), eqelFileNotFound);
}

TEST_F(DCF, EmptySource) {
    const std::string dcf = encrypt("");
    const std::string file = readFile(dcf);
    // An empty source still yields a full header: the digest of no data and a zero length.
    ASSERT_EQ(file.size(), 72u);
    EXPECT_EQ(file.substr(0, 64), sha512(""));
    EXPECT_EQ(file.substr(64), std::string(8, '\0'));
    EXPECT_EQ(qelDCFToFile(1, path("out").c_str(), dcf.c_str(), kPassword, kPasswordLength), eqelSucceeded);
    // The empty output has to exist as a file; having nothing to write is no reason to skip
    // creating it.
    EXPECT_TRUE(fs::exists(path("out")));
    EXPECT_EQ(readFile(path("out")), "");
}

TEST_F(DCF, OtherVersionsTouchNothing) {
    writeFile(path("plain"), "data");
    // Takes the versions on either side of 1. The listing afterwards shows that neither refused
    // call created its output.
    for (uint32_t v : {0u, 2u}) {
        EXPECT_EQ(qelFileToDCF(v, path("x.dcf").c_str(), path("plain").c_str(), "p", 1), eqelFailed);
        EXPECT_EQ(qelDCFToFile(v, path("y").c_str(), path("plain").c_str(), "p", 1), eqelFailed);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"plain"});
    // A source that cannot be read leaves the DCF path as it was.
    writeFile(path("keep.dcf"), "keep");
    EXPECT_EQ(qelFileToDCF(1, path("keep.dcf").c_str(), path("missing").c_str(), "p", 1), eqelFailed);
    EXPECT_EQ(readFile(path("keep.dcf")), "keep");
}

// Encrypting a file onto its own path reads all of it before the path is
// replaced, and decrypting onto the DCF's own path likewise.
TEST_F(DCF, SourceAndTargetOnOnePath) {
    const std::string plain = randomText(150000, 10);
    // Made from a separate copy of the same data, so it gives the expected bytes without touching
    // "self".
    const std::string reference = readFile(encrypt(plain, "ref"));
    writeFile(path("self"), plain);
    EXPECT_EQ(qelFileToDCF(1, path("self").c_str(), path("self").c_str(), kPassword, kPasswordLength),
              eqelSucceeded);
    EXPECT_EQ(readFile(path("self")), reference);
    EXPECT_EQ(qelDCFToFile(1, path("self").c_str(), path("self").c_str(), kPassword, kPasswordLength),
              eqelSucceeded);
    EXPECT_EQ(readFile(path("self")), plain);
    // Neither conversion may leave its temporary file behind, and the path itself is not among the
    // leftovers but the final plain file.
    EXPECT_EQ(names(), (std::vector<std::string>{"ref", "ref.dcf", "self"}));
}

// The file beside the target: in the target's directory, a dot and eight
// letters whatever the target's name, readable by its owner only.
TEST_F(DCF, PartialFileBesideItsTarget) {
    const std::string target = path(std::string(200, 't'));
    char* partial = nullptr;
    // On success both the open file and the name in partial are the caller's, until finishBeside
    // takes them back and sets both pointers to null.
    QEL_FILE64* file = qelkit::io::createBeside(target.c_str(), &partial);
    ASSERT_NE(file, nullptr);
    const std::string name = fs::path(partial).filename().string();
    EXPECT_EQ(fs::path(partial).parent_path(), fs::path(target).parent_path());
    EXPECT_EQ(name.size(), 9u) << name;
    EXPECT_EQ(name[0], '.');
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(partial, &st), 0);
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif
    // Copied because finishBeside clears partial, and the name is needed afterwards to see that
    // the file is gone.
    const std::string kept = partial;
    // Given a failure, finishBeside returns that same result, removes the partial file and does
    // not create the target.
    EXPECT_EQ(qelkit::io::finishBeside(&file, &partial, target.c_str(), eqelFailed), eqelFailed);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(partial, nullptr);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(target));
}

// Any entry at a name tried (a link to nowhere, a folder, a file) means the
// next name; what is there is left alone.
TEST_F(DCF, EntriesAtPartialNamesArePassedOver) {
    // Static because the hook takes a plain function pointer, and a lambda that captures does not
    // convert to one. A static local can be used without a capture.
    static int calls;
    calls = 0;
    qelkit::testhook::setBesideLetters(+[](char* out, uint32_t n) {
        // The first three calls give names of all a, all b and all c, later ones all z. With n = 8
        // the second name tried is .bbbbbbbb.
        std::memset(out, calls < 3 ? 'a' + calls : 'z', n);
        ++calls;
    });
    const std::string plain = randomText(5000, 11);
    const std::string dcf = encrypt(plain);
    writeFile(path(".bbbbbbbb"), "in the way");
    fs::create_directory(path(".cccccccc"));
#ifndef _WIN32
    // A dangling link counts as absent to a check that follows links, yet opening it for writing
    // could create its target. The test on "nowhere" below shows that this did not happen.
    fs::create_symlink(path("nowhere"), path(".aaaaaaaa"));
#else
    writeFile(path(".aaaaaaaa"), "in the way");
#endif
    // The encrypt call above also used the hook, so the count starts again and the next conversion
    // meets the three taken names first.
    calls = 0;
    EXPECT_EQ(qelDCFToFile(1, path("out").c_str(), dcf.c_str(), kPassword, kPasswordLength), eqelSucceeded);
    EXPECT_EQ(readFile(path("out")), plain);
    // Three taken names and the free .zzzzzzzz make four calls.
    EXPECT_EQ(calls, 4);
    calls = 0;
    EXPECT_EQ(qelFileToDCF(1, path("again.dcf").c_str(), path("plain").c_str(), kPassword, kPasswordLength),
              eqelSucceeded);
    EXPECT_EQ(readFile(path("again.dcf")), readFile(dcf));
    EXPECT_FALSE(fs::exists(path("nowhere")));
    EXPECT_EQ(readFile(path(".bbbbbbbb")), "in the way");
    EXPECT_TRUE(fs::is_directory(path(".cccccccc")));
    // The hook outlives this test, so it is reset; otherwise later conversions would keep drawing
    // from the fixed names.
    qelkit::testhook::setBesideLetters(nullptr);
}

#ifndef _WIN32
// The longest names a directory takes: the partial name does not grow with
// the output's.
TEST_F(DCF, OutputNamesUpToTheSystemsLimit) {
    const std::string plain = randomText(3000, 12);
    const std::string dcf = encrypt(plain);
    // 255 bytes is the usual limit for one name on Linux file systems. A temporary name made by
    // appending to such an output name could not be created.
    for (const size_t length : {245u, 255u}) {
        const std::string out = path(std::string(length, 'o'));
        EXPECT_EQ(qelDCFToFile(1, out.c_str(), dcf.c_str(), kPassword, kPasswordLength), eqelSucceeded) << length;
        EXPECT_EQ(readFile(out), plain);
        const std::string again = path(std::string(length, 'e'));
        EXPECT_EQ(qelFileToDCF(1, again.c_str(), path("plain").c_str(), kPassword, kPasswordLength), eqelSucceeded);
        EXPECT_EQ(readFile(again), readFile(dcf));
    }
}

// An output replaced keeps its permission bits; a new one gets those of a
// newly created file.
TEST_F(DCF, ReplacedOutputsKeepTheirPermissions) {
    const std::string plain = randomText(3000, 13);
    const std::string dcf = encrypt(plain);
    auto mode = [](const std::string& p) {
        struct stat st;
        EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    for (const mode_t bits : {0600, 0640, 0604}) {
        writeFile(path("out"), "private");
        // Set with chmod after writing, so the process's umask has no influence on the starting
        // bits.
        ASSERT_EQ(chmod(path("out").c_str(), bits), 0);
        EXPECT_EQ(qelDCFToFile(1, path("out").c_str(), dcf.c_str(), kPassword, kPasswordLength), eqelSucceeded);
        EXPECT_EQ(mode(path("out")), bits);
        EXPECT_EQ(readFile(path("out")), plain);
        ASSERT_EQ(chmod(dcf.c_str(), bits), 0);
        // The other direction, with the DCF as the output to replace. It is rebuilt from the same
        // plain data and so stays a valid source for the next round.
        EXPECT_EQ(qelFileToDCF(1, dcf.c_str(), path("out").c_str(), kPassword, kPasswordLength), eqelSucceeded);
        EXPECT_EQ(mode(dcf), bits);
    }
    for (const mode_t mask : {022, 077, 0}) {
        const mode_t previous = umask(mask);
        // Existing outputs would keep their old bits, so both are removed for the mask to show.
        fs::remove(path("fresh"));
        fs::remove(path("fresh.dcf"));
        EXPECT_EQ(qelDCFToFile(1, path("fresh").c_str(), dcf.c_str(), kPassword, kPasswordLength), eqelSucceeded);
        EXPECT_EQ(qelFileToDCF(1, path("fresh.dcf").c_str(), path("fresh").c_str(), kPassword, kPasswordLength),
                  eqelSucceeded);
        // The umask belongs to the whole process and is put back before the checks. The expected
        // modes are 0644 for 022, 0600 for 077 and 0666 for 0.
        umask(previous);
        EXPECT_EQ(mode(path("fresh")), 0666 & ~mask) << std::oct << mask;
        EXPECT_EQ(mode(path("fresh.dcf")), 0666 & ~mask) << std::oct << mask;
    }
}
#endif

// Writes plain through a record in the given pieces.
void writePieces(const std::string& dcfPath, const std::string& plain, const std::vector<uint32_t>& pieces) {
    QEL_DCF* dcf = qelAllocDCF01(dcfPath.c_str(), eqelFile64Write, kPassword, kPasswordLength);
    ASSERT_NE(dcf, nullptr);
    size_t at = 0;
    for (uint32_t p : pieces) {
        // A preset value that no piece here produces, so the call has to set the count even for an
        // empty piece.
        uint32_t written = 12345;
        const std::string before = plain.substr(at, p);
        std::string piece = before;
        ASSERT_EQ(qelDCF01Write(dcf, piece.data(), p, &written), eqelSucceeded);
        EXPECT_EQ(piece, before) << "the caller's data is not changed";
        // The count is the piece's length modulo 64 KiB, not its full length: 1000 gives 1000,
        // 65536 + 999 gives 999 and 2 * 65536 gives 0. Progress is therefore kept in at, and the
        // record's own total is mCount.
        EXPECT_EQ(written, p % 65536);
        at += p;
    }
    // The pieces must add up to the whole text, or the file would not match the one-call
    // reference.
    ASSERT_EQ(at, plain.size());
    EXPECT_EQ(dcf->mCount, plain.size());
    // The digest at the start of the file covers all the data, so it can be completed only after
    // the last piece and before the record is freed.
    EXPECT_EQ(qelDCF01WriteFinal(dcf), eqelSucceeded);
    EXPECT_EQ(qelFreeDCF(&dcf), eqelSucceeded);
    EXPECT_EQ(dcf, nullptr);
}

TEST_F(DCF, PiecesEqualOneCall) {
    const std::string small = randomText(3000, 4);
    const std::string oneCall = readFile(encrypt(small));
    writePieces(path("pieces.dcf"), small, {1000, 2000});
    EXPECT_EQ(readFile(path("pieces.dcf")), oneCall);
    // The running totals are 1, 1, 64, 128, 193, 2000 and 3000, so pieces end on and off 64-byte
    // bounds and one of them is empty.
    writePieces(path("bytes.dcf"), small, {1, 0, 63, 64, 65, 1807, 1000});
    EXPECT_EQ(readFile(path("bytes.dcf")), oneCall);

    // Large pieces, across the record's 64 KiB work area.
    const std::string big = randomText(3 * 65536 + 999, 5);
    const std::string bigCall = readFile(encrypt(big, "big"));
    // 131072 and 66535 make 197607 bytes. The first piece is two full work areas, the second one
    // full area and a rest of 999.
    writePieces(path("big-pieces.dcf"), big, {2 * 65536, 65536 + 999});
    EXPECT_EQ(readFile(path("big-pieces.dcf")), bigCall);

    // Reading in pieces of any size gives the plain data back.
    QEL_DCF* dcf = qelAllocDCF01(path("big.dcf").c_str(), eqelFile64Read, kPassword, kPasswordLength);
    ASSERT_NE(dcf, nullptr);
    std::string back;
    QEL_RESULT r = eqelSucceeded;
    for (uint32_t size : {1u, 100000u, 7u, 65536u}) {
        std::string piece(size, '\0');
        uint32_t n = 0;
        r = qelDCF01Read(dcf, piece.data(), size, &n);
        // The bytes are kept before the result is looked at, since a read that ends the stream may
        // still deliver data; n tells how many are valid.
        back += piece.substr(0, n);
        if (r != eqelSucceeded) break;
    }
    // The four sizes above cover 165544 bytes, leaving 32063 for this loop, which goes on until a
    // read returns something other than success.
    while (r == eqelSucceeded) {
        std::string piece(150000, '\0');
        uint32_t n = 0;
        r = qelDCF01Read(dcf, piece.data(), uint32_t(piece.size()), &n);
        back += piece.substr(0, n);
    }
    EXPECT_EQ(r, eqelEndOfStream);
    EXPECT_EQ(qelDCF01ReadFinal(dcf), eqelSucceeded);
    EXPECT_EQ(back, big);
    qelFreeDCF(&dcf);
}

TEST_F(DCF, PasswordCheckAndAllRead) {
    const std::string plain = randomText(5000, 6);
    // This local hides the fixture's path method, so files in this test cannot be named through
    // it.
    const std::string path = encrypt(plain);
    QEL_DCF* right = qelAllocDCF01(path.c_str(), eqelFile64Read, kPassword, kPasswordLength);
    QEL_DCF* wrong = qelAllocDCF01(path.c_str(), eqelFile64Read, "nope", 4);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(wrong, nullptr);
    // Success is 1 and a null record gives 0, but a wrong password returns a result code, so this
    // is not an ordinary QEL_RESULT.
    EXPECT_EQ(qelDCFPasswordCheck(right, 0, 0, 0), 1);
    EXPECT_EQ(qelDCFPasswordCheck(wrong, 0, 0, 0), eqelDigestMismatch);
    EXPECT_EQ(qelDCFPasswordCheck(nullptr, 0, 0, 0), 0);

    // A second pass over the same record starts the keystream again.
    std::string buf(plain.size(), '\0');
    EXPECT_EQ(qelDCFAllRead(right, buf.data(), uint32_t(buf.size())), eqelSucceeded);
    EXPECT_EQ(buf, plain);
    // One byte too small is refused. The larger buffer that follows works on the same record, so
    // the refusal does not spoil it.
    EXPECT_EQ(qelDCFAllRead(right, buf.data(), uint32_t(buf.size() - 1)), eqelBufferOverflow);
    std::string roomy(plain.size() + 100, '\0');
    EXPECT_EQ(qelDCFAllRead(right, roomy.data(), uint32_t(roomy.size())), eqelSucceeded);
    EXPECT_EQ(roomy.substr(0, plain.size()), plain);
    EXPECT_EQ(qelDCFPasswordCheck(right, 0, 0, 0), 1);
    EXPECT_EQ(qelDCFAllRead(wrong, buf.data(), uint32_t(buf.size())), eqelDigestMismatch);
    EXPECT_EQ(qelDCFAllRead(nullptr, buf.data(), 1), eqelArgumentError);
    qelFreeDCF(&right);
    qelFreeDCF(&wrong);
    // The call above has set the pointer to null, and freeing a null record reports failure
    // through both functions.
    EXPECT_EQ(qelFreeDCF(&wrong), eqelFailed);
    EXPECT_EQ(qelFreeDCF01(&wrong), eqelFailed);
}

TEST_F(DCF, RecordOverTheCallersCipherAndStream) {
    const std::string plain = randomText(1000, 7);
    const std::string reference = readFile(encrypt(plain));
    QEL_SNOW2* cipher = qelAllocSNOW2NoLimitKeyLength(kPassword, kPasswordLength);
    QEL_STREAM* memory = qelAllocStreamMemoryType(0, nullptr, 0);
    EXPECT_EQ(qelAllocDCF_Version01_SNOW2(nullptr, memory), nullptr);
    EXPECT_EQ(qelAllocDCF_Version01_SNOW2(cipher, nullptr), nullptr);
    EXPECT_EQ(qelAllocDCF_Version01_SNOW2(cipher, memory), nullptr) << "not a 64-bit file";
    QEL_STREAM* file = qelAllocStreamFile64Type(0x50, path("own.dcf").c_str(), eqelFile64Write);
    ASSERT_NE(file, nullptr);
    // One byte moves the position to 1, which is enough to be refused. After the seek back to 0
    // the record writes over it, as the comparison with the reference shows.
    ASSERT_EQ(qelStreamWrite8(file, "x", 1), eqelSucceeded);
    EXPECT_EQ(qelAllocDCF_Version01_SNOW2(cipher, file), nullptr) << "not at position 0";
    qelStreamSeek(file, 0, eqelMemoryStreamSeekSet);
    QEL_DCF* dcf = qelAllocDCF_Version01_SNOW2(cipher, file);
    ASSERT_NE(dcf, nullptr);
    // The record carries its operations as function pointers, and the writes below go through them
    // instead of the named functions.
    EXPECT_EQ(dcf->mInit, qelDCF01Init);
    EXPECT_EQ(dcf->mFree, qelFreeDCF01);
    EXPECT_EQ(dcf->mDCFToFile, qelDCF01ToFile);
    uint32_t written = 0;
    EXPECT_EQ(dcf->mWrite(dcf, plain.data(), uint32_t(plain.size()), &written), eqelSucceeded);
    EXPECT_EQ(dcf->mWriteFinal(dcf), eqelSucceeded);
    EXPECT_EQ(qelFreeDCF(&dcf), eqelSucceeded);
    // Borrowed: still the caller's to use and release.
    EXPECT_EQ(qelStreamTell(file), 72);
    // The position of 72 shows that the header was written last, after the data. The stream is
    // released before the file is read back.
    qelFreeStream(&file);
    qelFreeStream(&memory);
    qelFreeSNOW2(&cipher);
    EXPECT_EQ(readFile(path("own.dcf")), reference);
}

TEST_F(DCF, TruncatedAndInconsistentFiles) {
    const std::string plain = randomText(100, 8);
    const std::string file = readFile(encrypt(plain));
    std::string longer = file;
    longer[64] = 99;  // the length field says 99, the file holds 100
    // One expected result serves the conversion, the password check and the full read. A file
    // shorter than the 72-byte header gives eqelFailed; with a whole header, missing, extra or
    // miscounted data gives a digest mismatch.
    struct Case {
        std::string bytes;
        QEL_RESULT toFile;
    } cases[] = {{"", eqelFailed},
                 {file.substr(0, 71), eqelFailed},
                 {file.substr(0, 72), eqelDigestMismatch},
                 {file.substr(0, 73), eqelDigestMismatch},
                 {file.substr(0, 150), eqelDigestMismatch},
                 {longer, eqelDigestMismatch},
                 {file + "x", eqelDigestMismatch}};
    for (const Case& c : cases) {
        writeFile(path("t.dcf"), c.bytes);
        writeFile(path("t.out"), "untouched");
        EXPECT_EQ(qelDCFToFile(1, path("t.out").c_str(), path("t.dcf").c_str(), kPassword, kPasswordLength), c.toFile)
            << c.bytes.size();
        EXPECT_EQ(readFile(path("t.out")), "untouched");
        QEL_DCF* dcf = qelAllocDCF01(path("t.dcf").c_str(), eqelFile64Read, kPassword, kPasswordLength);
        // Opening succeeds even for an empty file; a bad header shows up when the data is checked
        // or read.
        ASSERT_NE(dcf, nullptr);
        EXPECT_EQ(qelDCFPasswordCheck(dcf, 0, 0, 0), c.toFile) << c.bytes.size();
        // Larger than the 100 bytes a header here can announce, so a buffer that is too small
        // cannot be the cause of a failure.
        std::string buf(200, '\0');
        EXPECT_EQ(qelDCFAllRead(dcf, buf.data(), uint32_t(buf.size())), c.toFile) << c.bytes.size();
        qelFreeDCF(&dcf);
    }
}

TEST_F(DCF, AllocationFailures) {
    // 70000 bytes exceed the 65536-byte work area, so the conversions need more than one pass.
    const std::string plain = randomText(70000, 9);
    writeFile(path("src"), plain);
    const std::string reference = readFile(encrypt(plain, "ref"));
    // A conversion that fails leaves what the DCF path held.
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        // Written anew in every run, because a run without a failure replaces it with the real
        // DCF.
        writeFile(path("a.dcf"), "before");
        const QEL_RESULT r = qelFileToDCF(1, path("a.dcf").c_str(), path("src").c_str(), kPassword, kPasswordLength);
        EXPECT_EQ(r, failure.fired() ? eqelFailed : eqelSucceeded);
        EXPECT_EQ(readFile(path("a.dcf")), failure.fired() ? "before" : reference);
    });
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        writeFile(path("b"), "before");
        const QEL_RESULT r = qelDCFToFile(1, path("b").c_str(), path("ref.dcf").c_str(), kPassword, kPasswordLength);
        EXPECT_EQ(r, failure.fired() ? eqelFailed : eqelSucceeded);
        EXPECT_EQ(readFile(path("b")), failure.fired() ? "before" : plain);
    });
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_DCF* dcf = qelAllocDCF01(path("ref.dcf").c_str(), eqelFile64Read, kPassword, kPasswordLength);
        EXPECT_EQ(dcf == nullptr, failure.fired());
        if (dcf) EXPECT_EQ(qelDCFPasswordCheck(dcf, 0, 0, 0), 1);
        // After a failed allocation this is called with a null record, which is refused without
        // harm, so no branch is needed.
        qelFreeDCF(&dcf);
    });
    // The list holds the sources and finished outputs alone, so the failed runs above left no
    // partial files.
    const auto left = names();
    EXPECT_EQ(left, (std::vector<std::string>{"a.dcf", "b", "ref", "ref.dcf", "src"}));
}

TEST_F(DCF, RoundTripAbove4GiB) {
    QELTEST_REQUIRE_LARGE();
    // A sparse source: marked bytes at the start, around 4 GiB and at the end.
    const uint64_t size = (uint64_t(1) << 32) + 123457;
    {
        std::fstream f(path("huge"), std::ios::out | std::ios::binary);
        f << "start";
        f.seekp(int64_t(1) << 32);
        f << "four gigabytes";
        // Seeking past the end and writing leaves a gap that reads as zeros. Starting three bytes
        // before size makes "end" finish exactly there.
        f.seekp(int64_t(size) - 3);
        f << "end";
    }
    ASSERT_EQ(fs::file_size(path("huge")), size);
    ASSERT_EQ(qelFileToDCF(1, path("huge.dcf").c_str(), path("huge").c_str(), kPassword, kPasswordLength),
              eqelSucceeded);
    EXPECT_EQ(fs::file_size(path("huge.dcf")), size + 72);
    uint64_t stored = 0;
    EXPECT_EQ(qelDCFFileSizeExpect(path("huge.dcf").c_str(), &stored), eqelSucceeded);
    // A length cut to 32 bits would come back as 123457.
    EXPECT_EQ(stored, size);
    ASSERT_EQ(qelDCFToFile(1, path("huge.out").c_str(), path("huge.dcf").c_str(), kPassword, kPasswordLength),
              eqelSucceeded);
    // The DCF is not read again, and removing it frees more than 4 GiB before the comparison.
    fs::remove(path("huge.dcf"));
    std::ifstream a(path("huge"), std::ios::binary), b(path("huge.out"), std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    uint64_t compared = 0;
    // Reads 1 MiB at a time. The last read comes up short, which ends the loop after its gcount
    // bytes have been compared.
    while (a && b) {
        a.read(x.data(), x.size());
        b.read(y.data(), y.size());
        ASSERT_EQ(a.gcount(), b.gcount());
        ASSERT_TRUE(std::equal(x.begin(), x.begin() + a.gcount(), y.begin())) << "at " << compared;
        compared += uint64_t(a.gcount());
    }
    // Guards against a loop that stopped early or never ran, which would otherwise pass without
    // comparing everything.
    EXPECT_EQ(compared, size);
}

}  // namespace
