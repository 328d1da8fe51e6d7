// Win32 implementation of the platform layer.
#include "platform/platform.h"

#include <windows.h>
#include <shellapi.h>
// RtlGenRandom, which advapi32 exports as SystemFunction036.
#include <ntsecapi.h>

#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace qelkit::platform {

// Thin wrappers that give the platform layer its Windows behaviour, mostly one system or run-time
// call each, with results turned into the layer's own types and error values. Modules, searches,
// threads and processes travel as opaque pointers or integers and are cast back on the way in, so
// a value goes back to the matching call here. File access comes in three independent forms:
// descriptors, stdio streams and directory searches. The wrappers keep no state between calls;
// locks live in storage the caller supplies.
void debugOutput(const char* text) { OutputDebugStringA(text); }

// The box text is Shift-JIS: "Handing this text to the developer of this
// software is the shortest way to the bug. Copy the text when you tell them."
static const char kFatalBoxText[] =
    "\x82\xb1\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xf0\x82\xb1\x82\xcc\x83\x5c"
    "\x83\x74\x83\x67\x82\xcc\x8a\x4a\x94\xad\x8e\xd2\x82\xc9\x93\x6e\x82\xb9\x82\xce"
    "\x81\x41\x83\x6f\x83\x4f\x94\xad\x8c\xa9\x82\xcc\x8b\xdf\x93\xb9\x82\xc8\x82\xe8"
    "\x82\xdc\x82\xb7\x81\x42"
    "\n \t\t"
    "\x8a\x4a\x94\xad\x8e\xd2\x82\xc9\x92\x6d\x82\xe7\x82\xb9\x82\xe9\x82\xc6\x82\xab"
    "\x82\xcd\x82\xb1\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xf0\x93\x5d\x8b\x4c"
    "\x82\xb5\x82\xc4\x82\xa0\x82\xb0\x82\xdc\x82\xb5\x82\xe5\x82\xa4\x81\x42";

// The report is opened first because MessageBoxA blocks until the user dismisses the box, while
// ShellExecuteA does not wait for the viewer to close. The user can thus copy from the report
// while the box is showing.
void presentFatalReport(const char* reportFile, const char*) {
    ShellExecuteA(nullptr, "open", reportFile, nullptr, nullptr, SW_SHOWNORMAL);
    MessageBoxA(nullptr, kFatalBoxText, "Message", MB_OK);
}

void sleepMilliseconds(uint32_t ms) { Sleep(ms); }

bool queryMemoryStatus(MemoryStatus* status) {
    MEMORYSTATUS ms;
    ms.dwLength = sizeof ms;  // 32 bytes on the 32-bit platform
    GlobalMemoryStatus(&ms);
    status->totalPhysical = static_cast<uint32_t>(ms.dwTotalPhys);
    status->availablePhysical = static_cast<uint32_t>(ms.dwAvailPhys);
    return true;
}

bool queryVersion(VersionInfo* info) {
    OSVERSIONINFOA v;
    // The size has to be set before the call, since GetVersionExA uses it to tell which form of
    // the structure it was given. On failure info is left untouched.
    v.dwOSVersionInfoSize = sizeof v;  // 148 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&v)) return false;
#pragma GCC diagnostic pop
    info->platformId = v.dwPlatformId;
    info->major = v.dwMajorVersion;
    info->minor = v.dwMinorVersion;
    return true;
}

void* loadLibrary(const char* fileName) { return reinterpret_cast<void*>(LoadLibraryA(fileName)); }

void* findSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool unloadLibrary(void* module) { return FreeLibrary(static_cast<HMODULE>(module)) != 0; }

// ---- files

bool queryFileStatus(const char* path, FileStatus* status) {
    // The variant with a 64-bit size, so files of 4 GB and more report their true length.
    struct _stati64 st;
    if (_stati64(path, &st) != 0) return false;
    // The directory test looks at one bit, the regular-file test at the whole type field. A mode
    // of 0x81B6 masks to 0x8000 and is regular; 0x41FF masks to 0x4000 and is a directory; a
    // character device is neither.
    status->isDirectory = (st.st_mode & _S_IFDIR) != 0;
    status->isRegular = (st.st_mode & _S_IFMT) == _S_IFREG;
    status->size = static_cast<uint64_t>(st.st_size);
    return true;
}

// Takes the size from the directory entry, so the file itself is never opened. The path may hold
// wildcards, in which case the first match alone counts. The size arrives as two 32-bit halves:
// high 1 and low 5 give 4294967301.
bool queryFirstMatchSize(const char* path, uint64_t* size) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(path, &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FindClose(search);
    return true;
}

bool setCurrentDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

// Returns the length without the terminator if the path fits, the size needed with the terminator
// if it does not, and 0 on failure. A result of size or more therefore means buf holds no usable
// path.
uint32_t getCurrentDirectory(char* buf, uint32_t size) { return GetCurrentDirectoryA(size, buf); }

// The run time's descriptor calls take the flags and permissions as they are.
// A negative descriptor never reaches them, so that no invalid-parameter
// handler can end the process.
static_assert(kOpenWriteOnly == _O_WRONLY && kOpenReadWrite == _O_RDWR && kOpenAppend == _O_APPEND &&
                  kOpenRandom == _O_RANDOM && kOpenCreate == _O_CREAT && kOpenTruncate == _O_TRUNC &&
                  kOpenExclusive == _O_EXCL && kOpenBinary == _O_BINARY && kOpenReadOnly == _O_RDONLY,
              "the descriptor layer's flags are the run time's");
static_assert(kPermissionWrite == _S_IWRITE && kPermissionRead == _S_IREAD, "and its permissions");
// The system writes search results straight into FindEntry, so the attribute bits reach callers
// untranslated and must have equal values.
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY && kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY &&
                  kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE && kAttributeNormal == FILE_ATTRIBUTE_NORMAL,
              "the directory search's attributes are the system's");

int32_t descriptorOpen(const char* path, uint32_t flags, uint32_t permission) {
    return _open(path, static_cast<int>(flags), static_cast<int>(permission));
}

bool descriptorClose(int32_t fd) { return fd >= 0 && _close(fd) == 0; }

// Returns the bytes read, which may be fewer than count, 0 at the end of the file, or -1 with the
// reason in error.
int32_t descriptorRead(int32_t fd, void* buf, uint32_t count, DescriptorError* error) {
    if (fd < 0) {
        *error = DescriptorError::badDescriptor;
        return -1;
    }
    const int n = _read(fd, buf, count);
    if (n < 0) {
        // The run time reports a descriptor that is not open for reading as EBADF.
        *error = errno == EBADF ? DescriptorError::badDescriptor : DescriptorError::other;
        return -1;
    }
    *error = DescriptorError::none;
    return n;
}

int32_t descriptorWrite(int32_t fd, const void* data, uint32_t count) {
    if (fd < 0) return -1;
    return _write(fd, data, count);
}

bool descriptorSeek(int32_t fd, int64_t offset, uint32_t origin) {
    // Origins 0, 1 and 2 are the start, the current position and the end.
    if (fd < 0 || origin > 2) return false;
    // Compared with -1 because a new position of 0 is a success.
    return _lseeki64(fd, offset, static_cast<int>(origin)) != -1;
}

bool descriptorTell(int32_t fd, uint64_t* position) {
    if (fd < 0) return false;
    const __int64 here = _telli64(fd);
    if (here < 0) return false;
    *position = static_cast<uint64_t>(here);
    return true;
}

// Three-valued: 1 at the end, 0 before it, -1 on error, so the result must not be tested as a
// plain truth value.
int32_t descriptorEOF(int32_t fd) {
    if (fd < 0) return -1;
    return _eof(fd);
}


// ---- file-system operations, directory search, thread lock

bool createDirectory(const char* path) {
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;  // 12 bytes on the 32-bit platform
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = FALSE;
    return CreateDirectoryA(path, &sa) != 0;
}

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }

// The run time's rename fails if newPath already exists; replaceFile is the call that overwrites.
bool renameFile(const char* oldPath, const char* newPath) { return rename(oldPath, newPath) == 0; }

namespace {

// Backup semantics let CreateFileA open directories as well as files.
bool fileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    // No access asked for: the identity is readable from a file others hold open.
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
}

}  // namespace

// Compares volume and file index instead of names, so two spellings or two hard links of one file
// match. A path that cannot be opened gives false.
bool sameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return fileIdentity(a, &ia) && fileIdentity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

uint32_t fullPath(char* dst, uint32_t size, const char* path) {
    const DWORD n = GetFullPathNameA(path, size, dst, nullptr);
    // If the buffer is too small the system returns the size it needs, terminator included. For
    // C:\a, size 5 yields 4, while size 4 makes the system answer 5, which becomes 0.
    return n > 0 && n < size ? n : 0;
}

// Only the network form: a path from the root of the current drive (\dir) is
// taken from the current directory, as the library always did.
bool isRootedPath(const char* path) {
    // The second character is read only after the first proved to be a slash, so an empty path
    // stops at its terminator.
    return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// Copies exactly count bytes from the current positions: 2500 with a 1000-byte buffer goes as
// 1000, 1000 and 500. Input that ends early is a failure, and blocks already written stay in out.
// bufSize must not be 0, or count would never fall.
bool copyFileBlock(std::FILE* in, std::FILE* out, void* buf, uint32_t bufSize, uint64_t count) {
    while (count != 0) {
        const size_t n = count < bufSize ? static_cast<size_t>(count) : bufSize;
        if (std::fread(buf, 1, n, in) != n || std::fwrite(buf, 1, n, out) != n) return false;
        count -= n;
    }
    return true;
}

static_assert(sizeof(FindEntry) == sizeof(WIN32_FIND_DATAA), "the entry is WIN32_FIND_DATAA");

intptr_t findFirst(const char* pattern, FindEntry* entry) {
    HANDLE h = FindFirstFileA(pattern, reinterpret_cast<WIN32_FIND_DATAA*>(entry));
    return h == INVALID_HANDLE_VALUE ? kInvalidFind : reinterpret_cast<intptr_t>(h);
}

FindResult findNext(intptr_t handle, FindEntry* entry) {
    if (FindNextFileA(reinterpret_cast<HANDLE>(handle), reinterpret_cast<WIN32_FIND_DATAA*>(entry)))
        return FindResult::found;
    // FindNextFileA returns false both at the end of the listing and on an error; only the
    // last-error code, read before any other system call, separates them.
    return GetLastError() == ERROR_NO_MORE_FILES ? FindResult::noMoreFiles : FindResult::failed;
}

bool findClose(intptr_t handle) { return FindClose(reinterpret_cast<HANDLE>(handle)) != 0; }

// The callers' storage is six pointers: 24 bytes on 32-bit Windows, 48 on 64-bit, where a critical
// section takes 24 and 40.
static_assert(sizeof(CRITICAL_SECTION) <= 6 * sizeof(void*), "the lock's storage holds a critical section");

// Must run once before the other lock calls, and the storage must not be moved or copied until
// lockDestroy. A thread may enter again while it holds the lock, but needs one lockLeave for each
// lockEnter.
void lockInit(void** storage) { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
void lockEnter(void** storage) { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
void lockLeave(void** storage) { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
void lockDestroy(void** storage) { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage)); }

uint32_t currentThreadId() { return GetCurrentThreadId(); }

// ---- counter, temporary directory, process id, random bytes

uint64_t performanceCounter() {
    LARGE_INTEGER now;
    // The value is in ticks of the system's counter, not in a fixed time unit.
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint32_t tempPath(char* buf, uint32_t length) { return GetTempPathA(length, buf); }

uint32_t processId() { return GetCurrentProcessId(); }

bool randomBytes(void* buf, uint32_t n) {
    return RtlGenRandom(buf, n) != FALSE;
}

// ---- files written beside their target

// Files on Windows carry the folder's access rules, not bits of their own;
// an exclusive create never opens what is there, a link included.
int32_t createPrivateFile(const char* path, bool* exists) {
    // Creation and the existence test are one step, so two callers cannot both get the same name.
    // exists separates a taken name from other failures; errno counts only when the open failed.
    const int fd = _open(path, kOpenBinary | kOpenReadWrite | kOpenCreate | kOpenExclusive,
                         kPermissionRead | kPermissionWrite);
    *exists = fd < 0 && errno == EEXIST;
    return fd;
}

bool takePermissionOf(int32_t, const char*) { return true; }

bool replaceFile(const char* from, const char* to) {
    // Copying is not allowed for, so a move to another volume fails; from has to lie on the
    // target's volume.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace qelkit::platform

// The entry point does no work: every object is created explicitly.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// ---- priorities
namespace qelkit::platform {

// The handle is a pseudo-handle meaning whichever thread uses it: passed to another thread, it
// would name that thread. It needs no closing. The id does identify the calling thread.
void currentThread(void** handle, uint32_t* id) {
    *handle = GetCurrentThread();
    *id = currentThreadId();
}

bool setThreadPriority(void* handle, uint32_t, int32_t priority) {
    return SetThreadPriority(static_cast<HANDLE>(handle), priority) != 0;
}

int32_t getThreadPriority(void* handle, uint32_t) {
    const int value = GetThreadPriority(static_cast<HANDLE>(handle));
    // The system's error marker lies outside the range of real priorities and is mapped to the
    // layer's own.
    return value == THREAD_PRIORITY_ERROR_RETURN ? kThreadPriorityError : value;
}

void* currentProcess() { return GetCurrentProcess(); }

bool setPriorityClass(void* process, uint32_t priorityClass) {
    return SetPriorityClass(static_cast<HANDLE>(process), priorityClass) != 0;
}

// Returns 0 on failure.
uint32_t getPriorityClass(void* process) { return GetPriorityClass(static_cast<HANDLE>(process)); }

}  // namespace qelkit::platform
