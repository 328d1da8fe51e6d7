// New files beside their target, moved onto it when complete.
#include "io/qelFileBeside.h"

#include <qelkit/qelcore.h>

#include <atomic>
#include <cstring>

#include "io/qelFile64.h"
#include "platform/platform.h"

namespace qelkit {

namespace {
std::atomic<testhook::BesideLetters> gLetters{nullptr};
}  // namespace

void testhook::setBesideLetters(BesideLetters letters) { gLetters.store(letters); }

namespace io {

namespace {
namespace platform = qelkit::platform;

constexpr uint32_t kNameLetters = 8;
constexpr uint32_t kAttempts = 64;

// The length of the directory part of path, its last separator included (on
// Windows a drive's colon too); 0 for a bare name.
size_t directoryLength(const char* path) {
    int64_t end = -1;
    if constexpr (platform::kDrivePaths) {
        end = qelSJIS_SearchPathSepLast(path);
        const int32_t colon = qelSJIS_StrChrSearchLast(path, ':');
        if (colon > end) end = colon;
    } else {
        const char* slash = std::strrchr(path, '/');
        if (slash != nullptr) end = slash - path;
    }
    return static_cast<size_t>(end + 1);
}

// Letters and digits of one case: Windows names ignore case.
void randomLetters(char* out, uint32_t n) {
    if (const testhook::BesideLetters letters = gLetters.load(std::memory_order_relaxed)) return letters(out, n);
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    uint8_t bytes[kNameLetters];
    if (!platform::randomBytes(bytes, n)) {
        // The exclusive create keeps the file safe whatever its name; the
        // counter only spreads the names.
        uint64_t x = platform::performanceCounter() * 0x9E3779B97F4A7C15ull ^ platform::processId();
        for (uint32_t i = 0; i < n; ++i, x = x * 6364136223846793005ull + 1442695040888963407ull)
            bytes[i] = static_cast<uint8_t>(x >> 56);
    }
    for (uint32_t i = 0; i < n; ++i) out[i] = kAlphabet[bytes[i] & 31];
}

}  // namespace

QEL_FILE64* createBeside(const char* target, char** partial) {
    *partial = nullptr;
    const size_t dir = directoryLength(target);
    auto* name = static_cast<char*>(qelAllocate(static_cast<uint32_t>(dir + 2 + kNameLetters)));
    if (name == nullptr) return nullptr;
    std::memcpy(name, target, dir);
    name[dir] = '.';
    name[dir + 1 + kNameLetters] = 0;
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        randomLetters(name + dir + 1, kNameLetters);
        bool exists = false;
        const int32_t fd = platform::createPrivateFile(name, &exists);
        if (fd >= 0) {
            QEL_FILE64* file = qelAllocFile64OverDescriptor(fd);
            if (file == nullptr) {
                platform::descriptorClose(fd);
                platform::removeFile(name);
                break;
            }
            *partial = name;
            return file;
        }
        if (!exists) break;  // not a name taken: the folder refuses
    }
    qelFree(&name);
    return nullptr;
}

QEL_STREAM* streamOver(QEL_FILE64* file) {
    auto* stream = static_cast<QEL_STREAM*>(qelAllocate(sizeof(QEL_STREAM)));
    if (stream == nullptr) return nullptr;
    stream->mKind = eqelStreamInitFile64;
    stream->mConvertByteOrder = qelIsLittleEndian() ? 0 : 1;
    stream->mMode = eqelStreamReadFully;
    stream->mObject = file;
    return stream;
}

// The record alone: qelFreeStream would close the borrowed file.
void releaseStreamOver(QEL_STREAM** stream) {
    if (*stream != nullptr) qelFree(stream);
}

QEL_RESULT writeAll(QEL_FILE64* file, const void* data, uint32_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        uint32_t written = 0;
        if (QELKIT_FAILED(qelFile64Write(file, p, n, &written)) || written == 0) return eqelFailed;
        p += written;
        n -= written;
    }
    return eqelSucceeded;
}

QEL_RESULT finishBeside(QEL_FILE64** file, char** partial, const char* target, QEL_RESULT result) {
    if (QELKIT_SUCCEEDED(result) && !platform::takePermissionOf((*file)->mHandle, target)) result = eqelFailed;
    if (!platform::descriptorClose((*file)->mHandle) && QELKIT_SUCCEEDED(result)) result = eqelFailed;
    (*file)->mHandle = -1;
    qelFreeFile64(file);
    if (QELKIT_SUCCEEDED(result) && !platform::replaceFile(*partial, target)) result = eqelFailed;
    if (QELKIT_FAILED(result)) platform::removeFile(*partial);
    qelFree(partial);
    return result;
}

}  // namespace io

}  // namespace qelkit
