/* The one thing the public headers take from <stdio.h>, for a program built
   without a C run time: FILE, as an incomplete type that only pointers use. */
#ifndef QELKIT_MSVC_TEST_STDIO_H
#define QELKIT_MSVC_TEST_STDIO_H
typedef struct _iobuf FILE;
#endif
