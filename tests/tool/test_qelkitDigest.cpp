// qelkit hash, hmac and crc: the coreutils format, --check and exit statuses.
#include "qeltest.h"
#include "tool_runner.h"

using qeltool::qelkit;

namespace {

class ToolDigest : public ::testing::Test {
protected:
    void SetUp() override {
        qeltest::writeFile(dir_.file("abc.txt"), "abc");
        qeltest::writeFile(dir_.file("empty"), "");
        qeltest::writeFile(dir_.file("key"), "key");
    }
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
        auto r = qelkit(d(), std::string("hash -a ") + c.algo + " abc.txt empty");
        EXPECT_EQ(r.status, 0) << c.algo << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string(c.abc) + "  abc.txt") << c.algo;
    }
    // The default is SHA-256; standard input is "-".
    auto r = qelkit(d(), "hash", dir_.file("abc.txt"));
    EXPECT_EQ(r.out, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  -\n");
}

TEST_F(ToolDigest, CheckReportsEachFileAndFailsOnAnyMismatch) {
    qeltest::writeFile(dir_.file("list"),
                       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  abc.txt\n"
                       "SHA256 (empty) = e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
    auto ok = qelkit(d(), "hash --check list");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "abc.txt: OK\nempty: OK\n");

    qeltest::writeFile(dir_.file("bad"),
                       "0000000000000000000000000000000000000000000000000000000000000000  abc.txt\n"
                       "not a line\n"
                       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  missing\n");
    auto bad = qelkit(d(), "hash -c bad");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "abc.txt: FAILED\nmissing: FAILED open or read\n");
    EXPECT_THAT(bad.err, ::testing::HasSubstr("WARNING: 1 computed checksum did NOT match"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("WARNING: 1 line is improperly formatted"));
    EXPECT_THAT(bad.err, ::testing::HasSubstr("WARNING: 1 listed file could not be read"));

    qeltest::writeFile(dir_.file("junk"), "nothing here\n");
    EXPECT_EQ(qelkit(d(), "hash -c junk").status, 1);
}

TEST_F(ToolDigest, HmacAndCrc) {
    auto h = qelkit(d(), "hmac -a sha256 --key-file key abc.txt");
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.out, "9c196e32dc0175f86f4b1cb89289d6619de6bee699e4c378e68309ed97a1a6ab  abc.txt\n");
    auto c = qelkit(d(), "crc abc.txt");
    EXPECT_EQ(c.out, "352441c2  abc.txt\n");
    qeltest::writeFile(dir_.file("digits"), "123456789");
    EXPECT_EQ(qelkit(d(), "crc -m crc16-arc digits").out, "bb3d  digits\n");
}

TEST_F(ToolDigest, ExitStatuses) {
    EXPECT_EQ(qelkit(d(), "hash missing").status, 3);
    EXPECT_EQ(qelkit(d(), "hash -a whirlpool abc.txt").status, 2);
    EXPECT_EQ(qelkit(d(), "frobnicate").status, 2);
    EXPECT_EQ(qelkit(d(), "hmac abc.txt").status, 2);  // no key file
    EXPECT_EQ(qelkit(d(), "hmac --key-file nokey abc.txt").status, 3);
    auto help = qelkit(d(), "hash --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, ::testing::HasSubstr("Usage:"));
    EXPECT_THAT(qelkit(d(), "--version").out, ::testing::HasSubstr("qelkit "));
}

}  // namespace
