// Environment queries: Windows version family, MMX, path separators.
#include <qelkit/qelcore.h>

#include "platform/platform.h"

#include "core/qelCpuFeatures.h"

extern "C" {

// Reduces the platform's version record to a small family code, from which the 9x test and its
// negation, the NT test, are derived. The record is queried anew on each call, and -1 stands for a
// failed query or an unmatched 9x version. The MMX and path helpers do not depend on that code.
int32_t QELAPI qelGetOSVersion(void) {
    qelkit::platform::VersionInfo v{};
    if (!qelkit::platform::queryVersion(&v)) return -1;
    switch (v.platformId) {
        case 0:
            return 1;  // Win32s
        case 1:        // the 9x family
            if (v.major <= 3 && v.minor == 51) return 2;
            if (v.major < 4) return -1;
            // Minor numbers part the 4.x versions: 4.0 gives 4, 4.10 gives 5 and 4.90 gives 7.
            if (v.minor < 10) return 4;
            if (v.minor < 90) return 5;
            return 7;
        default:
            if (v.major <= 3 && v.minor == 51) return 2;
            return -2;  // the NT family, whatever its version
    }
}

int32_t QELCAPI qelIsOS9x(void) {
    const int32_t v = qelGetOSVersion();
    return v == 4 || v == 5 || v == 7;
}

int32_t QELCAPI qelIsOSNT(void) { return !qelIsOS9x(); }

int32_t QELAPI qelIsMMX(void) { return qelkit::cpuHas(qelkit::kCpuMmx); }

const char* QELAPI qelGetPathSep(void) { return "\\/"; }

// Exactly length characters are examined, so a zero byte does not end the scan, and a length of 0
// gives 1.
int32_t QELAPI qelIsNativePathString(const char* text, uint32_t length) {
    if (text == nullptr) return eqelFailed;
    for (uint32_t i = 0; i < length; ++i) {
        switch (text[i]) {
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                return 0;
            default:
                break;
        }
    }
    return 1;
}

}  // extern "C"
