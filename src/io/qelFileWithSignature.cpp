// The file with signature: data in clear behind a 40-byte header that holds
// where the data ends and the SHA-1 digest of key, data and key.
//
// The digest covers the data bytes as they lie in the file. The 16-, 32- and
// 64-bit writers put words into the file's byte order and digest what they
// put there, so that a file written in either byte order passes its own
// check: reading digests the file's bytes, whatever the host.
#include <qelkit/qelcore.h>
#include <qelkit/qelhash.h>
#include <qelkit/qelio.h>

#include <cstring>

#include "core/qelHeap.h"

namespace {

constexpr uint32_t kHeaderBytes = 40;
// Offsets in the header: the byte-order flag is one byte at 0, the user value fills 4 to 7, the
// end 8 to 15 and the digest 16 to 35. The end counts from the start of the file, header included,
// so 100 bytes of data give 140.
constexpr uint32_t kFlagAt = 0, kUserAt = 4, kEndAt = 8, kDigestAt = 16, kDigestBytes = 20;

// What the library keeps beside the public record: the position, tracked in
// 64 bits so that files beyond the reach of the 32-bit tell still work.
struct SignedFile {
    // Must stay the first member: recordOf casts the public pointer back to the whole record, and
    // closing releases the record through that same address. Only records made by
    // qelOpenFileWithSignature may be passed to these functions.
    QEL_FILE_WITH_SIGNATURE file;
    uint64_t position;
};

SignedFile* recordOf(QEL_FILE_WITH_SIGNATURE* f) { return reinterpret_cast<SignedFile*>(f); }

bool hostLittle() { return qelIsLittleEndian() != 0; }

uint32_t userValue(const QEL_FILE_WITH_SIGNATURE* f) {
    uint32_t v;
    // While the file is open, the numbers in mHeader are in host order, so they can be copied out
    // as they are.
    std::memcpy(&v, f->mHeader + kUserAt, sizeof v);
    return v;
}

uint64_t endOffset(const QEL_FILE_WITH_SIGNATURE* f) {
    uint64_t v;
    std::memcpy(&v, f->mHeader + kEndAt, sizeof v);
    return v;
}

void setNumbers(uint8_t* header, uint32_t user, uint64_t end) {
    std::memcpy(header + kUserAt, &user, sizeof user);
    std::memcpy(header + kEndAt, &end, sizeof end);
}

// The header's numbers between host order and the file's order.
void convertNumbers(uint8_t* header) {
    uint32_t user;
    uint64_t end;
    std::memcpy(&user, header + kUserAt, sizeof user);
    std::memcpy(&end, header + kEndAt, sizeof end);
    // A nonzero flag means a little-endian file. The numbers are swapped only when file and host
    // differ, and swapping twice restores them, so the same function serves for reading the header
    // and for writing it. The flag is a single byte and needs no conversion.
    if ((header[kFlagAt] != 0) != hostLittle()) setNumbers(header, qelReverseEndian32(user), qelReverseEndian64(end));
}

bool hasLetter(const char* text, char lower) {
    // The argument must be a lower-case letter: the subtraction yields its capital, so 'r' also
    // finds 'R'.
    for (; *text; ++text)
        if (*text == lower || *text == lower - 'a' + 'A') return true;
    return false;
}

void loadKey(QEL_FILE_WITH_SIGNATURE* f) {
    // Called twice for each digest, once before the data and once after it; writer and checker
    // must keep to the same order.
    qelSHA1Load(f->mSHA1, qelBufferPointer(f->mKey), qelBufferSize(f->mKey));
}

void release(SignedFile* rec) {
    QEL_FILE_WITH_SIGNATURE* f = &rec->file;
    if (f->mKey) {
        // The key is wiped before its memory goes back to the heap. Members still null are
        // skipped, so this also clears up a half-built record; the record itself is left to the
        // caller.
        qelkit::wipe(qelBufferPointer(f->mKey), qelBufferSize(f->mKey));
        qelFreeBuffer(&f->mKey);
    }
    if (f->mStream) qelFreeStream(&f->mStream);
    if (f->mSHA1) qelFreeSHA1(&f->mSHA1);
}

// Words of size bytes, reversed into the file's order a chunk at a time,
// written and digested as written.
template <typename T>
QEL_RESULT writeConverted(QEL_FILE_WITH_SIGNATURE* f, const void* data, uint32_t size) {
    // An incomplete last word could not be reversed, so nothing is written at all.
    if (size % sizeof(T)) return eqelArgumentError;
    auto* src = static_cast<const uint8_t*>(data);
    // The chunk size is a multiple of 2, 4 and 8, so no word is split between two chunks.
    uint8_t chunk[4096];
    for (uint32_t at = 0; at < size;) {
        const uint32_t n = size - at < sizeof chunk ? size - at : sizeof chunk;
        // Reverses the bytes inside each word and keeps the words in order: for 4-byte words, 01
        // 02 03 04 becomes 04 03 02 01.
        for (uint32_t i = 0; i < n; i += sizeof(T))
            for (uint32_t b = 0; b < sizeof(T); ++b) chunk[i + b] = src[at + i + sizeof(T) - 1 - b];
        // The plain byte writer, since the chunk is already in the file's order and a converting
        // writer would turn it back.
        const QEL_RESULT r = qelStreamWriteWithWriteSize(f->mStream, chunk, n, nullptr);
        if (QELKIT_FAILED(r)) return r;
        // Digest and position advance only after the chunk is written. If a later chunk fails, the
        // earlier ones remain counted in both.
        qelSHA1Load(f->mSHA1, chunk, n);
        recordOf(f)->position += n;
        at += n;
    }
    return eqelSucceeded;
}

template <typename T, QEL_RESULT(QELAPI* Write)(QEL_STREAM*, const void*, uint32_t)>
QEL_RESULT writeTyped(QEL_FILE_WITH_SIGNATURE* f, const void* data, uint32_t size) {
    // With no conversion the caller's bytes are the file's bytes, so below they can be digested
    // directly.
    if (f->mStream->mConvertByteOrder) return writeConverted<T>(f, data, size);
    const QEL_RESULT r = Write(f->mStream, data, size);
    if (QELKIT_FAILED(r)) return r;
    qelSHA1Load(f->mSHA1, data, size);
    recordOf(f)->position += size;
    return eqelSucceeded;
}

}  // namespace

extern "C" {

QEL_FILE_WITH_SIGNATURE* QELAPI qelOpenFileWithSignature(uint32_t flags, const char* name, const char* mode,
                                                         const void* key, uint32_t keySize, uint32_t user) {
    if (key == nullptr || keySize == 0 || mode == nullptr || name == nullptr) return nullptr;
    // Appending would keep the header from being rewritten at the start on close, and text mode
    // may translate line ends, which would upset both positions and digest.
    if (hasLetter(mode, 'a') || hasLetter(mode, 't')) return nullptr;
    auto* rec = static_cast<SignedFile*>(qelAllocate(sizeof(SignedFile)));
    if (rec == nullptr) return nullptr;
    QEL_FILE_WITH_SIGNATURE* f = &rec->file;
    f->mSHA1 = qelAllocSHA1();
    if (f->mSHA1 == nullptr) {
        release(rec);
        qelFree(&rec);
        return nullptr;
    }
    // Whatever the caller passes, the stream is over a file and reads in full.
    flags = (flags & ~uint32_t(eqelStreamReadOnce | eqelStreamInitMemory)) | eqelStreamReadFully | eqelStreamInitFile;
    // An 'r' anywhere in the mode makes this a reading record, "r+" included.
    const bool reading = hasLetter(mode, 'r');
    if (reading) {
        uint8_t header[kHeaderBytes];
        // The header is read through a separate handle first, because its flag decides the byte
        // order the stream must be created with.
        FILE* file = qelFOpen(name, "rb");
        const uint32_t got = file ? qelFReadAll(header, kHeaderBytes, file) : 0;
        if (file) qelFClose(&file);
        if (got != kHeaderBytes) {
            release(rec);
            qelFree(&rec);
            return nullptr;
        }
        convertNumbers(header);
        // The file's own byte order replaces the one the caller asked for.
        flags &= ~uint32_t(eqelStreamLittleEndian | eqelStreamBigEndian);
        flags |= header[kFlagAt] ? eqelStreamLittleEndian : eqelStreamBigEndian;
        std::memcpy(f->mHeader, header, kHeaderBytes);
        f->mWriting = 0;
    } else {
        f->mWriting = 1;
    }
    f->mStream = qelAllocStreamFileType(flags, name, mode);
    bool ok = f->mStream != nullptr;
    if (ok && !reading) {
        static const uint8_t zeros[kHeaderBytes] = {};
        // Reserves the header's place; the real one is written on close. A file never closed keeps
        // an end of 0, so its first read finds position 40 past the end and gives eqelBeyondEnd.
        ok = QELKIT_SUCCEEDED(qelStreamWriteWithWriteSize(f->mStream, zeros, kHeaderBytes, nullptr));
        // The file is little-endian when a little-endian host writes unconverted or a big-endian
        // host converts: exactly one of the two conditions holds.
        f->mHeader[kFlagAt] = (hostLittle() != (f->mStream->mConvertByteOrder != 0)) ? 1 : 0;
        setNumbers(f->mHeader, user, 0);
    }
    if (ok) {
        f->mKey = qelAllocBuffer(key, keySize);
        ok = f->mKey != nullptr;
    }
    // The new stream starts at the header, which is not part of the data or of the digest.
    if (ok && reading) ok = QELKIT_SUCCEEDED(qelStreamSeek(f->mStream, kHeaderBytes, eqelMemoryStreamSeekSet));
    if (!ok) {
        release(rec);
        qelFree(&rec);
        return nullptr;
    }
    qelSHA1Init(f->mSHA1);
    loadKey(f);
    // Both modes stand just behind the header now: 40 bytes written, or 40 skipped.
    rec->position = kHeaderBytes;
    return f;
}

QEL_RESULT QELAPI qelCloseFileWithSignature(QEL_FILE_WITH_SIGNATURE** ppFile) {
    if (ppFile == nullptr || *ppFile == nullptr) return eqelFailed;
    SignedFile* rec = recordOf(*ppFile);
    QEL_FILE_WITH_SIGNATURE* f = &rec->file;
    if (f->mWriting) {
        // The order matters: the key closes the digest, the digest and the end go into the header
        // while its numbers are in host order, and only then are they converted and the header
        // written over the zeros at offset 0.
        loadKey(f);
        qelSHA1FinalDigest(f->mSHA1, f->mHeader + kDigestAt, kDigestBytes);
        setNumbers(f->mHeader, userValue(f), rec->position);
        convertNumbers(f->mHeader);
        if (QELKIT_SUCCEEDED(qelStreamSeek(f->mStream, 0, eqelMemoryStreamSeekSet)))
            qelStreamWriteWithWriteSize(f->mStream, f->mHeader, kHeaderBytes, nullptr);
    }
    release(rec);
    return qelFree(ppFile);
}

QEL_RESULT QELAPI qelFileWithSignatureWrite(QEL_FILE_WITH_SIGNATURE* f, const void* data, uint32_t size) {
    // Bytes go out as given, with no byte-order conversion; words that should follow the file's
    // order need the 16-, 32- or 64-bit writers.
    const QEL_RESULT r = qelStreamWriteWithWriteSize(f->mStream, data, size, nullptr);
    if (QELKIT_FAILED(r)) return r;
    qelSHA1Load(f->mSHA1, data, size);
    recordOf(f)->position += size;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFileWithSignatureWrite16(QEL_FILE_WITH_SIGNATURE* f, const void* data, uint32_t size) {
    return writeTyped<uint16_t, qelStreamWrite16>(f, data, size);
}

QEL_RESULT QELAPI qelFileWithSignatureWrite32(QEL_FILE_WITH_SIGNATURE* f, const void* data, uint32_t size) {
    return writeTyped<uint32_t, qelStreamWrite32>(f, data, size);
}

QEL_RESULT QELAPI qelFileWithSignatureWrite64(QEL_FILE_WITH_SIGNATURE* f, const void* data, uint32_t size) {
    return writeTyped<uint64_t, qelStreamWrite64>(f, data, size);
}

QEL_RESULT QELAPI qelFileWithSignatureRead(QEL_FILE_WITH_SIGNATURE* f, void* buf, uint32_t size,
                                           uint32_t* pRead) {
    if (pRead) *pRead = 0;
    if (f->mWriting) return eqelLogicError;
    SignedFile* rec = recordOf(f);
    const uint64_t end = endOffset(f);
    // Once mEnd is set, further reads add nothing to the digest, which is then ready for the
    // check.
    if (rec->position == end || f->mEnd) {
        f->mEnd = 1;
        return eqelEndOfStream;
    }
    if (rec->position > end) {
        f->mEnd = 1;
        return eqelBeyondEnd;
    }
    const uint64_t left = end - rec->position;
    // Reads stop at the recorded end, so bytes lying behind it in the file are neither returned
    // nor digested.
    const uint32_t want = left < size ? static_cast<uint32_t>(left) : size;
    uint32_t got = 0;
    const QEL_RESULT r = qelStreamRead(f->mStream, buf, want, &got);
    if (pRead) *pRead = got;
    if (QELKIT_FAILED(r)) {
        // The bytes stay out of the digest; the position still moved past them.
        rec->position += got;
        return r;
    }
    qelSHA1Load(f->mSHA1, buf, got);
    rec->position += got;
    if (rec->position == end) {
        f->mEnd = 1;
        // The read that reaches the end returns its bytes together with eqelEndOfStream, so
        // callers must use *pRead before they stop. With 100 bytes of data and a 64-byte buffer,
        // the first call gives 64 and success, the second 36 and eqelEndOfStream.
        return eqelEndOfStream;
    }
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelFileWithSignatureCheckCheat(QEL_FILE_WITH_SIGNATURE* f) {
    // The digest is built up by the reads themselves, so the data must have been read to its end
    // first.
    if (f->mEnd == 0 || f->mWriting) return eqelLogicError;
    loadKey(f);
    uint8_t digest[kDigestBytes];
    // Finishes the running digest, so this is the last step before closing, not one to repeat.
    qelSHA1FinalDigest(f->mSHA1, digest, sizeof digest);
    // The comparison takes the same time wherever the digests differ. A mismatch is reported
    // before the position is considered.
    if (!qelkit::equalConstantTime(digest, f->mHeader + kDigestAt, kDigestBytes)) return eqelDigestMismatch;
    const uint64_t position = recordOf(f)->position, end = endOffset(f);
    return position == end ? eqelSucceeded : position > end ? eqelBeyondEnd : eqelFailed;
}

}  // extern "C"
