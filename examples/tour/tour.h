/* The tour of qelkit_c: one section per family of the library. */
#ifndef QELKIT_TOUR_H
#define QELKIT_TOUR_H

#include <qelkit/qelkit.h>

/* Each section prints what it does and returns 0, or 1 if something failed.
   workDir is a directory the tour may write files into. */
int tour_core(const char *workDir);
int tour_io(const char *workDir);
int tour_hash(const char *workDir);
int tour_crc(const char *workDir);
int tour_containers(const char *workDir);
int tour_paths(const char *workDir);
int tour_block_ciphers(const char *workDir);
int tour_compress(const char *workDir);
int tour_algo(const char *workDir);
int tour_tasks(const char *workDir);
int tour_regex(const char *workDir);

int tour_dcf(const char *workDir);

void tour_heading(const char *title);
/* workDir joined with a file name, in a static buffer. */
const char *tour_path(const char *workDir, const char *name);

#endif
