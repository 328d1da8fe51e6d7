// The directory search record over the platform's enumeration: start with a
// pattern, step through the entries, ask each for its name, kind and size.
#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>

#include <cstring>

#include "platform/platform.h"

namespace {
namespace platform = qelkit::platform;

// entryOf hands the public mFindData to the platform as a FindEntry, so the two must stay the same
// shape. Only the total size is checked here: a field moved or retyped in one must be changed in
// the other as well.
static_assert(sizeof(QEL_FIND_DATA) == sizeof(platform::FindEntry), "one layout for the entry");

constexpr intptr_t kClosed = platform::kInvalidFind;
constexpr uint32_t kDirectory = platform::kAttributeDirectory, kNormal = platform::kAttributeNormal,
                   kReadOnly = platform::kAttributeReadOnly;

platform::FindEntry* entryOf(QEL_FINDFILE* ff) {
    return reinterpret_cast<platform::FindEntry*>(&ff->mFindData);
}

bool isDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// A handle from the platform: neither the new record's 0 nor a closed one.
bool isOpen(const QEL_FINDFILE* ff) { return ff->mHandle != kClosed && ff->mHandle != 0; }

}  // namespace

extern "C" {

QEL_FINDFILE* QELAPI qelAllocFindFile(void) {
    // mHandle is not set here; isOpen counts on a new record holding 0, which it treats as not
    // open.
    return static_cast<QEL_FINDFILE*>(qelAllocate(sizeof(QEL_FINDFILE)));
}

QEL_RESULT QELAPI qelFreeFindFile(QEL_FINDFILE** ppFind) {
    if (ppFind == nullptr) return eqelFailed;
    // Releases the record alone. A search still open is ended by qelFindClose beforehand, while
    // the handle is still at hand.
    return qelFree(ppFind);
}

QEL_RESULT QELAPI qelFindFirstFile(QEL_FINDFILE* ff, const char* searchPath) {
    if (ff == nullptr || searchPath == nullptr) return eqelFailed;
    // Success already fills mFindData with the first entry, so a loop uses the entry before it
    // calls qelFindNextFile. The new handle replaces the old one, so a record is closed before it
    // starts another search.
    ff->mHandle = platform::findFirst(searchPath, entryOf(ff));
    return ff->mHandle == kClosed ? eqelFailed : eqelSucceeded;
}

QEL_RESULT QELAPI qelFindNextFile(QEL_FINDFILE* ff) {
    if (ff == nullptr || !isOpen(ff)) return eqelFailed;
    switch (platform::findNext(ff->mHandle, entryOf(ff))) {
        case platform::FindResult::found: return eqelSucceeded;
        // Running out of entries leaves the handle open; the caller still ends the search with
        // qelFindClose.
        case platform::FindResult::noMoreFiles: return eqelEndOfStream;
        default: return eqelFailed;
    }
}

QEL_RESULT QELAPI qelFindClose(QEL_FINDFILE* ff) {
    if (ff == nullptr || !isOpen(ff)) return eqelFailed;
    platform::findClose(ff->mHandle);
    // Makes isOpen false, so a second close or a further step fails here and does not hand the
    // platform a dead handle.
    ff->mHandle = kClosed;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFindFileGetFileName(const QEL_FINDFILE* ff, char* buf, uint32_t size) {
    if (ff == nullptr || buf == nullptr) return eqelFailed;
    const char* name = ff->mFindData.cFileName;
    const size_t n = strnlen(name, sizeof ff->mFindData.cFileName);
    // Length 0 means no entry has been filled in; a length equal to the array means no terminator
    // was found within it.
    if (n == 0 || n == sizeof ff->mFindData.cFileName) return eqelFailed;
    return qel_strcpy(buf, size, name, static_cast<uint32_t>(n));
}

int32_t QELAPI qelFindFileIsFolder(const QEL_FINDFILE* ff) {
    // "." and ".." are directories too, but count as 0 here, so a walk that descends into each
    // folder does not loop on itself or climb to its parent.
    return (ff->mFindData.dwFileAttributes & kDirectory) != 0 && !isDotName(ff->mFindData.cFileName);
}

int32_t QELAPI qelFindFileIsDot(const QEL_FINDFILE* ff) { return isDotName(ff->mFindData.cFileName); }

int32_t QELAPI qelFindFileIsNormalFile(const QEL_FINDFILE* ff) {
    // The masked attribute bit itself, not 0 or 1: compare with 0, not with 1.
    return static_cast<int32_t>(ff->mFindData.dwFileAttributes & kNormal);
}

int32_t QELAPI qelFindFileIsReadOnly(const QEL_FINDFILE* ff) {
    return static_cast<int32_t>(ff->mFindData.dwFileAttributes & kReadOnly);
}

void QELAPI qelFindFileSize(const QEL_FINDFILE* ff, uint32_t* pHigh, uint32_t* pLow) {
    // The size is high * 2^32 + low: high 1 and low 5 mean 4 GiB and 5 bytes. Either pointer may
    // be null.
    if (pHigh) *pHigh = ff->mFindData.nFileSizeHigh;
    if (pLow) *pLow = ff->mFindData.nFileSizeLow;
}

}  // extern "C"
