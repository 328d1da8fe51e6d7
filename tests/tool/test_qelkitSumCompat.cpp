// qelkit hash beside coreutils' sha256sum and md5sum: on a tree of awkward
// names (space, backslash, newline, carriage return, leading dash, a byte
// that is not UTF-8) and lists with damaged lines, every option gives the
// same standard output, the same standard error after the program's name,
// and the same exit status.
#ifndef _WIN32
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "qeltest.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Single quotes for sh; a quote inside closes, escapes and reopens.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Drops "program: " at the start of every line.
std::string withoutProgram(const std::string& err, const std::string& program) {
    std::string out;
    size_t pos = 0;
    while (pos < err.size()) {
        size_t end = err.find('\n', pos);
        if (end == std::string::npos) end = err.size() - 1;
        std::string line = err.substr(pos, end + 1 - pos);
        if (line.compare(0, program.size() + 2, program + ": ") == 0) line.erase(0, program.size() + 2);
        out += line;
        pos = end + 1;
    }
    return out;
}

class ToolSumCompat : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v sha256sum >/dev/null 2>&1 && command -v md5sum >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "coreutils' sum tools are not installed";
        tree_ = dir_.path() / "t";
        fs::create_directory(tree_);
        fs::create_directory(tree_ / "adir");
        const std::pair<std::string, std::string> files[] = {
            {"plain", "abc"},        {"sp ace", "a"},       {"back\\slash", "b"}, {"new\nline", "c"},
            {"-dash", "d"},          {"bad\xff", "e"},      {"cr\rx", "f"},       {"both\\and\nnl", "g"},
            {"quote'd", "h"},        {"empty", ""},
        };
        for (const auto& [name, data] : files) {
            qeltest::writeFile((tree_ / name).string(), data);
            names_ += " " + shellQuote(name);
        }
        // Lists written by the sum tools themselves, then damaged by hand.
        for (const char* tool : {"sha256sum", "md5sum"}) {
            std::string t = tool;
            Outcome plain = sh(t + " --" + names_), tagged = sh(t + " --tag --" + names_);
            ASSERT_EQ(plain.status, 0);
            ASSERT_EQ(tagged.status, 0);
            const std::string good = plain.out;
            ASSERT_NE(good.find("  empty\n"), std::string::npos);
            qeltest::writeFile((dir_.path() / (t + ".good")).string(), good);
            qeltest::writeFile((dir_.path() / (t + ".tagged")).string(), tagged.out);
            std::string zeros(t == "md5sum" ? 32 : 64, '0');
            std::string some = good.substr(0, good.find(' '));  // the digest of "plain"
            std::string upper = some;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::string damaged = good +
                                  "garbage line\n"
                                  "\n"
                                  "# a comment\n" +
                                  zeros + "  plain\n" +                          // mismatch
                                  some + "  gone\n" +                            // missing
                                  some + "  sp ace2\n" +                         // missing, quoted
                                  some + "  adir\n" +                            // a directory
                                  "MD5 (plain) = " + std::string(32, '0') + "\n" +  // another tag (or its own)
                                  "SHA1 (plain) = " + std::string(40, '0') + "\n" +
                                  upper + "  -dash\r\n" +                        // upper case, CR LF
                                  "\\" + some + "  bad\\qescape\n" +             // an escape that is none
                                  some + " reversed\n" +                         // one space
                                  some + "  \n";                                 // no name
            qeltest::writeFile((dir_.path() / (t + ".damaged")).string(), damaged); qeltest::writeFile("/tmp/cu/dbg_" + t, damaged);
            qeltest::writeFile((dir_.path() / (t + ".missing")).string(), some + "  gone\n");
        }
        qeltest::writeFile((dir_.path() / "emptylist").string(), "");
    }

    Outcome sh(const std::string& cmd, const std::string& stdinFrom = "") {
        const std::string out = (dir_.path() / ".out").string(), err = (dir_.path() / ".err").string();
        std::string line = "cd " + shellQuote(tree_.string()) + " && LC_ALL=C " + cmd + " >" + shellQuote(out) +
                           " 2>" + shellQuote(err) + (stdinFrom.empty() ? "" : " <" + shellQuote(stdinFrom));
        int rc = std::system(line.c_str());
        Outcome o;
        o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        o.out = qeltest::readFile(out);
        o.err = qeltest::readFile(err);
        return o;
    }

    void compare(const std::string& tool, const std::string& algo, const std::string& args,
                 const std::string& stdinFrom = "") {
        SCOPED_TRACE(tool + " " + args);
        Outcome theirs = sh(tool + " " + args, stdinFrom);
        Outcome ours = sh(shellQuote(qeltool::toolPath()) + " hash -a " + algo + " " + args, stdinFrom);
        EXPECT_EQ(ours.out, theirs.out);
        EXPECT_EQ(withoutProgram(ours.err, "qelkit"), withoutProgram(theirs.err, tool));
        EXPECT_EQ(ours.status, theirs.status);
    }

    qeltest::TempDir dir_;
    fs::path tree_;
    std::string names_;
};

TEST_F(ToolSumCompat, SameOutputMessagesAndStatusAsTheSumTools) {
    const std::pair<std::string, std::string> tools[] = {{"sha256sum", "sha256"}, {"md5sum", "md5"}};
    for (const auto& [tool, algo] : tools) {
        const std::string l = "../" + tool;
        for (const std::string& flags : {"", "--tag", "-b", "-t", "-z", "--tag -z", "-b -z"})
            compare(tool, algo, flags + " --" + names_);
        for (const std::string& flags :
             {"-c", "-c --quiet", "-c --status", "-c --warn", "-w -c", "-c --strict", "-c --ignore-missing",
              "-c --quiet --warn --strict"}) {
            compare(tool, algo, flags + " " + l + ".good");
            compare(tool, algo, flags + " " + l + ".tagged");
            compare(tool, algo, flags + " " + l + ".damaged");
            compare(tool, algo, flags + " " + l + ".missing");
        }
        // A list that is not there is reported and the others still checked;
        // lists from standard input; an empty list.
        compare(tool, algo, "-c ../nolist " + l + ".good " + l + ".damaged");
        compare(tool, algo, "-c --warn -", l + ".damaged");
        compare(tool, algo, "-c", l + ".good");
        compare(tool, algo, "-c ../emptylist");
        compare(tool, algo, "-c --ignore-missing ../nolist");
    }
}

}  // namespace
#endif
