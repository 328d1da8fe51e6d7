/* The records of the string, path, file-system, directory-search and lock
   families: their 32-bit layouts, and a few calls from C on every target. */
#include <qelkit/qelkit.h>

#include <string.h>

#include "layout.h"

/* Checks record layouts where pointers take 4 bytes, then makes calls that run on every target:
   editing a string, searching bytes and text, a refused file copy, a lock taken and released, and
   a directory search that finds nothing. The callback ignores its arguments and returns 1; it is
   there to be passed to the copy function from C. */
static int32_t QELCALLBACK keepGoing(QEL_FILECOPY_PROGRESS *progress, void *user) {
    (void)progress;
    (void)user;
    return 1;
}

int main(void) {
    if (sizeof(void *) == 4) {
        SIZE(QEL_STRING, 8);
        PIN(QEL_STRING, mLength, 4);
        SIZE(QEL_PATHSTRING, 8);
        PIN(QEL_PATHSTRING, mIterateCount, 4);
        SIZE(QEL_FILECOPY_PROGRESS, 8);
        PIN(QEL_FILECOPY_PROGRESS, mCopied, 4);
        /* The long name fills 260 bytes, 44 to 304. In the Win32 find record the short name adds
           14, and 318 rounds up to 320 for 4-byte alignment. */
        SIZE(QEL_FIND_DATA, 320);
        PIN(QEL_FIND_DATA, ftCreationTime, 4);
        PIN(QEL_FIND_DATA, ftLastWriteTime, 20);
        PIN(QEL_FIND_DATA, nFileSizeHigh, 28);
        PIN(QEL_FIND_DATA, nFileSizeLow, 32);
        PIN(QEL_FIND_DATA, cFileName, 44);
        PIN(QEL_FIND_DATA, cAlternateFileName, 304);
        SIZE(QEL_FINDFILE, 324);
        PIN(QEL_FINDFILE, mFindData, 4);
#if defined(_WIN32)
        /* A critical section, then the owner and the count. */
        PIN(QEL_THREAD_LOCK, mOwner, 24);
        /* A Win32 critical section takes 24 bytes in a 32-bit build, which puts the owner at 24
           and the count right after it. */
        PIN(QEL_THREAD_LOCK, mCount, 28);
        SIZE(QEL_THREAD_LOCK, 32);
#endif
    }
    {
        char name[16];
        QEL_STRING *s = qelAllocString(2);
        CHECK(s != NULL && qelStringCopy(s, "abc", 3) == eqelSucceeded);
        CHECK(qelStringInsert(s, 1, "xy", 2) == eqelSucceeded && strcmp(qelStringPointer(s), "axybc") == 0);
        CHECK(qelStringSize(s) == 5 && qelStringNum(s) == 5);
        CHECK(qelFreeString(&s) == eqelSucceeded && s == NULL);
        /* In Shift-JIS 95 is a lead byte, so the 5C after it is the second half of a character;
           the separator is the 5C at index 2. */
        CHECK(qelSJIS_SearchPathSep("\x95\x5C\x5C") == 2);
        CHECK(qelBMStrStr("xxabcabc", "abc") == 2);
        CHECK(qelIsSJIS1(0x81) == 1 && qelIsSpace(0) == 1);
        CHECK(qelFileCopyEx(NULL, "x", 0, 0, 0, keepGoing, NULL) == 0);
        {
            QEL_THREAD_LOCK *lock = qelAllocThreadLock();
            CHECK(lock != NULL);
            qelThreadLock_Lock(lock);
            CHECK(qelThreadLockIsLockedByThisThread(lock) == 1);
            qelThreadLock_Unlock(lock);
            CHECK(qelFreeThreadLock(&lock) == eqelSucceeded);
        }
        {
            QEL_FINDFILE *ff = qelAllocFindFile();
            CHECK(ff != NULL && ff->mHandle == 0);
            /* The search runs against the working directory, which must hold no name of this
               pattern. With no entry found, asking for a file name must fail as well. */
            CHECK(qelFindFirstFile(ff, "no-such-entry-*") == eqelFailed);
            CHECK(qelFindFileGetFileName(ff, name, sizeof name) == eqelFailed);
            CHECK(qelFreeFindFile(&ff) == eqelSucceeded);
        }
    }
    return LAYOUT_RESULT();
}
