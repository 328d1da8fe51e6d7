// The only interface between the library and the operating system. win32.cpp
// implements it with the Win32 API, posix.cpp with POSIX calls; nothing else in
// the library includes a system header. Grouped by service: files,
// directories, environment, time, threads.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qelkit::platform {

// ======================================================================= files
// Paths are bytes in the system's multibyte code page, passed through as they are.

struct FileStatus {
    bool isDirectory;
    bool isRegular;  // a plain file: no directory, device, pipe or socket
    uint64_t size;
};
// The run time's status call; false if the path cannot be queried.
bool queryFileStatus(const char* path, FileStatus* status);
// The size of the first directory entry the path matches (FindFirstFileA, so a
// wildcard pattern matches; POSIX takes the path literally, by its status).
bool queryFirstMatchSize(const char* path, uint64_t* size);

// The run time's unbuffered descriptor layer. Open flags and permissions are
// the Windows run time's values (_O_*, _S_*); posix.cpp maps them.
// Descriptors are -1 when invalid.
inline constexpr uint32_t kOpenReadOnly = 0x0000;
inline constexpr uint32_t kOpenWriteOnly = 0x0001;
inline constexpr uint32_t kOpenReadWrite = 0x0002;
inline constexpr uint32_t kOpenAppend = 0x0008;
inline constexpr uint32_t kOpenRandom = 0x0010;  // a hint: the file is read out of order
inline constexpr uint32_t kOpenCreate = 0x0100;
inline constexpr uint32_t kOpenTruncate = 0x0200;
inline constexpr uint32_t kOpenExclusive = 0x0400;
inline constexpr uint32_t kOpenBinary = 0x8000;
inline constexpr uint32_t kPermissionWrite = 0x0080;  // _S_IWRITE: not read-only
inline constexpr uint32_t kPermissionRead = 0x0100;   // _S_IREAD
enum class DescriptorError { none, badDescriptor, other };
int32_t descriptorOpen(const char* path, uint32_t flags, uint32_t permission);
bool descriptorClose(int32_t fd);
// Bytes moved, or -1 with the kind of failure in *error.
int32_t descriptorRead(int32_t fd, void* buf, uint32_t count, DescriptorError* error);
int32_t descriptorWrite(int32_t fd, const void* data, uint32_t count);
// Origin 0 start, 1 current, 2 end; any other origin fails.
bool descriptorSeek(int32_t fd, int64_t offset, uint32_t origin);
bool descriptorTell(int32_t fd, uint64_t* position);
// 1 at the end, 0 elsewhere, -1 for an invalid descriptor; keeps the position.
int32_t descriptorEOF(int32_t fd);

bool removeFile(const char* path);
// Renames a file; an existing newPath is refused on both (the run time's
// rename on Windows; posix.cpp tells how, and where the refusal has a window).
bool renameFile(const char* oldPath, const char* newPath);
// True when both paths name one existing file, under whatever names (links,
// other spellings): same volume and file number on Windows, same device and
// inode on POSIX.
bool sameFile(const char* a, const char* b);

// Moves count bytes from the position of in to the position of out: two
// files just opened with fopen and, from then on, moved only by this call.
// buf is a block of bufSize bytes for the platform's use. False when fewer
// bytes moved. (POSIX lets the kernel copy, without the trip through buf.)
bool copyFileBlock(std::FILE* in, std::FILE* out, void* buf, uint32_t bufSize, uint64_t count);

// Files written beside their target. Creates path as a new file for reading
// and writing, readable and writable by its owner only, never through a link
// and never over any existing entry: the descriptor, or -1 with *exists
// telling whether an entry was in the way.
int32_t createPrivateFile(const char* path, bool* exists);
// Gives the open file the permission bits of the file at target, or where
// there is none, those a newly created file would have had (0666 less the
// umask). Windows keeps no such bits: true and nothing done.
bool takePermissionOf(int32_t fd, const char* target);
// Moves a file onto another path, replacing a file that is there
// (MoveFileExA with MOVEFILE_REPLACE_EXISTING; rename on POSIX).
bool replaceFile(const char* from, const char* to);

// ================================================================= directories
//
// The path model: Windows full paths start with a drive (X:\) or a server
// (\\server\) and use back slashes; POSIX full paths start at the root and
// use slashes. Paths that the library builds for the system use the
// separator below; both separators are read.
#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
inline constexpr bool kDrivePaths = true;
#else
inline constexpr char kSeparator = '/';
inline constexpr bool kDrivePaths = false;
#endif

bool setCurrentDirectory(const char* path);
// GetCurrentDirectoryA's contract: the length without the terminator when the
// name and its terminator fit into size bytes, else the size it would need
// (terminator included); 0 on failure.
uint32_t getCurrentDirectory(char* buf, uint32_t size);
// One level; fails when it exists already.
bool createDirectory(const char* path);
// The system's full path of path, normalised (no . or .. elements, one
// separator between elements) without asking whether it exists: the length
// without the terminator, or 0 when it fails or does not fit into size bytes.
uint32_t fullPath(char* dst, uint32_t size, const char* path);
// True when a path is taken as it is by fullPath rather than from the current
// directory, although it has no drive: a POSIX path from the root, a network
// path.
bool isRootedPath(const char* path);
// GetTempPathA's contract: writes the temporary directory with a trailing
// separator and returns its length when it fits into length characters with
// its terminator; otherwise (length 0 among them) returns the length it needs,
// terminator included; 0 on failure.
uint32_t tempPath(char* buf, uint32_t length);

// The directory search. The entry record is WIN32_FIND_DATAA's layout; its
// attributes are FILE_ATTRIBUTE_*'s values.
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kAttributeNormal = 0x80;
struct FindEntry {
    uint32_t attributes;
    uint32_t times[6];  // creation, last access, last write: low and high words
    uint32_t sizeHigh, sizeLow;
    uint32_t reserved[2];
    char name[260];
    char shortName[14];
};
enum class FindResult { found, noMoreFiles, failed };
constexpr intptr_t kInvalidFind = -1;
// Starts a search on a pattern (a directory, a separator and a name with the
// wildcards * and ?); the handle, or kInvalidFind when nothing matches.
intptr_t findFirst(const char* pattern, FindEntry* entry);
FindResult findNext(intptr_t handle, FindEntry* entry);
bool findClose(intptr_t handle);

// ================================================================= environment

struct MemoryStatus {
    uint64_t totalPhysical;
    uint64_t availablePhysical;
};
// Fills the status; false if the system cannot tell.
bool queryMemoryStatus(MemoryStatus* status);

struct VersionInfo {
    uint32_t platformId;  // 0 Win32s, 1 the 9x family, 2 the NT family
    uint32_t major;
    uint32_t minor;
};
bool queryVersion(VersionInfo* info);

uint32_t processId();

// Random bytes from the system's generator (getrandom or /dev/urandom;
// RtlGenRandom on Windows); false when it gives none.
bool randomBytes(void* buf, uint32_t n);

// Dynamic loading.
void* loadLibrary(const char* fileName);
void* findSymbol(void* module, const char* name);
bool unloadLibrary(void* module);

// Reporting. Sends a text to the debugger's output (OutputDebugStringA;
// syslog on POSIX).
void debugOutput(const char* text);
// Shows the fatal-error report to the user: on Windows the shell opens the
// report file and a modal box asks the user to pass it on; on POSIX the report
// goes to standard error.
void presentFatalReport(const char* reportFile, const char* report);

// ======================================================================== time

void sleepMilliseconds(uint32_t ms);
// The high-resolution counter (QueryPerformanceCounter; a monotonic clock in
// nanoseconds on POSIX).
uint64_t performanceCounter();

// ===================================================================== threads

// The recursive lock lives in the caller's storage (QEL_THREAD_LOCK's mSection).
void lockInit(void** storage);
void lockEnter(void** storage);
void lockLeave(void** storage);
void lockDestroy(void** storage);
// The calling thread's identifier; never 0xFFFFFFFF.
uint32_t currentThreadId();

// Thread priorities and process classes in Win32's values: THREAD_PRIORITY_*
// (-15, -2 to 2, 15; 0x7FFFFFFF is the error value) and *_PRIORITY_CLASS
// (0x20 normal, 0x40 idle, 0x80 high, 0x100 real time, ...). posix.cpp maps
// them onto nice values; docs/porting.md has the table.
constexpr int32_t kThreadPriorityError = 0x7FFFFFFF;

// The calling thread: its handle (a pseudo-handle on Windows, pthread_self on
// POSIX) and its identifier (the kernel thread id on POSIX).
void currentThread(void** handle, uint32_t* id);
// Windows acts on the handle, POSIX on the identifier.
bool setThreadPriority(void* handle, uint32_t id, int32_t priority);
// kThreadPriorityError when the platform cannot tell or has no Win32 value
// for what it holds.
int32_t getThreadPriority(void* handle, uint32_t id);

// The calling process: a pseudo-handle on Windows, the process id on POSIX.
void* currentProcess();
bool setPriorityClass(void* process, uint32_t priorityClass);
// 0 when the platform cannot tell or has no Win32 class for what it holds.
uint32_t getPriorityClass(void* process);

}  // namespace qelkit::platform
