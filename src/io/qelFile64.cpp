// The 64-bit file: one unbuffered descriptor of the run time, in binary mode,
// with 64-bit seek and tell; and the translation of its open flags into the
// arguments of CreateFileA.
#include "io/qelFile64.h"

#include <qelkit/qelcore.h>

#include "platform/platform.h"

namespace {
namespace platform = qelkit::platform;

struct OpenMode {
    uint32_t flags;
    uint32_t permission;
};

// The run time's open flags and permissions for each open flag (binary and
// random access throughout).
using namespace platform;
constexpr OpenMode kRead{kOpenBinary | kOpenRandom | kOpenReadOnly, kPermissionRead};  // must exist
constexpr OpenMode kWrite{kOpenBinary | kOpenRandom | kOpenWriteOnly | kOpenCreate | kOpenTruncate, kPermissionWrite};
constexpr OpenMode kReadWrite{kOpenBinary | kOpenRandom | kOpenReadWrite,
                              kPermissionRead | kPermissionWrite};  // must exist
// Chosen when none of the bits 1, 2 and 4 is set: reading only, and without the kOpenRandom the
// other three carry.
constexpr OpenMode kDefault{kOpenBinary | kOpenReadOnly, 0};
static_assert(kRead.flags == 0x8010 && kWrite.flags == 0x8311 && kReadWrite.flags == 0x8012,
              "the run time's values, as programs built on them expect");

constexpr OpenMode openMode(uint32_t flags) {
    // The lowest set bit wins and the bits do not combine: 3 opens for reading only, and 6 takes
    // kWrite, which creates or truncates. Reading and writing together needs 4 alone.
    return (flags & 1) ? kRead : (flags & 2) ? kWrite : (flags & 4) ? kReadWrite : kDefault;
}

// The platform returns the transferred count as an int32_t with negative values for failure, so a
// larger request could not be told from an error.
constexpr uint32_t kMaxTransfer = 0x7FFFFFFF;
}  // namespace

extern "C" {

QEL_FILE64* QELAPI qelAllocFile64(uint32_t flags, const char* path) {
    auto* file = static_cast<QEL_FILE64*>(qelAllocate(sizeof(QEL_FILE64)));
    if (file == nullptr) return nullptr;
    // qelFile64Open closes any handle other than -1, so the record must say "closed" before its
    // first open, or a descriptor belonging to someone else could be shut.
    file->mHandle = -1;
    if (QELKIT_FAILED(qelFile64Open(file, flags, path))) {
        // A failed open has left mHandle at -1, so there is no descriptor to close and releasing
        // the record is enough.
        qelFree(&file);
        return nullptr;
    }
    return file;
}

QEL_FILE64* QELAPI qelAllocFile64OverDescriptor(int32_t descriptor) {
    auto* file = static_cast<QEL_FILE64*>(qelAllocate(sizeof(QEL_FILE64)));
    if (file != nullptr) file->mHandle = descriptor;
    return file;
}

QEL_RESULT QELAPI qelFreeFile64(QEL_FILE64** ppFile) {
    if (ppFile == nullptr || *ppFile == nullptr) return eqelFailed;
    // The result of the close is ignored: the record is released either way.
    if ((*ppFile)->mHandle != -1) qelFile64Close(*ppFile);
    return qelFree(ppFile);
}

QEL_RESULT QELAPI qelFile64Open(QEL_FILE64* file, uint32_t flags, const char* path) {
    if (file == nullptr) return eqelArgumentError;
    // Reopening gives up the old descriptor before the path is looked at, so a null path or a
    // failed open leaves the record closed, not on its former file.
    if (file->mHandle != -1) qelFile64Close(file);
    if (path == nullptr) return eqelFailed;
    const OpenMode mode = openMode(flags);
    file->mHandle = platform::descriptorOpen(path, mode.flags, mode.permission);
    if (file->mHandle < 0) {
        // Any negative result becomes -1, the one value the other functions test for "closed".
        file->mHandle = -1;
        return eqelFailed;
    }
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFile64Close(QEL_FILE64* file) {
    if (file->mHandle == -1) return eqelFailed;
    platform::descriptorClose(file->mHandle);
    // Forgetting the number matters because the system may give it to the next file opened; a
    // second close then fails and does not shut that file.
    file->mHandle = -1;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFile64Read(QEL_FILE64* file, void* buf, uint32_t count, uint32_t* pRead) {
    // A failed read stores a count of 0, not the previous call's.
    if (pRead) *pRead = 0;
    if (count > kMaxTransfer) return eqelArgumentError;
    platform::DescriptorError error = platform::DescriptorError::none;
    const int32_t n = platform::descriptorRead(file->mHandle, buf, count, &error);
    // A bad descriptor is reported apart, as eqelLogicError, since it points to misuse of the
    // record and not to a failing device. A count of 0 is a success, so callers notice the end of
    // the file by *pRead.
    if (n < 0) return error == platform::DescriptorError::badDescriptor ? eqelLogicError : eqelFailed;
    if (pRead) *pRead = static_cast<uint32_t>(n);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFile64Write(QEL_FILE64* file, const void* data, uint32_t count,
                                 uint32_t* pWritten) {
    if (count > kMaxTransfer) return eqelArgumentError;
    const int32_t n = platform::descriptorWrite(file->mHandle, data, count);
    if (n < 0) return eqelFailed;
    // A short write is also a success: callers that need every byte compare this count and go on
    // with the rest, as writeAll does. On failure *pWritten keeps its old value.
    if (pWritten) *pWritten = static_cast<uint32_t>(n);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFile64Seek(QEL_FILE64* file, uint32_t low, uint32_t high, uint32_t origin) {
    // The halves form one signed offset, so backward moves are possible: high 0xFFFFFFFF with low
    // 0xFFFFFFF0 is -16.
    const auto offset = static_cast<int64_t>((uint64_t(high) << 32) | low);
    return platform::descriptorSeek(file->mHandle, offset, origin) ? eqelSucceeded : eqelFailed;
}

QEL_RESULT QELAPI qelFile64Tell(QEL_FILE64* file, uint64_t* pPosition) {
    uint64_t position = 0;
    // On failure *pPosition is left untouched.
    if (!platform::descriptorTell(file->mHandle, &position)) return eqelFailed;
    if (pPosition) *pPosition = position;
    return eqelSucceeded;
}

int32_t QELAPI qelFile64EOF(QEL_FILE64* file) { return platform::descriptorEOF(file->mHandle); }

void QELCAPI qel_to_CreateFile_arg_data(QEL_CREATEFILE_ARGS* args, uint32_t flags) {
    constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
    constexpr uint32_t kShareRead = 1, kCreateAlways = 2, kOpenExisting = 3;
    constexpr uint32_t kNormal = 0x80;
    *args = QEL_CREATEFILE_ARGS{};
    args->dwFlagsAndAttributes = kNormal;
    // Unlike openMode, the bits combine here: 3 asks for both accesses on an existing file, 2
    // alone creates or truncates, 6 writes to an existing file, and 4 alone asks for no access but
    // still wants the file to exist. With 0 the creation disposition stays 0.
    const bool read = flags & 1, write = flags & 2, mustExist = flags & 4;
    if (read) args->dwDesiredAccess |= kGenericRead;
    if (write) args->dwDesiredAccess |= kGenericWrite;
    // Others may read the file while it is open, but not write to it; without bit 1 or 2 nothing
    // is shared.
    if (read || write) args->dwShareMode = kShareRead;
    // Writing alone creates or truncates; reading, or bit 4, needs the file to exist.
    if (write && !read && !mustExist) args->dwCreationDisposition = kCreateAlways;
    else if (read || write || mustExist) args->dwCreationDisposition = kOpenExisting;
}

}  // extern "C"
