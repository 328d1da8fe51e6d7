// Path tests and joins, absolute paths, and the path-string object.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qeltest.h"

namespace {

// Checks path handling on Shift-JIS names, from plain functions on caller buffers and the
// conversion to absolute paths to the path-string object that is built, queried, walked, edited
// and released. Expected paths are given in two forms, and native() picks the one for the platform
// at compile time. PathPtr owns most of the objects, so a failed ASSERT that leaves a test early
// still frees them. Results for relative names depend on the process-wide current directory, so
// those tests first enter a temporary directory and compare with what cwd() reports there.
struct PathDeleter {
    // The release function takes the address of the pointer in order to clear it. Here it clears
    // the by-value parameter, which is enough because unique_ptr drops its own copy. unique_ptr
    // does not call its deleter for null, so the error for a null object cannot arise here.
    void operator()(QEL_PATHSTRING* p) const { qelFreePathString(&p); }
};
using PathPtr = std::unique_ptr<QEL_PATHSTRING, PathDeleter>;

// Full paths as the system writes them: the Windows form, or the POSIX form
// of the same path (no drive, slashes).
#ifdef _WIN32
const char kSep = '\\';
// An element name that already ends in the platform's separator. ElementEdits inserts it to show
// that no second separator is added.
const char* const kNewWithSep = "new\\";
const QEL_RESULT kDrive = eqelSucceeded;  // full paths have a drive
std::string native(const std::string& windows, const std::string&) { return windows; }
#else
const char kSep = '/';
const char* const kNewWithSep = "new/";
// A full path starts at the root here, so asking for its drive reports that there is none.
const QEL_RESULT kDrive = eqelNotFound;
std::string native(const std::string&, const std::string& posix) { return posix; }
#endif

// Uses EXPECT because the ASSERT macros of GoogleTest need a function that returns void. Call it
// after the directory change, since the answer follows the process's current directory.
std::string cwd() {
    char buf[1024];
    EXPECT_EQ(qelGetCurrentDirectory(buf, sizeof buf), 1);
    return buf;
}

// The walk's elements, or the code that ended it otherwise.
std::vector<std::string> walk(QEL_PATHSTRING* ps, QEL_RESULT* end) {
    std::vector<std::string> elements;
    char buf[300];
    // Begin already delivers the first element, so the loop stores before it asks for the next.
    // Any code but success stops it, and the caller must look at *end to tell a finished walk,
    // eqelEndOfStream, from a failed one.
    QEL_RESULT r = qelPathStringDevideBegin(ps, buf, sizeof buf);
    while (r == eqelSucceeded) {
        elements.push_back(buf);
        r = qelPathStringDevideNext(ps, buf, sizeof buf);
    }
    *end = r;
    return elements;
}

TEST(PathString, ShiftJISClassByScan) {
    // 82 A0 is one double-byte character and 41 is the letter A. The expected classes are
    // therefore 1 for a lead byte, 2 for its second byte and 0 for a single byte.
    const char* s = "\x82\xA0\x41";
    EXPECT_EQ(qelIsShiftJIS(s, 0), 1);
    EXPECT_EQ(qelIsShiftJIS(s, 1), 2);
    EXPECT_EQ(qelIsShiftJIS(s, 2), 0);
    EXPECT_EQ(qelIsShiftJIS(s, 9), 0);  // past the end
    // 20 cannot be a second byte, so it counts as a single byte although a lead byte stands before
    // it.
    EXPECT_EQ(qelIsShiftJIS("\x82\x20", 1), 0);
    // The scan from the start pairs the first two bytes, which makes the third a lead byte again.
    // The same value FC has a different class depending on its position.
    EXPECT_EQ(qelIsShiftJIS("\xFC\xFC\xFC", 2), 1);  // lead bytes up to 0xFC here
}

TEST(PathString, PlainPathFunctions) {
    struct Ext {
        const char* path;
        const char* ext;
    };
    // The extension is what follows the last dot of the last element, without the dot: file.tar.gz
    // gives gz, while the dot in dir.d belongs to a folder and gives nothing. The literal before
    // "b" is split because a hex escape would otherwise take the b as another digit.
    const Ext exts[] = {
        {"D:\\dir.d\\file", ""},
        {"D:\\dir\\file.tar.gz", "gz"},
        {"D:\\dir\\\x95\x5C.txt", "txt"},
        {"D:\\a.b\\\x95\x5C", ""},       // the trail byte 0x5C is no separator
        {"D:\\a.\x95\x5C" "b", "\x95\x5C" "b"},
        {"/posix/name.c", "c"},        // slashes are no separators here
        {"plain", ""},
    };
    for (const Ext& e : exts) EXPECT_STREQ(qelGetFileExtension(e.path), e.ext) << e.path;

    EXPECT_EQ(qelIsRelativityPath("dir\\file"), 1);
    EXPECT_EQ(qelIsRelativityPath("D:\\dir"), 0);
    EXPECT_EQ(qelIsAbsolutelyPath("D:\\dir"), 1);

    // The second argument is the length, so the byte tested is the one before it, here index 6.
    // Both kinds of slash count.
    EXPECT_EQ(qelIsTailPathSep("D:\\dir\\", 7), 1);
    EXPECT_EQ(qelIsTailPathSep("D:\\dir/", 7), 1);
    EXPECT_EQ(qelIsTailPathSep("D:\\dir", 6), 0);
    // The last byte is 5C, but it is the second half of the character 95 5C, so the path does not
    // end in a separator.
    EXPECT_EQ(qelIsTailPathSep("D:\\\x95\x5C", 5), 0);
    // The empty path counts as already ended, so a caller must not read 1 as proof that a
    // separator byte is there.
    EXPECT_EQ(qelIsTailPathSep("", 0), 1);

    char buf[64] = "D:\\dir";
    // Six characters, the separator and the terminator need 8 bytes. With 7 the call is refused
    // before anything is written.
    EXPECT_EQ(qelPushBackPathSep(buf, 6, 7), eqelBufferOverflow);
    EXPECT_STREQ(buf, "D:\\dir");
    EXPECT_EQ(qelPushBackPathSep(buf, 6, 8), eqelSucceeded);
    EXPECT_STREQ(buf, "D:\\dir\\");
    // eqelEndOfStream means that the separator is already there and nothing was added. It is not a
    // failure, but a test for eqelSucceeded alone would take it for one.
    EXPECT_EQ(qelPushBackPathSep(buf, 7, 64), eqelEndOfStream);

    std::strcpy(buf, "D:\\dir");
    EXPECT_EQ(qelDirectoryConcatenate(buf, 6, sizeof buf, "file"), eqelSucceeded);
    EXPECT_STREQ(buf, "D:\\dir\\file");
    std::strcpy(buf, "D:\\dir\\");
    EXPECT_EQ(qelDirectoryConcatenate(buf, 7, sizeof buf, "file"), eqelSucceeded);
    EXPECT_STREQ(buf, "D:\\dir\\file");
    std::strcpy(buf, "D:\\dir");
    // Of the 10 bytes, 7 go to the directory with its separator and 1 to the terminator, which
    // leaves 2 for the name. The call reports eqelOutOfRange but has written the shortened path,
    // so the buffer does change on this result.
    EXPECT_EQ(qelDirectoryConcatenate(buf, 6, 10, "file"), eqelOutOfRange);
    EXPECT_STREQ(buf, "D:\\dir\\fi");
    // With 7 bytes there is no room even for the separator, and the code differs from that of a
    // shortened name.
    EXPECT_EQ(qelDirectoryConcatenate(buf, 6, 7, "file"), eqelFailed);
}

TEST(PathString, AbsolutePaths) {
    qeltest::TempDir dir;
    // Declared after dir and so destroyed before it, which ends the directory change before the
    // directory itself goes away.
    qeltest::ScopedCurrentDir here(dir.path());
    const std::string base = cwd();
    char out[522];
    // The result would be far shorter, yet 521 bytes are refused: the output buffer must have at
    // least 522, whatever the path.
    EXPECT_EQ(qelToAbsolutelyPath(out, 521, "x", 1), eqelBufferTooSmall);
    EXPECT_EQ(qelToAbsolutelyPath(nullptr, 522, "x", 1), eqelFailed);
    // A length of 0 takes the whole string. The single dot drops out and the double dot removes b,
    // which leaves a and c.txt, joined with the platform's separator.
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "a\\.\\b\\..\\c.txt", 0), eqelSucceeded);
    EXPECT_EQ(std::string(out), base + kSep + "a" + kSep + "c.txt");
    // A trailing separator in the input survives in the result, changed to the platform's form.
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "a/b/", 0), eqelSucceeded);
    EXPECT_EQ(std::string(out), base + kSep + "a" + kSep + "b" + kSep);
    // A double-byte name whose trail byte is 0x5C stays one element.
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "\x95\x5C\\..\\\x83\x5C", 0), eqelSucceeded);
    EXPECT_EQ(std::string(out), base + kSep + "\x83\x5C");
#ifndef _WIN32
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "/usr//lib/../share", 0), eqelSucceeded);
    EXPECT_STREQ(out, "/usr/share");
    // There is nothing above the root, so a double dot there is dropped and the root remains.
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "/..", 0), eqelSucceeded);
    EXPECT_STREQ(out, "/");
#else
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "D:/x/../y", 0), eqelSucceeded);
    EXPECT_STREQ(out, "D:\\y");
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "\\\\server\\share\\f", 0), eqelSucceeded);
    EXPECT_STREQ(out, "\\\\server\\share\\f");
#endif

    const std::string file = dir.file("real.txt");
    qeltest::writeFile(file, "x");
    EXPECT_EQ(qelIsEffectivePath(file.c_str(), uint32_t(file.size())), 1);
    EXPECT_EQ(qelIsEffectivePath("real.txt", 8), 1);
    EXPECT_EQ(qelIsEffectivePath("missing.txt", 11), 0);
    // The path exists, but a folder does not count as effective; only the two calls that name the
    // file give 1.
    EXPECT_EQ(qelIsEffectivePath(dir.path().string().c_str(), 0), 0);  // a folder
}

TEST(PathString, QueriesOfTheObject) {
    struct Case {
        std::string path;
        QEL_RESULT driveResult;
        std::string drive;
        std::string directory, name;
        QEL_RESULT extResult;
        const char* ext;
    };
    // The directory comes without its trailing separator, even directly below the root. D:\file
    // gives D: and /file gives the empty string, so the result cannot be used as the root path as
    // it stands.
    const Case cases[] = {
        {native("D:\\a\\b.txt", "/a/b.txt"), kDrive,
         native("D", ""), native("D:\\a", "/a"), "b.txt", eqelSucceeded, "txt"},
        {native("D:\\a.d\\b", "/a.d/b"), kDrive,
         native("D", ""), native("D:\\a.d", "/a.d"), "b", eqelNotFound, ""},
        {native("D:\\file", "/file"), kDrive, native("D", ""),
         native("D:", ""), "file", eqelNotFound, ""},
        {native("D:\\\x95\x5C\\\x83\x5C.txt", "/\x95\x5C/\x83\x5C.txt"),
         kDrive, native("D", ""),
         native("D:\\\x95\x5C", "/\x95\x5C"), "\x83\x5C.txt", eqelSucceeded, "txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PathPtr ps(qelAllocPathString(c.path.c_str()));
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), c.path);
        EXPECT_EQ(qelPathStringSize(ps.get()), c.path.size());
        char buf[300] = "";
        EXPECT_EQ(qelPathStringGetDrive(ps.get(), buf, sizeof buf), c.driveResult);
        // The buffer is compared only on success, since no drive text is expected with
        // eqelNotFound.
        if (c.driveResult == eqelSucceeded) EXPECT_EQ(std::string(buf), c.drive);
        ASSERT_EQ(qelPathStringGetDirectory(ps.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), c.directory);
        ASSERT_EQ(qelPathStringGetFileName(ps.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), c.name);
        // The name needs two bytes more than its length.
        EXPECT_EQ(qelPathStringGetFileName(ps.get(), buf, uint32_t(c.name.size() + 1)), eqelFailed);
        EXPECT_EQ(qelPathStringGetFileExtension(ps.get(), buf, sizeof buf), c.extResult);
        if (c.extResult == eqelSucceeded) EXPECT_STREQ(buf, c.ext);
    }
#ifdef _WIN32
    PathPtr drive(qelAllocPathString("D:\\a"));
    char one[1];
    // The drive is returned as D without its colon, but the terminator makes that 2 bytes.
    EXPECT_EQ(qelPathStringGetDrive(drive.get(), one, 1), eqelFailed);
#endif

    // The empty object has no separator and so no name.
    PathPtr empty(qelAllocPathString(nullptr));
    ASSERT_NE(empty, nullptr);
    char buf[16];
    EXPECT_EQ(qelPathStringSize(empty.get()), 0u);
    EXPECT_EQ(qelPathStringGetFileName(empty.get(), buf, sizeof buf), eqelFailed);
    EXPECT_EQ(qelPathStringGetDirectory(empty.get(), buf, sizeof buf), eqelFailed);
    EXPECT_EQ(qelPathStringGetDrive(empty.get(), buf, sizeof buf), eqelNotFound);
    QEL_RESULT end;
    // Begin ends the walk at once on an empty object, so no element is delivered and the code is
    // the normal end, not an error.
    EXPECT_TRUE(walk(empty.get(), &end).empty());
    EXPECT_EQ(end, eqelEndOfStream);
}

// Common Japanese names whose last character has a second byte that is also
// a lead byte (bunsho 8F 91, fairu 83 8B, in 82 F1) in front of a separator:
// every function that looks for the last separator or for the directory
// must still find it.
// A current directory whose name ends in a byte of the lead class: on POSIX
// the last byte of a UTF-8 kana (a, E3 81 82), on Windows the second byte of
// the Shift-JIS n (82 F1). A relative name joins it as one more element.
TEST(PathString, RelativeNamesInADirectoryEndingInALeadByte) {
#ifdef _WIN32
    const std::string kana = "\x82\xA2\x82\xF1";
#else
    const std::string kana = "\xE3\x81\x82";
#endif
    qeltest::TempDir dir;
    qeltest::ScopedCurrentDir here(dir.path());
    // The folder is made and entered by its relative name, so it lies inside the temporary
    // directory. Only the base taken after that ends in the byte under test.
    ASSERT_EQ(qelCreateDirectory(kana.c_str()), eqelSucceeded);
    ASSERT_EQ(qelSetCurrentDirectory(kana.c_str()), 1);
    const std::string base = cwd();
    char out[522];
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "x", 1), eqelSucceeded);
    EXPECT_EQ(std::string(out), base + kSep + "x");
    ASSERT_EQ(qelToAbsolutelyPath(out, sizeof out, "sub\\y.txt", 0), eqelSucceeded);
    EXPECT_EQ(std::string(out), base + kSep + "sub" + kSep + "y.txt");
    {
        PathPtr ps(qelAllocPathString("x"));
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), base + kSep + "x");
        char buf[300];
        ASSERT_EQ(qelPathStringGetFileName(ps.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_STREQ(buf, "x");
        ASSERT_EQ(qelPathStringGetDirectory(ps.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), base);
        PathPtr copy(qelAllocPathString(nullptr));
        // Copying into an existing object resolves a relative name against the current directory,
        // just as creating one from it does.
        ASSERT_EQ(qelPathStringCopy(copy.get(), "x", 1), eqelSucceeded);
        EXPECT_EQ(std::string(qelPathStringPointer(copy.get())), base + kSep + "x");
    }
    // The file is written through its full path and then looked up by its bare name. The lookup
    // succeeds only if the join keeps the separator after the lead-class byte.
    qeltest::writeFile(base + kSep + "x", "x");
    EXPECT_EQ(qelIsEffectivePath("x", 1), 1);
    // The joins of the caller's buffers keep the back slash.
    char joined[600];
    ASSERT_EQ(qelCurrentDirectoryConcatenate(joined, sizeof joined, "x"), eqelSucceeded);
    EXPECT_EQ(std::string(joined), base + "\\x");
    std::snprintf(joined, sizeof joined, "%s", base.c_str());
    ASSERT_EQ(qelDirectoryConcatenate(joined, uint32_t(base.size()), sizeof joined, "x"), eqelSucceeded);
    EXPECT_EQ(std::string(joined), base + "\\x");
}

TEST(PathString, NamesEndingInALeadClassSecondByte) {
    // The last bytes are 91, 8B, F1 and 81. Looked at alone, each could be a lead byte that
    // swallows the separator behind it; only pairing from the front shows that it is a second
    // byte. In the last name all four bytes are equal, so position alone decides.
    const char* const names[] = {"\x95\xB6\x8F\x91", "\x83\x74\x83\x40\x83\x43\x83\x8B",
                                 "\x82\xA2\x82\xF1", "\x81\x81\x81\x81"};
    for (const char* name : names) {
        // The names are not valid UTF-8, so a failure message shows their bytes in hex.
        SCOPED_TRACE(qeltest::hex(name, std::strlen(name)));
        const std::string n = name;
        const std::string dirW = "D:\\" + n, dirP = "/" + n;
        const std::string full = native(dirW + "\\x.txt", dirP + "/x.txt");
        PathPtr ps(qelAllocPathString(full.c_str()));
        ASSERT_NE(ps, nullptr);
        ASSERT_EQ(std::string(qelPathStringPointer(ps.get())), full);
        char buf[300] = "";
        ASSERT_EQ(qelPathStringGetDirectory(ps.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), native(dirW, dirP));
        ASSERT_EQ(qelPathStringGetFileName(ps.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_STREQ(buf, "x.txt");
        ASSERT_EQ(qelPathStringGetFileExtension(ps.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_STREQ(buf, "txt");
        QEL_RESULT end;
        const std::vector<std::string> elements = walk(ps.get(), &end);
        // The elements are the drive, or an empty string for the POSIX root, then the name, then
        // x.txt. A missed separator would merge the last two.
        ASSERT_EQ(elements.size(), 3u);
        EXPECT_EQ(elements[1], n);

        // The name as the last element: its directory is the root's.
        PathPtr last(qelAllocPathString(native(dirW, dirP).c_str()));
        ASSERT_NE(last, nullptr);
        ASSERT_EQ(qelPathStringGetFileName(last.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), n);
        ASSERT_EQ(qelPathStringGetDirectory(last.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), native("D:", ""));

        // The plain functions, in both separators.
        for (const char sep : {'\\', '/'}) {
            // The separator is the last byte, so each search must give the size less one. For a
            // name of 4 bytes the size is 3 + 4 + 1 = 8 and the index 7.
            const std::string withSep = "D:\\" + n + sep;
            EXPECT_EQ(qelIsTailPathSep(withSep.c_str(), uint32_t(withSep.size())), 1) << sep;
            EXPECT_EQ(qelSJIS_SearchPathSepLast(withSep.c_str()), int32_t(withSep.size()) - 1) << sep;
            EXPECT_EQ(qelSJIS_StrChrSearchLast(withSep.c_str(), sep), int32_t(withSep.size()) - 1) << sep;
            EXPECT_EQ(qelSJIS_StrChrSearchInStrLast(withSep.c_str(), "\\/"), int32_t(withSep.size()) - 1) << sep;
            EXPECT_EQ(qelSJIS_StrChrSearchTail(withSep.c_str(), int32_t(withSep.size()), sep),
                      int32_t(withSep.size()) - 1) << sep;
        }
        char joined[64];
        std::snprintf(joined, sizeof joined, "D:\\%s\\", name);
        // The existing separator must be recognised behind the lead-class byte. Otherwise a second
        // one would be added, and the join below would carry it along.
        EXPECT_EQ(qelPushBackPathSep(joined, uint32_t(std::strlen(joined)), sizeof joined), eqelEndOfStream);
        EXPECT_EQ(qelDirectoryConcatenate(joined, uint32_t(std::strlen(joined)), sizeof joined, "f.c"), eqelSucceeded);
        EXPECT_EQ(std::string(joined), dirW + "\\f.c");
        EXPECT_STREQ(qelGetFileExtension(joined), "c");
        // The only dot belongs to the folder, so finding no extension depends on seeing the
        // separator after it.
        const std::string dotted = dirW + ".d\\f";
        EXPECT_STREQ(qelGetFileExtension(dotted.c_str()), "");
    }
}

TEST(PathString, ElementWalk) {
    struct Case {
        std::string path;
        std::vector<std::string> elements;
    };
    // A trailing separator adds no element, so the root alone gives exactly one: D on Windows and
    // an empty string on POSIX.
    const Case cases[] = {
        {native("D:\\Windows\\system32", "/usr/lib"), {native("D", ""), native("Windows", "usr"), native("system32", "lib")}},
        {native("D:\\\x95\x5C\\\x83\x5C\x83\x74\x83\x67\\", "/\x95\x5C/\x83\x5C\x83\x74\x83\x67/"),
         {native("D", ""), "\x95\x5C", "\x83\x5C\x83\x74\x83\x67"}},
        {native("D:\\", "/"), {native("D", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PathPtr ps(qelAllocPathString(c.path.c_str()));
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), c.path);
        QEL_RESULT end;
        EXPECT_EQ(walk(ps.get(), &end), c.elements);
        EXPECT_EQ(end, eqelEndOfStream);

        // The caller-held walk gives the same, and End starts it again.
        uint32_t pos = 99;
        char buf[300];
        // pos comes in as 99 and the first element is still returned, so Begin sets the position
        // itself and needs no cleared variable.
        ASSERT_EQ(qelPathStringDevideBegin_Logic(ps.get(), &pos, buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), c.elements[0]);
        if (c.elements.size() > 1) {
            ASSERT_EQ(qelPathStringDevideNext_Logic(ps.get(), &pos, buf, sizeof buf), eqelSucceeded);
            EXPECT_EQ(std::string(buf), c.elements[1]);
            // The cases that get here have three elements, so a next one does exist and the
            // failure comes from the one-byte buffer.
            EXPECT_EQ(qelPathStringDevideNext_Logic(ps.get(), &pos, buf, 1), eqelFailed);
        }
        EXPECT_EQ(qelPathStringDevideEnd_Logic(&pos), eqelSucceeded);
        EXPECT_EQ(pos, 0u);
        EXPECT_EQ(qelPathStringDevideEnd(ps.get()), eqelSucceeded);
        // The object keeps the position of its own walk in this field, apart from the pos a caller
        // holds. End sets it back to 0.
        EXPECT_EQ(ps->mIterateCount, 0u);
    }
#ifdef _WIN32
    // A network path has no drive to begin with.
    PathPtr unc(qelAllocPathString("\\\\server\\share\\x"));
    ASSERT_NE(unc, nullptr);
    char buf[300];
    EXPECT_EQ(qelPathStringDevideBegin(unc.get(), buf, sizeof buf), eqelFailed);
    PathPtr d(qelAllocPathString("D:\\abc"));
    // Begin reports a buffer that is too small with a code of its own, while the caller-held Next
    // above answers eqelFailed.
    EXPECT_EQ(qelPathStringDevideBegin(d.get(), buf, 1), eqelBufferTooSmall);
    // Drive letters and trailing separators: one element each, in any form.
    for (const char* form : {"d:/x//\x95\x5C\\", "D:\\x\\\x95\x5C"}) {
        PathPtr p(qelAllocPathString(form));
        ASSERT_NE(p, nullptr) << form;
        QEL_RESULT end;
        const std::vector<std::string> elements = walk(p.get(), &end);
        ASSERT_EQ(elements.size(), 3u) << qelPathStringPointer(p.get());
        EXPECT_EQ(elements[1], "x");
        EXPECT_EQ(elements[2], "\x95\x5C");
        EXPECT_EQ(end, eqelEndOfStream);
    }
#else
    // A network form has no meaning on POSIX: it is a path from the root
    // whose first elements are the server and the share.
    struct Unc {
        const char* path;
        const char* normalised;
        std::vector<std::string> elements;
    };
    // Back slashes separate elements on POSIX too, and the two leading ones shrink to one. The
    // empty first element stands for the root. A trailing slash stays in the stored path but adds
    // no element.
    const Unc uncs[] = {
        {"\\\\server\\share\\\x95\x5C", "/server/share/\x95\x5C", {"", "server", "share", "\x95\x5C"}},
        {"//server/share/", "/server/share/", {"", "server", "share"}},
    };
    for (const Unc& u : uncs) {
        PathPtr p(qelAllocPathString(u.path));
        ASSERT_NE(p, nullptr) << u.path;
        EXPECT_STREQ(qelPathStringPointer(p.get()), u.normalised);
        QEL_RESULT end;
        EXPECT_EQ(walk(p.get(), &end), u.elements);
        EXPECT_EQ(end, eqelEndOfStream);
    }
#endif
}

TEST(PathString, ElementEdits) {
    const std::string path = native("D:\\a\\b\\c", "/a/b/c");
    // The edit functions take the byte offset where an element starts, not its number: 5 in the
    // Windows path and 3 in the POSIX one.
    const uint32_t atB = uint32_t(path.find('b'));
    struct Case {
        char op;
        const char* name;
        QEL_RESULT result;
        std::string after;
    };
    // An insertion goes in front of the element at the offset. Refused names, empty or with a
    // character such as * or |, must leave the stored path as it was, which is why those rows
    // expect path again.
    const Case cases[] = {
        {'r', "xyz", eqelSucceeded, native("D:\\a\\xyz\\c", "/a/xyz/c")},
        {'e', nullptr, eqelSucceeded, native("D:\\a\\c", "/a/c")},
        {'i', "new", eqelSucceeded, native("D:\\a\\new\\b\\c", "/a/new/b/c")},
        {'i', kNewWithSep, eqelSucceeded, native("D:\\a\\new\\b\\c", "/a/new/b/c")},
        {'i', "", eqelFailed, path},
        {'i', "a*b", eqelFailed, path},
        {'r', "", eqelFailed, path},
        {'r', "a|b", eqelFailed, path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.op) + " " + (c.name ? c.name : ""));
        PathPtr ps(qelAllocPathString(path.c_str()));
        ASSERT_NE(ps, nullptr);
        const uint32_t n = c.name ? uint32_t(std::strlen(c.name)) : 0;
        // Starts as a failure so that a row with an unknown op letter cannot pass as a successful
        // edit.
        QEL_RESULT r = eqelFailed;
        switch (c.op) {
            case 'r': r = qelPathStringElementReplace_Logic(ps.get(), atB, c.name, n); break;
            case 'e': r = qelPathStringElementErase_Logic(ps.get(), atB); break;
            case 'i': r = qelPathStringElementInsert_Logic(ps.get(), atB, c.name, n); break;
        }
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), c.after);
    }
    // The last element, and positions outside the path.
    PathPtr ps(qelAllocPathString(path.c_str()));
    // Erasing the last element also removes the separator before it, so no trailing one remains.
    EXPECT_EQ(qelPathStringElementErase_Logic(ps.get(), uint32_t(path.size() - 1)), eqelSucceeded);
    EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), native("D:\\a\\b", "/a/b"));
    // Offset 0 belongs to the drive or the root, which cannot be erased. It is refused with the
    // same code as an offset past the end.
    EXPECT_EQ(qelPathStringElementErase_Logic(ps.get(), 0), eqelOutOfRange);
    EXPECT_EQ(qelPathStringElementErase_Logic(ps.get(), 500), eqelOutOfRange);
    EXPECT_EQ(qelPathStringElementReplace_Logic(ps.get(), 500, "x", 1), eqelOutOfRange);
    EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), native("D:\\a\\b", "/a/b"));
}

TEST(PathString, CopyAndConcatenateLimits) {
    const std::string root = native("D:\\", "/");
    // 259 bytes of path are taken, 260 are not.
    const std::string p259 = root + std::string(259 - root.size(), 'p');
    const std::string p260 = p259 + "p";
    PathPtr ps(qelAllocPathString(nullptr));
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(qelPathStringCopy(ps.get(), p259.c_str(), uint32_t(p259.size())), eqelSucceeded);
    EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), p259);
    // One byte over the limit is refused as a whole, not cut short, and the earlier 259-byte path
    // stays in the object.
    EXPECT_EQ(qelPathStringCopy(ps.get(), p260.c_str(), uint32_t(p260.size())), eqelFailed);
    EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), p259);
    EXPECT_EQ(qelAllocPathString(p260.c_str()), nullptr);
#ifndef _WIN32
    {
        // The limit is on what the caller hands in: a relative name of 250
        // bytes holds the current directory in front, beyond 259 bytes.
        // (The system's full-path call on Windows stops at 259 itself.)
        qeltest::TempDir dir;
        qeltest::ScopedCurrentDir here(dir.path());
        const std::string name250(250, 'r');
        PathPtr relative(qelAllocPathString(name250.c_str()));
        ASSERT_NE(relative, nullptr);
        EXPECT_EQ(std::string(qelPathStringPointer(relative.get())), cwd() + kSep + name250);
        EXPECT_GT(qelPathStringSize(relative.get()), 259u);
        char buf[300];
        ASSERT_EQ(qelPathStringGetFileName(relative.get(), buf, sizeof buf), eqelSucceeded);
        EXPECT_EQ(std::string(buf), name250);
    }
#endif

    // 200 bytes and a 50-byte name make 251; a total of 260 is refused.
    const std::string p200 = root + std::string(200 - root.size(), 'q');
    ASSERT_EQ(qelPathStringCopy(ps.get(), p200.c_str(), 200), eqelSucceeded);
    const std::string name50(50, 'n');
    // The stored path has no trailing separator, so one is added: 200 + 1 + 50 = 251.
    ASSERT_EQ(qelPathStringConcatenate(ps.get(), name50.c_str(), 50), eqelSucceeded);
    EXPECT_EQ(std::string(qelPathStringPointer(ps.get())), p200 + kSep + name50);
    const std::string name9(9, 'm');  // 251 + 9 = 260
    EXPECT_EQ(qelPathStringConcatenate(ps.get(), name9.c_str(), 9), eqelFailed);
    EXPECT_EQ(qelPathStringSize(ps.get()), 251u);
    // The separator it adds counts too: 251 + 1 + 8 is refused, + 7 is 259.
    EXPECT_EQ(qelPathStringConcatenate(ps.get(), name9.c_str(), 8), eqelFailed);
    // The largest name that still fits: 251 + 1 + 7 = 259. The two refusals before it left the
    // size at 251, so the sum starts from there.
    EXPECT_EQ(qelPathStringConcatenate(ps.get(), name9.c_str(), 7), eqelSucceeded);
    EXPECT_EQ(qelPathStringSize(ps.get()), 259u);

    // A name of several elements, with dots, is normalised in.
    PathPtr base(qelAllocPathString(native("D:\\a", "/a").c_str()));
    // All 8 bytes of the name count. The double dot removes b, and c and d are appended as two
    // elements although the name mixes both slashes.
    ASSERT_EQ(qelPathStringConcatenate(base.get(), "b/../c\\d", 8), eqelSucceeded);
    EXPECT_EQ(std::string(qelPathStringPointer(base.get())), native("D:\\a\\c\\d", "/a/c/d"));
    // Only len bytes of the name count.
    ASSERT_EQ(qelPathStringConcatenate(base.get(), "efgh", 1), eqelSucceeded);
    EXPECT_EQ(std::string(qelPathStringPointer(base.get())), native("D:\\a\\c\\d\\e", "/a/c/d/e"));

    // An empty object takes the name as its path.
    qeltest::TempDir dir;
    qeltest::ScopedCurrentDir here(dir.path());
    PathPtr fresh(qelAllocPathString(nullptr));
    ASSERT_EQ(qelPathStringConcatenate(fresh.get(), "rel", 3), eqelSucceeded);
    EXPECT_EQ(std::string(qelPathStringPointer(fresh.get())), cwd() + kSep + "rel");
}

TEST(PathString, RefusedNamesAndRelease) {
    for (const char* bad : {"a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        EXPECT_EQ(qelAllocPathString(bad), nullptr) << bad;
    // A null address and the address of a null pointer are both argument errors, so releasing
    // twice through the same variable is reported and does no harm.
    EXPECT_EQ(qelFreePathString(nullptr), eqelArgumentError);
    QEL_PATHSTRING* none = nullptr;
    EXPECT_EQ(qelFreePathString(&none), eqelArgumentError);
    QEL_PATHSTRING* ps = qelAllocPathString(nullptr);
    ASSERT_NE(ps, nullptr);
    // On success the release also clears the caller's pointer, which the next check relies on.
    EXPECT_EQ(qelFreePathString(&ps), eqelSucceeded);
    EXPECT_EQ(ps, nullptr);
}

TEST(PathString, AllocationFailure) {
    const std::string path = native("D:\\a\\b", "/a/b");
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_PATHSTRING* ps = qelAllocPathString(path.c_str());
        // fired() tells whether an allocation was refused in this run. If so, creation must return
        // null, and there is no object to free.
        if (failure.fired()) {
            EXPECT_EQ(ps, nullptr);
            return;
        }
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(std::string(qelPathStringPointer(ps)), path);
        qelFreePathString(&ps);
    });
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_PATHSTRING* ps = qelAllocPathString(path.c_str());
        // The refused allocation hit the creation, so there is nothing to edit or free. The checks
        // below concern runs in which the object exists.
        if (ps == nullptr) return;
        // The last byte of the path is the element b, at offset 5 or 3, so x would go in front of
        // it.
        const QEL_RESULT r = qelPathStringElementInsert_Logic(ps, uint32_t(path.size() - 1), "x", 1);
        if (failure.fired()) {
            EXPECT_NE(r, eqelSucceeded);
            // An insertion that runs out of memory must leave the old path complete and readable,
            // so the new text may replace it only once everything needed has been obtained.
            EXPECT_EQ(std::string(qelPathStringPointer(ps)), path);
        } else {
            EXPECT_EQ(r, eqelSucceeded);
        }
        // The object outlives a failed insertion, so it is released on both branches.
        qelFreePathString(&ps);
    });
}

}  // namespace
