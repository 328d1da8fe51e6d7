// Outputs written to a new file beside their target and moved onto it only
// when complete, so that a failure leaves the target as it was.
#pragma once

#include <qelkit/qelio.h>

namespace qelkit::io {

// A new, empty file in the directory of target under a short random name (a
// dot and a few letters, so that any name that fits the directory still has
// room for it), created exclusively, never through a link, readable by its
// owner only; an existing entry at a name means another name. The file over
// the new descriptor and its name in *partial (from qelAllocate); null when
// none can be made.
QEL_FILE64* createBeside(const char* target, char** partial);

// A little-endian stream of complete reads over file, as
// qelAllocStreamFile64Type makes one, that borrows the file: released with
// releaseStreamOver, the file stays open and the caller's. Null without memory.
QEL_STREAM* streamOver(QEL_FILE64* file);
void releaseStreamOver(QEL_STREAM** stream);

// Writes all n bytes, or eqelFailed.
QEL_RESULT writeAll(QEL_FILE64* file, const void* data, uint32_t n);

// Ends the file made by createBeside: when result tells success, gives it the
// target's permission bits (a new target: those of a newly created file),
// closes it and moves it onto target; otherwise closes and removes it. Frees
// the file and the name; the result, or the failure of these steps.
QEL_RESULT finishBeside(QEL_FILE64** file, char** partial, const char* target, QEL_RESULT result);

}  // namespace qelkit::io

namespace qelkit::testhook {

// Replaces the random letters of the names createBeside tries (tests only,
// to put entries in their way); null restores the system's generator.
using BesideLetters = void (*)(char* out, uint32_t n);
void setBesideLetters(BesideLetters letters);

}  // namespace qelkit::testhook
