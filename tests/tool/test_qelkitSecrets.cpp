// qelkit's secrets: never from the stream that carries the data, read no
// further than the secret reaches, and the warning that DCF version 1 needs.
#include <filesystem>

#include "qeltest.h"
#include "tool_runner.h"

using qeltool::qelkit;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class ToolSecrets : public ::testing::Test {
protected:
    void SetUp() override {
        qeltest::writeFile(file("plain"), std::string(5000, 'p'));
        qeltest::writeFile(file("pw"), "correct horse\n");
        qeltest::writeFile(file("key"), "signing key");
        // The password line and then the data, as one stream.
        qeltest::writeFile(file("both"), "correct horse\n" + std::string(5000, 'p'));
        ASSERT_EQ(qelkit(d(), "encrypt plain plain.dcf --password-file pw").status, 0);
        ASSERT_EQ(qelkit(d(), "sign plain plain.sig --key-file key").status, 0);
    }
    std::string d() const { return dir_.path().string(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    qeltest::TempDir dir_;
};

// A password or key from the same standard input as the data is refused
// before anything is read or written.
TEST_F(ToolSecrets, SecretAndDataFromOneStreamAreRefused) {
    struct Case {
        const char* args;
        const char* out;  // must not appear
    } cases[] = {
        {"encrypt - a.dcf --password-fd 0", "a.dcf"},
        {"encrypt - a.dcf --password-file -", "a.dcf"},
        {"decrypt - a --password-fd 0", "a"},
        {"check - --password-fd 0", nullptr},
        {"sign - a.sig --key-file -", "a.sig"},
        {"verify - --key-file -", nullptr},
        {"extract - a --key-file -", "a"},
        {"test - --password-fd 0", nullptr},
        {"hmac --key-file - -", nullptr},
#ifndef _WIN32
        {"encrypt - a.dcf --password-file /dev/stdin", "a.dcf"},
        {"sign - a.sig --key-file /dev/stdin", "a.sig"},
        {"encrypt - a.dcf --password-file both", "a.dcf"},  // the very file behind standard input
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = qelkit(d(), c.args, file("both"));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr("standard input"));
        if (c.out) EXPECT_FALSE(fs::exists(file(c.out)));
    }
#ifndef _WIN32
    auto piped = qeltool::qelkitPiped(d(), file("both"), "encrypt - a.dcf --password-fd 0");
    EXPECT_EQ(piped.status, 2);
    EXPECT_FALSE(fs::exists(file("a.dcf")));
#endif
    // From elsewhere the same options work.
    auto fine = qelkit(d(), "check plain.dcf --password-fd 0", file("pw"));
    EXPECT_EQ(fine.status, 0) << fine.err;
    auto key = qelkit(d(), "verify plain.sig --key-file -", file("key"));
    EXPECT_EQ(key.status, 0) << key.err;
}

#ifndef _WIN32
// A password descriptor is read up to the end of the line and no further:
// what follows is still there for the next reader.
TEST_F(ToolSecrets, PasswordReadsOneLineOnly) {
    qeltest::writeFile(file("stream"), "correct horse\nthe rest\n");
    std::string cmd = "cd " + qeltool::quote(d()) + " && { " + qeltool::quote(qeltool::toolPath()) +
                      " check plain.dcf --password-fd 0 >/dev/null && cat; } < stream > after";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(qeltest::readFile(file("after")), "the rest\n");
}
#endif

TEST_F(ToolSecrets, EncryptHelpSaysWhatTheFormatDoesNotProtect) {
    auto r = qelkit(d(), "encrypt --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("no salt"));
    EXPECT_THAT(r.out, HasSubstr("docs/formats.md"));
    // Secrets never come from the command line.
    EXPECT_EQ(qelkit(d(), "encrypt plain out.dcf --password hunter2").status, 2);
}

}  // namespace
