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
