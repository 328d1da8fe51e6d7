// Path tests and joins on Shift-JIS byte strings, and the path-string object:
// a normalised absolute path that can be walked, edited and queried element
// by element.
//
// The object's content always comes out of the system's full-path
// normalisation, so its elements are split at the one separator the system
// writes there (a back slash on Windows, a slash on POSIX); the plain
// functions read both separators and write a back slash.
#include <qelkit/qelio.h>
#include <qelkit/qelcore.h>

#include <cstring>

#include "platform/platform.h"

namespace {
namespace platform = qelkit::platform;

constexpr uint32_t kAbsoluteBufferSize = 522;  // every absolute path is built in one of these
constexpr uint32_t kPathLimit = 260;           // the object takes at most 259 bytes of path from the caller
constexpr uint32_t kObjectCapacity = 523;
constexpr char kSep = platform::kSeparator;

const char* path(const QEL_PATHSTRING* ps) { return qelStringPointer(ps->mString); }
uint32_t length(const QEL_PATHSTRING* ps) { return qelStringSize(ps->mString); }

// The index of the next native separator at or after from (a character
// start), or -1.
int32_t nextSeparator(const char* p, uint32_t from) {
    const int32_t k = qelSJIS_StrChrSearch(p + from, kSep);
    return k < 0 ? -1 : static_cast<int32_t>(from) + k;
}

// The length of the element that starts at pos: up to the next separator of
// either kind, or to the end.
uint32_t elementLength(const char* p, uint32_t pos, uint32_t len) {
    const int32_t k = qelSJIS_SearchPathSep(p + pos);
    return k < 0 ? len - pos : static_cast<uint32_t>(k);
}

// name after the directory in buf (len bytes), with sep between them
// unless the directory ends in a separator.
QEL_RESULT concatenate(char* buf, uint32_t len, uint32_t size, const char* name, char sep) {
    if (buf == nullptr || name == nullptr) return eqelArgumentError;
    if (uint64_t(len) + 2 > size) return eqelFailed;
    uint32_t present = len;
    if (!qelIsTailPathSep(buf, len)) {
        buf[present++] = sep;
        buf[present] = '\0';
    }
    return qel_strcat_amap(buf, size, present, name, static_cast<uint32_t>(std::strlen(name)));
}

QEL_RESULT currentDirectoryConcatenate(char* buf, uint32_t size, const char* name, char sep) {
    if (buf == nullptr || name == nullptr) return eqelArgumentError;
    if (!qelGetCurrentDirectory(buf, size)) return eqelFailed;
    return concatenate(buf, static_cast<uint32_t>(std::strlen(buf)), size, name, sep);
}

}  // namespace

extern "C" {

// ------------------------------------------------------------ plain paths

int32_t QELAPI qelIsShiftJIS(const char* str, uint32_t index) {
    if (str == nullptr) return 0;
    // This test takes lead bytes up to 0xFC, wider than qelIsSJIS1.
    int32_t state = 0;
    for (uint32_t i = 0; i <= index; ++i) {
        const uint8_t c = static_cast<uint8_t>(str[i]);
        if (c == 0) return 0;
        if (state == 1)
            state = (c >= 0x40 && c <= 0xFC && c != 0x7F) ? 2 : 0;
        else
            state = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 1 : 0;
    }
    return state;
}

char* QELAPI qelGetFileExtension(const char* p) {
    if (p == nullptr) return nullptr;
    // One pass with the classes of qelIsShiftJIS: the last dot that follows
    // the last back slash that is no trail byte. Slashes do not count here.
    int32_t state = 0;
    int64_t lastSep = -1, lastDot = -1;
    size_t i = 0;
    for (; p[i] != 0; ++i) {
        const uint8_t c = static_cast<uint8_t>(p[i]);
        if (state == 1)
            state = (c >= 0x40 && c <= 0xFC && c != 0x7F) ? 2 : 0;
        else
            state = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 1 : 0;
        if (state == 0 && c == '\\') lastSep = static_cast<int64_t>(i);
        if (c == '.') lastDot = static_cast<int64_t>(i);
    }
    char* text = const_cast<char*>(p);
    return lastDot > lastSep ? text + lastDot + 1 : text + i;
}

int32_t QELAPI qelIsRelativityPath(const char* p) { return qelSJIS_StrChrSearch(p, ':') < 0; }

int32_t QELAPI qelIsAbsolutelyPath(const char* p) { return !qelIsRelativityPath(p); }

int32_t QELAPI qelIsTailPathSep(const char* p, uint32_t len) {
    return int64_t(qelSJIS_SearchPathSepLast(p)) == int64_t(len) - 1;
}

QEL_RESULT QELAPI qelPushBackPathSep(char* buf, uint32_t len, uint32_t size) {
    if (buf == nullptr) return eqelArgumentError;
    if (qelIsTailPathSep(buf, len)) return eqelEndOfStream;
    if (size < uint64_t(len) + 2) return eqelBufferOverflow;
    buf[len] = '\\';
    buf[len + 1] = '\0';
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelDirectoryConcatenate(char* buf, uint32_t len, uint32_t size, const char* name) {
    return concatenate(buf, len, size, name, '\\');
}

QEL_RESULT QELAPI qelCurrentDirectoryConcatenate(char* buf, uint32_t size, const char* name) {
    return currentDirectoryConcatenate(buf, size, name, '\\');
}

QEL_RESULT QELAPI qelToAbsolutelyPath(char* dst, uint32_t dstSize, const char* p, uint32_t) {
    if (dstSize < kAbsoluteBufferSize) return eqelBufferTooSmall;
    if (dst == nullptr || p == nullptr) return eqelFailed;
    if (!qelIsRelativityPath(p) || platform::isRootedPath(p))
        return platform::fullPath(dst, dstSize, p) ? eqelSucceeded : eqelFailed;
    char* joined = static_cast<char*>(qelAllocate(kAbsoluteBufferSize));
    if (joined == nullptr) return eqelOutOfMemory;
    // A name cut to fit would normalise to another path: that is a failure.
    // Joined with the system's own separator: after a POSIX directory whose
    // name ends in a byte of the lead class (the last byte of a UTF-8 kana,
    // say) a back slash would be read as its second byte.
    QEL_RESULT r = currentDirectoryConcatenate(joined, kAbsoluteBufferSize, p, kSep);
    if (r == eqelSucceeded) r = platform::fullPath(dst, dstSize, joined) ? eqelSucceeded : eqelFailed;
    else r = eqelFailed;
    qelFree(&joined);
    return r;
}

int32_t QELAPI qelIsEffectivePath(const char* p, uint32_t len) {
    if (!qelFileExist(p)) return 0;
    char absolute[kAbsoluteBufferSize];
    if (qelToAbsolutelyPath(absolute, sizeof absolute, p, len) != eqelSucceeded) return 0;
    return qelIsNativePathString(absolute, static_cast<uint32_t>(std::strlen(absolute))) == 1;
}

// ------------------------------------------------------------ the object

QEL_PATHSTRING* QELAPI qelAllocPathString(const char* p) {
    if (p != nullptr && qelIsNativePathString(p, static_cast<uint32_t>(std::strlen(p))) != 1)
        return nullptr;
    auto* ps = static_cast<QEL_PATHSTRING*>(qelAllocate(sizeof(QEL_PATHSTRING)));
    if (ps == nullptr) return nullptr;
    ps->mString = qelAllocString(kObjectCapacity);
    if (ps->mString == nullptr ||
        (p != nullptr && qelPathStringCopy(ps, p, static_cast<uint32_t>(std::strlen(p))) != eqelSucceeded)) {
        qelFreePathString(&ps);
        return nullptr;
    }
    return ps;
}

QEL_RESULT QELAPI qelFreePathString(QEL_PATHSTRING** ppPath) {
    if (ppPath == nullptr || *ppPath == nullptr) return eqelArgumentError;
    if ((*ppPath)->mString != nullptr) qelFreeString(&(*ppPath)->mString);
    return qelFree(ppPath);
}

uint32_t QELAPI qelPathStringSize(const QEL_PATHSTRING* ps) { return length(ps); }

const char* QELAPI qelPathStringPointer(const QEL_PATHSTRING* ps) { return path(ps); }

QEL_RESULT QELAPI qelPathStringCopy(QEL_PATHSTRING* ps, const char* p, uint32_t len) {
    if (ps == nullptr || p == nullptr || len >= kPathLimit) return eqelFailed;
    char absolute[kAbsoluteBufferSize];
    const QEL_RESULT r = qelToAbsolutelyPath(absolute, sizeof absolute, p, len);
    if (r != eqelSucceeded) return r;
    return qelStringCopy(ps->mString, absolute, static_cast<uint32_t>(std::strlen(absolute)));
}

QEL_RESULT QELAPI qelPathStringConcatenate(QEL_PATHSTRING* ps, const char* name, uint32_t len) {
    if (ps == nullptr || name == nullptr || uint64_t(length(ps)) + len >= kPathLimit) return eqelFailed;
    if (length(ps) == 0) return qelPathStringCopy(ps, name, len);
    return qelPathStringNormalizeConcatenateLogic(ps, name, len);
}

QEL_RESULT QELAPI qelPathStringNormalizeConcatenateLogic(QEL_PATHSTRING* ps, const char* name,
                                                         uint32_t len) {
    if (ps == nullptr || name == nullptr) return eqelFailed;
    // Joined in a buffer of its own: the object changes only when all went well.
    char joined[kAbsoluteBufferSize];
    const uint32_t n = length(ps);
    if (QELKIT_FAILED(qel_strcpy(joined, sizeof joined, path(ps), n))) return eqelFailed;
    uint32_t at = n;
    if (!qelIsTailPathSep(joined, n)) {
        if (QELKIT_FAILED(qel_strcat(joined, sizeof joined, at, &kSep, 1))) return eqelFailed;
        ++at;
    }
    if (QELKIT_FAILED(qel_strcat(joined, sizeof joined, at, name, len))) return eqelFailed;
    char normalised[kAbsoluteBufferSize];
    if (!platform::fullPath(normalised, sizeof normalised, joined)) return eqelFailed;
    return qelPathStringCopy(ps, normalised, static_cast<uint32_t>(std::strlen(normalised)));
}

// ------------------------------------------------------------ element walk

QEL_RESULT QELAPI qelPathStringDevideBegin_Logic(QEL_PATHSTRING* ps, uint32_t* pPosition,
                                                 char* buf, uint32_t size) {
    if (ps == nullptr || pPosition == nullptr || buf == nullptr) return eqelArgumentError;
    const char* p = path(ps);
    const int32_t sep = nextSeparator(p, 0);
    if (sep < 0) return eqelEndOfStream;
    uint32_t count;
    if constexpr (platform::kDrivePaths) {
        // The drive letter, without its colon; a network path has none.
        const int32_t colon = qelSJIS_StrChrSearch(p, ':');
        if (colon < 0 || colon > sep) return eqelFailed;
        count = static_cast<uint32_t>(colon);
    } else {
        count = static_cast<uint32_t>(sep);  // the empty name before the root
    }
    if (QELKIT_FAILED(qel_strcpy(buf, size, p, count))) return eqelBufferTooSmall;
    *pPosition = static_cast<uint32_t>(sep) + 1;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelPathStringDevideNext_Logic(QEL_PATHSTRING* ps, uint32_t* pPosition, char* buf,
                                                uint32_t size) {
    if (ps == nullptr || pPosition == nullptr || buf == nullptr) return eqelArgumentError;
    const uint32_t len = length(ps);
    const uint32_t pos = *pPosition;
    if (pos >= len) return eqelEndOfStream;
    const char* p = path(ps);
    const int32_t sep = nextSeparator(p, pos);
    const uint32_t end = sep < 0 ? len : static_cast<uint32_t>(sep);
    if (QELKIT_FAILED(qel_strcpy(buf, size, p + pos, end - pos))) return eqelFailed;
    *pPosition = sep < 0 ? len : end + 1;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelPathStringDevideEnd_Logic(uint32_t* pPosition) {
    if (pPosition == nullptr) return eqelArgumentError;
    *pPosition = 0;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelPathStringDevideBegin(QEL_PATHSTRING* ps, char* buf, uint32_t size) {
    if (ps == nullptr) return eqelArgumentError;
    return qelPathStringDevideBegin_Logic(ps, &ps->mIterateCount, buf, size);
}

QEL_RESULT QELAPI qelPathStringDevideNext(QEL_PATHSTRING* ps, char* buf, uint32_t size) {
    if (ps == nullptr) return eqelArgumentError;
    return qelPathStringDevideNext_Logic(ps, &ps->mIterateCount, buf, size);
}

QEL_RESULT QELAPI qelPathStringDevideEnd(QEL_PATHSTRING* ps) {
    if (ps == nullptr) return eqelArgumentError;
    return qelPathStringDevideEnd_Logic(&ps->mIterateCount);
}

// ------------------------------------------------------------ element edits

QEL_RESULT QELAPI qelPathStringElementInsert_Logic(QEL_PATHSTRING* ps, uint32_t pos,
                                                   const char* name, uint32_t len) {
    if (ps == nullptr || name == nullptr || len == 0 || qelIsNativePathString(name, len) != 1)
        return eqelFailed;
    // The element and, unless it ends in one, its separator; a length whose
    // block would not fit the 32-bit size is no block.
    if (len > 0xFFFFFFFFu - 5) return eqelOutOfMemory;
    char* element = static_cast<char*>(qelAllocate(len + 5));
    if (element == nullptr) return eqelOutOfMemory;
    std::memcpy(element, name, len);
    uint32_t n = len;
    if (!qelIsTailPathSep(element, len)) element[n++] = kSep;
    const QEL_RESULT r = qelStringInsert(ps->mString, pos, element, n);
    qelFree(&element);
    return r;
}

QEL_RESULT QELAPI qelPathStringElementErase_Logic(QEL_PATHSTRING* ps, uint32_t pos) {
    if (ps == nullptr) return eqelArgumentError;
    const uint32_t len = length(ps);
    // The first element (the drive) has no separator in front of it.
    if (pos == 0 || pos > len) return eqelOutOfRange;
    const uint32_t k = elementLength(path(ps), pos, len);
    return qelStringErase(ps->mString, pos - 1, k + 1);
}

QEL_RESULT QELAPI qelPathStringElementReplace_Logic(QEL_PATHSTRING* ps, uint32_t pos,
                                                    const char* name, uint32_t len) {
    if (ps == nullptr || name == nullptr || len == 0 || qelIsNativePathString(name, len) != 1)
        return eqelFailed;
    const uint32_t n = length(ps);
    if (pos > n) return eqelOutOfRange;
    const uint32_t k = elementLength(path(ps), pos, n);
    return qelStringReplace(ps->mString, pos, pos + k, name, len);
}

// ------------------------------------------------------------ queries

QEL_RESULT QELAPI qelPathStringGetDrive(QEL_PATHSTRING* ps, char* buf, uint32_t size) {
    if (ps == nullptr || buf == nullptr) return eqelArgumentError;
    if (qelSJIS_StrChrSearch(path(ps), ':') < 0) return eqelNotFound;
    return qel_strcpy(buf, size, path(ps), 1);
}

QEL_RESULT QELAPI qelPathStringGetDirectory(QEL_PATHSTRING* ps, char* buf, uint32_t size) {
    if (ps == nullptr || buf == nullptr) return eqelArgumentError;
    const int32_t b = qelSJIS_StrChrSearchTail(path(ps), static_cast<int32_t>(length(ps)), kSep);
    if (b < 0) return eqelFailed;
    return qel_strcpy(buf, size, path(ps), static_cast<uint32_t>(b));
}

// An empty object has no separator, and so no name: eqelFailed.
QEL_RESULT QELAPI qelPathStringGetFileName(QEL_PATHSTRING* ps, char* buf, uint32_t size) {
    if (ps == nullptr || buf == nullptr) return eqelArgumentError;
    const int32_t s = qelSJIS_SearchPathSepLast(path(ps));
    if (s < 0) return eqelFailed;
    return qel_strcpy(buf, size, path(ps) + s + 1, length(ps) - static_cast<uint32_t>(s));
}

QEL_RESULT QELAPI qelPathStringGetFileExtension(QEL_PATHSTRING* ps, char* buf, uint32_t size) {
    if (ps == nullptr || buf == nullptr) return eqelArgumentError;
    const char* p = path(ps);
    const int32_t d = qelSJIS_StrChrSearchLast(p, '.');
    if (d < 0 || qelSJIS_SearchPathSepLast(p) > d) return eqelNotFound;
    return qel_strcpy(buf, size, p + d + 1, length(ps) - static_cast<uint32_t>(d));
}

}  // extern "C"
