// The caller-supplied file system forwards every call to its slot, context first.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <string>

namespace {

// A context that records the last call and answers with preset results.
struct Recorder {
    // Text of the latest call only, since each slot overwrites it. Open and delete add the path
    // after the call's name.
    std::string last;
    const void* pointer = nullptr;
    uint32_t value = 0;
    // The two results have opposite senses: open succeeds on nonzero and destroy on zero, so these
    // defaults make both calls succeed.
    int32_t openResult = 1, destroyResult = 0;
};

Recorder* rec(void* context) { return static_cast<Recorder*>(context); }

int32_t QELCALLBACK fsOpen(void* c, uint32_t flags, const char* path) {
    rec(c)->last = std::string("open ") + path;
    rec(c)->value = flags;
    return rec(c)->openResult;
}
QEL_RESULT QELCALLBACK fsClose(void* c) {
    rec(c)->last = "close";
    // The slots from close to delete each return a number of their own, 21 to 26, so a call sent
    // to the wrong slot shows up in the result.
    return 21;
}
// Reports half the requested size, so a request for 8 bytes gives 4, a count the caller could not
// get by echoing its own argument.
QEL_RESULT QELCALLBACK fsRead(void* c, void* buf, uint32_t size, uint32_t* pRead) {
    rec(c)->last = "read";
    rec(c)->pointer = buf;
    *pRead = size / 2;
    return 22;
}
// Reports one byte more than asked, 9 for 8, which tells its count apart from the 4 that the read
// leaves in the same variable.
QEL_RESULT QELCALLBACK fsWrite(void* c, const void* data, uint32_t size, uint32_t* pWritten) {
    rec(c)->last = "write";
    rec(c)->pointer = data;
    *pWritten = size + 1;
    return 23;
}
QEL_RESULT QELCALLBACK fsSeek(void* c, void* argument) {
    rec(c)->last = "seek";
    rec(c)->pointer = argument;
    return 24;
}
QEL_RESULT QELCALLBACK fsTell(void* c, void* argument) {
    rec(c)->last = "tell";
    rec(c)->pointer = argument;
    return 25;
}
int32_t QELCALLBACK fsDestroy(void* c) {
    rec(c)->last = "destroy";
    return rec(c)->destroyResult;
}
QEL_RESULT QELCALLBACK fsDelete(void* c, const char* path) {
    rec(c)->last = std::string("delete ") + path;
    return 26;
}

QEL_GENERIC_FILESYSTEM* makeSystem(Recorder* r) {
    // The record comes from the library's allocator because the test later gives it to
    // qelFreeGenericFileSystem. The context stays on the test's stack.
    auto* fs = static_cast<QEL_GENERIC_FILESYSTEM*>(qelAllocate(sizeof(QEL_GENERIC_FILESYSTEM)));
    fs->mContext = r;
    fs->mOpen = fsOpen;
    fs->mClose = fsClose;
    fs->mRead = fsRead;
    fs->mWrite = fsWrite;
    fs->mSeek = fsSeek;
    fs->mTell = fsTell;
    fs->mDestroy = fsDestroy;
    fs->mDeleteFile = fsDelete;
    return fs;
}

TEST(GenericFileSystem, ForwardsEveryCall) {
    Recorder r;
    QEL_GENERIC_FILESYSTEM* fs = makeSystem(&r);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(qelGenericFileSystemOpen(fs, 7, "a.bin"), eqelSucceeded);
    EXPECT_EQ(r.last, "open a.bin");
    EXPECT_EQ(r.value, 7u);
    r.openResult = 0;
    EXPECT_EQ(qelGenericFileSystemOpen(fs, 1, "b.bin"), eqelFailed);
    r.openResult = -5;  // any nonzero value is success
    EXPECT_EQ(qelGenericFileSystemOpen(fs, 1, "b.bin"), eqelSucceeded);

    char buf[8];
    uint32_t n = 0;
    int argument = 0;
    EXPECT_EQ(qelGenericFileSystemRead(fs, buf, 8, &n), 22);
    EXPECT_EQ(r.pointer, buf);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(qelGenericFileSystemWrite(fs, buf, 8, &n), 23);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(qelGenericFileSystemSeek(fs, &argument), 24);
    EXPECT_EQ(r.pointer, &argument);
    EXPECT_EQ(qelGenericFileSystemTell(fs, &argument), 25);
    EXPECT_EQ(r.last, "tell");
    EXPECT_EQ(qelGenericFileSystemDeleteFile(fs, "c.bin"), 26);
    EXPECT_EQ(r.last, "delete c.bin");
    EXPECT_EQ(qelGenericFileSystemClose(fs), 21);
    EXPECT_EQ(r.last, "close");

    // A context that cannot be destroyed keeps the record alive and usable.
    r.destroyResult = 1;
    // The nonzero destroy result reaches the caller as eqelFailed, and fs keeps its value so that
    // the release can be tried again.
    EXPECT_EQ(qelFreeGenericFileSystem(&fs), eqelFailed);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(qelGenericFileSystemClose(fs), 21);
    r.destroyResult = 0;
    EXPECT_EQ(qelFreeGenericFileSystem(&fs), eqelSucceeded);
    EXPECT_EQ(fs, nullptr);
    EXPECT_EQ(r.last, "destroy");
    // The successful release has cleared fs, so this call gets a null record and must fail without
    // reaching a slot.
    EXPECT_EQ(qelFreeGenericFileSystem(&fs), eqelFailed);
}

}  // namespace
