// File-system operations on named files: directory creation, copying with
// progress, comparison, removal, renaming and the memory transfers, on
// ASCII and on Shift-JIS names.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstring>
#include <string>
#include <vector>

#include "io_support.h"
#include "qeltest.h"

namespace {

#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// Shift-JIS names whose second bytes are 0x5C: "hyou" (table) and "so".
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";

std::string base(const qeltest::TempDir& dir) { return dir.path().string(); }

bool isFolder(const std::string& p) { return qelFolderExist(p.c_str()) == 1; }

// The same through the directory search, which reads Shift-JIS names right
// under Wine too (its run time's status call takes a name whose last byte is
// 0x5C for a name with a trailing separator).
bool isFolderByName(const std::string& p) {
    QEL_FINDFILE* ff = qelAllocFindFile();
    const bool found = qelFindFirstFile(ff, p.c_str()) == eqelSucceeded;
    const bool folder = found && qelFindFileIsFolder(ff);
    if (found) qelFindClose(ff);
    qelFreeFindFile(&ff);
    return folder;
}

std::string bytesOf(size_t n, uint32_t seed) {
    const std::vector<uint8_t> v = qeltest::randomBytes(n, seed);
    return std::string(v.begin(), v.end());
}

struct Progress {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    size_t cancelAt = 0;  // 1-based call that answers 0; 0 never
};

int32_t QELCALLBACK record(QEL_FILECOPY_PROGRESS* p, void* user) {
    auto* progress = static_cast<Progress*>(user);
    progress->calls.emplace_back(p->mTotal, p->mCopied);
    return progress->calls.size() == progress->cancelAt ? 0 : 1;
}

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(FileSystem, CreateDirectoryLevelByLevel) {
    qeltest::TempDir dir;
    qeltest::ScopedCurrentDir here(dir.path());
    EXPECT_EQ(qelCreateDirectory("a/b/c"), eqelSucceeded);
    EXPECT_TRUE(isFolder("a") && isFolder("a" + kSep + "b") && isFolder("a" + kSep + "b" + kSep + "c"));
    EXPECT_EQ(qelCreateDirectory("a/b/c"), eqelFailed);  // every level must be new
    EXPECT_EQ(qelCreateDirectory("x\\y/"), eqelSucceeded);
    EXPECT_TRUE(isFolder("x" + kSep + "y"));
    EXPECT_EQ(qelCreateDirectory("q//r"), eqelFailed);  // q was just made
    EXPECT_TRUE(isFolder("q"));
    EXPECT_FALSE(isFolder("q" + kSep + "r"));

    struct Refused {
        std::string path;
        QEL_RESULT result;
    };
    const Refused refused[] = {
        {"a*b", eqelFailed},         {"n/a?b", eqelFailed},   {"n2/a|b", eqelFailed},
        {"ab:c", eqelFailed},        {std::string(261, 'l'), eqelFailed},
        {"", eqelArgumentError},
    };
    for (const Refused& r : refused) EXPECT_EQ(qelCreateDirectory(r.path.c_str()), r.result) << r.path;
    EXPECT_EQ(qelCreateDirectory(nullptr), eqelArgumentError);
    EXPECT_FALSE(isFolder("a*b"));

    // One byte: made, and success whatever the making did; a special byte
    // does nothing.
    EXPECT_EQ(qelCreateDirectory("z"), eqelSucceeded);
    EXPECT_TRUE(isFolder("z"));
    EXPECT_EQ(qelCreateDirectory("z"), eqelSucceeded);
    EXPECT_EQ(qelCreateDirectory("*"), eqelSucceeded);
    // 260 bytes are still taken.
    const std::string longName(260, 'L');
    EXPECT_NE(qelCreateDirectory(longName.c_str()), eqelArgumentError);
}

// A double-byte name ending in 0x5C is one level; so is a fullwidth letter
// whose second byte is itself a lead byte, in front of a real separator.
TEST(FileSystem, CreateDirectoryWithShiftJISNames) {
    qeltest::TempDir dir;
    qeltest::ScopedCurrentDir here(dir.path());
    ASSERT_EQ(qelCreateDirectory((kHyou + "/" + kSo).c_str()), eqelSucceeded);
    EXPECT_TRUE(isFolderByName(kHyou));
    EXPECT_TRUE(isFolderByName(kHyou + kSep + kSo));
    const std::string fullwidthA = "\x82\x81";
    ASSERT_EQ(qelCreateDirectory((fullwidthA + "\\b").c_str()), eqelSucceeded);
    EXPECT_TRUE(isFolder(fullwidthA));
    EXPECT_TRUE(isFolder(fullwidthA + kSep + "b"));
}

TEST(FileSystem, CreateDirectoryOnFullPaths) {
    qeltest::TempDir dir;
    // The levels of the temporary directory exist already: the first of them fails.
    const std::string full = base(dir) + kSep + "n1" + kSep + "n2";
    EXPECT_EQ(qelCreateDirectory(full.c_str()), eqelFailed);
    EXPECT_FALSE(isFolder(base(dir) + kSep + "n1"));
}

TEST(FileSystem, CopyInBlocksWithProgress) {
    qeltest::TempDir dir;
    const std::string src = dir.file("src.bin"), dst = dir.file("dst.bin");
    const std::string data = bytesOf(3000, 1);
    qeltest::writeFile(src, data);

    // A block size below 1024 is raised to it: two blocks and a rest of 952.
    Progress p;
    EXPECT_EQ(qelFileCopyEx(dst.c_str(), src.c_str(), 10, 1, 0, record, &p), 1);
    EXPECT_EQ(p.calls, (Calls{{3000, 1024}, {3000, 2048}, {3000, 3000}}));
    EXPECT_EQ(qeltest::readFile(dst), data);

    // With the lock, the same.
    p = Progress{};
    EXPECT_EQ(qelFileCopyEx(dst.c_str(), src.c_str(), 1024, 1, 1, record, &p), 1);
    EXPECT_EQ(p.calls.size(), 3u);

    // An answer of 0 cancels: the part copied stays.
    p = Progress{};
    p.cancelAt = 2;
    EXPECT_EQ(qelFileCopyEx(dst.c_str(), src.c_str(), 1024, 1, 0, record, &p), 0);
    EXPECT_EQ(p.calls, (Calls{{3000, 1024}, {3000, 2048}}));
    EXPECT_EQ(qeltest::readFile(dst), data.substr(0, 2048));
    // A cancel at the last call still leaves the whole file, reported as failed.
    p = Progress{};
    p.cancelAt = 3;
    EXPECT_EQ(qelFileCopyEx(dst.c_str(), src.c_str(), 1024, 1, 0, record, &p), 0);
    EXPECT_EQ(qeltest::readFile(dst), data);

    // A whole number of blocks: the last call comes after an empty rest.
    const std::string even = dir.file("even.bin");
    qeltest::writeFile(even, data.substr(0, 2048));
    p = Progress{};
    EXPECT_EQ(qelFileCopyEx(dst.c_str(), even.c_str(), 1024, 1, 0, record, &p), 1);
    EXPECT_EQ(p.calls, (Calls{{2048, 1024}, {2048, 2048}, {2048, 2048}}));

    // Smaller than one block: one read, one write, no callback.
    const std::string small = dir.file("small.bin");
    qeltest::writeFile(small, data.substr(0, 1000));
    p = Progress{};
    EXPECT_EQ(qelFileCopyEx(dst.c_str(), small.c_str(), 65536, 1, 0, record, &p), 1);
    EXPECT_TRUE(p.calls.empty());
    EXPECT_EQ(qeltest::readFile(dst), data.substr(0, 1000));
}

TEST(FileSystem, CopyOverwriteAndMissingSource) {
    qeltest::TempDir dir;
    const std::string src = dir.file("src.bin"), dst = dir.file("dst.bin");
    qeltest::writeFile(src, "new contents");
    qeltest::writeFile(dst, "old");
    EXPECT_EQ(qelFileCopy(dst.c_str(), src.c_str(), 0), 0);
    EXPECT_EQ(qeltest::readFile(dst), "old");
    EXPECT_EQ(qelFileCopy(dst.c_str(), src.c_str(), 1), 1);
    EXPECT_EQ(qeltest::readFile(dst), "new contents");
    // An empty source leaves an empty destination.
    const std::string empty = dir.file("empty.bin");
    qeltest::writeFile(empty, "");
    EXPECT_EQ(qelFileCopy(dst.c_str(), empty.c_str(), 1), 1);
    EXPECT_TRUE(qelFileExist(dst.c_str()));
    EXPECT_EQ(qeltest::readFile(dst), "");
    EXPECT_EQ(qelFileCopy(nullptr, src.c_str(), 1), 0);
    EXPECT_EQ(qelFileCopy(dst.c_str(), nullptr, 1), 0);
    // A destination that cannot be opened.
    EXPECT_EQ(qelFileCopy(dir.file("no" + kSep + "such").c_str(), src.c_str(), 1), 0);

    // A file copied onto itself, under its own name or another spelling of
    // it, is refused and keeps its contents: opening the destination would
    // have emptied the source.
    const std::string data = bytesOf(3000, 8);
    qeltest::writeFile(src, data);
    const std::string again = base(dir) + kSep + "." + kSep + "src.bin";
    for (const std::string& same : {src, again}) {
        EXPECT_EQ(qelFileCopy(same.c_str(), src.c_str(), 1), 0) << same;
        Progress p;
        EXPECT_EQ(qelFileCopyEx(same.c_str(), src.c_str(), 1024, 1, 1, record, &p), 0) << same;
        EXPECT_TRUE(p.calls.empty());
        EXPECT_EQ(qeltest::readFile(src), data) << same;
    }
}

// A source that is no plain file (missing, a folder, a device) copies
// nothing: the copy fails and an existing destination keeps its content, in
// every deliverable that exports the copies.
using CopyFn = int32_t(QELAPI*)(const char*, const char*, int32_t);
using CopyExFn = int32_t(QELAPI*)(const char*, const char*, uint32_t, int32_t, int32_t,
                                  QEL_FILECOPY_CALLBACK, void*);
#ifdef _WIN32
// qelkit3 passes its arguments the caller-cleans way.
using Copy3Fn = int32_t(__cdecl*)(const char*, const char*, int32_t);
using CopyEx3Fn = int32_t(__cdecl*)(const char*, const char*, uint32_t, int32_t, int32_t,
                                    QEL_FILECOPY_CALLBACK, void*);
const char* const kSubsetLibrary = "qelkit3.dll";
const char* const kDevice = "NUL";
#else
using Copy3Fn = CopyFn;
using CopyEx3Fn = CopyExFn;
const char* const kSubsetLibrary = "./libqelkit3.so";
const char* const kDevice = "/dev/null";
#endif

template <class Copy, class CopyEx>
void expectNoCopyFromNonFiles(const qeltest::TempDir& dir, Copy copy, CopyEx copyEx, const char* who) {
    SCOPED_TRACE(who);
    const std::string dst = dir.file("kept.bin");
    const std::string sources[] = {dir.file("missing"), base(dir), kDevice};
    for (const std::string& src : sources) {
        SCOPED_TRACE(src);
        for (const int32_t overwrite : {0, 1}) {
            qeltest::writeFile(dst, "old contents");
            EXPECT_EQ(copy(dst.c_str(), src.c_str(), overwrite), 0);
            EXPECT_EQ(qeltest::readFile(dst), "old contents");
            Progress p;
            EXPECT_EQ(copyEx(dst.c_str(), src.c_str(), 1024, overwrite, 1, record, &p), 0);
            EXPECT_EQ(qeltest::readFile(dst), "old contents");
            EXPECT_TRUE(p.calls.empty());
        }
        // Nor does it make a destination that was not there.
        const std::string fresh = dir.file("fresh.bin");
        EXPECT_EQ(copy(fresh.c_str(), src.c_str(), 1), 0);
        EXPECT_FALSE(qelFileAndFolderExist(fresh.c_str()));
        qelFileRemove(fresh.c_str());
    }
}

TEST(FileSystem, CopyFromWhatIsNoFileKeepsTheDestination) {
    qeltest::TempDir dir;
    expectNoCopyFromNonFiles(dir, qelFileCopy, qelFileCopyEx, "this library");
    QEL_LIBRARY* lib = qelLoadLibrary(kSubsetLibrary);
    ASSERT_NE(lib, nullptr) << kSubsetLibrary;
    auto copy = reinterpret_cast<Copy3Fn>(qelGetProcAddress(lib, "qelFileCopy"));
    auto copyEx = reinterpret_cast<CopyEx3Fn>(qelGetProcAddress(lib, "qelFileCopyEx"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copyEx, nullptr);
    expectNoCopyFromNonFiles(dir, copy, copyEx, kSubsetLibrary);
    qelUnloadLibrary(&lib);
}

// Without its block the copy takes the 256 KiB one; without the lock it
// does not copy. Nothing leaks either way.
TEST(FileSystem, CopyWhenAllocationsFail) {
    qeltest::TempDir dir;
    const std::string src = dir.file("src.bin"), dst = dir.file("dst.bin");
    const std::string data = bytesOf(300000, 2);
    qeltest::writeFile(src, data);
    {
        qeltest::AllocationFailure first(1);
        EXPECT_EQ(qelFileCopyEx(dst.c_str(), src.c_str(), 65536, 1, 0, nullptr, nullptr), 1);
        EXPECT_TRUE(first.fired());
    }
    EXPECT_EQ(qeltest::readFile(dst), data);
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        const int32_t r = qelFileCopyEx(dst.c_str(), src.c_str(), 65536, 1, 1, nullptr, nullptr);
        if (!failure.fired()) EXPECT_EQ(r, 1);
    });
    qeltest::AllocationFailure all(1, true);
    EXPECT_EQ(qelFileCopyEx(dst.c_str(), src.c_str(), 65536, 1, 0, nullptr, nullptr), 0);
}

// A sparse source above 4 GiB is copied whole; the progress counts KiB.
TEST(FileSystem, CopyBeyondFourGiB) {
    QELTEST_REQUIRE_LARGE();
    qeltest::TempDir dir;
    const std::string src = dir.file("big.bin"), dst = dir.file("copy.bin");
    const uint64_t size = 4 * qeltest::kGiB + 1000;
    ASSERT_TRUE(qeltest::makeSparseFile(src, size));
    Progress p;
    ASSERT_EQ(qelFileCopyEx(dst.c_str(), src.c_str(), 1 << 20, 1, 0, record, &p), 1);
    uint32_t high = 0, low = 0;
    ASSERT_EQ(qelFileSize64(dst.c_str(), &high, &low), 1);
    EXPECT_EQ((uint64_t(high) << 32) | low, size);
    ASSERT_FALSE(p.calls.empty());
    EXPECT_EQ(p.calls.back().first, uint32_t(size >> 10));
    EXPECT_EQ(p.calls.back().second, uint32_t(size >> 10));
    EXPECT_EQ(p.calls.size(), size / (1 << 20) + 1);
    EXPECT_EQ(qelFileBinaryCompare(src.c_str(), dst.c_str()), eqelSucceeded);
    // Without a callback the whole file goes in one transfer.
    ASSERT_EQ(qelFileRemove(dst.c_str()), 1);
    ASSERT_EQ(qelFileCopy(dst.c_str(), src.c_str(), 0), 1);
    ASSERT_EQ(qelFileSize64(dst.c_str(), &high, &low), 1);
    EXPECT_EQ((uint64_t(high) << 32) | low, size);
    EXPECT_EQ(qelFileBinaryCompare(src.c_str(), dst.c_str()), eqelSucceeded);
}

TEST(FileSystem, BinaryCompare) {
    qeltest::TempDir dir;
    const std::string a = dir.file("a"), b = dir.file("b");
    struct Case {
        std::string first, second;
        QEL_RESULT result;
    };
    const std::string hundred = bytesOf(100, 3), step = bytesOf(53248, 4), more = bytesOf(2 * 53248 + 5, 5);
    std::string lastDiffers = hundred;
    lastDiffers.back() ^= 1;
    std::string stepDiffers = more;
    stepDiffers[53248] ^= 0x80;
    const Case cases[] = {
        {hundred, hundred, eqelSucceeded},
        {hundred, lastDiffers, eqelFailed},
        {step, step, eqelSucceeded},  // one whole step, then an empty read
        {more, more, eqelSucceeded},
        {more, stepDiffers, eqelFailed},
        {hundred, hundred.substr(0, 99), eqelFailed},  // sizes differ
        {"", "", eqelSucceeded},
    };
    for (const Case& c : cases) {
        qeltest::writeFile(a, c.first);
        qeltest::writeFile(b, c.second);
        EXPECT_EQ(qelFileBinaryCompare(a.c_str(), b.c_str()), c.result) << c.first.size() << "/" << c.second.size();
    }
    EXPECT_EQ(qelFileBinaryCompare(a.c_str(), a.c_str()), eqelSucceeded);
    EXPECT_EQ(qelFileBinaryCompare(a.c_str(), dir.file("missing").c_str()), eqelArgumentError);
    EXPECT_EQ(qelFileBinaryCompare(base(dir).c_str(), a.c_str()), eqelArgumentError);
    EXPECT_EQ(qelFileBinaryCompare(nullptr, a.c_str()), eqelArgumentError);
    // A device has no end to compare up to.
    EXPECT_EQ(qelFileBinaryCompare(kDevice, a.c_str()), eqelArgumentError);
    EXPECT_EQ(qelFileBinaryCompare(a.c_str(), kDevice), eqelArgumentError);
#ifndef _WIN32
    EXPECT_EQ(qelFileBinaryCompare("/dev/zero", "/dev/zero"), eqelArgumentError);
#endif
}

TEST(FileSystem, RemoveRenameAndEmptyFiles) {
    qeltest::TempDir dir;
    const std::string f = dir.file("f.txt"), g = dir.file("g.txt");
    qeltest::writeFile(f, "keep");
    EXPECT_EQ(qelCreateZeroByteFile(f.c_str(), 2), 0);  // only exactly 1 overwrites
    EXPECT_EQ(qeltest::readFile(f), "keep");
    EXPECT_EQ(qelCreateZeroByteFile(f.c_str(), 0), 0);
    EXPECT_EQ(qelCreateZeroByteFile(f.c_str(), 1), 1);
    EXPECT_EQ(qeltest::readFile(f), "");
    EXPECT_EQ(qelCreateZeroByteFile(g.c_str(), 0), 1);
    EXPECT_TRUE(qelFileExist(g.c_str()));
    EXPECT_EQ(qelCreateZeroByteFile(dir.file("no" + kSep + "such").c_str(), 1), 0);

    const std::string h = dir.file("h.txt");
    EXPECT_EQ(qelFileRename(f.c_str(), h.c_str()), 1);
    EXPECT_FALSE(qelFileExist(f.c_str()));
    EXPECT_TRUE(qelFileExist(h.c_str()));
    EXPECT_EQ(qelFileRename(f.c_str(), h.c_str()), 0);
    EXPECT_EQ(qelFileRename(nullptr, h.c_str()), 0);
    // An existing new name is refused, and both files keep their contents.
    qeltest::writeFile(g, "other");
    EXPECT_EQ(qelFileRename(h.c_str(), g.c_str()), 0);
    EXPECT_EQ(qeltest::readFile(h), "");
    EXPECT_EQ(qeltest::readFile(g), "other");
    EXPECT_EQ(qelFileRename(h.c_str(), base(dir).c_str()), 0);  // a folder is in the way too
    EXPECT_TRUE(qelFileExist(h.c_str()));
#ifndef _WIN32
    const std::string link = dir.file("link");
    std::filesystem::create_symlink(dir.file("nowhere"), link);  // a link to nothing is an entry
    EXPECT_EQ(qelFileRename(h.c_str(), link.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(qelFileExist(h.c_str()));
#endif

    EXPECT_EQ(qelFileRemove(h.c_str()), 1);
    EXPECT_FALSE(qelFileExist(h.c_str()));
    EXPECT_EQ(qelFileRemove(h.c_str()), 0);
    EXPECT_EQ(qelFileRemove(base(dir).c_str()), 0);  // a directory is no file
    EXPECT_EQ(qelFileRemove(nullptr), 0);
}

TEST(FileSystem, MemoryTransfers) {
    qeltest::TempDir dir;
    const std::string f = dir.file("m.bin");
    const std::string data = bytesOf(70000, 6);
    EXPECT_EQ(qelMemoryToFile(f.c_str(), data.data(), uint32_t(data.size()), 0), eqelSucceeded);
    EXPECT_EQ(qeltest::readFile(f), data);
    EXPECT_EQ(qelMemoryToFile(f.c_str(), "ab", 2, 0), eqelArgumentError);  // exists, bit 0 clear
    EXPECT_EQ(qeltest::readFile(f), data);
    EXPECT_EQ(qelMemoryToFile(f.c_str(), "0123456789", 10, 1), eqelSucceeded);
    EXPECT_EQ(qelMemoryToFile(dir.file("no" + kSep + "such").c_str(), "x", 1, 1), eqelFailed);

    char buf[16] = {};
    EXPECT_EQ(qelFileToMemory(f.c_str(), buf, 9), eqelBufferTooSmall);
    EXPECT_EQ(qelFileToMemory(f.c_str(), buf, 10), eqelSucceeded);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(qelFileToMemory(dir.file("missing").c_str(), buf, sizeof buf), eqelFileNotFound);
    qeltest::writeFile(f, "");
    EXPECT_EQ(qelFileToMemory(f.c_str(), buf, 0), eqelSucceeded);
}

// Real files whose names hold double-byte characters with 0x5C second bytes,
// through every operation.
TEST(FileSystem, ShiftJISNamesOnRealFiles) {
    qeltest::TempDir dir;
    const std::string folder = base(dir) + kSep + kHyou;
    {
        qeltest::ScopedCurrentDir here(dir.path());
        ASSERT_EQ(qelCreateDirectory(kHyou.c_str()), eqelSucceeded);
    }
    ASSERT_TRUE(isFolderByName(folder));
    const std::string a = folder + kSep + kSo + ".txt", b = folder + kSep + kHyou + kSo + ".bin";
    const std::string data = bytesOf(5000, 7);
    ASSERT_EQ(qelMemoryToFile(a.c_str(), data.data(), uint32_t(data.size()), 0), eqelSucceeded);
    EXPECT_EQ(qelFileSize(a.c_str()), 5000u);
    ASSERT_EQ(qelFileCopyEx(b.c_str(), a.c_str(), 1024, 0, 1, nullptr, nullptr), 1);
    EXPECT_EQ(qelFileBinaryCompare(a.c_str(), b.c_str()), eqelSucceeded);
    std::string back(5000, '\0');
    EXPECT_EQ(qelFileToMemory(b.c_str(), back.data(), 5000), eqelSucceeded);
    EXPECT_EQ(back, data);
    // A name whose last byte is 0x5C is found by the guards that refuse to
    // overwrite an existing file.
    const std::string last5C = folder + kSep + kSo;
    ASSERT_EQ(qelMemoryToFile(last5C.c_str(), "keep", 4, 0), eqelSucceeded);
    EXPECT_EQ(qelMemoryToFile(last5C.c_str(), "lost", 4, 0), eqelArgumentError);
    EXPECT_EQ(qelFileCopy(last5C.c_str(), a.c_str(), 0), 0);
    EXPECT_EQ(qelCreateZeroByteFile(last5C.c_str(), 0), 0);
    EXPECT_EQ(qelFileBinaryCompare(last5C.c_str(), last5C.c_str()), eqelSucceeded);
    char kept[8] = {};
    EXPECT_EQ(qelFileToMemory(last5C.c_str(), kept, sizeof kept), eqelSucceeded);
    EXPECT_STREQ(kept, "keep");
    EXPECT_EQ(qelFileRemove(last5C.c_str()), 1);

    const std::string c = folder + kSep + kSo + kHyou + "z";
    EXPECT_EQ(qelFileRename(b.c_str(), c.c_str()), 1);
    EXPECT_TRUE(qelFileExist(c.c_str()));
    EXPECT_EQ(qelFileRemove(c.c_str()), 1);
    EXPECT_EQ(qelFileRemove(a.c_str()), 1);
    EXPECT_FALSE(qelFileAndFolderExist(a.c_str()));
}

}  // namespace
