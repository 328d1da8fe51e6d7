// qelkit interrupted: signals mid-way through a large input leave the
// directory as it was and the process dead of the signal; at the password
// prompt on a pseudo-terminal they also leave echo on, and a stop turns echo
// back on until the tool continues.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "qeltest.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using qeltool::entriesOf;

std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts the tool in dir with standard input from in (-1: /dev/null) and
// the other two streams to /dev/null; coreLimit, when set, is the core
// limit the tool starts with.
pid_t start(const std::string& dir, std::vector<std::string> args, int in, long coreLimit = -1) {
    args.insert(args.begin(), qeltool::toolPath());
    std::vector<char*> argv = argvOf(args);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(in >= 0 ? in : null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (coreLimit >= 0) {
            rlimit r{static_cast<rlim_t>(coreLimit), static_cast<rlim_t>(coreLimit)};
            setrlimit(RLIMIT_CORE, &r);
        }
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a hidden file (the tool's partial output) to appear in dir and
// reach some size, and returns its mode bits; 0 on a time-out.
unsigned waitForPartial(const fs::path& dir, uintmax_t atLeast) {
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::error_code ec;
            if (e.path().filename().string()[0] == '.' && fs::file_size(e.path(), ec) >= atLeast && !ec)
                return static_cast<unsigned>(fs::status(e.path()).permissions());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

class ToolSignals : public ::testing::Test {
protected:
    void SetUp() override {
        // Tens of MB that do not compress to nothing.
        auto bytes = qeltest::randomBytes(24u << 20, 3);
        data_.assign(bytes.begin(), bytes.end());
        qeltest::writeFile(file("big"), data_);
        qeltest::writeFile(file("pw"), "correct horse\n");
        ASSERT_EQ(qeltool::qelkit(d(), "-q encrypt big big.dcf --password-file pw").status, 0);
        ASSERT_EQ(qeltool::qelkit(d(), "-q compress -m packbits big big.z").status, 0);
        ::signal(SIGPIPE, SIG_IGN);
    }
    std::string d() const { return dir_.path().string(); }
    std::string file(const char* name) const { return dir_.file(name); }

    qeltest::TempDir dir_;
    std::string data_;
};

// From a pipe fed half-way, each writer is killed by each signal while its
// partial output exists (owner-only while it holds data); afterwards the
// directory holds what it held before.
TEST_F(ToolSignals, InterruptedMidWayLeavesNothingBehind) {
    struct Command {
        const char* feed;
        std::vector<std::string> args;
    } commands[] = {
        {"big.dcf", {"-q", "decrypt", "-", "out", "--password-file", "pw"}},
        {"big", {"-q", "encrypt", "-", "out.dcf", "--password-file", "pw"}},
        {"big.z", {"-q", "decompress", "-", "out"}},
        {"big", {"-q", "compress", "-", "out.z"}},
    };
    const auto before = entriesOf(dir_.path());
    for (const auto& c : commands) {
        const std::string feed = qeltest::readFile(file(c.feed));
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.args[1]) + " " + strsignal(sig));
            int p[2];
            ASSERT_EQ(pipe(p), 0);
            pid_t pid = start(d(), c.args, p[0]);
            close(p[0]);
            // Half the input; the tool then waits for more.
            ASSERT_EQ(write(p[1], feed.data(), feed.size() / 2), static_cast<ssize_t>(feed.size() / 2));
            unsigned mode = waitForPartial(dir_.path(), 1u << 20);
            EXPECT_EQ(mode, 0600u);
            kill(pid, sig);
            int status = 0;
            waitpid(pid, &status, 0);
            close(p[1]);
            EXPECT_TRUE(WIFSIGNALED(status));
            if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_EQ(entriesOf(dir_.path()), before);
        }
    }
}

// The tool at its password prompt on a pseudo-terminal, in a process group
// of its own under a stand-in shell (a stop is ignored in an orphaned group).
// The shell reports 'S' when the tool stops and 'X' with the wait status
// when it ends.
class Prompt {
public:
    Prompt(const std::string& dir, std::vector<std::string> args) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        std::string slave = ptsname(master_);
        int report[2], pidPipe[2];
        if (pipe(report) != 0 || pipe(pidPipe) != 0) return;
        args.insert(args.begin(), qeltool::toolPath());
        std::vector<char*> argv = argvOf(args);
        shell_ = fork();
        if (shell_ == 0) {
            setsid();
            int tty = open(slave.c_str(), O_RDWR);  // the controlling terminal
            pid_t tool = fork();
            if (tool == 0) {
                setpgid(0, 0);
                signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(tty, getpid());
                signal(SIGTTOU, SIG_DFL);
                int null = open("/dev/null", O_RDWR);
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                if (chdir(dir.c_str()) != 0) _exit(126);
                execv(argv[0], argv.data());
                _exit(127);
            }
            setpgid(tool, tool);
            if (write(pidPipe[1], &tool, sizeof tool) < 0) _exit(1);
            for (;;) {
                int status = 0;
                if (waitpid(tool, &status, WUNTRACED) < 0) _exit(1);
                if (WIFSTOPPED(status)) {
                    if (write(report[1], "S", 1) < 0) _exit(1);
                    continue;
                }
                char msg[1 + sizeof status] = {'X'};
                std::memcpy(msg + 1, &status, sizeof status);
                if (write(report[1], msg, sizeof msg) < 0) _exit(1);
                _exit(0);
            }
        }
        close(report[1]);
        close(pidPipe[1]);
        report_ = report[0];
        if (read(pidPipe[0], &tool_, sizeof tool_) != sizeof tool_) tool_ = -1;
        close(pidPipe[0]);
    }
    ~Prompt() {
        if (tool_ > 0) kill(tool_, SIGKILL);
        if (shell_ > 0) waitpid(shell_, nullptr, 0);
        if (master_ >= 0) close(master_);
        if (report_ >= 0) close(report_);
    }
    bool ok() const { return tool_ > 0; }
    pid_t tool() const { return tool_; }

    // What the tool wrote on the terminal until text appears.
    bool waitFor(const std::string& text) {
        auto until = Clock::now() + std::chrono::seconds(20);
        while (shown_.find(text) == std::string::npos && Clock::now() < until) pump(50);
        return shown_.find(text) != std::string::npos;
    }
    const std::string& shown() const { return shown_; }
    void type(const std::string& s) {
        if (write(master_, s.data(), s.size()) < 0) {
        }
    }
    bool echo() const {
        termios t{};
        tcgetattr(master_, &t);
        return (t.c_lflag & ECHO) != 0;
    }
    bool waitForEcho(bool on) {
        auto until = Clock::now() + std::chrono::seconds(20);
        while (echo() != on && Clock::now() < until) pump(5);
        return echo() == on;
    }
    // The next report of the stand-in shell: 'S' or 'X' (status filled).
    char next(int& status) {
        pollfd p{report_, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) return 0;
        char c = 0;
        if (read(report_, &c, 1) != 1) return 0;
        if (c == 'X' && read(report_, &status, sizeof status) != sizeof status) return 0;
        if (c == 'X') tool_ = -1;
        return c;
    }

private:
    void pump(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) == 1) {
            char buf[512];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) shown_.append(buf, static_cast<size_t>(n));
        }
    }
    int master_ = -1, report_ = -1;
    pid_t shell_ = -1, tool_ = -1;
    std::string shown_;
};

TEST_F(ToolSignals, SignalAtThePromptRestoresEcho) {
    const auto before = entriesOf(dir_.path());
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Prompt prompt(d(), {"encrypt", "big", "out.dcf"});
        ASSERT_TRUE(prompt.ok());
        ASSERT_TRUE(prompt.waitFor("Password: "));
        ASSERT_TRUE(prompt.waitForEcho(false));
        kill(prompt.tool(), sig);
        int status = 0;
        ASSERT_EQ(prompt.next(status), 'X');
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(prompt.echo());
        EXPECT_EQ(entriesOf(dir_.path()), before);
    }
}

// A stop at the prompt gives the terminal back with echo on; continuing
// turns it off again, and the password typed then is not shown. The first
// prompt of encrypt tells what the format does not protect against.
TEST_F(ToolSignals, StopAndContinueAtThePrompt) {
    Prompt prompt(d(), {"encrypt", "big", "out.dcf"});
    ASSERT_TRUE(prompt.ok());
    ASSERT_TRUE(prompt.waitFor("Password: "));
    EXPECT_NE(prompt.shown().find("docs/formats.md"), std::string::npos);
    ASSERT_TRUE(prompt.waitForEcho(false));
    kill(prompt.tool(), SIGTSTP);
    int status = 0;
    ASSERT_EQ(prompt.next(status), 'S');
    EXPECT_TRUE(prompt.echo());
    kill(prompt.tool(), SIGCONT);
    EXPECT_TRUE(prompt.waitForEcho(false));
    prompt.type("sesame\n");
    ASSERT_TRUE(prompt.waitFor("again: "));
    prompt.type("sesame\n");
    ASSERT_EQ(prompt.next(status), 'X');
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(prompt.shown().find("sesame"), std::string::npos);
    EXPECT_TRUE(prompt.echo());
    EXPECT_TRUE(fs::exists(file("out.dcf")));
}

// Core dumps are off before the password is read, whatever limit the tool
// started with; it waits for its data on a pipe meanwhile.
TEST_F(ToolSignals, NoCoreFilesOnceASecretIsHeld) {
    // A limit the tool must lower, not one that is 0 already.
    rlimit mine{};
    getrlimit(RLIMIT_CORE, &mine);
    long raised = mine.rlim_max == RLIM_INFINITY ? 1L << 30 : static_cast<long>(mine.rlim_max);
    if (raised == 0) GTEST_SKIP() << "the core limit cannot be raised here";
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // Raised here too, so that the child has it from the fork on.
    rlimit high{static_cast<rlim_t>(raised), mine.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &high), 0);
    pid_t pid = start(d(), {"encrypt", "-", "out.dcf", "--password-file", "pw"}, p[0], raised);
    setrlimit(RLIMIT_CORE, &mine);
    close(p[0]);
    const std::string limits = "/proc/" + std::to_string(pid) + "/limits";
    auto coreLimit = [&] {
        std::ifstream f(limits);
        for (std::string line; std::getline(f, line);)
            if (line.rfind("Max core file size", 0) == 0) return line;
        return std::string();
    };
    auto until = Clock::now() + std::chrono::seconds(20);
    std::string line;
    while (Clock::now() < until) {
        line = coreLimit();
        if (line.find(" 0 ") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
    // Not dumpable: its /proc files now belong to root.
    struct stat st {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/environ").c_str(), &st), 0);
    if (geteuid() != 0) EXPECT_EQ(st.st_uid, 0u);
    // SIGQUIT would dump core by default; none appears.
    kill(pid, SIGQUIT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(p[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT);
    EXPECT_FALSE(WCOREDUMP(status));
}

}  // namespace
#endif
