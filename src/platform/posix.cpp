// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <time.h>
#include <errno.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelkit::platform {

// Like the Windows debugger output, syslog's debug level is out of sight unless
// somebody looks for it.
void debugOutput(const char* text) { syslog(LOG_USER | LOG_DEBUG, "%s", text); }

void presentFatalReport(const char*, const char* report) {
    fputs(report, stderr);
    fputc('\n', stderr);
    fflush(stderr);
}

void sleepMilliseconds(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool queryMemoryStatus(MemoryStatus* status) {
    struct sysinfo si;
    if (sysinfo(&si) != 0) return false;
    status->totalPhysical = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    status->availablePhysical = static_cast<uint64_t>(si.freeram) * si.mem_unit;
    return true;
}

// POSIX systems are reported as the NT family, with the kernel's major and minor
// release numbers.
bool queryVersion(VersionInfo* info) {
    struct utsname u;
    if (uname(&u) != 0) return false;
    info->platformId = 2;
    char* end = nullptr;
    info->major = static_cast<uint32_t>(strtoul(u.release, &end, 10));
    info->minor = (end && *end == '.') ? static_cast<uint32_t>(strtoul(end + 1, nullptr, 10)) : 0;
    return true;
}

void* loadLibrary(const char* fileName) { return dlopen(fileName, RTLD_NOW | RTLD_LOCAL); }

void* findSymbol(void* module, const char* name) { return dlsym(module, name); }

bool unloadLibrary(void* module) { return dlclose(module) == 0; }

// ---- files

bool queryFileStatus(const char* path, FileStatus* status) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    status->isDirectory = S_ISDIR(st.st_mode);
    status->size = static_cast<uint64_t>(st.st_size);
    return true;
}

// No wildcard search here: the path names one entry, and its status gives the size.
bool queryFirstMatchSize(const char* path, uint64_t* size) {
    FileStatus status;
    if (!queryFileStatus(path, &status)) return false;
    *size = status.size;
    return true;
}

bool setCurrentDirectory(const char* path) { return chdir(path) == 0; }

uint32_t getCurrentDirectory(char* buf, uint32_t size) {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return 0;
    const size_t length = strlen(cwd);
    uint32_t result;
    if (length >= 0xFFFFFFFFu) {
        result = 0;
    } else if (length < size) {
        memcpy(buf, cwd, length + 1);
        result = static_cast<uint32_t>(length);
    } else {
        result = static_cast<uint32_t>(length + 1);
    }
    free(cwd);
    return result;
}

namespace {
// The Windows run time's open flags and permissions (see platform.h).
constexpr uint32_t kWinWriteOnly = 0x0001, kWinReadWrite = 0x0002, kWinAppend = 0x0008,
                   kWinRandom = 0x0010, kWinCreate = 0x0100, kWinTruncate = 0x0200,
                   kWinExclusive = 0x0400;
constexpr uint32_t kWinPermWrite = 0x0080, kWinPermRead = 0x0100;
}  // namespace

// Binary mode is the only mode here. Windows files are always readable and
// _S_IWRITE only means "not read-only", so a created file gets 0666 (0444
// without _S_IWRITE), less the umask.
int32_t descriptorOpen(const char* path, uint32_t flags, uint32_t permission) {
    int oflag = (flags & kWinReadWrite) ? O_RDWR : (flags & kWinWriteOnly) ? O_WRONLY : O_RDONLY;
    if (flags & kWinAppend) oflag |= O_APPEND;
    if (flags & kWinCreate) oflag |= O_CREAT;
    if (flags & kWinTruncate) oflag |= O_TRUNC;
    if (flags & kWinExclusive) oflag |= O_EXCL;
    const mode_t mode = (permission & kWinPermWrite) ? 0666 : (permission & kWinPermRead) ? 0444 : 0;
    int fd;
    do {
        fd = open(path, oflag, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // The Windows run time refuses to open a directory; so do we.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    if (flags & kWinRandom) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return fd;
}

bool descriptorClose(int32_t fd) { return fd >= 0 && close(fd) == 0; }

int32_t descriptorRead(int32_t fd, void* buf, uint32_t count, DescriptorError* error) {
    ssize_t n;
    do {
        n = read(fd, buf, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *error = errno == EBADF ? DescriptorError::badDescriptor : DescriptorError::other;
        return -1;
    }
    *error = DescriptorError::none;
    return static_cast<int32_t>(n);
}

int32_t descriptorWrite(int32_t fd, const void* data, uint32_t count) {
    ssize_t n;
    do {
        n = write(fd, data, count);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

bool descriptorSeek(int32_t fd, int64_t offset, uint32_t origin) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin > 2) return false;
    return lseek(fd, static_cast<off_t>(offset), whence[origin]) != static_cast<off_t>(-1);
}

bool descriptorTell(int32_t fd, uint64_t* position) {
    const off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0) return false;
    *position = static_cast<uint64_t>(here);
    return true;
}

int32_t descriptorEOF(int32_t fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    const off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    return here == st.st_size ? 1 : 0;
}

// ---- semi-real random generator

uint64_t performanceCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// TMPDIR when it names an absolute directory, as POSIX tools take it; /tmp
// otherwise.
uint32_t tempPath(char* buf, uint32_t length) {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] != '/') dir = "/tmp";
    size_t n = strlen(dir);
    while (n > 1 && dir[n - 1] == '/') --n;
    const size_t total = n + (dir[n - 1] == '/' ? 0 : 1);  // with the trailing separator
    if (total >= 0xFFFFFFFFu) return 0;
    if (total + 1 > length) return static_cast<uint32_t>(total + 1);
    memcpy(buf, dir, n);
    if (total > n) buf[n] = '/';
    buf[total] = '\0';
    return static_cast<uint32_t>(total);
}

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

}  // namespace qelkit::platform
