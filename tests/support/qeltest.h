// Shared helpers of the test suite: temporary directories, whole-file access
// and reproducible random data.
#pragma once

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

}  // namespace qeltest
