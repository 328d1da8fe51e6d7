// Shared helpers of the test suite: temporary directories, whole-file access
// and reproducible random data.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qeltest {

// A directory of its own under the system's temporary directory, removed with
// everything in it when the object goes. A fixed name gives the same directory
// to a death test's parent and to the child process that re-runs the test.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::string& fixedName);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The full name of a file in the directory, as the library takes it.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
    bool owner_ = true;
};

// Makes a directory current for the scope.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();

private:
    std::filesystem::path previous_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed);
std::string hex(const void* data, size_t n);

// True when a death test's child process is running this test body.
bool inDeathTestChild();

// ---- the fatal-error report

// The status a parent sees for exit(-1): -1 on Windows, 255 on POSIX.
extern const int kFatalExitStatus;
// A text as a file opened in text mode holds it: line feeds are CR LF on Windows.
std::string asWrittenInTextMode(const std::string& s);
// What the report shows besides its file: standard error on POSIX; on Windows
// the shell and a message box show it, so nothing is asked of the output.
::testing::Matcher<const std::string&> fatalReportShows(const std::string& text);

// A fixture for death tests that end in the fatal-error report: the test works
// in a directory of its own, named after the test and made current.
//
// On Windows the child of a death test re-runs the test body up to its death
// statement (skipping earlier ones), so the steps before it must give the same
// result when they run twice, and only the parent empties the directory.
class FatalReportTest : public ::testing::Test {
protected:
    FatalReportTest();
    // What ERROR_TEMP.txt in the test's directory holds.
    std::string reportFile() const;

    TempDir dir_;
    ScopedCurrentDir cwd_;
};

}  // namespace qeltest

// ---- allocation failure

namespace qeltest {

// While it lives, the nth allocation of the library from now on fails (and,
// with persistent, every one after it). fired() tells whether one did.
class AllocationFailure {
public:
    explicit AllocationFailure(uint32_t nth, bool persistent = false);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    bool fired() const;
};

// Runs step(failure) for n = 1, 2, ... with the nth allocation from the start
// of step failing, until a run in which no allocation failed. step sets up,
// calls and checks; after the call, failure.fired() tells whether the call
// met the failure (it must then report it and leave its records as they were)
// or ran to completion. step releases what it made either way. Returns the
// number of runs.
template <class Step>
uint32_t forEachAllocationFailure(Step step, uint32_t limit = 100000) {
    for (uint32_t n = 1; n <= limit; ++n) {
        AllocationFailure failure(n);
        step(static_cast<const AllocationFailure&>(failure));
        if (!failure.fired()) return n;
    }
    ADD_FAILURE() << "more than " << limit << " allocations";
    return limit;
}

}  // namespace qeltest

// ---- secrets left in freed memory

namespace qeltest {

// While it lives, every block of the library that goes back to the heap (or
// is moved by a resize) is searched, whole, for each of the secrets just
// before it goes. Blocks handed out before it started are not searched.
class FreedSecretScan {
public:
    explicit FreedSecretScan(std::vector<std::string> secrets);
    ~FreedSecretScan();
    FreedSecretScan(const FreedSecretScan&) = delete;
    FreedSecretScan& operator=(const FreedSecretScan&) = delete;
    // One line per find: which secret, the block's size and the offset.
    std::vector<std::string> leftBehind() const;
    // Blocks searched so far.
    size_t blocksSearched() const;

    struct State;

private:
    State* state_;
};

}  // namespace qeltest

// ---- tests outside the default run

namespace qeltest {

// Files above 4 GiB, gigabyte round trips and other long checks run only when
// QELKIT_LARGE_TESTS=1 is in the environment (scripts/large.sh sets it).
bool largeTestsEnabled();

}  // namespace qeltest

// At the top of such a test: skips it in the default run.
#define QELTEST_REQUIRE_LARGE()                                                   \
    do {                                                                          \
        if (!::qeltest::largeTestsEnabled())                                      \
            GTEST_SKIP() << "large test: set QELKIT_LARGE_TESTS=1 to run it";     \
    } while (0)
