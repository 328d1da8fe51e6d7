// Whole-file helpers: open and close, the transfer loops, save and load in
// binary and text mode, empty files and the log-file append.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdio>
#include <string>

#include "qeltest.h"

namespace {

TEST(WholeFile, SaveAndLoadBinary) {
    qeltest::TempDir dir;
    const std::string path = dir.file("data.bin");
    ASSERT_EQ(qelSaveBinary("0123456789abcdef", 16, path.c_str()), eqelSucceeded);
    ASSERT_EQ(qelSaveBinary("0123456789", 10, path.c_str()), eqelSucceeded);  // replaces
    EXPECT_EQ(qeltest::readFile(path), "0123456789");

    char buf[16] = {};
    uint32_t n = 0;
    EXPECT_EQ(qelLoadBinary(buf, 16, path.c_str(), &n), eqelSucceeded);  // a shorter file is no error
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(qelLoadBinary(buf, 4, path.c_str(), &n), eqelSucceeded);
    EXPECT_EQ(n, 4u);

    ASSERT_EQ(qelSaveBinary(nullptr, 0, path.c_str()), eqelSucceeded);  // an empty file
    EXPECT_EQ(qeltest::readFile(path), "");
    EXPECT_EQ(qelLoadBinary(buf, 16, path.c_str(), &n), eqelSucceeded);
    EXPECT_EQ(n, 0u);

    // Bad arguments and failed opens; nothing else is reported.
    const std::string missing = dir.file("missing"), badDir = dir.file("no/dir/file");
    n = 77;
    EXPECT_EQ(qelSaveBinary("x", 1, nullptr), eqelFailed);
    EXPECT_EQ(qelSaveBinary("x", 1, badDir.c_str()), eqelFailed);
    EXPECT_EQ(qelSaveText("x", 1, nullptr), eqelFailed);
    EXPECT_EQ(qelLoadBinary(nullptr, 1, path.c_str(), &n), eqelFailed);
    EXPECT_EQ(qelLoadBinary(buf, 1, nullptr, &n), eqelFailed);
    EXPECT_EQ(qelLoadBinary(buf, 1, path.c_str(), nullptr), eqelFailed);
    EXPECT_EQ(qelLoadBinary(buf, 1, missing.c_str(), &n), eqelFailed);
    EXPECT_EQ(qelLoadText(buf, 1, missing.c_str(), &n), eqelFailed);
    EXPECT_EQ(n, 77u);
}

// Text mode writes each line feed as CR LF on Windows and reads the pair back
// as one line feed; POSIX has one line end and translates nothing.
TEST(WholeFile, TextMode) {
    qeltest::TempDir dir;
    const std::string path = dir.file("text.txt");
    ASSERT_EQ(qelSaveText("a\nb\n", 4, path.c_str()), eqelSucceeded);
#ifdef _WIN32
    EXPECT_EQ(qeltest::readFile(path), "a\r\nb\r\n");
#else
    EXPECT_EQ(qeltest::readFile(path), "a\nb\n");
#endif
    char buf[16] = {};
    uint32_t n = 0;
    EXPECT_EQ(qelLoadText(buf, sizeof buf, path.c_str(), &n), eqelSucceeded);
    EXPECT_EQ(std::string(buf, n), "a\nb\n");

    qeltest::writeFile(path, "x\r\ny");
    EXPECT_EQ(qelLoadText(buf, sizeof buf, path.c_str(), &n), eqelSucceeded);
#ifdef _WIN32
    EXPECT_EQ(std::string(buf, n), "x\ny");
#else
    EXPECT_EQ(std::string(buf, n), "x\r\ny");
#endif
}

TEST(WholeFile, OpenCloseAndTheTransferLoops) {
    qeltest::TempDir dir;
    const std::string path = dir.file("ten.bin");
    qeltest::writeFile(path, "0123456789");
    EXPECT_EQ(qelFOpen(nullptr, "rb"), nullptr);
    EXPECT_EQ(qelFOpen(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(qelFOpen(dir.file("missing").c_str(), "rb"), nullptr);

    FILE* f = qelFOpen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
    EXPECT_EQ(qelFSize(f), 10);
    EXPECT_EQ(std::ftell(f), 3);  // the position is kept

    char buf[16] = {};
    EXPECT_EQ(qelFReadAll(buf, 16, f), 7u);  // stops at the end
    EXPECT_EQ(std::string(buf, 7), "3456789");
    EXPECT_EQ(qelFReadAll(buf, 16, f), 0u);  // already at the end: nothing
    EXPECT_EQ(qelFWriteAll("x", 1, f), 0u);   // the end-of-file indicator stops writes too
    std::clearerr(f);
    EXPECT_EQ(qelFWriteAll("x", 1, f), 0u);  // not open for writing
    EXPECT_EQ(qelFClose(&f), eqelSucceeded);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(qelFClose(&f), eqelArgumentError);
    EXPECT_EQ(qelFClose(nullptr), eqelArgumentError);

    f = qelFOpen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(qelFWriteAll("abc", 3, f), 3u);
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);  // the standard asks for a seek between the directions
    EXPECT_EQ(qelFReadAll(buf, 3, f), 0u);    // not open for reading
    qelFClose(&f);
    EXPECT_EQ(qeltest::readFile(path), "abc");
}

TEST(WholeFile, EmptyFiles) {
    qeltest::TempDir dir;
    const std::string a = dir.file("a.bin"), b = dir.file("b.txt"), bad = dir.file("no/dir/file");
    qeltest::writeFile(a, "old contents");
    qeltest::writeFile(b, "old contents");
    EXPECT_EQ(qelCreateEmptyFile(a.c_str()), 1);
    EXPECT_EQ(qelInitFileFast(b.c_str()), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(a), "");
    EXPECT_EQ(qeltest::readFile(b), "");
    EXPECT_TRUE(qelFileExist(a.c_str()));
    EXPECT_EQ(qelCreateEmptyFile(bad.c_str()), 0);
    EXPECT_EQ(qelCreateEmptyFile(nullptr), 0);
    EXPECT_EQ(qelInitFileFast(bad.c_str()), eqelFailed);
}

TEST(WholeFile, LogFileAppends) {
    qeltest::TempDir dir;
    const std::string log = dir.file("log.txt");
    EXPECT_EQ(qelAddLogFile(log.c_str(), "%c", 'a'), eqelSucceeded);
    EXPECT_EQ(qelAddLogFile(log.c_str(), "%c", 'b'), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(log), "ab");
    EXPECT_EQ(qelAddLogFile(log.c_str(), " %d-%s", 42, "x"), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(log), "ab 42-x");

    // A text longer than 2047 characters is cut to its first 2047.
    const std::string longText(3000, 'z');
    const std::string cut = dir.file("cut.txt");
    EXPECT_EQ(qelAddLogFile(cut.c_str(), "%s", longText.c_str()), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(cut), std::string(2047, 'z'));

    EXPECT_EQ(qelAddLogFile(dir.file("no/dir/log").c_str(), "x"), eqelFailed);
    EXPECT_EQ(qelAddLogFile(nullptr, "x"), eqelFailed);
}

}  // namespace
