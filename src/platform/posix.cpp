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
#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>

#include "core/qelHeap.h"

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
    status->isRegular = S_ISREG(st.st_mode);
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

// Binary mode is the only mode here. Windows files are always readable and
// _S_IWRITE only means "not read-only", so a created file gets 0666 (0444
// without _S_IWRITE), less the umask.
int32_t descriptorOpen(const char* path, uint32_t flags, uint32_t permission) {
    int oflag = (flags & kOpenReadWrite) ? O_RDWR : (flags & kOpenWriteOnly) ? O_WRONLY : O_RDONLY;
    if (flags & kOpenAppend) oflag |= O_APPEND;
    if (flags & kOpenCreate) oflag |= O_CREAT;
    if (flags & kOpenTruncate) oflag |= O_TRUNC;
    if (flags & kOpenExclusive) oflag |= O_EXCL;
    const mode_t mode = (permission & kPermissionWrite) ? 0666 : (permission & kPermissionRead) ? 0444 : 0;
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
    if (flags & kOpenRandom) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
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


// ---- file-system operations, directory search, thread lock

bool createDirectory(const char* path) { return mkdir(path, 0777) == 0; }

// Like DeleteFileA, only files: unlink refuses directories.
bool removeFile(const char* path) { return unlink(path) == 0; }

// Refuses an existing newPath as Windows does, in one step where the kernel
// and the file system can (renameat2 with RENAME_NOREPLACE). Elsewhere the
// check comes first and the rename after it: an entry made at newPath in
// between is replaced.
bool renameFile(const char* oldPath, const char* newPath) {
#ifdef SYS_renameat2
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (syscall(SYS_renameat2, AT_FDCWD, oldPath, AT_FDCWD, newPath, kNoReplace) == 0) return true;
    if (errno != ENOSYS && errno != EINVAL) return false;
#endif
    struct stat st;
    if (lstat(newPath, &st) == 0 || errno != ENOENT) return false;
    return rename(oldPath, newPath) == 0;
}

bool sameFile(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// Shift-JIS lead and trail bytes: a back slash that is the second byte of a
// double-byte character is part of a name, not a separator.
bool isLeadByte(unsigned char c) { return static_cast<unsigned char>((c ^ 0x20) - 0xA1) <= 0x34; }
bool isTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Appends the elements of path to the normalised path in out (length *n,
// always starting with the root), dropping "." and empty elements and taking
// ".." back one element, as GetFullPathNameA does; no element goes above the
// root. False when the result would not fit into size bytes.
bool appendElements(char* out, size_t* n, size_t size, const char* path) {
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    size_t i = 0;
    for (;;) {
        while (p[i] == '/' || p[i] == '\\') ++i;
        if (p[i] == 0) return true;
        const size_t start = i;
        while (p[i] != 0 && p[i] != '/' && p[i] != '\\') {
            if (isLeadByte(p[i]) && isTrailByte(p[i + 1])) ++i;
            ++i;
        }
        const size_t len = i - start;
        if (len == 1 && p[start] == '.') continue;
        if (len == 2 && p[start] == '.' && p[start + 1] == '.') {
            while (*n > 1 && out[*n - 1] != '/') --*n;
            if (*n > 1) --*n;  // the separator before the element
            continue;
        }
        if (*n > 1) {
            if (*n + 1 >= size) return false;
            out[(*n)++] = '/';
        }
        if (*n + len >= size) return false;
        memcpy(out + *n, path + start, len);
        *n += len;
    }
}

bool endsInSeparator(const char* path) {
    const size_t len = strlen(path);
    if (len == 0) return false;
    const unsigned char last = static_cast<unsigned char>(path[len - 1]);
    if (last == '/') return true;
    if (last != '\\') return false;
    // A back slash ends the path unless it is a trail byte: count the lead
    // bytes before it, whose pairing decides.
    size_t leads = 0;
    while (leads + 1 < len && isLeadByte(static_cast<unsigned char>(path[len - 2 - leads]))) ++leads;
    return leads % 2 == 0;
}

}  // namespace

bool isRootedPath(const char* path) { return path[0] == '/' || path[0] == '\\'; }

uint32_t fullPath(char* dst, uint32_t size, const char* path) {
    if (size < 2) return 0;
    dst[0] = '/';
    size_t n = 1;
    if (!isRootedPath(path)) {
        char* cwd = getcwd(nullptr, 0);
        if (cwd == nullptr) return 0;
        const bool ok = appendElements(dst, &n, size, cwd);
        free(cwd);
        if (!ok) return 0;
    }
    if (!appendElements(dst, &n, size, path)) return 0;
    // A trailing separator stays, as GetFullPathNameA keeps it.
    if (n > 1 && endsInSeparator(path)) {
        if (n + 1 >= size) return 0;
        dst[n++] = '/';
    }
    dst[n] = '\0';
    return static_cast<uint32_t>(n);
}

// The kernel copies between the page caches; where it cannot (another file
// system, an old kernel), the block goes through buf.
bool copyFileBlock(std::FILE* in, std::FILE* out, void* buf, uint32_t bufSize, uint64_t count) {
    const int from = fileno(in), to = fileno(out);
    while (count != 0) {
        const size_t want = count < (1u << 30) ? static_cast<size_t>(count) : (1u << 30);
        const ssize_t n = copy_file_range(from, nullptr, to, nullptr, want, 0);
        if (n > 0) {
            count -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) return false;  // the source ended early
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
        break;
    }
    auto* bytes = static_cast<uint8_t*>(buf);
    while (count != 0) {
        const size_t want = count < bufSize ? static_cast<size_t>(count) : bufSize;
        const ssize_t got = read(from, bytes, want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = write(to, bytes + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            put += n;
        }
        count -= static_cast<uint64_t>(got);
    }
    return true;
}

namespace {

// Windows wildcards: * any run of characters, ? one character (a double-byte
// character is one). Case counts, as it does in POSIX file names.
bool wildcardMatch(const unsigned char* pat, const unsigned char* name) {
    const unsigned char* starPat = nullptr;
    const unsigned char* starName = nullptr;
    while (*name) {
        const size_t width = (isLeadByte(name[0]) && isTrailByte(name[1])) ? 2 : 1;
        if (*pat == '*') {
            starPat = ++pat;
            starName = name;
            continue;
        }
        if (*pat == '?') {
            ++pat;
            name += width;
            continue;
        }
        if (*pat && *pat == *name) {
            ++pat;
            ++name;
            continue;
        }
        if (starPat == nullptr) return false;
        // Let the last star take one more character and try again from there.
        pat = starPat;
        starName += (isLeadByte(starName[0]) && isTrailByte(starName[1])) ? 2 : 1;
        name = starName;
    }
    while (*pat == '*') ++pat;
    return *pat == 0;
}

// A pattern that ends in ".*" also matches names without a dot, so "*.*"
// matches every name, as it does on Windows.
bool patternMatches(const char* pattern, const char* name) {
    const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
    const auto* nm = reinterpret_cast<const unsigned char*>(name);
    if (wildcardMatch(pat, nm)) return true;
    const size_t len = strlen(pattern);
    if (len >= 2 && pattern[len - 2] == '.' && pattern[len - 1] == '*' && strchr(name, '.') == nullptr) {
        char trimmed[260];
        if (len - 2 >= sizeof trimmed) return false;
        memcpy(trimmed, pattern, len - 2);
        trimmed[len - 2] = '\0';
        return wildcardMatch(reinterpret_cast<const unsigned char*>(trimmed), nm);
    }
    return false;
}

struct Search {
    DIR* dir;
    char directory[4096];
    char pattern[260];
};

constexpr uint64_t kFileTimeEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns from 1601

void putTime(uint32_t* words, const struct timespec& t) {
    const uint64_t v = kFileTimeEpoch + static_cast<uint64_t>(t.tv_sec) * 10000000ull +
                       static_cast<uint64_t>(t.tv_nsec) / 100;
    words[0] = static_cast<uint32_t>(v);
    words[1] = static_cast<uint32_t>(v >> 32);
}

// Fills the entry as Windows would: directories 0x10 with size 0, files
// 0x20 (archive, as a new Windows file has it), read-only 0x01 when the owner
// may not write.
bool fillEntry(const char* fullName, const char* name, FindEntry* entry) {
    struct stat st;
    const size_t len = strlen(name);
    if (len >= sizeof entry->name || stat(fullName, &st) != 0) return false;
    memset(entry, 0, sizeof *entry);
    const bool isDir = S_ISDIR(st.st_mode);
    entry->attributes = isDir ? kAttributeDirectory : kAttributeArchive;
    if ((st.st_mode & S_IWUSR) == 0) entry->attributes |= kAttributeReadOnly;
    putTime(entry->times + 0, st.st_ctim);
    putTime(entry->times + 2, st.st_atim);
    putTime(entry->times + 4, st.st_mtim);
    const uint64_t size = isDir ? 0 : static_cast<uint64_t>(st.st_size);
    entry->sizeHigh = static_cast<uint32_t>(size >> 32);
    entry->sizeLow = static_cast<uint32_t>(size);
    memcpy(entry->name, name, len + 1);
    return true;
}

// The next directory entry that matches, or false at the end.
bool nextMatch(Search* s, FindEntry* entry) {
    for (;;) {
        errno = 0;
        struct dirent* d = readdir(s->dir);
        if (d == nullptr) return false;
        if (!patternMatches(s->pattern, d->d_name)) continue;
        char full[4096 + 260];
        snprintf(full, sizeof full, "%s/%s", s->directory, d->d_name);
        if (fillEntry(full, d->d_name, entry)) return true;
    }
}

}  // namespace

// The pattern's directory is everything before its last slash (the current
// directory when there is none). A name without wildcards is looked up by
// itself, as FindFirstFileA does.
intptr_t findFirst(const char* pattern, FindEntry* entry) {
    const char* slash = strrchr(pattern, '/');
    const char* name = slash ? slash + 1 : pattern;
    const size_t dirLen = slash ? static_cast<size_t>(slash - pattern) : 0;
    const size_t nameLen = strlen(name);
    if (nameLen == 0 || nameLen >= sizeof Search::pattern || dirLen >= sizeof Search::directory)
        return kInvalidFind;
    auto* s = static_cast<Search*>(qelkit::heapMalloc(sizeof(Search)));
    if (s == nullptr) return kInvalidFind;
    if (slash == nullptr) {
        strcpy(s->directory, ".");
    } else if (dirLen == 0) {
        strcpy(s->directory, "/");
    } else {
        memcpy(s->directory, pattern, dirLen);
        s->directory[dirLen] = '\0';
    }
    memcpy(s->pattern, name, nameLen + 1);
    if (strpbrk(name, "*?") == nullptr) {
        s->dir = nullptr;
        if (!fillEntry(pattern, name, entry)) {
            qelkit::heapFree(s);
            return kInvalidFind;
        }
        return reinterpret_cast<intptr_t>(s);
    }
    s->dir = opendir(s->directory);
    if (s->dir == nullptr || !nextMatch(s, entry)) {
        if (s->dir) closedir(s->dir);
        qelkit::heapFree(s);
        return kInvalidFind;
    }
    return reinterpret_cast<intptr_t>(s);
}

FindResult findNext(intptr_t handle, FindEntry* entry) {
    auto* s = reinterpret_cast<Search*>(handle);
    if (s->dir == nullptr) return FindResult::noMoreFiles;
    if (nextMatch(s, entry)) return FindResult::found;
    return errno == 0 ? FindResult::noMoreFiles : FindResult::failed;
}

bool findClose(intptr_t handle) {
    auto* s = reinterpret_cast<Search*>(handle);
    if (s->dir) closedir(s->dir);
    qelkit::heapFree(s);
    return true;
}

static_assert(sizeof(pthread_mutex_t) <= 8 * sizeof(void*), "the lock's storage holds a mutex");

void lockInit(void** storage) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(storage), &attr);
    pthread_mutexattr_destroy(&attr);
}
void lockEnter(void** storage) { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage)); }
void lockLeave(void** storage) { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage)); }
void lockDestroy(void** storage) { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage)); }

// The kernel's thread id: small, positive, unique while the thread lives.
uint32_t currentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// ---- counter, temporary directory, process id, random bytes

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

bool randomBytes(void* buf, uint32_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        const long got = syscall(SYS_getrandom, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        p += got;
        n -= static_cast<uint32_t>(got);
    }
    if (n == 0) return true;
    // Kernels before getrandom.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        p += got;
        n -= static_cast<uint32_t>(got);
    }
    close(fd);
    return n == 0;
}

// ---- files written beside their target

int32_t createPrivateFile(const char* path, bool* exists) {
    int fd;
    do {
        fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    *exists = fd < 0 && errno == EEXIST;
    return fd < 0 ? -1 : fd;
}

namespace {

// The umask without changing it, where the kernel tells it; otherwise set
// and put back at once (another thread creating a file in that instant
// would get 0 for its umask).
mode_t currentUmask() {
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned value = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, status) != nullptr)
            found = sscanf(line, "Umask: %o", &value) == 1;
        fclose(status);
        if (found) return static_cast<mode_t>(value);
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

}  // namespace

bool takePermissionOf(int32_t fd, const char* target) {
    struct stat st;
    const mode_t mode = stat(target, &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    return fchmod(fd, mode) == 0;
}

bool replaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

}  // namespace qelkit::platform

// ---- priorities
//
// Linux keeps one nice value per thread (setpriority with a kernel thread id
// acts on that thread alone), and nothing finer for a process: the process's
// priority here is the nice value of its main thread, whose thread id is the
// process id, and which threads created later inherit. Win32's values map
// onto nice values as below; any other nice value reads back as "no Win32
// value". An unprivileged process may raise a nice value but not lower it
// (below its RLIMIT_NICE floor), so the levels above normal, and any way back
// up, need CAP_SYS_NICE; the kernel's refusal comes back as a failure.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace qelkit::platform {
namespace {

struct NiceMap {
    int32_t win32;
    int nice;
};
constexpr NiceMap kThreadNice[] = {{-15, 19}, {-2, 10}, {-1, 5}, {0, 0},
                                   {1, -5},   {2, -10}, {15, -20}};
constexpr NiceMap kClassNice[] = {{0x40, 19}, {0x20, 0}, {0x80, -10}, {0x100, -20}};

template <size_t N>
bool niceOf(const NiceMap (&map)[N], int32_t win32, int* nice) {
    for (const NiceMap& m : map)
        if (m.win32 == win32) {
            *nice = m.nice;
            return true;
        }
    return false;
}

template <size_t N>
bool win32Of(const NiceMap (&map)[N], int nice, int32_t* win32) {
    for (const NiceMap& m : map)
        if (m.nice == nice) {
            *win32 = m.win32;
            return true;
        }
    return false;
}

bool readNice(id_t id, int* nice) {
    // -1 is a valid nice value: only errno tells a failure.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id);
    if (value == -1 && errno != 0) return false;
    *nice = value;
    return true;
}

}  // namespace

void currentThread(void** handle, uint32_t* id) {
    *handle = reinterpret_cast<void*>(pthread_self());
    *id = currentThreadId();
}

bool setThreadPriority(void*, uint32_t id, int32_t priority) {
    int nice;
    if (id == 0 || !niceOf(kThreadNice, priority, &nice)) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(id), nice) == 0;
}

int32_t getThreadPriority(void*, uint32_t id) {
    int nice;
    int32_t value;
    if (id == 0 || !readNice(static_cast<id_t>(id), &nice) || !win32Of(kThreadNice, nice, &value))
        return kThreadPriorityError;
    return value;
}

void* currentProcess() { return reinterpret_cast<void*>(static_cast<intptr_t>(getpid())); }

// A process handle of 0 would name the calling thread to setpriority, not a
// process, so it is refused like any other invalid handle.
bool setPriorityClass(void* process, uint32_t priorityClass) {
    const intptr_t pid = reinterpret_cast<intptr_t>(process);
    int nice;
    if (pid <= 0 || !niceOf(kClassNice, static_cast<int32_t>(priorityClass), &nice)) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice) == 0;
}

uint32_t getPriorityClass(void* process) {
    const intptr_t pid = reinterpret_cast<intptr_t>(process);
    int nice;
    int32_t value;
    if (pid <= 0 || !readNice(static_cast<id_t>(pid), &nice) || !win32Of(kClassNice, nice, &value))
        return 0;
    return static_cast<uint32_t>(value);
}

}  // namespace qelkit::platform
