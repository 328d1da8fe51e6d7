// The tool's file-system calls, one definition per system. Each failing call
// records the system's own text for its error at once, so a message never
// shows a stale errno (or errno where Windows reported something else).
#include "cli.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qelkit_cli {
namespace {

// Gives the tool one set of file calls with the same signatures on Windows and on POSIX systems,
// chosen by _WIN32. A failing call stores its error text in lastError and answers false or -1, and
// systemError hands the text out. Success does not clear it, so it means something only right
// after a failure. Both sides work with C library descriptors, which fromHandle makes from Windows
// handles, and both fill a FileInfo from their own stat record.
std::string lastError = "unknown error";

// The constant false lets a caller record the error and report it in one return statement; nothing
// that may change errno can come before it.
bool failedErrno() {
    lastError = std::strerror(errno);
    return false;
}

#ifdef _WIN32
bool failedWindows() {
    // Read before any other call, since a later one can overwrite the code.
    DWORD code = GetLastError();
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (n == 0 || text == nullptr) {
        lastError = "Windows error " + std::to_string(code);
    } else {
        lastError.assign(text, n);
        // System texts end in a full stop and a line break; "Access is denied." with its line end
        // becomes "Access is denied", which fits inside a longer message.
        while (!lastError.empty() && (lastError.back() == '\n' || lastError.back() == '\r' || lastError.back() == '.'))
            lastError.pop_back();
        // FORMAT_MESSAGE_ALLOCATE_BUFFER had the system allocate the text, so it is freed with
        // LocalFree.
        LocalFree(text);
    }
    return false;
}

void fill(FileInfo& info, const struct _stat64& st) {
    info.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    info.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    info.special = (st.st_mode & _S_IFMT) == _S_IFCHR || (st.st_mode & _S_IFMT) == _S_IFIFO;
    info.mode = st.st_mode & 0777;
    info.size = st.st_size;
    info.device = st.st_dev;
    info.inode = st.st_ino;
}

int fromHandle(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) {
        failedWindows();
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
        // A descriptor owns its handle and closes it through _close; when none could be made, the
        // handle is still ours to close.
        CloseHandle(h);
        failedErrno();
    }
    return fd;
}
#else
void fill(FileInfo& info, const struct stat& st) {
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.special = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    // The set-user-ID and set-group-ID bits are dropped because Output may give this mode to a
    // file with other contents: 04755 becomes 0755.
    info.mode = st.st_mode & 07777 & ~static_cast<uint32_t>(S_ISUID | S_ISGID);
    info.size = st.st_size;
    info.device = st.st_dev;
    info.inode = st.st_ino;
}
#endif

}  // namespace

std::string systemError() { return lastError; }

#ifdef _WIN32

bool statPath(const std::string& path, FileInfo& info) {
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return failedErrno();
    fill(info, st);
    return true;
}

bool statDescriptor(int fd, FileInfo& info) {
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0) return failedErrno();
    fill(info, st);
    // The C library's idea of a pipe is not reliable everywhere; the
    // system's own is.
    DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
        info.regular = info.directory = false;
        info.special = true;
    }
    return true;
}

// Files are shared for deletion, so an interrupted run can remove its
// partial file while the handle is still open.
int openForReading(const std::string& path) {
    return fromHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

int openForWriting(const std::string& path) {
    return fromHandle(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

int createNew(const std::string& path) {
    // CREATE_NEW fails when the name exists, which is how Output notices a clash and tries another
    // name.
    return fromHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

long readSome(int fd, void* buf, size_t n) {
    int got = _read(fd, buf, static_cast<unsigned>(n));
    if (got < 0) failedErrno();
    return got;
}

bool writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        int put = _write(fd, p, static_cast<unsigned>(n));
        // Zero bytes written counts as a failure too, or the loop might never end.
        if (put <= 0) return failedErrno();
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool seekTo(int fd, uint64_t offset) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return failedErrno();
    return true;
}

uint64_t positionOf(int fd) {
    __int64 here = _telli64(fd);
    return here < 0 ? 0 : static_cast<uint64_t>(here);
}

bool writeAllAt(int fd, uint64_t offset, const void* data, size_t n) {
    __int64 here = _telli64(fd);
    // This moves the descriptor's position and then puts it back, so sequential writing goes on
    // where it was: after 100 bytes, patching 8 at offset 0 leaves the next write at 100.
    return seekTo(fd, offset) && writeAll(fd, data, n) && seekTo(fd, static_cast<uint64_t>(here));
}

// The permission bits are not applied on Windows; answering true lets commit go on.
bool setMode(int, uint32_t) { return true; }

bool syncDescriptor(int fd) {
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) return failedWindows();
    return true;
}

// A directory's entries reach the disk with the move on Windows.
bool syncDirectoryOf(const std::string&) { return true; }

bool closeDescriptor(int fd) {
    if (_close(fd) != 0) return failedErrno();
    return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy;
    // Output's temporary file lies beside its destination, so a plain move is enough.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return failedWindows();
    return true;
}

bool removeFile(const std::string& path) {
    if (!DeleteFileA(path.c_str())) return failedWindows();
    return true;
}

uint32_t newFileMode() { return 0666; }

void binaryStdio() {
    // In text mode the C library would write each "\n" as "\r\n" and take a Ctrl-Z byte as the end
    // of input, which would damage binary data.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

#else

bool statPath(const std::string& path, FileInfo& info) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return failedErrno();
    fill(info, st);
    return true;
}

bool statDescriptor(int fd, FileInfo& info) {
    struct stat st;
    if (fstat(fd, &st) != 0) return failedErrno();
    fill(info, st);
    return true;
}

int openForReading(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failedErrno();
#ifdef POSIX_FADV_SEQUENTIAL
    else
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return fd;
}

int openForWriting(const std::string& path) {
    // Neither O_CREAT nor O_TRUNC is given, as Output opens only existing special files this way;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) failedErrno();
    return fd;
}

int createNew(const std::string& path) {
    // O_EXCL refuses a name that exists, even as a symbolic link. Mode 0600 keeps the partial file
    // private until commit sets the final bits.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) failedErrno();
    return fd;
}

long readSome(int fd, void* buf, size_t n) {
    for (;;) {
        ssize_t got = read(fd, buf, n);
        // A short count is normal and 0 is the end of the input; only a read interrupted by a
        // signal is tried again.
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) {
            failedErrno();
            return -1;
        }
    }
}

bool writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failedErrno();
        // A write may take only part of the data: of 10 bytes with 4 taken, the next round sends
        // the remaining 6.
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool writeAllAt(int fd, uint64_t offset, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // pwrite leaves the file position alone, so later sequential writes are not disturbed and
        // nothing has to be restored; the offset must advance along with p.
        ssize_t put = pwrite(fd, p, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failedErrno();
        p += put;
        n -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return true;
}

bool seekTo(int fd, uint64_t offset) {
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return failedErrno();
    return true;
}

uint64_t positionOf(int fd) {
    off_t here = lseek(fd, 0, SEEK_CUR);
    // A pipe has no position and counts as 0; lastError stays untouched, since this is not
    // reported as a failure.
    return here < 0 ? 0 : static_cast<uint64_t>(here);
}

bool setMode(int fd, uint32_t mode) {
    // fchmod does not apply the umask, so newFileMode has to take it off beforehand.
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0) return failedErrno();
    return true;
}

bool syncDescriptor(int fd) {
    if (fsync(fd) != 0) return failedErrno();
    return true;
}

bool syncDirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "a.bin" gives ".", "/a.bin" gives "/" and "x/y/a.bin" gives "x/y"; the root needs its own
    // case because the cut would leave an empty name.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failedErrno();
    // failedErrno returns false, so ok becomes false and the text is stored before close can
    // change errno.
    bool ok = fsync(fd) == 0 || failedErrno();
    close(fd);
    return ok;
}

bool closeDescriptor(int fd) {
    // On Linux the descriptor is already released when close reports EINTR, so this counts as
    // closed; a second try could hit a number in use again.
    if (close(fd) != 0 && errno != EINTR) return failedErrno();
    return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
    // Within one file system rename swaps the name in one step, so others see the old file or the
    // complete new one.
    if (std::rename(from.c_str(), to.c_str()) != 0) return failedErrno();
    return true;
}

bool removeFile(const std::string& path) {
    if (unlink(path.c_str()) != 0) return failedErrno();
    return true;
}

uint32_t newFileMode() {
    static const uint32_t mode = [] {
        // The umask can be read only by setting it, so it is 0 for a moment and then restored; the
        // static keeps this to one time. A mask of 022 gives 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        return 0666u & ~static_cast<uint32_t>(mask);
    }();
    return mode;
}

void binaryStdio() {}

#endif

uint64_t nameEntropy() {
    std::random_device rd;
    // Two 32-bit draws fill the high and low halves. The clock is mixed in so that names still
    // differ between calls where random_device repeats its sequence.
    uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    return v ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace qelkit_cli
