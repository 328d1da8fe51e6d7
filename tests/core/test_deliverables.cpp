// The three built libraries, loaded the way an application loads them: every
// listed name resolves, qelkit3's ordinals are those of its table, and the
// fatal-error report names its source file the way each build records it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qeltest.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
const char* const kFull = "qelkit_cDLL.dll";
const char* const kFullMT = "qelkit_cDLLMT.dll";
const char* const kSubset = "qelkit3.dll";
#else
// The leading "./" ties the name to the current directory, so the tests have to be started where
// the libraries are.
const char* const kFull = "./libqelkit_c.so";
const char* const kFullMT = "./libqelkit_cMT.so";
const char* const kSubset = "./libqelkit3.so";
#endif

// Reads one list from the exports directory, skipping blank lines. A file that cannot be opened
// gives an empty list and no error.
std::vector<std::string> expectedLines(const std::string& file) {
    std::ifstream in(std::string(QELTEST_EXPORTS_DIR) + "/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Holds a loaded library for one scope. The destructor unloads it also when an ASSERT leaves the
// test early, and does nothing if loading failed, so users check lib first.
struct Library {
    explicit Library(const char* name) : lib(qelLoadLibrary(name)) {}
    ~Library() {
        if (lib) qelUnloadLibrary(&lib);
    }
    QEL_LIBRARY* lib;
};

TEST(Deliverables, EveryListedNameResolves) {
#ifdef _WIN32
    const char* kind = "pe";
#else
    const char* kind = "elf";
#endif
    for (const char* name : {kFull, kFullMT}) {
        Library l(name);
        ASSERT_NE(l.lib, nullptr) << name;
        const auto names = expectedLines(std::string("qelkit_c.") + kind + ".expected");
        // Without this check a missing list would let the loop below pass with nothing looked up.
        ASSERT_FALSE(names.empty());
        for (const auto& n : names) EXPECT_NE(qelGetProcAddress(l.lib, n.c_str()), nullptr) << name << ": " << n;
    }
    Library l3(kSubset);
    ASSERT_NE(l3.lib, nullptr);
    for (const auto& line : expectedLines(std::string("qelkit3.") + kind + ".expected")) {
        // The name is the last field; the Windows list has the ordinal before it. On a line
        // without a space, find_last_of gives npos, and npos + 1 wraps to 0, so the whole line is
        // the name.
        const std::string n = line.substr(line.find_last_of(' ') + 1);
        EXPECT_NE(qelGetProcAddress(l3.lib, n.c_str()), nullptr) << n;
    }
}

TEST(Deliverables, LoadingTwiceLeavesNothingBehind) {
    for (const char* name : {kFull, kFullMT, kSubset}) {
        for (int i = 0; i < 2; ++i) {
            // The destructor unloads at the end of each pass, so the second pass is a new load
            // after an unload, not a second reference to a loaded library.
            Library l(name);
            EXPECT_NE(l.lib, nullptr) << name;
        }
    }
}

#ifdef _WIN32
TEST(Deliverables, SubsetOrdinalsAndVersion) {
    HMODULE h = LoadLibraryA(kSubset);
    ASSERT_NE(h, nullptr);
    for (const auto& line : expectedLines("qelkit3.pe.expected")) {
        std::istringstream s(line);
        int ordinal = 0;
        std::string name;
        s >> ordinal >> name;
        // MAKEINTRESOURCEA puts the number where the name pointer would be, and GetProcAddress
        // takes a value that fits in the low 16 bits as an ordinal. Ordinal and name must lead to
        // the same address.
        FARPROC byOrdinal = GetProcAddress(h, MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byOrdinal, nullptr) << ordinal;
        EXPECT_EQ(byOrdinal, GetProcAddress(h, name.c_str())) << name;
    }
    // These ordinals must stay without an export, so nothing may be assigned to them.
    for (int reserved : {50, 60, 70, 80, 147, 160, 207, 244, 279})
        EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(reserved)), nullptr) << reserved;
    FreeLibrary(h);

    char path[MAX_PATH];
    HMODULE self = LoadLibraryA(kSubset);
    GetModuleFileNameA(self, path, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The backslash asks for the root block. The pointer returned points into info, which
    // therefore has to outlive its use.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010009u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00090009u);
    FreeLibrary(self);
}
#endif

// QELAPI has to be part of this type: a call through a pointer with another calling convention
// would upset the stack on 32-bit Windows.
typedef uint32_t(QELAPI* Prime79)(uint32_t);

// The single-threaded build records the bare file name, the MT build the path.
class SourceFileText : public ::testing::Test {
protected:
    SourceFileText()
        : dir_(std::string("death-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    // Makes the library's own copy of the function fail fatally and compares the file name in the
    // report with fileText. The library is loaded before the directory changes, because its name
    // is relative to the starting directory.
    void dieIn(const char* library, const ::testing::Matcher<const std::string&>& fileText) {
        Library l(library);
        ASSERT_NE(l.lib, nullptr);
#ifdef _WIN32
        // The exported name has the standard-call decoration: an underscore in front, and the 4
        // bytes of its one argument after the @.
        auto prime = reinterpret_cast<Prime79>(qelGetProcAddress(l.lib, "_qelPrime79@4"));
#else
        auto prime = reinterpret_cast<Prime79>(qelGetProcAddress(l.lib, "qelPrime79"));
#endif
        ASSERT_NE(prime, nullptr);
        // A normal answer first shows that the pointer and its calling convention work, so the
        // exit below comes from the argument 80.
        EXPECT_EQ(prime(40), 41u);
        {
            // The report is written to the current directory. EXPECT_EXIT runs the call in a child
            // process, which starts in this directory, and the block's end restores the old one.
            qeltest::ScopedCurrentDir cwd(dir_.path());
            EXPECT_EXIT(prime(80), ::testing::ExitedWithCode(qeltest::kFatalExitStatus), ::testing::_);
        }
        const std::string text = qeltest::readFile(dir_.file("ERROR_TEMP.txt"));
        const auto begin = text.find("file:") + 5;
        // The field ends at a slash with a space on each side, so the slashes inside a path such
        // as /src/core/qelMath.cpp do not cut it short.
        const auto end = text.find(" / ", begin);
        ASSERT_NE(end, std::string::npos) << text;
        EXPECT_THAT(text.substr(begin, end - begin), fileText);
    }
    qeltest::TempDir dir_;
};

TEST_F(SourceFileText, SingleThreadedBuildGivesTheBareName) {
    dieIn(kFull, ::testing::Eq("qelMath.cpp"));
}

TEST_F(SourceFileText, MultiThreadedBuildGivesTheFullPath) {
    // Only the ends of the path are compared, as the part between depends on where the sources
    // were built.
    dieIn(kFullMT, ::testing::AllOf(::testing::StartsWith("/"), ::testing::EndsWith("/src/core/qelMath.cpp")));
}

}  // namespace
