// The generic stream: one set of sequential operations over an owned memory
// stream, a buffered standard file, a memory-stream adapter or a 64-bit file,
// with typed 16-, 32- and 64-bit transfers that reverse each element when the
// data's byte order is not the machine's.
#include <qelkit/qelcontainers.h>
#include <qelkit/qelcore.h>
#include <qelkit/qelio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "containers/qelMemoryStreamAccess.h"
#include "core/qelByteOrder.h"
#include "io/qelFile64.h"
#include "platform/stdioFile.h"

namespace {

constexpr uint32_t kMemory = eqelStreamInitMemory;
constexpr uint32_t kFile = eqelStreamInitFile;
constexpr uint32_t kAdapter = eqelStreamInitMemoryAdapter;
constexpr uint32_t kFile64 = eqelStreamInitFile64;
constexpr uint32_t kKindBits = kMemory | kFile | kAdapter | kFile64;

constexpr uint8_t kModeReadOnce = eqelStreamReadOnce;
constexpr uint8_t kModeReadFully = eqelStreamReadFully;
constexpr uint8_t kModeStrict = eqelStreamStrictByteOrder;

// The first kind bit that is set, in the order memory, file, adapter, 64-bit file.
uint32_t kindOf(uint32_t flags) {
    static const uint32_t kinds[] = {kMemory, kFile, kAdapter, kFile64};
    for (uint32_t kind : kinds)
        if (flags & kind) return kind;
    return 0;
}

// mKind holds exactly one kind bit.
bool isMemoryKind(const QEL_STREAM* s) { return (s->mKind & (kMemory | kAdapter)) != 0; }
QEL_MEMORYSTREAM* memoryOf(const QEL_STREAM* s) { return static_cast<QEL_MEMORYSTREAM*>(s->mObject); }
FILE* fileOf(const QEL_STREAM* s) { return static_cast<FILE*>(s->mObject); }
QEL_FILE64* file64Of(const QEL_STREAM* s) { return static_cast<QEL_FILE64*>(s->mObject); }

// Reverses the byte order of count elements of type T in place: the reversal
// of qelReverseEndian16/32/64, written inline so that the loop compiles to
// vector shuffles instead of one call per element.
template <typename T>
void reverseElements(void* data, uint32_t count) {
    auto* p = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i, p += sizeof(T)) {
        T v;
        std::memcpy(&v, p, sizeof v);
        v = qelkit::byteorder::swap(v);
        std::memcpy(p, &v, sizeof v);
    }
}

// Buffered-file reads. The indicators are tested before the first read, so a
// file that has met its end gives eqelBufferTooSmall until a seek clears it.
// Some run times (Wine's msvcrt among them) return nothing from a file not
// open for reading without setting an indicator: a read that moves nothing and
// sets nothing has failed. A stream is used by one thread at a time, so the
// transfers and indicator tests go without the run time's per-call lock
// where it has such forms (platform/stdioFile.h).
namespace stdio = qelkit::platform::stdio;

QEL_RESULT readFileFully(FILE* f, uint8_t* buf, uint32_t size, uint32_t* pRead) {
    uint32_t got = 0;
    for (;;) {
        *pRead = got;
        if (stdio::error(f)) return eqelFailed;
        if (stdio::atEnd(f)) return eqelBufferTooSmall;
        if (got < size) {
            const size_t n = stdio::read(buf + got, size - got, f);
            got += static_cast<uint32_t>(n);
            *pRead = got;
            if (n == 0 && !stdio::atEnd(f) && !stdio::error(f)) return eqelFailed;  // no progress
        }
        if (got == size) return eqelSucceeded;
    }
}

QEL_RESULT readFileOnce(FILE* f, uint8_t* buf, uint32_t size, uint32_t* pRead) {
    *pRead = size ? static_cast<uint32_t>(stdio::read(buf, size, f)) : 0;
    if (stdio::atEnd(f)) return eqelBufferTooSmall;
    if (stdio::error(f)) return eqelFailed;
    if (*pRead == 0 && size != 0) return eqelFailed;
    return eqelSucceeded;
}

// Test the indicators, write what is left, stop once everything is written.
QEL_RESULT writeFile(FILE* f, const uint8_t* data, uint32_t size) {
    uint32_t done = 0;
    for (;;) {
        if (stdio::error(f)) return eqelFailed;
        if (stdio::atEnd(f)) return eqelBufferTooSmall;
        if (done == size) return eqelSucceeded;
        const size_t n = stdio::write(data + done, size - done, f);
        done += static_cast<uint32_t>(n);
        if (done == size) return eqelSucceeded;
        if (n == 0 && !stdio::error(f)) return eqelFailed;  // no progress
    }
}

// Overwrites the file's present length with zeros from the start; the
// position ends at the end of the file.
QEL_RESULT clearFile(QEL_STREAM* s) {
    static const uint8_t zeros[1024] = {};
    FILE* f = fileOf(s);
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (length < 0) return eqelFailed;
    for (uint64_t left = static_cast<uint64_t>(length); left > 0;) {
        const uint32_t piece = left < sizeof zeros ? static_cast<uint32_t>(left) : sizeof zeros;
        const QEL_RESULT r = qelStreamWriteWithWriteSize(s, zeros, piece, nullptr);
        if (QELKIT_FAILED(r)) return r;
        left -= piece;
    }
    return eqelSucceeded;
}

template <typename T>
QEL_RESULT readTyped(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    if (size % sizeof(T)) {
        if (pRead) *pRead = 0;
        return eqelArgumentError;
    }
    uint32_t got = 0;
    const QEL_RESULT r = qelStreamRead(s, buf, size, &got);
    if (s->mConvertByteOrder) reverseElements<T>(buf, got / sizeof(T));
    if (pRead) *pRead = got;
    return r;
}

// A read that leaves the position where it was. The 64-bit file remembers its
// full position, so that a peek works beyond the 2 GiB that the tell reports.
template <typename Read>
QEL_RESULT peek(QEL_STREAM* s, Read read) {
    if (s->mKind == kFile64) {
        uint64_t here = 0;
        const bool known = QELKIT_SUCCEEDED(qelFile64Tell(file64Of(s), &here));
        const QEL_RESULT r = read();
        if (known)
            qelFile64Seek(file64Of(s), static_cast<uint32_t>(here), static_cast<uint32_t>(here >> 32),
                          eqelMemoryStreamSeekSet);
        return r;
    }
    const int32_t here = qelStreamTell(s);
    const QEL_RESULT r = read();
    qelStreamSeek(s, static_cast<uint32_t>(here), eqelMemoryStreamSeekSet);
    return r;
}

template <typename T>
QEL_RESULT processTyped(QEL_STREAM* s, void* buf, uint32_t size, QEL_STREAM_PROCESS_FUNCTION fn,
                        void* user) {
    if (size % sizeof(T)) return eqelArgumentError;
    if (!s->mConvertByteOrder) return fn(s, buf, size, user);
    void* copy = qelAllocateFast(size);
    if (copy == nullptr) return eqelOutOfMemory;
    std::memcpy(copy, buf, size);
    reverseElements<T>(copy, size / sizeof(T));
    const QEL_RESULT r = fn(s, copy, size, user);
    qelFree(&copy);
    return r;
}

[[gnu::noinline]] QEL_RESULT readOtherKinds(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    uint32_t local = 0;
    if (pRead == nullptr) pRead = &local;
    *pRead = 0;
    if (isMemoryKind(s)) return qelkit::memoryStreamRead(memoryOf(s), buf, size, pRead);
    if (s->mKind == kFile64) return qelFile64Read(file64Of(s), buf, size, pRead);
    auto* bytes = static_cast<uint8_t*>(buf);
    return (s->mMode & kModeReadOnce) ? readFileOnce(fileOf(s), bytes, size, pRead)
                                      : readFileFully(fileOf(s), bytes, size, pRead);
}

[[gnu::noinline]] QEL_RESULT writeWithInternalCount(QEL_STREAM* s, const void* data, uint32_t size) {
    uint32_t written = 0;
    return qelStreamWriteWithWriteSize(s, data, size, &written);
}

QEL_RESULT QELCALLBACK writeHook(QEL_STREAM* s, void* buf, uint32_t size, void*) {
    return qelStreamWrite8(s, buf, size);
}

}  // namespace

extern "C" {

// ------------------------------------------------------ creation, release

QEL_STREAM* QELAPI qelAllocStream(uint32_t flags, const void* data, uint32_t size,
                                  const char* path, const void* mode) {
    const uint32_t kind = kindOf(flags);
    if (kind == 0) return nullptr;
    auto* s = static_cast<QEL_STREAM*>(qelAllocate(sizeof(QEL_STREAM)));
    if (s == nullptr) return nullptr;
    s->mKind = kind;
    if (flags & eqelStreamBigEndian)
        s->mConvertByteOrder = qelIsLittleEndian() ? 1 : 0;
    else if (flags & eqelStreamLittleEndian)
        s->mConvertByteOrder = qelIsLittleEndian() ? 0 : 1;
    s->mMode = static_cast<uint8_t>(((flags & eqelStreamReadOnce) ? kModeReadOnce : kModeReadFully) |
                                    ((flags & eqelStreamStrictByteOrder) ? kModeStrict : 0));
    switch (kind) {
        case kMemory:
            s->mObject = qelAllocMemoryStream(size);
            if (s->mObject != nullptr && data != nullptr) {
                // Written raw, and refused like any write on a strict converting stream.
                qelStreamWriteWithWriteSize(s, data, size, nullptr);
                qelMemoryStreamSeek(memoryOf(s), 0, eqelMemoryStreamSeekSet);
            }
            break;
        case kFile: s->mObject = qelFOpen(path, static_cast<const char*>(mode)); break;
        case kAdapter: s->mObject = qelAllocMemoryStreamAdapter(const_cast<void*>(data), size); break;
        case kFile64:
            if (mode != nullptr) s->mObject = qelAllocFile64(*static_cast<const uint32_t*>(mode), path);
            break;
    }
    if (s->mObject == nullptr) qelFree(&s);
    return s;
}

QEL_STREAM* QELAPI qelAllocStreamMemoryType(uint32_t flags, const void* data, uint32_t size) {
    return qelAllocStream((flags & ~kKindBits) | kMemory, data, size, nullptr, nullptr);
}

QEL_STREAM* QELAPI qelAllocStreamFileType(uint32_t flags, const char* path, const char* mode) {
    return qelAllocStream((flags & ~kKindBits) | kFile, nullptr, 0, path, mode);
}

QEL_STREAM* QELAPI qelAllocStreamMemoryAdapterType(uint32_t flags, void* memory, uint32_t size) {
    return qelAllocStream((flags & ~kKindBits) | kAdapter, memory, size, nullptr, nullptr);
}

QEL_STREAM* QELAPI qelAllocStreamFile64Type(uint32_t flags, const char* path, uint32_t openFlags) {
    return qelAllocStream((flags & ~kKindBits) | kFile64, nullptr, 0, path, &openFlags);
}

QEL_STREAM* QELAPI qelAllocStreamEncouragementFileType(const char* path, const char* mode,
                                                       int32_t fully) {
    const uint32_t flags = kFile | eqelStreamLittleEndian | (fully ? eqelStreamReadFully : eqelStreamReadOnce);
    return qelAllocStream(flags, nullptr, 0, path, mode);
}

QEL_RESULT QELAPI qelFreeStream(QEL_STREAM** ppStream) {
    if (ppStream == nullptr || *ppStream == nullptr) return eqelFailed;
    QEL_STREAM* s = *ppStream;
    switch (s->mKind) {
        case kMemory: {
            QEL_MEMORYSTREAM* m = memoryOf(s);
            qelFreeMemoryStream(&m);
            break;
        }
        case kFile: {
            FILE* f = fileOf(s);
            qelFClose(&f);
            break;
        }
        case kAdapter: {
            QEL_MEMORYSTREAM_ADAPTER* a = memoryOf(s);
            qelFreeMemoryStreamAdapter(&a);
            break;
        }
        case kFile64: {
            QEL_FILE64* f = file64Of(s);
            qelFreeFile64(&f);
            break;
        }
    }
    s->mObject = nullptr;
    return qelFree(ppStream);
}

// ------------------------------------------------------ position, state

QEL_RESULT QELAPI qelStreamSeek(QEL_STREAM* s, uint32_t offset, uint32_t origin) {
    if (isMemoryKind(s)) return qelMemoryStreamSeek(memoryOf(s), offset, origin);
    const auto signedOffset = static_cast<int32_t>(offset);
    if (s->mKind == kFile) {
        static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (origin > 2) return eqelFailed;  // what the standard seek reports for it
        return std::fseek(fileOf(s), signedOffset, whence[origin]) == 0 ? eqelSucceeded : eqelFailed;
    }
    const uint32_t high = signedOffset < 0 ? 0xFFFFFFFFu : 0;
    return qelFile64Seek(file64Of(s), offset, high, origin);
}

int32_t QELAPI qelStreamTell(QEL_STREAM* s) {
    if (isMemoryKind(s)) return static_cast<int32_t>(memoryOf(s)->mSeekPoint);
    if (s->mKind == kFile) {
#if defined(_WIN32)
        // The run time's 32-bit tell gives the low half of a position past
        // 4 GiB as if it were the position; the 64-bit one can be judged.
        const long long here = _ftelli64(fileOf(s));
#else
        const long here = std::ftell(fileOf(s));
#endif
        return (here < 0 || here > INT32_MAX) ? -1 : static_cast<int32_t>(here);
    }
    uint64_t here = 0;
    if (QELKIT_FAILED(qelFile64Tell(file64Of(s), &here)) || here > INT32_MAX) return -1;
    return static_cast<int32_t>(here);
}

QEL_RESULT QELAPI qelStreamFlush(QEL_STREAM* s) {
    switch (s->mKind) {
        case kFile: return std::fflush(fileOf(s)) == 0 ? eqelSucceeded : eqelFailed;
        case kFile64:
            // The descriptor is unbuffered; what is flushed are the buffered files.
            std::fflush(nullptr);
            return eqelSucceeded;
        default: return eqelFailed;
    }
}

int32_t QELAPI qelStreamEOF(QEL_STREAM* s) {
    switch (s->mKind) {
        case kFile: return std::feof(fileOf(s)) ? 1 : 0;
        case kFile64: return qelFile64EOF(file64Of(s));
        default: return 0;
    }
}

int32_t QELAPI qelStreamError(QEL_STREAM* s) {
    return s->mKind == kFile && std::ferror(fileOf(s)) ? 1 : 0;
}

QEL_RESULT QELAPI qelStreamClear(QEL_STREAM* s) {
    if (isMemoryKind(s)) return qelMemoryStreamClear(memoryOf(s));
    if (s->mKind == kFile) return clearFile(s);
    return eqelFailed;
}

// ------------------------------------------------------------- reading

[[gnu::aligned(64)]] QEL_RESULT QELAPI qelStreamRead(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    // The memory kinds first and inline: a read of a few bytes is then one
    // call with no registers to save; the other kinds live out of line. (The
    // entry is aligned because short calls in a loop proved sensitive to
    // where it falls; bench/bench_io.cpp measures it.)
    if (isMemoryKind(s) && pRead != nullptr) return qelkit::memoryStreamRead(memoryOf(s), buf, size, pRead);
    return readOtherKinds(s, buf, size, pRead);
}

QEL_RESULT QELAPI qelStreamRead8(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return qelStreamRead(s, buf, size, pRead);
}

QEL_RESULT QELAPI qelStreamRead16(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return readTyped<uint16_t>(s, buf, size, pRead);
}

QEL_RESULT QELAPI qelStreamRead32(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return readTyped<uint32_t>(s, buf, size, pRead);
}

QEL_RESULT QELAPI qelStreamRead64(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return readTyped<uint64_t>(s, buf, size, pRead);
}

QEL_RESULT QELAPI qelStreamRef(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return peek(s, [&] { return qelStreamRead(s, buf, size, pRead); });
}

QEL_RESULT QELAPI qelStreamRef16(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return peek(s, [&] { return readTyped<uint16_t>(s, buf, size, pRead); });
}

QEL_RESULT QELAPI qelStreamRef32(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return peek(s, [&] { return readTyped<uint32_t>(s, buf, size, pRead); });
}

QEL_RESULT QELAPI qelStreamRef64(QEL_STREAM* s, void* buf, uint32_t size, uint32_t* pRead) {
    return peek(s, [&] { return readTyped<uint64_t>(s, buf, size, pRead); });
}

// ------------------------------------------------------------- writing

QEL_RESULT QELAPI qelStreamWriteWithWriteSize(QEL_STREAM* s, const void* data, uint32_t size,
                                              uint32_t* pWritten) {
    if ((s->mMode & kModeStrict) && s->mConvertByteOrder) return eqelOutOfRange;
    if (isMemoryKind(s)) return qelkit::memoryStreamWrite(memoryOf(s), data, size);
    if (s->mKind == kFile) return writeFile(fileOf(s), static_cast<const uint8_t*>(data), size);
    return qelFile64Write(file64Of(s), data, size, pWritten);
}

[[gnu::aligned(64)]] QEL_RESULT QELAPI qelStreamWrite8(QEL_STREAM* s, const void* data, uint32_t size) {
    // The memory kinds store no count: their write is taken here directly.
    // (Refused while strict and converting: tested in one step.)
    const bool refused = (s->mMode & (uint32_t(s->mConvertByteOrder != 0) << 7)) != 0;
    static_assert(kModeStrict == 0x80);
    if (isMemoryKind(s) && !refused) return qelkit::memoryStreamWrite(memoryOf(s), data, size);
    return writeWithInternalCount(s, data, size);
}

QEL_RESULT QELAPI qelStreamWrite16(QEL_STREAM* s, const void* data, uint32_t size) {
    return processTyped<uint16_t>(s, const_cast<void*>(data), size, writeHook, nullptr);
}

QEL_RESULT QELAPI qelStreamWrite32(QEL_STREAM* s, const void* data, uint32_t size) {
    return processTyped<uint32_t>(s, const_cast<void*>(data), size, writeHook, nullptr);
}

QEL_RESULT QELAPI qelStreamWrite64(QEL_STREAM* s, const void* data, uint32_t size) {
    return processTyped<uint64_t>(s, const_cast<void*>(data), size, writeHook, nullptr);
}

// ------------------------------------------------------- processing hooks

QEL_RESULT QELAPI qelStreamProcess(QEL_STREAM* s, void* buf, uint32_t size,
                                   QEL_STREAM_PROCESS_FUNCTION fn, void* user) {
    return fn(s, buf, size, user);
}

QEL_RESULT QELAPI qelStreamProcess16(QEL_STREAM* s, void* buf, uint32_t size,
                                     QEL_STREAM_PROCESS_FUNCTION fn, void* user) {
    return processTyped<uint16_t>(s, buf, size, fn, user);
}

QEL_RESULT QELAPI qelStreamProcess32(QEL_STREAM* s, void* buf, uint32_t size,
                                     QEL_STREAM_PROCESS_FUNCTION fn, void* user) {
    return processTyped<uint32_t>(s, buf, size, fn, user);
}

QEL_RESULT QELAPI qelStreamProcess64(QEL_STREAM* s, void* buf, uint32_t size,
                                     QEL_STREAM_PROCESS_FUNCTION fn, void* user) {
    return processTyped<uint64_t>(s, buf, size, fn, user);
}

}  // extern "C"
