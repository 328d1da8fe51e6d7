// The replace object: the life cycle of a record that owns a working memory
// stream. Its run function performs no replacement; text replacement inside
// strings belongs to the string object.
#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>
#include <qelkit/qeltext.h>

namespace {
constexpr uint32_t kWorkingBytes = 5012;
}

extern "C" {

QEL_REPLACE* QELAPI qelAllocReplace(void) {
    auto* replace = static_cast<QEL_REPLACE*>(qelAllocate(sizeof(QEL_REPLACE)));
    if (replace == nullptr) return nullptr;
    // A memory stream created without data starts as a zero-filled block.
    replace->mStream = qelAllocStreamMemoryType(eqelStreamInitMemory, nullptr, kWorkingBytes);
    if (replace->mStream == nullptr) {
        qelFree(&replace);
        return nullptr;
    }
    return replace;
}

QEL_RESULT QELAPI qelFreeReplace(QEL_REPLACE** ppReplace) {
    if (ppReplace == nullptr) return eqelArgumentError;
    if (*ppReplace != nullptr) qelFreeStream(&(*ppReplace)->mStream);
    return qelFree(ppReplace);
}

QEL_RESULT QELAPI qelReplaceRun(void*, void*, void*, void*, void*, void*) { return eqelSucceeded; }

}  // extern "C"
