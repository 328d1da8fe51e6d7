/* A program built as a user of Microsoft's tools builds it: the public
   headers, compiled in MSVC mode without a C run time, linked against an
   MSVC-style import library (qelkit_cDLL.lib, or qelkit3.lib with QELKIT3).
   It checks a digest and a DCF round trip, and takes the address of every
   function the library exports, so that each decorated name the compiler
   forms from a declaration must resolve at link time and be found in the
   DLL when Wine loads the program. Prints "ok". */
#include <qelkit/qelkit.h>

typedef void *HANDLE;
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void *data, unsigned long count,
                                              unsigned long *written, void *overlapped);

static unsigned long length(const char *s) {
    unsigned long n = 0;
    while (s[n] != 0) ++n;
    return n;
}

static int same(const void *a, const void *b, unsigned long n) {
    const unsigned char *x = a, *y = b;
    for (unsigned long i = 0; i < n; ++i)
        if (x[i] != y[i]) return 0;
    return 1;
}

static void say(const char *s) {
    unsigned long done;
    WriteFile(GetStdHandle((unsigned long)-11), s, length(s), &done, 0);
}

static int failures = 0;
static void check(int ok, const char *what) {
    if (!ok) {
        say("FAILED: ");
        say(what);
        say("\r\n");
        ++failures;
    }
}

/* Generated from the export list: X(name) for each function of this library. */
#define X(name) (const void *)&name,
static const void *const every_export[] = {
#include "exports.inc"
};
#undef X

void __cdecl start(void) {
    static const char sha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    static const char plain[] = "A DCF round trip through the MSVC-style import library.";
    char text[65];
    char back[sizeof plain];
    uint32_t got = 0;

    /* Read through a volatile pointer, so that the compiler cannot see that
       function addresses are never null and drop the table. */
    const void *const *volatile table = every_export;
    for (unsigned i = 0; i < sizeof every_export / sizeof every_export[0]; ++i)
        check(table[i] != 0, "an export's address");

    check(qelSecureHashCalculateStringDigest(eqelSecureHashSHA256, text, sizeof text, "abc", 3) == eqelSucceeded &&
              same(text, sha256, sizeof sha256),
          "SHA-256 of abc");

    check(qelSaveBinary(plain, sizeof plain, "msvc-plain.bin") == eqelSucceeded, "qelSaveBinary");
    check(qelFileToDCF(1, "msvc.dcf", "msvc-plain.bin", "password", 8) == eqelSucceeded, "qelFileToDCF");
    check(qelDCFToFile(1, "msvc-out.bin", "msvc.dcf", "passwore", 8) == eqelDigestMismatch,
          "qelDCFToFile with a wrong password");
    check(qelDCFToFile(1, "msvc-out.bin", "msvc.dcf", "password", 8) == eqelSucceeded, "qelDCFToFile");
    check(qelLoadBinary(back, sizeof back, "msvc-out.bin", &got) == eqelSucceeded && got == sizeof plain &&
              same(back, plain, sizeof plain),
          "the decrypted file");
    check(qelFileBinaryCompare("msvc-plain.bin", "msvc-out.bin") == eqelSucceeded, "qelFileBinaryCompare");
    qelFileRemove("msvc-plain.bin");
    qelFileRemove("msvc.dcf");
    qelFileRemove("msvc-out.bin");

    if (failures == 0) say("ok\r\n");
    ExitProcess(failures != 0);
}
