/* Paths and files: Shift-JIS aware searches, the path-string object, a copy
   with progress, the binary comparison, a directory listing and the lock. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

static int32_t QELCALLBACK show_progress(QEL_FILECOPY_PROGRESS *progress, void *user) {
    (void)user;
    printf("  copied %u of %u bytes\n", progress->mCopied, progress->mTotal);
    return 1;
}

/* Returns the number of failures. Only the copy and the directory search add to it while running;
   a failed allocation of the path string or the lock ends the section early. */
int tour_paths(const char *workDir) {
    /* "hyou" (table) is 0x95 0x5C: its second byte is the back slash. */
    static const char sjis[] = "\x95\x5C\\name";
    char source[1024], copy[1024], pattern[1024], buf[300];
    char data[3000];
    QEL_PATHSTRING *ps;
    QEL_FINDFILE *ff;
    QEL_THREAD_LOCK *lock;
    QEL_RESULT r;
    int failures = 0;

    tour_heading("Shift-JIS searches");
    /* strchr stops at byte 1, the second half of the two-byte character; the real separator is
       byte 2. */
    printf("first separator in 95 5C 5C n a m e: byte %d (a plain search says %d)\n",
           (int)qelSJIS_SearchPathSep(sjis), (int)(strchr(sjis, '\\') - sjis));
    /* The pattern occurs at 2 and again at 5, so the printed index also tells which occurrence is
       reported. */
    printf("Boyer-Moore finds \"abc\" in \"xxabcabc\" at %d\n", (int)qelBMStrStr("xxabcabc", "abc"));

    tour_heading("path string");
    ps = qelAllocPathString(tour_path(workDir, "docs/../reports/summary.txt"));
    if (ps == NULL) return 1;
    printf("normalised: %s\n", qelPathStringPointer(ps));
    printf("elements:");
    /* Begin gives the first element and Next each later one, until a result other than success.
       Both write to buf, so an element must be printed before the next call. */
    for (r = qelPathStringDevideBegin(ps, buf, sizeof buf); r == eqelSucceeded;
         r = qelPathStringDevideNext(ps, buf, sizeof buf))
        printf(" [%s]", buf);
    printf("\n");
    if (qelPathStringGetFileName(ps, buf, sizeof buf) == eqelSucceeded) printf("file name %s", buf);
    if (qelPathStringGetFileExtension(ps, buf, sizeof buf) == eqelSucceeded) printf(", extension %s\n", buf);
    qelFreePathString(&ps);

    tour_heading("copy and compare");
    /* The block has no terminator, so its size must go along with it. */
    memset(data, 'q', sizeof data);
    qel_strcpy_amap2(source, sizeof source, tour_path(workDir, "three-thousand.txt"));
    qel_strcpy_amap2(copy, sizeof copy, tour_path(workDir, "copy.txt"));
    qelSaveBinary(data, sizeof data, source);
    printf("qelFileCopyEx in 1024-byte blocks:\n");
    /* 3000 bytes are two blocks of 1024 and one of 952. Success is tested as 1 here, not as
       eqelSucceeded. */
    if (qelFileCopyEx(copy, source, 1024, 1, 1, show_progress, NULL) != 1) ++failures;
    printf("binary compare: %s\n", qelFileBinaryCompare(source, copy) == eqelSucceeded ? "equal" : "different");

    tour_heading("directory search");
    qel_strcpy_amap2(pattern, sizeof pattern, tour_path(workDir, "*.txt"));
    ff = qelAllocFindFile();
    if (ff != NULL && qelFindFirstFile(ff, pattern) == eqelSucceeded) {
        /* The first search has already delivered an entry, so the body runs before qelFindNextFile
           is asked for another. */
        do {
            uint32_t high = 0, low = 0;
            qelFindFileGetFileName(ff, buf, sizeof buf);
            qelFindFileSize(ff, &high, &low);
            /* Only the low 32 bits of the size are printed; high is fetched but left out. */
            printf("  %-20s %s %u bytes\n", buf, qelFindFileIsFolder(ff) ? "folder" : "file  ", low);
        } while (qelFindNextFile(ff) == eqelSucceeded);
        qelFindClose(ff);
    } else {
        ++failures;
    }
    qelFreeFindFile(&ff);
    /* The two files go only now, because the listing above is meant to find them. */
    qelFileRemove(copy);
    qelFileRemove(source);

    tour_heading("thread lock");
    lock = qelAllocThreadLock();
    if (lock == NULL) return failures + 1;
    qelThreadLock_Lock(lock);
    /* The same thread takes the lock again; a lock that did not count its owner's entries would
       block here for good. */
    qelThreadLock_Lock(lock);
    printf("held twice: count %d, held by this thread %d\n", (int)lock->mCount,
           (int)qelThreadLockIsLockedByThisThread(lock));
    qelFreeThreadLock(&lock);
    return failures;
}
