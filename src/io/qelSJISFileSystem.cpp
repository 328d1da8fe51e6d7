// Operations on named files with Shift-JIS paths: directory creation level by
// level, copying, removal, renaming, empty files, comparison, and moving a
// memory block to or from a file.
#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>
#include <qelkit/qelthread.h>

#include <cstdio>
#include <cstring>

#include "core/qelScan.h"
#include "io/qelSJIS.h"
#include "platform/platform.h"

namespace {
namespace platform = qelkit::platform;
using qelkit::sjis::isLead;
using qelkit::sjis::isTrail;

constexpr uint32_t kFallbackBlock = 262144;
constexpr uint32_t kCompareStep = 53248;
constexpr uint32_t kStreamFlags = 0x44;

// The 64-bit size of a file; 0 when it cannot be had.
uint64_t fileSize64(const char* path) {
    uint32_t high = 0, low = 0;
    return qelFileSize64(path, &high, &low) ? (uint64_t(high) << 32) | low : 0;
}

// qelFileExist, and where the run time's status call misreads a name, the
// directory search, which reads it right: Wine's status call takes a name
// whose last byte is the 0x5C of a double-byte character (0x83 0x5C) for one
// with a trailing separator and does not find it. The guards that refuse to
// overwrite a file depend on this answer.
bool foundAsFile(const char* path) {
    if (path == nullptr || std::strpbrk(path, "*?") != nullptr) return false;
    platform::FindEntry entry;
    const intptr_t search = platform::findFirst(path, &entry);
    if (search == platform::kInvalidFind) return false;
    platform::findClose(search);
    return (entry.attributes & platform::kAttributeDirectory) == 0;
}

bool fileExists(const char* path) { return qelFileExist(path) || foundAsFile(path); }

// A plain file that can be read to its end: what a copy or a comparison
// takes. A device or a pipe has no end to reach, and a missing source must
// not cost the destination its content.
// The directory search answers only for the names the status call misreads:
// it also "finds" device names such as NUL under Wine.
bool regularFile(const char* path) {
    if (path == nullptr) return false;
    platform::FileStatus status{};
    if (platform::queryFileStatus(path, &status)) return status.isRegular;
    const size_t n = std::strlen(path);
    const bool endsInSecondByte5C = n != 0 && path[n - 1] == '\\' && !qelIsTailPathSep(path, uint32_t(n));
    return endsInSecondByte5C && foundAsFile(path);
}

// Closes an output file and tells whether everything written reached it.
bool closeWritten(FILE* file) { return std::fclose(file) == 0; }

// The copy proper, between files just opened: count bytes in blocks of the
// buffer's size, with the progress after each block and once more after the
// rest. Without a callback nobody watches the blocks, and the platform moves
// the whole file in one transfer.
int32_t copyBlocks(FILE* in, FILE* out, uint64_t total, uint8_t* buf, uint32_t block,
                   QEL_FILECOPY_CALLBACK callback, void* userData) {
    if (callback == nullptr) return platform::copyFileBlock(in, out, buf, block, total) ? 1 : 0;
    // Both progress words stay 32-bit: beyond that they count KiB (MiB, ...).
    unsigned shift = 0;
    while ((total >> shift) > 0xFFFFFFFFu) shift += 10;
    QEL_FILECOPY_PROGRESS progress = {static_cast<uint32_t>(total >> shift), 0};
    uint64_t copied = 0;
    const uint64_t blocks = total / block;
    const uint32_t rest = static_cast<uint32_t>(total % block);
    for (uint64_t b = 0; b < blocks; ++b) {
        if (!platform::copyFileBlock(in, out, buf, block, block)) return 0;
        copied += block;
        progress.mCopied = static_cast<uint32_t>(copied >> shift);
        if (callback(&progress, userData) == 0) return 0;
    }
    if (rest != 0 && !platform::copyFileBlock(in, out, buf, block, rest)) return 0;
    copied += rest;
    progress.mCopied = static_cast<uint32_t>(copied >> shift);
    return callback(&progress, userData) == 0 ? 0 : 1;
}

int32_t copyFile(const char* dst, const char* src, uint8_t* buf, uint32_t block, int32_t overwrite,
                 QEL_FILECOPY_CALLBACK callback, void* userData) {
    if (!regularFile(src)) return 0;
    // The whole 64-bit size: a source of 4 GiB or more is copied whole.
    const uint64_t total = fileSize64(src);
    if (overwrite == 0 && fileExists(dst)) return 0;
    // Opening the destination for writing would empty the source first.
    if (platform::sameFile(src, dst)) return 0;
    if (total == 0) return qelCreateEmptyFile(dst);
    FILE* in = qelFOpen(src, "rb");
    if (in == nullptr) return 0;
    FILE* out = qelFOpen(dst, "wb");
    if (out == nullptr) {
        qelFClose(&in);
        return 0;
    }
    int32_t result;
    if (total < block) {
        // One read and one write, without progress.
        const uint32_t n = static_cast<uint32_t>(total);
        result = std::fread(buf, 1, n, in) == n && std::fwrite(buf, 1, n, out) == n;
    } else {
        result = copyBlocks(in, out, total, buf, block, callback, userData);
    }
    qelFClose(&in);
    if (!closeWritten(out)) result = 0;
    return result;
}

bool isSpecial(uint8_t c) {
    return c != 0 && std::strchr("\\/*?\"<>|:", c) != nullptr;
}

}  // namespace

extern "C" {

int32_t QELAPI qelFileRemove(const char* path) {
    return path != nullptr && platform::removeFile(path);
}

int32_t QELAPI qelFileRename(const char* oldPath, const char* newPath) {
    return oldPath != nullptr && newPath != nullptr && platform::renameFile(oldPath, newPath);
}

int32_t QELAPI qelCreateZeroByteFile(const char* path, int32_t overwrite) {
    if (path == nullptr) return 0;
    if (fileExists(path) && overwrite != 1) return 0;
    FILE* file = qelFOpen(path, "wb");
    if (file == nullptr) return 0;
    return closeWritten(file);
}

int32_t QELAPI qelFileCopy(const char* dst, const char* src, int32_t overwrite) {
    return qelFileCopyEx(dst, src, 65536, overwrite, 0, nullptr, nullptr);
}

int32_t QELAPI qelFileCopyEx(const char* dst, const char* src, uint32_t blockSize, int32_t overwrite,
                             int32_t useLock, QEL_FILECOPY_CALLBACK callback, void* userData) {
    if (dst == nullptr || src == nullptr) return 0;
    uint32_t block = blockSize < 1024 ? 1024 : blockSize;
    auto* buf = static_cast<uint8_t*>(qelAllocateFast(block));
    if (buf == nullptr) {
        block = kFallbackBlock;
        buf = static_cast<uint8_t*>(qelAllocateFast(block));
        if (buf == nullptr) return 0;
    }
    QEL_THREAD_LOCK* lock = nullptr;
    if (useLock) {
        lock = qelAllocThreadLock();
        if (lock == nullptr) {
            qelFree(&buf);
            return 0;
        }
        qelThreadLock_Lock(lock);
    }
    const int32_t result = copyFile(dst, src, buf, block, overwrite, callback, userData);
    if (lock != nullptr) {
        qelThreadLock_Unlock(lock);
        qelFreeThreadLock(&lock);
    }
    qelFree(&buf);
    return result;
}

// Levels are assembled in a work buffer and made one by one. A byte is the
// second byte of a double-byte character when the character before it
// started with a lead byte (tracked from the start, so a lead byte that is
// itself a second byte does not claim the byte after it). Every separator
// comes out as the system's.
QEL_RESULT QELAPI qelCreateDirectory(const char* path) {
    if (path == nullptr) return eqelArgumentError;
    const size_t n = std::strlen(path);
    if (n > 260) return eqelFailed;
    if (n == 0) return eqelArgumentError;
    char buf[522] = {};
    const auto* p = reinterpret_cast<const uint8_t*>(path);
    // On POSIX a full path starts at the root, which is kept and not made,
    // as the root X:\ of a drive is on Windows.
    const bool root = !platform::kDrivePaths && (p[0] == '/' || p[0] == '\\');
    if (root)
        buf[0] = platform::kSeparator;
    else if (isLead(p[0]) || !isSpecial(p[0]))
        buf[0] = static_cast<char>(p[0]);
    if (n == 1) {
        if (buf[0] != 0 && !root) platform::createDirectory(buf);
        return eqelSucceeded;
    }
    bool pairOpen = isLead(p[0]) && isTrail(p[1]);
    for (size_t i = 1; i < n; ++i) {
        const uint8_t c = p[i];
        if (pairOpen) {
            buf[i] = static_cast<char>(c);
            pairOpen = false;
            continue;
        }
        pairOpen = isLead(c) && i + 1 < n && isTrail(p[i + 1]);
        if (c == '\\' || c == '/') {
            if (buf[i - 1] == ':') {
                buf[i] = static_cast<char>(c);  // a drive root: nothing to make
                continue;
            }
            buf[i] = 0;
            if (!platform::createDirectory(buf)) return eqelFailed;
            buf[i] = platform::kSeparator;
            if (i == n - 1) return eqelSucceeded;
            continue;
        }
        if (c == ':') {
            if (i != 1) return eqelFailed;
        } else if (isSpecial(c)) {
            return eqelFailed;
        }
        buf[i] = static_cast<char>(c);
    }
    return platform::createDirectory(buf) ? eqelSucceeded : eqelFailed;
}

QEL_RESULT QELAPI qelFileBinaryCompare(const char* path1, const char* path2) {
    if (!regularFile(path1) || !regularFile(path2)) return eqelArgumentError;
    uint32_t high1 = 0, low1 = 0, high2 = 0, low2 = 0;
    if (!qelFileSize64(path1, &high1, &low1) || !qelFileSize64(path2, &high2, &low2))
        return eqelArgumentError;
    if (high1 != high2 || low1 != low2) return eqelFailed;
    QEL_STREAM* a = qelAllocStreamFileType(kStreamFlags, path1, "rb");
    QEL_STREAM* b = qelAllocStreamFileType(kStreamFlags, path2, "rb");
    uint8_t* bufA = nullptr;
    uint8_t* bufB = nullptr;
    QEL_RESULT result;
    if (a == nullptr || b == nullptr) {
        result = eqelLogicError;
    } else if ((bufA = static_cast<uint8_t*>(qelAllocateFast(kCompareStep))) == nullptr ||
               (bufB = static_cast<uint8_t*>(qelAllocateFast(kCompareStep))) == nullptr) {
        result = eqelOutOfMemory;
    } else {
        for (;;) {
            uint32_t gotA = 0, gotB = 0;
            qelStreamRead(a, bufA, kCompareStep, &gotA);
            qelStreamRead(b, bufB, kCompareStep, &gotB);
            if (qelStreamError(a) || qelStreamError(b)) {
                result = eqelLogicError;
                break;
            }
            // Equal sizes give equal counts; a file that changed meanwhile may not.
            if (gotA != gotB || !qelkit::bytesEqual(bufA, bufB, gotA)) {
                result = eqelFailed;
                break;
            }
            const bool endA = qelStreamEOF(a) != 0, endB = qelStreamEOF(b) != 0;
            if (endA && endB) {
                result = eqelSucceeded;
                break;
            }
            if (endA != endB) {
                result = eqelLogicError;
                break;
            }
        }
    }
    if (bufA) qelFree(&bufA);
    if (bufB) qelFree(&bufB);
    if (a) qelFreeStream(&a);
    if (b) qelFreeStream(&b);
    return result;
}

QEL_RESULT QELAPI qelMemoryToFile(const char* path, const void* data, uint32_t size, uint32_t flags) {
    if (path == nullptr || (data == nullptr && size != 0)) return eqelArgumentError;
    if ((flags & 1) == 0 && fileExists(path)) return eqelArgumentError;
    QEL_STREAM* s = qelAllocStreamFileType(kStreamFlags, path, "wb");
    if (s == nullptr) return eqelFailed;
    // The buffered-file write moves the whole block or reports why not.
    QEL_RESULT r = size == 0 ? eqelSucceeded : qelStreamWriteWithWriteSize(s, data, size, nullptr);
    // What the stream still buffers must reach the file too.
    if (qelStreamFlush(s) != eqelSucceeded) r = eqelFailed;
    qelFreeStream(&s);
    return r == eqelSucceeded ? eqelSucceeded : eqelFailed;
}

QEL_RESULT QELAPI qelFileToMemory(const char* path, void* buf, uint32_t size) {
    uint32_t high = 0, low = 0;
    if (path == nullptr || !qelFileSize64(path, &high, &low)) return eqelFileNotFound;
    if (high != 0 || low > size) return eqelBufferTooSmall;
    if (buf == nullptr && low != 0) return eqelArgumentError;
    QEL_STREAM* s = qelAllocStreamFileType(kStreamFlags, path, "rb");
    if (s == nullptr) return eqelFailed;
    uint32_t got = 0;
    QEL_RESULT r = eqelSucceeded;
    if (low != 0) {
        r = qelStreamRead(s, buf, low, &got);
        if (got == low) r = eqelSucceeded;  // the end may be met exactly
    }
    qelFreeStream(&s);
    return r == eqelSucceeded ? eqelSucceeded : eqelFailed;
}

}  // extern "C"
