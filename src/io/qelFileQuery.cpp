// File and directory queries: existence, sizes and the current directory.
#include <qelkit/qelio.h>

#include "platform/platform.h"

namespace {
namespace platform = qelkit::platform;

// 1: a file, 2: a directory, 0: nothing that can be queried.
int entryKind(const char* path) {
    platform::FileStatus status{};
    // A null path and a failed query look the same to callers: both count as nothing there.
    if (path == nullptr || !platform::queryFileStatus(path, &status)) return 0;
    return status.isDirectory ? 2 : 1;
}
}  // namespace

extern "C" {

int32_t QELAPI qelFileExist(const char* path) { return entryKind(path) == 1; }

int32_t QELAPI qelFolderExist(const char* path) { return entryKind(path) == 2; }

int32_t QELAPI qelFileAndFolderExist(const char* path) { return entryKind(path) != 0; }

uint32_t QELAPI qelFileSize(const char* path) {
    platform::FileStatus status{};
    if (path == nullptr || !platform::queryFileStatus(path, &status)) return 0;
    // Keeps the low 32 bits only: a file of 4 GiB and 5 bytes gives 5. The result 0 may also mean
    // an empty file or a failed query; qelFileSize64 tells these apart.
    return static_cast<uint32_t>(status.size);
}

int32_t QELAPI qelFileSize64(const char* path, uint32_t* pHigh, uint32_t* pLow) {
    uint64_t size = 0;
    // On failure both outputs keep their old values, so the return value has to be checked first.
    if (path == nullptr || !platform::queryFirstMatchSize(path, &size)) return 0;
    if (pHigh) *pHigh = static_cast<uint32_t>(size >> 32);
    if (pLow) *pLow = static_cast<uint32_t>(size);
    return 1;
}

int32_t QELAPI qelSetCurrentDirectory(const char* path) {
    return path != nullptr && platform::setCurrentDirectory(path);
}

int32_t QELAPI qelGetCurrentDirectory(char* buf, uint32_t size) {
    if (buf == nullptr || size == 0) return 0;
    const uint32_t length = platform::getCurrentDirectory(buf, size);
    // A length equal to size would leave no room for the terminator, so only a shorter one counts
    // as a complete path.
    return length > 0 && length < size;
}

}  // extern "C"
