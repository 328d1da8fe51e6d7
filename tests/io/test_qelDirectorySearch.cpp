// The directory search: entries, kinds, sizes and patterns of a fixture
// directory.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "qeltest.h"

namespace {

#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// The parameter is a copy, so the free call nulls only that copy and not the pointer inside the
// unique_ptr. A failed allocation is no problem, as unique_ptr does not call its deleter for null.
struct FindDeleter {
    void operator()(QEL_FINDFILE* ff) const { qelFreeFindFile(&ff); }
};
using FindPtr = std::unique_ptr<QEL_FINDFILE, FindDeleter>;

struct Entry {
    bool folder, dot, readOnly;
    uint64_t size;
    // Comparing two maps of entries with == needs this. All four fields count, so a wrong
    // attribute fails a test just as a wrong size does.
    bool operator==(const Entry& o) const {
        return folder == o.folder && dot == o.dot && readOnly == o.readOnly && size == o.size;
    }
};

// Lets a failed map comparison print readable entries, such as "file ro 1" for a read-only file of
// one byte.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << (e.folder ? "folder" : e.dot ? "dot" : "file") << (e.readOnly ? " ro " : " ") << e.size;
}

// Every entry a search on pattern yields, by name; end gets the code of the
// call that ended it.
std::map<std::string, Entry> list(const std::string& pattern, QEL_RESULT* end = nullptr) {
    std::map<std::string, Entry> entries;
    FindPtr ff(qelAllocFindFile());
    EXPECT_NE(ff, nullptr);
    // The first call already delivers an entry, so the loop reads the record before it asks for
    // the next one. If this call fails, the map stays empty and the failure code goes to end.
    QEL_RESULT r = qelFindFirstFile(ff.get(), pattern.c_str());
    while (r == eqelSucceeded) {
        char name[260];
        EXPECT_EQ(qelFindFileGetFileName(ff.get(), name, sizeof name), eqelSucceeded);
        uint32_t high = 0, low = 0;
        qelFindFileSize(ff.get(), &high, &low);
        // The kind calls must return exactly 1 to count as true. The high half is widened before
        // the shift, since shifting a 32-bit value by 32 is undefined. Entries that share a name
        // would collapse into one here.
        entries[name] = {qelFindFileIsFolder(ff.get()) == 1, qelFindFileIsDot(ff.get()) == 1,
                         qelFindFileIsReadOnly(ff.get()) == 1, (uint64_t(high) << 32) | low};
        r = qelFindNextFile(ff.get());
    }
    if (end) *end = r;
    // Reaching the end does not close the search, so it is closed here. An empty map means that no
    // search was opened, and closing would then fail.
    if (!entries.empty()) EXPECT_EQ(qelFindClose(ff.get()), eqelSucceeded);
    return entries;
}

// Each test gets its own fixture object and so its own directory; files added by one test do not
// change the listings of another.
class DirectorySearch : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = dir_.path().string();
        qeltest::writeFile(dir_.file("one.txt"), "0123456789");
        // More than 16 bits can hold: a size cut to 16 bits would come out as 4464.
        qeltest::writeFile(dir_.file("two.dat"), std::string(70000, 'x'));
    }
    // Joins plain byte strings, so names that are not valid UTF-8 reach the library unchanged.
    std::string in(const std::string& name) const { return base_ + kSep + name; }

    qeltest::TempDir dir_;
    std::string base_;
};

TEST_F(DirectorySearch, TwoFilesAndTheDots) {
    FindPtr ff(qelAllocFindFile());
    ASSERT_NE(ff, nullptr);
    // A new record holds 0, while a closed or failed search holds -1.
    EXPECT_EQ(ff->mHandle, 0);
    ASSERT_EQ(qelFindFirstFile(ff.get(), in("*").c_str()), eqelSucceeded);
    // Starts at 1 for the entry that the first call delivered. Two files and two dot entries make
    // 4. Counting here also catches a repeated entry, which the map in list() would hide.
    int entries = 1;
    QEL_RESULT r;
    while ((r = qelFindNextFile(ff.get())) == eqelSucceeded) ++entries;
    EXPECT_EQ(r, eqelEndOfStream);
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(qelFindClose(ff.get()), eqelSucceeded);
    EXPECT_EQ(ff->mHandle, -1);
    EXPECT_EQ(qelFindClose(ff.get()), eqelFailed);
    EXPECT_EQ(qelFindNextFile(ff.get()), eqelFailed);

    const std::map<std::string, Entry> expected = {
        {".", {false, true, false, 0}},
        {"..", {false, true, false, 0}},
        {"one.txt", {false, false, false, 10}},
        {"two.dat", {false, false, false, 70000}},
    };
    EXPECT_EQ(list(in("*")), expected);
    // A record starts a new search after a close.
    ASSERT_EQ(qelFindFirstFile(ff.get(), in("one.txt").c_str()), eqelSucceeded);
    EXPECT_EQ(qelFindClose(ff.get()), eqelSucceeded);
}

TEST_F(DirectorySearch, KindsSizesAndNames) {
    {
        // Shift-JIS names with 0x5C second bytes: a folder and a file.
        qeltest::ScopedCurrentDir here(dir_.path());
        ASSERT_EQ(qelCreateDirectory("sub"), eqelSucceeded);
        // 0x5C is also the code of the backslash, so a bytewise scan for separators would cut this
        // one character in two.
        ASSERT_EQ(qelCreateDirectory("\x95\x5C"), eqelSucceeded);
    }
    const std::string sjisFile = "\x83\x5C\x83\x74\x83\x67.txt";
    // Created through the library, so creating and searching have to agree on how these bytes map
    // to a name on disk.
    ASSERT_EQ(qelMemoryToFile(in(sjisFile).c_str(), "abc", 3, 0), eqelSucceeded);
    const std::string ro = in("ro.txt");
    qeltest::writeFile(ro, "r");
    // All three write bits go, because a file that anyone may still write need not count as
    // read-only. The content has to be written before this.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);

    const std::map<std::string, Entry> expected = {
        {".", {false, true, false, 0}},
        {"..", {false, true, false, 0}},
        {"one.txt", {false, false, false, 10}},
        {"two.dat", {false, false, false, 70000}},
        {"sub", {true, false, false, 0}},
        {"\x95\x5C", {true, false, false, 0}},
        {sjisFile, {false, false, false, 3}},
        {"ro.txt", {false, false, true, 1}},
    };
    QEL_RESULT end;
    EXPECT_EQ(list(in("*"), &end), expected);
    EXPECT_EQ(end, eqelEndOfStream);
    // Windows refuses to delete read-only files, so the write permission must return before the
    // directory is cleaned up.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

    // A name as the pattern finds that entry alone.
    const auto sub = list(in("sub"));
    // Must stop the test on failure, as at() below throws when the name is missing.
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_TRUE(sub.at("sub").folder);

    // An entry's name needs room for its terminator.
    FindPtr ff(qelAllocFindFile());
    ASSERT_EQ(qelFindFirstFile(ff.get(), in("one.txt").c_str()), eqelSucceeded);
    // "one.txt" has 7 characters, so 8 is the smallest size that works and 7 is one too few.
    char name[8];
    EXPECT_EQ(qelFindFileGetFileName(ff.get(), name, 7), eqelFailed);
    EXPECT_EQ(qelFindFileGetFileName(ff.get(), name, 8), eqelSucceeded);
    EXPECT_STREQ(name, "one.txt");
    // This call returns the masked attribute bit itself, 0x80 or 0, so comparing its result with 1
    // would be wrong.
    EXPECT_EQ(qelFindFileIsNormalFile(ff.get()), int32_t(ff->mFindData.dwFileAttributes & 0x80));
    qelFindClose(ff.get());
}

TEST_F(DirectorySearch, Patterns) {
    qeltest::writeFile(dir_.file("abc.dat"), "");
    qeltest::writeFile(dir_.file("noext"), "");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // The names must be listed in byte order, because list() returns a sorted map. An empty list
    // stands for a pattern without a match.
    const Case cases[] = {
        {"*.txt", {"one.txt"}},
        {"*.dat", {"abc.dat", "two.dat"}},
        {"?wo.*", {"two.dat"}},
        {"a?c.dat", {"abc.dat"}},
        {"*o*", {"noext", "one.txt", "two.dat"}},
        {"*.*", {".", "..", "abc.dat", "noext", "one.txt", "two.dat"}},  // a name without a dot too
        {"no*.*", {"noext"}},
    // Case in patterns is the file system's: ignored on Windows, kept on POSIX.
#ifdef _WIN32
        {"*.TXT", {"one.txt"}},
        {"ONE.txt", {"one.txt"}},
#else
        {"*.TXT", {}},
        {"ONE.txt", {}},
#endif
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const auto& [name, entry] : list(in(c.pattern))) names.push_back(name);
        EXPECT_EQ(names, c.names) << c.pattern;
    }

    // Nothing matches: the search fails, and so does its close.
    FindPtr ff(qelAllocFindFile());
    // The record was new and held 0. The failed search sets it to -1, which is what makes the
    // close below fail.
    EXPECT_EQ(qelFindFirstFile(ff.get(), in("*.none").c_str()), eqelFailed);
    EXPECT_EQ(ff->mHandle, -1);
    EXPECT_EQ(qelFindClose(ff.get()), eqelFailed);
    EXPECT_EQ(qelFindFirstFile(ff.get(), in("missing" + kSep + "*").c_str()), eqelFailed);
    EXPECT_EQ(qelFindFirstFile(nullptr, "x"), eqelFailed);
}

TEST(DirectorySearchRecord, Release) {
    EXPECT_EQ(qelFreeFindFile(nullptr), eqelFailed);
    QEL_FINDFILE* none = nullptr;
    EXPECT_EQ(qelFreeFindFile(&none), eqelFailed);  // what qelFree says about a null pointer
    QEL_FINDFILE* ff = qelAllocFindFile();
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(qelFreeFindFile(&ff), eqelSucceeded);
    EXPECT_EQ(ff, nullptr);
}

}  // namespace
