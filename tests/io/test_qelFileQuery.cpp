// File and directory queries.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "io_support.h"
#include "qeltest.h"

namespace {

// Checks the queries on existence, size and current directory against entries made in a fresh
// temporary directory. Each test sets up its own state, so none depends on another having run.
// Results are compared with exact numbers, and where a call is refused, the tests also look at
// what it left behind in the caller's variables or in the process.
TEST(FileQuery, ExistenceOfFilesAndFolders) {
    qeltest::TempDir dir;
    const std::string file = dir.file("ten.bin");
    qeltest::writeFile(file, "0123456789");
    struct Case {
        const char* what;
        const char* path;
        int32_t file, folder, either;
    };
    // The paths are kept in named strings because the table stores bare pointers; the c_str() of a
    // temporary would dangle before the loop reads it.
    const std::string folder = dir.path().string(), missing = dir.file("missing");
    const Case cases[] = {
        {"file", file.c_str(), 1, 0, 1},
        {"directory", folder.c_str(), 0, 1, 1},
        {"missing", missing.c_str(), 0, 0, 0},
        {"null", nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qelFileExist(c.path), c.file) << c.what;
        EXPECT_EQ(qelFolderExist(c.path), c.folder) << c.what;
        EXPECT_EQ(qelFileAndFolderExist(c.path), c.either) << c.what;
    }
    EXPECT_EQ(qelFileSize(file.c_str()), 10u);
    // A result of 0 does not tell a missing file from an empty one.
    EXPECT_EQ(qelFileSize(missing.c_str()), 0u);
    EXPECT_EQ(qelFileSize(nullptr), 0u);
}

TEST(FileQuery, SizesBeyondFourGiB) {
    qeltest::TempDir dir;
    const std::string big = dir.file("five.bin");
    ASSERT_TRUE(qeltest::makeSparseFile(big, 5 * qeltest::kGiB));
    // 5 GiB is 5368709120 = 1 * 2^32 + 1073741824, hence a high half of 1 and that low half.
    uint32_t high = 0, low = 0;
    EXPECT_EQ(qelFileSize64(big.c_str(), &high, &low), 1);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 1073741824u);
    EXPECT_EQ(qelFileSize(big.c_str()), 1073741824u);  // the low half

    // The pattern shows that a failed call leaves both halves alone; one pair of checks after the
    // two calls covers both.
    high = low = 0xA5A5A5A5u;
    EXPECT_EQ(qelFileSize64(dir.file("missing").c_str(), &high, &low), 0);
    EXPECT_EQ(qelFileSize64(nullptr, &high, &low), 0);
    EXPECT_EQ(high, 0xA5A5A5A5u);
    EXPECT_EQ(low, 0xA5A5A5A5u);
}

// The 64-bit size goes through the directory search on Windows, where a
// wildcard gives its first match and a directory its entry's size; POSIX
// takes the pattern as a name.
TEST(FileQuery, SizeThroughTheDirectorySearch) {
    qeltest::TempDir dir;
    qeltest::writeFile(dir.file("only.dat"), "abcdefg");
    uint32_t high = 9, low = 9;
    EXPECT_EQ(qelFileSize64(dir.path().string().c_str(), &high, &low), 1);
#ifdef _WIN32
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(qelFileSize64(dir.file("*.dat").c_str(), &high, &low), 1);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 7u);
#else
    // The query on the directory succeeded and may have stored a size, so the marks are set again
    // before the call that has to leave them.
    high = low = 9;
    EXPECT_EQ(qelFileSize64(dir.file("*.dat").c_str(), &high, &low), 0);
    EXPECT_EQ(low, 9u);
#endif
}

TEST(FileQuery, CurrentDirectory) {
    qeltest::TempDir dir;
    // Declared after dir and so destroyed before it, while the temporary directory still exists.
    qeltest::ScopedCurrentDir keep(std::filesystem::current_path());
    ASSERT_EQ(qelSetCurrentDirectory(dir.path().string().c_str()), 1);
    // Asked of the system and not taken from dir, since the system may spell the path differently,
    // for instance with links resolved.
    const std::string expected = std::filesystem::current_path().string();

    // Exactly the path and its terminator. The fill of 'x' makes a missing terminator show up as
    // an extra character in the comparison.
    std::string buf(expected.size() + 1, 'x');
    EXPECT_EQ(qelGetCurrentDirectory(buf.data(), uint32_t(buf.size())), 1);
    EXPECT_STREQ(buf.c_str(), expected.c_str());
    EXPECT_EQ(qelGetCurrentDirectory(buf.data(), uint32_t(expected.size())), 0);  // no room for the terminator
    EXPECT_EQ(qelGetCurrentDirectory(buf.data(), 0), 0);
    EXPECT_EQ(qelGetCurrentDirectory(nullptr, 100), 0);

    EXPECT_EQ(qelSetCurrentDirectory(dir.file("missing").c_str()), 0);
    EXPECT_EQ(qelSetCurrentDirectory(nullptr), 0);
    EXPECT_EQ(std::filesystem::current_path().string(), expected);
}

}  // namespace
