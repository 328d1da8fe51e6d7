// The only interface between the library and the operating system. win32.cpp
// implements it with the Win32 API, posix.cpp with POSIX calls; nothing else in
// the library includes a system header.
#pragma once

#include <cstdint>

namespace qelkit::platform {

// ---- reporting
// Sends a text to the debugger's output (OutputDebugStringA; syslog on POSIX).
void debugOutput(const char* text);
// Shows the fatal-error report to the user: on Windows the shell opens the
// report file and a modal box asks the user to pass it on; on POSIX the report
// goes to standard error.
void presentFatalReport(const char* reportFile, const char* report);
void sleepMilliseconds(uint32_t ms);

// ---- environment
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

// ---- dynamic loading
void* loadLibrary(const char* fileName);
void* findSymbol(void* module, const char* name);
bool unloadLibrary(void* module);

}  // namespace qelkit::platform
