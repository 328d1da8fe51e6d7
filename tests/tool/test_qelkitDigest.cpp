// qelkit hash, hmac and crc: the coreutils format, --check and exit statuses.
#include "qeltest.h"
#include "tool_runner.h"

using qeltool::qelkit;

namespace {

// GoogleTest builds a new fixture object for each test, so the three input files are written
// afresh and files that one test adds cannot reach another.
class ToolDigest : public ::testing::Test {
protected:
    void SetUp() override {
        // There is no trailing newline. The digests, the HMAC and the CRC expected below are those
        // of exactly three bytes, and an extra newline would change them.
        qeltest::writeFile(dir_.file("abc.txt"), "abc");
        qeltest::writeFile(dir_.file("empty"), "");
        qeltest::writeFile(dir_.file("key"), "key");
    }
    // The commands name their files relative to this directory, which is why the expected output
    // lines say "abc.txt" and not a full path.
    std::string d() const { return dir_.path().string(); }
    qeltest::TempDir dir_;
};

TEST_F(ToolDigest, PrintsTheSumToolsFormat) {
    struct Case {
        const char* algo;
        const char* abc;
    } cases[] = {
        {"md5", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"md4", "a448017aaf21d8525fc10ae87aa6729d"},
        {"md2", "da853b0d3f88d99b30283a69e6ded6bb"},
    };
    for (const auto& c : cases) {
        // Two files are given so that the tool has to print more than one line with one algorithm
        // choice.
        auto r = qelkit(d(), std::string("hash -a ") + c.algo + " abc.txt empty");
        EXPECT_EQ(r.status, 0) << c.algo << r.err;
        // Cuts the output at the first newline, so just the line for abc.txt is compared. Without
        // a newline find returns npos and substr keeps the whole output, which then shows in the
        // failure message.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string(c.abc) + "  abc.txt") << c.algo;
    }
    // The default is SHA-256; standard input is "-".
    auto r = qelkit(d(), "hash", dir_.file("abc.txt"));
    EXPECT_EQ(r.out, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  -\n");
}

TEST_F(ToolDigest, CheckReportsEachFileAndFailsOnAnyMismatch) {
    // The list mixes the two line formats on purpose: digest, two spaces and name, then the tagged
    // form "SHA256 (name) = digest". One --check run has to accept both. The second digest is
    // SHA-256 of empty input.
    qeltest::writeFile(dir_.file("list"),
                       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  abc.txt\n"
                       "SHA256 (empty) = e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
    auto ok = qelkit(d(), "hash --check list");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "abc.txt: OK\nempty: OK\n");

    // Each line fails in its own way: a digest that does not match, a line that cannot be parsed,
    // and a file that is not there. That is why each of the three warnings below counts exactly 1.
    qeltest::writeFile(dir_.file("bad"),
                       "0000000000000000000000000000000000000000000000000000000000000000  abc.txt\n"
                       "not a line\n"
                       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  missing\n");
    auto bad = qelkit(d(), "hash -c bad");
    EXPECT_EQ(bad.status, 1);
    // The malformed line gets no result line of its own and shows up just in the warning. A listed
    // file that cannot be read gives status 1 here, while naming a missing file directly gives 3
    // (see ExitStatuses).
    EXPECT_EQ(bad.out, "abc.txt: FAILED\nmissing: FAILED open or read\n");
    EXPECT_THAT(bad.err, ::testing::HasSubstr("WARNING: 1 computed checksum did NOT match"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("WARNING: 1 line is improperly formatted"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("WARNING: 1 listed file could not be read"));

    qeltest::writeFile(dir_.file("junk"), "nothing here\n");
    // A list without one usable line is a failure as well; otherwise a check that compared nothing
    // would pass for a success.
    EXPECT_EQ(qelkit(d(), "hash -c junk").status, 1);
}

TEST_F(ToolDigest, HmacAndCrc) {
    auto h = qelkit(d(), "hmac -a sha256 --key-file key abc.txt");
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.out, "9c196e32dc0175f86f4b1cb89289d6619de6bee699e4c378e68309ed97a1a6ab  abc.txt\n");
    auto c = qelkit(d(), "crc abc.txt");
    // Without -m the CRC is the 32-bit default, the same model that ToolCrc expects for empty
    // arguments.
    EXPECT_EQ(c.out, "352441c2  abc.txt\n");
    qeltest::writeFile(dir_.file("digits"), "123456789");
    // The number of digits follows the width of the model: 16 bits print as four hex digits, 32
    // bits as eight.
    EXPECT_EQ(qelkit(d(), "crc -m crc16-arc digits").out, "bb3d  digits\n");
}

TEST_F(ToolDigest, ExitStatuses) {
    // Status 3 stands for a file that cannot be opened, status 2 for a command line that cannot be
    // carried out. Scripts can tell the two apart, so a change here is a change of interface.
    EXPECT_EQ(qelkit(d(), "hash missing").status, 3);
    EXPECT_EQ(qelkit(d(), "hash -a whirlpool abc.txt").status, 2);
    EXPECT_EQ(qelkit(d(), "frobnicate").status, 2);
    EXPECT_EQ(qelkit(d(), "hmac abc.txt").status, 2);  // no key file
    // Unlike the line above, the option is present but names a file that does not exist, so the
    // status is 3 and not 2.
    EXPECT_EQ(qelkit(d(), "hmac --key-file nokey abc.txt").status, 3);
    auto help = qelkit(d(), "hash --help");
    EXPECT_EQ(help.status, 0);
    // Help that was asked for goes to standard output with status 0, not to the error stream.
    EXPECT_THAT(help.out, ::testing::HasSubstr("Usage:"));
    EXPECT_THAT(qelkit(d(), "--version").out, ::testing::HasSubstr("qelkit "));
}

}  // namespace

namespace {

// Holds one file with the nine digits that CRC catalogues use as the input for their check values,
// so expected results can be compared with published ones.
class ToolCrc : public ::testing::Test {
protected:
    void SetUp() override { qeltest::writeFile(dir_.file("digits"), "123456789"); }
    std::string d() const { return dir_.path().string(); }
    qeltest::TempDir dir_;
};

// The catalogued engines answer to their catalogue names and to the names
// the tool had before; any model of width 1 to 32 can be given by its
// parameters (catalogue check values over "123456789").
TEST_F(ToolCrc, CatalogueNamesAliasesAndModelsOfOnesOwn) {
    // A check value is printed with the width divided by four and rounded up, in hex digits: width
    // 5 gives two ("19"), width 12 three ("daf"), width 3 one ("4"). Rows that leave out init,
    // xorout, refin or refout rely on zero and false as defaults, as the CRC-8 row does with just
    // width and poly.
    struct Case {
        const char* args;
        const char* check;
    } cases[] = {
        {"-m crc-32/iso-hdlc", "cbf43926"},
        {"-m crc32", "cbf43926"},
        {"", "cbf43926"},
        {"-m crc-16/arc", "bb3d"},
        {"-m crc16-arc", "bb3d"},
        {"-m crc-16/modbus", "4b37"},
        {"-m crc16-modbus", "4b37"},
        {"-m crc-16/ibm-3740", "29b1"},
        {"-m crc16-ibm-3740", "29b1"},
        {"-m crc32-left", "74edf7bf"},
        {"-m crc16-arc-right", "a47b"},
        {"-m crc16-xmodem-reflected", "0c73"},
        {"--width 8 --poly 0x07", "f4"},                                                        // CRC-8
        {"--width 12 --poly 0x80f --refout true", "daf"},                                       // CRC-12/UMTS
        {"--width 24 --poly 0x864cfb --init 0xb704ce", "21cf02"},                              // CRC-24/OPENPGP
        {"--width 5 --poly 0x05 --init 0x1f --xorout 0x1f --refin true --refout true", "19"},  // CRC-5/USB
        {"--width 16 --poly 0x1021 --refin true --refout true", "2189"},                       // CRC-16/KERMIT
        {"--width 16 --poly 0x1021", "31c3"},                                                   // CRC-16/XMODEM
        {"--width 3 --poly 0x3 --xorout 0x7", "4"},                                             // CRC-3/GSM
        {"--width 7 --poly 0x09", "75"},                                                        // CRC-7/MMC
        {"--width 32 --poly 0x1edc6f41 --init 0xffffffff --refin true --refout true --xorout 0xffffffff",
         "e3069283"},  // CRC-32/ISCSI
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = qelkit(d(), std::string("crc ") + c.args + " digits");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.check) + "  digits\n");
    }
    // The widths 0 and 33 lie just outside the range 1 to 32. 0x107 needs nine bits and so does
    // not fit width 8; the top term must be left out, as in 0x07 above. The others lack poly or
    // width, name an unknown model, give a value that is no boolean, or mix a named model with
    // parameters.
    for (const char* bad : {"--width 0 --poly 1", "--width 33 --poly 1", "--width 8 --poly 0x107",
                            "--width 8", "--poly 7", "-m crc-64/xz", "--width 8 --poly 7 --refin maybe",
                            "-m crc32 --width 8 --poly 7"}) {
        SCOPED_TRACE(bad);
        auto r = qelkit(d(), std::string("crc ") + bad + " digits");
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, ::testing::StartsWith("qelkit: "));
    }
}

TEST_F(ToolCrc, ListShowsEveryModelWithItsParametersAndCheck) {
    auto r = qelkit(d(), "crc --list");
    EXPECT_EQ(r.status, 0);
    // The complete entries pin spacing, order of fields and the line end, so a model without an
    // alias must stop right after its check value. The last two strings pin just the name, with a
    // space so that a longer name does not match.
    for (const char* line : {
             "crc-32/iso-hdlc          width=32 poly=0x04c11db7 init=0xffffffff refin=true refout=true "
             "xorout=0xffffffff check=0xcbf43926 alias=crc32\n",
             "crc-16/arc               width=16 poly=0x8005 init=0x0000 refin=true refout=true xorout=0x0000 "
             "check=0xbb3d alias=crc16-arc\n",
             "crc-16/ibm-3740          width=16 poly=0x1021 init=0xffff refin=false refout=false xorout=0x0000 "
             "check=0x29b1 alias=crc16-ibm-3740\n",
             "crc-16/modbus            width=16 poly=0x8005 init=0xffff refin=true refout=true xorout=0x0000 "
             "check=0x4b37 alias=crc16-modbus\n",
             "crc32-left               width=32 poly=0xedb88320 init=0xffffffff refin=false refout=false "
             "xorout=0xffffffff check=0x74edf7bf\n",
             "crc16-arc-right ", "crc16-xmodem-reflected "})
        EXPECT_THAT(r.out, ::testing::HasSubstr(line));
}

// Every message starts with the program's name, and an unknown command
// lists the commands.
TEST_F(ToolCrc, MessagesNameTheProgram) {
    auto frob = qelkit(d(), "frob");
    EXPECT_EQ(frob.status, 2);
    EXPECT_THAT(frob.err, ::testing::StartsWith("qelkit: unknown command 'frob'"));
    for (const char* cmd : {"encrypt", "decrypt", "hash", "crc", "compress", "test"})
        EXPECT_THAT(frob.err, ::testing::HasSubstr(cmd));
    // In order: an unknown option, missing operands, an unknown method, a global option before an
    // unknown command, and two options that exclude each other.
    for (const char* args : {"hash --bogus", "encrypt", "compress -m zip a b", "-q frob", "hash -c --tag x"}) {
        SCOPED_TRACE(args);
        auto r = qelkit(d(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, ::testing::StartsWith("qelkit: "));
    }
}

#ifndef _WIN32
// With both streams in one file, each message comes after the lines that
// were printed before it.
TEST_F(ToolCrc, StandardOutputIsFlushedBeforeEachMessage) {
    // The shell is used directly because both streams must share one file. The order of the
    // redirections matters: 2>&1 has to follow "> both", or the errors would not go to the file.
    std::string cmd = "cd " + qeltool::quote(d()) + " && " + qeltool::quote(qeltool::toolPath()) +
                      " hash digits missing digits > both 2>&1";
    // The status is not looked at, since the missing file makes the command fail by design; the
    // contents of the file are the evidence.
    std::system(cmd.c_str());
    std::string line = "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225  digits\n";
    // The message must stand between the two digest lines. If standard output were held in a
    // buffer until exit, both digests would come after it. The second digest also shows that the
    // run goes on after a missing file.
    EXPECT_EQ(qeltest::readFile(dir_.file("both")),
              line + "qelkit: missing: No such file or directory\n" + line);
}
#endif

}  // namespace
