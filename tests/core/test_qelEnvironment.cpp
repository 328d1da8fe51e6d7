// Environment queries and library loading.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>

namespace {

TEST(Environment, VersionFamily) {
    // Wine reports the NT family, and POSIX systems are mapped onto it.
    EXPECT_EQ(qelGetOSVersion(), -2);
    EXPECT_EQ(qelIsOS9x(), 0);
    EXPECT_EQ(qelIsOSNT(), 1);
}

TEST(Environment, ProcessorHasMMX) {
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_EQ(qelIsMMX(), 1);  // every x86 processor since the Pentium MMX
#else
    EXPECT_EQ(qelIsMMX(), 0);
#endif
}

TEST(Environment, PathSeparatorsAndNativePaths) {
    EXPECT_STREQ(qelGetPathSep(), "\\/");
    struct {
        const char* text;
        uint32_t length;
        int32_t expected;
    } cases[] = {{"a\\b:c.d", 7, 1}, {"a?b", 3, 0}, {"a*", 2, 0}, {"\"", 1, 0}, {"<", 1, 0}, {">", 1, 0},
                 {"|", 1, 0}, {"abc|", 3, 1} /* the bar is beyond the length */, {"?", 0, 1},
                 // Bytes are tested one by one: a trail byte of 0x7C counts as a bar.
                 {"\x81\x7c", 2, 0}};
    for (const auto& c : cases) EXPECT_EQ(qelIsNativePathString(c.text, c.length), c.expected) << c.text;
    EXPECT_EQ(qelIsNativePathString(nullptr, 3), eqelFailed);
}

TEST(Environment, LibraryLoading) {
    EXPECT_EQ(qelLoadLibrary("no-such-library-anywhere.dll"), nullptr);
    EXPECT_EQ(qelLoadLibrary(nullptr), nullptr);
    EXPECT_EQ(qelGetProcAddress(nullptr, "x"), nullptr);
    QEL_LIBRARY* none = nullptr;
    EXPECT_EQ(qelUnloadLibrary(&none), eqelFailed);
    EXPECT_EQ(qelUnloadLibrary(nullptr), eqelFailed);
#ifdef _WIN32
    QEL_LIBRARY* lib = qelLoadLibrary("kernel32.dll");
    const char* symbol = "GetTickCount";
#else
    QEL_LIBRARY* lib = qelLoadLibrary("libc.so.6");
    const char* symbol = "strlen";
#endif
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(qelGetProcAddress(lib, symbol), nullptr);
    EXPECT_EQ(qelGetProcAddress(lib, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(qelUnloadLibrary(&lib), eqelSucceeded);
    EXPECT_EQ(lib, nullptr);
    EXPECT_EQ(qelUnloadLibrary(&lib), eqelFailed);
}

}  // namespace
