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

}  // namespace qelkit::platform
