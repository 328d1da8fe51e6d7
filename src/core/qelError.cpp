// The fatal-error report and the formatted debug output.
#include <qelkit/qelcore.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {
// Formats printf-style messages into fixed stack buffers and hands them to the platform's debug
// output. The fatal report also goes to a file and to the platform's presentation step, then ends
// the process, so its caller never regains control. The plain debug call returns a result instead.
constexpr char kReportFile[] = "ERROR_TEMP.txt";
constexpr char kNoMessage[] = "No message\n";
constexpr char kReportFormat[] = "QELKIT_ASSERT(%s):\nfile:%s / \n line:%d / \n message: %s";
}  // namespace

extern "C" {

void QELCAPI qelErrorMessage(const char* condition, const char* file, int32_t line,
                             const char* format, ...) {
    char message[1024];
    char report[2048];
    std::memset(message, 0, sizeof message);
    std::memset(report, 0, sizeof report);

    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);  // cut at 1023 characters
        va_end(args);
    } else {
        // The array's size includes its terminator, so the copy is a complete string.
        std::memcpy(message, kNoMessage, sizeof kNoMessage);
    }
    std::snprintf(report, sizeof report, kReportFormat, condition ? condition : "(null)",
                  file ? file : "(null)", static_cast<int>(line), message);

    qelkit::platform::debugOutput(report);

    // Append mode keeps earlier reports. If the file cannot be opened, only the write and the wait
    // are skipped; the report is still presented from memory.
    if (FILE* f = std::fopen(kReportFile, "at")) {
        std::fputs(report, f);
        std::fclose(f);
        // Give the file system a moment before the shell opens the file.
        qelkit::platform::sleepMilliseconds(800);
    }
    qelkit::platform::presentFatalReport(kReportFile, report);
    std::exit(-1);
}

QEL_RESULT QELCAPI qelOutputDebugString(const char* format, ...) {
    if (format == nullptr) return eqelFailed;
    char text[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs: 2047 still fits with its terminator,
    // while 2048 would be cut, so nothing is output.
    if (n < 0 || n > 2047) return eqelFailed;
    qelkit::platform::debugOutput(text);
    return eqelSucceeded;
}

}  // extern "C"
