// qelkit encrypt/decrypt/check/info, sign/verify/extract and
// compress/decompress: round trips, wrong secrets, damaged and truncated
// files, missing inputs and outputs that cannot be written.
#include <filesystem>
#include <fstream>

#include "qeltest.h"
#include "tool_runner.h"

using qeltool::qelkit;
namespace fs = std::filesystem;

namespace {

// Gives each test its own directory with one plain file and a right and a wrong secret of each
// kind, so that a failed check can be put down to the secret or to the damage.
class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        auto bytes = qeltest::randomBytes(300000, 7);
        plain_.assign(bytes.begin(), bytes.end());
        // The plain data is 300000 random bytes, 200000 times the letter a and 19 bytes of
        // repeated text, 500019 in all. The compressors thus meet data that hardly shrinks, a long
        // run and short repeats in one input.
        plain_ += std::string(200000, 'a') + "text text text text";
        qeltest::writeFile(file("plain"), plain_);
        // The newline is not part of the password: the library calls in test_qelkitOutputs.cpp
        // open a container made with the same file contents by passing the 13 characters alone.
        qeltest::writeFile(file("pw"), "correct horse\n");
        qeltest::writeFile(file("wrong"), "battery staple\n");
        qeltest::writeFile(file("key"), "signing key");
        qeltest::writeFile(file("otherkey"), "another key");
    }
    std::string d() const { return dir_.path().string(); }
    std::string file(const char* name) const { return dir_.file(name); }
    // Damages one byte of a file in place.
    void flip(const char* name, uint64_t at) {
        std::string s = qeltest::readFile(file(name));
        // XOR with 0x40 changes exactly one bit, so the byte differs whatever it was and the file
        // keeps its length. The offset must be less than the size of the file.
        s[at] = static_cast<char>(s[at] ^ 0x40);
        qeltest::writeFile(file(name), s);
    }
    // resize_file would also extend a file, with zero bytes, so the new size has to be below the
    // current one for this to be damage by truncation.
    void truncate(const char* name, uint64_t to) { fs::resize_file(file(name), to); }
    // Serves as a snapshot of the directory, taken before and after a command that must not create
    // or remove files.
    std::vector<std::string> entries() const { return qeltool::entriesOf(dir_.path()); }

    qeltest::TempDir dir_;
    std::string plain_;
};

TEST_F(ToolFiles, EncryptDecryptCheckInfo) {
    auto e = qelkit(d(), "encrypt plain secret.dcf --password-file pw");
    ASSERT_EQ(e.status, 0) << e.err;
    // A container is 72 bytes longer than its data whatever the size, here 500019 + 72 = 500091.
    // LargeSparseRoundTrip relies on the same number.
    EXPECT_EQ(fs::file_size(file("secret.dcf")), plain_.size() + 72);
    auto dec = qelkit(d(), "decrypt secret.dcf back --password-file pw");
    ASSERT_EQ(dec.status, 0) << dec.err;
    // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a failure does not print half a
    // megabyte of binary data twice.
    EXPECT_TRUE(qeltest::readFile(file("back")) == plain_);
    EXPECT_EQ(qelkit(d(), "check secret.dcf --password-file pw").status, 0);
    // No password is given: info has to report the size of the data and whether it agrees with the
    // file without decrypting.
    auto info = qelkit(d(), "info secret.dcf");
    EXPECT_EQ(info.status, 0);
    EXPECT_THAT(info.out, ::testing::HasSubstr(std::to_string(plain_.size()) + " bytes"));
    EXPECT_THAT(info.out, ::testing::HasSubstr("agrees"));

    // The library's own whole-file functions read what the tool wrote: the
    // same password gives the same keystream, so the files are identical.
    ASSERT_EQ(qelkit(d(), "encrypt plain again.dcf --password-file pw").status, 0);
    EXPECT_TRUE(qeltest::readFile(file("again.dcf")) == qeltest::readFile(file("secret.dcf")));
}

TEST_F(ToolFiles, WrongPasswordOrDamageLeavesTheOutputAlone) {
    ASSERT_EQ(qelkit(d(), "encrypt plain secret.dcf --password-file pw").status, 0);
    qeltest::writeFile(file("existing"), "what was there");
    // With -f the existing destination is no reason to refuse, so status 1 must come from the
    // password. The old contents have to survive even though replacing them was allowed.
    auto w = qelkit(d(), "decrypt secret.dcf existing -f --password-file wrong");
    EXPECT_EQ(w.status, 1);
    EXPECT_THAT(w.err, ::testing::HasSubstr("wrong password or damaged"));
    EXPECT_EQ(qeltest::readFile(file("existing")), "what was there");
    EXPECT_EQ(qelkit(d(), "decrypt secret.dcf fresh --password-file wrong").status, 1);
    EXPECT_FALSE(fs::exists(file("fresh")));
    EXPECT_EQ(qelkit(d(), "check secret.dcf --password-file wrong").status, 1);

    // From here on the password is right and the damage adds up: one changed bit, then a cut to
    // 5000 bytes, then to 10, which is less than the 72 bytes that every container adds.
    flip("secret.dcf", 1000);
    EXPECT_EQ(qelkit(d(), "decrypt secret.dcf existing -f --password-file pw").status, 1);
    EXPECT_EQ(qeltest::readFile(file("existing")), "what was there");
    truncate("secret.dcf", 5000);
    auto t = qelkit(d(), "decrypt secret.dcf existing -f --password-file pw");
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(qelkit(d(), "info secret.dcf").status, 1);
    truncate("secret.dcf", 10);
    EXPECT_EQ(qelkit(d(), "decrypt secret.dcf existing -f --password-file pw").status, 1);
    // No stray temporary files beside the destination.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
        // Catches temporary files with a hidden name. directory_iterator leaves out "." and "..",
        // so those two cannot trip the check.
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST_F(ToolFiles, SignVerifyExtract) {
    ASSERT_EQ(qelkit(d(), "sign plain signed --key-file key").status, 0);
    // Signing adds 40 bytes and leaves the length of the data as it is: 500019 + 40 = 500059.
    EXPECT_EQ(fs::file_size(file("signed")), plain_.size() + 40);
    EXPECT_EQ(qelkit(d(), "verify signed --key-file key").status, 0);
    ASSERT_EQ(qelkit(d(), "extract signed data --key-file key").status, 0);
    EXPECT_TRUE(qeltest::readFile(file("data")) == plain_);

    EXPECT_EQ(qelkit(d(), "verify signed --key-file otherkey").status, 1);
    EXPECT_EQ(qelkit(d(), "extract signed bad --key-file otherkey").status, 1);
    // A failed extract must not leave a file behind, not even a partial one, since a later step
    // could take it for verified data.
    EXPECT_FALSE(fs::exists(file("bad")));
    // The 40 added bytes stand in front, so this hits byte 12345 of the data and not the signature
    // header.
    flip("signed", 40 + 12345);
    EXPECT_EQ(qelkit(d(), "verify signed --key-file key").status, 1);
    truncate("signed", 1000);
    EXPECT_EQ(qelkit(d(), "verify signed --key-file key").status, 1);
    // Shorter than the 40 added bytes, so the header itself is incomplete. That still counts as a
    // bad file with status 1, not as a read error with status 3.
    truncate("signed", 20);
    EXPECT_EQ(qelkit(d(), "verify signed --key-file key").status, 1);
}

TEST_F(ToolFiles, CompressRoundTripsAndReportsTheDamagedBlock) {
    for (const char* m : {"lzss", "lzw", "packbits"}) {
        SCOPED_TRACE(m);
        // -f is needed because each round writes packed and restored again, and from the second
        // round on both exist.
        auto c = qelkit(d(), std::string("compress -f -m ") + m + " plain packed");
        ASSERT_EQ(c.status, 0) << c.err;
        // No method is passed, so decompress has to learn it from the file.
        auto x = qelkit(d(), "decompress -f packed restored");
        ASSERT_EQ(x.status, 0) << x.err;
        EXPECT_TRUE(qeltest::readFile(file("restored")) == plain_);
    }
    qeltest::writeFile(file("empty"), "");
    // Empty input must still give a file that decompress accepts, and it must come back as zero
    // bytes.
    ASSERT_EQ(qelkit(d(), "compress empty e.z").status, 0);
    ASSERT_EQ(qelkit(d(), "decompress e.z e.out").status, 0);
    EXPECT_EQ(qeltest::readFile(file("e.out")), "");

    ASSERT_EQ(qelkit(d(), "compress -f -m lzss plain packed").status, 0);
    // The intact bytes are kept in memory so that the truncation below starts from good data and
    // is not masked by the flipped bit.
    std::string packed = qeltest::readFile(file("packed"));
    qeltest::writeFile(file("existing"), "kept");
    // Within the literals of the random part: a flip in the periodic part may
    // turn one back reference into another to equal bytes.
    flip("packed", 12 + 20 + 5000);
    auto bad = qelkit(d(), "decompress -f packed existing");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, ::testing::HasSubstr("block "));
    EXPECT_EQ(qeltest::readFile(file("existing")), "kept");
    qeltest::writeFile(file("packed"), packed.substr(0, packed.size() / 2));
    EXPECT_EQ(qelkit(d(), "decompress -f packed existing").status, 1);
    // Input that is not in the compressed format can be read well enough, so the status is 1 for
    // bad data and not 3.
    qeltest::writeFile(file("notz"), "hello");
    EXPECT_EQ(qelkit(d(), "decompress notz out").status, 1);
}

TEST_F(ToolFiles, MissingInputsAndUnwritableOutputs) {
    // Each command here fails on one path alone, be it the source, the password file or the
    // directory of the destination, and each gives status 3.
    EXPECT_EQ(qelkit(d(), "encrypt nothing out.dcf --password-file pw").status, 3);
    EXPECT_EQ(qelkit(d(), "decrypt nothing out --password-file pw").status, 3);
    EXPECT_EQ(qelkit(d(), "encrypt plain out.dcf --password-file nopw").status, 3);
    EXPECT_EQ(qelkit(d(), "encrypt plain nodir/out.dcf --password-file pw").status, 3);
    EXPECT_EQ(qelkit(d(), "compress plain nodir/out").status, 3);
    EXPECT_EQ(qelkit(d(), "sign plain nodir/out --key-file key").status, 3);
    fs::create_directory(file("adir"));
    // A directory as destination is a file error with status 3, unlike an existing regular file
    // without -f, which gives 2.
    EXPECT_EQ(qelkit(d(), "compress plain adir").status, 3);
    EXPECT_EQ(qelkit(d(), "verify nothing --key-file key").status, 3);
    // Secrets never come from the command line.
    EXPECT_EQ(qelkit(d(), "encrypt plain out.dcf --password hunter2").status, 2);
    EXPECT_EQ(qelkit(d(), "compress -m zip plain out").status, 2);
}

// A file above 2^31 and 2^32 bytes through encrypt/decrypt and
// compress/decompress, in constant memory (the tool holds one piece).
TEST_F(ToolFiles, LargeSparseRoundTrip) {
    QELTEST_REQUIRE_LARGE();
    // This is 3221225472, more than a signed 32-bit integer can hold. The ull suffix is needed
    // because 3 << 30 would overflow int.
    const uint64_t size = 3ull << 30;
    {
        // The inner block closes the stream, so the data is on its way to the file before the tool
        // opens it.
        std::ofstream f(file("big"), std::ios::binary);
        // Seeking past the end and writing five bytes there sets the full size; file systems with
        // sparse files store hardly more than the tail.
        f.seekp(static_cast<std::streamoff>(size - 5));
        f.write("tail!", 5);
    }
    ASSERT_EQ(qelkit(d(), "-q encrypt big big.dcf --password-file pw").status, 0);
    EXPECT_EQ(fs::file_size(file("big.dcf")), size + 72);
    ASSERT_EQ(qelkit(d(), "-q decrypt big.dcf big.out --password-file pw").status, 0);
    EXPECT_EQ(fs::file_size(file("big.out")), size);
    fs::remove(file("big.dcf"));
    // The first 64 characters are the SHA-256 digest in hex. The rest of the line is the name,
    // which differs. Comparing digests avoids loading both files into the memory of the test.
    EXPECT_EQ(qelkit(d(), "hash big").out.substr(0, 64), qelkit(d(), "hash big.out").out.substr(0, 64));
    // Frees the space and is also required: decompress below runs without -f and would refuse an
    // existing big.out.
    fs::remove(file("big.out"));
    ASSERT_EQ(qelkit(d(), "-q compress -m packbits big big.z").status, 0);
    ASSERT_EQ(qelkit(d(), "-q decompress big.z big.out").status, 0);
    EXPECT_EQ(fs::file_size(file("big.out")), size);
    EXPECT_EQ(qelkit(d(), "hash big").out.substr(0, 64), qelkit(d(), "hash big.out").out.substr(0, 64));
}

}  // namespace

namespace {

// qelkit test: each kind of file checked completely, writing nothing; a
// damaged one fails with status 1 and the others are still checked.
TEST_F(ToolFiles, TestChecksEveryKindAndWritesNothing) {
    ASSERT_EQ(qelkit(d(), "compress plain p.z").status, 0);
    ASSERT_EQ(qelkit(d(), "encrypt plain p.dcf --password-file pw").status, 0);
    ASSERT_EQ(qelkit(d(), "sign plain p.sig --key-file key").status, 0);
    std::string z = qeltest::readFile(file("p.z"));
    z[12 + 20 + 5000] ^= 0x40;  // in the literals of the random part
    qeltest::writeFile(file("bad.z"), z);
    std::string dcf = qeltest::readFile(file("p.dcf"));
    // Index 100 lies behind the 72 added bytes, and for the signed file below behind its 40, so in
    // both cases the data is damaged and not the header.
    dcf[100] ^= 1;
    qeltest::writeFile(file("bad.dcf"), dcf);
    std::string sig = qeltest::readFile(file("p.sig"));
    sig[100] ^= 1;
    qeltest::writeFile(file("bad.sig"), sig);
    // Taken after the good and damaged copies are written, so that they are part of the expected
    // listing.
    const auto before = entries();

    // The out column must match exactly, so a file that fails may print nothing there. The err
    // column is a substring, and an empty one matches any error output.
    struct Case {
        const char* args;
        int status;
        const char* out;
        const char* err;  // a part of it
    } cases[] = {
        {"test p.z", 0, "p.z: OK\n", ""},
        {"test p.dcf --password-file pw", 0, "p.dcf: OK\n", ""},
        {"test p.z p.dcf --password-file pw", 0, "p.z: OK\np.dcf: OK\n", ""},
        {"test p.sig --key-file key", 0, "p.sig: OK\n", ""},
        {"test bad.z p.z", 1, "p.z: OK\n", "CRC-32 mismatch"},
        {"test p.dcf --password-file wrong", 1, "", "wrong password"},
        {"test bad.dcf p.dcf --password-file pw", 1, "p.dcf: OK\n", "bad.dcf: wrong password or damaged"},
        {"test bad.sig --key-file key", 1, "", "signature does not match"},
        {"test p.sig --key-file otherkey", 1, "", "signature does not match"},
        {"test p.z missing", 3, "p.z: OK\n", "missing"},
        {"test p.dcf", 2, "", "password"},
        {"test p.z --password-file pw --key-file key", 2, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = qelkit(d(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.err));
    }
    // Compares the listing of the directory, which shows files created or removed by any of the
    // runs above.
    EXPECT_EQ(entries(), before);
}

}  // namespace
