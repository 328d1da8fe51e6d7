// The fatal-error report: report text, the append to ERROR_TEMP.txt, the cut of
// long messages and the exit status, on both platforms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdio>
#include <string>

#include "qeltest.h"

namespace {

#ifdef _WIN32
const int kExitStatus = -1;
// The report file is opened in text mode: line feeds arrive as CR LF.
std::string asWritten(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
#else
const int kExitStatus = 255;  // exit(-1) as POSIX reports it
std::string asWritten(const std::string& s) { return s; }
#endif

std::string report(const std::string& cond, const std::string& file, int line, const std::string& msg) {
    return "QELKIT_ASSERT(" + cond + "):\nfile:" + file + " / \n line:" + std::to_string(line) +
           " / \n message: " + msg;
}

// On Windows the child of a death test re-runs the test body up to its death
// statement (skipping earlier ones), so the steps before it must give the same
// result when they run twice, and the directory is emptied by the parent only.
class FatalReport : public ::testing::Test {
protected:
    FatalReport()
        : dir_(std::string("death-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          cwd_(dir_.path()) {}
    std::string reportFile() const { return qeltest::readFile(dir_.file("ERROR_TEMP.txt")); }

    qeltest::TempDir dir_;
    qeltest::ScopedCurrentDir cwd_;
};

// What the report shows besides the file: standard error on POSIX, nothing on
// Windows (there the shell and a message box show it).
::testing::Matcher<const std::string&> shown(const std::string& text) {
#ifdef _WIN32
    (void)text;
    return ::testing::_;
#else
    return ::testing::HasSubstr(text);
#endif
}

TEST_F(FatalReport, ExactTextAppendedAndExitStatus) {
    qeltest::writeFile("ERROR_TEMP.txt", "earlier\n");
    const std::string expected = report("NULL==p", "qelLZW.cpp", 42, "code 7\n");
    EXPECT_EXIT(qelErrorMessage("NULL==p", "qelLZW.cpp", 42, "code %d\n", 7),
                ::testing::ExitedWithCode(kExitStatus), shown(expected));
    EXPECT_EQ(reportFile(), "earlier\n" + asWritten(expected));
}

TEST_F(FatalReport, NullMessageAndSuccessiveReports) {
    const std::string one = report("len != len2", "qelMD5.cpp", 1, "No message\n");
    const std::string two = report("x", "f", -3, "No message\n");
    EXPECT_EXIT(qelErrorMessage("len != len2", "qelMD5.cpp", 1, nullptr),
                ::testing::ExitedWithCode(kExitStatus), shown(one));
    EXPECT_EXIT(qelErrorMessage("x", "f", -3, nullptr), ::testing::ExitedWithCode(kExitStatus), shown(two));
    EXPECT_EQ(reportFile(), asWritten(one + two));
}

TEST_F(FatalReport, LongMessageIsCutTo1023Characters) {
    const std::string longText(1500, 'm');
    const std::string expected = report("c", "f.cpp", 9, std::string(1023, 'm'));
    EXPECT_EXIT(qelErrorMessage("c", "f.cpp", 9, "%s", longText.c_str()),
                ::testing::ExitedWithCode(kExitStatus), shown(expected));
    EXPECT_EQ(reportFile(), asWritten(expected));
}

TEST_F(FatalReport, ReportWithoutWritableFileStillExits) {
    // A directory named like the report file cannot be opened for appending.
    std::filesystem::create_directories("ERROR_TEMP.txt");
    EXPECT_EXIT(qelErrorMessage("c", "f", 1, nullptr), ::testing::ExitedWithCode(kExitStatus),
                shown(report("c", "f", 1, "No message\n")));
}

TEST_F(FatalReport, PrimeOutsideItsDomainIsAFailedCheck) {
    EXPECT_EXIT(qelPrime79(80), ::testing::ExitedWithCode(kExitStatus),
                shown("QELKIT_ASSERT(n > 79):\nfile:qelMath.cpp / \n line:"));
    EXPECT_THAT(reportFile(), ::testing::StartsWith(asWritten("QELKIT_ASSERT(n > 79):\nfile:qelMath.cpp / \n")));
}

}  // namespace
