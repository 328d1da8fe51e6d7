// The growable string: a terminated text in a memory stream, its length
// beside it.
//
// Every change first makes room (growing the block by the memory stream's
// rule), then moves the bytes; so a change either happens whole or leaves
// text, terminator and length as they were. Insertion and erasure rotate the
// bytes in place and need no scratch block.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>

#include <algorithm>
#include <cstring>

#include "core/qelCopy.h"

namespace {

// Makes the block hold at least need bytes. The steps are the growing
// write's: the new size comes from the position plus the size, so a string
// written up to its end about doubles. A size that would leave the 32-bit
// range becomes exactly need.
bool reserve(QEL_STRING* s, uint64_t need) {
    QEL_MEMORYSTREAM* m = s->mStream;
    if (need <= m->mSize) return true;
    if (need > 0xFFFFFFFFu) return false;
    const uint32_t count = static_cast<uint32_t>(need - m->mSeekPoint);
    const uint32_t k = count < 256 ? 256 : count;
    uint64_t size = m->mSize;
    while (size < need) {
        const uint64_t base = uint64_t(m->mSeekPoint) + size;
        uint64_t next = base > 0xFFFFFFFFu ? need : qelReallocateSizeFunction(uint32_t(base), k);
        if (next <= size || next > 0xFFFFFFFFu) next = need;
        size = next;
    }
    return QELKIT_SUCCEEDED(qelMemoryStreamResize(m, static_cast<uint32_t>(size)));
}

// Ends the text at length: terminator, length and position agree again.
void settle(QEL_STRING* s, uint32_t length) {
    s->mStream->mData[length] = 0;
    s->mLength = length;
    s->mStream->mSeekPoint = length + 1;
}

char* text(const QEL_STRING* s) { return reinterpret_cast<char*>(s->mStream->mData); }

// Whether data lies in the string's own block, which a growth may move.
bool insideBlock(const QEL_STRING* s, const char* data) {
    const auto at = reinterpret_cast<uintptr_t>(data);
    const auto begin = reinterpret_cast<uintptr_t>(s->mStream->mData);
    return at >= begin && at - begin < s->mStream->mSize;
}

}  // namespace

extern "C" {

QEL_STRING* QELAPI qelAllocString(uint32_t capacity) {
    if (capacity == 0xFFFFFFFFu) return nullptr;
    auto* s = static_cast<QEL_STRING*>(qelAllocate(sizeof(QEL_STRING)));
    if (s == nullptr) return nullptr;
    s->mStream = qelAllocMemoryStream(capacity + 1);
    if (s->mStream == nullptr) {
        qelFree(&s);
        return nullptr;
    }
    return s;
}

QEL_RESULT QELAPI qelFreeString(QEL_STRING** ppString) {
    if (ppString == nullptr || *ppString == nullptr || (*ppString)->mStream == nullptr)
        return eqelArgumentError;
    qelFreeMemoryStream(&(*ppString)->mStream);
    return qelFree(ppString);
}

QEL_RESULT QELAPI qelStringCopy(QEL_STRING* string, const char* data, uint32_t length) {
    if (string == nullptr || (data == nullptr && length != 0)) return eqelFailed;
    if (!reserve(string, uint64_t(length) + 1)) return eqelFailed;
    // Nothing of the old text stays behind the new one: the rest of the block
    // is cleared. The move comes first, in case the text is the string's own.
    QEL_MEMORYSTREAM* m = string->mStream;
    if (length) std::memmove(m->mData, data, length);
    std::memset(m->mData + length, 0, m->mSize - length);
    settle(string, length);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelStringConcatenate(QEL_STRING* string, const char* data, uint32_t length) {
    if (string == nullptr || (data == nullptr && length != 0)) return eqelFailed;
    const uint32_t old = string->mLength;
    // The string's own text is found again by its offset once the block has
    // grown; it may reach into the place it is copied to.
    const bool own = length != 0 && insideBlock(string, data);
    const uintptr_t offset = own ? uintptr_t(data - text(string)) : 0;
    if (!reserve(string, uint64_t(old) + length + 1)) return eqelFailed;
    // Only the string's own text can overlap the place it goes to; appends of
    // other text are mostly short and are copied inline.
    if (own)
        std::memmove(text(string) + old, text(string) + offset, length);
    else
        qelkit::copyBytes(text(string) + old, data, length);
    settle(string, old + length);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelStringInsert(QEL_STRING* string, uint32_t position, const char* data,
                                  uint32_t length) {
    if (length == 0) return eqelOutOfRange;
    if (string == nullptr || data == nullptr) return eqelArgumentError;
    const uint32_t old = string->mLength;
    if (position > uint64_t(old) + 1) return eqelArgumentError;
    if (position > old) position = old;
    if (QELKIT_FAILED(qelStringConcatenate(string, data, length))) return eqelFailed;
    // The appended text goes to the position; what followed it moves behind.
    char* t = text(string);
    std::rotate(t + position, t + old, t + old + length);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelStringErase(QEL_STRING* string, uint32_t position, uint32_t count) {
    if (string == nullptr) return eqelArgumentError;
    const uint32_t length = string->mLength;
    if (uint64_t(position) + count > length) return eqelOutOfRange;
    char* t = text(string);
    std::rotate(t + position, t + position + count, t + length);
    settle(string, length - count);
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelStringReplace(QEL_STRING* string, uint32_t start, uint32_t end,
                                   const char* data, uint32_t length) {
    if (string == nullptr) return eqelArgumentError;
    const uint32_t old = string->mLength;
    // A range that is not inside the text is refused before anything moves.
    if (end < start || end > old) return eqelOutOfRange;
    // An empty replacement is an erase; the insert's answer to it still
    // gives the result.
    if (length == 0) {
        qelStringErase(string, start, end - start);
        return eqelOutOfRange;
    }
    // The insert's remaining check comes first, so that a replacement it
    // refuses has not erased anything.
    if (data == nullptr) return eqelArgumentError;
    // The string's own text would be moved by the erase: it goes in first,
    // and the old range, now behind it, goes out.
    if (insideBlock(string, data)) {
        const QEL_RESULT inserted = qelStringInsert(string, start, data, length);
        if (QELKIT_SUCCEEDED(inserted)) qelStringErase(string, start + length, end - start);
        return inserted;
    }
    // Room for the result first: the insert after the erase cannot fail then.
    if (!reserve(string, uint64_t(old) - (end - start) + length + 1)) return eqelFailed;
    const QEL_RESULT erased = qelStringErase(string, start, end - start);
    if (QELKIT_FAILED(erased)) return erased;
    return qelStringInsert(string, start, data, length);
}

uint32_t QELCAPI qelStringSize(const QEL_STRING* string) { return string->mLength; }

uint32_t QELCAPI qelStringNum(const QEL_STRING* string) { return qelStringSize(string); }

char* QELAPI qelStringPointer(const QEL_STRING* string) { return text(string); }

QEL_RESULT QELAPI qelStringGetBuffer(const QEL_STRING* string, char* dst, uint32_t dstSize) {
    if (string == nullptr || dst == nullptr) return eqelFailed;
    return qel_memcpy(dst, dstSize, string->mStream->mData, string->mLength + 1);
}

}  // extern "C"
