// The fatal-error report: report text, the append to ERROR_TEMP.txt, the cut of
// long messages and the exit status, on both platforms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdio>
#include <string>

#include "qeltest.h"

namespace {

using FatalReport = qeltest::FatalReportTest;
using qeltest::asWrittenInTextMode;
using qeltest::fatalReportShows;
using qeltest::kFatalExitStatus;

std::string report(const std::string& cond, const std::string& file, int line, const std::string& msg) {
    return "QELKIT_ASSERT(" + cond + "):\nfile:" + file + " / \n line:" + std::to_string(line) +
           " / \n message: " + msg;
}

TEST_F(FatalReport, ExactTextAppendedAndExitStatus) {
    qeltest::writeFile("ERROR_TEMP.txt", "earlier\n");
    const std::string expected = report("NULL==p", "qelLZW.cpp", 42, "code 7\n");
    EXPECT_EXIT(qelErrorMessage("NULL==p", "qelLZW.cpp", 42, "code %d\n", 7),
                ::testing::ExitedWithCode(kFatalExitStatus), fatalReportShows(expected));
    EXPECT_EQ(reportFile(), "earlier\n" + asWrittenInTextMode(expected));
}

TEST_F(FatalReport, NullMessageAndSuccessiveReports) {
    const std::string one = report("len != len2", "qelMD5.cpp", 1, "No message\n");
    const std::string two = report("x", "f", -3, "No message\n");
    EXPECT_EXIT(qelErrorMessage("len != len2", "qelMD5.cpp", 1, nullptr),
                ::testing::ExitedWithCode(kFatalExitStatus), fatalReportShows(one));
    EXPECT_EXIT(qelErrorMessage("x", "f", -3, nullptr), ::testing::ExitedWithCode(kFatalExitStatus), fatalReportShows(two));
    EXPECT_EQ(reportFile(), asWrittenInTextMode(one + two));
}

TEST_F(FatalReport, LongMessageIsCutTo1023Characters) {
    const std::string longText(1500, 'm');
    const std::string expected = report("c", "f.cpp", 9, std::string(1023, 'm'));
    EXPECT_EXIT(qelErrorMessage("c", "f.cpp", 9, "%s", longText.c_str()),
                ::testing::ExitedWithCode(kFatalExitStatus), fatalReportShows(expected));
    EXPECT_EQ(reportFile(), asWrittenInTextMode(expected));
}

TEST_F(FatalReport, ReportWithoutWritableFileStillExits) {
    // A directory named like the report file cannot be opened for appending.
    std::filesystem::create_directories("ERROR_TEMP.txt");
    EXPECT_EXIT(qelErrorMessage("c", "f", 1, nullptr), ::testing::ExitedWithCode(kFatalExitStatus),
                fatalReportShows(report("c", "f", 1, "No message\n")));
}

TEST_F(FatalReport, PrimeOutsideItsDomainIsAFailedCheck) {
    EXPECT_EXIT(qelPrime79(80), ::testing::ExitedWithCode(kFatalExitStatus),
                fatalReportShows("QELKIT_ASSERT(n > 79):\nfile:qelMath.cpp / \n line:"));
    EXPECT_THAT(reportFile(), ::testing::StartsWith(asWrittenInTextMode("QELKIT_ASSERT(n > 79):\nfile:qelMath.cpp / \n")));
}

}  // namespace
