// The memory stream's file loading and dumping: the file layer's part of the
// memory stream, kept apart so that the container depends on nothing above it.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>

#include "containers/qelMemoryStreamAccess.h"
#include "platform/platform.h"

extern "C" {

QEL_RESULT QELAPI qelMemoryStreamLoadFromFile(QEL_MEMORYSTREAM* stream, const char* path,
                                              uint32_t limit, uint32_t mode) {
    if (!qelFileExist(path)) return eqelFileNotFound;
    // The full 64-bit size: a file of 4 GiB or more must not pass for the
    // small file its low 32 bits describe.
    qelkit::platform::FileStatus status{};
    if (!qelkit::platform::queryFileStatus(path, &status)) return eqelFileNotFound;
    uint32_t loadSize;
    switch (mode) {
        case 0:
            if (status.size > limit) return eqelFailed;
            loadSize = static_cast<uint32_t>(status.size);
            break;
        case 1: loadSize = status.size > limit ? limit : static_cast<uint32_t>(status.size); break;
        default: return eqelArgumentError;
    }
    const QEL_RESULT r = qelMemoryStreamResize(stream, loadSize);
    if (QELKIT_FAILED(r)) return r;
    uint32_t read = 0;
    return qelLoadBinary(stream->mData, loadSize, path, &read);
}

QEL_RESULT QELAPI qelMemoryStreamDump(const QEL_MEMORYSTREAM* stream, const char* path,
                                      int32_t flag) {
    return qelSaveBinary(stream->mData, flag ? qelkit::memoryStreamWrittenBytes(stream) : stream->mSize, path);
}

}  // extern "C"
