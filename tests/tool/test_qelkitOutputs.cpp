// Where qelkit's results go: standard output and pipes, existing
// destinations (refused without -f, their permission bits kept with it),
// devices and fifos written in place, the permission bits of new outputs,
// long destination names, a source that is its own destination, and the
// library's own readers and writers on what the tool streams.
#include <qelkit/qelkit.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "qeltest.h"
#include "tool_runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using qeltool::qelkit;
using qeltool::qelkitPiped;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class ToolOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        auto bytes = qeltest::randomBytes(700000, 11);
        plain_.assign(bytes.begin(), bytes.end());
        plain_ += std::string(100000, 'z');
        qeltest::writeFile(file("plain"), plain_);
        qeltest::writeFile(file("pw"), "correct horse\n");
        qeltest::writeFile(file("key"), "signing key");
        ASSERT_EQ(qelkit(d(), "encrypt plain plain.dcf --password-file pw").status, 0);
        ASSERT_EQ(qelkit(d(), "sign plain plain.sig --key-file key").status, 0);
        ASSERT_EQ(qelkit(d(), "compress plain plain.z").status, 0);
    }
    std::string d() const { return dir_.path().string(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::vector<std::string> entries() const { return qeltool::entriesOf(dir_.path()); }

    qeltest::TempDir dir_;
    std::string plain_;
};

// Every command that writes data writes it to standard output for "-",
// byte for byte what it writes to a file; the readers take "-" as SRC, also
// from a pipe.
TEST_F(ToolOutputs, DashIsStandardOutputAndStandardInput) {
    struct Case {
        const char* args;
        const char* sameAs;  // the file the output must equal
    } cases[] = {
        {"encrypt plain - --password-file pw", "plain.dcf"},
        {"decrypt plain.dcf - --password-file pw", "plain"},
        {"sign plain - --key-file key", "plain.sig"},
        {"extract plain.sig - --key-file key", "plain"},
        {"compress plain -", "plain.z"},
        {"decompress plain.z -", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = qelkit(d(), c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == qeltest::readFile(file(c.sameAs)));
    }
    EXPECT_FALSE(fs::exists(file("-")));
#ifndef _WIN32  // cmd.exe has no byte-exact way to feed a pipe
    struct Piped {
        const char* from;
        const char* args;
        const char* sameAs;
    } piped[] = {
        {"plain.dcf", "decrypt - - --password-file pw", "plain"},
        {"plain.sig", "extract - - --key-file key", "plain"},
        {"plain.z", "decompress - -", "plain"},
        {"plain", "compress - -", "plain.z"},
    };
    for (const auto& c : piped) {
        SCOPED_TRACE(c.args);
        auto r = qelkitPiped(d(), file(c.from), c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == qeltest::readFile(file(c.sameAs)));
    }
    auto check = qelkitPiped(d(), file("plain.dcf"), "check - --password-file pw");
    EXPECT_EQ(check.status, 0) << check.err;
    auto verify = qelkitPiped(d(), file("plain.sig"), "verify - --key-file key");
    EXPECT_EQ(verify.status, 0) << verify.err;
    auto info = qelkitPiped(d(), file("plain.dcf"), "info -");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("agrees"));

    // From a pipe to a file the data may come in any pieces.
    ASSERT_EQ(qelkitPiped(d(), file("plain"), "encrypt - piped.dcf --password-file pw").status, 0);
    EXPECT_TRUE(qeltest::readFile(file("piped.dcf")) == qeltest::readFile(file("plain.dcf")));
    ASSERT_EQ(qelkitPiped(d(), file("plain"), "sign - piped.sig --key-file key").status, 0);
    EXPECT_TRUE(qeltest::readFile(file("piped.sig")) == qeltest::readFile(file("plain.sig")));
#endif
}

#ifndef _WIN32
// A header at the front that depends on all the data needs a source that can
// be read twice; from a pipe to standard output the writers refuse.
TEST_F(ToolOutputs, HeaderFirstWritersRefuseAPipeToStandardOutput) {
    for (const char* args : {"encrypt - - --password-file pw", "sign - - --key-file key"}) {
        SCOPED_TRACE(args);
        auto r = qelkitPiped(d(), file("plain"), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("regular file"));
        EXPECT_TRUE(r.out.empty());
    }
}

// To standard output a checked reader checks first when it can: a damaged
// regular file writes nothing. From a pipe it streams and fails at the end.
TEST_F(ToolOutputs, DamageToStandardOutput) {
    std::string dcf = qeltest::readFile(file("plain.dcf"));
    dcf[5000] ^= 1;
    qeltest::writeFile(file("bad.dcf"), dcf);
    std::string z = qeltest::readFile(file("plain.z"));
    z[z.size() / 2] ^= 0x10;
    qeltest::writeFile(file("bad.z"), z);
    std::string sig = qeltest::readFile(file("plain.sig"));
    sig[sig.size() - 1] ^= 1;
    qeltest::writeFile(file("bad.sig"), sig);
    struct Case {
        const char* from;
        const char* args;
    } cases[] = {
        {"bad.dcf", "decrypt %s - --password-file pw"},
        {"bad.z", "decompress %s -"},
        {"bad.sig", "extract %s - --key-file key"},
    };
    for (const auto& c : cases) {
        char args[128];
        std::snprintf(args, sizeof args, c.args, c.from);
        SCOPED_TRACE(args);
        auto direct = qelkit(d(), args);
        EXPECT_EQ(direct.status, 1);
        EXPECT_TRUE(direct.out.empty());
        EXPECT_THAT(direct.err, HasSubstr("nothing written"));
        std::snprintf(args, sizeof args, c.args, "-");
        auto piped = qelkitPiped(d(), file(c.from), args);
        EXPECT_EQ(piped.status, 1);
        EXPECT_THAT(piped.err, HasSubstr("not to be trusted"));
    }
}
#endif

// An existing regular destination is never touched without -f: a file, a
// read-only file; with -f it is replaced and keeps its permission bits.
TEST_F(ToolOutputs, ExistingDestinationNeedsForce) {
    const char* writers[] = {
        "encrypt plain DST --password-file pw", "decrypt plain.dcf DST --password-file pw",
        "sign plain DST --key-file key",        "extract plain.sig DST --key-file key",
        "compress plain DST",                   "decompress plain.z DST",
    };
    qeltest::writeFile(file("DST"), "kept");
    fs::permissions(file("DST"), fs::perms::owner_read | fs::perms::owner_write);
    for (const char* args : writers) {
        SCOPED_TRACE(args);
        auto r = qelkit(d(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("--force"));
        EXPECT_EQ(qeltest::readFile(file("DST")), "kept");
    }
    for (const char* args : writers) {
        SCOPED_TRACE(args);
        auto r = qelkit(d(), std::string(args) + " -f");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(qeltest::readFile(file("DST")), "kept");
#ifndef _WIN32
        EXPECT_EQ(fs::status(file("DST")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"DST", "key", "plain", "plain.dcf", "plain.sig", "plain.z", "pw"}));
}

#ifndef _WIN32
// A new output takes the source's permission bits, so that decrypting never
// widens who can read the plain data; a read-only existing file is refused.
TEST_F(ToolOutputs, NewOutputsTakeTheSourcesPermissionBits) {
    ::chmod(file("plain.dcf").c_str(), 0600);
    ::chmod(file("plain").c_str(), 0640);
    ASSERT_EQ(qelkit(d(), "decrypt plain.dcf out --password-file pw").status, 0);
    EXPECT_EQ(fs::status(file("out")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(qelkit(d(), "compress plain out.z").status, 0);
    EXPECT_EQ(fs::status(file("out.z")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    qeltest::writeFile(file("ro"), "read only");
    ::chmod(file("ro").c_str(), 0444);
    EXPECT_EQ(qelkit(d(), "compress plain ro").status, 2);
    EXPECT_EQ(qeltest::readFile(file("ro")), "read only");
    // Another user's file in a directory we may write to: still refused.
    if (::geteuid() == 0) {
        qeltest::writeFile(file("theirs"), "not ours");
        ASSERT_EQ(::chown(file("theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(qelkit(d(), "compress plain theirs").status, 2);
        EXPECT_EQ(qeltest::readFile(file("theirs")), "not ours");
    }
    // From a pipe the usual bits for a new file.
    ASSERT_EQ(qelkitPiped(d(), file("plain"), "compress - fromPipe").status, 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(file("fromPipe")).permissions()), 0666u & ~mask);
}

// A fifo or a device node is written where it is, never replaced, and needs
// no -f.
TEST_F(ToolOutputs, FifosAndDevicesAreWrittenInPlace) {
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = qeltest::readFile(file("fifo")); });
    auto r = qelkit(d(), "decompress plain.z fifo");
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(got == plain_);
    EXPECT_TRUE(fs::is_fifo(file("fifo")));

    if (::geteuid() != 0) GTEST_SKIP() << "a device node needs root";
    ASSERT_EQ(::mknod(file("mynull").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    for (const char* args : {"decompress plain.z mynull", "decrypt plain.dcf mynull --password-file pw",
                             "encrypt plain mynull --password-file pw"}) {
        SCOPED_TRACE(args);
        auto w = qelkit(d(), args);
        EXPECT_EQ(w.status, 0) << w.err;
        EXPECT_TRUE(fs::is_character_file(file("mynull")));
    }
}

// Standard input on a regular file need not be at its start: the readers
// that read twice go back to where it was, not to byte 0.
TEST_F(ToolOutputs, StandardInputPartWayIntoAFile) {
    qeltest::writeFile(file("prefixed.dcf"), "12345" + qeltest::readFile(file("plain.dcf")));
    qeltest::writeFile(file("prefixed"), "12345" + plain_);
    auto run = [&](const std::string& input, const std::string& args) {
        std::string cmd = "cd " + qeltool::quote(d()) + " && { dd bs=5 count=1 of=/dev/null 2>/dev/null; " +
                          qeltool::quote(qeltool::toolPath()) + " " + args + "; } < " + input + " > got";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("prefixed.dcf", "decrypt - - --password-file pw"), 0);
    EXPECT_TRUE(qeltest::readFile(file("got")) == plain_);
    ASSERT_EQ(run("prefixed", "encrypt - - --password-file pw"), 0);
    EXPECT_TRUE(qeltest::readFile(file("got")) == qeltest::readFile(file("plain.dcf")));
    ASSERT_EQ(run("prefixed", "sign - - --key-file key"), 0);
    EXPECT_TRUE(qeltest::readFile(file("got")) == qeltest::readFile(file("plain.sig")));
}

// The partial name does not grow with the destination's: a name at the file
// system's limit works.
TEST_F(ToolOutputs, DestinationNamesUpToTheLimit) {
    long max = ::pathconf(d().c_str(), _PC_NAME_MAX);
    ASSERT_GT(max, 20);
    std::string name(static_cast<size_t>(max), 'n');
    auto r = qelkit(d(), "decrypt plain.dcf " + name + " --password-file pw");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(qeltest::readFile(file(name)) == plain_);
}
#endif

// A source that is its own destination (with -f) is read whole before it is
// replaced; the command reports the system's own error text when it cannot.
TEST_F(ToolOutputs, SourceAsItsOwnDestination) {
    qeltest::writeFile(file("same"), plain_);
    struct Step {
        const char* args;
    } steps[] = {
        {"encrypt same same -f --password-file pw"}, {"decrypt same same -f --password-file pw"},
        {"compress same same -f"},                   {"decompress same same -f"},
        {"sign same same -f --key-file key"},        {"extract same same -f --key-file key"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.args);
        auto r = qelkit(d(), s.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Success")));
    }
    EXPECT_TRUE(qeltest::readFile(file("same")) == plain_);
    auto missing = qelkit(d(), "compress plain nodir/out");
    EXPECT_EQ(missing.status, 3);
    EXPECT_THAT(missing.err, ::testing::Not(HasSubstr("Success")));
}

TEST_F(ToolOutputs, SyncWritesTheSameBytes) {
    ASSERT_EQ(qelkit(d(), "decrypt plain.dcf synced --sync --password-file pw").status, 0);
    EXPECT_TRUE(qeltest::readFile(file("synced")) == plain_);
    ASSERT_EQ(qelkit(d(), "compress plain synced.z --sync").status, 0);
    EXPECT_TRUE(qeltest::readFile(file("synced.z")) == qeltest::readFile(file("plain.z")));
}

// The tool streams the containers itself; the library's readers and writers
// must agree with it both ways.
TEST_F(ToolOutputs, LibraryReadsWhatTheToolWritesAndBack) {
    const char pw[] = "correct horse";
    ASSERT_EQ(qelDCF01ToFile(file("lib.out").c_str(), file("plain.dcf").c_str(), pw, sizeof pw - 1), eqelSucceeded);
    EXPECT_TRUE(qeltest::readFile(file("lib.out")) == plain_);
    ASSERT_EQ(qelFileToDCF01(file("lib.dcf").c_str(), file("plain").c_str(), pw, sizeof pw - 1), eqelSucceeded);
    EXPECT_TRUE(qeltest::readFile(file("lib.dcf")) == qeltest::readFile(file("plain.dcf")));

    const char key[] = "signing key";
    QEL_FILE_WITH_SIGNATURE* f =
        qelOpenFileWithSignature(0, file("plain.sig").c_str(), "rb", key, sizeof key - 1, 0);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> buf(plain_.size() + 10);
    uint32_t got = 0;
    qelFileWithSignatureRead(f, buf.data(), static_cast<uint32_t>(buf.size()), &got);
    EXPECT_EQ(got, plain_.size());
    EXPECT_EQ(qelFileWithSignatureCheckCheat(f), eqelSucceeded);
    qelCloseFileWithSignature(&f);
    // Big-endian, written by the library: the tool reads either order.
    f = qelOpenFileWithSignature(eqelStreamBigEndian, file("be.sig").c_str(), "wb", key, sizeof key - 1, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(qelFileWithSignatureWrite(f, plain_.data(), static_cast<uint32_t>(plain_.size())), eqelSucceeded);
    qelCloseFileWithSignature(&f);
    auto r = qelkit(d(), "extract be.sig be.out --key-file key");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(qeltest::readFile(file("be.out")) == plain_);
}

}  // namespace
