// The caller-supplied file system: every call goes to the caller's slot of the
// same name, with the caller's context first. Slots and the record pointer are
// the caller's to fill; nothing here checks them.
#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>

extern "C" {

QEL_RESULT QELAPI qelGenericFileSystemOpen(QEL_GENERIC_FILESYSTEM* fs, uint32_t flags,
                                           const char* path) {
    return fs->mOpen(fs->mContext, flags, path) != 0 ? eqelSucceeded : eqelFailed;
}

QEL_RESULT QELAPI qelGenericFileSystemClose(QEL_GENERIC_FILESYSTEM* fs) {
    return fs->mClose(fs->mContext);
}

QEL_RESULT QELAPI qelGenericFileSystemRead(QEL_GENERIC_FILESYSTEM* fs, void* buf, uint32_t size,
                                           uint32_t* pRead) {
    return fs->mRead(fs->mContext, buf, size, pRead);
}

QEL_RESULT QELAPI qelGenericFileSystemWrite(QEL_GENERIC_FILESYSTEM* fs, const void* data,
                                            uint32_t size, uint32_t* pWritten) {
    return fs->mWrite(fs->mContext, data, size, pWritten);
}

QEL_RESULT QELAPI qelGenericFileSystemSeek(QEL_GENERIC_FILESYSTEM* fs, void* argument) {
    return fs->mSeek(fs->mContext, argument);
}

QEL_RESULT QELAPI qelGenericFileSystemTell(QEL_GENERIC_FILESYSTEM* fs, void* argument) {
    return fs->mTell(fs->mContext, argument);
}

QEL_RESULT QELAPI qelGenericFileSystemDeleteFile(QEL_GENERIC_FILESYSTEM* fs, const char* path) {
    return fs->mDeleteFile(fs->mContext, path);
}

QEL_RESULT QELAPI qelFreeGenericFileSystem(QEL_GENERIC_FILESYSTEM** ppFs) {
    if (ppFs == nullptr || *ppFs == nullptr) return eqelFailed;
    if ((*ppFs)->mDestroy((*ppFs)->mContext) != 0) return eqelFailed;
    return qelFree(ppFs);
}

}  // extern "C"
