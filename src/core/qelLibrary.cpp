// Loading code at run time behind an owned handle record.
#include <qelkit/qelcore.h>

#include "platform/platform.h"

extern "C" {

// Ties a loaded module to a heap record that the caller owns until unloading. A load gives either
// a record with a module or null, the record being freed again when the platform finds no module.
QEL_LIBRARY* QELAPI qelLoadLibrary(const char* fileName) {
    if (fileName == nullptr) return nullptr;
    auto* lib = static_cast<QEL_LIBRARY*>(qelAllocate(sizeof(QEL_LIBRARY)));
    if (lib == nullptr) return nullptr;
    lib->mModule = qelkit::platform::loadLibrary(fileName);
    if (lib->mModule == nullptr) {
        qelFree(&lib);
        return nullptr;
    }
    return lib;
}

void* QELAPI qelGetProcAddress(QEL_LIBRARY* library, const char* name) {
    if (library == nullptr || library->mModule == nullptr) return nullptr;
    return qelkit::platform::findSymbol(library->mModule, name);
}

QEL_RESULT QELAPI qelUnloadLibrary(QEL_LIBRARY** ppLibrary) {
    if (ppLibrary == nullptr || *ppLibrary == nullptr || (*ppLibrary)->mModule == nullptr)
        return eqelFailed;
    // The module goes first because its handle lives in the record that qelFree releases.
    qelkit::platform::unloadLibrary((*ppLibrary)->mModule);
    return qelFree(ppLibrary);
}

}  // extern "C"
